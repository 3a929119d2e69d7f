// A repeating todo ticked off in the folder store: it moves to the next
// occurrence of its rule (EXDATE, COUNT and UNTIL honoured, dates and zones
// kept as written) and stays open, as todoman reads it; with no occurrence
// left it is completed. A collection that holds events and todos is a
// calendar and a list at once; new items still go where they went.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::CalendarPrograms;
using testing::calendarWith;
using testing::readText;
using testing::TempFolder;
using testing::unixTime;
using testing::writeText;

// What one tick leaves: lines the file holds, and the todo open (with
// todoman's due, seconds since 1970) or completed.
struct RepeatingTick {
  // Each entry is a whole content line without its line break. The test adds the CRLF before it
  // searches, so an entry may start partway into a line but must reach its end.
  std::vector<std::string> lines;
  std::optional<long long> openDue;  // absent: completed
};

struct RepeatingTodoCase {
  const char* name;
  // Goes into the VTODO as it stands, just before END:VTODO, so each line must end in CRLF. It may
  // hold a nested component, as the first case does with its VALARM.
  std::string properties;  // the VTODO's times and rule
  // Applied in order to one item, each starting from what the one before left. A completed tick
  // can only be the last, because the loop asserts that the item is still open before it ticks it
  // again.
  std::vector<RepeatingTick> ticks;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const RepeatingTodoCase& c, std::ostream* out) {
  *out << c.name;
}

// 2026-12-07 10:00 UTC, an hour after the todos' first due.
constexpr double kMondayAfterDue = 1796637600;

// The store over a folder of collections, at kMondayAfterDue, with the
// programs' configurations in `configs`.
VdirCalendarStoreOptions treeStoreOptions(const fs::path& root, const fs::path& configs) {
  VdirCalendarStoreOptions o =
      testing::folderStoreOptions(root, [] { return unixTime(kMondayAfterDue); });
  // The root has to exist before the store opens: a missing one is refused, not made. Both tests
  // create the collections first.
  o.createRoot = false;
  o.emptyRootHoldsCollections = true;
  // Both configuration paths come from the test's own folder, so the defaults can't depend on what
  // the user running the tests has set up.
  o.khalConfig = configs / "khal" / "config";
  o.todomanConfig = configs / "todoman" / "config.py";
  return o;
}

class VdirRepeatingTodoTest : public ::testing::TestWithParam<RepeatingTodoCase> {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a missing program shows up as one
    // clear message.
    ASSERT_EQ(programs.missing(), "");
    fs::create_directories(root / "chores");
    programs.configureTodos((root / "*").string(), "");
  }

  std::unique_ptr<VdirCalendarStore> open() {
    return std::make_unique<VdirCalendarStore>(treeStoreOptions(root, programs.configFolder()));
  }

  // The order of these members matters: the two below are built from this folder's path, and as
  // members are destroyed in reverse, the folder outlives them.
  TempFolder home;
  CalendarPrograms programs{home.path()};
  fs::path root = home.path() / "calendars";
};

TEST_P(VdirRepeatingTodoTest, TickingOffMovesItToTheNextOccurrenceUntilThereIsNone) {
  const RepeatingTodoCase& c = GetParam();
  const fs::path file = root / "chores" / "rec.ics";
  writeText(file, calendarWith("BEGIN:VTODO\r\nUID:rec-todo-1@test\r\nDTSTAMP:20261201T000000Z\r\n"
                               "SUMMARY:Water the plants\r\n" +
                               c.properties + "END:VTODO\r\n"));
  auto store = open();
  // From here on this name hides the fixture's method, so the store has to be opened above.
  const auto open = store->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  const std::string id = open[0].identifier;

  for (size_t i = 0; i < c.ticks.size(); ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    const RepeatingTick& tick = c.ticks[i];
    // Read afresh for each tick, so the save starts from the dates the last tick wrote and not
    // from the first ones.
    ReminderRecord record = std::get<ReminderRecord>(*store->calendarItem(id));
    ASSERT_FALSE(record.completed);
    record.completed = true;
    // The clock stays at 7 December 10:00 for all ticks, so the next occurrence must follow from
    // the item's own dates. In the weekly case the second tick goes from the 14th to the 21st,
    // although the 14th is still ahead of the clock.
    const ReminderRecord saved = store->saveReminder(record);
    // The same item, as the store holds it now.
    EXPECT_EQ(saved.identifier, id);
    EXPECT_EQ(std::get<ReminderRecord>(*store->calendarItem(id)), saved);
    EXPECT_EQ(saved.completed, !tick.openDue);
    EXPECT_TRUE(saved.hasRecurrenceRules || !tick.openDue);

    const std::string text = readText(file);
    // The CRLF pins the end of the line: without it, RRULE:FREQ=WEEKLY would also be found in
    // RRULE:FREQ=WEEKLY;COUNT=1.
    for (const std::string& line : tick.lines)
      EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << " not in\n" << text;
    EXPECT_EQ(text.find("STATUS:COMPLETED") != std::string::npos, !tick.openDue) << text;

    const nlohmann::json todos = programs.todos();
    const nlohmann::json* todo = CalendarPrograms::bySummary(todos, "Water the plants");
    ASSERT_NE(todo, nullptr) << todos.dump();
    EXPECT_EQ(todo->value("completed", true), !tick.openDue);
    if (tick.openDue) {
      EXPECT_EQ(todo->value("due", 0LL), *tick.openDue);
      EXPECT_EQ(store->incompleteReminders(std::nullopt, std::nullopt).size(), 1u);
    } else {
      EXPECT_TRUE(store->incompleteReminders(std::nullopt, std::nullopt).empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, VdirRepeatingTodoTest,
    ::testing::Values(
        RepeatingTodoCase{"weekly in UTC, with an alarm at its due",
                          "DTSTART:20261207T090000Z\r\nDUE:20261207T090000Z\r\n"
                          "RRULE:FREQ=WEEKLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                          "DESCRIPTION:Water the plants\r\n"
                          "TRIGGER;VALUE=DATE-TIME:20261207T090000Z\r\nEND:VALARM\r\n",
                          {{{"DTSTART:20261214T090000Z", "DUE:20261214T090000Z",
                             "RRULE:FREQ=WEEKLY", "TRIGGER;VALUE=DATE-TIME:20261214T090000Z"},
                            1797238800},
                           {{"DTSTART:20261221T090000Z", "DUE:20261221T090000Z"}, 1797843600}}},
        RepeatingTodoCase{"an excluded date is passed over",
                          "DTSTART:20261207T090000Z\r\nDUE:20261207T090000Z\r\n"
                          "RRULE:FREQ=WEEKLY\r\nEXDATE:20261214T090000Z\r\n",
                          {{{"DTSTART:20261221T090000Z", "DUE:20261221T090000Z",
                             "EXDATE:20261214T090000Z"},
                            1797843600}}},
        RepeatingTodoCase{"a count runs out",
                          "DTSTART:20261207T090000Z\r\nDUE:20261207T090000Z\r\n"
                          "RRULE:FREQ=WEEKLY;COUNT=2\r\n",
                          {{{"DUE:20261214T090000Z", "RRULE:FREQ=WEEKLY;COUNT=1"}, 1797238800},
                           {{"DUE:20261214T090000Z", "PERCENT-COMPLETE:100"}, std::nullopt}}},
        RepeatingTodoCase{"an end date is reached",
                          "DTSTART:20261207T090000Z\r\nDUE:20261207T090000Z\r\n"
                          "RRULE:FREQ=WEEKLY;UNTIL=20261215T000000Z\r\n",
                          {{{"DUE:20261214T090000Z"}, 1797238800},
                           {{"DUE:20261214T090000Z"}, std::nullopt}}},
        RepeatingTodoCase{"all-day, a day between start and due",
                          "DTSTART;VALUE=DATE:20261207\r\nDUE;VALUE=DATE:20261208\r\n"
                          "RRULE:FREQ=MONTHLY\r\n",
                          {{{"DTSTART;VALUE=DATE:20270107", "DUE;VALUE=DATE:20270108"},
                            1799384400}}},
        RepeatingTodoCase{"in a zone, across its clock change",
                          "DTSTART;TZID=America/New_York:20270313T090000\r\n"
                          "DUE;TZID=America/New_York:20270313T100000\r\nRRULE:FREQ=DAILY\r\n",
                          {{{"DTSTART;TZID=America/New_York:20270314T090000",
                             "DUE;TZID=America/New_York:20270314T100000"},
                            1805032800}}},
        RepeatingTodoCase{"a due without a start",
                          "DUE:20261207T090000Z\r\nRRULE:FREQ=DAILY\r\n",
                          {{{"DUE:20261208T090000Z"}, 1796720400}}}),
    [](const ::testing::TestParamInfo<RepeatingTodoCase>& info) {
      std::string name = info.param.name;
      // GoogleTest takes only letters, digits and underscores in these names, and they must be
      // unique, so case names must still differ after the replacement: "a count runs out" becomes
      // a_count_runs_out.
      for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
      return name;
    });


// A collection of events and todos (as a server's collection syncs down):
// among the calendars and among the lists, its todos read as open reminders
// and its event as an event; new items still go to the list and calendar
// that take them, and nothing is written.
TEST(VdirMixedCollectionTest, ACollectionOfEventsAndTodosIsACalendarAndAList) {
  TempFolder home;
  const fs::path root = home.path() / "calendars";
  for (const char* name : {"home", "chores", "mixed"})
    fs::create_directories(root / name);
  writeText(root / "home" / "a.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20261201T000000Z\r\nSUMMARY:Yoga\r\n"
                         "DTSTART:20261207T140000Z\r\nDTEND:20261207T150000Z\r\nEND:VEVENT\r\n"));
  writeText(root / "chores" / "b.ics",
            calendarWith("BEGIN:VTODO\r\nUID:b\r\nDTSTAMP:20261201T000000Z\r\n"
                         "SUMMARY:Sweep\r\nEND:VTODO\r\n"));
  writeText(root / "mixed" / "c.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:c\r\nDTSTAMP:20261201T000000Z\r\n"
                         "SUMMARY:Mixed event\r\nDTSTART:20261207T160000Z\r\n"
                         "DTEND:20261207T170000Z\r\nEND:VEVENT\r\n"));
  writeText(root / "mixed" / "d.ics",
            calendarWith("BEGIN:VTODO\r\nUID:d\r\nDTSTAMP:20261201T000000Z\r\n"
                         "SUMMARY:Mixed todo\r\nEND:VTODO\r\n"));
  // The folder "none" is never created, so no program's configuration takes part in choosing the
  // defaults below.
  VdirCalendarStore store(treeStoreOptions(root, home.path() / "none"));

  std::vector<std::string> lists;
  // The suffix shows the type each entry reports. The mixed collection is returned among the lists
  // yet still gives its type as event, so callers can't take the type from the query they made.
  for (const CalendarInfo& list : store.calendars(EntityType::reminder))
    lists.push_back(list.identifier + (list.entityType == EntityType::reminder ? "" : " (events)"));
  EXPECT_EQ(lists, (std::vector<std::string>{"chores", "mixed (events)"}));
  std::vector<std::string> calendars;
  for (const CalendarInfo& calendar : store.calendars(EntityType::event))
    calendars.push_back(calendar.identifier);
  EXPECT_EQ(calendars, (std::vector<std::string>{"home", "mixed"}));

  std::vector<std::string> todos;
  for (const ReminderRecord& r :
       store.incompleteReminders(std::nullopt, std::vector<std::string>{"mixed"}))
    todos.push_back(r.title);
  EXPECT_EQ(todos, std::vector<std::string>{"Mixed todo"});
  // The window is 7 December 2026, midnight to midnight UTC. Yoga at 14:00 lies in it too, so the
  // single result also shows that the collection filter works.
  const auto events = store.events(unixTime(1796601600), unixTime(1796688000),
                                   std::vector<std::string>{"mixed"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].title, "Mixed event");
  EXPECT_EQ(store.defaultCalendarForNewReminders()->identifier, "chores");
  EXPECT_EQ(store.defaultCalendarForNewEvents()->identifier, "home");

  // Its todos gone, it is a calendar only; a todo back, a list again.
  const fs::path todoFile = root / "mixed" / "d.ics";
  const std::string todoText = readText(todoFile);
  fs::remove(todoFile);
  // The same store object answers, without being reopened, so it has to notice files that change
  // between two calls.
  EXPECT_EQ(store.calendars(EntityType::reminder).size(), 1u);
  writeText(todoFile, todoText);
  EXPECT_EQ(store.calendars(EntityType::reminder).size(), 2u);
  EXPECT_FALSE(fs::exists(root / ".quenbo-calendars.json"));
}

}  // namespace
}  // namespace pavisk
