#pragma once

// Runs a program as a child process with an argument vector (posix_spawn;
// never through a shell) and collects its output.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pavisk {

struct ProcessResult {
  int exitStatus = -1;  // the exit code; -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, or 0
  bool timedOut = false;
  std::string output;       // standard output
  std::string errorOutput;  // standard error
  bool succeeded() const { return exitStatus == 0 && !timedOut; }
};

// Runs `program` with `arguments` (argv[0] is the program's path) and waits
// at most `timeoutSeconds`; a child that takes longer is killed. Standard
// input is `input`, byte for byte (any byte, NUL included), then its end; with
// no input it is /dev/null. A child that exits without reading all of its
// input is no failure of the call. Throws std::system_error when it cannot be
// started.
ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, double timeoutSeconds,
                         const std::optional<std::string>& input = std::nullopt);

// The path of the running program, when the system tells it.
std::optional<std::filesystem::path> currentExecutable();

}  // namespace pavisk
