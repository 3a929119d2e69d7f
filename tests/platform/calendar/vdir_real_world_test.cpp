// Files that other calendar programs write, with their faults and habits: the
// store reads what it can of them and edits them without breaking them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/core_log.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::calendarWith;
using testing::kDay;
using testing::kHour;
using testing::kJuly1NewYork;
using testing::kJune1NewYork;
using testing::kJune2At9NewYork;
using testing::kJune2NewYork;

namespace fs = std::filesystem;
using testing::readText;
using testing::unixTime;
using testing::writeText;

// Builds iCalendar text by hand, puts it into the store's folder without going through the store,
// and checks what the store makes of it. The tests then query June through the store, and several
// edit an item and compare the file's text afterwards. The folder lasts for the whole test, while
// open() replaces the store, so that what it shows next must come from the files. This helper
// makes one event; `more` is inserted as it stands and must hold whole lines, each with its line
// break.
std::string event(const std::string& uid, const std::string& start, const std::string& title,
                  const std::string& more = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:" + start + "\r\nSUMMARY:" + title + "\r\n" +
         more + "END:VEVENT\r\n";
}

class VdirRealWorldTest : public ::testing::Test {
 protected:
  VdirRealWorldTest() { open(); }

  void open() {
    // The old store must be gone before the new one opens the same folder; the assignment below
    // would otherwise build the new one while the old one still lived.
    store_.reset();
    // The store is handed a function returning a fixed time in late May 2025, so results don't
    // depend on the day the tests run, and the June dates are still ahead.
    store_ = std::make_unique<VdirCalendarStore>(
        testing::folderStoreOptions(folder_.path(), [] { return unixTime(1748000000); }));
  }

  fs::path dir() const { return folder_.path() / "local" / "calendar"; }

  // Gives one record per occurrence, so a repeating event appears once for each of its days in the
  // month.
  std::vector<EventRecord> june() const {
    return store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork), std::nullopt);
  }

  std::vector<std::string> juneTitles() const {
    std::vector<std::string> out;
    for (const EventRecord& e : june()) {
      out.push_back(e.title);
    }
    return out;
  }

  EventRecord juneEvent(const std::string& title) const {
    std::vector<EventRecord> all = june();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const EventRecord& e) { return e.title == title; });
    // Not an ASSERT, which can't be used in a function that returns a value. A missing title fails
    // the test here, and the caller goes on with an empty record instead of reading past the end.
    EXPECT_NE(it, all.end()) << title;
    return it == all.end() ? EventRecord{} : *it;
  }

  // Counts lines, not matches: a line that holds the text twice counts once.
  static size_t linesWith(const ScopedLogCapture& logs, const std::string& text) {
    std::vector<std::string> lines = logs.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  // Declared before store_ so that it is destroyed after it, and the folder is still there while
  // the store shuts down.
  testing::TempFolder folder_;
  std::unique_ptr<VdirCalendarStore> store_;
};

TEST_F(VdirRealWorldTest, ADamagedFileIsReadAsFarAsItCanBeAndNeverWrittenBack) {
  // Two faults: the X-APPLE-RADIUS line has no colon, so it is no content line, and the second
  // event is closed under a misspelt name. Both events still have a readable start and title.
  const std::string text =
      calendarWith(event("one", "20250604T150000Z", "One", "X-APPLE-RADIUS=49.9\r\n") +
                   "BEGIN:VEVENT\r\nUID:two\r\nDTSTART:20250605T150000Z\r\nSUMMARY:Two\r\n"
                   "END:VEVNT\r\n");
  // Captured before the file appears: the store's watcher may read it at once.
  ScopedLogCapture logs;
  writeText(dir() / "damaged.ics", text);
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"One", "Two"}));
  // A second read of the unchanged file: the counts of one below show that the damage is not
  // logged again with each query.
  juneTitles();
  EXPECT_EQ(linesWith(logs, "damaged.ics"), 1u);
  EXPECT_EQ(linesWith(logs, "2 unreadable parts left out, the first: malformed content line"), 1u);

  // The edit is made to the event that was read well. It must be refused all the same, since
  // writing the file back would lose the parts that could not be read.
  EventRecord one = juneEvent("One");
  one.title = "Changed";
  try {
    store_->saveEvent(one, EventSpan::thisEvent);
    ADD_FAILURE() << "the edit of a damaged file was written";
  } catch (const CalendarStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be read whole"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readText(dir() / "damaged.ics"), text);
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(VdirRealWorldTest, AnUnreadableItemIsLeftOutAndKeptWhenItsNeighbourIsEdited) {
  ScopedLogCapture logs;
  // Unlike a damaged file, this one is well formed line by line and only the values make no sense.
  // The store can therefore keep the bad event as text and still write the file.
  writeText(dir() / "mixed.ics",
            calendarWith(event("bad", "tomorrow", "Bad", "RRULE:FREQ=SOMETIMES\r\n") +
                         event("good", "20250604T150000Z", "Good")));
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"Good"}));
  EXPECT_EQ(linesWith(logs, "mixed.ics failed: an item left out, bad: unreadable DTSTART"), 1u);

  EventRecord good = juneEvent("Good");
  good.title = "Better";
  store_->saveEvent(good, EventSpan::thisEvent);
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"Better"}));
  std::string after = readText(dir() / "mixed.ics");
  // The bad event must come back with the same values in the same order, although the store could
  // not interpret them.
  EXPECT_NE(after.find("UID:bad\r\nDTSTART:tomorrow\r\nSUMMARY:Bad\r\nRRULE:FREQ=SOMETIMES\r\n"),
            std::string::npos)
      << after;
}

TEST_F(VdirRealWorldTest, ComponentsWithoutAUidAreItemsOfTheirOwnAndStayApartWhenEdited) {
  const auto nameless = [](const std::string& kind, const std::string& time,
                           const std::string& title) {
    return "BEGIN:" + kind + "\r\n" + time + "\r\nSUMMARY:" + title + "\r\nEND:" + kind + "\r\n";
  };
  // The third component's UID equals the file's stem, which is also what the names given to the
  // nameless ones are built from, so this is where a clash would show.
  writeText(dir() / "export.ics",
            calendarWith(nameless("VEVENT", "DTSTART:20250604T150000Z", "Meeting") +
                         nameless("VTODO", "DUE:20250605T150000Z", "Report") +
                         event("export", "20250606T150000Z", "Named") +
                         nameless("VEVENT", "DTSTART:20250607T150000Z", "Dinner")));
  open();
  // Each item's title, UID and store identifier.
  const auto identities = [&] {
    // Events come first and reminders after them, so "Report" is last here although it is second
    // in the file.
    std::vector<std::string> out;
    for (const EventRecord& e : june()) {
      out.push_back(e.title + "=" + e.externalIdentifier + "@" + e.identifier);
    }
    for (const ReminderRecord& r : store_->incompleteReminders(std::nullopt, std::nullopt)) {
      out.push_back(r.title + "=" + r.externalIdentifier + "@" + r.identifier);
    }
    return out;
  };
  const std::vector<std::string> before = identities();
  ASSERT_EQ(before.size(), 4u);
  std::vector<std::string> uids;
  for (const std::string& line : before) {
    uids.push_back(line.substr(0, line.find('@')));
  }
  // The component whose UID is the file's stem keeps it; those without one
  // are named by their place.
  EXPECT_EQ(uids, (std::vector<std::string>{"Meeting=export#1", "Named=export", "Dinner=export#4",
                                            "Report=export#2"}));

  // Editing one names every component of the file, as it was read: the
  // others keep their identities, and all of them are still there.
  ReminderRecord report = store_->incompleteReminders(std::nullopt, std::nullopt).at(0);
  report.title = "Final report";
  store_->saveReminder(report);
  EventRecord dinner = juneEvent("Dinner");
  store_->removeEvent(dinner, EventSpan::thisEvent);
  const std::string after = readText(dir() / "export.ics");
  // The made-up names must now stand in the file. If they were still derived from the place,
  // removing a component could give those after it another identity.
  for (const char* uid : {"UID:export#1\r\n", "UID:export#2\r\n", "UID:export\r\n"}) {
    EXPECT_NE(after.find(uid), std::string::npos) << uid << "\n" << after;
  }
  EXPECT_EQ(after.find("Dinner"), std::string::npos) << after;
  open();
  std::vector<std::string> expected = before;
  // Index 2 is Dinner, after Meeting and Named. The last entry is the reminder, whose first six
  // characters, "Report", give way to the new title. The UID and identifier behind it stay, so the
  // comparison covers them too.
  expected.erase(expected.begin() + 2);
  expected.back().replace(0, 6, "Final report");
  EXPECT_EQ(identities(), expected);
}

TEST_F(VdirRealWorldTest, OfSeveralRevisionsTheNewestIsReadAndEdited) {
  struct Case {
    const char* name;
    std::string body;
    std::string shown;
  };
  // The higher SEQUENCE wins wherever it stands in the file: 3 before 2 and 2 after 1 both show
  // "New". Without a SEQUENCE the two are equal, and the later one in the file wins.
  const Case cases[] = {
      {"higher sequence first",
       event("rev", "20250604T150000Z", "New", "SEQUENCE:3\r\n") +
           event("rev", "20250603T150000Z", "Old", "SEQUENCE:2\r\n"),
       "New"},
      {"higher sequence last",
       event("rev", "20250603T150000Z", "Old", "SEQUENCE:1\r\n") +
           event("rev", "20250604T150000Z", "New", "SEQUENCE:2\r\n"),
       "New"},
      {"equal sequences: the last",
       event("rev", "20250603T150000Z", "Old") + event("rev", "20250604T150000Z", "New"), "New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir() / "rev.ics", calendarWith(c.body));
    open();
    ASSERT_EQ(juneTitles(), (std::vector<std::string>{c.shown}));
    EventRecord shown = juneEvent(c.shown);
    shown.title = "Edited";
    store_->saveEvent(shown, EventSpan::thisEvent);
    std::string after = readText(dir() / "rev.ics");
    // The edit must land on the revision that was shown: its old title is gone, while the outdated
    // revision stays in the file and stays hidden.
    EXPECT_NE(after.find("SUMMARY:Old"), std::string::npos) << after;
    EXPECT_EQ(after.find("SUMMARY:New"), std::string::npos) << after;
    EXPECT_EQ(juneTitles(), (std::vector<std::string>{"Edited"}));
    fs::remove(dir() / "rev.ics");
  }
}

TEST_F(VdirRealWorldTest,
       ATodoWithStartAndDurationIsDueAtTheirSumAndSettingADueReplacesTheDuration) {
  CalendarInfo info;
  info.title = "Todos";
  info.entityType = EntityType::reminder;
  info.sourceIdentifier = "local";
  CalendarInfo list = store_->saveCalendar(info);
  fs::path folder = folder_.path() / list.identifier;
  // `start` follows the property name directly, so it begins with a semicolon and parameters or
  // with the colon.
  auto todo = [](const std::string& uid, const std::string& start, const std::string& length) {
    return "BEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART" + start +
           "\r\nDURATION:" + length + "\r\nEND:VTODO\r\n";
  };
  struct Case {
    std::string uid, start, length;
    DueDateComponents due;
  };
  // Each due date is start plus duration: 09:00 and 2 h 30 min give 11:30, and 23:00 UTC and 2 h
  // give 01:00 the next day. One week and one day after 3 June is 11 June, which has no time
  // because the start has none.
  const Case cases[] = {
      {"timed",
       ";TZID=America/New_York:20250603T090000",
       "PT2H30M",
       {2025, 6, 3, 11, 30, std::nullopt, "America/New_York"}},
      // Elapsed hours across the spring change: 01:30 EST + 1 h is 03:30 EDT.
      {"across",
       ";TZID=America/New_York:20250309T013000",
       "PT1H",
       {2025, 3, 9, 3, 30, std::nullopt, "America/New_York"}},
      {"days",
       ";VALUE=DATE:20250603",
       "P1W1D",
       {2025, 6, 11, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"utc", ":20250603T230000Z", "PT2H", {2025, 6, 4, 1, 0, std::nullopt, "UTC"}},
  };
  for (const Case& c : cases) {
    // The store is not reopened after these writes, so the query below must find the new files by
    // itself.
    writeText(folder / (c.uid + ".ics"), calendarWith(todo(c.uid, c.start, c.length)));
  }
  std::vector<ReminderRecord> open = store_->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(open.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    auto it = std::find_if(open.begin(), open.end(),
                           [&](const ReminderRecord& r) { return r.title == c.uid; });
    ASSERT_NE(it, open.end());
    EXPECT_EQ(it->dueDateComponents, c.due);
  }

  ReminderRecord timed = *std::find_if(open.begin(), open.end(),
                                       [](const ReminderRecord& r) { return r.title == "timed"; });
  timed.dueDateComponents = DueDateComponents{2025, 6, 5, 8, 0, std::nullopt, "America/New_York"};
  store_->saveReminder(timed);
  std::string after = readText(folder / "timed.ics");
  EXPECT_NE(after.find("DUE;TZID=America/New_York:20250605T080000\r\n"), std::string::npos)
      << after;
  EXPECT_EQ(after.find("DURATION"), std::string::npos) << after;
  EXPECT_NE(after.find("DTSTART;TZID=America/New_York:20250603T090000\r\n"), std::string::npos);

  ReminderRecord days = *std::find_if(open.begin(), open.end(),
                                      [](const ReminderRecord& r) { return r.title == "days"; });
  days.dueDateComponents.reset();
  ReminderRecord saved = store_->saveReminder(days);
  EXPECT_FALSE(saved.dueDateComponents);
  EXPECT_EQ(readText(folder / "days.ics").find("DURATION"), std::string::npos);
}

TEST_F(VdirRealWorldTest, ADurationIsReadExactlyAndOneTooLongForAnyCalendarLeavesItsItemOut) {
  struct Case {
    std::string length;
    std::optional<double> seconds;  // absent: the event is left out
  };
  // A sign and a lower-case unit are accepted. The first refused length, in seconds, is beyond 64
  // bits; the second would fit, at about 6e13, but is nearly two million years. The others break
  // the grammar: days after the T, hours without a T, or no amount at all.
  const Case cases[] = {
      {"PT1H30M", 5400},
      {"P1W", 7 * kDay},
      {"P1DT2H", kDay + 2 * kHour},
      {"+PT45S", 45},
      {"P2w", 14 * kDay},
      // Far beyond any calendar: its length wrapped around and the event
      // ended before it started.
      {"P999999999999999999W", std::nullopt},
      {"P99999999W", std::nullopt},
      {"PT1H2D", std::nullopt},
      {"P1H", std::nullopt},
      {"P", std::nullopt},
      {"PT", std::nullopt},
  };
  ScopedLogCapture logs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The length is also the event's title, by which the loop below finds it.
    writeText(dir() / ("d" + std::to_string(i) + ".ics"),
              calendarWith(event("d" + std::to_string(i), "20250604T150000Z", cases[i].length,
                                 "DURATION:" + cases[i].length + "\r\n")));
  }
  CalendarInfo info;
  info.title = "Todos";
  info.entityType = EntityType::reminder;
  info.sourceIdentifier = "local";
  fs::path list = folder_.path() / store_->saveCalendar(info).identifier;
  writeText(list / "forever.ics",
            calendarWith("BEGIN:VTODO\r\nUID:forever\r\nSUMMARY:Forever\r\nDTSTART:20250603T090000Z"
                         "\r\nDURATION:P999999999999999999W\r\nEND:VTODO\r\n"));

  std::vector<EventRecord> all = june();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const EventRecord& e) { return e.title == c.length; });
    if (!c.seconds) {
      EXPECT_EQ(it, all.end());
      // The quotes are part of the text searched for. Without the closing one, the case "P" would
      // also match the messages for "PT" and "P1H".
      EXPECT_EQ(linesWith(logs, "unreadable DURATION \"" + c.length + "\""), 1u);
      continue;
    }
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->endDate.secondsSince(it->startDate), *c.seconds);
  }
  EXPECT_TRUE(store_->incompleteReminders(std::nullopt, std::nullopt).empty());
}

// (title, start) of each occurrence in June, in order of start.
using Shown = std::vector<std::pair<std::string, double>>;

TEST_F(VdirRealWorldTest, ExceptionsMatchOccurrencesAsOtherProgramsWriteThem) {
  // Five occurrences at 09:00 New York time, 2 to 6 June.
  const std::string daily =
      "DTSTART;TZID=America/New_York:20250602T090000\r\nDURATION:PT1H\r\n"
      "RRULE:FREQ=DAILY;COUNT=5\r\nSUMMARY:Standup\r\n";
  // Three whole days, 2 to 4 June.
  const std::string allDay =
      "DTSTART;VALUE=DATE:20250602\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Trip\r\n";
  auto master = [](const std::string& body, const std::string& more = "") {
    return "BEGIN:VEVENT\r\nUID:s\r\n" + body + more + "END:VEVENT\r\n";
  };
  // `rid` begins with a colon or with parameters, as it follows the property name directly;
  // `times` must hold whole lines.
  auto override = [](const std::string& rid, const std::string& times, const std::string& title) {
    return "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID" + rid + "\r\n" + times + "SUMMARY:" + title +
           "\r\nEND:VEVENT\r\n";
  };
  const double at9 = kJune2At9NewYork;
  struct Case {
    const char* name;
    std::string body;
    Shown shown;
  };
  // Exceptions are matched in the series' own terms. A floating 09:00 means 09:00 in the series'
  // zone, and a bare date removes that day's occurrence: 4 and 6 June go, days 0, 1 and 3 stay.
  // Midnight UTC on 3 June names that day of the all-day series, though as an instant it is still
  // 2 June in New York. The last override moves 4 June and the days after it one hour later.
  const Case cases[] = {
      {"floating EXDATE on a zoned series",
       master(daily, "EXDATE:20250603T090000\r\n"),
       {{"Standup", at9},
        {"Standup", at9 + 2 * kDay},
        {"Standup", at9 + 3 * kDay},
        {"Standup", at9 + 4 * kDay}}},
      {"DATE EXDATE on a timed series",
       master(daily, "EXDATE;VALUE=DATE:20250604,20250606\r\n"),
       {{"Standup", at9}, {"Standup", at9 + kDay}, {"Standup", at9 + 3 * kDay}}},
      {"floating RECURRENCE-ID on a zoned series",
       master(daily, "") + override(":20250605T090000",
                                    "DTSTART;TZID=America/New_York:20250605T110000\r\n", "Moved"),
       {{"Standup", at9},
        {"Standup", at9 + kDay},
        {"Standup", at9 + 2 * kDay},
        {"Moved", at9 + 3 * kDay + 2 * kHour},
        {"Standup", at9 + 4 * kDay}}},
      {"UTC RECURRENCE-ID on an all-day series",
       master(allDay) + override(":20250603T000000Z", "DTSTART;VALUE=DATE:20250603\r\n", "Day two"),
       {{"Trip", kJune2NewYork},
        {"Day two", kJune2NewYork + kDay},
        {"Trip", kJune2NewYork + 2 * kDay}}},
      {"this and future",
       master(daily) + override(";RANGE=THISANDFUTURE;TZID=America/New_York:20250604T090000",
                                "DTSTART;TZID=America/New_York:20250604T100000\r\n"
                                "DTEND;TZID=America/New_York:20250604T103000\r\n",
                                "Later"),
       {{"Standup", at9},
        {"Standup", at9 + kDay},
        {"Later", at9 + 2 * kDay + kHour},
        {"Later", at9 + 3 * kDay + kHour},
        {"Later", at9 + 4 * kDay + kHour}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir() / "series.ics", calendarWith(c.body));
    open();
    Shown shown;
    for (const EventRecord& e : june()) {
      shown.emplace_back(e.title, e.startDate.secondsSince1970());
      if (e.title == "Later") {
        // The override for the rest of the series also sets the length, 10:00 to 10:30, and the
        // later days must take it over from the series' hour.
        EXPECT_EQ(e.endDate.secondsSince(e.startDate), 1800);
      }
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(VdirRealWorldTest, MovingASeriesMovesItsExceptionsExtraDatesAndOverrides) {
  // The rule gives 2 to 5 June at 09:00. The 3rd is excluded, the 4th is moved to 15:00, and 10
  // June is added. The period adds 12 June, where 13:00 UTC is 09:00 in New York.
  writeText(
      dir() / "series.ics",
      calendarWith("BEGIN:VEVENT\r\nUID:s\r\nDTSTART;TZID=America/New_York:20250602T090000\r\n"
                   "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=4\r\nSUMMARY:Standup\r\n"
                   "EXDATE;TZID=America/New_York:20250603T090000\r\n"
                   "RDATE;TZID=America/New_York:20250610T090000\r\n"
                   "RDATE;VALUE=PERIOD:20250612T130000Z/20250612T140000Z\r\n"
                   "END:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:s\r\n"
                   "RECURRENCE-ID;TZID=America/New_York:20250604T090000\r\n"
                   "DTSTART;TZID=America/New_York:20250604T150000\r\nDURATION:PT1H\r\n"
                   "SUMMARY:Afternoon\r\nEND:VEVENT\r\n"));
  const double at9 = kJune2At9NewYork;
  EventRecord first = june().front();
  first.startDate = first.startDate.adding(kHour);
  first.endDate = first.endDate.adding(kHour);
  // Saved from the first occurrence onwards, so the one-hour shift applies to the whole series.
  store_->saveEvent(first, EventSpan::futureEvents);
  // Five are left: 2 June at 10:00, the override on the 4th still at 15:00, which is 09:00 plus
  // six hours, then 5, 10 and 12 June at 10:00.
  Shown shown;
  for (const EventRecord& e : june()) {
    shown.emplace_back(e.title, e.startDate.secondsSince1970());
  }
  // The override keeps its own time, once; the excluded day stays out; the
  // extra dates move with the series.
  EXPECT_EQ(shown, (Shown{{"Standup", at9 + kHour},
                          {"Afternoon", at9 + 2 * kDay + 6 * kHour},
                          {"Standup", at9 + 3 * kDay + kHour},
                          {"Standup", at9 + 8 * kDay + kHour},
                          {"Standup", at9 + 10 * kDay + kHour}}));
  std::string after = readText(dir() / "series.ics");
  // The override names the occurrence it replaces by that occurrence's start, so this has to move
  // to 10:00 too. Otherwise it would match nothing, and 4 June would show both the standup and the
  // override.
  EXPECT_NE(after.find("RECURRENCE-ID;TZID=America/New_York:20250604T100000\r\n"),
            std::string::npos)
      << after;
  // Both ends of the period move by the hour, so it keeps its length, and it stays written in UTC.
  EXPECT_NE(after.find("RDATE;VALUE=PERIOD:20250612T140000Z/20250612T150000Z\r\n"),
            std::string::npos)
      << after;
}

TEST_F(VdirRealWorldTest, OtherProgramsHabitsAreReadAsTheyMeanThem) {
  // 4 June at 09:00 in New York, which is 13:00 UTC and 15:00 in Brussels. The rows write this
  // same start in different ways.
  const double june4At9 = kJune2At9NewYork + 2 * kDay;
  // `spans` holds the start and the length in seconds of each occurrence expected in June.
  struct Row {
    const char* name;
    std::string vevents;
    std::vector<std::pair<double, double>> spans;
  };
  // With overrides alone the rule they carry is not expanded, so two events show and not one a
  // day. An end in Tokyo's zone after a floating start is read by its wall time, since as an
  // instant it would come before the start. From Wednesday 4 June, the spaced list "WE, FR" gives
  // the 4th, 6th and 11th. An all-day event ending on its start day lasts one day, not zero.
  const Row rows[] = {
      {"a vendor-prefixed zone id without its definition",
       "BEGIN:VEVENT\r\nUID:p\r\nDTSTART;TZID=/vendor.example/20070129_1/America/New_York:"
       "20250604T090000\r\nDURATION:PT1H\r\nSUMMARY:P\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}}},
      {"a file of overrides only, carrying the series' rule",
       "BEGIN:VEVENT\r\nUID:o\r\nRECURRENCE-ID:20250604T130000Z\r\nDTSTART:20250604T130000Z\r\n"
       "DURATION:PT1H\r\nRRULE:FREQ=DAILY\r\nSUMMARY:O\r\nEND:VEVENT\r\n"
       "BEGIN:VEVENT\r\nUID:o\r\nRECURRENCE-ID:20250606T130000Z\r\nDTSTART:20250606T150000Z\r\n"
       "DURATION:PT1H\r\nRRULE:FREQ=DAILY\r\nSUMMARY:O\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}, {june4At9 + 2 * kDay + 2 * kHour, kHour}}},
      {"a floating start with a zoned end",
       "BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20250604T090000\r\n"
       "DTEND;TZID=Asia/Tokyo:20250604T100000\r\nSUMMARY:F\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}}},
      // The end's wall time is in the start's zone, not the reader's: one
      // hour, not seven.
      {"a zoned start with a floating end",
       "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Europe/Brussels:20250604T150000\r\n"
       "DTEND:20250604T160000\r\nSUMMARY:Z\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}}},
      {"a UTC start with a floating end",
       "BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20250604T130000Z\r\n"
       "DTEND:20250604T140000\r\nSUMMARY:U\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}}},
      {"a rule with spaces in its lists",
       "BEGIN:VEVENT\r\nUID:r\r\nDTSTART;TZID=America/New_York:20250604T090000\r\n"
       "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3;BYDAY=WE, FR\r\nSUMMARY:R\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}, {june4At9 + 2 * kDay, kHour}, {june4At9 + 7 * kDay, kHour}}},
      {"extra dates given as periods last their periods",
       "BEGIN:VEVENT\r\nUID:d\r\nDTSTART;TZID=America/New_York:20250604T090000\r\n"
       "DURATION:PT1H\r\nRDATE;VALUE=PERIOD:20250606T130000Z/20250606T160000Z,"
       "20250607T130000Z/PT30M\r\nSUMMARY:D\r\nEND:VEVENT\r\n",
       {{june4At9, kHour}, {june4At9 + 2 * kDay, 3 * kHour}, {june4At9 + 3 * kDay, 1800}}},
      {"an all-day event ending on its start day",
       "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20250604\r\nDTEND;VALUE=DATE:20250604\r\n"
       "SUMMARY:A\r\nEND:VEVENT\r\n",
       {{kJune2NewYork + 2 * kDay, kDay}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    writeText(dir() / "habit.ics", calendarWith(r.vevents));
    // Each row overwrites the same file, so a new store makes sure that nothing remembered from
    // the row before is shown.
    open();
    std::vector<std::pair<double, double>> spans;
    for (const EventRecord& e : june()) {
      spans.emplace_back(e.startDate.secondsSince1970(), e.endDate.secondsSince(e.startDate));
    }
    // The whole list is compared, so an extra occurrence fails a row just as a wrong start or
    // length does.
    EXPECT_EQ(spans, r.spans);
  }
}

}  // namespace
}  // namespace pavisk
