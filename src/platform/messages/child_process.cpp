#include "platform/messages/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "support/clock.hpp"

extern char** environ;

namespace pavisk {

namespace {

// A one-way channel between this process and the child: a pipe for its
// output; for its input a stream socket, so that writing after the child has
// gone fails with EPIPE instead of raising SIGPIPE in this process.
struct Pipe {
  enum class Kind { pipe, socket };
  int read = -1;
  int write = -1;
  explicit Pipe(Kind kind = Kind::pipe) {
    int fds[2];
    if (kind == Kind::pipe) {
      if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    } else {
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
      ::shutdown(fds[0], SHUT_WR);
      ::shutdown(fds[1], SHUT_RD);
      ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    }
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (read >= 0)
      ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0)
      ::close(write);
    write = -1;
  }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// How every child starts, whatever this process has done to its own
// signals: nothing blocked (the main loop blocks SIGINT and SIGTERM in every
// thread, to read them from a descriptor) and every signal's action the
// default, so that a browser or a helper stops on Ctrl-C, kill and logout.
struct ChildSignals {
  posix_spawnattr_t attributes;
  ChildSignals() {
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Every signal, the C library's own two (32 and 33) included, which
    // sigfillset leaves out: the C library would otherwise leave them
    // ignored in the child, and the program it runs would find them so.
    sigset_t all;
    std::memset(&all, 0xff, sizeof all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~ChildSignals() { posix_spawnattr_destroy(&attributes); }
};

// Starts `program` with `arguments` as its argument vector and the given
// file actions (which set up its standard input, output and error); the
// process's id, or a system error naming the program. The child holds no
// other descriptor of this process: ours are all closed on exec, and what
// a library opened without that is closed before the program starts.
pid_t spawnChildProcess(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments, FileActions& files) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
  const ChildSignals signals;
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &files.actions, &signals.attributes,
                               argv.data(), environ);
  if (rc != 0)
    throw std::system_error(rc, std::generic_category(), program.string());
  return pid;
}

// The time a run or an exchange may take, from its start: on the given
// clock, else on the monotonic one.
class ChildTimeLimit {
 public:
  ChildTimeLimit(double seconds, Clock* clock) : clock_(clock) {
    if (clock_ != nullptr) {
      until_ = clock_->now().adding(seconds);
    } else {
      steadyUntil_ = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    }
  }

  // How long the next wait for the child may be, in milliseconds (a second
  // at most, so that a clock moved meanwhile is noticed); 0 or less: the time
  // is up.
  long long nextWait() const {
    long long left = 0;
    if (clock_ != nullptr) {
      const double seconds = until_.secondsSince(clock_->now());
      left = seconds > 0 ? static_cast<long long>(std::ceil(std::min(seconds, 1.0) * 1000)) : 0;
    } else {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(steadyUntil_ -
                                                                   std::chrono::steady_clock::now())
                 .count();
    }
    return std::min<long long>(left, 1000);
  }

 private:
  Clock* clock_;
  Date until_;
  std::chrono::steady_clock::time_point steadyUntil_;
};

// Fills in how the child ended from its wait status.
void keepChildEnd(ProcessResult& result, int status) {
  if (WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
}

}  // namespace

ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, double timeoutSeconds,
                         const std::optional<std::string>& input, Clock* clock) {
  Pipe out;
  Pipe err;
  std::optional<Pipe> in;
  FileActions files;
  if (input) {
    in.emplace(Pipe::Kind::socket);
    posix_spawn_file_actions_adddup2(&files.actions, in->read, 0);
  } else {
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&files.actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&files.actions, err.write, 2);

  const pid_t pid = spawnChildProcess(program, arguments, files);
  out.closeWrite();
  err.closeWrite();
  std::size_t written = 0;
  if (in) {
    in->closeRead();
    if (input->empty())
      in->closeWrite();
  }

  ProcessResult result;
  const ChildTimeLimit limit(timeoutSeconds, clock);
  while (out.read >= 0 || err.read >= 0 || (in && in->write >= 0)) {
    const long long wait = limit.nextWait();
    if (wait <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int inputFd = in ? in->write : -1;
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {inputFd, POLLOUT, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR)
      break;
    if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR)) != 0) {
      const ssize_t size = ::send(inputFd, input->data() + written, input->size() - written,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
      if (size > 0)
        written += static_cast<std::size_t>(size);
      // All given, or the child stopped reading: either way its input ends.
      if (written == input->size() || (size < 0 && errno != EAGAIN && errno != EINTR))
        in->closeWrite();
    }
    Pipe* pipes[2] = {&out, &err};
    std::string* sinks[2] = {&result.output, &result.errorOutput};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        continue;
      char buffer[4096];
      const ssize_t size = ::read(fds[i].fd, buffer, sizeof buffer);
      if (size > 0)
        sinks[i]->append(buffer, static_cast<std::size_t>(size));
      else if (size == 0 || errno != EINTR)
        pipes[i]->closeRead();
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  keepChildEnd(result, status);
  return result;
}

ProcessResult runProcessWithoutOutput(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments,
                                      double timeoutSeconds, Clock* clock) {
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawnChildProcess(program, arguments, files);

  // Its exit is waited for on a descriptor of the process, which is always
  // closed on exec (the system call itself: the C library's declaration
  // lacks C linkage here); where the system has none, by looking every 20 ms.
  const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ProcessResult result;
  const ChildTimeLimit limit(timeoutSeconds, clock);
  int status = 0;
  while (true) {
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid || (reaped < 0 && errno != EINTR))
      break;
    const long long wait = limit.nextWait();
    if (wait <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    pollfd exited{exitFd, POLLIN, 0};
    if (exitFd >= 0)
      ::poll(&exited, 1, static_cast<int>(wait));
    else
      ::poll(nullptr, 0, static_cast<int>(std::min<long long>(wait, 20)));
  }
  if (exitFd >= 0)
    ::close(exitFd);
  keepChildEnd(result, status);
  return result;
}

// MARK: CoProcess

namespace {

constexpr std::size_t kCoProcessErrorsKept = 16384;

// Keeps the last kCoProcessErrorsKept bytes of `kept` after `more`.
void keepCoProcessErrors(std::string& kept, std::string_view more) {
  kept.append(more);
  if (kept.size() > kCoProcessErrorsKept)
    kept.erase(0, kept.size() - kCoProcessErrorsKept);
}

void closeCoProcessFd(int& fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

}  // namespace

CoProcess::CoProcess(std::filesystem::path program, std::vector<std::string> arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

CoProcess::~CoProcess() { stop(); }

ProcessResult CoProcess::stop() {
  ProcessResult result;
  if (pid_ >= 0)
    finish(result, false);
  return result;
}

void CoProcess::start() {
  if (running())
    return;
  Pipe in(Pipe::Kind::socket);
  Pipe out;
  Pipe err;
  FileActions files;
  posix_spawn_file_actions_adddup2(&files.actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&files.actions, err.write, 2);
  pid_ = spawnChildProcess(program_, arguments_, files);
  input_ = std::exchange(in.write, -1);
  output_ = std::exchange(out.read, -1);
  errors_ = std::exchange(err.read, -1);
  pending_.clear();
  errorOutput_.clear();
  errorsUntaken_.clear();
  ended_ = false;
}

bool CoProcess::running() {
  if (pid_ < 0)
    return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_)
    return true;
  // Gone while idle: nothing of ours was lost. What it wrote to standard
  // error on its way out is kept.
  while (errors_ >= 0) {
    pollfd fd{errors_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) {
      closeCoProcessFd(errors_);  // nothing more now (an heir of it may hold it)
      break;
    }
    readErrors();
  }
  pid_ = -1;
  ended_ = true;
  closeAll();
  return false;
}

void CoProcess::closeAll() {
  closeCoProcessFd(input_);
  closeCoProcessFd(output_);
  closeCoProcessFd(errors_);
}

void CoProcess::finish(ProcessResult& result, bool kill) {
  closeCoProcessFd(input_);
  if (kill)
    ::kill(pid_, SIGKILL);
  // What it still writes to standard error before it goes, for a moment; a
  // program that neither goes nor closes it then is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int status = 0;
  bool reaped = false;
  while (!reaped || errors_ >= 0) {
    if (!reaped)
      reaped = ::waitpid(pid_, &status, WNOHANG) == pid_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!reaped && left.count() <= 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
    }
    if (errors_ >= 0) {
      pollfd fd{errors_, POLLIN, 0};
      const int wait = reaped ? 0 : static_cast<int>(std::clamp<long long>(left.count(), 0, 20));
      if (::poll(&fd, 1, wait) > 0) {
        readErrors();
      } else if (reaped) {
        closeCoProcessFd(errors_);  // gone, and nothing more to read
      }
    } else if (!reaped) {
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 5);
    }
  }
  keepChildEnd(result, status);
  result.errorOutput = errorOutput_;
  result.output = pending_;
  pid_ = -1;
  ended_ = true;
  closeAll();
}

// One read of what waits on its standard error; at the end of it, or after
// a read that failed, the pipe is closed.
void CoProcess::readErrors() {
  char buffer[4096];
  const ssize_t size = ::read(errors_, buffer, sizeof buffer);
  if (size > 0)
    appendErrors(std::string_view(buffer, static_cast<std::size_t>(size)));
  else if (size == 0 || errno != EINTR)
    closeCoProcessFd(errors_);
}

void CoProcess::appendErrors(std::string_view more) {
  keepCoProcessErrors(errorOutput_, more);
  keepCoProcessErrors(errorsUntaken_, more);
}

std::vector<std::string> CoProcess::takeErrorLines() {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t newline; (newline = errorsUntaken_.find('\n', start)) != std::string::npos;
       start = newline + 1)
    lines.push_back(errorsUntaken_.substr(start, newline - start));
  errorsUntaken_.erase(0, start);
  if (ended_ && !errorsUntaken_.empty()) {
    lines.push_back(errorsUntaken_);
    errorsUntaken_.clear();
  }
  return lines;
}

CoProcess::Exchange CoProcess::exchange(std::string_view request, double timeoutSeconds,
                                        Clock* clock) {
  Exchange exchange;
  start();
  const ChildTimeLimit limit(timeoutSeconds, clock);
  std::size_t written = 0;
  exchange.delivered = request.empty();
  while (true) {
    // An answer already read.
    if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
      exchange.answer = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return exchange;
    }
    const long long wait = limit.nextWait();
    if (wait <= 0) {
      exchange.ended.timedOut = true;
      finish(exchange.ended, true);
      return exchange;
    }
    const int inputFd = exchange.delivered ? -1 : input_;
    pollfd fds[3] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}, {inputFd, POLLOUT, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) {
      finish(exchange.ended, true);
      return exchange;
    }
    if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR)) != 0) {
      const ssize_t size = ::send(inputFd, request.data() + written, request.size() - written,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
      if (size > 0)
        written += static_cast<std::size_t>(size);
      if (written == request.size()) {
        exchange.delivered = true;
      } else if (size < 0 && errno != EAGAIN && errno != EINTR) {
        // It stopped reading: it has ended, or is ending.
        finish(exchange.ended, false);
        return exchange;
      }
    }
    if (errors_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
      readErrors();
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t size = ::read(output_, buffer, sizeof buffer);
      if (size > 0) {
        pending_.append(buffer, static_cast<std::size_t>(size));
      } else if (size == 0 || errno != EINTR) {
        // Its output ended without an answer: it has ended.
        finish(exchange.ended, false);
        return exchange;
      }
    }
  }
}

std::optional<std::filesystem::path> currentExecutable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty())
    return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const auto candidate = std::filesystem::path(folder) / name;
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string shellWord(std::string_view word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("@._+-/:").find(c) != std::string_view::npos;
  });
  if (plain)
    return std::string(word);
  std::string quoted = "'";
  for (char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string shellCommand(const std::filesystem::path& program) {
  const std::string name = program.filename().string();
  const auto found = findOnPath(name);
  std::error_code error;
  if (found && std::filesystem::equivalent(*found, program, error))
    return shellWord(name);
  return shellWord(program.string());
}

}  // namespace pavisk
