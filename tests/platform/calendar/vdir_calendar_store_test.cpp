/*
 * Exercises a calendar store kept as a folder of .ics files, checking both what the store answers
 * and the text it leaves on disk. The shared fixture gives a test its own temporary folder, a
 * clock the test can move and one open store. Tests save records through the store, or write files
 * directly as another program would, then read back through the same store, a second one on the
 * same folder, or the raw text. A save returns the record with its identifiers filled in, and
 * later edits, moves and removals start from that returned record. Expected local times rest on
 * the store's zone being New York.
 */
#include "platform/calendar/vdir_calendar_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "support/core_log.hpp"
#include "support/calendar_backends.hpp"
#include "support/change_waiter.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::kJuly1NewYork;
using testing::kJune1NewYork;
using testing::kJune2At9NewYork;
using testing::kWeek;

namespace fs = std::filesystem;
using testing::ChangeWaiter;
using testing::readText;
using testing::TempFolder;
using testing::writeText;

using testing::unixTime;

// 2025-03-14 16:45 in New York, the store's zone.
constexpr double kMarch14At1645NewYork = 1741985100;
// 04:00 UTC, since New York is already on daylight time (UTC-4). The constant above lies 16 h 45
// min later: 1741924800 + 60300 = 1741985100.
constexpr double kMarch14MidnightNewYork = 1741924800;

// GoogleTest builds a new fixture object for each test, so no folder, clock or store is shared
// between tests. The constructor body runs after the members below are initialised, which is why
// it may already use the folder and the clock.
class VdirCalendarStoreTest : public ::testing::Test {
 protected:
  VdirCalendarStoreTest() { open(); }

  // Replaces the store with a new one on the same folder, so whatever it then answers must come
  // from the files. The old store is destroyed first; without the reset, make_unique would build
  // the new one while the old still had the folder open. The clock is passed as a lambda, so a
  // later change to now_ reaches a store that is already open.
  void open() {
    store_.reset();
    store_ = std::make_unique<VdirCalendarStore>(
        testing::folderStoreOptions(folder_.path(), [this] { return unixTime(now_.load()); }));
  }

  // Saves a reminder list in the local account and returns the store's copy, whose identifier the
  // callers need for records and for paths below the folder. A fresh folder has no reminder list,
  // so tests that save reminders start here.
  CalendarInfo makeList(const std::string& title) {
    CalendarInfo list;
    list.title = title;
    list.entityType = EntityType::reminder;
    list.sourceIdentifier = "local";
    list.color = CalendarColor{1.0, 0.58, 0.0, 1.0};
    return store_->saveCalendar(list);
  }

  // Only builds a record and saves nothing. The identifier stays empty, which makes the first save
  // create an item instead of editing one.
  ReminderRecord reminder(const std::string& title, const std::string& list) {
    ReminderRecord r;
    r.title = title;
    r.calendarIdentifier = list;
    return r;
  }

  // Builds an unsaved event in the default event calendar. The start is in seconds since 1970 and
  // the length in seconds; the time zone is left for the store to fill in.
  EventRecord event(const std::string& title, double start, double seconds) {
    EventRecord e;
    e.title = title;
    e.calendarIdentifier = store_->defaultCalendarForNewEvents()->identifier;
    e.startDate = unixTime(start);
    e.endDate = unixTime(start + seconds);
    return e;
  }

  // Read by the store through the lambda given in open(). It is atomic so that a test may move it
  // while another thread reads it, and it is declared before the store so that it outlives it.
  std::atomic<double> now_{1741608000};  // 2025-03-10 12:00 UTC

  // Collects the .ics files of the whole folder tree, whichever calendar they are in. Directory
  // iteration has no set order, so the paths are sorted to make two calls comparable. Names that
  // begin with a dot are counted too if they end in .ics.
  std::vector<fs::path> icsFiles() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      if (entry.is_regular_file() && entry.path().extension() == ".ics") {
        out.push_back(entry.path());
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Declared before the store, so it is destroyed after it: the store is closed while its folder
  // still exists.
  TempFolder folder_;
  std::unique_ptr<VdirCalendarStore> store_;
};

// Pins what a store sets up in an empty folder, which other tests rely on: event() needs the
// default event calendar, and makeList() needs the local account.
TEST_F(VdirCalendarStoreTest, FreshFolderHasALocalAccountWithADefaultEventCalendar) {
  std::vector<CalendarSource> sources = store_->sources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].type, SourceType::local);
  std::optional<CalendarInfo> events = store_->defaultCalendarForNewEvents();
  ASSERT_TRUE(events);
  EXPECT_EQ(events->title, "Calendar");
  EXPECT_EQ(events->entityType, EntityType::event);
  // Reminders get no list of their own accord, unlike events, so the default is empty until a test
  // saves one.
  EXPECT_FALSE(store_->defaultCalendarForNewReminders());
  EXPECT_TRUE(store_->calendars(EntityType::reminder).empty());
}

// Checks the list three ways: the returned record, the small text files in its folder, and a
// reopened store.
TEST_F(VdirCalendarStoreTest, NewReminderListIsSavedWithTitleColourAndBecomesTheDefault) {
  CalendarInfo list = makeList("Todos");
  EXPECT_FALSE(list.identifier.empty());
  EXPECT_EQ(list.title, "Todos");
  EXPECT_EQ(list.type, CalendarType::local);
  EXPECT_TRUE(list.allowsContentModifications);
  // A calendar's identifier doubles as its folder's path below the root, and other tests build
  // file paths the same way. The text files end in a newline.
  EXPECT_EQ(readText(folder_.path() / list.identifier / "displayname"), "Todos\n");
  // Each colour part becomes two hex digits: 1.0 gives ff, 0.58 * 255 = 147.9 rounds to 148, which
  // is 94, and 0.0 gives 00. The alpha part is not written.
  EXPECT_EQ(readText(folder_.path() / list.identifier / "color"), "#ff9400\n");
  EXPECT_EQ(store_->calendar(list.identifier)->title, "Todos");
  EXPECT_EQ(store_->defaultCalendarForNewReminders()->identifier, list.identifier);
  // An unknown identifier gives an empty result and does not throw.
  EXPECT_FALSE(store_->calendar("nope/none"));

  // Reopened from the files alone.
  open();
  std::vector<CalendarInfo> lists = store_->calendars(EntityType::reminder);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].identifier, list.identifier);
  ASSERT_TRUE(lists[0].color);
  // Two hex digits cannot hold 0.58 exactly: 148 / 255 is about 0.5804. One step is about 0.0039,
  // so rounding is off by at most about 0.002, which the tolerance covers.
  EXPECT_NEAR(lists[0].color->green, 0.58, 0.003);
}

// Two refusals with the same error code: one comes from the type of the account, the other from a
// flag on a single list.
TEST_F(VdirCalendarStoreTest, SubscribedAccountsAcceptNoListsAndReadOnlyCalendarsNoItems) {
  CalendarSource subscribed = store_->addSource("Holidays", SourceType::subscribed);
  CalendarInfo list;
  list.title = "x";
  list.sourceIdentifier = subscribed.identifier;
  try {
    // FAIL() records the failure and returns from the test without throwing, so the catch below
    // cannot swallow it. An exception of another type passes the catch and fails the test as well.
    store_->saveCalendar(list);
    FAIL() << "saved a list into a subscribed account";
  } catch (const CalendarStoreError& e) {
    EXPECT_EQ(e.code(), CalendarStoreErrorCode::readOnly);
  }
  CalendarInfo todos = makeList("Todos");
  // The flag is set after the list was made in a writable account, so the refusal below can only
  // come from the list itself.
  store_->setCalendarReadOnly(todos.identifier, true);
  EXPECT_FALSE(store_->calendar(todos.identifier)->allowsContentModifications);
  try {
    store_->saveReminder(reminder("x", todos.identifier));
    FAIL() << "saved into a read-only list";
  } catch (const CalendarStoreError& e) {
    EXPECT_EQ(e.code(), CalendarStoreErrorCode::readOnly);
  }
}

// Fills in the reminder's optional fields, then compares whole records, so a field lost on the way
// to the file or back shows up without a check of its own.
TEST_F(VdirCalendarStoreTest, ReminderRoundTripsEveryField) {
  CalendarInfo list = makeList("Reminders");
  ReminderRecord r = reminder("Call the plumber", list.identifier);
  // The line breaks and the blank line cannot stand raw in a property value, so this covers
  // escaping on writing and unescaping on reading.
  r.notes = "Ask about the boiler\n\n#home #urgent";
  // The semicolon and the equals signs separate parameters elsewhere in an iCalendar line; here
  // they must come back as plain parts of the value.
  r.url = "https://example.com/a?b=1;c=2";
  r.priority = 5;
  r.dueDateComponents = DueDateComponents{2025, 3, 14, 16, 45, std::nullopt, "America/New_York"};
  // One alarm of each form: a fixed instant, 15 minutes (900 s) before the due time, and one tied
  // to leaving a place. Each is written and read back differently.
  r.alarms = {CalendarAlarm{unixTime(kMarch14At1645NewYork), 0, AlarmProximity::none},
              CalendarAlarm{std::nullopt, -900, AlarmProximity::none},
              CalendarAlarm{std::nullopt, 0, AlarmProximity::leave}};
  ReminderRecord saved = store_->saveReminder(r);

  EXPECT_FALSE(saved.identifier.empty());
  EXPECT_FALSE(saved.externalIdentifier.empty());
  // The two identifiers serve different ends: the first is the store's key for lookups, the second
  // is the UID written in the file.
  EXPECT_NE(saved.identifier, saved.externalIdentifier);
  EXPECT_EQ(saved.lastModified, unixTime(1741608000));
  EXPECT_EQ(saved.creationDate, unixTime(1741608000));
  // The record passed in has no identifiers or store dates, so it cannot equal the saved one
  // directly; the helper takes both records to allow for those fields.
  EXPECT_EQ(saved, testing::withStoreFields(r, saved));

  std::optional<CalendarItem> item = store_->calendarItem(saved.identifier);
  ASSERT_TRUE(item);
  EXPECT_EQ(std::get<ReminderRecord>(*item), saved);
  // The UID is no key for lookups, even though it belongs to an item that exists.
  EXPECT_FALSE(store_->calendarItem(saved.externalIdentifier));

  std::string text = readText(*store_->fileOf(saved.identifier));
  EXPECT_NE(text.find("UID:" + saved.externalIdentifier + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("DUE;TZID=America/New_York:20250314T164500\r\n"), std::string::npos);
  // A TZID refers to a VTIMEZONE in the same file, so the definition has to be written along with
  // the due line for other programs to resolve it.
  EXPECT_NE(text.find("BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"), std::string::npos);
  EXPECT_NE(text.find("PRIORITY:5\r\n"), std::string::npos);
  // A fixed alarm is written in UTC: 16:45 in New York on daylight time is 20:45 UTC.
  EXPECT_NE(text.find("TRIGGER;VALUE=DATE-TIME:20250314T204500Z"), std::string::npos);

  // The same record from a fresh store reading the files.
  open();
  EXPECT_EQ(std::get<ReminderRecord>(*store_->calendarItem(saved.identifier)), saved);
}

// Saves the same two items again and again with different alarm lists, since order is most easily
// lost when some alarms are already in the file and others are new.
TEST_F(VdirCalendarStoreTest, AlarmsReadBackInTheOrderTheyWereSaved) {
  // An alarm kept from the file and a new one put before it: the saved order
  // holds, for reminders and events alike.
  CalendarAlarm leave{std::nullopt, 0, AlarmProximity::leave};
  CalendarAlarm early{std::nullopt, -1800, AlarmProximity::none};
  CalendarAlarm fixed{unixTime(kJune2At9NewYork - 3600), 0, AlarmProximity::none};
  // Each step builds on the file the last one left: a new alarm goes before a kept one, then
  // another comes first and the kept ones swap places, and at last one is dropped and the rest
  // swap again.
  const std::vector<CalendarAlarm> orders[] = {
      {leave}, {early, leave}, {fixed, leave, early}, {early, fixed}};
  CalendarInfo list = makeList("Reminders");
  ReminderRecord r = store_->saveReminder(reminder("Alarms", list.identifier));
  EventRecord e = store_->saveEvent(event("Alarms", kJune2At9NewYork, 3600), EventSpan::thisEvent);
  for (const std::vector<CalendarAlarm>& alarms : orders) {
    SCOPED_TRACE(alarms.size());
    // Both records keep the identifiers from their first save, so the saves below edit the same
    // items and make no new ones.
    r.alarms = alarms;
    e.alarms = alarms;
    EXPECT_EQ(store_->saveReminder(r).alarms, alarms);
    EXPECT_EQ(store_->saveEvent(e, EventSpan::thisEvent).alarms, alarms);
  }
  open();
  // The last list saved must be what the files hold, with its order intact.
  EXPECT_EQ(std::get<ReminderRecord>(*store_->calendarItem(r.identifier)).alarms, orders[3]);
  EXPECT_EQ(std::get<EventRecord>(*store_->calendarItem(e.identifier)).alarms, orders[3]);
}

TEST_F(VdirCalendarStoreTest, AUrlWithLineBreaksCannotBreakTheFile) {
  // Written raw, the line break would end the URL's line and the rest would
  // read as properties, or (here) end the file early so the item is lost.
  CalendarInfo list = makeList("Reminders");
  ReminderRecord r = reminder("Link", list.identifier);
  // Holds the pair CR LF, a lone LF, a tab and the DEL character, so more than one kind of control
  // character is covered.
  r.url = "https://example.com/a\r\nEND:VTODO\r\nEND:VCALENDAR\nX-INJECTED:1\tb\x7f";
  ReminderRecord saved = store_->saveReminder(r);
  // Control characters become percent escapes: CR is %0D, LF is %0A, tab is %09 and DEL is %7F.
  // Colons and the rest stay as they are, so an ordinary address is unaffected.
  const std::string encoded =
      "https://example.com/a%0D%0AEND:VTODO%0D%0AEND:VCALENDAR%0AX-INJECTED:1%09b%7F";
  EXPECT_EQ(saved.url, encoded);
  EventRecord e = event("Link", kJune2At9NewYork, 3600);
  e.url = r.url;
  // Events take the same encoding, and the returned record already shows it, so callers see what
  // the file holds and not what they passed in.
  EXPECT_EQ(store_->saveEvent(e, EventSpan::thisEvent).url, encoded);
  open();
  std::optional<CalendarItem> item = store_->calendarItem(saved.identifier);
  ASSERT_TRUE(item);
  EXPECT_EQ(std::get<ReminderRecord>(*item).url, encoded);
  // The words themselves still occur inside the encoded URL, after %0A. Only a line break right
  // before them would make them a property, so the search includes it.
  EXPECT_EQ(readText(*store_->fileOf(saved.identifier)).find("\nX-INJECTED"), std::string::npos);
}

// For each way of giving a due date, checks the components read back, the exact line in the file,
// and the instant that the due bound compares with.
TEST_F(VdirCalendarStoreTest, DueDatesAreWrittenAndReadAsTheirComponentsSay) {
  CalendarInfo list = makeList("Reminders");
  struct Case {
    const char* name;
    DueDateComponents due;
    const char* line;
    double instant;  // as the store's New York zone reads it
  };
  // The same wall time means different instants. A date alone counts from New York midnight and a
  // floating time as New York time. Berlin is still at UTC+1 on this day, so 16:45 there is 15:45
  // UTC, five hours before 16:45 in New York. The last case also carries seconds, and UTC is
  // written with a Z instead of a TZID.
  const Case cases[] = {
      {"date only",
       {2025, 3, 14, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       "DUE;VALUE=DATE:20250314",
       kMarch14MidnightNewYork},
      {"floating",
       {2025, 3, 14, 16, 45, std::nullopt, std::nullopt},
       "DUE:20250314T164500",
       kMarch14At1645NewYork},
      {"zoned",
       {2025, 3, 14, 16, 45, std::nullopt, "Europe/Berlin"},
       "DUE;TZID=Europe/Berlin:20250314T164500",
       1741967100},
      {"UTC", {2025, 3, 14, 16, 45, 30, "UTC"}, "DUE:20250314T164530Z", 1741970730},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReminderRecord r = reminder(c.name, list.identifier);
    r.dueDateComponents = c.due;
    ReminderRecord saved = store_->saveReminder(r);
    EXPECT_EQ(saved.dueDateComponents, c.due);
    // The line end is part of the search. Without it, a floating time would also match a line that
    // goes on with a Z.
    EXPECT_NE(readText(*store_->fileOf(saved.identifier)).find(std::string(c.line) + "\r\n"),
              std::string::npos);
    // The due instant decides the bound: due strictly before the end.
    auto titles = [&](double end) {
      std::vector<std::string> out;
      for (const ReminderRecord& x : store_->incompleteReminders(unixTime(end), std::nullopt)) {
        out.push_back(x.title);
      }
      return out;
    };
    // One second past the due instant includes the reminder, while a bound exactly on it does not.
    // Together the two checks fix the instant to the second.
    std::vector<std::string> after = titles(c.instant + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), c.name), 1);
    std::vector<std::string> atInstant = titles(c.instant);
    EXPECT_EQ(std::count(atInstant.begin(), atInstant.end(), c.name), 0);
    // Leaves the list empty again, so the next case is asked about its own reminder alone.
    store_->removeReminder(saved.identifier);
  }
}

// A due bound answers what the whole reading answers of the open reminders
// due strictly before it, in the same (identifier) order, also after the
// reminders changed.
TEST_F(VdirCalendarStoreTest, ABoundedReadingIsTheWholeReadingCutAtTheBound) {
  const CalendarInfo home = makeList("Home");
  const CalendarInfo work = makeList("Work");
  // Keeps the due instants outside the store, so that the expected answer does not depend on how
  // the store works out a due time.
  std::map<std::string, double> dueOf;  // by identifier
  // Saves a reminder and notes its due instant under the identifier the store gave it. Without a
  // day nothing is noted, which later marks it as undated. The first instant, 1740819600, is 1
  // March at 9:00 UTC, so day 2 adds 86400.
  const auto save = [&](const std::string& title, const CalendarInfo& list,
                        std::optional<int> day, bool completed = false) {
    ReminderRecord r = reminder(title, list.identifier);
    if (day)
      r.dueDateComponents = DueDateComponents{2025, 3, *day, 9, 0, std::nullopt, "UTC"};
    r.completed = completed;
    r = store_->saveReminder(r);
    if (day)
      dueOf[r.identifier] = 1740819600 + (*day - 1) * 86400.0;  // 9:00 UTC
    return r;
  };
  // Odd numbers go to Home and even ones to Work. Numbers 0, 4 and 8 get no due date; the others
  // fall on day 1 + i, which gives days 2, 3, 4, 6, 7, 8, 10, 11 and 12.
  for (int i = 0; i < 12; ++i) {
    save("r" + std::to_string(i), i % 2 ? home : work,
         i % 4 ? std::optional<int>(1 + i) : std::nullopt);
  }
  // Completed, yet due within most of the bounds: it must be left out of the bounded reading as it
  // is of the whole one.
  save("done", home, 2, true);
  const auto expectCut = [&](const std::string& when) {
    // At first nothing is due before day 1. Day 2 falls exactly on r1's due time and so leaves it
    // out, day 5 takes in days 2 to 4, and day 20 lies past them all.
    for (int day : {1, 2, 5, 9, 20}) {
      const double bound = 1740819600 + (day - 1) * 86400.0;  // day `day` at 9:00 UTC
      for (const auto& lists : {std::optional<std::vector<std::string>>{},
                                std::optional<std::vector<std::string>>{{home.identifier}}}) {
        std::vector<std::string> expected;
        for (const ReminderRecord& r : store_->incompleteReminders(std::nullopt, lists)) {
          // The contains() check has to come first: operator[] would insert a due time of 0 for an
          // undated reminder, which would then count as due before any bound.
          if (dueOf.contains(r.identifier) && dueOf[r.identifier] < bound)
            expected.push_back(r.title);
        }
        std::vector<std::string> cut;
        for (const ReminderRecord& r : store_->incompleteReminders(unixTime(bound), lists))
          cut.push_back(r.title);
        // Comparing vectors of titles also compares their order, so a reading sorted by due date
        // would fail here.
        EXPECT_EQ(cut, expected) << when << ", day " << day << (lists ? ", Home" : "");
      }
    }
  };
  expectCut("as saved");
  // Saved after the bounded readings above and then moved from 3 March to 1 March at 8:00, an hour
  // before the earliest bound. The day 1 reading was empty until now and has to pick it up.
  const ReminderRecord later = save("later", work, 3);
  ReminderRecord moved = later;
  moved.dueDateComponents = DueDateComponents{2025, 3, 1, 8, 0, std::nullopt, "UTC"};
  moved = store_->saveReminder(moved);
  // The edit kept the identifier, so this replaces the due time noted by the first save. Left as
  // it was, the expected list would be wrong for the bounds of days 1 and 2.
  dueOf[moved.identifier] = 1740816000;  // 1 March, 8:00 UTC
  expectCut("after a change");
}

// The bounded reading keeps the open reminders by due date between changes
// and moves only the items a change touched: after every kind of change it
// answers as a store that reads the folder afresh.
TEST_F(VdirCalendarStoreTest, ABoundedReadingFollowsEveryKindOfChange) {
  // The same store stays open throughout and is read after each step, so anything it keeps between
  // readings has to follow the change. Reopening it would defeat the test.
  const CalendarInfo home = makeList("Home");
  const CalendarInfo work = makeList("Work");
  const auto due = [](int day, int hour) {
    return DueDateComponents{2025, 3, day, hour, 0, std::nullopt, "UTC"};
  };
  // What a store that reads the folder afresh answers.
  const auto expectCut = [&](const std::string& when) {
    // Built anew on each call, so it holds nothing from an earlier step. It uses the same clock
    // and folder, which leaves the long-lived store's history as the only difference.
    const VdirCalendarStore fresh(
        testing::folderStoreOptions(folder_.path(), [this] { return unixTime(now_.load()); }));
    for (int day : {1, 2, 4, 6, 9, 20}) {
      // 1740787200 is midnight UTC on 1 March, so day 2 gives 2 March at 9:00 UTC.
      const Date bound = unixTime(1740787200 + (day - 1) * 86400.0 + 9 * 3600.0);  // 9:00 UTC
      for (const auto& lists : {std::optional<std::vector<std::string>>{},
                                std::optional<std::vector<std::string>>{{home.identifier}}}) {
        // Compares whole records in order, so an item in the right place with old contents fails
        // too.
        EXPECT_EQ(store_->incompleteReminders(bound, lists), fresh.incompleteReminders(bound, lists))
            << when << ", day " << day << (lists ? ", Home" : "");
      }
    }
  };
  std::vector<ReminderRecord> saved;
  // Every fifth reminder, starting with r0, has no due date. The hour is 8, 9 or 10, so reminders
  // fall before, on and after the 9:00 bounds: r1 is due on 2 March at 9:00, exactly the bound for
  // day 2, and must not be in it.
  for (int i = 0; i < 16; ++i) {
    ReminderRecord r = reminder("r" + std::to_string(i), (i % 2 ? home : work).identifier);
    if (i % 5 != 0)
      r.dueDateComponents = due(1 + i % 8, 8 + i % 3);  // several on one instant
    saved.push_back(store_->saveReminder(r));
  }
  expectCut("as saved");
  ReminderRecord r = saved[3];
  // r3 goes from 4 March at 8:00 to before the earliest bound.
  r.dueDateComponents = due(1, 7);
  saved[3] = store_->saveReminder(r);
  expectCut("a due date moved earlier");
  r = saved[4];
  // r4 goes from 5 March to 15 March, so only the bound for day 20 still takes it in.
  r.dueDateComponents = due(15, 9);
  saved[4] = store_->saveReminder(r);
  expectCut("a due date moved later");
  r = saved[6];
  // r6 keeps its due date while completed, so it has to leave the answer for its state alone and
  // come back to the same place in the next step.
  r.completed = true;
  saved[6] = store_->saveReminder(r);
  expectCut("one completed");
  r = saved[6];
  r.completed = false;
  saved[6] = store_->saveReminder(r);
  expectCut("completed no more");
  r = saved[7];
  // Two changes are made before the next reading, so one reading has to take in both: r7 loses its
  // due date and r0, which had none, gets one.
  r.dueDateComponents.reset();
  saved[7] = store_->saveReminder(r);
  r = saved[0];
  r.dueDateComponents = due(2, 8);
  saved[0] = store_->saveReminder(r);
  expectCut("a due date dropped, another given");
  // r9 is due on 2 March at 8:00 (day 1 + 9 % 8, hour 8 + 9 % 3), the same instant r0 was just
  // given. The removal must take out r9 and leave r0.
  store_->removeReminder(saved[9].identifier);
  expectCut("one removed");
  r = saved[11];
  // Picks whichever list the reminder is not in. Its due time stays the same, so only the readings
  // limited to Home change their answer.
  r.calendarIdentifier = home.identifier == r.calendarIdentifier ? work.identifier
                                                                 : home.identifier;
  saved[11] = store_->saveReminder(r);
  expectCut("one moved to the other list");
  // Another program's changes: a file added, one edited, one removed.
  const fs::path homeFolder = folder_.path() / home.identifier;
  // Written straight into the list's folder, without the store. The due time is 3 March at 8:00
  // UTC, so the bounds from day 4 on take it in.
  writeText(homeFolder / "other.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\nBEGIN:VTODO\r\nUID:other-1\r\n"
            "SUMMARY:Other\r\nDUE:20250303T080000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  expectCut("another program's file added");
  // The file is overwritten in place and the due time moves to 5 March at 10:00, so the answer for
  // day 4 loses it while day 6 keeps it.
  writeText(homeFolder / "other.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\nBEGIN:VTODO\r\nUID:other-1\r\n"
            "SUMMARY:Other, edited\r\nDUE:20250305T100000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  expectCut("another program's file edited");  // another size: told apart at once
  // The store only supplies the path; the file is deleted behind its back.
  fs::remove(*store_->fileOf(saved[13].identifier));
  expectCut("another program removed a file");
  // Two stores that both answered nothing would agree in every comparison above. This makes sure
  // there was something to compare, with 9 March at 9:00 UTC as the bound.
  EXPECT_FALSE(store_->incompleteReminders(unixTime(1741510800), std::nullopt).empty());
}

// Takes one reminder through completed, reopened and completed again, with the clock moved in
// between, then gives it a completion date by hand.
TEST_F(VdirCalendarStoreTest, CompletionIsWrittenWhenTickedAndLeavesNoTraceWhenReopened) {
  CalendarInfo list = makeList("Reminders");
  ReminderRecord r = store_->saveReminder(reminder("Water plants", list.identifier));
  EXPECT_FALSE(r.completionDate);

  r.completed = true;
  ReminderRecord done = store_->saveReminder(r);
  EXPECT_TRUE(done.completed);
  EXPECT_EQ(done.completionDate, unixTime(1741608000));  // stamped with now
  std::string text = readText(*store_->fileOf(r.identifier));
  EXPECT_NE(text.find("STATUS:COMPLETED\r\n"), std::string::npos);
  EXPECT_NE(text.find("COMPLETED:20250310T120000Z\r\n"), std::string::npos);

  // The record still carries the completion date from the save before; only the flag is cleared.
  // The store must go by the flag and drop the date.
  done.completed = false;
  ReminderRecord reopened = store_->saveReminder(done);
  EXPECT_FALSE(reopened.completed);
  EXPECT_EQ(reopened.completionDate, std::nullopt);
  // The search below includes the colon, which keeps it to the property of that name: a status
  // line has no colon after the word.
  text = readText(*store_->fileOf(r.identifier));
  EXPECT_NE(text.find("STATUS:NEEDS-ACTION\r\n"), std::string::npos);
  // Nothing of the completion: other clients would read the todo as done,
  // or as done once.
  EXPECT_EQ(text.find("COMPLETED:"), std::string::npos) << text;
  EXPECT_EQ(text.find("PERCENT-COMPLETE"), std::string::npos) << text;
  EXPECT_EQ(store_->incompleteReminders(std::nullopt, std::nullopt).size(), 1u);
  EXPECT_TRUE(store_->completedReminders(std::nullopt, std::nullopt, std::nullopt).empty());

  // Ticked off again a day later: completed then.
  now_ = 1741608000 + 86400;
  // The reopened record has no completion date, so the store stamps the moved clock and cannot
  // fall back on the first completion.
  reopened.completed = true;
  ReminderRecord again = store_->saveReminder(reopened);
  EXPECT_EQ(again.completionDate, unixTime(1741608000 + 86400));
  // The start of the range is the completion instant itself, so the lower bound is inclusive.
  EXPECT_EQ(
      store_->completedReminders(unixTime(1741608000 + 86400), std::nullopt, std::nullopt).size(),
      1u);
  // A one-second window around the first completion is empty: an item has one completion date, the
  // latest.
  EXPECT_TRUE(
      store_->completedReminders(unixTime(1741608000), unixTime(1741608001), std::nullopt).empty());
  EXPECT_TRUE(store_->incompleteReminders(std::nullopt, std::nullopt).empty());

  // A completion date the caller sets is written as given.
  again.completionDate = unixTime(1741000000);
  EXPECT_EQ(store_->saveReminder(again).completionDate, unixTime(1741000000));
}

// Renames and moves a reminder in a single save. The store's identifier has to survive both, since
// callers hold on to it.
TEST_F(VdirCalendarStoreTest, IdentifierStaysAcrossEditsAndMovesBetweenLists) {
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  ReminderRecord r = store_->saveReminder(reminder("Book", home.identifier));
  // Taken before the move, as fileOf() gives the new path afterwards.
  fs::path before = *store_->fileOf(r.identifier);

  r.title = "Book tickets";
  r.calendarIdentifier = work.identifier;
  ReminderRecord moved = store_->saveReminder(r);
  EXPECT_EQ(moved.identifier, r.identifier);
  EXPECT_EQ(moved.externalIdentifier, r.externalIdentifier);
  EXPECT_EQ(moved.calendarIdentifier, work.identifier);
  EXPECT_FALSE(fs::exists(before));
  EXPECT_EQ(store_->fileOf(r.identifier)->parent_path(), folder_.path() / work.identifier);
  // Exactly one file is left, so the move neither kept a copy in the old list nor wrote the item
  // twice.
  EXPECT_EQ(icsFiles().size(), 1u);
  EXPECT_EQ(store_->incompleteReminders(std::nullopt, std::vector{home.identifier}).size(), 0u);
  EXPECT_EQ(store_->incompleteReminders(std::nullopt, std::vector{work.identifier}).size(), 1u);

  open();
  EXPECT_EQ(std::get<ReminderRecord>(*store_->calendarItem(r.identifier)).title, "Book tickets");
}

// Covers lookups that must fail: an identifier nobody has, and one that exists but belongs to the
// other kind of item.
TEST_F(VdirCalendarStoreTest, UnknownIdentifiersAndWrongKindsAreNotFound) {
  CalendarInfo list = makeList("Reminders");
  ReminderRecord r = store_->saveReminder(reminder("x", list.identifier));
  EventRecord e = store_->saveEvent(event("y", kJune2At9NewYork, 3600), EventSpan::thisEvent);
  // Returns the code of the error thrown. If nothing is thrown it returns io, which none of the
  // checks below expects, so a call that wrongly succeeds fails the test.
  auto code = [](auto&& f) {
    try {
      f();
    } catch (const CalendarStoreError& err) {
      return err.code();
    }
    return CalendarStoreErrorCode::io;
  };
  EXPECT_EQ(code([&] { store_->removeReminder(e.identifier); }), CalendarStoreErrorCode::notFound);
  EXPECT_EQ(code([&] { store_->removeReminder("missing"); }), CalendarStoreErrorCode::notFound);
  // An event record that carries the reminder's identifier: the kind has to match, not just the
  // identifier.
  EventRecord asEvent = e;
  asEvent.identifier = r.identifier;
  EXPECT_EQ(code([&] { store_->removeEvent(asEvent, EventSpan::thisEvent); }),
            CalendarStoreErrorCode::notFound);
  // A record with an identifier is an edit. When the identifier is unknown the save is refused and
  // does not fall back to making a new item.
  ReminderRecord ghost = r;
  ghost.identifier = "missing";
  EXPECT_EQ(code([&] { store_->saveReminder(ghost); }), CalendarStoreErrorCode::notFound);
  // The reminder and the event are both still there, so the refused calls neither removed nor
  // added a file.
  EXPECT_EQ(icsFiles().size(), 2u);
}

TEST_F(VdirCalendarStoreTest, EventsInARangeIncludeOverlapsAndAllDayEvents) {
  EventRecord timed =
      store_->saveEvent(event("Dentist", kJune2At9NewYork, 3600), EventSpan::thisEvent);
  // event() sets no time zone; the store has filled in its own.
  EXPECT_EQ(timed.timeZone, "America/New_York");
  // Starts at midnight on 4 June in New York (1 June plus three days) and lasts one day.
  EventRecord allDay = event("Holiday", kJune1NewYork + 3 * 86400, 86400);
  allDay.allDay = true;
  allDay.location = "  Beach ";
  allDay = store_->saveEvent(allDay, EventSpan::thisEvent);
  EXPECT_EQ(allDay.startDate, unixTime(kJune1NewYork + 3 * 86400));
  EXPECT_EQ(allDay.endDate, unixTime(kJune1NewYork + 4 * 86400));
  // The spaces at both ends are kept, so text is stored without trimming.
  EXPECT_EQ(allDay.location, "  Beach ");
  std::string text = readText(*store_->fileOf(allDay.identifier));
  // The end date of an all-day event is exclusive, so one day on 4 June ends on 5 June.
  EXPECT_NE(text.find("DTSTART;VALUE=DATE:20250604\r\nDTEND;VALUE=DATE:20250605\r\n"),
            std::string::npos);

  std::vector<EventRecord> june =
      store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork), std::nullopt);
  ASSERT_EQ(june.size(), 2u);
  EXPECT_EQ(june[0].title, "Dentist");
  EXPECT_EQ(june[1].title, "Holiday");
  // Overlapping the start of a range counts; ending exactly at its start does not.
  EXPECT_EQ(store_->events(unixTime(kJune2At9NewYork + 1800), unixTime(kJuly1NewYork), std::nullopt)
                .size(),
            2u);
  // The dentist runs from 9:00 to 10:00 and the range from 10:00 to 11:00. They touch without
  // overlapping, and the holiday is two days later.
  EXPECT_EQ(store_
                ->events(unixTime(kJune2At9NewYork + 3600), unixTime(kJune2At9NewYork + 7200),
                         std::nullopt)
                .size(),
            0u);
  // A filter naming a calendar that does not exist gives an empty answer; it neither throws nor
  // counts as no filter.
  EXPECT_TRUE(store_
                  ->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork),
                           std::vector<std::string>{"x/y"})
                  .empty());
}

// On the night clocks go back, 1:00 to 2:00 comes twice; a time in the
// second of those hours is written so that it reads back as that instant.
TEST_F(VdirCalendarStoreTest, TimesInTheHourAClockChangeRepeatsReadBackAsSaved) {
  constexpr double kFirstOneThirty = 1825565400;  // 2027-11-07 01:30 EDT (05:30 UTC)
  struct Case {
    const char* title;
    double start;
    double seconds;
    const char* startLine;
    const char* endLine;
  };
  // A repeated local time is read as the first of the two, so the second has to be written in UTC.
  // The first case ends an hour after 01:30 EDT, at 06:30 UTC, which is 01:30 again. The second
  // starts there and ends at 02:00, a time that comes once, so its end is local again. The third
  // ends at the first 01:00 and stays local throughout.
  const Case cases[] = {
      {"Late sync", kFirstOneThirty, 3600, "DTSTART;TZID=America/New_York:20271107T013000\r\n",
       "DTEND:20271107T063000Z\r\n"},
      {"Second half hour", kFirstOneThirty + 3600, 1800, "DTSTART:20271107T063000Z\r\n",
       "DTEND;TZID=America/New_York:20271107T020000\r\n"},
      {"Before the change", kFirstOneThirty - 3600, 1800,
       "DTSTART;TZID=America/New_York:20271107T003000\r\n",
       "DTEND;TZID=America/New_York:20271107T010000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const EventRecord saved =
        store_->saveEvent(event(c.title, c.start, c.seconds), EventSpan::thisEvent);
    const std::string text = readText(*store_->fileOf(saved.identifier));
    EXPECT_NE(text.find(c.startLine), std::string::npos) << text;
    EXPECT_NE(text.find(c.endLine), std::string::npos) << text;
    // Reopened in each case, so the instants below come from parsing the lines just checked.
    open();
    const std::optional<CalendarItem> read = store_->calendarItem(saved.identifier);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<EventRecord>(*read).startDate, unixTime(c.start));
    EXPECT_EQ(std::get<EventRecord>(*read).endDate, unixTime(c.start + c.seconds));
  }
}

// The events are kept arranged between changes and only the items a change
// touched move: after every kind of change a reading answers as a store
// that reads the folder afresh.
TEST_F(VdirCalendarStoreTest, AnEventReadingFollowsEveryKindOfChange) {
  // A second event calendar, so that filtering by calendar and moving between calendars can be
  // tested.
  CalendarInfo trips;
  trips.title = "Trips";
  trips.entityType = EntityType::event;
  trips.sourceIdentifier = "local";
  trips = store_->saveCalendar(trips);
  const std::string home = store_->defaultCalendarForNewEvents()->identifier;
  // Compares the long-lived store with one that has just read the folder, once over ranges of
  // dates and once by identifier. A stale arrangement in the first shows as a difference.
  const auto expectSame = [&](const std::string& when) {
    const VdirCalendarStore fresh(
        testing::folderStoreOptions(folder_.path(), [this] { return unixTime(now_.load()); }));
    // A week, a single day (10 June) and the whole month. The single day matters for events that
    // start earlier and reach into it.
    const std::vector<std::pair<double, double>> ranges = {
        {kJune1NewYork, kJune1NewYork + 7 * 86400.0},
        {kJune1NewYork + 9 * 86400.0, kJune1NewYork + 10 * 86400.0},
        {kJune1NewYork, kJuly1NewYork}};
    for (const auto& [from, to] : ranges) {
      for (const auto& lists : {std::optional<std::vector<std::string>>{},
                                std::optional<std::vector<std::string>>{{trips.identifier}}}) {
        EXPECT_EQ(store_->events(unixTime(from), unixTime(to), lists),
                  fresh.events(unixTime(from), unixTime(to), lists))
            << when << ", from " << from << (lists ? ", Trips" : "");
      }
    }
    // Occurrences of a series share one identifier, so this list holds repeats, and eventsOf() is
    // asked with them in it.
    std::vector<std::string> ids;
    for (const EventRecord& e :
         fresh.events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork), std::nullopt)) {
      ids.push_back(e.identifier);
    }
    EXPECT_EQ(store_->eventsOf(ids, unixTime(kJune1NewYork), unixTime(kJuly1NewYork)),
              fresh.eventsOf(ids, unixTime(kJune1NewYork), unixTime(kJuly1NewYork)))
        << when;
  };
  std::vector<EventRecord> saved;
  // Starts repeat after nine days, so e0 and e9, e1 and e10 and so on begin at the same time and
  // the order among equals is compared too. Every third event, beginning with e0, goes to Trips.
  for (int i = 0; i < 14; ++i) {
    EventRecord e = event("e" + std::to_string(i), kJune1NewYork + (i % 9) * 86400.0 + 9 * 3600,
                          3600);
    if (i % 3 == 0)
      e.calendarIdentifier = trips.identifier;
    if (i == 12)
      e.recurrenceRules = {"FREQ=WEEKLY"};
    if (i == 13)
      e.recurrenceRules = {"FREQ=MINUTELY;INTERVAL=30;COUNT=20"};  // many a day
    saved.push_back(store_->saveEvent(e, EventSpan::thisEvent));
  }
  expectSame("as saved");
  // Edits a copy of the saved record and keeps what the store returns, so the next edit of the
  // same event starts from its current state.
  const auto edit = [&](size_t i, const std::function<void(EventRecord&)>& change,
                        const std::string& when) {
    EventRecord e = saved[i];
    change(e);
    saved[i] = store_->saveEvent(e, EventSpan::thisEvent);
    expectSame(when);
  };
  const auto shift = [](EventRecord& e, double seconds) {
    e.startDate = e.startDate.adding(seconds);
    e.endDate = e.endDate.adding(seconds);
  };
  // From 2 June to 1 June, where e0 and e9 already start at the same time.
  edit(1, [&](EventRecord& e) { shift(e, -86400); }, "moved earlier");
  // From 3 June to 8 June at 9:00, just past the end of the one-week range, so that range has to
  // lose it.
  edit(2, [&](EventRecord& e) { shift(e, 5 * 86400); }, "moved later");
  // Now runs from 5 June to 15 June. It starts well before the 10 June range but overlaps it, so a
  // search by start time alone would miss it.
  edit(4, [](EventRecord& e) { e.endDate = e.startDate.adding(10 * 86400); }, "made long");
  edit(4, [](EventRecord& e) { e.endDate = e.startDate.adding(3600); }, "short again");
  // Repeats from 6 June to 10 June; the fifth occurrence is the one that falls in the single-day
  // range.
  edit(5, [](EventRecord& e) { e.recurrenceRules = {"FREQ=DAILY;COUNT=5"}; }, "made repeating");
  edit(5, [](EventRecord& e) { e.recurrenceRules.clear(); }, "repeating no more");
  edit(7, [&](EventRecord& e) { e.calendarIdentifier = trips.identifier; }, "moved calendar");
  // Takes over the times of e0, which e9 and the moved e1 share, so four events now begin
  // together.
  edit(8, [&](EventRecord& e) { e.startDate = saved[0].startDate; e.endDate = saved[0].endDate; },
       "on another's start");
  // e10 was the last event still starting on 2 June at 9:00, as e1 has moved away.
  store_->removeEvent(saved[10], EventSpan::thisEvent);
  expectSame("one removed");
  // Another program's changes: a file added, one edited, one removed.
  const fs::path dir = folder_.path() / home;
  // Writes the same file each time with a new start and title. It gives a DURATION instead of an
  // end, a form the store must read too.
  const auto external = [&](const std::string& start, const std::string& title) {
    writeText(dir / "other.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\nBEGIN:VEVENT\r\nUID:other-1\r\n"
              "DTSTART;TZID=America/New_York:" + start + "\r\nDURATION:PT1H\r\nSUMMARY:" + title +
                  "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  };
  external("20250603T090000", "Other");
  expectSame("another program's file added");
  // Moves from 3 June to 10 June, out of the week and into the single-day range.
  external("20250610T090000", "Other, edited");  // another size: told apart at once
  expectSame("another program's file edited");
  fs::remove(*store_->fileOf(saved[11].identifier));
  expectSame("another program removed a file");
}

// Takes one weekly series through a removal, a changed occurrence and a cut. The steps build on
// each other: each uses records read before it and the file left by the one before.
TEST_F(VdirCalendarStoreTest, RepeatingEventGivesEachOccurrenceAndEditsOneAtATime) {
  EventRecord weekly = event("Standup", kJune2At9NewYork, 1800);
  weekly.recurrenceRules = {"FREQ=WEEKLY;COUNT=5"};
  weekly = store_->saveEvent(weekly, EventSpan::thisEvent);
  EXPECT_TRUE(weekly.hasRecurrenceRules);

  std::vector<EventRecord> all =
      store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork + kWeek), std::nullopt);
  // Weekly from 2 June, the fifth falls on 30 June. The range reaches a week into July, so an
  // occurrence too many would show.
  ASSERT_EQ(all.size(), 5u);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].identifier, weekly.identifier);
    EXPECT_EQ(all[i].startDate, unixTime(kJune2At9NewYork + kWeek * static_cast<double>(i)));
    // An occurrence that was not moved has its own start as its occurrence date.
    EXPECT_EQ(all[i].occurrenceDate, all[i].startDate);
    EXPECT_EQ(all[i].endDate, all[i].startDate.adding(1800));
  }

  // Remove the second occurrence only.
  store_->removeEvent(all[1], EventSpan::thisEvent);
  // The removal is written as an exception in the series: second Monday, 9 June, at the series'
  // wall time. The rule itself still counts five.
  EXPECT_NE(readText(*store_->fileOf(weekly.identifier))
                .find("EXDATE;TZID=America/New_York:20250609T090000\r\n"),
            std::string::npos);
  // Move the third one an hour later and rename it.
  EventRecord third = all[2];
  third.title = "Standup (moved)";
  third.startDate = third.startDate.adding(3600);
  third.endDate = third.endDate.adding(3600);
  // The occurrence date in the record still names the original slot, which tells the store which
  // occurrence to change although the start has moved.
  EventRecord saved = store_->saveEvent(third, EventSpan::thisEvent);
  EXPECT_EQ(saved.identifier, weekly.identifier);
  EXPECT_EQ(saved.occurrenceDate, all[2].startDate);
  // The changed occurrence names the slot it replaces, 16 June at 9:00, and not its new time of
  // 10:00.
  EXPECT_NE(readText(*store_->fileOf(weekly.identifier))
                .find("RECURRENCE-ID;TZID=America/New_York:20250616T090000\r\n"),
            std::string::npos);

  std::vector<EventRecord> after =
      store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork + kWeek), std::nullopt);
  // Five less the one removed. The moved one keeps its place, since an hour is far less than the
  // week between occurrences.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].startDate, all[0].startDate);
  EXPECT_EQ(after[0].title, "Standup");
  EXPECT_EQ(after[1].title, "Standup (moved)");
  EXPECT_EQ(after[1].startDate, all[2].startDate.adding(3600));
  EXPECT_EQ(after[2].startDate, all[3].startDate);
  EXPECT_EQ(after[3].startDate, all[4].startDate);
  // The changed occurrence is kept in the series' own file, not in a second one.
  EXPECT_EQ(icsFiles().size(), 1u);

  // The removed occurrence, or a time between occurrences, is not found.
  for (Date missing : {all[1].startDate, all[0].startDate.adding(86400)}) {
    EventRecord ghost = all[0];
    // Only the occurrence date is changed while the start still names a real occurrence, so the
    // lookup has to go by the occurrence date.
    ghost.occurrenceDate = missing;
    try {
      store_->removeEvent(ghost, EventSpan::thisEvent);
      FAIL() << "removed an occurrence that does not exist";
    } catch (const CalendarStoreError& e) {
      EXPECT_EQ(e.code(), CalendarStoreErrorCode::notFound);
    }
  }

  // This and the future ones: the series ends before the fourth.
  store_->removeEvent(after[2], EventSpan::futureEvents);
  // Five occurrences, one removed earlier and two cut off here, leave two. The moved one lies
  // before the cut and has to keep its changes.
  std::vector<EventRecord> rest =
      store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork + kWeek), std::nullopt);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[1].title, "Standup (moved)");
}

// Reads a series written by another program, using forms that were not written through the store:
// a DURATION, several dates in one EXDATE line, and an RDATE.
TEST_F(VdirCalendarStoreTest, ExternalRepeatingEventWithExdateRdateAndUntil) {
  // The folder of the default event calendar: account, then calendar.
  fs::path dir = folder_.path() / "local" / "calendar";
  writeText(dir / "ext.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\nBEGIN:VEVENT\r\nUID:ext-1\r\n"
            "DTSTART;TZID=America/New_York:20250602T090000\r\nDURATION:PT1H\r\nSUMMARY:Gym\r\n"
            "RRULE:FREQ=DAILY;UNTIL=20250606T130000Z\r\n"
            "EXDATE;TZID=America/New_York:20250603T090000,20250604T090000\r\n"
            "RDATE;TZID=America/New_York:20250610T180000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  std::vector<EventRecord> gym =
      store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork), std::nullopt);
  std::vector<double> starts;
  for (const EventRecord& e : gym) {
    starts.push_back(e.startDate.secondsSince1970());
    EXPECT_EQ(e.endDate.secondsSince(e.startDate), 3600);
  }
  // The rule gives 2 to 6 June, because UNTIL is inclusive and 13:00 UTC is 9:00 in New York.
  // Without the 3rd and 4th, the 2nd, 5th and 6th remain. RDATE adds 10 June at 18:00, which is 8
  // days and 9 hours after the first start.
  EXPECT_EQ(starts, (std::vector<double>{kJune2At9NewYork, kJune2At9NewYork + 3 * 86400,
                                         kJune2At9NewYork + 4 * 86400,
                                         kJune2At9NewYork + 8 * 86400 + 9 * 3600}));
}

// Some programs write no CREATED line; the stamp every component carries
// tells when a file nobody edited since was made. An edit stamps the file
// anew and keeps the old stamp as its CREATED line.
TEST_F(VdirCalendarStoreTest, AnItemsCreationIsItsStampWhenTheFileTellsNoCreationTimeAndEditsKeepIt) {
  struct Case {
    std::string lines;
    std::optional<double> created;
  };
  // A stamp alone gives the creation time, a CREATED line wins over the stamp, and with neither
  // the time is empty instead of made up. The lines are put into the event as they stand, just
  // after its UID.
  const std::vector<Case> cases = {
      {"DTSTAMP:20250301T100000Z\r\n", 1740823200},
      {"DTSTAMP:20250301T100000Z\r\nCREATED:20250201T100000Z\r\n", 1738404000},
      {"", std::nullopt},
  };
  fs::path dir = folder_.path() / "local" / "calendar";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Files of earlier cases stay in the folder, so the number in the title is what tells this
    // case's event apart.
    const std::string title = "Stamped " + std::to_string(++n);
    writeText(dir / ("stamped-" + std::to_string(n) + ".ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\nBEGIN:VEVENT\r\nUID:stamped-" +
                  std::to_string(n) + "\r\n" + c.lines +
                  "DTSTART:20250602T130000Z\r\nDTEND:20250602T140000Z\r\nSUMMARY:" + title +
                  "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Found by its title, as the store chooses the identifier and the test cannot know it
    // beforehand.
    std::optional<EventRecord> found;
    for (const EventRecord& e :
         store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork), std::nullopt)) {
      if (e.title == title)
        found = e;
    }
    ASSERT_TRUE(found);
    if (c.created) {
      ASSERT_TRUE(found->creationDate);
      EXPECT_EQ(found->creationDate->secondsSince1970(), *c.created);
    } else {
      EXPECT_FALSE(found->creationDate);
    }
    EventRecord renamed = *found;
    renamed.title += " again";
    store_->saveEvent(renamed, EventSpan::thisEvent);
    open();  // read back from the file
    // The identifier was read before the store was reopened and still finds the item, so it does
    // not depend on one running store.
    const std::optional<CalendarItem> reread = store_->calendarItem(found->identifier);
    ASSERT_TRUE(reread);
    const EventRecord& edited = std::get<EventRecord>(*reread);
    EXPECT_EQ(edited.title, renamed.title);
    // For the case with no time in the file, nothing is asked of the creation date after the edit.
    if (c.created) {
      ASSERT_TRUE(edited.creationDate);
      EXPECT_EQ(edited.creationDate->secondsSince1970(), *c.created);
    }
  }
}

// The good reminder sits in the same folder as the bad files, so the test also shows that one
// unreadable file does not hide its neighbours.
TEST_F(VdirCalendarStoreTest, MalformedFilesAreSkippedWithOneLogLineAndLeftUntouched) {
  // Declared first, so it captures what the store logs from here to the end of the test.
  ScopedLogCapture logs;
  CalendarInfo list = makeList("Reminders");
  ReminderRecord good = store_->saveReminder(reminder("Good", list.identifier));
  fs::path dir = folder_.path() / list.identifier;
  const std::pair<const char*, const char*> bad[] = {
      {"garbage.ics", "this is not a calendar\n"},
      {"empty.ics", ""},
      {"noitems.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"},
      {"baddate.ics",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:b\r\nDUE:tomorrow\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
  };
  for (const auto& [name, text] : bad) {
    writeText(dir / name, text);
  }
  // This local variable hides the fixture's open() for the rest of the test.
  std::vector<ReminderRecord> open = store_->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].identifier, good.identifier);
  // Asking again does not log again.
  store_->incompleteReminders(std::nullopt, std::nullopt);
  for (const auto& [name, text] : bad) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readText(dir / name), text);
    // Counts the log lines that mention the file. There must be exactly one after two readings:
    // none would hide the problem from the user, and one per reading would fill the log.
    size_t lines = 0;
    for (const std::string& line : logs.lines()) {
      lines += line.find(name) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u);
  }
}

// The folder is checked by listing it, because an extra file that the store ignores would not show
// in its answers.
TEST_F(VdirCalendarStoreTest, WritesLeaveNoTemporaryFilesAndLeftoversAreNotItems) {
  CalendarInfo list = makeList("Reminders");
  fs::path dir = folder_.path() / list.identifier;
  // What a crash in the middle of a write leaves: a half-written temporary file.
  writeText(dir / ".A.ics.tmp-1234", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:A\r\nSUMMARY:half");
  writeText(dir / ".hidden.ics",
            "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:H\r\nEND:VTODO\r\n"
            "END:VCALENDAR\r\n");
  // Starts before the first reading below. Dot files are passed over silently, unlike malformed
  // ones, which get a log line.
  ScopedLogCapture logs;
  // Saving twice covers both kinds of write: making a new file and replacing an existing one.
  ReminderRecord r = store_->saveReminder(reminder("Saved", list.identifier));
  r.title = "Saved again";
  store_->saveReminder(r);
  std::vector<ReminderRecord> open = store_->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Saved again");
  EXPECT_TRUE(logs.lines().empty());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The two leftovers are still there, and nothing was added but the item's file, named after its
  // UID. The sorted list expects that name between the dot files and "color", which holds for a
  // UID that begins with a digit or an upper-case letter.
  EXPECT_EQ(names,
            (std::vector<std::string>{".A.ics.tmp-1234", ".hidden.ics",
                                      r.externalIdentifier + ".ics", "color", "displayname"}));
}

// Another program's data must outlive an edit made here, even where this store has no field for
// it.
TEST_F(VdirCalendarStoreTest, UnknownPropertiesAndComponentsSurviveOurEdits) {
  CalendarInfo list = makeList("Reminders");
  fs::path file = folder_.path() / list.identifier / "other.ics";
  writeText(file,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//App//EN\r\nX-WR-CALNAME:Mine\r\n"
            "BEGIN:VTIMEZONE\r\nTZID:Custom/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
            "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
            "BEGIN:VTODO\r\nUID:other-1\r\nSUMMARY;LANGUAGE=de:Milch\r\n"
            "DUE;TZID=Custom/Zone:20250314T100000\r\n"
            "X-OTHER-FLAG;X-P=1:yes\r\nCATEGORIES:a,b\r\nGEO:1.5;2.5\r\n"
            "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT5M\r\nX-ALARM-ID:42\r\nEND:VALARM\r\n"
            "BEGIN:VLOCATION\r\nNAME:Shop\r\nEND:VLOCATION\r\nEND:VTODO\r\n"
            "BEGIN:X-OTHER-THING\r\nA:1\r\nEND:X-OTHER-THING\r\nEND:VCALENDAR\r\n");
  std::vector<ReminderRecord> open = store_->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  ReminderRecord r = open[0];
  EXPECT_EQ(r.title, "Milch");
  EXPECT_EQ(r.externalIdentifier, "other-1");
  ASSERT_EQ(r.alarms.size(), 1u);
  // -PT5M is five minutes before, 5 * 60 = 300 seconds, with a negative sign.
  EXPECT_EQ(r.alarms[0].relativeOffset, -300);
  // Only the title and the priority change, so the other lines checked below have no reason to
  // differ.
  r.title = "Hafermilch";
  r.priority = 1;
  store_->saveReminder(r);

  // SUMMARY is both changed and kept: the value is new, but its LANGUAGE parameter stays. PRIORITY
  // is added where there was none.
  std::string text = readText(file);
  for (const char* kept : {"PRODID:-//Other//App//EN\r\n", "X-WR-CALNAME:Mine\r\n",
                           "TZID:Custom/Zone\r\n", "DUE;TZID=Custom/Zone:20250314T100000\r\n",
                           "X-OTHER-FLAG;X-P=1:yes\r\n", "CATEGORIES:a,b\r\n", "GEO:1.5;2.5\r\n",
                           "X-ALARM-ID:42\r\n", "BEGIN:VLOCATION\r\nNAME:Shop\r\nEND:VLOCATION\r\n",
                           "BEGIN:X-OTHER-THING\r\nA:1\r\nEND:X-OTHER-THING\r\n",
                           "SUMMARY;LANGUAGE=de:Hafermilch\r\n", "PRIORITY:1\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  // Our rewrite keeps the file's permissions.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  r.title = "Hafermilch 2";
  store_->saveReminder(r);
  // The permissions were narrowed to the owner before the save. A rewrite that puts a new file in
  // place has to carry them over, or a private file could become readable to others.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The file's own zone (UTC+2) gives the due instant.
  std::vector<ReminderRecord> due =
      store_->incompleteReminders(unixTime(1741939200 + 1), std::nullopt);
  EXPECT_EQ(due.size(), 1u);
}

// Compares the other files by content, so a removal that rewrites or damages a neighbour fails as
// well.
TEST_F(VdirCalendarStoreTest, RemovalDeletesExactlyOneFile) {
  CalendarInfo list = makeList("Reminders");
  std::vector<ReminderRecord> saved;
  for (const char* title : {"a", "b", "c"}) {
    saved.push_back(store_->saveReminder(reminder(title, list.identifier)));
  }
  EventRecord e = store_->saveEvent(event("e", kJune2At9NewYork, 60), EventSpan::thisEvent);
  std::vector<fs::path> before = icsFiles();
  // Contents as they were before the removal, by path. The comparison below is byte for byte.
  std::map<fs::path, std::string> contents;
  for (const fs::path& p : before) {
    contents[p] = readText(p);
  }
  fs::path removed = *store_->fileOf(saved[1].identifier);
  store_->removeReminder(saved[1].identifier);
  std::vector<fs::path> after = icsFiles();
  ASSERT_EQ(after.size(), before.size() - 1);
  for (const fs::path& p : after) {
    EXPECT_NE(p, removed);
    EXPECT_EQ(readText(p), contents[p]);
  }
  store_->removeEvent(e, EventSpan::thisEvent);
  // Four files at first, less the reminder and the event.
  EXPECT_EQ(icsFiles().size(), before.size() - 2);
  EXPECT_FALSE(store_->calendarItem(e.identifier));
}

// When several items share a file, removing or moving one cannot simply delete or rename the file.
// It has to be rewritten without that item.
TEST_F(VdirCalendarStoreTest, AFileWithTwoItemsKeepsTheOtherOnRemovalAndMove) {
  CalendarInfo home = makeList("Home");
  CalendarInfo work = makeList("Work");
  fs::path shared = folder_.path() / home.identifier / "shared.ics";
  writeText(shared,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\nX-KEEP:1\r\n"
            "BEGIN:VTODO\r\nUID:one\r\nSUMMARY:One\r\nX-ONE:a\r\nEND:VTODO\r\n"
            "BEGIN:VTODO\r\nUID:two\r\nSUMMARY:Two\r\nX-TWO:b\r\nEND:VTODO\r\n"
            "BEGIN:VTODO\r\nUID:three\r\nSUMMARY:Three\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  // Keeps the records as first read. Their identifiers are used after the file has been rewritten,
  // so they must not depend on an item's place in the file.
  std::map<std::string, ReminderRecord> byTitle;
  for (const ReminderRecord& r : store_->incompleteReminders(std::nullopt, std::nullopt)) {
    byTitle[r.title] = r;
  }
  ASSERT_EQ(byTitle.size(), 3u);

  // Removing one rewrites the file without it; the others stay whole.
  store_->removeReminder(byTitle["One"].identifier);
  std::string text = readText(shared);
  EXPECT_EQ(text.find("UID:one"), std::string::npos);
  for (const char* kept : {"X-KEEP:1\r\n", "UID:two\r\n", "X-TWO:b\r\n", "UID:three\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }

  // Moving one to another list takes only it, with its own properties.
  ReminderRecord two = byTitle["Two"];
  two.calendarIdentifier = work.identifier;
  // Takes the item out of the shared file and gives it a file of its own in the other list, under
  // the same identifier.
  ReminderRecord moved = store_->saveReminder(two);
  EXPECT_EQ(moved.identifier, two.identifier);
  EXPECT_EQ(moved.calendarIdentifier, work.identifier);
  fs::path movedFile = *store_->fileOf(moved.identifier);
  EXPECT_EQ(movedFile.parent_path(), folder_.path() / work.identifier);
  std::string movedText = readText(movedFile);
  EXPECT_NE(movedText.find("X-TWO:b\r\n"), std::string::npos);
  EXPECT_EQ(movedText.find("UID:three"), std::string::npos);
  text = readText(shared);
  EXPECT_EQ(text.find("UID:two"), std::string::npos);
  EXPECT_NE(text.find("UID:three\r\n"), std::string::npos);

  std::vector<std::string> titles;
  for (const ReminderRecord& r : store_->incompleteReminders(std::nullopt, std::nullopt)) {
    titles.push_back(r.title);
  }
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Three", "Two"}));
  // Three's file was rewritten twice without it being touched, and its first identifier still
  // finds it.
  EXPECT_EQ(std::get<ReminderRecord>(*store_->calendarItem(byTitle["Three"].identifier)).title,
            "Three");
}

// Both series begin about a year and a half before the range that is read, so an occurrence has to
// be worked out from the rule over a long gap without losing the rhythm.
TEST_F(VdirCalendarStoreTest, LongRunningSeriesKeepTheirRhythmAndWallTimeAcrossClockChanges) {
  fs::path dir = folder_.path() / "local" / "calendar";
  // Every other Monday at 09:00 New York since January 2024 (a Monday), and
  // every third day at 20:00 Berlin; both read in June 2025, after the
  // clocks went forward in March.
  writeText(dir / "series.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:other\r\n"
            "BEGIN:VEVENT\r\nUID:biweekly\r\nSUMMARY:Review\r\n"
            "DTSTART;TZID=America/New_York:20240101T090000\r\n"
            "DTEND;TZID=America/New_York:20240101T100000\r\n"
            "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:third-day\r\nSUMMARY:Run\r\n"
            "DTSTART;TZID=Europe/Berlin:20240101T200000\r\nDURATION:PT30M\r\n"
            "RRULE:FREQ=DAILY;INTERVAL=3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // The range is 1 to 15 June. The review after 2 June falls on the 16th, outside it, so one is
  // expected.
  std::vector<double> review;
  std::vector<double> run;
  for (const EventRecord& e : store_->events(unixTime(kJune1NewYork),
                                             unixTime(kJune1NewYork + 14 * 86400), std::nullopt)) {
    (e.title == "Review" ? review : run).push_back(e.startDate.secondsSince1970());
  }
  // 2024-01-01 + 74 weeks = 2025-06-02, a Monday of the rhythm.
  EXPECT_EQ(review, (std::vector<double>{kJune2At9NewYork}));
  // 2024-01-01 + 519 days = 2025-06-03; 20:00 in Berlin (UTC+2) is 18:00 UTC.
  const double june3At20Berlin = 1748973600;
  // 519 is 173 * 3, so 3 June is on the rhythm, followed by the 6th, 9th and 12th. The first run
  // was at 19:00 UTC in winter; adding whole days in seconds to that would put these an hour late.
  std::vector<double> expectedRun;
  for (int i = 0; i < 4; ++i) {
    expectedRun.push_back(june3At20Berlin + 3 * 86400.0 * i);
  }
  EXPECT_EQ(run, expectedRun);

  // Ranges that overlap those already asked for, and one of several years,
  // give the same occurrences.
  std::vector<double> wider;
  // Reaches 40 days further back and 6 days further on than the first reading. The loop keeps only
  // the reviews in the first range, which have to match.
  for (const EventRecord& e : store_->events(unixTime(kJune1NewYork - 40 * 86400),
                                             unixTime(kJune1NewYork + 20 * 86400), std::nullopt)) {
    if (e.title == "Review" && e.startDate >= unixTime(kJune1NewYork) &&
        e.startDate < unixTime(kJune1NewYork + 14 * 86400)) {
      wider.push_back(e.startDate.secondsSince1970());
    }
  }
  EXPECT_EQ(wider, review);
  size_t reviews = 0;
  // 2024-01-01 to 2028-12-31 (New York): 1826 days, every 14th from the first.
  for (const EventRecord& e :
       store_->events(unixTime(1704085200), unixTime(1704085200 + 1826 * 86400.0), std::nullopt)) {
    reviews += e.title == "Review" ? 1 : 0;
  }
  // 1826 / 14 is 130 in whole numbers, and the occurrence on the first day adds one, so 131 in
  // all. The last falls on day 1820, within the range.
  EXPECT_EQ(reviews, 1826u / 14 + 1);
}

// Two ways to lack access, refused when asked and withdrawn later, must look alike from outside.
// Both go through expectHidden.
TEST_F(VdirCalendarStoreTest, AccessRefusedOrRevokedHidesAndProtectsItems) {
  CalendarInfo list = makeList("Reminders");
  ReminderRecord r = store_->saveReminder(reminder("Secret", list.identifier));

  // These options set only the folder and the zone and say nothing of access, so the store starts
  // undetermined and has to be asked.
  VdirCalendarStoreOptions options;
  options.root = folder_.path();
  options.timeZone = "America/New_York";
  VdirCalendarStore fresh(options);
  EXPECT_EQ(fresh.authorizationStatus(EntityType::reminder), AuthorizationStatus::notDetermined);
  // Sets in advance what the next request for reminders answers, since no user is there to be
  // asked.
  fresh.setAccessRequestAnswer(EntityType::reminder, AccessResponse{false, "The user said no."});
  AccessResponse answer = fresh.requestFullAccess(EntityType::reminder);
  EXPECT_FALSE(answer.granted);
  EXPECT_EQ(answer.error, "The user said no.");
  EXPECT_EQ(fresh.authorizationStatus(EntityType::reminder), AuthorizationStatus::denied);
  // No answer was set for events, and the request is granted. Access is kept separately for each
  // kind, so the refusal for reminders does not carry over.
  EXPECT_TRUE(fresh.requestFullAccess(EntityType::event).granted);
  EXPECT_EQ(fresh.authorizationStatus(EntityType::event), AuthorizationStatus::fullAccess);

  // Readings come back empty without an error, while writes throw accessDenied and not notFound,
  // so a caller can tell a missing permission from a missing item.
  auto expectHidden = [&](VdirCalendarStore& s) {
    EXPECT_FALSE(s.calendarItem(r.identifier));
    EXPECT_TRUE(s.incompleteReminders(std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(s.calendars(EntityType::reminder).empty());
    EXPECT_FALSE(s.calendar(list.identifier));
    try {
      s.saveReminder(r);
      FAIL() << "saved without access";
    } catch (const CalendarStoreError& e) {
      EXPECT_EQ(e.code(), CalendarStoreErrorCode::accessDenied);
    }
    try {
      s.removeReminder(r.identifier);
      FAIL() << "removed without access";
    } catch (const CalendarStoreError& e) {
      EXPECT_EQ(e.code(), CalendarStoreErrorCode::accessDenied);
    }
  };
  expectHidden(fresh);
  // Events stay readable in the store that refused reminders.
  EXPECT_FALSE(fresh.calendars(EntityType::event).empty());

  // Revoked while running.
  store_->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  expectHidden(*store_);
  // Neither the failed removals nor the loss of access touched the file. Its path is put together
  // by hand, so the check does not go through the store.
  EXPECT_TRUE(fs::exists(folder_.path() / list.identifier / (r.externalIdentifier + ".ics")));
}

// Before each change the test takes the count, then waits for it to rise. Taken after the change,
// the count could already include the notification and the wait would run out.
TEST_F(VdirCalendarStoreTest, ObserversHearOurSavesAndOtherProgramsChanges) {
  CalendarInfo list = makeList("Reminders");
  ChangeWaiter waiter(*store_);
  int seen = waiter.count();
  ReminderRecord r = store_->saveReminder(reminder("Ours", list.identifier));
  // Stops the test if no notification comes, as the steps that follow build on this one.
  ASSERT_TRUE(waiter.waitBeyond(seen));

  // Another program writes a new file into the list.
  seen = waiter.count();
  writeText(folder_.path() / list.identifier / "theirs.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs\r\n"
            "END:VTODO\r\nEND:VCALENDAR\r\n");
  ASSERT_TRUE(waiter.waitBeyond(seen));
  EXPECT_EQ(store_->incompleteReminders(std::nullopt, std::nullopt).size(), 2u);

  // And changes ours in place, then removes it.
  seen = waiter.count();
  fs::path ours = *store_->fileOf(r.identifier);
  std::string text = readText(ours);
  // 12 is the length of the text being replaced, "SUMMARY:Ours".
  text.replace(text.find("SUMMARY:Ours"), 12, "SUMMARY:Edited elsewhere");
  writeText(ours, text);
  ASSERT_TRUE(waiter.waitBeyond(seen));
  EXPECT_EQ(std::get<ReminderRecord>(*store_->calendarItem(r.identifier)).title,
            "Edited elsewhere");
  seen = waiter.count();
  fs::remove(ours);
  ASSERT_TRUE(waiter.waitBeyond(seen));
  // By the time the notification arrives, the store must already answer without the item.
  EXPECT_FALSE(store_->calendarItem(r.identifier));
}

// The change count moves with every change, ours or another program's, as
// soon as the change is made (no waiting for the watcher), and stays put
// while nothing changes, reads included.
TEST_F(VdirCalendarStoreTest, TheChangeCountMovesWithEveryChangeAndOnlyThen) {
  CalendarInfo list = makeList("Reminders");
  // Reads both reminders and events and checks that the count stands still. It returns that count,
  // which becomes the starting point for the next change.
  const auto unchangedAfter = [&](const char* what) {
    const std::uint64_t count = store_->changeCount();
    store_->incompleteReminders(std::nullopt, std::nullopt);
    store_->events(unixTime(0), unixTime(kJuly1NewYork), std::nullopt);
    EXPECT_EQ(store_->changeCount(), count) << "reads after " << what;
    return count;
  };
  std::uint64_t count = unchangedAfter("making the list");
  ReminderRecord r = store_->saveReminder(reminder("Ours", list.identifier));
  EXPECT_NE(store_->changeCount(), count) << "our save";
  count = unchangedAfter("our save");

  const fs::path ours = *store_->fileOf(r.identifier);
  std::string text = readText(ours);
  // Same length, so the file's size does not change and cannot be what gives the edit away.
  text.replace(text.find("SUMMARY:Ours"), 12, "SUMMARY:Sure");  // the same length
  writeText(ours, text);
  // Checked right after the write with no waiting, so the store has to look at the folder when it
  // is asked.
  EXPECT_NE(store_->changeCount(), count) << "an edit in place by another program";
  count = unchangedAfter("the edit elsewhere");

  writeText(folder_.path() / list.identifier / "theirs.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs\r\n"
            "END:VTODO\r\nEND:VCALENDAR\r\n");
  EXPECT_NE(store_->changeCount(), count) << "a new file from another program";
  count = unchangedAfter("the new file");

  // No file changes here, but what a reader may see does, so the count has to move as well.
  store_->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  EXPECT_NE(store_->changeCount(), count) << "access withdrawn";
  count = store_->changeCount();
  // Access is needed again before the removal, which would otherwise throw accessDenied. The check
  // below covers both steps at once.
  store_->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
  store_->removeReminder(r.identifier);
  EXPECT_NE(store_->changeCount(), count) << "access given back and a removal";
}

TEST_F(VdirCalendarStoreTest, AHandlerRemovedDuringANotificationIsNotCalled) {
  CalendarInfo list = makeList("Reminders");
  // The first handler removes the second and itself; the second must not run
  // once it is removed, even within the notification that removed it.
  std::atomic<int> secondCalls{0};
  // Both tokens exist before the first handler is registered because it captures them by
  // reference. It reads their values only when it runs, by which time the second has been filled
  // in by the later registration.
  StoreObserverToken second = 0;
  StoreObserverToken first = 0;
  first = store_->addStoreChangedObserver([&] {
    store_->removeStoreChangedObserver(second);
    store_->removeStoreChangedObserver(first);
  });
  // Counts calls in an atomic, as the handler may run on another thread than the check at the end.
  second = store_->addStoreChangedObserver([&] { ++secondCalls; });
  ChangeWaiter waiter(*store_);  // registered last, so it runs after both
  int seen = waiter.count();
  store_->saveReminder(reminder("Ours", list.identifier));
  ASSERT_TRUE(waiter.waitBeyond(seen));
  // The waiter runs last, so once it has counted the notification, the second handler's turn has
  // passed. Zero then means it was skipped, not that it is still to come.
  EXPECT_EQ(secondCalls.load(), 0);
}

}  // namespace
}  // namespace pavisk
