#pragma once

// Command-line tools that tests use to make real fixtures (speech with flite,
// conversions with ffmpeg and sox, pictures with ImageMagick and qrencode).
// scripts/install-deps installs them; a missing tool fails the test. What a
// tool makes of its arguments is the same on any machine.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/child_process.hpp"
#include "support/eventually.hpp"

namespace pavisk::testing {

// The tool's path on PATH; throws when it is not installed.
inline std::filesystem::path findTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code ignored;
    if (!folder.empty() && std::filesystem::is_regular_file(candidate, ignored))
      return candidate;
  }
  throw std::runtime_error(name + " is not installed (scripts/install-deps installs it)");
}

// The arguments of the tool as the tests run it. ImageMagick's programs
// spread their work over as many threads as the machine has processors, and
// their noise (+noise) draws a random stream of its own on each thread: one
// seed would draw other pixels on a machine with another number of
// processors. They are held to one thread, so a seed draws the same picture
// on any machine.
inline std::vector<std::string> toolArguments(const std::filesystem::path& tool,
                                              const std::vector<std::string>& arguments) {
  static const char* const kImageMagick[] = {"convert", "identify", "composite", "montage",
                                             "mogrify"};
  std::vector<std::string> all;
  for (const char* program : kImageMagick) {
    if (tool.filename() == program)
      all = {"-limit", "thread", "1"};
  }
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

// Runs the tool with the arguments and returns its standard output; throws
// with its error output when it fails.
inline std::string runTool(const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{name};
  const std::vector<std::string> all = toolArguments(name, arguments);
  argv.insert(argv.end(), all.begin(), all.end());
  const ProcessResult result = runProcess(findTool(name), argv, kPatienceSeconds);
  if (!result.succeeded())
    throw std::runtime_error(name + " failed: " + result.errorOutput);
  return result.output;
}

}  // namespace pavisk::testing
