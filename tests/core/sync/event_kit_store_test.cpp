// The item store over the fake calendar store, for what a folder of calendar
// files cannot easily show: saves that fail, accounts of every type, access
// refused, lists and defaults that come and go. The cases both calendar
// stores can show are in event_kit_store_backends_test.cpp.

#include "core/sync/event_kit_store.hpp"

#include <gtest/gtest.h>

#include "support/core_log.hpp"
#include "fakes/fake_calendar_store.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"
#include "support/failures.hpp"

namespace pavisk {
namespace {

using testing::capture;
using testing::dateAt;
using testing::dayOnly;
using testing::failureText;
using testing::FakeCalendarStore;
using testing::newYork;
using testing::nyTime;

class EventKitStoreFake : public ::testing::Test {
 protected:
  EventKitStoreFake() {
    fake->allSources = {{"local", SourceType::local, "On My Computer"}};
    fake->addCalendar("inbox", "Inbox", EntityType::reminder);
    fake->addCalendar("todos", "Todos", EntityType::reminder);
    fake->addCalendar("tasks", "Tasks", EntityType::reminder);
    fake->addCalendar("home", "Home", EntityType::event);
    fake->addCalendar("work", "Work", EntityType::event);
    fake->defaultReminders = "inbox";
    fake->defaultEvents = "home";
  }

  // Declared before the store, which is built from it. Both share the one fake, so a test can
  // change calendars, access or failures after the store exists and see the effect on its next
  // call.
  std::shared_ptr<FakeCalendarStore> fake = std::make_shared<FakeCalendarStore>();
  EventKitStore store{fake, SourceConfig{}, newYork()};
};

// --- access, lists and calendars ---------------------------------------------

TEST(EventKitStoreStatic, HexOfColours) {
  struct Case {
    std::optional<CalendarColor> color;
    std::optional<std::string> hex;
  };
  // Channels are clamped to 0 to 1, multiplied by 255 and cut off, not rounded. 0.5 gives 127.5
  // and so 7f, and 0.999 gives 254.7 and so fe. 1.5 becomes ff and -0.2 becomes 00. A colour that
  // is absent stays absent.
  const Case cases[] = {
      {EventKitStore::kRemindersColor, "#ff9300"},
      {EventKitStore::kTodosColor, "#007aff"},
      {EventKitStore::kTasksColor, "#af51dd"},
      {CalendarColor{1.0, 0.5, 0.0, 1.0}, "#ff7f00"},
      {CalendarColor{1.5, -0.2, 0.999, 1.0}, "#ff00fe"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex.value_or("<absent>"));
    EXPECT_EQ(EventKitStore::hex(c.color), c.hex);
  }
}

TEST(EventKitStoreStatic, NotesConvention) {
  struct Case {
    std::optional<std::string> detail;
    std::vector<std::string> tags;
    std::optional<std::string> notes;
  };
  // The detail is trimmed and the tags follow on one line after a blank line. Where one of the two
  // is missing there is no blank line, and where both are missing the notes are absent and not an
  // empty text.
  const Case cases[] = {
      {"  Buy milk \n", {"Home", "urgent"}, "Buy milk\n\n#Home #urgent"},
      {std::nullopt, {}, std::nullopt},
      {"   ", {"x"}, "#x"},
      {"x", {}, "x"},
      {"", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail.value_or("<absent>"));
    EXPECT_EQ(EventKitStore::notes(c.detail, c.tags), c.notes);
  }
  // Written and read back.
  PavItem item;
  // The round trip is not exact: tags are written as typed but read back in lower case, so "Home"
  // returns as "home". The hyphen in "x-1" stays part of the tag.
  item.notes = EventKitStore::notes("Call Ann", {"Home", "x-1"});
  EXPECT_EQ(item.detail(), "Call Ann");
  EXPECT_EQ(item.noteTags(), (std::vector<std::string>{"home", "x-1"}));
}

TEST_F(EventKitStoreFake, ComponentsWithAndWithoutTime) {
  // The extra 30 seconds show that components drops them: 16:45:30 comes back as 16:45 with no
  // seconds set.
  const Date instant = nyTime(2025, 3, 14, 16, 45).adding(30);
  const DueDateComponents timed = store.components(instant, true);
  EXPECT_EQ(timed, (DueDateComponents{2025, 3, 14, 16, 45, std::nullopt, "America/New_York"}));
  // Without a time the zone is left out too, so the result is a bare day that belongs to no zone.
  const DueDateComponents day = store.components(instant, false);
  EXPECT_EQ(day, (DueDateComponents{2025, 3, 14, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt}));
}

TEST_F(EventKitStoreFake, RequestAccessAsksForEventsEvenWhenRemindersAreRefused) {
  // Reminders are refused and events are still undecided. A store that gave up after the first
  // refusal would never put the second question, which is why the list of requests is checked as
  // well as the answer.
  fake->status[EntityType::reminder] = AuthorizationStatus::denied;
  fake->status[EntityType::event] = AuthorizationStatus::notDetermined;
  fake->grant[EntityType::reminder] = false;
  EXPECT_EQ(store.requestAccess(), (EventKitStore::AccessAnswer{false, true}));
  EXPECT_EQ(fake->requests, (std::vector<EntityType>{EntityType::reminder, EntityType::event}));
  EXPECT_FALSE(store.remindersAuthorized());
  EXPECT_TRUE(store.eventsAuthorized());
}

// The order tried is the configured calendar, then the default one, then an error. An ID that is
// unknown and a calendar that is read-only are treated alike.
TEST_F(EventKitStoreFake, EventCalendarFallsBackToDefaultThenRefuses) {
  SourceConfig config;
  config.eventCalendarID = "work";
  store.setConfig(config);
  EXPECT_EQ(store.eventCalendar().identifier, "work");
  // One that allows no changes is passed over, as one that is gone.
  fake->allCalendars[4].allowsContentModifications = false;  // work
  EXPECT_EQ(store.eventCalendar().identifier, "home");
  fake->allCalendars[4].allowsContentModifications = true;
  config.eventCalendarID = "deleted";
  store.setConfig(config);
  EXPECT_EQ(store.eventCalendar().identifier, "home");
  // Home and Work are still present and writable here. With an unknown ID in the config and no
  // default, neither is picked in its place, so an event does not land in a calendar nobody chose.
  fake->defaultEvents.reset();
  // Not missing access: no calendar to take the event.
  EXPECT_EQ(failureText([&] { store.eventCalendar(); }),
            "No calendar can take new events. Add a calendar, or make one writable, then try "
            "again.");
}

TEST_F(EventKitStoreFake, ReminderListFallbacks) {
  SourceConfig config;
  config.reminderListID = "todos";
  store.setConfig(config);
  EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, "todos");
  // One that allows no changes is passed over, as one that is gone.
  fake->allCalendars[1].allowsContentModifications = false;  // todos
  EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, "inbox");
  fake->allCalendars[1].allowsContentModifications = true;
  config.reminderListID = "deleted";
  store.setConfig(config);
  EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, "inbox");
  fake->defaultReminders.reset();
  fake->allCalendars[0].allowsContentModifications = false;  // inbox
  // The todo and task lists are passed over on the way (a reminder there
  // would read back as a todo or a task): "Reminders" is made.
  const CalendarInfo made = store.reminderList(ItemKind::reminder);
  EXPECT_EQ(made.title, "Reminders");
  // The fixture's three lists and the new one.
  EXPECT_EQ(fake->calendars(EntityType::reminder).size(), 4u);
  EXPECT_EQ(store.listTitle(ItemKind::task), "Tasks");
  // A default that is the todo or task list is passed over too.
  for (const char* own : {"todos", "tasks"}) {
    // Both are writable, so it is their role that rules them out. The list made above is found
    // again and no second one is made.
    SCOPED_TRACE(own);
    fake->defaultReminders = own;
    EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, made.identifier);
  }
  fake->defaultReminders.reset();
  // Position 5 follows the fixture's five calendars. The list has to go so that the next step
  // meets no writable list of that name.
  fake->allCalendars.erase(fake->allCalendars.begin() + 5);  // the Reminders made
  for (auto& c : fake->allCalendars)
    c.allowsContentModifications = false;
  // addCalendar hands back the stored record, so it can be made read-only in place; it is added
  // after the loop and would otherwise stay writable. The name matches without regard to case, and
  // as the last resort this list is returned although it is read-only.
  fake->addCalendar("rem", "reminders", EntityType::reminder).allowsContentModifications = false;
  EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, "rem");
}

TEST_F(EventKitStoreFake, EmptyTodoListTitleIsUsedAsTyped) {
  SourceConfig config;
  config.todoList = "";
  store.setConfig(config);
  const CalendarInfo made = store.reminderList(ItemKind::todo);
  EXPECT_EQ(made.title, "");
  EXPECT_EQ(store.reminderList(ItemKind::todo).identifier, made.identifier);
}

TEST_F(EventKitStoreFake, ReminderSourcesOrder) {
  // The accounts are given in a mixed order, so the result cannot come from keeping the input
  // order. Expected first is the account of the default list (ex), then one with a writable list
  // (local), one whose list is read-only (loaded), the CalDAV account named iCloud, and the other
  // CalDAV account. ex2 is an Exchange account with no lists and is left out.
  fake->allSources = {{"ex2", SourceType::exchange, "Other Exchange"},
                      {"plain", SourceType::calDAV, "Fastmail"},
                      {"icloud", SourceType::calDAV, "iCloud"},
                      {"local", SourceType::local, "On My Computer"},
                      {"ex", SourceType::exchange, "Exchange"},
                      {"loaded", SourceType::calDAV, "Server"}};
  fake->allCalendars.clear();
  fake->addCalendar("d", "Default", EntityType::reminder, CalendarType::exchange, "ex");
  fake->addCalendar("l", "Loaded", EntityType::reminder, CalendarType::calDAV, "loaded")
      .allowsContentModifications = false;
  fake->addCalendar("w", "Writable", EntityType::reminder, CalendarType::local, "local");
  fake->defaultReminders = "d";
  std::vector<std::string> ids;
  for (const auto& s : store.reminderSources())
    ids.push_back(s.identifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"ex", "local", "loaded", "icloud", "plain"}));
}

TEST_F(EventKitStoreFake, ListNamedFailsWithNoAccountOrPassesOtherErrors) {
  fake->allSources = {{"a", SourceType::local, "A"}};
  // The sole account fails with an io error, so no account is left to try and the user gets the
  // advice about adding a folder.
  fake->failingSources["a"] = CalendarStoreErrorCode::io;
  EXPECT_EQ(failureText([&] { store.list("Groceries"); }),
            "There's no Reminders account to save into. Add a list folder to the calendar "
            "folder, then try again.");
  fake->failingSources.clear();
  // An error of another kind is not turned into that advice; its own text comes through.
  fake->failOtherError = true;
  EXPECT_EQ(failureText([&] { store.list("Groceries"); }), "disk full");
  fake->failOtherError = false;
  // With no accounts at all there is nothing to try, and this must still end in an ItemStoreError
  // and not in an empty list.
  fake->allSources.clear();
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  EXPECT_THROW(store.list("Groceries"), ItemStoreError);
}

TEST_F(EventKitStoreFake, EnsureListsMakesOnlyWhatIsMissing) {
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  // The lower-case title counts as the Reminders list, so two lists are missing, not three.
  fake->addCalendar("r", "reminders", EntityType::reminder);
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Todos", "Tasks"}));
  EXPECT_EQ(fake->calendars(EntityType::reminder).size(), 3u);
  EXPECT_EQ(EventKitStore::hex(store.list("Todos").color), "#007aff");
  EXPECT_EQ(EventKitStore::hex(store.list("Tasks").color), "#af51dd");
  // A second run finds all the lists and makes none, so ensureLists can be called at every start.
  EXPECT_TRUE(store.ensureLists().empty());
}

TEST_F(EventKitStoreFake, EnsureListsSkipsRemindersWhenADefaultListExists) {
  fake->allCalendars.clear();
  // The fixture's default still names "inbox", so adding a list under that same identifier makes
  // the default valid again after the clear.
  fake->addCalendar("inbox", "Inbox", EntityType::reminder);
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Todos", "Tasks"}));
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  SourceConfig config;
  config.todoList = "";
  store.setConfig(config);
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Reminders", "Tasks"}));
  EXPECT_EQ(EventKitStore::hex(store.list("Reminders").color), "#ff9300");
  // A default list that is the todo or task list takes no reminders: the
  // Reminders list is made all the same.
  for (const char* own : {"Todos", "Tasks"}) {
    SCOPED_TRACE(own);
    fake->allCalendars.clear();
    // Back to the default config, whose list titles are the ones this loop uses.
    store.setConfig(SourceConfig{});
    fake->addCalendar("own", own, EntityType::reminder);
    fake->defaultReminders = "own";
    const std::vector<std::string> made = store.ensureLists();
    EXPECT_EQ(made.front(), "Reminders");
    EXPECT_EQ(made.size(), 2u);
  }
}

TEST_F(EventKitStoreFake, EnsureListsLogsEachListItCannotMakeAndGoesOn) {
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  fake->failingSources["local"] = CalendarStoreErrorCode::io;
  // The capture must exist before the call whose lines it gathers, and be read while it is still
  // in scope.
  ScopedLogCapture logs;
  EXPECT_TRUE(store.ensureLists().empty());
  const std::string line =
      "[pipeline] make list failed: There's no Reminders account to save into. Add a list folder "
      "to the calendar folder, then try again.";
  EXPECT_EQ(logs.lines(), std::vector<std::string>(3, line));
}

// Access requests that fail, and lists that cannot be changed once made.
class FailingCalendarStore : public FakeCalendarStore {
 public:
  // The two kinds fail in different ways: reminders throw, while events answer that access is
  // granted but give an error text with it.
  AccessResponse requestFullAccess(EntityType type) override {
    if (type == EntityType::reminder)
      throw std::runtime_error("no answer");
    return {true, "refused by policy"};
  }
  CalendarInfo saveCalendar(const CalendarInfo& info) override {
    // A new calendar has no identifier yet and is saved as usual. Saving it again to change it is
    // refused, so making a list works and setting its colour afterwards does not.
    if (!info.identifier.empty())
      throw CalendarStoreError(CalendarStoreErrorCode::readOnly, "locked");
    return FakeCalendarStore::saveCalendar(info);
  }
};

TEST(EventKitStoreLogs, RefusedAccessAndUncolouredListsAreLogged) {
  auto fake = std::make_shared<FailingCalendarStore>();
  fake->allSources = {{"local", SourceType::local, "On My Computer"}};
  EventKitStore store{fake, SourceConfig{}, newYork()};
  ScopedLogCapture logs;
  // Both count as refused. The exception is caught and does not stop the question for events, and
  // an answer that carries an error is a refusal even though it says granted.
  EXPECT_EQ(store.requestAccess(), (EventKitStore::AccessAnswer{false, false}));
  // A list made without its colour still counts as made.
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Reminders", "Todos", "Tasks"}));
  // The order follows the calls: two lines from requestAccess, reminders before events, then one
  // for each list whose colour could not be set.
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "[pipeline] request reminders access failed: no answer",
                              "[pipeline] no access to the calendar folder: refused by policy",
                              "[pipeline] colour list failed: locked",
                              "[pipeline] colour list failed: locked",
                              "[pipeline] colour list failed: locked",
                          }));
  // A refusal is expected: a notice whose reason (the folder's state) is
  // shown without private logging; a store that throws is an error.
  const std::vector<LogEntry> entries = logs.entries();
  EXPECT_EQ(entries[0].level, LogLevel::error);
  EXPECT_EQ(entries[1].level, LogLevel::notice);
  EXPECT_FALSE(entries[1].hasPrivate);
}

// The same refusal for reminders and events is said once.
class RefusingFolderStore : public FakeCalendarStore {
 public:
  // Gives the same answer whatever the kind, so the two refusals have identical text and can be
  // merged into one line.
  AccessResponse requestFullAccess(EntityType) override {
    return {false, "/home/me/calendars is not a folder"};
  }
};

TEST(EventKitStoreLogs, TheSameRefusalForBothKindsIsOneNotice) {
  EventKitStore store{std::make_shared<RefusingFolderStore>(), SourceConfig{}, newYork()};
  ScopedLogCapture logs;
  EXPECT_EQ(store.requestAccess(), (EventKitStore::AccessAnswer{false, false}));
  EXPECT_EQ(logs.lines(),
            (std::vector<std::string>{
                "[pipeline] no access to the calendar folder: /home/me/calendars is not a folder"}));
}

TEST_F(EventKitStoreFake, AllSourcesListsRemindersFirstAndBirthdaysUnwatched) {
  fake->addCalendar("bd", "Birthdays", EntityType::event, CalendarType::birthday);
  fake->allCalendars[1].color = CalendarColor{0, 0, 1, 1};
  const auto sources = store.allSources();
  // Three reminder lists, then the two event calendars, then Birthdays.
  ASSERT_EQ(sources.size(), 6u);
  EXPECT_EQ(sources[0], (EventKitStore::Source{"inbox", "Inbox", true, true, std::nullopt}));
  EXPECT_EQ(sources[1].color, "#0000ff");
  EXPECT_EQ(sources[3], (EventKitStore::Source{"home", "Home", false, true, std::nullopt}));
  // Birthdays is unwatched because of its type; the config hides nothing here.
  EXPECT_EQ(sources[5], (EventKitStore::Source{"bd", "Birthdays", false, false, std::nullopt}));
}

TEST_F(EventKitStoreFake, MigrateWatchedConfigNeedsEventAccessAndCalendars) {
  SourceConfig config;
  // The older form names the calendars to watch, the newer one those to hide. Turning one into the
  // other needs the full set of event calendars.
  config.watchedIDs = std::set<std::string>{"work"};
  store.setConfig(config);

  fake->status[EntityType::event] = AuthorizationStatus::denied;
  EXPECT_FALSE(store.migrateWatchedConfig());
  EXPECT_EQ(store.config(), config);

  fake->status[EntityType::event] = AuthorizationStatus::fullAccess;
  // Kept so that the same calendars can be put back once the case without any has been tried.
  const auto calendars = fake->allCalendars;
  std::erase_if(fake->allCalendars,
                [](const CalendarInfo& c) { return c.entityType == EntityType::event; });
  // Converting now would give an empty hidden set and lose the choice of "work", so the config
  // must stay as it is until calendars can be seen.
  EXPECT_FALSE(store.migrateWatchedConfig());
  EXPECT_EQ(store.config(), config);

  fake->allCalendars = calendars;
  EXPECT_TRUE(store.migrateWatchedConfig());
  // Of Home and Work, Work was watched, so Home is what remains to hide. The reminder lists are
  // not added.
  EXPECT_EQ(store.config().hiddenIDs, std::set<std::string>{"home"});
  EXPECT_FALSE(store.config().watchedIDs);
  // The watched set is gone after the first run, so there is nothing left to convert and the call
  // reports no change.
  EXPECT_FALSE(store.migrateWatchedConfig());
}

// --- creating -----------------------------------------------------------------

TEST_F(EventKitStoreFake, EventNeedsADate) {
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::event, "x")); }),
            "An event needs a date.");
  // The refusal comes before anything is saved.
  EXPECT_TRUE(fake->eventRecords.empty());
}

TEST_F(EventKitStoreFake, ReminderWithoutDateComesBackAsTodoWithItsPriority) {
  ResolvedCapture c = capture(ItemKind::reminder, "Water plants");
  c.guess.priority = Priority::medium;
  c.guess.location = "Garden";
  const PavItem item = store.create(c);
  EXPECT_EQ(item.kind, ItemKind::todo);
  EXPECT_EQ(item.priority, Priority::medium);
  // Medium is saved as 5, the number that reads back as medium.
  EXPECT_EQ(fake->reminders.at(item.id).priority, 5);
  // The location from the capture does not come back on an item kept as a reminder record.
  EXPECT_FALSE(item.location);
  EXPECT_EQ(item.listName, "Inbox");
  EXPECT_FALSE(item.due);
}

// --- reading ------------------------------------------------------------------

TEST_F(EventKitStoreFake, KindRule) {
  SourceConfig config;
  config.todoList = "To Do";
  config.taskList = "Work Items";
  fake->addCalendar("td", "to do", EntityType::reminder);
  fake->addCalendar("wi", "WORK ITEMS", EntityType::reminder);
  struct Case {
    const char* name;
    std::string list;
    bool dueHour;
    bool alarm;
    ItemKind kind;
  };
  const Case cases[] = {
      {"todo list, timed with alarm", "td", true, true, ItemKind::todo},
      {"task list, timed", "wi", true, false, ItemKind::task},
      {"timed", "inbox", true, false, ItemKind::reminder},
      {"day with an alarm", "inbox", false, true, ItemKind::reminder},
      {"day without alarm", "inbox", false, false, ItemKind::todo},
      {"no list", "", false, false, ItemKind::todo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReminderRecord r;
    r.identifier = "r1";
    r.calendarIdentifier = c.list;
    r.dueDateComponents = dayOnly(2025, 3, 14);
    // The hour alone marks the due date as timed; the minute stays unset.
    if (c.dueHour)
      r.dueDateComponents->hour = 8;
    if (c.alarm)
      r.alarms.push_back(CalendarAlarm{std::nullopt, -600, AlarmProximity::none});
    // The config is passed in, so the list names come from it and not from the config the store
    // was built with.
    EXPECT_EQ(store.item(r, config).kind, c.kind);
  }
}

TEST_F(EventKitStoreFake, PriorityNumbers) {
  // The values sit at the edges of the bands: 4 is still high, 5 alone is medium, 6 is already
  // low. 0, 10 and -1 lie outside 1 to 9 and read as no priority.
  const std::pair<int, Priority> cases[] = {
      {1, Priority::high},  {3, Priority::high}, {4, Priority::high}, {5, Priority::medium},
      {6, Priority::low},   {7, Priority::low},  {9, Priority::low},  {0, Priority::none},
      {10, Priority::none}, {-1, Priority::none}};
  for (const auto& [number, priority] : cases) {
    SCOPED_TRACE(number);
    ReminderRecord r;
    r.priority = number;
    EXPECT_EQ(store.item(r, SourceConfig{}).priority, priority);
  }
}

TEST_F(EventKitStoreFake, ReminderMappingOfDatesAlarmsAndIdentifiers) {
  ReminderRecord r;
  r.identifier = "r1";
  r.calendarIdentifier = "inbox";
  r.dueDateComponents = dayOnly(2025, 3, 14);
  // The first alarm is relative, an hour after the start of the due day, so 01:00 on 14 March. The
  // second is a fixed moment and the third depends on a place.
  r.alarms = {CalendarAlarm{std::nullopt, 3600, AlarmProximity::none},
              CalendarAlarm{nyTime(2025, 3, 13, 9), 0, AlarmProximity::none},
              CalendarAlarm{nyTime(2025, 3, 12, 9), 0, AlarmProximity::enter}};
  PavItem item = store.item(r, SourceConfig{});
  EXPECT_FALSE(item.externalID);
  EXPECT_FALSE(item.dueHasTime);
  EXPECT_EQ(item.due, nyTime(2025, 3, 14));
  // The dates come back in order of time, so the fixed alarm of 13 March precedes the relative one
  // listed before it. The alarm tied to arriving somewhere is left out although it has a date.
  EXPECT_EQ(item.alarmDates, (std::vector<Date>{nyTime(2025, 3, 13, 9), nyTime(2025, 3, 14, 1)}));
  EXPECT_EQ(item.recurring, false);

  // A zoned due time is read in its own zone; without a due date relative
  // alarms have no base.
  r.dueDateComponents = DueDateComponents{2025, 3, 14, 9, 0, std::nullopt, "Europe/Berlin"};
  // 09:00 in Berlin is 08:00 UTC and so 04:00 in New York. The gap is five hours and not six,
  // because on 14 March 2025 summer time has begun in New York but not yet in Berlin.
  EXPECT_EQ(store.item(r, SourceConfig{}).due, nyTime(2025, 3, 14, 4));
  r.dueDateComponents.reset();
  // The fixed alarm survives without a due date; the relative one is dropped, having nothing to
  // count from.
  EXPECT_EQ(store.item(r, SourceConfig{}).alarmDates, std::vector<Date>{nyTime(2025, 3, 13, 9)});
}

TEST_F(EventKitStoreFake, EventLocationKeptOnlyWhenNotBlank) {
  EventRecord e;
  e.identifier = "e1";
  e.calendarIdentifier = "work";
  e.location = "  \n ";
  EXPECT_FALSE(store.item(e).location);
  e.location = " Room 4 ";
  // The blank test does not trim what is kept: the spaces around the text stay as they were.
  EXPECT_EQ(store.item(e).location, " Room 4 ");
  EXPECT_EQ(store.item(e).listName, "Work");
  EXPECT_EQ(store.item(e).alarmDates, std::vector<Date>{});
}

// --- changing -----------------------------------------------------------------

TEST_F(EventKitStoreFake, RestoreOfAnEventWithoutStartCreatesNothing) {
  // The snapshot is an event with no start, which restore has to refuse with the same message as
  // create.
  PavItem snapshot;
  snapshot.id = "gone";
  snapshot.kind = ItemKind::event;
  snapshot.title = "x";
  EXPECT_EQ(failureText([&] { store.restore(snapshot); }), "An event needs a date.");
  EXPECT_TRUE(fake->eventRecords.empty());
}

TEST_F(EventKitStoreFake, RestoreThatFailsAfterCreatingLeavesNothingBehind) {
  PavItem snapshot = store.create(capture(ItemKind::todo, "x"));
  // The item must be gone first, so that restore has to create it anew.
  store.deleteItem(snapshot.id);
  // Set after the deletion, so that the one save allowed is left for restore itself.
  fake->savesBeforeFailure = 1;  // the creation saves, the update does not
  EXPECT_EQ(failureText([&] { store.restore(snapshot); }), "disk full");
  // Restore saves twice, once to create and once to fill in the rest. When the second save fails
  // it deletes what the first made, so trying again does not leave duplicates.
  EXPECT_TRUE(fake->reminders.empty());
}

}  // namespace
}  // namespace pavisk
