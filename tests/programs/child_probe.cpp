// Stands in for a program that Quenbo starts, and writes down how it was
// started: its blocked and ignored signals (SigBlk and SigIgn of
// /proc/self/status) and its open descriptors, with what each one is.
//
// What it does then depends on the name it was started under:
//   xdg-open          starts a "browser" of its own (a child that writes its
//                     own record, then writes to its standard output and
//                     error as it runs until a signal ends it, as a browser
//                     stays until it is closed) and exits 0;
//   quenbo-messages   runs the real one, $CHILD_PROBE_SENDER, in its place
//                     with the same arguments;
//   any other name    prints its record as one line on standard output and
//                     exits 0; with --answer, it answers every line of its
//                     standard input with that line instead (a helper that
//                     keeps running).
// With $CHILD_PROBE_RECORDS set, every record is also written to a file of
// its own in that folder, "<role>-<pid>", whole or not at all; and the
// browser counts there, in "rounds-<pid>", the rounds of writes it made.
//
// A record: "role=xdg-open pid=42 blocked=0000000000000000
// ignored=0000000000000000 fds=0,1,2 targets=0:/dev/null,1:pipe:[7],…".

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The value of a "Name:\t..." line of /proc/self/status.
std::string statusField(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos)
    return "?";
  std::size_t start = at + name.size() + 2;
  while (start < status.size() && (status[start] == '\t' || status[start] == ' '))
    ++start;
  return status.substr(start, status.find('\n', start) - start);
}

std::string readProcFile(const char* path) {
  std::string text = "\n";
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// Whether the descriptor is the shared clock that the faketime library,
// preloaded into every process when a test moves the clock
// (scripts/test-at-hours), opens in this process as it loads: the tool's own,
// not one handed down by whoever started this program.
bool movedClocksOwn(const char* target) {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libfaketime") != nullptr &&
         std::strncmp(target, "/dev/shm/faketime_shm_", 22) == 0;
}

std::string probeRecord(const std::string& role) {
  const std::string status = readProcFile("/proc/self/status");
  std::string numbers;
  std::string targets;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    std::vector<int> fds;
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] == '.')
        continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != ::dirfd(folder))
        fds.push_back(fd);
    }
    ::closedir(folder);
    for (const int fd : fds) {
      char target[PATH_MAX] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
      if (size > 0 && movedClocksOwn(target))
        continue;
      numbers += (numbers.empty() ? "" : ",") + std::to_string(fd);
      targets += (targets.empty() ? "" : ",") + std::to_string(fd) + ":" +
                 (size > 0 ? std::string(target, static_cast<std::size_t>(size)) : "?");
    }
  }
  return "role=" + role + " pid=" + std::to_string(::getpid()) +
         " blocked=" + statusField(status, "SigBlk") + " ignored=" + statusField(status, "SigIgn") +
         " fds=" + numbers + " targets=" + targets;
}

// Writes the record into $CHILD_PROBE_RECORDS, when set: a temporary file
// renamed into place, so that a reader sees it whole or not at all.
void keepProbeRecord(const std::string& role, const std::string& record) {
  const char* folder = std::getenv("CHILD_PROBE_RECORDS");
  if (folder == nullptr || *folder == '\0')
    return;
  const std::string name = role + "-" + std::to_string(::getpid());
  const std::string temporary = std::string(folder) + "/." + name;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  const std::string line = record + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (written)
    ::rename(temporary.c_str(), (std::string(folder) + "/" + name).c_str());
}

// What a browser does while it runs: a line to its standard output and one
// to its standard error every 20 ms, each round counted in
// $CHILD_PROBE_RECORDS/rounds-<pid> once both lines are written. A write to
// a pipe whose reader has gone ends it here, by SIGPIPE, as it ends a
// browser that keeps that signal's default.
[[noreturn]] void writeAsABrowserDoes() {
  int counter = -1;
  if (const char* folder = std::getenv("CHILD_PROBE_RECORDS"); folder != nullptr && *folder) {
    const std::string file = std::string(folder) + "/rounds-" + std::to_string(::getpid());
    counter = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  static constexpr char kBrowserLine[] = "browser: still showing the page\n";
  for (long round = 1;; ++round) {
    [[maybe_unused]] const ssize_t out = ::write(1, kBrowserLine, sizeof kBrowserLine - 1);
    [[maybe_unused]] const ssize_t err = ::write(2, kBrowserLine, sizeof kBrowserLine - 1);
    // The same length every time, so that a reader never sees a shorter
    // count's leftovers.
    char count[24];
    const int length = std::snprintf(count, sizeof count, "%20ld\n", round);
    if (counter >= 0) {
      [[maybe_unused]] const ssize_t kept =
          ::pwrite(counter, count, static_cast<std::size_t>(length), 0);
    }
    const timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

std::string probeRole(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = probeRole(argc > 0 ? argv[0] : "child_probe");
  // First, before this program opens or changes anything.
  const std::string record = probeRecord(role);
  keepProbeRecord(role, record);

  if (role == "xdg-open") {
    const pid_t browser = ::fork();
    if (browser == 0) {
      keepProbeRecord("browser", probeRecord("browser"));
      // Should nobody end it, it goes by itself in the end.
      ::alarm(3600);
      writeAsABrowserDoes();
    }
    return browser > 0 ? 0 : 1;
  }
  if (role == "quenbo-messages") {
    const char* sender = std::getenv("CHILD_PROBE_SENDER");
    if (sender == nullptr)
      return 127;
    std::vector<char*> arguments(argv, argv + argc);
    arguments[0] = const_cast<char*>(sender);
    arguments.push_back(nullptr);
    ::execve(sender, arguments.data(), environ);
    return 127;
  }
  if (argc > 1 && std::string(argv[1]) == "--answer") {
    for (std::string line; std::getline(std::cin, line);)
      std::cout << record << std::endl;
    return 0;
  }
  std::cout << record << std::endl;
  return 0;
}
