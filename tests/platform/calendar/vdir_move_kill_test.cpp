// Moves between lists killed at random moments: a child process moves
// reminders back and forth between two lists until it is killed with SIGKILL:
// half the time after a random number of moves and then of changes in the
// lists' folders (anywhere, mid-write included), the other half held at a
// random step of a move (its record written, its new file in place, its old
// file gone), where a crash is most likely to leave an item twice. After each
// kill a fresh store must see every reminder exactly once, with the
// identifier it had, and nothing of the dead process's writes left over.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "support/core_log.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 100;

// The child's ends of the pipes: it reports each move ('m') and, when held
// at steps, each step of a move ('s'), and then waits for the parent's go.
struct ChildPipes {
  int progress = -1;
  int go = -1;  // -1: not held at steps
};

// Moves the reminders between the lists for ever. Runs in the child; never
// returns.
[[noreturn]] void moveForever(const fs::path& root, const std::vector<std::string>& ids,
                              const std::string& home, const std::string& work, ChildPipes pipes) {
  try {
    VdirCalendarStoreOptions options = testing::folderStoreOptions(root);
    if (pipes.go >= 0) {
      options.afterMoveStep = [pipes](std::string_view) {
        char go;
        if (::write(pipes.progress, "s", 1) != 1 || ::read(pipes.go, &go, 1) != 1) {
          ::_exit(5);
        }
      };
    }
    VdirCalendarStore store(options);
    for (;;) {
      for (const std::string& id : ids) {
        std::optional<CalendarItem> item = store.calendarItem(id);
        if (!item) {
          ::_exit(3);
        }
        ReminderRecord r = std::get<ReminderRecord>(*item);
        r.calendarIdentifier = r.calendarIdentifier == home ? work : home;
        store.saveReminder(r);
        if (::write(pipes.progress, "m", 1) != 1) {
          ::_exit(4);
        }
      }
    }
  } catch (...) {
    ::_exit(2);
  }
}

// The UIDs of the item files below `root`, each with its number of files,
// and the other files whose names start with a dot.
void lookAtFiles(const fs::path& root, std::map<std::string, int>& uids,
                 std::vector<std::string>& leftovers) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file()) {
      continue;
    }
    if (name.front() == '.') {
      leftovers.push_back(fs::relative(entry.path(), root).string());
    } else if (entry.path().extension() == ".ics") {
      std::string text = testing::readText(entry.path());
      for (size_t at = text.find("\nUID:"); at != std::string::npos;
           at = text.find("\nUID:", at + 1)) {
        size_t end = text.find('\r', at);
        ++uids[text.substr(at + 5, end - at - 5)];
      }
    }
  }
}

TEST(VdirMoveKillTest, EveryReminderIsThereOnceWithItsIdentifierAfterAnyKill) {
  testing::TempFolder folder;
  std::vector<std::string> ids;
  std::map<std::string, std::string> uidOf;
  std::string home;
  std::string work;
  {
    VdirCalendarStore store(testing::folderStoreOptions(folder.path()));
    CalendarInfo list;
    list.entityType = EntityType::reminder;
    list.sourceIdentifier = "local";
    list.title = "Home";
    home = store.saveCalendar(list).identifier;
    list.title = "Work";
    work = store.saveCalendar(list).identifier;
    // Two in one file of another program's, the others one per file.
    testing::writeText(folder.path() / home / "pair.ics",
                       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\n"
                       "BEGIN:VTODO\r\nUID:pair-1\r\nSUMMARY:First\r\nEND:VTODO\r\n"
                       "BEGIN:VTODO\r\nUID:pair-2\r\nSUMMARY:Second\r\nEND:VTODO\r\n"
                       "END:VCALENDAR\r\n");
    for (const char* title : {"Milk", "Call Anna", "Tickets", "Plants"}) {
      ReminderRecord r;
      r.title = title;
      r.calendarIdentifier = home;
      store.saveReminder(r);
    }
    for (const ReminderRecord& r : store.incompleteReminders(std::nullopt, std::nullopt)) {
      ids.push_back(r.identifier);
      uidOf[r.identifier] = r.externalIdentifier;
    }
  }
  ASSERT_EQ(ids.size(), 6u);

  // Every file made, renamed into place or removed in the lists' folders.
  int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(changes, 0);
  for (const std::string& list : {home, work}) {
    ASSERT_GE(::inotify_add_watch(changes, (folder.path() / list).c_str(),
                                  IN_CREATE | IN_MOVED_TO | IN_DELETE),
              0);
  }
  // Reads the changes until `done` says so for one (waiting for more); with
  // no `done`, only those that have come.
  alignas(inotify_event) char buffer[4096];
  auto readChanges = [&](const std::function<bool()>& done) {
    for (;;) {
      if (done) {
        pollfd ready{changes, POLLIN, 0};
        ::poll(&ready, 1, -1);
      }
      ssize_t n = ::read(changes, buffer, sizeof buffer);
      if (n <= 0) {
        if (!done) {
          return;
        }
        continue;
      }
      for (char* p = buffer; p < buffer + n;) {
        p += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(p)->len;
        if (done && done()) {
          return;
        }
      }
    }
  };

  std::mt19937 random(20250602);
  int finished = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    readChanges(nullptr);  // the last checks' own
    int progress[2];
    int go[2];
    ASSERT_EQ(::pipe(progress), 0);
    ASSERT_EQ(::pipe(go), 0);
    const bool heldAtSteps = kill % 2 == 1;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      ::close(go[1]);
      moveForever(folder.path(), ids, home, work,
                  ChildPipes{progress[1], heldAtSteps ? go[0] : -1});
    }
    ::close(progress[1]);
    ::close(go[0]);
    char byte;
    if (heldAtSteps) {
      // Killed while held after one of the steps of its first few moves.
      int step = std::uniform_int_distribution<int>(1, 9)(random);
      while (::read(progress[0], &byte, 1) == 1) {
        if (byte == 's' && --step == 0) {
          break;
        }
        if (byte == 's' && ::write(go[1], "g", 1) != 1) {
          break;
        }
      }
    } else {
      // Some moves (none: killed while it opens the store), then some
      // changes of the next.
      int moves = std::uniform_int_distribution<int>(0, 3)(random);
      for (int i = 0; i < moves && ::read(progress[0], &byte, 1) == 1; ++i) {
      }
      int changesLeft = std::uniform_int_distribution<int>(0, 12)(random);
      if (moves > 0) {
        readChanges([&] { return --changesLeft < 0; });
      }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(progress[0]);
    ::close(go[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << WEXITSTATUS(status);

    ScopedLogCapture logs;
    VdirCalendarStore store(testing::folderStoreOptions(folder.path()));
    std::multiset<std::string> seen;
    for (const ReminderRecord& r : store.incompleteReminders(std::nullopt, std::nullopt)) {
      seen.insert(r.identifier);
      EXPECT_EQ(r.externalIdentifier, uidOf[r.identifier]);
    }
    EXPECT_EQ(seen, std::multiset<std::string>(ids.begin(), ids.end()));
    std::map<std::string, int> uids;
    std::vector<std::string> leftovers;
    lookAtFiles(folder.path(), uids, leftovers);
    for (const auto& [id, uid] : uidOf) {
      EXPECT_EQ(uids[uid], 1) << uid;
    }
    EXPECT_EQ(uids.size(), ids.size());
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    for (const std::string& line : logs.lines()) {
      finished += line.find("Finished the interrupted move") != std::string::npos ? 1 : 0;
    }
  }
  ::close(changes);
  // How many kills landed inside a move, for whoever reads the output.
  RecordProperty("movesFinishedAfterAKill", finished);
}

}  // namespace
}  // namespace pavisk
