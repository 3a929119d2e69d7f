#pragma once

// The built quenbo started as a process, as the tests of the whole program
// run it: its own data folder, quenbo-messages of the same build first on its
// PATH, no display (so it never hands over to the popover); standard error
// goes to a file. For test programs that define QUENBO_PROGRAM and
// QUENBO_MESSAGES_PROGRAM.

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/program_process.hpp"

namespace pavisk::testing {

class QuenboProgram : public ProgramProcess {
 public:
  // `extra`: more of the environment ("NAME=value"; "PATH=…" comes after the
  // folder of the build's quenbo-messages). `closed`: standard descriptors
  // it starts without (ProgramProcess).
  QuenboProgram(const std::filesystem::path& home, const std::filesystem::path& log,
                std::vector<std::string> arguments, const std::vector<std::string>& extra = {},
                const std::vector<int>& closed = {})
      : ProgramProcess(QUENBO_PROGRAM, home, log, std::move(arguments), environment(extra),
                       closed) {}

  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int terminate() { return stop(SIGTERM); }
  // The files the running program has mapped (/proc/PID/maps).
  std::string maps() const { return readText("/proc/" + std::to_string(pid()) + "/maps"); }

 private:
  static std::map<std::string, std::optional<std::string>> environment(
      const std::vector<std::string>& extra) {
    std::map<std::string, std::optional<std::string>> variables{
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    for (const std::string& entry : extra) {
      const auto equals = entry.find('=');
      variables[entry.substr(0, equals)] =
          equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    }
    // A PATH of the test's own comes after the build's quenbo-messages.
    const char* path = std::getenv("PATH");
    const std::string rest = variables.count("PATH") && variables["PATH"]
                                 ? *variables["PATH"]
                                 : std::string(path ? path : "/usr/bin:/bin");
    variables["PATH"] =
        std::filesystem::path(QUENBO_MESSAGES_PROGRAM).parent_path().string() + ":" + rest;
    return variables;
  }
};

}  // namespace pavisk::testing
