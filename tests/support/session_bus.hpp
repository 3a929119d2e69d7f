#pragma once

// A private session bus for a test: dbus-daemon started with the session
// configuration on a socket in a folder of the test's, its address read from
// what it prints. Its service folders are empty ones of its own, so no
// service of the machine is started on it. Ended with the object (or by
// stop(), which makes the bus go away under whoever uses it).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/program_process.hpp"

namespace pavisk::testing {

class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::filesystem::path& folder) {
    const std::filesystem::path share = folder / "bus-share";
    std::filesystem::create_directories(share);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
      return;
    std::vector<std::string> arguments = {"dbus-daemon",
                                          "--session",
                                          "--nofork",
                                          "--nopidfile",
                                          "--address=unix:path=" + (folder / "bus").string(),
                                          "--print-address=3"};
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.rfind("XDG_DATA_", 0) != 0 && entry.rfind("DBUS_", 0) != 0)
        variables.push_back(entry);
    }
    variables.push_back("XDG_DATA_HOME=" + share.string());
    variables.push_back("XDG_DATA_DIRS=" + share.string());
    std::vector<char*> argv = execStrings(arguments);
    std::vector<char*> envp = execStrings(variables);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pipe[1], 3);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // What it says of the machine's limits is no concern of the tests.
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "dbus-daemon", &files, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(pipe[1]);
    // The address is printed once the bus listens.
    std::string printed;
    char buffer[256];
    while (pid_ > 0 && printed.find('\n') == std::string::npos) {
      pollfd ready{pipe[0], POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(kPatience.count() * 1000)) <= 0)
        break;
      const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
      if (n <= 0)
        break;
      printed.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    // Without the daemon's guid: a bus started again on the same socket is
    // the same address.
    if (const auto end = printed.find('\n'); end != std::string::npos)
      address_ = printed.substr(0, std::min(end, printed.find(",guid=")));
  }
  ~PrivateSessionBus() { stop(); }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // "unix:path=…"; empty when the bus did not start.
  const std::string& address() const { return address_; }
  bool running() const { return pid_ > 0 && !address_.empty(); }

  void stop() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace pavisk::testing
