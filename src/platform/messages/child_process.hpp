#pragma once

// Runs a program as a child process with an argument vector (posix_spawn;
// never through a shell) and collects its output; or keeps one running to
// answer request after request (CoProcess). Every child starts as a program
// started from a shell would: no signal blocked, every signal's action the
// default, and no descriptor of this process but its standard input, output
// and error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

class Clock;

struct ProcessResult {
  int exitStatus = -1;  // the exit code; -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, or 0
  bool timedOut = false;
  std::string output;       // standard output
  std::string errorOutput;  // standard error
  bool succeeded() const { return exitStatus == 0 && !timedOut; }
};

// Runs `program` with `arguments` (argv[0] is the program's path) and waits
// at most `timeoutSeconds`, counted on `clock` when one is given (a test's,
// moved by hand), else on the monotonic clock; a child that takes longer is
// killed. Standard input is `input`, byte for byte (any byte, NUL included),
// then its end; with no input it is /dev/null. A child that exits without
// reading all of its input is no failure of the call. Throws
// std::system_error when it cannot be started.
ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, double timeoutSeconds,
                         const std::optional<std::string>& input = std::nullopt,
                         Clock* clock = nullptr);

// Runs `program` with `arguments` with /dev/null as its standard input,
// output and error, and waits at most `timeoutSeconds` (on `clock`, as for
// runProcess) for it to exit; one still running then is killed. For a
// program that starts others to outlive it, as the desktop's opener starts a
// browser or a viewer: they inherit its standard descriptors, and none of
// them is then a pipe of this process, whose end would go when this process
// stopped reading (at the time limit, or when it quits), and the started
// program's next write with it, by SIGPIPE. What it writes is not kept:
// `output` and `errorOutput` stay empty. Throws std::system_error when it
// cannot be started.
ProcessResult runProcessWithoutOutput(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments,
                                      double timeoutSeconds, Clock* clock = nullptr);

// A program kept running to answer requests on its standard input, one at a
// time, each with one line on its standard output. Started when asked for;
// closing its input ends it (stop() and the destructor wait a moment for it
// to exit, then kill it). Not thread-safe: the owner serialises its calls.
class CoProcess {
 public:
  // What one exchange came to.
  struct Exchange {
    // The line it answered, without its line feed; absent when it ended or
    // was stopped before answering.
    std::optional<std::string> answer;
    // The whole request went into its input. When not, it cannot have acted
    // on the request: it had ended (or ended while taking it in).
    bool delivered = false;
    // How it ended, when it did: exit status or signal, `timedOut` when it
    // was stopped for taking longer than allowed, and what it wrote to its
    // standard error.
    ProcessResult ended;
  };

  // `arguments` as for runProcess (argv[0] is the program's path).
  CoProcess(std::filesystem::path program, std::vector<std::string> arguments);
  ~CoProcess();
  CoProcess(const CoProcess&) = delete;
  CoProcess& operator=(const CoProcess&) = delete;

  // Starts the program unless it runs; throws std::system_error when it
  // cannot be started.
  void start();
  // It was started and has not been seen to end.
  bool running();
  // Writes `request` whole and waits for one line of answer, at most
  // `timeoutSeconds` in all (on `clock`, as for runProcess); a program that
  // takes longer is killed. A program that ended, or was killed, is not
  // running any more.
  Exchange exchange(std::string_view request, double timeoutSeconds, Clock* clock = nullptr);
  // Ends it: the end of its input, then a second to go before it is killed;
  // what it writes to standard error meanwhile is kept. How it ended.
  ProcessResult stop();
  // The process id while it runs, else -1.
  int pid() const { return pid_; }
  // The whole lines it wrote to its standard error since the last call (an
  // ended program's last line too), without their line feeds.
  std::vector<std::string> takeErrorLines();

 private:
  void finish(ProcessResult& result, bool kill);
  void readErrors();
  void appendErrors(std::string_view more);
  void closeAll();

  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  int pid_ = -1;
  int input_ = -1;   // our end of its standard input (a stream socket)
  int output_ = -1;  // its standard output
  int errors_ = -1;  // its standard error
  std::string pending_;       // output read past the last answer's line feed
  std::string errorOutput_;  // the last of what it wrote to standard error
  std::string errorsUntaken_;  // standard error takeErrorLines has not given
  bool ended_ = false;         // finish() ran: a last unterminated line counts
};

// The path of the running program, when the system tells it.
std::optional<std::filesystem::path> currentExecutable();

// The first executable file called `name` in the folders of $PATH, as a
// shell looks it up; none when PATH finds none (or is not set).
std::optional<std::filesystem::path> findOnPath(std::string_view name);

// `word` as one word of a shell's command line: as it is when it holds only
// letters, digits and "@._+-/:", else in single quotes.
std::string shellWord(std::string_view word);

// How the user runs `program` from a shell, as one shell word: its file
// name when a lookup of that name on this process's PATH finds this very
// file, else its whole path. The PATH is the one the program was started
// with, which is the user's own: scripts/run adds nothing to it.
std::string shellCommand(const std::filesystem::path& program);

}  // namespace pavisk
