#pragma once

// One of the programs started as a process on a data folder of its own, its
// standard error going to a file, with some environment variables set or
// removed; or started as a launcher may start it, with some of its standard
// descriptors closed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace pavisk::testing {

// The C form of `strings` for spawn and exec: pointers into them, then a null.
inline std::vector<char*> execStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& entry : strings)
    pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

class ProgramProcess {
 public:
  // `environment`: a value replaces the variable, none removes it; the
  // data folder is always `home`. Standard input is /dev/null, output the
  // test's own, error the log, except those of 0, 1 and 2 that `closed`
  // names: the program starts without them.
  ProgramProcess(const std::filesystem::path& program, const std::filesystem::path& home,
                 const std::filesystem::path& log, std::vector<std::string> arguments,
                 std::map<std::string, std::optional<std::string>> environment = {},
                 const std::vector<int>& closed = {})
      : log_(log) {
    environment["QUENBO_HOME"] = home.string();
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (!environment.count(name))
        variables.push_back(entry);
    }
    for (const auto& [name, value] : environment) {
      if (value)
        variables.push_back(name + "=" + *value);
    }
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv = execStrings(arguments);
    std::vector<char*> envp = execStrings(variables);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    for (const int fd : closed)
      posix_spawn_file_actions_addclose(&files, fd);
    // Nothing else of the test's, as a shell starts a program: what the
    // program holds is then its own.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~ProgramProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Sends `signal` and returns the exit status (-1 when it did not exit normally).
  int stop(int signal = SIGTERM) {
    ::kill(pid_, signal);
    return wait();
  }
  // Waits for the program to end by itself; its exit status.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace pavisk::testing
