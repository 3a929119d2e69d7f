// The calendar store's index file: a start with it sees exactly what a start
// without it (reading every file) sees, whatever other programs did to the
// folder in between, and an index file that cannot be used is ignored, logged
// and written anew.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/core_log.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_index_file.hpp"
#include "platform/calendar/vdir_watcher.hpp"
#include "support/calendar_backends.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::calendarWith;

namespace fs = std::filesystem;
using testing::readText;
using testing::TempFolder;

constexpr std::string_view kIndexLog = "Reading the calendar index";

std::string todo(const std::string& uid, const std::string& title, const std::string& extra = "") {
  return calendarWith("BEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\n" + extra +
                      "END:VTODO\r\n");
}

// A weekly series with everything an expansion reads: exclusions (one a whole
// day), extra dates (one a period), a moved occurrence and a change to every
// later occurrence.
std::string series(const std::string& uid, const std::string& title) {
  const std::string tz = "TZID=America/New_York:";
  return calendarWith(
      "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\nDTSTART;" + tz +
      "20250602T090000\r\nDTEND;" + tz +
      "20250602T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO, WE\r\nEXDATE;" + tz +
      "20250604T090000\r\nEXDATE;VALUE=DATE:20250611\r\nRDATE;" + tz +
      "20250607T120000\r\nRDATE;VALUE=PERIOD:20250608T150000Z/PT3H\r\nLOCATION:Room 4\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT5M\r\nEND:VALARM\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:" +
      uid + "\r\nRECURRENCE-ID;" + tz + "20250609T090000\r\nSUMMARY:Moved\r\nDTSTART;" + tz +
      "20250609T110000\r\nDTEND;" + tz +
      "20250609T113000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:" +
      uid + "\r\nRECURRENCE-ID;RANGE=THISANDFUTURE;" + tz + "20250616T090000\r\nSUMMARY:" +
      title + " later\r\nDTSTART;" + tz + "20250616T093000\r\nDTEND;" + tz +
      "20250616T103000\r\nEND:VEVENT\r\n");
}

std::string allDay(const std::string& uid, const std::string& title) {
  return calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title +
                      "\r\nDTSTART;VALUE=DATE:20250620\r\nDTEND;VALUE=DATE:20250622\r\n"
                      "END:VEVENT\r\n");
}

// A daily series in a zone of the file's own.
std::string ownZone(const std::string& uid) {
  return calendarWith(
      "BEGIN:VTIMEZONE\r\nTZID:Own/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0130\r\nTZOFFSETTO:+0130\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:" +
      uid +
      "\r\nSUMMARY:Own zone\r\nDTSTART;TZID=Own/Zone:20250601T080000\r\nDURATION:PT1H\r\n"
      "RRULE:FREQ=DAILY;COUNT=20\r\nEND:VEVENT\r\n");
}

// A time long past, so that files count as settled: seconds since 1970.
constexpr int64_t kPast = 1735689600;  // 2025-01-01

void setModified(const fs::path& path, int64_t seconds, long nanoseconds = 0) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec modifiedAt(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

// Writes a file as another program would, last modified `age` seconds
// after kPast.
void writeOld(const fs::path& path, const std::string& text, int64_t age = 0) {
  testing::writeText(path, text);
  setModified(path, kPast + age);
}

// Everything a caller of the store can see.
struct Seen {
  std::vector<CalendarInfo> lists;
  std::vector<CalendarInfo> calendars;
  std::vector<ReminderRecord> open;
  std::vector<ReminderRecord> done;
  std::vector<EventRecord> events;
  std::vector<CalendarItem> items;
  bool operator==(const Seen&) const = default;
};

Seen seenIn(const VdirCalendarStore& store) {
  Seen s;
  s.lists = store.calendars(EntityType::reminder);
  s.calendars = store.calendars(EntityType::event);
  s.open = store.incompleteReminders(std::nullopt, std::nullopt);
  s.done = store.completedReminders(std::nullopt, std::nullopt, std::nullopt);
  s.events = store.events(Date::fromSecondsSince1970(1748736000),  // 2025-06-01
                          Date::fromSecondsSince1970(1751328000),  // 2025-07-01
                          std::nullopt);
  std::vector<std::string> ids;
  for (const auto& r : s.open) ids.push_back(r.identifier);
  for (const auto& r : s.done) ids.push_back(r.identifier);
  for (const auto& e : s.events) ids.push_back(e.identifier);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (const std::string& id : ids) {
    std::optional<CalendarItem> item = store.calendarItem(id);
    EXPECT_TRUE(item) << id;
    if (item) {
      s.items.push_back(*item);
    }
  }
  return s;
}

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<CapturingLogSink>()), previous_(setLogSink(sink_)) {}
  ~LogCapture() { setLogSink(previous_); }
  size_t count(std::string_view text) const {
    size_t n = 0;
    for (const LogEntry& e : sink_->entries()) {
      n += e.message.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  void clear() { sink_->clear(); }
  std::vector<LogEntry> entries() const { return sink_->entries(); }

 private:
  std::shared_ptr<CapturingLogSink> sink_;
  std::shared_ptr<LogSink> previous_;
};

// A calendar folder of another program's files (two reminder lists' worth
// of todos, a broken file, two files with one UID, a repeating series, an
// all-day event, a series in a zone of its file's own) and a data folder for
// the index file.
class Folder {
 public:
  Folder() {
    fs::create_directories(tasks());
    fs::create_directories(events());
    fs::create_directories(other());
    testing::writeText(tasks() / "displayname", "Tasks\n");
    testing::writeText(events() / "displayname", "Plans\n");
    testing::writeText(other() / "displayname", "Other\n");
    writeOld(tasks() / "due.ics",
             todo("due", "Pay rent",
                  "DUE;TZID=Europe/Berlin:20250605T180000\r\nPRIORITY:1\r\n"
                  "URL:https://example.com/rent\r\nDESCRIPTION:Line one\\nline two\r\n"
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"));
    writeOld(tasks() / "floating.ics", todo("floating", "Call", "DUE:20250606T090000\r\n"), 1);
    writeOld(tasks() / "dated.ics", todo("dated", "Plant", "DUE;VALUE=DATE:20250607\r\n"), 2);
    writeOld(tasks() / "done.ics",
             todo("done", "Done", "STATUS:COMPLETED\r\nCOMPLETED:20250601T120000Z\r\n"), 3);
    writeOld(tasks() / "twin-a.ics", todo("twin", "Twin A"), 4);
    writeOld(tasks() / "twin-b.ics", todo("twin", "Twin B"), 5);
    writeOld(tasks() / "broken.ics", "BEGIN:VCALENDAR\r\nthis is not a calendar\r\n", 6);
    writeOld(events() / "series.ics", series("series", "Standup"), 7);
    writeOld(events() / "trip.ics", allDay("trip", "Trip"), 8);
    writeOld(events() / "own-zone.ics", ownZone("own"), 9);
    writeOld(other() / "lunch.ics", allDay("lunch", "Lunch"), 10);
  }

  const fs::path& root() const { return folder_.path(); }
  fs::path tasks() const { return folder_.path() / "acct" / "tasks"; }
  fs::path events() const { return folder_.path() / "acct" / "plans"; }
  fs::path other() const { return folder_.path() / "acct" / "other"; }
  fs::path indexFile() const { return data_.path() / "calendars.index"; }

  std::unique_ptr<VdirCalendarStore> open(const fs::path& index,
                                          const fs::path& root = {}) const {
    VdirCalendarStoreOptions options = testing::folderStoreOptions(
        root.empty() ? folder_.path() : root, [] { return Date::fromSecondsSince1970(1749000000); });
    options.createDefaultAccount = false;
    options.indexFile = index;
    return std::make_unique<VdirCalendarStore>(options);
  }

  // What a start that reads every file sees.
  Seen cold() const { return seenIn(*open({})); }

  // Writes the index file from a full read of the folder.
  void writeIndex() const {
    open(indexFile()).reset();
    ASSERT_TRUE(fs::exists(indexFile()));
  }

  // Rewrites a file in place, keeping its size, time and inode.
  static void changeInPlace(const fs::path& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string text = readText(path);
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), to);
    timespec was = modifiedAt(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    ::close(fd);
    setModified(path, was.tv_sec, was.tv_nsec);
  }

  std::vector<std::string> openTitles(const fs::path& index) const {
    std::vector<std::string> titles;
    for (const ReminderRecord& r : open(index)->incompleteReminders(std::nullopt, std::nullopt)) {
      titles.push_back(r.title);
    }
    return titles;
  }

 private:
  TempFolder folder_;
  TempFolder data_;
};

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(VdirIndexFileTest, StartAfterOtherProgramsChangedTheFolderSeesWhatAFullReadSees) {
  struct Case {
    const char* name;
    std::function<void(Folder&)> change;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Folder&) {}},
      {"a file edited",
       [](Folder& t) {
         writeOld(t.tasks() / "due.ics", todo("due", "Pay the rent", "PRIORITY:5\r\n"), 100);
       }},
      {"a series edited",
       [](Folder& t) {
         writeOld(t.events() / "series.ics", series("series", "Review"), 100);
       }},
      {"a file replaced: same size and time, another inode",
       [](Folder& t) {
         fs::path path = t.events() / "trip.ics";
         timespec was = modifiedAt(path);
         std::string text = allDay("trip", "Ship");  // as long as "Trip"
         ASSERT_EQ(text.size(), fs::file_size(path));
         testing::writeText(path, text);
         setModified(path, was.tv_sec, was.tv_nsec);
       }},
      {"a file added",
       [](Folder& t) { writeOld(t.tasks() / "new.ics", todo("new", "New"), 100); }},
      {"a file removed", [](Folder& t) { fs::remove(t.tasks() / "twin-a.ics"); }},
      {"a file renamed",
       [](Folder& t) {
         fs::rename(t.tasks() / "twin-a.ics", t.tasks() / "twin-z.ics");
       }},
      {"a file moved to another calendar",
       [](Folder& t) { fs::rename(t.events() / "trip.ics", t.other() / "trip.ics"); }},
      {"a calendar removed", [](Folder& t) { fs::remove_all(t.other()); }},
      {"a broken file mended",
       [](Folder& t) {
         writeOld(t.tasks() / "broken.ics", todo("broken", "Mended"), 100);
       }},
      {"a good file broken",
       [](Folder& t) {
         writeOld(t.tasks() / "done.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n", 100);
       }},
      {"a file with another file's UID added before it",
       [](Folder& t) { writeOld(t.tasks() / "twin-0.ics", todo("twin", "Twin 0"), 100); }},
      {"a file with another file's UID edited",
       [](Folder& t) {
         writeOld(t.tasks() / "twin-a.ics", todo("twin", "Twin A again"), 100);
       }},
      {"a file given the UID of a file after it",
       [](Folder& t) { writeOld(t.tasks() / "dated.ics", todo("due", "Plant"), 100); }},
      {"a file's own zone changed",
       [](Folder& t) {
         std::string text = ownZone("own");
         const std::string offsets = "TZOFFSETFROM:+0130\r\nTZOFFSETTO:+0130";
         text.replace(text.find(offsets), offsets.size(),
                      "TZOFFSETFROM:+0245\r\nTZOFFSETTO:+0245");
         writeOld(t.events() / "own-zone.ics", text, 100);
       }},
  };
  {
    const Seen before = Folder().cold();
    ASSERT_EQ(before.open.size(), 5u);  // the twins are two reminders
    ASSERT_EQ(before.done.size(), 1u);
    ASSERT_EQ(before.items.size(), 10u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder t;
    t.writeIndex();
    c.change(t);
    Seen expected = t.cold();
    EXPECT_EQ(seenIn(*t.open(t.indexFile())), expected);
    // And from the index that start wrote.
    EXPECT_EQ(seenIn(*t.open(t.indexFile())), expected);
  }
}

TEST(VdirIndexFileTest, UnchangedFilesAreTakenFromTheIndexWhichIsNotWrittenAgain) {
  Folder f;
  f.writeIndex();
  ino_t indexInode = inodeOf(f.indexFile());
  // Nothing on disk tells this change: the indexed item stands.
  Folder::changeInPlace(f.tasks() / "due.ics", "Pay rent", "Pay debt");
  LogCapture log;
  EXPECT_TRUE(contains(f.openTitles(f.indexFile()), "Pay rent"));
  EXPECT_EQ(log.count(kIndexLog), 0u);
  EXPECT_EQ(inodeOf(f.indexFile()), indexInode);

  // Once its time moves, the file is read again.
  setModified(f.tasks() / "due.ics", kPast + 1);
  EXPECT_TRUE(contains(f.openTitles(f.indexFile()), "Pay debt"));
}

TEST(VdirIndexFileTest, FilesChangedJustNowAreNotKeptInTheIndex) {
  // A file may change again within the file system's timestamp granularity
  // of being read, unseen: such a file is read again on the next start.
  Folder f;
  testing::writeText(f.tasks() / "due.ics", todo("due", "Fresh"));
  f.writeIndex();
  Folder::changeInPlace(f.tasks() / "due.ics", "Fresh", "Stale");
  EXPECT_TRUE(contains(f.openTitles(f.indexFile()), "Stale"));
}

TEST(VdirIndexFileTest, ChangesSeenWhileRunningReachTheIndexFile) {
  Folder f;
  f.writeIndex();
  {
    std::unique_ptr<VdirCalendarStore> store = f.open(f.indexFile());
    writeOld(f.tasks() / "due.ics", todo("due", "Pay the rent"), 100);
    std::vector<std::string> titles;
    for (const ReminderRecord& r : store->incompleteReminders(std::nullopt, std::nullopt)) {
      titles.push_back(r.title);
    }
    ASSERT_TRUE(contains(titles, "Pay the rent"));
  }
  // Had the index kept the file's first state, this would be read.
  Folder::changeInPlace(f.tasks() / "due.ics", "the rent", "the debt");
  EXPECT_TRUE(contains(f.openTitles(f.indexFile()), "Pay the rent"));
}

// The index file is written without the store's lock: the store answers
// while it is written, and a change made meanwhile reaches the index file
// with the next write.
TEST(VdirIndexFileTest, AChangeMadeWhileTheIndexIsWrittenIsNotLost) {
  Folder f;
  f.writeIndex();
  VdirCalendarStoreOptions options = testing::folderStoreOptions(f.root());
  options.createDefaultAccount = false;
  options.indexFile = f.indexFile();
  std::promise<std::vector<std::string>> answered;
  std::atomic<bool> first{true};
  VdirCalendarStore* opened = nullptr;
  options.beforeIndexWrite = [&] {
    if (!first.exchange(false)) {
      return;
    }
    // Another program changes a file, and the store, asked meanwhile,
    // answers with it.
    writeOld(f.tasks() / "floating.ics", todo("floating", "Call mum"), 101);
    std::vector<std::string> titles;
    for (const ReminderRecord& r : opened->incompleteReminders(std::nullopt, std::nullopt)) {
      titles.push_back(r.title);
    }
    answered.set_value(titles);
  };
  {
    auto store = std::make_unique<VdirCalendarStore>(options);
    opened = store.get();
    // A change, which the store takes in and then writes to the index file.
    writeOld(f.tasks() / "due.ics", todo("due", "Pay the rent"), 100);
    std::future<std::vector<std::string>> titles = answered.get_future();
    ASSERT_EQ(titles.wait_for(testing::kPatience), std::future_status::ready);
    EXPECT_TRUE(contains(titles.get(), "Call mum"));
  }
  // Both changes are in the index file: had it kept a file's earlier state,
  // these changes that nothing on disk tells would be read.
  Folder::changeInPlace(f.tasks() / "due.ics", "the rent", "the debt");
  Folder::changeInPlace(f.tasks() / "floating.ics", "Call mum", "Call dad");
  LogCapture log;
  std::vector<std::string> titles = f.openTitles(f.indexFile());
  EXPECT_TRUE(contains(titles, "Pay the rent"));
  EXPECT_TRUE(contains(titles, "Call mum"));
  EXPECT_EQ(log.count(kIndexLog), 0u);
}

// When the index file is due after changes: once they have been quiet for
// the quiet spell, and while they keep coming, at the latest the longest
// wait after the first change not written.
TEST(VdirIndexFileTest, TheWriteIsDueAfterAQuietSpellOrAtTheLongestWait) {
  using Clock = calendar_detail::SaveSchedule::Clock;
  const auto at = [](double seconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  };
  struct ScheduleCase {
    const char* name;
    double quietSpell;
    double longestWait;
    std::vector<double> changes;
    std::optional<double> due;
  };
  std::vector<double> busy;  // a message every 5.5 s for three minutes
  for (double t = 100; t < 280; t += 5.5) {
    busy.push_back(t);
  }
  const std::vector<ScheduleCase> cases = {
      {"nothing changed", 10, 120, {}, std::nullopt},
      {"one change", 10, 120, {100}, 110},
      {"changes closer than the quiet spell", 10, 120, {100, 104, 109}, 119},
      {"a busy spell", 10, 120, busy, 220},
      {"a longest wait shorter than the quiet spell", 10, 3, {100, 101}, 103},
      {"no delays", 0, 0, {100, 107}, 100},
      {"negative delays count as none", -5, -5, {107}, 107},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    calendar_detail::SaveSchedule schedule(c.quietSpell, c.longestWait);
    for (double change : c.changes) {
      schedule.changed(at(change));
    }
    EXPECT_EQ(schedule.due(), c.due ? std::optional(at(*c.due)) : std::nullopt);
    // Once saved, the waits count from the next change.
    schedule.saving();
    EXPECT_EQ(schedule.due(), std::nullopt);
    schedule.changed(at(1000));
    EXPECT_EQ(schedule.due(), at(1000 + std::max(0.0, std::min(c.quietSpell, c.longestWait))));
  }
}

// Another program's change reaches the running store at once, and its index
// file after the quiet spell, or within the longest wait while changes keep
// coming, and in any case when the store closes.
TEST(VdirIndexFileTest, TheIndexFileIsWrittenAfterTheQuietSpellAndOnClosing) {
  struct WaitCase {
    const char* name;
    double quietSpell;
    double longestWait;
    bool writtenWhileOpen;
  };
  const std::vector<WaitCase> cases = {
      {"after the quiet spell", 0, 3600, true},
      {"at the longest wait, the store never quiet", 3600, 0, true},
      {"neither yet: when the store closes", 3600, 3600, false},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    f.writeIndex();
    const std::string before = readText(f.indexFile());
    VdirCalendarStoreOptions options = testing::folderStoreOptions(
        f.root(), [] { return Date::fromSecondsSince1970(1749000000); });
    options.createDefaultAccount = false;
    options.indexFile = f.indexFile();
    options.indexQuietSpell = c.quietSpell;
    options.indexLongestWait = c.longestWait;
    std::atomic<int> writes{0};
    std::promise<void> firstWrite;
    options.beforeIndexWrite = [&] {
      if (writes.fetch_add(1) == 0) {
        firstWrite.set_value();
      }
    };
    {
      VdirCalendarStore store(options);
      std::promise<void> told;
      std::atomic<bool> once{true};
      store.addStoreChangedObserver([&] {
        if (once.exchange(false)) {
          told.set_value();
        }
      });
      writeOld(f.tasks() / "due.ics", todo("due", "Pay the rent"), 100);
      std::vector<std::string> titles;
      for (const ReminderRecord& r : store.incompleteReminders(std::nullopt, std::nullopt)) {
        titles.push_back(r.title);
      }
      ASSERT_TRUE(contains(titles, "Pay the rent"));
      ASSERT_EQ(told.get_future().wait_for(testing::kPatience), std::future_status::ready);
      if (c.writtenWhileOpen) {
        ASSERT_EQ(firstWrite.get_future().wait_for(testing::kPatience), std::future_status::ready);
      } else {
        EXPECT_EQ(writes.load(), 0);
      }
    }
    if (!c.writtenWhileOpen) {
      EXPECT_EQ(writes.load(), 1);
    }
    EXPECT_NE(readText(f.indexFile()), before);
    // The change is in the index file: had it kept the file's earlier state,
    // this change that nothing on disk tells would be read.
    Folder::changeInPlace(f.tasks() / "due.ics", "the rent", "the debt");
    LogCapture log;
    EXPECT_TRUE(contains(f.openTitles(f.indexFile()), "Pay the rent"));
    EXPECT_EQ(log.count(kIndexLog), 0u);
  }
}

// The index file lags behind the folder until the quiet spell: a start
// after a crash finds one that does not hold the last changes, takes from it
// the files that did not change and reads the others again.
TEST(VdirIndexFileTest, AStartAfterChangesTheIndexFileMissedSeesTheFolderAsItIs) {
  Folder f;
  f.writeIndex();
  const std::string stale = readText(f.indexFile());
  VdirCalendarStoreOptions options =
      testing::folderStoreOptions(f.root(), [] { return Date::fromSecondsSince1970(1749000000); });
  options.createDefaultAccount = false;
  options.indexFile = f.indexFile();
  options.indexQuietSpell = 3600;
  options.indexLongestWait = 3600;
  Seen running;
  {
    VdirCalendarStore store(options);
    auto titled = [&](const std::string& title) {
      for (const ReminderRecord& r : store.incompleteReminders(std::nullopt, std::nullopt)) {
        if (r.title == title) {
          return r;
        }
      }
      ADD_FAILURE() << title;
      return ReminderRecord();
    };
    ReminderRecord rent = titled("Pay rent");
    rent.title = "Pay the rent";
    store.saveReminder(rent);
    ReminderRecord plant = titled("Plant");
    plant.completed = true;
    store.saveReminder(plant);
    store.removeReminder(titled("Twin B").identifier);
    ReminderRecord added;
    added.title = "Water the plants";
    added.calendarIdentifier = rent.calendarIdentifier;
    store.saveReminder(added);
    // And another program's.
    writeOld(f.tasks() / "floating.ics", todo("floating", "Call mum"), 100);
    fs::remove(f.events() / "trip.ics");
    running = seenIn(store);
    ASSERT_TRUE(contains([&] {
      std::vector<std::string> titles;
      for (const ReminderRecord& r : running.open) titles.push_back(r.title);
      return titles;
    }(), "Call mum"));
    ASSERT_EQ(readText(f.indexFile()), stale);  // not written yet
  }
  // The crash: the index file as it was before these changes.
  testing::writeText(f.indexFile(), stale);
  LogCapture log;
  EXPECT_EQ(seenIn(*f.open(f.indexFile())), running);
  EXPECT_EQ(log.count(kIndexLog), 0u);  // used, not refused
  EXPECT_EQ(f.cold(), running);
}

// Many files are read on several threads; what a start sees is the same
// with the index, without it, and after files with shared UIDs changed.
TEST(VdirIndexFileTest, ManyFilesAreReadAlikeWithAndWithoutTheIndex) {
  Folder f;
  for (int i = 0; i < 300; ++i) {
    // Every tenth file shares its UID with the file before it.
    std::string uid = "many-" + std::to_string(i - (i % 10 == 9 ? 1 : 0));
    char name[32];
    std::snprintf(name, sizeof name, "m%03d.ics", i);
    writeOld(f.tasks() / name, todo(uid, "Task " + std::to_string(i)), 20 + i);
  }
  writeOld(f.tasks() / "m150.ics", "BEGIN:VCALENDAR\r\nthis is not a calendar\r\n", 20);
  const Seen cold = f.cold();
  EXPECT_EQ(cold.open.size(), 5u + 299u);
  std::set<std::string> ids;
  for (const ReminderRecord& r : cold.open) {
    ids.insert(r.identifier);
  }
  EXPECT_EQ(ids.size(), cold.open.size());
  f.writeIndex();
  EXPECT_EQ(seenIn(*f.open(f.indexFile())), cold);
  // The first of two files with one UID goes; the second takes its place.
  fs::remove(f.tasks() / "m008.ics");
  writeOld(f.tasks() / "m000.ics", todo("many-0", "Task 0 again"), 400);
  EXPECT_EQ(seenIn(*f.open(f.indexFile())), f.cold());
}

// A large index is written in parts that load on threads of their own:
// loaded, they give one index whose identifiers are those of one pass in
// path order, also for a UID that files in two parts have.
TEST(VdirIndexFileTest, AnIndexInPartsLoadsAsOneWhole) {
  using calendar_detail::IndexFileRecord;
  const calendar_detail::IndexFileKey key{"/calendars", "America/New_York"};
  const int files = 2600;
  auto relOf = [](int i) {
    char name[40];
    std::snprintf(name, sizeof name, "acct/tasks/f%04d.ics", i);
    return std::string(name);
  };
  std::vector<IndexFileRecord> records;
  for (int i = 0; i < files; ++i) {
    calendar_detail::ParsedItem item;
    item.uid = i == files - 1 ? "u0" : "u" + std::to_string(i);  // the last shares the first's
    ReminderRecord& r = item.record.emplace<ReminderRecord>();
    r.externalIdentifier = item.uid;
    r.title = "Task " + std::to_string(i);
    std::optional<std::string> record = calendar_detail::encodeIndexFileRecord(
        relOf(i), calendar_detail::FileState{100, kPast, static_cast<ino_t>(i + 1), 1}, false, "",
        {&item});
    ASSERT_TRUE(record);
    auto buffer = std::make_shared<const std::string>(std::move(*record));
    records.push_back(IndexFileRecord{buffer, *buffer});
  }
  const std::string bytes = calendar_detail::indexFileBytes(key, records);
  std::string problem;
  std::optional<std::vector<calendar_detail::IndexFilePart>> parts =
      calendar_detail::indexFileParts(bytes, key, problem);
  ASSERT_TRUE(parts) << problem;
  EXPECT_EQ(parts->size(), 2u);

  calendar_detail::VdirIndex index("/calendars", nullptr);
  ASSERT_TRUE(index.load(std::make_shared<const std::string>(bytes), key, problem)) << problem;
  EXPECT_EQ(index.items().size(), static_cast<size_t>(files));
  EXPECT_EQ(index.itemIn(relOf(0), "u0"), calendar_detail::identifierFor("u0"));
  EXPECT_EQ(index.itemIn(relOf(files - 1), "u0"),
            calendar_detail::identifierFor("u0\n" + relOf(files - 1)));
  EXPECT_EQ(index.itemIn(relOf(1300), "u1300"), calendar_detail::identifierFor("u1300"));
  // Written again from what it loaded, it is the same file.
  EXPECT_EQ(calendar_detail::indexFileBytes(key, index.records()), bytes);
}

// An index file that cannot be used is an expected case, handled by reading
// the folder whole: one notice, never an error, whose reason (which holds
// no user data) is shown without private logging.
TEST(VdirIndexFileTest, UnusableIndexFileIsIgnoredLoggedOnceAndWrittenAnew) {
  struct Case {
    const char* name;
    // Spoils the index file of the folder.
    std::function<void(Folder&)> spoil;
    // What the notice says of it (nothing to check when empty).
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"empty", [](Folder& t) { testing::writeText(t.indexFile(), ""); }, ""},
      {"truncated",
       [](Folder& t) { fs::resize_file(t.indexFile(), fs::file_size(t.indexFile()) / 2); }, ""},
      {"cut at the header", [](Folder& t) { fs::resize_file(t.indexFile(), 12); }, ""},
      {"garbage",
       [](Folder& t) {
         std::string junk(4096, '\0');
         for (size_t i = 0; i < junk.size(); ++i)
           junk[i] = static_cast<char>(i * 7919 % 251);
         testing::writeText(t.indexFile(), junk);
       },
       ""},
      // What a crash can leave of a write that was not synced: the file's
      // length with its blocks never written, or written only in part.
      {"as long as it was, all zeros",
       [](Folder& t) {
         testing::writeText(t.indexFile(), std::string(fs::file_size(t.indexFile()), '\0'));
       },
       ""},
      {"its second half zeros",
       [](Folder& t) {
         std::string bytes = readText(t.indexFile());
         std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end(),
                   '\0');
         testing::writeText(t.indexFile(), bytes);
       },
       ""},
      {"a byte changed",
       [](Folder& t) {
         std::string bytes = readText(t.indexFile());
         bytes[bytes.size() / 2] ^= 0x20;
         testing::writeText(t.indexFile(), bytes);
       },
       ""},
      {"another version",
       [](Folder& t) {
         std::string bytes = readText(t.indexFile());
         bytes[8] = static_cast<char>(bytes[8] + 1);
         testing::writeText(t.indexFile(), bytes);
       },
       "it is of another version"},
      {"another folder's",
       [](Folder& t) {
         TempFolder elsewhere;
         fs::create_directories(elsewhere.path() / "acct" / "tasks");
         writeOld(elsewhere.path() / "acct" / "tasks" / "due.ics", todo("due", "Not here"));
         t.open(t.indexFile(), elsewhere.path()).reset();
       },
       "it is the index of another folder or time zone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder t;
    t.writeIndex();
    c.spoil(t);
    LogCapture log;
    EXPECT_EQ(seenIn(*t.open(t.indexFile())), t.cold());
    EXPECT_EQ(log.count(kIndexLog), 1u);
    for (const LogEntry& entry : log.entries()) {
      if (entry.message.find(kIndexLog) == std::string::npos)
        continue;
      EXPECT_EQ(entry.level, LogLevel::notice) << entry.text(true);
      EXPECT_FALSE(entry.hasPrivate) << entry.text(true);
      EXPECT_NE(entry.message.find(c.reason), std::string::npos) << entry.message;
    }
    // Written anew: the next start takes it as it is.
    log.clear();
    EXPECT_EQ(seenIn(*t.open(t.indexFile())), t.cold());
    EXPECT_EQ(log.count(kIndexLog), 0u);
  }
}

// A first start has no index yet: that is no failure, and is said as an
// info line; the index is written for the next start.
TEST(VdirIndexFileTest, AMissingIndexFileIsAnInfoLineNotAnError) {
  Folder t;
  ScopedLogCapture log;
  EXPECT_EQ(seenIn(*t.open(t.indexFile())), t.cold());
  std::size_t infos = 0;
  for (const LogEntry& entry : log.entries()) {
    if (entry.message.find("calendar index") == std::string::npos)
      continue;
    EXPECT_LT(entry.level, LogLevel::error) << entry.text(true);
    infos += entry.level == LogLevel::info &&
             entry.message.find("is not there yet") != std::string::npos;
  }
  EXPECT_EQ(infos, 1u);
  EXPECT_TRUE(fs::exists(t.indexFile()));
}

TEST(VdirIndexFileTest, IndexOfAnotherTimeZoneIsNotUsed) {
  // Floating times and dates are read in the store's zone.
  Folder f;
  f.writeIndex();
  VdirCalendarStoreOptions options = testing::folderStoreOptions(f.root());
  options.createDefaultAccount = false;
  options.timeZone = "Asia/Tokyo";
  LogCapture log;
  options.indexFile = f.indexFile();
  Seen withIndex = seenIn(VdirCalendarStore(options));
  options.indexFile.clear();
  EXPECT_EQ(withIndex, seenIn(VdirCalendarStore(options)));
  EXPECT_EQ(log.count(kIndexLog), 1u);
}

TEST(VdirIndexFileTest, WritesACrashInterruptedAreRemovedOnOpening) {
  Folder f;
  const fs::path dead = f.indexFile().parent_path() / ".calendars.index.tmp-999999999-0123456789ab";
  const fs::path ours = f.indexFile().parent_path() /
                        (".calendars.index.tmp-" + std::to_string(::getpid()) + "-0123456789ab");
  const fs::path other = f.indexFile().parent_path() / ".other.tmp-999999999-0123456789ab";
  for (const fs::path& p : {dead, ours, other}) {
    testing::writeText(p, "partial");
  }
  f.open(f.indexFile()).reset();
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(ours));  // another store of this process may be writing it
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace pavisk
