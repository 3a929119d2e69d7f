// The item store against a real calendar folder in a temp directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/sync/event_kit_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

Date ny(int y, int mo, int d, int h = 0, int mi = 0) {
  return *newYork().date(y, mo, d, h, mi);
}

ResolvedDate at(Date start, bool hasTime = true, std::optional<Date> end = {}) {
  return ResolvedDate{start, end, hasTime, ""};
}

ResolvedCapture capture(ItemKind kind, std::string title, std::optional<ResolvedDate> date = {}) {
  ResolvedCapture c;
  c.guess.kind = kind;
  c.guess.title = std::move(title);
  c.date = std::move(date);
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

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EventKitStoreVdir : public ::testing::Test {
 protected:
  EventKitStoreVdir() {
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() /
           ("pavisk-items-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    vdir = makeVdir(true);
    store = std::make_unique<EventKitStore>(vdir, SourceConfig{}, newYork());
  }
  ~EventKitStoreVdir() override {
    store.reset();
    vdir.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::shared_ptr<VdirCalendarStore> makeVdir(bool defaultAccount) {
    VdirCalendarStoreOptions options;
    options.root = root;
    options.timeZone = "America/New_York";
    options.now = [] { return Date::fromSecondsSinceReference(760000000); };
    options.reminderAccess = AuthorizationStatus::fullAccess;
    options.eventAccess = AuthorizationStatus::fullAccess;
    options.createDefaultAccount = defaultAccount;
    return std::make_shared<VdirCalendarStore>(options);
  }

  CalendarInfo newCalendar(const std::string& title, EntityType type) {
    CalendarInfo c;
    c.title = title;
    c.entityType = type;
    c.sourceIdentifier = vdir->sources().at(0).identifier;
    return vdir->saveCalendar(c);
  }

  std::string eventCalendarId() const { return vdir->defaultCalendarForNewEvents()->identifier; }

  fs::path root;
  std::shared_ptr<VdirCalendarStore> vdir;
  std::unique_ptr<EventKitStore> store;
};

TEST_F(EventKitStoreVdir, EnsureListsMakesOnlyWhatIsMissingWithTheProgramsColours) {
  EXPECT_EQ(store->ensureLists(), (std::vector<std::string>{"Reminders", "Todos", "Tasks"}));
  // The folder keeps colours as 8-bit "#rrggbb", so they come back rounded.
  std::map<std::string, CalendarColor> colours;
  for (const auto& list : vdir->calendars(EntityType::reminder)) {
    ASSERT_TRUE(list.color) << list.title;
    colours[list.title] = *list.color;
  }
  const std::pair<const char*, CalendarColor> expected[] = {
      {"Reminders", EventKitStore::kRemindersColor},
      {"Todos", EventKitStore::kTodosColor},
      {"Tasks", EventKitStore::kTasksColor}};
  for (const auto& [title, colour] : expected) {
    SCOPED_TRACE(title);
    EXPECT_NEAR(colours[title].red, colour.red, 0.5 / 255);
    EXPECT_NEAR(colours[title].green, colour.green, 0.5 / 255);
    EXPECT_NEAR(colours[title].blue, colour.blue, 0.5 / 255);
  }
  EXPECT_TRUE(store->ensureLists().empty());

  // A renamed task list is made; the others exist.
  SourceConfig config;
  config.taskList = "Projects";
  store->setConfig(config);
  EXPECT_EQ(store->ensureLists(), std::vector<std::string>{"Projects"});
}

TEST_F(EventKitStoreVdir, EnsureListsKeepsALowerCaseRemindersList) {
  newCalendar("reminders", EntityType::reminder);
  EXPECT_EQ(store->ensureLists(), (std::vector<std::string>{"Todos", "Tasks"}));
}

TEST_F(EventKitStoreVdir, AllSourcesListsRemindersFirst) {
  store->ensureLists();
  const auto sources = store->allSources();
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_TRUE(sources[0].isReminders && sources[1].isReminders && sources[2].isReminders);
  EXPECT_FALSE(sources[3].isReminders);
  EXPECT_TRUE(sources[3].watchedByDefault);
}

TEST_F(EventKitStoreVdir, WithoutAccessReadsAreEmptyAndCreatingIsRefused) {
  store->ensureLists();
  const PavItem todo = store->create(capture(ItemKind::todo, "x"));
  store->create(capture(ItemKind::event, "e", at(ny(2025, 3, 14, 9))));
  vdir->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  vdir->setAuthorizationStatus(EntityType::event, AuthorizationStatus::writeOnly);
  EXPECT_TRUE(store->incompleteReminders(std::nullopt).empty());
  EXPECT_TRUE(store->events(ny(2025, 3, 14), ny(2025, 3, 15)).empty());
  EXPECT_FALSE(store->item(todo.id));
  EXPECT_EQ(failureText([&] { store->create(capture(ItemKind::task, "y")); }),
            "No access to Reminders. Allow it in System Settings \u2192 Privacy & Security \u2192 "
            "Reminders.");
  EXPECT_EQ(failureText([&] { store->create(capture(ItemKind::event, "y", at(ny(2025, 3, 1)))); }),
            "No access to Calendars. Allow it in System Settings \u2192 Privacy & Security \u2192 "
            "Calendars.");
}

TEST_F(EventKitStoreVdir, NoEventCalendarIsReportedAsMissingAccess) {
  store.reset();
  vdir.reset();
  fs::remove_all(root);
  vdir = makeVdir(false);
  store = std::make_unique<EventKitStore>(vdir, SourceConfig{}, newYork());
  EXPECT_EQ(failureText([&] { store->create(capture(ItemKind::event, "x", at(ny(2025, 3, 1)))); }),
            "No access to Calendars. Allow it in System Settings \u2192 Privacy & Security \u2192 "
            "Calendars.");
}

TEST_F(EventKitStoreVdir, CreatedEventsAndRemindersReadBack) {
  store->ensureLists();
  const PavItem timed = store->create(capture(ItemKind::event, "Dentist", at(ny(2025, 3, 14, 10))));
  EXPECT_EQ(timed.end->secondsSince(*timed.start), 3600);
  EXPECT_FALSE(timed.allDay);
  EXPECT_EQ(timed.listID, eventCalendarId());

  const PavItem day = store->create(capture(ItemKind::event, "Trip", at(ny(2025, 3, 9), false)));
  EXPECT_TRUE(day.allDay);
  EXPECT_EQ(day.start, ny(2025, 3, 9));
  EXPECT_EQ(day.end, ny(2025, 3, 10));

  const Date when = ny(2025, 3, 14, 18, 30);
  ResolvedCapture c = capture(ItemKind::reminder, "Call Ann", at(when));
  c.guess.detail = "about Sunday";
  c.guess.tags = {"family"};
  c.guess.priority = Priority::medium;
  c.guess.url = Url::parse("https://example.com/x");
  const PavItem reminder = store->create(c);
  EXPECT_EQ(reminder.kind, ItemKind::reminder);
  EXPECT_EQ(reminder.listName, "Reminders");
  EXPECT_EQ(reminder.due, when);
  EXPECT_TRUE(reminder.dueHasTime);
  EXPECT_EQ(reminder.alarmDates, std::vector<Date>{when});
  EXPECT_EQ(reminder.priority, Priority::medium);
  EXPECT_EQ(reminder.detail(), "about Sunday");
  EXPECT_EQ(reminder.noteTags(), std::vector<std::string>{"family"});
  EXPECT_EQ(reminder.url, Url::parse("https://example.com/x"));
  EXPECT_TRUE(reminder.externalID);
  EXPECT_EQ(store->item(reminder.id), reminder);

  const PavItem todo = store->create(capture(ItemKind::todo, "Milk", at(when)));
  EXPECT_EQ(todo.kind, ItemKind::todo);
  EXPECT_FALSE(todo.hasAlarms);
  const PavItem dayReminder = store->create(capture(ItemKind::reminder, "x", at(when, false)));
  EXPECT_EQ(dayReminder.kind, ItemKind::todo);
  EXPECT_FALSE(dayReminder.hasAlarms);
  EXPECT_EQ(dayReminder.due, ny(2025, 3, 14));
}

TEST_F(EventKitStoreVdir, KindRuleIgnoresTheCaseOfListTitles) {
  const CalendarInfo todos = newCalendar("todos", EntityType::reminder);
  const CalendarInfo tasks = newCalendar("TASKS", EntityType::reminder);
  EXPECT_EQ(store->create(capture(ItemKind::todo, "a")).listID, todos.identifier);
  EXPECT_EQ(store->create(capture(ItemKind::task, "b", at(ny(2025, 3, 1, 9)))).kind,
            ItemKind::task);
  // A timed reminder with an alarm in the todo list is still a todo.
  ReminderRecord r;
  r.title = "c";
  r.calendarIdentifier = todos.identifier;
  r.dueDateComponents = store->components(ny(2025, 3, 1, 9), true);
  r.alarms.push_back(CalendarAlarm{ny(2025, 3, 1, 9), 0, AlarmProximity::none});
  EXPECT_EQ(store->item(vdir->saveReminder(r).identifier)->kind, ItemKind::todo);
  r.calendarIdentifier = tasks.identifier;
  EXPECT_EQ(store->item(vdir->saveReminder(r).identifier)->kind, ItemKind::task);
}

TEST_F(EventKitStoreVdir, PriorityNumbersFromTheFiles) {
  const CalendarInfo list = newCalendar("Inbox", EntityType::reminder);
  const std::pair<int, Priority> cases[] = {{3, Priority::high}, {5, Priority::medium},
                                            {7, Priority::low},  {0, Priority::none},
                                            {1, Priority::high}, {9, Priority::low}};
  for (const auto& [number, priority] : cases) {
    SCOPED_TRACE(number);
    ReminderRecord r;
    r.title = "p";
    r.calendarIdentifier = list.identifier;
    r.priority = number;
    EXPECT_EQ(store->item(vdir->saveReminder(r).identifier)->priority, priority);
  }
}

TEST_F(EventKitStoreVdir, RescheduleEventDurations) {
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
      {"all-day to a time is one hour", at(ny(2025, 3, 14), false), at(ten), ten, 3600, false},
      {"14:30 for 45 minutes to a day", at(ny(2025, 3, 14, 14, 30), true, ny(2025, 3, 14, 15, 15)),
       at(ny(2025, 3, 20), false), ny(2025, 3, 20, 14, 30), 2700, false},
      {"all-day across a clock change", at(ny(2025, 3, 1), false, ny(2025, 3, 3)),
       at(ny(2025, 3, 8), false), ny(2025, 3, 8), 47 * 3600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PavItem made = store->create(capture(ItemKind::event, c.name, c.original));
    const PavItem moved = store->reschedule(made.id, c.target);
    EXPECT_EQ(moved.start, c.start);
    EXPECT_EQ(moved.end->secondsSince(*moved.start), c.seconds);
    EXPECT_EQ(moved.allDay, c.allDay);
    EXPECT_EQ(store->item(made.id), moved);
  }
  // The moved all-day event still ends at midnight, on the right day.
  const auto all = store->events(ny(2025, 3, 8), ny(2025, 3, 11));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().end, ny(2025, 3, 10));
}

TEST_F(EventKitStoreVdir, RescheduleReminderReplacesItsAlarm) {
  store->ensureLists();
  const PavItem made = store->create(capture(ItemKind::reminder, "x", at(ny(2025, 3, 14, 9))));
  const PavItem moved = store->reschedule(made.id, at(ny(2025, 3, 15, 17)));
  EXPECT_EQ(moved.alarmDates, std::vector<Date>{ny(2025, 3, 15, 17)});
  EXPECT_FALSE(store->reschedule(made.id, at(ny(2025, 3, 16), false)).hasAlarms);
}

class EventKitStoreVdirRepeating : public EventKitStoreVdir {
 protected:
  EventKitStoreVdirRepeating() {
    EventRecord series;
    series.title = "Standup";
    series.calendarIdentifier = eventCalendarId();
    series.startDate = ny(2025, 3, 10, 9);
    series.endDate = ny(2025, 3, 10, 9, 15);
    series.recurrenceRules = {"FREQ=DAILY;COUNT=3"};
    id = vdir->saveEvent(series, EventSpan::futureEvents).identifier;
  }
  std::vector<Date> starts() {
    std::vector<Date> out;
    for (const auto& e : store->events(ny(2025, 3, 9), ny(2025, 3, 14)))
      out.push_back(*e.start);
    return out;
  }
  std::string id;
};

TEST_F(EventKitStoreVdirRepeating, OccurrencesShareTheIdentifierAndAreFoundWithinOneSecond) {
  const Date second = ny(2025, 3, 11, 9);
  const auto found = store->item(id, second.adding(0.5));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, second);
  EXPECT_EQ(found->recurring, true);
  EXPECT_FALSE(store->item(id, second.adding(1)));
  EXPECT_FALSE(store->item(id, ny(2025, 3, 11, 12)));
}

TEST_F(EventKitStoreVdirRepeating, EditAndDeleteOneOccurrence) {
  PavItem second = *store->item(id, ny(2025, 3, 11, 9));
  second.title = "Moved standup";
  second.start = ny(2025, 3, 11, 10);
  second.end = ny(2025, 3, 11, 10, 30);
  EXPECT_EQ(store->update(second, ny(2025, 3, 11, 9)).title, "Moved standup");
  store->deleteItem(id, ny(2025, 3, 12, 9));
  EXPECT_EQ(starts(), (std::vector<Date>{ny(2025, 3, 10, 9), ny(2025, 3, 11, 10)}));
  const auto items = store->events(ny(2025, 3, 9), ny(2025, 3, 14));
  EXPECT_EQ(items[0].title, "Standup");
  EXPECT_EQ(items[1].title, "Moved standup");
  EXPECT_THROW(store->deleteItem(id, ny(2025, 3, 12, 9)), ItemStoreError);
}

// Named by its identifier alone, a repeating event stands for its first
// occurrence: a delete and its undo leave the series whole.
TEST_F(EventKitStoreVdirRepeating, DeletingByIdentifierRemovesOnlyTheFirstOccurrence) {
  const PavItem snapshot = *store->item(id);
  store->deleteItem(id);
  EXPECT_EQ(starts(), (std::vector<Date>{ny(2025, 3, 11, 9), ny(2025, 3, 12, 9)}));
  const PavItem back = store->restore(snapshot);
  EXPECT_NE(back.id, id);
  EXPECT_EQ(back.recurring, false);
  EXPECT_EQ(starts(),
            (std::vector<Date>{ny(2025, 3, 10, 9), ny(2025, 3, 11, 9), ny(2025, 3, 12, 9)}));
}

TEST_F(EventKitStoreVdirRepeating, ChangesByIdentifierReachOnlyTheFirstOccurrence) {
  EXPECT_EQ(store->rename(id, "Kickoff").title, "Kickoff");
  EXPECT_EQ(store->item(id)->title, "Kickoff");
  EXPECT_EQ(store->retitle(id, "Kickoff", "agenda").notes, "agenda");
  const PavItem moved = store->reschedule(id, at(ny(2025, 3, 10, 11)));
  EXPECT_EQ(moved.start, ny(2025, 3, 10, 11));
  EXPECT_EQ(moved.end, ny(2025, 3, 10, 11, 15));
  const auto items = store->events(ny(2025, 3, 9), ny(2025, 3, 14));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "Kickoff");
  EXPECT_EQ(items[0].start, ny(2025, 3, 10, 11));
  for (std::size_t i = 1; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].title, "Standup");
    EXPECT_FALSE(items[i].notes);
    EXPECT_EQ(items[i].start, ny(2025, 3, 10 + static_cast<int>(i), 9));
  }
}

TEST_F(EventKitStoreVdir, DeleteAndRestoreACompletedReminder) {
  store->ensureLists();
  ResolvedCapture c = capture(ItemKind::reminder, "Pay rent", at(ny(2025, 3, 14, 9)));
  c.guess.detail = "by transfer";
  c.guess.tags = {"money"};
  c.guess.priority = Priority::high;
  const PavItem made = store->create(c);
  const PavItem done = store->setCompleted(made.id, true);
  ASSERT_TRUE(done.completed);
  const fs::path file = *vdir->fileOf(made.id);
  store->deleteItem(made.id);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(store->item(made.id));

  const PavItem back = store->restore(done);
  EXPECT_NE(back.id, made.id);
  EXPECT_NE(back.externalID, made.externalID);
  EXPECT_TRUE(back.completed);
  EXPECT_EQ(back.notes, made.notes);
  EXPECT_EQ(back.priority, Priority::high);
  EXPECT_EQ(back.due, made.due);
  EXPECT_EQ(back.alarmDates, made.alarmDates);
  EXPECT_EQ(back.listID, made.listID);
}

TEST_F(EventKitStoreVdir, DeleteAndRestoreAnEventInItsCalendar) {
  const CalendarInfo work = newCalendar("Work", EntityType::event);
  SourceConfig config;
  config.eventCalendarID = work.identifier;
  store->setConfig(config);
  ResolvedCapture c =
      capture(ItemKind::event, "Review", at(ny(2025, 3, 14, 9), true, ny(2025, 3, 14, 10, 30)));
  c.guess.location = "Room 4";
  c.guess.tags = {"work"};
  const PavItem made = store->create(c);
  store->deleteItem(made.id);
  store->setConfig(SourceConfig{});

  PavItem snapshot = made;
  snapshot.alarmDates = std::vector<Date>{ny(2025, 3, 14, 8, 45)};
  const PavItem back = store->restore(snapshot);
  EXPECT_EQ(back.listID, work.identifier);
  EXPECT_EQ(back.start, made.start);
  EXPECT_EQ(back.end, made.end);
  EXPECT_EQ(back.location, "Room 4");
  EXPECT_EQ(back.notes, "#work");
  EXPECT_EQ(back.alarmDates, std::vector<Date>{ny(2025, 3, 14, 8, 45)});
}

TEST_F(EventKitStoreVdir, RestoreAnAllDayEvent) {
  const PavItem made =
      store->create(capture(ItemKind::event, "Trip", at(ny(2025, 3, 8), false, ny(2025, 3, 11))));
  store->deleteItem(made.id);
  const PavItem back = store->restore(made);
  EXPECT_TRUE(back.allDay);
  EXPECT_EQ(back.start, ny(2025, 3, 8));
  EXPECT_EQ(back.end, ny(2025, 3, 11));
}

TEST_F(EventKitStoreVdir, UpdateAndRestoreIgnoreAListOfTheOtherType) {
  store->ensureLists();
  const std::string todos = store->list("Todos").identifier;
  PavItem event = store->create(capture(ItemKind::event, "x", at(ny(2025, 3, 14, 9))));
  event.listID = todos;
  EXPECT_EQ(store->update(event, std::nullopt).listID, eventCalendarId());
  store->deleteItem(event.id);
  EXPECT_EQ(store->restore(event).listID, eventCalendarId());

  PavItem todo = store->create(capture(ItemKind::todo, "y"));
  todo.listID = eventCalendarId();
  EXPECT_EQ(store->update(todo, std::nullopt).listID, todos);
}

TEST_F(EventKitStoreVdir, RestoreThatFailsLeavesNoHalfRestoredItem) {
  // An event record without an end cannot be written back after creation.
  PavItem snapshot = store->create(capture(ItemKind::event, "x", at(ny(2025, 3, 14, 9))));
  store->deleteItem(snapshot.id);
  snapshot.end.reset();
  EXPECT_THROW(store->restore(snapshot), CalendarStoreError);
  EXPECT_TRUE(store->events(ny(2025, 3, 13), ny(2025, 3, 16)).empty());
}

TEST_F(EventKitStoreVdir, MigrateWatchedConfigWaitsForEventAccess) {
  SourceConfig config;
  config.watchedIDs = std::set<std::string>{};
  store->setConfig(config);
  vdir->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
  EXPECT_FALSE(store->migrateWatchedConfig());
  EXPECT_EQ(store->config(), config);
  vdir->setAuthorizationStatus(EntityType::event, AuthorizationStatus::fullAccess);
  EXPECT_TRUE(store->migrateWatchedConfig());
  EXPECT_EQ(store->config().hiddenIDs, std::set<std::string>{eventCalendarId()});
}

TEST_F(EventKitStoreVdir, UpdateKeepsAlarmsUnlessTheDueDateChanges) {
  store->ensureLists();
  const Date nine = ny(2025, 3, 14, 9);
  PavItem edit = store->create(capture(ItemKind::reminder, "x", at(nine)));
  edit.title = "renamed";
  edit.completed = true;
  edit.alarmDates = std::vector<Date>{};
  PavItem updated = store->update(edit, std::nullopt);
  EXPECT_EQ(updated.alarmDates, std::vector<Date>{nine});
  EXPECT_TRUE(updated.completed);
  EXPECT_TRUE(updated.completedAt);
  edit.due.reset();
  edit.dueHasTime = false;
  updated = store->update(edit, std::nullopt);
  EXPECT_FALSE(updated.due);
  EXPECT_FALSE(updated.hasAlarms);
  EXPECT_EQ(readFile(*vdir->fileOf(updated.id)).find("VALARM"), std::string::npos);
}

TEST_F(EventKitStoreVdir, OverlappingCallersAndConfigurationChanges) {
  store->ensureLists();
  std::atomic<bool> stop{false};
  std::thread configWriter([&] {
    SourceConfig other;
    other.eventCalendarID = "none";
    while (!stop) {
      store->setConfig(other);
      store->setConfig(SourceConfig{});
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        store->create(capture(ItemKind::todo, "t" + std::to_string(t) + "-" + std::to_string(i)));
        store->incompleteReminders(std::nullopt);
      }
    });
  }
  for (auto& w : writers)
    w.join();
  stop = true;
  configWriter.join();
  EXPECT_EQ(store->incompleteReminders(std::nullopt).size(), 20u);
}

}  // namespace
}  // namespace pavisk
