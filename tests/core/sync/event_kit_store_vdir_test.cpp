// The item store over a real calendar folder in a temporary directory, for
// what only the folder shows: the files, colours as the files keep them, an
// empty folder, callers on several threads. The cases both calendar stores
// can show are in event_kit_store_backends_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "core/sync/event_kit_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

using testing::capture;
using testing::dateAt;
using testing::failureText;
using testing::newYork;
using testing::nyTime;
using testing::readText;
using testing::writeText;

// A fresh folder: one account with its "Calendar" event calendar, no lists.
class EventKitStoreVdir : public ::testing::Test {
 protected:
  CalendarInfo newCalendar(const std::string& title, EntityType type) {
    CalendarInfo c;
    c.title = title;
    c.entityType = type;
    c.sourceIdentifier = backend.sourceId();
    return vdir->saveCalendar(c);
  }

  std::string eventCalendarId() const { return vdir->defaultCalendarForNewEvents()->identifier; }

  testing::FolderCalendarBackend backend;
  std::shared_ptr<VdirCalendarStore> vdir = backend.shared();
  std::unique_ptr<EventKitStore> store =
      std::make_unique<EventKitStore>(vdir, SourceConfig{}, newYork());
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

// A folder of collections whose Tasks and Todos lists are empty, as a sync
// of empty lists on a server leaves them (folders with a displayname and
// nothing else, which say nothing of their type): they are the program's
// lists, not calendars beside which a second "Tasks" and "Todos" are made.
// They become lists as they are, and take the todos and tasks.
TEST(EventKitStoreVdirTree, EmptyCollectionsWithTheListsTitlesAreTheProgramsLists) {
  testing::TempFolder folder;
  const fs::path root = folder.path() / "calendars";
  fs::create_directories(root / "home");
  writeText(root / "home" / "a.ics",
            testing::calendarWith("BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20250301T100000Z\r\n"
                                  "SUMMARY:Dentist\r\nDTSTART:20250310T140000Z\r\n"
                                  "DTEND:20250310T150000Z\r\nEND:VEVENT\r\n"));
  fs::create_directories(root / "tasks");
  fs::create_directories(root / "todos");
  writeText(root / "tasks" / "displayname", "Tasks\n");
  writeText(root / "todos" / "displayname", "Todos\n");
  VdirCalendarStoreOptions options = testing::folderStoreOptions(root);
  options.createRoot = false;
  options.emptyRootHoldsCollections = true;
  auto vdir = std::make_shared<VdirCalendarStore>(options);
  EventKitStore store(vdir, SourceConfig{}, newYork());

  // No list takes reminders: "Reminders" is made, and only it.
  EXPECT_EQ(store.ensureLists(), std::vector<std::string>{"Reminders"});
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".quenbo-calendars.json", "home", "reminders", "tasks",
                                             "todos"}));
  for (const char* list : {"tasks", "todos"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(vdir->calendar(list)->entityType, EntityType::reminder);
    // Their folders as the sync left them: no colour of the program's.
    EXPECT_FALSE(fs::exists(root / list / "color"));
  }
  EXPECT_TRUE(store.ensureLists().empty());

  const PavItem todo = store.create(capture(ItemKind::todo, "Buy oat milk"));
  EXPECT_EQ(todo.listID, "todos");
  EXPECT_EQ(todo.kind, ItemKind::todo);
  const PavItem task =
      store.create(capture(ItemKind::task, "File taxes", dateAt(nyTime(2025, 3, 14, 9))));
  EXPECT_EQ(task.listID, "tasks");
  EXPECT_EQ(task.kind, ItemKind::task);
  // New events go to the calendar of events, never to an empty list.
  EXPECT_EQ(store.create(capture(ItemKind::event, "Lunch", dateAt(nyTime(2025, 3, 14, 13)))).listID,
            "home");
}

TEST_F(EventKitStoreVdir, AllSourcesListsRemindersFirst) {
  store->ensureLists();
  const auto sources = store->allSources();
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_TRUE(sources[0].isReminders && sources[1].isReminders && sources[2].isReminders);
  EXPECT_FALSE(sources[3].isReminders);
  EXPECT_TRUE(sources[3].watchedByDefault);
}

// With access, a folder without a calendar that takes events is said to be
// that, naming the folder: not missing access.
TEST_F(EventKitStoreVdir, NoEventCalendarIsReportedNamingTheFolder) {
  testing::FolderCalendarBackend bare(false);
  EventKitStore store(bare.shared(), SourceConfig{}, newYork());
  const std::string expected = "No calendar in " + bare.root().string() +
                               " can take new events. Add a calendar folder there, or make one "
                               "writable, then try again.";
  EXPECT_EQ(
      failureText([&] { store.create(capture(ItemKind::event, "x", dateAt(nyTime(2025, 3, 1)))); }),
      expected);
  // A read-only calendar takes none either, even named as the default.
  CalendarInfo info;
  info.title = "Holidays";
  info.entityType = EntityType::event;
  info.sourceIdentifier = bare.store().addSource("Local", SourceType::local).identifier;
  const CalendarInfo holidays = bare.store().saveCalendar(info);
  bare.store().setCalendarReadOnly(holidays.identifier, true);
  bare.store().setDefaultCalendar(EntityType::event, holidays.identifier);
  EXPECT_EQ(
      failureText([&] { store.create(capture(ItemKind::event, "x", dateAt(nyTime(2025, 3, 1)))); }),
      expected);
}

TEST_F(EventKitStoreVdir, KindRuleIgnoresTheCaseOfListTitles) {
  const CalendarInfo todos = newCalendar("todos", EntityType::reminder);
  const CalendarInfo tasks = newCalendar("TASKS", EntityType::reminder);
  EXPECT_EQ(store->create(capture(ItemKind::todo, "a")).listID, todos.identifier);
  EXPECT_EQ(store->create(capture(ItemKind::task, "b", dateAt(nyTime(2025, 3, 1, 9)))).kind,
            ItemKind::task);
  // A timed reminder with an alarm in the todo list is still a todo.
  ReminderRecord r;
  r.title = "c";
  r.calendarIdentifier = todos.identifier;
  r.dueDateComponents = store->components(nyTime(2025, 3, 1, 9), true);
  r.alarms.push_back(CalendarAlarm{nyTime(2025, 3, 1, 9), 0, AlarmProximity::none});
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

// What the cases run on both stores cannot see: the files.

TEST_F(EventKitStoreVdir, DeletingAReminderRemovesItsFile) {
  store->ensureLists();
  const PavItem made =
      store->create(capture(ItemKind::reminder, "Pay rent", dateAt(nyTime(2025, 3, 14, 9))));
  const fs::path file = *vdir->fileOf(made.id);
  ASSERT_TRUE(fs::exists(file));
  store->deleteItem(made.id);
  EXPECT_FALSE(fs::exists(file));
}

// Without a copy of what the folder removed, a deleted item is made anew,
// in the list it was deleted from (not the default one).
TEST_F(EventKitStoreVdir, ARestoredItemGoesBackToItsOwnList) {
  store->ensureLists();
  const CalendarInfo errands = newCalendar("Errands", EntityType::reminder);
  PavItem made =
      store->create(capture(ItemKind::reminder, "Post the parcel", dateAt(nyTime(2025, 3, 14, 9))));
  made.listID = errands.identifier;
  made = store->update(made, std::nullopt);
  ASSERT_EQ(made.listID, errands.identifier);
  store->deleteItem(made.id);
  const PavItem back = store->restore(made);
  EXPECT_NE(back.id, made.id);
  EXPECT_EQ(back.listID, errands.identifier);
  EXPECT_EQ(back.title, "Post the parcel");
}

// With the folder's copies of what it removed, a deleted item comes back as
// it was: the same file, the same identifier, its own list; restored again,
// nothing new is made. When its list is read-only or gone, the failure says
// so and nothing is made anywhere else.
TEST(EventKitStoreVdirCopies, ADeletedItemComesBackAsItWasOrSaysWhyNot) {
  testing::TempFolder root;
  testing::TempFolder removed;
  VdirCalendarStoreOptions options = testing::folderStoreOptions(root.path());
  options.removedItemsFolder = removed.path();
  auto vdir = std::make_shared<VdirCalendarStore>(options);
  EventKitStore store(vdir, SourceConfig{}, newYork());
  store.ensureLists();
  CalendarInfo info;
  info.title = "Errands";
  info.entityType = EntityType::reminder;
  info.sourceIdentifier = vdir->sources().at(0).identifier;
  const CalendarInfo errands = vdir->saveCalendar(info);

  PavItem made =
      store.create(capture(ItemKind::reminder, "Post the parcel", dateAt(nyTime(2025, 3, 14, 9))));
  made.listID = errands.identifier;
  made = store.update(made, std::nullopt);
  const fs::path file = *vdir->fileOf(made.id);
  const std::string text = readText(file);
  store.deleteItem(made.id);
  ASSERT_FALSE(fs::exists(file));

  PavItem back = store.restore(made);
  EXPECT_EQ(back.id, made.id);
  EXPECT_EQ(back.listID, errands.identifier);
  EXPECT_EQ(readText(file), text);
  EXPECT_EQ(store.restore(made).id, made.id);
  EXPECT_EQ(store.incompleteReminders(std::nullopt).size(), 1u);

  store.deleteItem(made.id);
  vdir->setCalendarReadOnly(errands.identifier, true);
  EXPECT_EQ(failureText([&] { store.restore(made); }),
            "\u201CPost the parcel\u201D can't go back to \u201CErrands\u201D: that list is "
            "read-only.");
  vdir->setCalendarReadOnly(errands.identifier, false);
  testing::TempFolder elsewhere;
  const fs::path away = elsewhere.path() / "errands";
  fs::rename(root.path() / errands.identifier, away);
  EXPECT_EQ(failureText([&] { store.restore(made); }),
            "\u201CPost the parcel\u201D can't go back to \u201CErrands\u201D: that list is "
            "gone.");
  EXPECT_TRUE(store.incompleteReminders(std::nullopt).empty());
  fs::rename(away, root.path() / errands.identifier);
  back = store.restore(made);
  EXPECT_EQ(back.id, made.id);
  EXPECT_EQ(readText(file), text);
}

TEST_F(EventKitStoreVdir, DroppingTheDueDateLeavesNoAlarmInTheFile) {
  store->ensureLists();
  PavItem edit = store->create(capture(ItemKind::reminder, "x", dateAt(nyTime(2025, 3, 14, 9))));
  ASSERT_NE(readText(*vdir->fileOf(edit.id)).find("VALARM"), std::string::npos);
  edit.due.reset();
  edit.dueHasTime = false;
  const PavItem updated = store->update(edit, std::nullopt);
  EXPECT_FALSE(updated.hasAlarms);
  EXPECT_EQ(readText(*vdir->fileOf(updated.id)).find("VALARM"), std::string::npos);
}

// A due date keeps no seconds; the alarm beside it names the same instant,
// so that it goes off when the reminder is due, not the seconds later that
// the time it was made from had (a snooze by 1h at 9:41:58 is due at 10:41).
TEST_F(EventKitStoreVdir, AReminderAlarmNamesTheInstantItsDueDateNames) {
  store->ensureLists();
  const Date withSeconds = nyTime(2025, 3, 14, 9, 41).adding(58);
  struct AlarmCase {
    const char* name;
    std::function<PavItem()> write;
  };
  const AlarmCase cases[] = {
      {"a new reminder",
       [&] { return store->create(capture(ItemKind::reminder, "Call mum", dateAt(withSeconds))); }},
      {"a snooze",
       [&] {
         const PavItem made =
             store->create(capture(ItemKind::reminder, "Call mum", dateAt(nyTime(2025, 3, 13, 9))));
         return store->reschedule(made.id, dateAt(withSeconds));
       }},
      {"an edit of the due date",
       [&] {
         PavItem edit =
             store->create(capture(ItemKind::reminder, "Call mum", dateAt(nyTime(2025, 3, 13, 9))));
         edit.due = withSeconds;
         return store->update(edit, std::nullopt);
       }},
  };
  for (const AlarmCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PavItem written = c.write();
    EXPECT_EQ(written.due, nyTime(2025, 3, 14, 9, 41));
    EXPECT_EQ(written.alarmDates, std::vector<Date>{nyTime(2025, 3, 14, 9, 41)});
    const std::string file = readText(*vdir->fileOf(written.id));
    EXPECT_NE(file.find("DUE;TZID=America/New_York:20250314T094100\r\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("TRIGGER;VALUE=DATE-TIME:20250314T134100Z\r\n"), std::string::npos) << file;
    // Read back as the alarms are planned: the same instant.
    const std::optional<PavItem> read = store->item(written.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->alarmDates, std::vector<Date>{*read->due});
  }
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

// The open reminders are kept between readings while nothing changes; every
// kind of change shows in the next reading.
TEST_F(EventKitStoreVdir, OpenRemindersShowEveryChangeAtTheNextReading) {
  const CalendarInfo inbox = newCalendar("Inbox", EntityType::reminder);
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const PavItem& item : store->incompleteReminders(std::nullopt))
      out.push_back(item.title + (item.kind == ItemKind::todo ? " (todo)" : ""));
    std::sort(out.begin(), out.end());
    return out;
  };
  // A reading with a due bound takes the kept items for the store's records:
  // it answers as a fresh store does, after every change too.
  const Date bound = nyTime(2025, 3, 2);
  const auto dueAsFresh = [&] {
    const auto described = [](const std::vector<PavItem>& items) {
      std::vector<std::string> out;
      for (const PavItem& item : items)
        out.push_back(item.title + (item.kind == ItemKind::todo ? " (todo)" : ""));
      std::sort(out.begin(), out.end());
      return out;
    };
    EventKitStore fresh(vdir, store->config(), newYork());
    const auto expected = described(fresh.incompleteReminders(bound));
    const bool beforeKeeping = described(store->incompleteReminders(bound)) == expected;
    store->incompleteReminders(std::nullopt);  // kept now
    return beforeKeeping && described(store->incompleteReminders(bound)) == expected;
  };
  ReminderRecord r;
  r.title = "Ours";
  r.calendarIdentifier = inbox.identifier;
  r.dueDateComponents = store->components(nyTime(2025, 3, 1, 9), true);
  r = vdir->saveReminder(r);
  ReminderRecord later;
  later.title = "Later";
  later.calendarIdentifier = inbox.identifier;
  later.dueDateComponents = store->components(nyTime(2025, 3, 5, 9), true);
  later = vdir->saveReminder(later);
  EXPECT_EQ(store->incompleteReminders(bound).size(), 1u);
  store->setCompleted(later.identifier, true);
  EXPECT_TRUE(dueAsFresh());
  EXPECT_EQ(titles(), std::vector<std::string>{"Ours"});
  EXPECT_EQ(titles(), std::vector<std::string>{"Ours"});  // kept: the same answer

  const fs::path ours = *vdir->fileOf(r.identifier);
  std::string text = readText(ours);
  text.replace(text.find("SUMMARY:Ours"), 12, "SUMMARY:Sure");  // the same length
  testing::writeText(ours, text);
  EXPECT_EQ(titles(), std::vector<std::string>{"Sure"}) << "an edit in place elsewhere";
  EXPECT_TRUE(dueAsFresh());

  testing::writeText(ours.parent_path() / "theirs.ics",
                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:theirs\r\n"
                     "SUMMARY:Theirs\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Sure", "Theirs (todo)"})) << "a new file";

  SourceConfig config;
  config.todoList = "Inbox";
  store->setConfig(config);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Sure (todo)", "Theirs (todo)"}))
      << "the settings";
  EXPECT_TRUE(dueAsFresh());

  for (const PavItem& item : store->incompleteReminders(std::nullopt)) {
    if (item.title == "Theirs")
      store->setCompleted(item.id, true);
  }
  EXPECT_EQ(titles(), std::vector<std::string>{"Sure (todo)"}) << "our completion";

  vdir->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  EXPECT_TRUE(titles().empty()) << "access withdrawn";
  vdir->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
  EXPECT_EQ(titles(), std::vector<std::string>{"Sure (todo)"}) << "access given back";
}

// The events of a span are kept between readings and the queries inside it
// answered from them: each answer is the one a fresh reading gives, and
// every change shows in the next one, wherever it was made.
TEST_F(EventKitStoreVdir, KeptEventsAnswerAsAFreshReadingAndShowEveryChange) {
  const std::string calendarId = eventCalendarId();
  const auto saveEvent = [&](const std::string& title, Date start, double seconds,
                             std::vector<std::string> rules = {}, bool allDay = false) {
    EventRecord e;
    e.title = title;
    e.calendarIdentifier = calendarId;
    e.startDate = start;
    e.endDate = start.adding(seconds);
    e.allDay = allDay;
    e.recurrenceRules = std::move(rules);
    return vdir->saveEvent(e, EventSpan::futureEvents);
  };
  const Date monday = nyTime(2025, 3, 10);
  saveEvent("Weekly", nyTime(2025, 1, 6, 9), 3600, {"FREQ=WEEKLY"});
  saveEvent("Daily", nyTime(2025, 3, 1, 7), 1800, {"FREQ=DAILY;COUNT=40"});
  saveEvent("Moment", monday, 0);  // no length, at the start of a range
  saveEvent("Trip", nyTime(2025, 2, 20), 30 * 86400.0, {}, true);
  saveEvent("Lunch", nyTime(2025, 3, 12, 12), 3600);
  saveEvent("Later", nyTime(2025, 5, 1, 12), 3600);

  const auto titles = [](const std::vector<PavItem>& events) {
    std::vector<std::string> out;
    for (const PavItem& e : events)
      out.push_back(e.title + " " + std::to_string(e.start->secondsSince1970()));
    return out;
  };
  // Every answer equals a fresh store's, order included.
  const auto expectFresh = [&](Date from, Date to, const std::string& what) {
    EventKitStore fresh(vdir, SourceConfig{}, newYork());
    EXPECT_EQ(titles(store->events(from, to)), titles(fresh.events(from, to))) << what;
  };
  // The month read first; then ranges inside it, the day first and last.
  expectFresh(monday, monday.adding(30 * 86400.0), "the month");
  expectFresh(monday, monday.adding(86400), "the first day");
  expectFresh(monday.adding(-86400), monday, "the day before, up to the moment");
  expectFresh(nyTime(2025, 3, 12), nyTime(2025, 3, 19), "a week inside");
  expectFresh(nyTime(2025, 3, 12, 12, 30), nyTime(2025, 3, 12, 13), "inside lunch");
  expectFresh(monday.adding(29 * 86400.0), monday.adding(30 * 86400.0), "the last day");
  expectFresh(monday, monday.adding(90 * 86400.0), "wider than the kept span");

  const auto lunches = [&](Date from, Date to) {
    std::vector<std::string> out;
    for (const PavItem& e : store->events(from, to)) {
      if (e.title.find("unch") != std::string::npos)
        out.push_back(e.title);
    }
    return out;
  };
  const Date week = nyTime(2025, 3, 12);
  const Date weekEnd = nyTime(2025, 3, 19);
  EXPECT_EQ(lunches(week, weekEnd), std::vector<std::string>{"Lunch"});

  // Our own change, in a query answered from the kept span.
  std::optional<PavItem> lunch;
  for (const PavItem& e : store->events(week, week.adding(86400))) {
    if (e.title == "Lunch")
      lunch = e;
  }
  ASSERT_TRUE(lunch);
  store->rename(lunch->id, "Brunch");
  EXPECT_EQ(lunches(week, weekEnd), std::vector<std::string>{"Brunch"}) << "our rename";
  EXPECT_EQ(lunches(week, week.adding(86400)), std::vector<std::string>{"Brunch"});

  // Another program's: an edit in place, a new file, a file removed.
  const fs::path file = *vdir->fileOf(lunch->id);
  std::string text = readText(file);
  text.replace(text.find("SUMMARY:Brunch"), 14, "SUMMARY:Munchy");
  testing::writeText(file, text);
  EXPECT_EQ(lunches(week, weekEnd), std::vector<std::string>{"Munchy"}) << "an edit elsewhere";
  testing::writeText(file.parent_path() / "theirs.ics",
                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:theirs\r\n"
                     "SUMMARY:Their lunch\r\nDTSTART:20250313T170000Z\r\n"
                     "DTEND:20250313T180000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(lunches(week, weekEnd), (std::vector<std::string>{"Munchy", "Their lunch"}))
      << "a new file";
  fs::remove(file);
  EXPECT_EQ(lunches(week, weekEnd), std::vector<std::string>{"Their lunch"}) << "a file removed";

  // The calendar renamed: the kept events carry its old name no longer.
  CalendarInfo renamed = *vdir->calendar(calendarId);
  renamed.title = "Renamed";
  vdir->saveCalendar(renamed);
  for (const PavItem& e : store->events(week, weekEnd))
    EXPECT_EQ(e.listName, "Renamed") << e.title;

  // The calendar no longer watched, then access withdrawn.
  SourceConfig config;
  config.hiddenIDs = std::set<std::string>{calendarId};
  store->setConfig(config);
  EXPECT_TRUE(lunches(week, weekEnd).empty()) << "the settings";
  store->setConfig(SourceConfig{});
  EXPECT_EQ(lunches(week, weekEnd), std::vector<std::string>{"Their lunch"});
  vdir->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
  EXPECT_TRUE(store->events(week, weekEnd).empty()) << "access withdrawn";
}

// The completed reminders are kept between readings; the lists, counts and
// dates read from them follow every completion, ours or another program's.
TEST_F(EventKitStoreVdir, CompletedRemindersShowEveryChangeAtTheNextReading) {
  const CalendarInfo inbox = newCalendar("Inbox", EntityType::reminder);
  backend.setNow(nyTime(2025, 3, 12, 9));
  const auto save = [&](const std::string& title, bool completed) {
    ReminderRecord r;
    r.title = title;
    r.calendarIdentifier = inbox.identifier;
    r.completed = completed;
    return vdir->saveReminder(r);
  };
  save("First", true);
  const ReminderRecord second = save("Second", false);
  const Date since = nyTime(2025, 3, 12);
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const PavItem& item : store->completedReminders(since, 10))
      out.push_back(item.title);
    return out;
  };
  EXPECT_EQ(titles(), std::vector<std::string>{"First"});
  EXPECT_EQ(store->completedCount(since), 1u);

  backend.setNow(nyTime(2025, 3, 12, 10));
  store->setCompleted(second.identifier, true);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Second", "First"})) << "newest first";
  EXPECT_EQ(store->completedCount(since), 2u);
  EXPECT_EQ(store->completionDates(since, nyTime(2025, 3, 12, 10)),
            std::vector<Date>{nyTime(2025, 3, 12, 9)})
      << "up to, not including, the end";
  EXPECT_EQ(store->completedReminders(since, 1).size(), 1u) << "the limit";
  EXPECT_EQ(store->completedCount(nyTime(2025, 3, 12, 9, 30)), 1u);

  const fs::path file = *vdir->fileOf(second.identifier);
  std::string text = readText(file);
  const auto status = text.find("STATUS:COMPLETED");
  ASSERT_NE(status, std::string::npos);
  text.replace(status, 16, "STATUS:NEEDS-ACTION");  // opened again elsewhere
  const auto completedLine = text.find("COMPLETED:");
  ASSERT_NE(completedLine, std::string::npos);
  text.erase(completedLine, text.find("\r\n", completedLine) + 2 - completedLine);
  testing::writeText(file, text);
  EXPECT_EQ(titles(), std::vector<std::string>{"First"}) << "another program's change";

  vdir->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  EXPECT_TRUE(titles().empty()) << "access withdrawn";
  EXPECT_EQ(store->completedCount(since), 0u);
}

}  // namespace
}  // namespace pavisk
