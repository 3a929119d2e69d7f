// One program per data folder: the lock itself, and two real programs
// started on one home.

#include "app/data_folder_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/quenbo_program.hpp"
#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {



// A folder nothing can be written into for the object's life: its mode
// 0555 and, for root (whom modes do not stop), the immutable flag.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::permissions(path_, std::filesystem::perms(0555));
    if (::geteuid() == 0)
      setImmutable(true);
    const auto probe = path_ / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    readOnly_ = fd < 0;
    if (fd >= 0) {
      ::close(fd);
      std::filesystem::remove(probe);
    }
  }
  ~ReadOnlyFolder() {
    setImmutable(false);
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  bool readOnly() const { return readOnly_; }

 private:
  void setImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  std::filesystem::path path_;
  bool readOnly_ = false;
};

TEST(DataFolderLockTest, OneHolderAtATimeAndTheNextNamesIt) {
  TempFolder home;
  auto first = DataFolderLock::acquire(home.path());
  ASSERT_TRUE(first.lock) << first.problem;
  EXPECT_EQ(readText(home / DataFolderLock::kFileName), std::to_string(::getpid()) + "\n");

  // A lock is held by its open file, so a second one in the same process is refused too.
  auto second = DataFolderLock::acquire(home.path());
  EXPECT_FALSE(second.lock);
  EXPECT_EQ(second.problem, "Quenbo is already running for " + home.path().string() + " (process " +
                                std::to_string(::getpid()) + ").");

  first.lock.reset();
  auto third = DataFolderLock::acquire(home.path());
  EXPECT_TRUE(third.lock) << third.problem;
}

TEST(DataFolderLockTest, AFileLeftByADeadProcessDoesNotStopTheNext) {
  TempFolder home;
  std::ofstream(home / DataFolderLock::kFileName) << "999999999\n";
  auto lock = DataFolderLock::acquire(home.path());
  ASSERT_TRUE(lock.lock) << lock.problem;
  EXPECT_EQ(readText(home / DataFolderLock::kFileName), std::to_string(::getpid()) + "\n");
}

TEST(DataFolderLockTest, AFolderThatCannotBeWrittenOrLockedIsSaidClearly) {
  TempFolder home;
  {
    ReadOnlyFolder readOnly(home.path());
    if (!readOnly.readOnly())
      GTEST_SKIP() << "no way to make a folder read-only here";
    auto lock = DataFolderLock::acquire(home.path());
    EXPECT_FALSE(lock.lock);
    EXPECT_EQ(lock.problem.rfind("Quenbo cannot lock its data folder " + home.path().string() +
                                     ": the folder cannot be written (",
                                 0),
              0u)
        << lock.problem;
  }
  // With the file already there, reading it is all a lock needs.
  std::ofstream(home / DataFolderLock::kFileName).close();
  {
    ReadOnlyFolder readOnly(home.path());
    auto lock = DataFolderLock::acquire(home.path());
    EXPECT_TRUE(lock.lock) << lock.problem;
    EXPECT_FALSE(DataFolderLock::acquire(home.path()).lock);
  }
  // A file system without locks (a network share without its lock service).
  EXPECT_EQ(DataFolderLock::cannotLock("/mnt/share/Pavisk", ENOLCK),
            "Quenbo cannot lock its data folder /mnt/share/Pavisk: its file system does not "
            "support locks (No locks available).");
}

bool listening(const ProgramProcess& program, int times = 1) {
  return occurrences(program.log(), "running; the listener is on") == times;
}

TEST(SingleProgramTest, ASecondProgramOnOneHomeSaysSoAndOnlyTheFirstAnswers) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");

  QuenboProgram first(home.path(), home / "first.log", {"--headless", "--handle", "me@example.com"});
  ASSERT_TRUE(eventually([&] { return listening(first); })) << first.log();
  QuenboProgram second(home.path(), home / "second.log", {"--headless"});
  EXPECT_EQ(second.wait(), 1);
  EXPECT_EQ(second.log(), "Quenbo is already running for " + home.path().string() + " (process " +
                              std::to_string(first.pid()) + ").\n");

  phone.send("replies on");
  const std::string marker = "📓";
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 1; })) << phone.show();
  phone.send("today");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 2; })) << phone.show();
  EXPECT_EQ(occurrences(phone.show(), marker), 2) << phone.show();

  // Killed outright, the first leaves its lock file behind, and it stops nobody.
  EXPECT_EQ(first.stop(SIGKILL), -1);
  ASSERT_TRUE(std::filesystem::exists(home / DataFolderLock::kFileName));
  QuenboProgram third(home.path(), home / "third.log", {"--headless"});
  ASSERT_TRUE(eventually([&] { return listening(third); })) << third.log();
  EXPECT_EQ(third.stop(SIGTERM), 0) << third.log();
}

// Started with some of its standard descriptors closed, as a desktop
// launcher or a service manager can start it: those are /dev/null before
// anything is opened, so the lock file holds the process id alone (the log
// written into it would put text before the id), the second start names the
// first's process, and the log goes where standard error goes, when it goes
// anywhere.
struct ClosedStreamsCase {
  std::vector<int> closed;
};

TEST(SingleProgramTest, StartedWithStandardStreamsClosedItsLockHoldsItsIdAndItsLogGoesToTheLog) {
  const std::vector<ClosedStreamsCase> cases = {{{0, 1, 2}}, {{0, 1}}, {{2}}};
  for (const ClosedStreamsCase& c : cases) {
    std::string closedNames;
    for (const int fd : c.closed)
      closedNames += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + closedNames);
    TempFolder home;
    QuenboProgram first(home.path(), home / "first.log", {"--headless"}, {}, c.closed);
    ASSERT_TRUE(first.started());
    // server.json is written in the start's turn of the loop, which logs the
    // start's lines before the loop takes anything else.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "server.json"); }))
        << first.log();
    for (const int fd : c.closed) {
      std::error_code error;
      EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(first.pid()) + "/fd/" +
                                                  std::to_string(fd),
                                              error),
                "/dev/null");
    }

    QuenboProgram second(home.path(), home / "second.log", {"--headless"});
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(second.log(), "Quenbo is already running for " + home.path().string() +
                                " (process " + std::to_string(first.pid()) + ").\n");

    const bool logged = std::find(c.closed.begin(), c.closed.end(), 2) == c.closed.end();
    if (logged) {
      EXPECT_TRUE(eventually([&] {
        return first.log().find("running; the listener is off") != std::string::npos;
      })) << first.log();
    } else {
      EXPECT_EQ(first.log(), "");
    }
    const pid_t pid = first.pid();
    EXPECT_EQ(first.stop(SIGTERM), 0) << first.log();
    EXPECT_EQ(readText(home / DataFolderLock::kFileName), std::to_string(pid) + "\n");
  }
}

TEST(SingleProgramTest, AReadOnlyDataFolderEndsTheStartWithAClearError) {
  TempFolder home;
  ReadOnlyFolder readOnly(home.path());
  if (!readOnly.readOnly())
    GTEST_SKIP() << "no way to make a folder read-only here";
  QuenboProgram program(home.path(),
                  home.path().parent_path() / (home.path().filename().string() + ".log"),
                  {"--headless"});
  EXPECT_EQ(program.wait(), 1);
  const std::string log = program.log();
  std::filesystem::remove(home.path().parent_path() / (home.path().filename().string() + ".log"));
  EXPECT_EQ(log.rfind("Quenbo cannot lock its data folder " + home.path().string() +
                          ": the folder cannot be written (",
                      0),
            0u)
      << log;
}

}  // namespace
}  // namespace pavisk::testing
