// A program the application starts begins as one started from a shell,
// whatever the application has done to itself: no signal blocked (the main
// loop blocks SIGINT and SIGTERM in every thread), every signal's action the
// default, and no descriptor but its standard input, output and error (a
// library may have opened one without close-on-exec). Each way of starting
// a program is tried from a thread left as the application leaves its own,
// with the child probe in the program's place.

#include "platform/messages/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "fakes/manual_clock.hpp"
#include "support/child_probe.hpp"
#include "support/eventually.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

namespace pavisk {
namespace {

using testing::ChildRecord;
using testing::kNoSignals;
using testing::kPatienceSeconds;
using testing::parseChildRecord;
using testing::TempFolder;

// The signals and descriptors of a process as the application leaves them,
// on this thread, for the length of a test.
class ChildStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Blocked, as the main loop blocks them to read them from a descriptor.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask_), 0);
    // Ignored, as a program started under nohup, or a library, leaves them.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGQUIT, &ignore, &savedQuit_), 0);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &savedPipe_), 0);
    // Opened by a library without close-on-exec.
    leakedFile_ = ::open("/dev/null", O_RDONLY);
    leakedSocket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(leakedFile_, 3);
    ASSERT_GE(leakedSocket_, 3);
  }
  void TearDown() override {
    ::close(leakedFile_);
    ::close(leakedSocket_);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
    ::sigaction(SIGPIPE, &savedPipe_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }

  // The record a probe gave as its output.
  static std::optional<ChildRecord> recordIn(std::string output) {
    while (!output.empty() && output.back() == '\n')
      output.pop_back();
    return parseChildRecord(output);
  }

  int leakedFile_ = -1;
  int leakedSocket_ = -1;

 private:
  sigset_t savedMask_{};
  struct sigaction savedQuit_ {};
  struct sigaction savedPipe_ {};
};

// What the fixture shows: a probe started with posix_spawn and nothing
// more has the signals blocked and ignored and holds the leaked
// descriptors, so a clean record below is the starting's doing.
TEST_F(ChildStartTest, APlainSpawnFromThisThreadInheritsWhatTheApplicationDid) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  std::string program = CHILD_PROBE_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  std::string output;
  char chunk[4096];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;)
    output.append(chunk, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);

  const auto record = recordIn(output);
  ASSERT_TRUE(record) << output;
  EXPECT_NE(record->blocked, kNoSignals) << record->line;
  EXPECT_NE(record->ignored, kNoSignals) << record->line;
  EXPECT_NE(std::find(record->fds.begin(), record->fds.end(), leakedFile_), record->fds.end())
      << record->line;
  EXPECT_NE(std::find(record->fds.begin(), record->fds.end(), leakedSocket_), record->fds.end())
      << record->line;
}

struct ChildStartCase {
  std::string name;
  // Starts the probe and returns what it printed.
  std::function<std::string(const std::filesystem::path& probe)> start;
};

TEST_F(ChildStartTest, EveryWayOfStartingAProgramGivesItTheDefaultSignalsAndOnlyItsOwnDescriptors) {
  const std::vector<ChildStartCase> cases = {
      {"a run without input",
       [](const std::filesystem::path& probe) {
         return runProcess(probe, {probe.string()}, kPatienceSeconds).output;
       }},
      {"a run with input",
       [](const std::filesystem::path& probe) {
         return runProcess(probe, {probe.string()}, kPatienceSeconds, std::string("input\n"))
             .output;
       }},
      {"a helper kept running",
       [](const std::filesystem::path& probe) {
         CoProcess helper(probe, {probe.string(), "--answer"});
         const CoProcess::Exchange first = helper.exchange("first\n", kPatienceSeconds);
         const CoProcess::Exchange second = helper.exchange("second\n", kPatienceSeconds);
         EXPECT_EQ(first.answer, second.answer);
         return first.answer.value_or("");
       }},
  };
  for (const ChildStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = c.start(CHILD_PROBE_PROGRAM);
    const auto record = recordIn(output);
    ASSERT_TRUE(record) << output;
    EXPECT_EQ(record->blocked, kNoSignals) << record->line;
    EXPECT_EQ(record->ignored, kNoSignals) << record->line;
    EXPECT_EQ(record->fds, (std::vector<int>{0, 1, 2})) << record->line;
  }
}

// A program whose output nobody reads (the desktop's opener, whose browser
// inherits its standard descriptors) begins as the others do, with /dev/null
// as its standard input, output and error: nothing of this process, which
// could go away under the programs it starts.
TEST_F(ChildStartTest, ARunWithoutOutputGivesTheProgramOnlyDevNullAsItsStandardStreams) {
  TempFolder records;
  const char* saved = std::getenv("CHILD_PROBE_RECORDS");
  const std::string savedRecords = saved ? saved : "";
  ::setenv("CHILD_PROBE_RECORDS", records.path().c_str(), 1);
  const ProcessResult run =
      runProcessWithoutOutput(CHILD_PROBE_PROGRAM, {CHILD_PROBE_PROGRAM}, kPatienceSeconds);
  if (saved)
    ::setenv("CHILD_PROBE_RECORDS", savedRecords.c_str(), 1);
  else
    ::unsetenv("CHILD_PROBE_RECORDS");

  EXPECT_TRUE(run.succeeded());
  EXPECT_EQ(run.output, "");
  const std::vector<ChildRecord> written = testing::childRecords(records.path());
  ASSERT_EQ(written.size(), 1u);
  const ChildRecord& record = written.front();
  EXPECT_EQ(record.blocked, kNoSignals) << record.line;
  EXPECT_EQ(record.ignored, kNoSignals) << record.line;
  EXPECT_EQ(record.fds, (std::vector<int>{0, 1, 2})) << record.line;
  EXPECT_EQ(record.targets, (std::map<int, std::string>{
                                {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}))
      << record.line;
}

// How it ended, and its time limit counted on the clock it is given: one
// still running when that clock passes the limit is killed.
TEST(RunWithoutOutputTest, TellsHowTheProgramEndedAndKillsOneThatOutlastsItsTime) {
  const ProcessResult failed = runProcessWithoutOutput("/bin/sh", {"/bin/sh", "-c", "exit 3"},
                                                       kPatienceSeconds);
  EXPECT_EQ(failed.exitStatus, 3);
  EXPECT_FALSE(failed.succeeded());

  TempFolder folder;
  const auto started = folder / "started";
  testing::ManualClock clock;
  std::future<ProcessResult> staying = std::async(std::launch::async, [&] {
    return runProcessWithoutOutput(
        "/bin/sh", {"/bin/sh", "-c", "touch \"$0\"; exec sleep 3600", started.string()}, 30,
        &clock);
  });
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(started); }));
  EXPECT_EQ(staying.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.advance(31);
  const ProcessResult killed = staying.get();
  EXPECT_TRUE(killed.timedOut);
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(killed.exitStatus, -1);
}

}  // namespace
}  // namespace pavisk
