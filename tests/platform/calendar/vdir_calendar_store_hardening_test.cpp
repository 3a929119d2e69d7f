// The calendar store against what others may put in its folder and what a
// crash or a refused write may leave: rules that never end or never occur,
// files nested too deep, interrupted moves, a settings file it cannot read,
// writes the file system refuses, temporary files of dead writers, and files
// with zones of their own.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "support/core_log.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/dates.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/hostile_calendars.hpp"
#include "support/refused_writes.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempFolder;
using testing::unixTime;
using testing::writeText;

// Midnight in New York's summer time, which is 04:00 UTC. The tests write their events in UTC, so
// this offset decides which Monday's events fall inside the week.
constexpr double kJune2NewYork = 1748836800;  // 2025-06-02 00:00, a Monday
constexpr double kWeek = 7 * 86400;

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& dir) {
  // Sorted because a directory iterator gives its entries in no particular order.
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are recorded too, so an empty folder left behind changes the snapshot. Times and
    // permissions are not recorded: two snapshots are equal when the names and the bytes are.
    std::string rel = fs::relative(entry.path(), root).string();
    out[rel] = entry.is_regular_file() ? readText(entry.path()) : "<folder>";
  }
  return out;
}

// The log lines that hold `text`.
size_t linesWith(const ScopedLogCapture& logs, const std::string& text) {
  // Counts lines, not matches: a line holding the text twice counts once. Tests use the count to
  // show that a message is logged neither too rarely nor repeatedly.
  std::vector<std::string> lines = logs.lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

// The pid of a process that has ended (and been reaped).
pid_t deadProcess() {
  // The child leaves through _exit, which skips the exit handlers and buffered output it inherited
  // from the test program. The parent then waits for it, since an ended child that was not reaped
  // still holds its pid and would look alive.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(0);
  }
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Gives each test a store on its own temporary folder, already open. Tests put files into the
// folder behind the store's back and call open() again to play a program start. What must survive
// a restart is therefore checked through a second store on the same folder.
class VdirStoreHardeningTest : public ::testing::Test {
 protected:
  VdirStoreHardeningTest() { open(); }

  // The time function returns one fixed moment, about ten days before the week the tests query, so
  // results do not depend on the day the tests run.
  VdirCalendarStoreOptions options() const {
    return testing::folderStoreOptions(folder_.path(), [] { return unixTime(1748000000); });
  }
  void open(const VdirCalendarStoreOptions& o) {
    // The old store must be gone before the new one is built. Assigning alone would construct the
    // new store first, and for a moment two stores would work on one folder.
    store_.reset();
    store_ = std::make_unique<VdirCalendarStore>(o);
  }
  void open() { open(options()); }

  fs::path calendarDir() const { return folder_.path() / "local" / "calendar"; }

  // Returns the list as the store saved it. Its identifier is also the path of the list's folder
  // below the root, which tests use to reach the files directly.
  CalendarInfo makeList(const std::string& title) {
    CalendarInfo list;
    list.title = title;
    list.entityType = EntityType::reminder;
    list.sourceIdentifier = "local";
    return store_->saveCalendar(list);
  }

  // Returns the saved record, with the identifiers the store gave it. The item's file is named
  // after externalIdentifier, with ".ics" added.
  ReminderRecord reminder(const std::string& title, const std::string& list) {
    ReminderRecord r;
    r.title = title;
    r.calendarIdentifier = list;
    return store_->saveReminder(r);
  }

  // Asks for the seven days from Monday 2 June 2025, New York time, in all calendars. The span
  // ends at 04:00 UTC on 9 June, before the next Monday's working hours.
  std::vector<EventRecord> week() {
    return store_->events(unixTime(kJune2NewYork), unixTime(kJune2NewYork + kWeek), std::nullopt);
  }

  // Declared before the store and so destroyed after it: the folder outlives the store that works
  // in it.
  TempFolder folder_;
  std::unique_ptr<VdirCalendarStore> store_;
};

// ---- repeating events that never end or never occur -------------------------

TEST_F(VdirStoreHardeningTest, RichRulesAreCutAtTheLimitsWithoutCrowdingOutOthers) {
  // One endless series in a file of its own and fifty in another, so that both a single series and
  // a crowd of them press on the limits.
  writeText(calendarDir() / "secondly.ics", testing::repeatedEvents("s", "FREQ=SECONDLY", 1));
  writeText(calendarDir() / "fifty.ics", testing::repeatedEvents("f", "FREQ=SECONDLY", 50));
  writeText(calendarDir() / "never.ics",
            testing::repeatedEvents("n", "FREQ=MINUTELY;BYMONTHDAY=30;BYMONTH=2", 1));
  writeText(calendarDir() / "ours.ics",
            testing::hostileCalendar(
                "BEGIN:VEVENT\r\nUID:standup\r\nDTSTART:20250106T140000Z\r\nDURATION:PT15M\r\n"
                "RRULE:FREQ=WEEKLY\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:dentist\r\nDTSTART:20250604T150000Z\r\nDURATION:PT1H\r\n"
                "SUMMARY:Dentist\r\nEND:VEVENT\r\n"));
  VdirCalendarStoreOptions o = options();
  // The 51 endless series could give 5,100 events at 100 each, well above the 1,000 for the query.
  // Both limits therefore come into play, and the two ordinary events could be crowded out if the
  // series were simply taken in turn.
  o.expansionLimits.occurrencesPerSeries = 100;
  o.expansionLimits.occurrencesPerQuery = 1000;
  ScopedLogCapture logs;
  open(o);

  std::vector<EventRecord> events = week();
  EXPECT_EQ(events.size(), 1000u);
  // Events are told apart by the UID in their file. The test helper's series appear as a name with
  // a running number, such as "s-0".
  std::map<std::string, size_t> perSeries;
  for (const EventRecord& e : events) {
    ++perSeries[e.externalIdentifier];
  }
  // The standup began on Monday 6 January at 14:00 UTC, so 2 June is its one occurrence in the
  // span. The next, on 9 June at 14:00, comes after the end.
  EXPECT_EQ(perSeries["standup"], 1u);
  EXPECT_EQ(perSeries["dentist"], 1u);
  EXPECT_EQ(perSeries.count("n-0"), 0u);
  EXPECT_LE(perSeries["s-0"], 100u);
  EXPECT_TRUE(std::is_sorted(
      events.begin(), events.end(),
      [](const EventRecord& a, const EventRecord& b) { return a.startDate < b.startDate; }));
  // The rule that never occurs is reported with its file and its text, so a user can find it. It
  // does not count as a series that was cut short.
  EXPECT_EQ(linesWith(logs, "never.ics: the rule \"FREQ=MINUTELY;BYMONTHDAY=30;BYMONTH=2\""), 1u);
  EXPECT_EQ(linesWith(logs, "were cut short"), 1u);

  // Asked again: the same answer, and nothing logged twice.
  EXPECT_EQ(week(), events);
  EXPECT_EQ(linesWith(logs, "never occurs"), 1u);
  EXPECT_EQ(linesWith(logs, "were cut short"), 1u);
}

TEST_F(VdirStoreHardeningTest, AQueryStopsWalkingRulesWhenItsTimeIsUp) {
  // Twenty files with one endless series each, so the time limit must hold for the query as a
  // whole and not for one series.
  for (int i = 0; i < 20; ++i) {
    writeText(calendarDir() / ("minutely-" + std::to_string(i) + ".ics"),
              testing::repeatedEvents("m" + std::to_string(i), "FREQ=MINUTELY", 1));
  }
  writeText(calendarDir() / "single.ics",
            testing::hostileCalendar("BEGIN:VEVENT\r\nUID:single\r\nDTSTART:20250604T150000Z\r\n"
                                     "DURATION:PT1H\r\nSUMMARY:Single\r\nEND:VEVENT\r\n"));
  // Each look at the clock finds a millisecond gone.
  auto ticks = std::make_shared<int>(0);
  VdirCalendarStoreOptions o = options();
  o.expansionClock = [ticks] { return ++*ticks * 0.001; };
  // At a thousandth of a second per look, the budget of 0.01 is gone after about ten looks. The
  // occurrence limits are set so high that only time can end the query.
  o.expansionLimits.secondsPerQuery = 0.01;
  o.expansionLimits.occurrencesPerSeries = 1000000;
  o.expansionLimits.occurrencesPerQuery = 1000000;
  ScopedLogCapture logs;
  open(o);

  std::vector<EventRecord> events = week();
  // The event that does not repeat must be there even though time ran out while the rules were
  // walked.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const EventRecord& e) { return e.title == "Single"; }),
            1);
  // Twenty series of 10,080 occurrences a week each, far from all given.
  EXPECT_LT(events.size(), 20u * 10080u);
  // A loose upper bound: once time is up, the remaining series must not go on reading the clock.
  EXPECT_LT(*ticks, 200);
  EXPECT_EQ(linesWith(logs, "the query took as long as it may"), 1u);
}

// ---- files nested too deep --------------------------------------------------

TEST_F(VdirStoreHardeningTest, AFileNestedTooDeepIsSkippedWithOneLogLineAndKept) {
  // The files are put in place while no store is open, so the next open() meets them as a program
  // start would.
  store_.reset();
  // Deep enough to overflow the stack of a reader that recurses per level.
  const std::string deep = testing::deeplyNested(100000);
  writeText(calendarDir() / "deep.ics", deep);
  writeText(calendarDir() / "fine.ics",
            testing::hostileCalendar("BEGIN:VEVENT\r\nUID:fine\r\nDTSTART:20250604T150000Z\r\n"
                                     "SUMMARY:Fine\r\nEND:VEVENT\r\n"));
  ScopedLogCapture logs;
  open();
  std::vector<EventRecord> events = week();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].title, "Fine");
  week();
  open();  // and on every start, without crashing
  // Two opens give two lines. The two queries after the first open add none, so the failure is
  // reported as the file is read and not for each question asked.
  EXPECT_EQ(linesWith(logs,
                      "deep.ics failed: an unreadable part left out, the first: components "
                      "nested more than 8 levels deep"),
            2u);
  // The file is skipped but not repaired, shortened or removed: its bytes stay as its owner left
  // them.
  EXPECT_EQ(readText(calendarDir() / "deep.ics"), deep);
}

// The URL literal is split after \x01 because a hex escape takes in as many hex digits as follow:
// "\x01b" would be the single character 0x1b and the "b" would be lost.
TEST_F(VdirStoreHardeningTest, AnItemReadWithControlCharactersSavesBackAsItWasRead) {
  // Found by fuzzing: the URL read raw, written percent-encoded, so that an
  // item saved unchanged came back changed. Control characters are dropped
  // as a file is read, as they are when one is written.
  writeText(calendarDir() / "url.ics",
            testing::hostileCalendar("BEGIN:VEVENT\r\nUID:url\r\nDTSTART:20250604T150000Z\r\n"
                                     "URL:https://example.com/a\x01"
                                     "b\rc\x7f\r\n"
                                     "SUMMARY:Li\x02nk\x1b\r\nEND:VEVENT\r\n"));
  open();
  std::vector<EventRecord> events = week();
  ASSERT_EQ(events.size(), 1u);
  // The byte 0x01, the bare carriage return and 0x7f are gone, and the letters around them close
  // up. The title loses 0x02 and the escape character in the same way.
  EXPECT_EQ(events[0].url, "https://example.com/abc");
  EXPECT_EQ(events[0].title, "Link");
  // The item is saved exactly as it was read. The comparison goes through withStoreFields, and the
  // reopened store below must then read the very record that saving returned.
  EventRecord saved = store_->saveEvent(events[0], EventSpan::thisEvent);
  EXPECT_EQ(testing::withStoreFields(events[0], saved), saved);
  open();
  EXPECT_EQ(week(), std::vector<EventRecord>{saved});
}

// ---- moves --------------------------------------------------------------------

TEST_F(VdirStoreHardeningTest, AMoveThatFailsHalfWayLeavesTheItemWhereItWas) {
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  // Two reminders in one file; the other is large, so that the old file's
  // rewrite fails where the new small file could be written.
  writeText(folder_.path() / home.identifier / "two.ics",
            testing::hostileCalendar("BEGIN:VTODO\r\nUID:small\r\nSUMMARY:Small\r\nEND:VTODO\r\n"
                                     "BEGIN:VTODO\r\nUID:large\r\nSUMMARY:Large\r\nDESCRIPTION:" +
                                     std::string(20000, 'x') + "\r\nEND:VTODO\r\n"));
  // This local hides the fixture's open() for the rest of the test. It must stay alive and
  // unchanged, since `small` is an iterator into it.
  std::vector<ReminderRecord> open = store_->incompleteReminders(std::nullopt, std::nullopt);
  auto small = std::find_if(open.begin(), open.end(),
                            [](const ReminderRecord& r) { return r.title == "Small"; });
  ASSERT_NE(small, open.end());
  std::map<std::string, std::string> before = snapshot(folder_.path());
  ReminderRecord moved = *small;
  moved.calendarIdentifier = work.identifier;
  std::optional<CalendarStoreErrorCode> code;
  std::string text;
  {
    // 8,000 bytes lie between the two files the move writes: the new one with only the small
    // reminder fits, while the old one, rewritten with more than 20,000 bytes of description, does
    // not. The failure thus comes after the new file could already be there.
    testing::FileSizeLimit limit(8000);
    code = testing::storeErrorCode([&] { store_->saveReminder(moved); });
    // The same move is tried again for its message. If the first attempt had left something
    // behind, the second would start from a different state.
    text = testing::failureText([&] { store_->saveReminder(moved); });
  }
  EXPECT_EQ(code, CalendarStoreErrorCode::io);
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  EXPECT_EQ(snapshot(folder_.path()), before);
  // The store's own view must agree with the folder: the item is found under its old identifier,
  // still in its old list.
  EXPECT_EQ(store_->calendarItem(small->identifier),
            std::optional<CalendarItem>(CalendarItem{*small}));
}

// What the user reads of a write the file system refuses: the folder and
// the cause, never the temporary file the store writes on the way.
TEST_F(VdirStoreHardeningTest, ARefusedWriteNamesTheFolderAndTheCause) {
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  const fs::path homeDir = folder_.path() / home.identifier;
  ReminderRecord kept = reminder("Book", home.identifier);
  std::string text;
  {
    // Some conditions, such as running as root, can let writes through all the same. The exact
    // message is only expected when the folder really refuses.
    testing::UnwritableFolder unwritable(homeDir);
    if (unwritable.refused()) {
      ReminderRecord fresh;
      fresh.title = "New";
      fresh.calendarIdentifier = home.identifier;
      text = testing::failureText([&] { store_->saveReminder(fresh); });
      EXPECT_EQ(text,
                "Could not save the item in " + homeDir.string() + ": " + unwritable.cause() + ".");
    }
  }
  {
    testing::FileSizeLimit limit(100);
    // 500 characters cannot fit in a file limited to 100 bytes, so the rewrite in the item's own
    // list is refused.
    kept.notes = std::string(500, 'x');
    text = testing::failureText([&] { store_->saveReminder(kept); });
    EXPECT_EQ(text, "Could not save the item in " + homeDir.string() + ": File too large.");
    // The notes go and a long title comes instead, so the item is still too large, this time for
    // the new file in the other list. The message must then speak of a move and name the target
    // folder, not the one the item is in.
    kept.notes.reset();
    kept.calendarIdentifier = work.identifier;
    kept.title = std::string(500, 'y');
    text = testing::failureText([&] { store_->saveReminder(kept); });
  }
  EXPECT_EQ(text, "Could not move the item to " + (folder_.path() / work.identifier).string() +
                      ": File too large.");
  EXPECT_EQ(text.find(".tmp-"), std::string::npos);
}

TEST_F(VdirStoreHardeningTest, AMoveOutOfAReadOnlyFolderLeavesNoCopy) {
  // Permission bits do not hold root back, so the move would succeed and the test would have
  // nothing to show.
  if (testing::permissionsDoNotApply()) {
    GTEST_SKIP() << "permissions do not stop root";
  }
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  ReminderRecord r = reminder("Book", home.identifier);
  std::map<std::string, std::string> before = snapshot(folder_.path());
  r.calendarIdentifier = work.identifier;
  std::string text;
  {
    // The target list can still be written to, but the old file cannot be taken out of its folder.
    // A copy already written to the target must therefore be removed again, or the item would be
    // in both lists.
    testing::ReadOnlyFolder readOnly(folder_.path() / home.identifier);
    text = testing::failureText([&] { store_->saveReminder(r); });
  }
  EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  EXPECT_EQ(snapshot(folder_.path()), before);
  EXPECT_EQ(std::get<ReminderRecord>(*store_->calendarItem(r.identifier)).calendarIdentifier,
            home.identifier);
}

TEST_F(VdirStoreHardeningTest, AMoveThatACrashInterruptedIsPutRightOnTheNextStart) {
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  ReminderRecord a = reminder("A", home.identifier);
  ReminderRecord b = reminder("B", home.identifier);
  ReminderRecord c = reminder("C", home.identifier);
  // The store is closed so that the leftovers below are made with nobody watching and are met by a
  // new start.
  store_.reset();
  // What a move leaves when it dies after each of its steps: its record in
  // the new list, then the new file, then (old file gone) only the record.
  const std::string uidA = a.externalIdentifier;
  const std::string uidB = b.externalIdentifier;
  const std::string uidC = c.externalIdentifier;
  // Writes the record as a move from Home to Work would, with both paths relative to the root. The
  // pid in its name belongs to a process that has ended, so the move counts as abandoned and not
  // as one still going on. Each call makes a new process, which keeps the three names apart
  // although their last part is the same.
  auto record = [&](const std::string& uid) {
    std::string name = ".quenbo-move-" + std::to_string(deadProcess()) + "-0123456789ab";
    writeText(folder_.path() / work.identifier / name,
              "{\"uid\":\"" + uid + "\",\"from\":\"" + home.identifier + "/" + uid +
                  ".ics\",\"to\":\"" + work.identifier + "/" + uid + ".ics\"}\n");
  };
  record(uidA);  // only the record: the move had not begun
  record(uidB);  // and the new file: both hold B
  fs::copy_file(folder_.path() / home.identifier / (uidB + ".ics"),
                folder_.path() / work.identifier / (uidB + ".ics"));
  record(uidC);  // and the old file gone already
  fs::rename(folder_.path() / home.identifier / (uidC + ".ics"),
             folder_.path() / work.identifier / (uidC + ".ics"));

  ScopedLogCapture logs;
  open();
  std::map<std::string, std::string> where;
  for (const ReminderRecord& r : store_->incompleteReminders(std::nullopt, std::nullopt)) {
    // If both copies of B were kept, its title would turn up twice here, and the map below would
    // hide it.
    EXPECT_FALSE(where.contains(r.title)) << r.title << " twice";
    where[r.title] = r.calendarIdentifier;
    // Callers hold on to identifiers, so each item must keep the one it had before the crash,
    // whichever list it ends up in.
    EXPECT_EQ(r.identifier, (r.title == "A" ? a : r.title == "B" ? b : c).identifier);
  }
  // The new file decides: A has none and stays in Home, while B and C have theirs and belong to
  // Work.
  EXPECT_EQ(where, (std::map<std::string, std::string>{
                       {"A", home.identifier}, {"B", work.identifier}, {"C", work.identifier}}));
  EXPECT_EQ(linesWith(logs, "Finished the interrupted move of " + uidB), 1u);
  // The records themselves must go too, or the same moves would be looked at again on each later
  // start.
  for (const std::string& name : namesIn(folder_.path() / work.identifier)) {
    EXPECT_EQ(name.find(".quenbo-move-"), std::string::npos) << name;
  }
}

TEST_F(VdirStoreHardeningTest, CopiesOfOneItemInTwoListsKeepTheirIdentifiersWhenSavedAndMoved) {
  // Another program keeps the same reminder in two lists (the same UID): the
  // store shows both, and saving or moving either returns the identifier it
  // was given, every time.
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  CalendarInfo later = makeList("Later");
  const std::string text =
      testing::hostileCalendar("BEGIN:VTODO\r\nUID:shared\r\nSUMMARY:Shared\r\nEND:VTODO\r\n");
  writeText(folder_.path() / home.identifier / "shared.ics", text);
  writeText(folder_.path() / work.identifier / "shared.ics", text);
  // The copies share a UID but need different identifiers, or a caller could not say which of them
  // it means.
  std::vector<ReminderRecord> copies = store_->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(copies.size(), 2u);
  ASSERT_NE(copies[0].identifier, copies[1].identifier);
  for (int round = 0; round < 3; ++round) {
    for (ReminderRecord& copy : copies) {
      SCOPED_TRACE(copy.identifier + " round " + std::to_string(round));
      copy.title = "Shared " + std::to_string(round);
      // In the first round Home and Work both move to Later, in the second both go to Work, and in
      // the third both return to Later. So two items with one UID also end up side by side in a
      // single list, where one must not overwrite the other.
      copy.calendarIdentifier =
          copy.calendarIdentifier == later.identifier ? work.identifier : later.identifier;
      ReminderRecord saved = store_->saveReminder(copy);
      // The identifier must hold through each save, not just the first, because the next round
      // saves the same record again with it.
      EXPECT_EQ(saved.identifier, copy.identifier);
      EXPECT_EQ(saved.calendarIdentifier, copy.calendarIdentifier);
    }
  }
  EXPECT_EQ(store_->incompleteReminders(std::nullopt, std::nullopt).size(), 2u);
}

TEST_F(VdirStoreHardeningTest, AMoveRecordNamingFilesElsewhereIsDroppedUnused) {
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  ReminderRecord a = reminder("A", home.identifier);
  store_.reset();
  // Puts A's UID into both lists, so the folder looks like a move that died before its old file
  // was removed. Only the paths in the record then tell that it must not be followed.
  fs::copy_file(folder_.path() / home.identifier / (a.externalIdentifier + ".ics"),
                folder_.path() / work.identifier / "copy.ics");
  // Taken before a record is written, so equality later means two things: no file was touched, and
  // the record itself is gone.
  std::map<std::string, std::string> before = snapshot(folder_.path());
  const std::string name = ".quenbo-move-" + std::to_string(deadProcess()) + "-0123456789ab";
  ScopedLogCapture logs;
  // Three ways out of the root: climbing from the start, an absolute path, and a path that begins
  // inside a real list and climbs out afterwards. The last would get past a check of the first
  // part alone.
  for (const std::string& from : {"../" + home.identifier + "/x.ics", std::string("/etc/passwd"),
                                  home.identifier + "/../../x.ics"}) {
    SCOPED_TRACE(from);
    writeText(folder_.path() / work.identifier / name,
              "{\"uid\":\"" + a.externalIdentifier + "\",\"from\":\"" + from + "\",\"to\":\"" +
                  work.identifier + "/copy.ics\"}");
    open();
    store_.reset();
    EXPECT_EQ(snapshot(folder_.path()), before);
  }
  EXPECT_EQ(linesWith(logs, "it names files outside its collection"), 3u);
}

// ---- the settings file ------------------------------------------------------

TEST_F(VdirStoreHardeningTest, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
  CalendarInfo list = makeList("Todos");
  const fs::path settings = folder_.path() / "quenbo-calendars.json";
  // Creating the list above made the store write its settings, so there is valid content to keep
  // and to put back after each case.
  const std::string good = readText(settings);
  // The spoiling is a function because it must run later, with the store closed. The flag has a
  // default so that only the case that relies on permissions needs to set it.
  struct Case {
    const char* name;
    std::function<void()> spoil;
    bool needsPermissions = false;
  };
  const Case cases[] = {
      {"not JSON", [&] { writeText(settings, "{\"accounts\": {\"local\""); }},
      {"not an object", [&] { writeText(settings, "[1, 2, 3]"); }},
      {"nested too deep",
       [&] { writeText(settings, std::string(5000, '[') + std::string(5000, ']')); }},
      {"a folder",
       [&] {
         fs::remove(settings);
         fs::create_directory(settings);
       }},
      {"unreadable", [&] { fs::permissions(settings, fs::perms::none); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsPermissions && testing::permissionsDoNotApply()) {
      continue;
    }
    // The store is closed before the file is spoiled, so the damage is found by the store that
    // opens next.
    store_.reset();
    c.spoil();
    std::map<std::string, std::string> spoiled = snapshot(folder_.path());
    ScopedLogCapture logs;
    open();
    CalendarInfo another;
    another.title = "Another";
    another.sourceIdentifier = "local";
    std::vector<std::function<void()>> writes = {
        [&] { store_->setDefaultCalendar(EntityType::reminder, list.identifier); },
        [&] { store_->setCalendarReadOnly(list.identifier, true); },
        [&] { store_->addSource("Work", SourceType::calDAV); },
        [&] { store_->saveCalendar(another); },
    };
    // Each write runs twice, once for its code and once for its text, making eight refused
    // attempts per case. Calendar and account changes are both tried, since they all end in this
    // file.
    for (const auto& write : writes) {
      EXPECT_EQ(testing::storeErrorCode(write), CalendarStoreErrorCode::io);
      EXPECT_NE(testing::failureText(write).find("quenbo-calendars.json cannot be read"),
                std::string::npos);
    }
    EXPECT_EQ(snapshot(folder_.path()), spoiled);
    // One line for the opening, none for the eight refused writes after it.
    EXPECT_EQ(linesWith(logs, "Reading quenbo-calendars.json failed"), 1u);
    // Readable again: the store writes again.
    store_.reset();
    // Access must be restored before the content can be put back. The file is then removed with
    // remove_all, which also takes the folder that one case puts in its place.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    fs::remove_all(settings);
    writeText(settings, good);
    open();
    // Throws and so fails the test if the store still refuses. It also shows that the refusal does
    // not outlast the damage.
    store_->setDefaultCalendar(EntityType::reminder, list.identifier);
  }
}

// ---- refused writes -----------------------------------------------------------

TEST_F(VdirStoreHardeningTest, WritesTheDiskRefusesLeaveTheFolderAsItWas) {
  CalendarInfo list = makeList("Todos");
  ReminderRecord r = reminder("Milk", list.identifier);
  std::map<std::string, std::string> before = snapshot(folder_.path());
  CalendarInfo renamed = list;
  renamed.title = "A much longer title than before";
  CalendarInfo another;
  another.title = "Another";
  another.sourceIdentifier = "local";
  r.title = "Oat milk";
  // The records are prepared before the table is built, and the functions refer to them. Each
  // function is one kind of write and is called twice, so it must fail the same way both times.
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"new list", [&] { store_->saveCalendar(another); }},
      {"renamed list", [&] { store_->saveCalendar(renamed); }},
      {"new account", [&] { store_->addSource("Work", SourceType::calDAV); }},
      {"default", [&] { store_->setDefaultCalendar(EntityType::event, list.identifier); }},
      {"read-only", [&] { store_->setCalendarReadOnly(list.identifier, true); }},
      {"new reminder", [&] { reminder("Eggs", list.identifier); }},
      {"edited reminder", [&] { store_->saveReminder(r); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    std::optional<CalendarStoreErrorCode> code;
    std::string text;
    {
      // With a limit of zero not even one byte can be written. The block ends before the checks,
      // so reading the folder and reporting a failure happen without the limit.
      testing::FileSizeLimit limit(0);
      code = testing::storeErrorCode(write);
      text = testing::failureText(write);
    }
    EXPECT_EQ(code, CalendarStoreErrorCode::io);
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    // Compared after each kind of write, so something left behind is reported under the name of
    // the write that left it.
    EXPECT_EQ(snapshot(folder_.path()), before);
  }
  // What the store shows is what the folder holds.
  EXPECT_EQ(store_->calendar(list.identifier)->title, "Todos");
  EXPECT_EQ(store_->sources().size(), 1u);
  EXPECT_EQ(store_->calendars(EntityType::reminder).size(), 1u);
}

TEST_F(VdirStoreHardeningTest, AListUnderAReadOnlyRootIsRefusedWithoutAFolder) {
  if (testing::permissionsDoNotApply()) {
    GTEST_SKIP() << "permissions do not stop root";
  }
  CalendarInfo list;
  list.title = "Todos";
  list.sourceIdentifier = "local";
  std::map<std::string, std::string> before = snapshot(folder_.path());
  std::string text;
  {
    // The lock covers only the attempt. It is lifted before the snapshot, which must show no
    // folder for the refused list.
    testing::ReadOnlyFolder readOnly(folder_.path());
    text = testing::failureText([&] { store_->saveCalendar(list); });
  }
  EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  EXPECT_EQ(snapshot(folder_.path()), before);
}

// Does without the fixture, whose constructor would already have opened a store and filled the
// folder. Here the very first opening is what fails.
TEST(VdirStoreHardeningOpenTest, AnEmptyReadOnlyRootGivesTheStoresErrorAndStaysEmpty) {
  if (testing::permissionsDoNotApply()) {
    GTEST_SKIP() << "permissions do not stop root";
  }
  TempFolder folder;
  std::optional<CalendarStoreErrorCode> code;
  std::string text;
  {
    testing::ReadOnlyFolder readOnly(folder.path());
    // Built twice, for the code and for the text. The failure comes out of the constructor, so it
    // must be the store's own error type and not a bare file system exception.
    auto open = [&] { VdirCalendarStore store(testing::folderStoreOptions(folder.path())); };
    code = testing::storeErrorCode(open);
    text = testing::failureText(open);
  }
  EXPECT_EQ(code, CalendarStoreErrorCode::io);
  EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(VdirStoreHardeningOpenTest, AnEmptyRootTheDiskRefusesGivesTheStoresErrorAndStaysEmpty) {
  TempFolder folder;
  std::string text;
  {
    // A limit on file size does not stop folders from being made, unlike a read-only root. Any
    // folder created before the first refused file must be taken away again for the root to end up
    // empty.
    testing::FileSizeLimit limit(0);
    text = testing::failureText(
        [&] { VdirCalendarStore store(testing::folderStoreOptions(folder.path())); });
  }
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// ---- leftovers of crashed writes -----------------------------------------------

TEST_F(VdirStoreHardeningTest, TemporaryFilesOfDeadWritersGoWhenTheStoreOpens) {
  CalendarInfo list = makeList("Todos");
  store_.reset();
  const fs::path dir = folder_.path() / list.identifier;
  // A pid in the name tells whose the file is. The dead one belongs to a process that has ended,
  // the living one to this test, which stands for a store in the middle of a write.
  const std::string dead = std::to_string(deadProcess());
  const std::string alive = std::to_string(::getpid());
  // The first two are new but carry a dead pid, so their age does not matter. The third has no
  // pid, only the twelve-character ending, so its age must decide.
  const std::vector<fs::path> gone = {
      dir / (".x.ics.tmp-" + dead + "-0123456789ab"),
      folder_.path() / (".quenbo-calendars.json.tmp-" + dead + "-0123456789ab"),
      dir / ".old.ics.tmp-0123456789ab",  // an older version's, a day old
  };
  // The second has the same form as the old one that goes and differs by being new. The third has
  // four characters after the "tmp-" instead of twelve, so it does not match the store's own
  // names.
  const std::vector<fs::path> kept = {
      dir / (".y.ics.tmp-" + alive + "-0123456789ab"),  // a store of this process writing
      dir / ".new.ics.tmp-abcdef012345",                // an older version's, just made
      dir / ".A.ics.tmp-1234",                          // not ours
      dir / ".other.partial",
  };
  for (const fs::path& p : gone) {
    writeText(p, "half");
  }
  for (const fs::path& p : kept) {
    writeText(p, "half");
  }
  // Done after the writing, since writing would set the time to now again.
  fs::last_write_time(gone[2], fs::last_write_time(gone[2]) - std::chrono::hours(24));
  ScopedLogCapture logs;
  open();
  for (const fs::path& p : gone) {
    EXPECT_FALSE(fs::exists(p)) << p;
  }
  for (const fs::path& p : kept) {
    EXPECT_TRUE(fs::exists(p)) << p;
  }
  // One line for the root and the list's folder together, with the number of files removed.
  EXPECT_EQ(linesWith(logs, "Removed 3 temporary files"), 1u);
}

// ---- zones of the files' own --------------------------------------------------

TEST_F(VdirStoreHardeningTest, OwnZonesAreCachedWithinABoundAndStayRightForTheirEvents) {
  // Three times as many zones as the cache holds, so earlier ones must give way while their events
  // are still in use.
  const int files = static_cast<int>(ics::kCustomZoneCacheSize) * 3;
  for (int i = 0; i < files; ++i) {
    writeText(calendarDir() / ("zone-" + std::to_string(i) + ".ics"),
              testing::eventInOwnZone("z-" + std::to_string(i), i));
  }
  open();
  // Checked once after the files are read and again after the query, since working out the
  // occurrences may need zones that were dropped.
  EXPECT_LE(ics::customZoneCacheCount(), ics::kCustomZoneCacheSize);
  // Every Monday at 09:00 in a zone `i` minutes east of UTC.
  std::vector<EventRecord> events = week();
  ASSERT_EQ(events.size(), static_cast<size_t>(files));
  for (const EventRecord& e : events) {
    int i = std::stoi(e.externalIdentifier.substr(2));
    // 1748854800 is 09:00 UTC on 2 June, and a zone further east reaches nine o'clock earlier. For
    // i = 30 the event starts at 1748853000, which is 08:30 UTC. A zone mixed up with another
    // would be off by a whole number of minutes.
    EXPECT_EQ(e.startDate, unixTime(1748854800 - 60.0 * i)) << e.externalIdentifier;
  }
  EXPECT_LE(ics::customZoneCacheCount(), ics::kCustomZoneCacheSize);
}

}  // namespace
}  // namespace pavisk
