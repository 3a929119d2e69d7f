#include "core/sync/event_kit_store.hpp"

#include <gtest/gtest.h>

#include "core/support/core_log.hpp"
#include "fakes/fake_calendar_store.hpp"

namespace pavisk {
namespace {

using testing::FakeCalendarStore;

const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

Date ny(int y, int mo, int d, int h = 0, int mi = 0) {
  return *newYork().date(y, mo, d, h, mi);
}

ResolvedCapture capture(ItemKind kind, std::string title, std::optional<ResolvedDate> date = {}) {
  ResolvedCapture c;
  c.guess.kind = kind;
  c.guess.title = std::move(title);
  c.date = std::move(date);
  return c;
}

ResolvedDate at(Date start, bool hasTime = true, std::optional<Date> end = {}) {
  return ResolvedDate{start, end, hasTime, ""};
}

DueDateComponents dayOnly(int y, int m, int d) {
  DueDateComponents c;
  c.year = y;
  c.month = m;
  c.day = d;
  return c;
}

template <typename F>
std::string failureText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no failure>";
}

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

  std::shared_ptr<FakeCalendarStore> fake = std::make_shared<FakeCalendarStore>();
  EventKitStore store{fake, SourceConfig{}, newYork()};
};

// --- access, lists and calendars ---------------------------------------------

TEST(EventKitStoreStatic, HexOfColours) {
  struct Case {
    std::optional<CalendarColor> color;
    std::optional<std::string> hex;
  };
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
  item.notes = EventKitStore::notes("Call Ann", {"Home", "x-1"});
  EXPECT_EQ(item.detail(), "Call Ann");
  EXPECT_EQ(item.noteTags(), (std::vector<std::string>{"home", "x-1"}));
}

TEST_F(EventKitStoreFake, ComponentsWithAndWithoutTime) {
  const Date instant = ny(2025, 3, 14, 16, 45).adding(30);
  const DueDateComponents timed = store.components(instant, true);
  EXPECT_EQ(timed, (DueDateComponents{2025, 3, 14, 16, 45, std::nullopt, "America/New_York"}));
  const DueDateComponents day = store.components(instant, false);
  EXPECT_EQ(day, (DueDateComponents{2025, 3, 14, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt}));
}

TEST_F(EventKitStoreFake, RequestAccessAsksForEventsEvenWhenRemindersAreRefused) {
  fake->status[EntityType::reminder] = AuthorizationStatus::denied;
  fake->status[EntityType::event] = AuthorizationStatus::notDetermined;
  fake->grant[EntityType::reminder] = false;
  EXPECT_EQ(store.requestAccess(), (EventKitStore::AccessAnswer{false, true}));
  EXPECT_EQ(fake->requests, (std::vector<EntityType>{EntityType::reminder, EntityType::event}));
  EXPECT_FALSE(store.remindersAuthorized());
  EXPECT_TRUE(store.eventsAuthorized());
}

TEST_F(EventKitStoreFake, OnlyFullAccessCounts) {
  fake->status[EntityType::reminder] = AuthorizationStatus::writeOnly;
  EXPECT_FALSE(store.remindersAuthorized());
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::todo, "x")); }),
            "No access to Reminders. Allow it in System Settings \u2192 Privacy & Security \u2192 "
            "Reminders.");
  EXPECT_TRUE(store.incompleteReminders(std::nullopt).empty());
  EXPECT_TRUE(store.completedReminders(Date(), 10).empty());
  EXPECT_EQ(store.completedCount(Date()), 0u);
  EXPECT_TRUE(store.ensureLists().empty());
}

TEST_F(EventKitStoreFake, EventCalendarFallsBackToDefaultThenRefuses) {
  SourceConfig config;
  config.eventCalendarID = "work";
  store.setConfig(config);
  EXPECT_EQ(store.eventCalendar().identifier, "work");
  config.eventCalendarID = "deleted";
  store.setConfig(config);
  EXPECT_EQ(store.eventCalendar().identifier, "home");
  fake->defaultEvents.reset();
  EXPECT_EQ(failureText([&] { store.eventCalendar(); }),
            "No access to Calendars. Allow it in System Settings \u2192 Privacy & Security \u2192 "
            "Calendars.");
}

TEST_F(EventKitStoreFake, ReminderListFallbacks) {
  SourceConfig config;
  config.reminderListID = "deleted";
  store.setConfig(config);
  EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, "inbox");
  fake->defaultReminders.reset();
  fake->allCalendars[0].allowsContentModifications = false;  // inbox
  EXPECT_EQ(store.reminderList(ItemKind::reminder).identifier, "todos");
  EXPECT_EQ(store.listTitle(ItemKind::task), "Tasks");
  for (auto& c : fake->allCalendars)
    c.allowsContentModifications = false;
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
  fake->failingSources["a"] = CalendarStoreErrorCode::io;
  EXPECT_EQ(failureText([&] { store.list("Groceries"); }),
            "There's no Reminders account to save into. Open Reminders, add a list, then try "
            "again.");
  fake->failingSources.clear();
  fake->failOtherError = true;
  EXPECT_EQ(failureText([&] { store.list("Groceries"); }), "disk full");
  fake->failOtherError = false;
  fake->allSources.clear();
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  EXPECT_THROW(store.list("Groceries"), ItemStoreError);
}

TEST_F(EventKitStoreFake, ListNamedFindsAnyCaseAndMakesWithExactTitle) {
  EXPECT_EQ(store.list("TODOS").identifier, "todos");
  const CalendarInfo made = store.list("groceries");
  EXPECT_EQ(made.title, "groceries");
  EXPECT_EQ(made.sourceIdentifier, "local");
  EXPECT_EQ(made.entityType, EntityType::reminder);
}

TEST_F(EventKitStoreFake, EnsureListsMakesOnlyWhatIsMissing) {
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  fake->addCalendar("r", "reminders", EntityType::reminder);
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Todos", "Tasks"}));
  EXPECT_EQ(fake->calendars(EntityType::reminder).size(), 3u);
  EXPECT_EQ(EventKitStore::hex(store.list("Todos").color), "#007aff");
  EXPECT_EQ(EventKitStore::hex(store.list("Tasks").color), "#af51dd");
  EXPECT_TRUE(store.ensureLists().empty());
}

TEST_F(EventKitStoreFake, EnsureListsSkipsRemindersWhenADefaultListExists) {
  fake->allCalendars.clear();
  fake->addCalendar("inbox", "Inbox", EntityType::reminder);
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Todos", "Tasks"}));
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  SourceConfig config;
  config.todoList = "";
  store.setConfig(config);
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Reminders", "Tasks"}));
  EXPECT_EQ(EventKitStore::hex(store.list("Reminders").color), "#ff9300");
}

TEST_F(EventKitStoreFake, EnsureListsLogsEachListItCannotMakeAndGoesOn) {
  fake->allCalendars.clear();
  fake->defaultReminders.reset();
  fake->failingSources["local"] = CalendarStoreErrorCode::io;
  ScopedLogCapture logs;
  EXPECT_TRUE(store.ensureLists().empty());
  const std::string line =
      "[pipeline] make list failed: There's no Reminders account to save into. Open Reminders, "
      "add a list, then try again.";
  EXPECT_EQ(logs.lines(), std::vector<std::string>(3, line));
}

// Access requests that fail, and lists that cannot be changed once made.
class FailingCalendarStore : public FakeCalendarStore {
 public:
  AccessResponse requestFullAccess(EntityType type) override {
    if (type == EntityType::reminder)
      throw std::runtime_error("no answer");
    return {true, "refused by policy"};
  }
  CalendarInfo saveCalendar(const CalendarInfo& info) override {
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
  EXPECT_EQ(store.requestAccess(), (EventKitStore::AccessAnswer{false, false}));
  // A list made without its colour still counts as made.
  EXPECT_EQ(store.ensureLists(), (std::vector<std::string>{"Reminders", "Todos", "Tasks"}));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "[pipeline] request reminders access failed: no answer",
                              "[pipeline] request calendars access failed: refused by policy",
                              "[pipeline] colour list failed: locked",
                              "[pipeline] colour list failed: locked",
                              "[pipeline] colour list failed: locked",
                          }));
}

TEST_F(EventKitStoreFake, AllSourcesListsRemindersFirstAndBirthdaysUnwatched) {
  fake->addCalendar("bd", "Birthdays", EntityType::event, CalendarType::birthday);
  fake->allCalendars[1].color = CalendarColor{0, 0, 1, 1};
  const auto sources = store.allSources();
  ASSERT_EQ(sources.size(), 6u);
  EXPECT_EQ(sources[0], (EventKitStore::Source{"inbox", "Inbox", true, true, std::nullopt}));
  EXPECT_EQ(sources[1].color, "#0000ff");
  EXPECT_EQ(sources[3], (EventKitStore::Source{"home", "Home", false, true, std::nullopt}));
  EXPECT_EQ(sources[5], (EventKitStore::Source{"bd", "Birthdays", false, false, std::nullopt}));
}

TEST_F(EventKitStoreFake, MigrateWatchedConfigNeedsEventAccessAndCalendars) {
  SourceConfig config;
  config.watchedIDs = std::set<std::string>{"work"};
  store.setConfig(config);

  fake->status[EntityType::event] = AuthorizationStatus::denied;
  EXPECT_FALSE(store.migrateWatchedConfig());
  EXPECT_EQ(store.config(), config);

  fake->status[EntityType::event] = AuthorizationStatus::fullAccess;
  const auto calendars = fake->allCalendars;
  std::erase_if(fake->allCalendars,
                [](const CalendarInfo& c) { return c.entityType == EntityType::event; });
  EXPECT_FALSE(store.migrateWatchedConfig());
  EXPECT_EQ(store.config(), config);

  fake->allCalendars = calendars;
  EXPECT_TRUE(store.migrateWatchedConfig());
  EXPECT_EQ(store.config().hiddenIDs, std::set<std::string>{"home"});
  EXPECT_FALSE(store.config().watchedIDs);
  EXPECT_FALSE(store.migrateWatchedConfig());
}

// --- creating -----------------------------------------------------------------

TEST_F(EventKitStoreFake, BookmarksAndNotesAreRefusedEvenWithoutAccess) {
  fake->status[EntityType::reminder] = AuthorizationStatus::denied;
  fake->status[EntityType::event] = AuthorizationStatus::denied;
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::bookmark, "x")); }),
            "Bookmarks aren't stored in EventKit.");
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::note, "x")); }),
            "Notes aren't stored in EventKit.");
  // Access is tested before the date.
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::event, "x")); }),
            "No access to Calendars. Allow it in System Settings \u2192 Privacy & Security \u2192 "
            "Calendars.");
}

TEST_F(EventKitStoreFake, EventNeedsADate) {
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::event, "x")); }),
            "An event needs a date.");
  EXPECT_TRUE(fake->eventRecords.empty());
}

TEST_F(EventKitStoreFake, CreatesEventsWithTheirLengths) {
  const PavItem timed = store.create(capture(ItemKind::event, "Dentist", at(ny(2025, 3, 14, 10))));
  EXPECT_EQ(*timed.end, timed.start->adding(3600));
  EXPECT_FALSE(timed.allDay);
  EXPECT_EQ(timed.listID, "home");
  EXPECT_EQ(timed.kind, ItemKind::event);

  // A day without an end lasts one calendar day: 23 hours on the spring change.
  const PavItem day = store.create(capture(ItemKind::event, "Trip", at(ny(2025, 3, 9), false)));
  EXPECT_TRUE(day.allDay);
  EXPECT_EQ(*day.end, ny(2025, 3, 10));
  EXPECT_EQ(day.end->secondsSince(*day.start), 23 * 3600);

  const PavItem backwards = store.create(
      capture(ItemKind::event, "Odd", at(ny(2025, 3, 14, 10), true, ny(2025, 3, 14, 9))));
  EXPECT_EQ(backwards.end, ny(2025, 3, 14, 9));
}

TEST_F(EventKitStoreFake, CreatedEventCarriesNotesLocationAndNoPriority) {
  ResolvedCapture c = capture(ItemKind::event, "Lunch", at(ny(2025, 3, 14, 12)));
  c.guess.detail = "with Ann";
  c.guess.tags = {"food"};
  c.guess.location = "Cafe";
  c.guess.priority = Priority::high;
  c.guess.url = Url::parse("https://example.com/menu");
  const PavItem item = store.create(c);
  EXPECT_EQ(item.notes, "with Ann\n\n#food");
  EXPECT_EQ(item.location, "Cafe");
  EXPECT_EQ(item.priority, Priority::none);
  EXPECT_EQ(item.url, Url::parse("https://example.com/menu"));
  EXPECT_FALSE(item.hasAlarms);
  EXPECT_EQ(item.alarmDates, std::vector<Date>{});
}

TEST_F(EventKitStoreFake, AlarmsOnlyForTimedReminders) {
  struct Case {
    ItemKind kind;
    bool hasTime;
    bool alarm;
    ItemKind readBack;
    const char* list;
  };
  const Case cases[] = {
      {ItemKind::reminder, true, true, ItemKind::reminder, "inbox"},
      {ItemKind::reminder, false, false, ItemKind::todo, "inbox"},
      {ItemKind::todo, true, false, ItemKind::todo, "todos"},
      {ItemKind::task, true, false, ItemKind::task, "tasks"},
      {ItemKind::task, false, false, ItemKind::task, "tasks"},
  };
  const Date when = ny(2025, 3, 14, 18, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.kind)) + (c.hasTime ? " timed" : " day"));
    const PavItem item = store.create(capture(c.kind, "x", at(when, c.hasTime)));
    EXPECT_EQ(item.hasAlarms, c.alarm);
    EXPECT_EQ(item.alarmDates, c.alarm ? std::vector<Date>{when} : std::vector<Date>{});
    EXPECT_EQ(item.kind, c.readBack);
    EXPECT_EQ(item.listID, c.list);
    EXPECT_EQ(item.dueHasTime, c.hasTime);
    EXPECT_EQ(item.due, c.hasTime ? when : ny(2025, 3, 14));
  }
}

TEST_F(EventKitStoreFake, ReminderWithoutDateComesBackAsTodoWithItsPriority) {
  ResolvedCapture c = capture(ItemKind::reminder, "Water plants");
  c.guess.priority = Priority::medium;
  c.guess.location = "Garden";
  const PavItem item = store.create(c);
  EXPECT_EQ(item.kind, ItemKind::todo);
  EXPECT_EQ(item.priority, Priority::medium);
  EXPECT_EQ(fake->reminders.at(item.id).priority, 5);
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
    if (c.dueHour)
      r.dueDateComponents->hour = 8;
    if (c.alarm)
      r.alarms.push_back(CalendarAlarm{std::nullopt, -600, AlarmProximity::none});
    EXPECT_EQ(store.item(r, config).kind, c.kind);
  }
}

TEST_F(EventKitStoreFake, PriorityNumbers) {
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
  r.alarms = {CalendarAlarm{std::nullopt, 3600, AlarmProximity::none},
              CalendarAlarm{ny(2025, 3, 13, 9), 0, AlarmProximity::none},
              CalendarAlarm{ny(2025, 3, 12, 9), 0, AlarmProximity::enter}};
  PavItem item = store.item(r, SourceConfig{});
  EXPECT_FALSE(item.externalID);
  EXPECT_FALSE(item.dueHasTime);
  EXPECT_EQ(item.due, ny(2025, 3, 14));
  EXPECT_EQ(item.alarmDates, (std::vector<Date>{ny(2025, 3, 13, 9), ny(2025, 3, 14, 1)}));
  EXPECT_EQ(item.recurring, false);

  // A zoned due time is read in its own zone; without a due date relative
  // alarms have no base.
  r.dueDateComponents = DueDateComponents{2025, 3, 14, 9, 0, std::nullopt, "Europe/Berlin"};
  EXPECT_EQ(store.item(r, SourceConfig{}).due, ny(2025, 3, 14, 4));
  r.dueDateComponents.reset();
  EXPECT_EQ(store.item(r, SourceConfig{}).alarmDates, std::vector<Date>{ny(2025, 3, 13, 9)});
}

TEST_F(EventKitStoreFake, EventLocationKeptOnlyWhenNotBlank) {
  EventRecord e;
  e.identifier = "e1";
  e.calendarIdentifier = "work";
  e.location = "  \n ";
  EXPECT_FALSE(store.item(e).location);
  e.location = " Room 4 ";
  EXPECT_EQ(store.item(e).location, " Room 4 ");
  EXPECT_EQ(store.item(e).listName, "Work");
  EXPECT_EQ(store.item(e).alarmDates, std::vector<Date>{});
}

TEST_F(EventKitStoreFake, IncompleteRemindersFiltersStrictlyBeforeDueBefore) {
  const Date limit = ny(2025, 3, 14, 12);
  const PavItem early = store.create(capture(ItemKind::reminder, "early", at(limit.adding(-60))));
  store.create(capture(ItemKind::reminder, "exact", at(limit)));
  store.create(capture(ItemKind::todo, "undated"));
  const auto before = store.incompleteReminders(limit);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].id, early.id);
  EXPECT_EQ(store.incompleteReminders(std::nullopt).size(), 3u);

  // No watched list: empty even with access.
  SourceConfig config;
  config.todoList = "Other";
  config.taskList = "Others";
  config.hiddenIDs = std::set<std::string>{"inbox", "todos", "tasks"};
  store.setConfig(config);
  EXPECT_TRUE(store.incompleteReminders(std::nullopt).empty());
  EXPECT_EQ(store.completedCount(Date()), 0u);
}

TEST_F(EventKitStoreFake, CompletedRemindersNewestFirstAndLimited) {
  for (int i = 0; i < 5; ++i) {
    ReminderRecord r;
    r.title = "r" + std::to_string(i);
    r.calendarIdentifier = "inbox";
    r.completed = true;
    r.completionDate = ny(2025, 3, 10 + i);
    fake->saveReminder(r);
  }
  EXPECT_TRUE(store.completedReminders(ny(2025, 1, 1), 0).empty());
  const auto last3 = store.completedReminders(ny(2025, 1, 1), 3);
  ASSERT_EQ(last3.size(), 3u);
  EXPECT_EQ(last3[0].title, "r4");
  EXPECT_EQ(last3[2].title, "r2");
  EXPECT_EQ(store.completedCount(ny(2025, 1, 1)), 5u);
}

TEST_F(EventKitStoreFake, EventsOfWatchedCalendarsByStart) {
  store.create(capture(ItemKind::event, "late", at(ny(2025, 3, 14, 15))));
  store.create(capture(ItemKind::event, "early", at(ny(2025, 3, 14, 9))));
  SourceConfig config;
  config.eventCalendarID = "work";
  store.setConfig(config);
  store.create(capture(ItemKind::event, "hidden", at(ny(2025, 3, 14, 10))));
  config.hiddenIDs = std::set<std::string>{"work"};
  store.setConfig(config);
  const auto items = store.events(ny(2025, 3, 14), ny(2025, 3, 15));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "early");
  EXPECT_EQ(items[1].title, "late");
  fake->status[EntityType::event] = AuthorizationStatus::denied;
  EXPECT_TRUE(store.events(ny(2025, 3, 14), ny(2025, 3, 15)).empty());
}

TEST_F(EventKitStoreFake, ItemByIdentifier) {
  const PavItem made = store.create(capture(ItemKind::todo, "x"));
  EXPECT_EQ(store.item(made.id), made);
  EXPECT_FALSE(store.item("nothing"));
  EXPECT_FALSE(store.item(*made.externalID));
}

// --- changing -----------------------------------------------------------------

TEST_F(EventKitStoreFake, RescheduleEventDurations) {
  struct Case {
    const char* name;
    ResolvedDate original;
    ResolvedDate target;
    Date start;
    double seconds;
    bool allDay;
  };
  const Date ten = ny(2025, 3, 20, 10);
  const Case cases[] = {
      {"10 minutes becomes 15", at(ny(2025, 3, 14, 9), true, ny(2025, 3, 14, 9, 10)), at(ten), ten,
       900, false},
      {"2 hours kept", at(ny(2025, 3, 14, 9), true, ny(2025, 3, 14, 11)), at(ten), ten, 7200,
       false},
      {"15 minutes kept", at(ny(2025, 3, 14, 9), true, ny(2025, 3, 14, 9, 15)), at(ten), ten, 900,
       false},
      {"given end used", at(ny(2025, 3, 14, 9)), at(ten, true, ten.adding(60)), ten, 60, false},
      {"all-day to a time is one hour", at(ny(2025, 3, 14), false), at(ten), ten, 3600, false},
      {"14:30 for 45 minutes to a day", at(ny(2025, 3, 14, 14, 30), true, ny(2025, 3, 14, 15, 15)),
       at(ny(2025, 3, 20), false), ny(2025, 3, 20, 14, 30), 2700, false},
      {"5 minutes to a day", at(ny(2025, 3, 14, 8), true, ny(2025, 3, 14, 8, 5)),
       at(ny(2025, 3, 20), false), ny(2025, 3, 20, 8), 300, false},
      // 02:30 does not exist on the day the clocks go forward: the first time after the gap.
      {"02:30 to a day that skips it", at(ny(2025, 3, 14, 2, 30), true, ny(2025, 3, 14, 3)),
       at(ny(2025, 3, 9), false), ny(2025, 3, 9, 3), 1800, false},
      {"all-day to a day", at(ny(2025, 3, 14), false, ny(2025, 3, 16)), at(ny(2025, 3, 20), false),
       ny(2025, 3, 20), 2 * 86400, true},
      // Whole calendar days: across the spring change two days are 47 hours.
      {"all-day across a clock change", at(ny(2025, 3, 1), false, ny(2025, 3, 3)),
       at(ny(2025, 3, 8), false), ny(2025, 3, 8), 47 * 3600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PavItem made = store.create(capture(ItemKind::event, c.name, c.original));
    const PavItem moved = store.reschedule(made.id, c.target);
    EXPECT_EQ(moved.start, c.start);
    EXPECT_EQ(moved.end->secondsSince(*moved.start), c.seconds);
    EXPECT_EQ(moved.allDay, c.allDay);
  }
}

TEST_F(EventKitStoreFake, RescheduleReminderAlarms) {
  const Date newTime = ny(2025, 3, 20, 17);
  const PavItem reminder =
      store.create(capture(ItemKind::reminder, "call", at(ny(2025, 3, 14, 9))));
  const PavItem moved = store.reschedule(reminder.id, at(newTime));
  EXPECT_EQ(moved.alarmDates, std::vector<Date>{newTime});
  EXPECT_EQ(moved.due, newTime);

  const PavItem todo = store.create(capture(ItemKind::todo, "sort", at(ny(2025, 3, 14), false)));
  const PavItem timedTodo = store.reschedule(todo.id, at(newTime));
  EXPECT_FALSE(timedTodo.hasAlarms);
  EXPECT_TRUE(timedTodo.dueHasTime);

  const PavItem toDay = store.reschedule(reminder.id, at(ny(2025, 3, 21), false));
  EXPECT_FALSE(toDay.hasAlarms);
  EXPECT_FALSE(toDay.dueHasTime);
  EXPECT_EQ(toDay.due, ny(2025, 3, 21));
  EXPECT_EQ(failureText([&] { store.reschedule("missing", at(newTime)); }),
            "That item no longer exists.");
}

TEST_F(EventKitStoreFake, CompleteRenameAndRetitle) {
  ResolvedCapture c = capture(ItemKind::todo, "milk");
  c.guess.detail = "old detail";
  c.guess.tags = {"home", "work"};
  const PavItem todo = store.create(c);
  EXPECT_TRUE(store.setCompleted(todo.id, true).completed);
  EXPECT_FALSE(store.setCompleted(todo.id, false).completed);
  EXPECT_EQ(store.rename(todo.id, "  oat milk ").title, "  oat milk ");
  EXPECT_EQ(store.retitle(todo.id, "Oat milk", "new detail").notes, "new detail\n\n#home #work");
  EXPECT_EQ(store.retitle(todo.id, "Oat milk", std::nullopt).notes, "#home #work");

  const PavItem event = store.create(capture(ItemKind::event, "x", at(ny(2025, 3, 14, 9))));
  EXPECT_EQ(failureText([&] { store.setCompleted(event.id, true); }),
            "That item no longer exists.");
  EXPECT_EQ(store.rename(event.id, "y").title, "y");
  EXPECT_THROW(store.rename("missing", "y"), ItemStoreError);
}

TEST_F(EventKitStoreFake, UpdateReminderDueDateAndAlarms) {
  const Date nine = ny(2025, 3, 14, 9);
  const PavItem made = store.create(capture(ItemKind::reminder, "x", at(nine)));
  ASSERT_EQ(made.alarmDates, std::vector<Date>{nine});

  // Same due date: the alarms stay, whatever the record says of them.
  PavItem edit = made;
  edit.kind = ItemKind::todo;
  edit.alarmDates = std::vector<Date>{};
  edit.title = "y";
  edit.priority = Priority::low;
  PavItem updated = store.update(edit, std::nullopt);
  EXPECT_EQ(updated.alarmDates, std::vector<Date>{nine});
  EXPECT_EQ(updated.title, "y");
  EXPECT_EQ(updated.priority, Priority::low);

  edit.due.reset();
  edit.dueHasTime = false;
  updated = store.update(edit, std::nullopt);
  EXPECT_FALSE(updated.due);
  EXPECT_FALSE(updated.hasAlarms);
  EXPECT_THROW(store.update(PavItem{}, std::nullopt), ItemStoreError);
}

TEST_F(EventKitStoreFake, UpdateIgnoresListsOfTheOtherEntityType) {
  const PavItem event = store.create(capture(ItemKind::event, "x", at(ny(2025, 3, 14, 9))));
  PavItem edit = event;
  edit.listID = "inbox";  // a reminder list
  EXPECT_EQ(store.update(edit, std::nullopt).listID, "home");
  edit.listID = "work";
  EXPECT_EQ(store.update(edit, std::nullopt).listID, "work");

  const PavItem todo = store.create(capture(ItemKind::todo, "y"));
  edit = todo;
  edit.listID = "work";  // an event calendar
  EXPECT_EQ(store.update(edit, std::nullopt).listID, "todos");
  edit.listID = "tasks";
  const PavItem moved = store.update(edit, std::nullopt);
  EXPECT_EQ(moved.listID, "tasks");
  EXPECT_EQ(moved.kind, ItemKind::task);
}

class EventKitStoreRepeating : public EventKitStoreFake {
 protected:
  EventKitStoreRepeating() {
    EventRecord series;
    series.title = "Standup";
    series.calendarIdentifier = "work";
    series.startDate = ny(2025, 3, 10, 9);
    series.endDate = ny(2025, 3, 10, 9, 15);
    series.recurrenceRules = {"FREQ=DAILY;COUNT=3"};
    series.hasRecurrenceRules = true;
    id = fake->saveEvent(series, EventSpan::futureEvents).identifier;
  }
  std::string id;
};

TEST_F(EventKitStoreRepeating, OccurrenceLookupWithinOneSecond) {
  const Date second = ny(2025, 3, 11, 9);
  EXPECT_EQ(store.item(id, second.adding(0.5))->start, second);
  EXPECT_FALSE(store.item(id, second.adding(1)));
  EXPECT_FALSE(store.item(id, ny(2025, 3, 11, 12)));
  EXPECT_EQ(failureText([&] { store.event(id, second.adding(-1)); }),
            "That item no longer exists.");
}

TEST_F(EventKitStoreRepeating, DeleteOneOccurrenceKeepsTheOthers) {
  store.deleteItem(id, ny(2025, 3, 11, 9));
  const auto left = store.events(ny(2025, 3, 10), ny(2025, 3, 13));
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].start, ny(2025, 3, 10, 9));
  EXPECT_EQ(left[1].start, ny(2025, 3, 12, 9));
  EXPECT_THROW(store.deleteItem(id, ny(2025, 3, 11, 9)), ItemStoreError);
}

TEST_F(EventKitStoreFake, DeleteAndRestoreAReminder) {
  ResolvedCapture c = capture(ItemKind::reminder, "Pay rent", at(ny(2025, 3, 14, 9)));
  c.guess.detail = "by transfer";
  c.guess.tags = {"money"};
  c.guess.priority = Priority::high;
  const PavItem made = store.create(c);
  const PavItem done = store.setCompleted(made.id, true);
  store.deleteItem(made.id);
  EXPECT_FALSE(store.item(made.id));
  EXPECT_THROW(store.deleteItem(made.id), ItemStoreError);

  const PavItem back = store.restore(done);
  EXPECT_NE(back.id, made.id);
  EXPECT_NE(back.externalID, made.externalID);
  EXPECT_TRUE(back.completed);
  EXPECT_EQ(back.title, "Pay rent");
  EXPECT_EQ(back.notes, made.notes);
  EXPECT_EQ(back.priority, Priority::high);
  EXPECT_EQ(back.due, made.due);
  EXPECT_EQ(back.alarmDates, made.alarmDates);
  EXPECT_EQ(back.kind, ItemKind::reminder);
}

TEST_F(EventKitStoreFake, RestoreAnEventWithItsCalendarAndAlarms) {
  SourceConfig config;
  config.eventCalendarID = "work";
  store.setConfig(config);
  ResolvedCapture c =
      capture(ItemKind::event, "Review", at(ny(2025, 3, 14, 9), true, ny(2025, 3, 14, 10, 30)));
  c.guess.location = "Room 4";
  PavItem snapshot = store.create(c);
  store.deleteItem(snapshot.id);
  store.setConfig(SourceConfig{});
  snapshot.alarmDates = std::vector<Date>{ny(2025, 3, 14, 8, 45), ny(2025, 3, 14, 8)};

  const PavItem back = store.restore(snapshot);
  EXPECT_EQ(back.listID, "work");
  EXPECT_EQ(back.start, snapshot.start);
  EXPECT_EQ(back.end, snapshot.end);
  EXPECT_EQ(back.location, "Room 4");
  EXPECT_EQ(back.alarmDates, (std::vector<Date>{ny(2025, 3, 14, 8), ny(2025, 3, 14, 8, 45)}));

  // An empty list of alarm dates leaves no alarm, also on a timed reminder.
  PavItem reminder = store.create(capture(ItemKind::reminder, "x", at(ny(2025, 3, 14, 9))));
  store.deleteItem(reminder.id);
  reminder.alarmDates = std::vector<Date>{};
  EXPECT_FALSE(store.restore(reminder).hasAlarms);
}

TEST_F(EventKitStoreFake, RestoreOfAnEventWithoutStartCreatesNothing) {
  PavItem snapshot;
  snapshot.id = "gone";
  snapshot.kind = ItemKind::event;
  snapshot.title = "x";
  EXPECT_EQ(failureText([&] { store.restore(snapshot); }), "An event needs a date.");
  EXPECT_TRUE(fake->eventRecords.empty());
}

TEST_F(EventKitStoreFake, RestoreThatFailsAfterCreatingLeavesNothingBehind) {
  PavItem snapshot = store.create(capture(ItemKind::todo, "x"));
  store.deleteItem(snapshot.id);
  fake->savesBeforeFailure = 1;  // the creation saves, the update does not
  EXPECT_EQ(failureText([&] { store.restore(snapshot); }), "disk full");
  EXPECT_TRUE(fake->reminders.empty());
}

TEST_F(EventKitStoreFake, RestoreWithAListOfTheOtherTypeKeepsTheDefault) {
  PavItem snapshot = store.create(capture(ItemKind::event, "x", at(ny(2025, 3, 14, 9))));
  store.deleteItem(snapshot.id);
  snapshot.listID = "tasks";
  EXPECT_EQ(store.restore(snapshot).listID, "home");
}

}  // namespace
}  // namespace pavisk
