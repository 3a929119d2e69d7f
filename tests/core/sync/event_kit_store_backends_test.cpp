// The item store over both calendar stores it is tested with: the folder of
// calendar files and the in-memory fake. Cases that only one of them can show
// are in event_kit_store_test.cpp (the fake: failing saves, accounts of every
// type, refused access) and event_kit_store_vdir_test.cpp (the folder: files,
// colours as the files keep them, callers on several threads).

#include <gtest/gtest.h>

#include "core/sync/event_kit_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"
#include "support/failures.hpp"

namespace pavisk {
namespace {

using testing::capture;
using testing::dateAt;
using testing::failureText;
using testing::nyTime;

// Compared in full with the text of the failure, so a change to the store's wording has to be made
// here as well. The same goes for the text about calendars.
constexpr const char* kNoReminderAccess =
    "No access to Reminders. Let yourself read and write the calendar folder (chmod -R u+rwX on "
    "it), then try again.";
constexpr const char* kNoCalendarAccess =
    "No access to Calendars. Let yourself read and write the calendar folder (chmod -R u+rwX on "
    "it), then try again.";

// The program's three reminder lists ("Reminders" the default one) and two
// event calendars ("Calendar" the default one, and "Work").
template <typename Backend>
class EventKitStoreOn : public ::testing::Test {
 protected:
  // The default reminder list can only be set once it has been saved and has an identifier. The
  // default event calendar is looked up before "Work" is made, so `calendar` is the one the
  // backend begins with.
  EventKitStoreOn() {
    reminders = newCalendar("Reminders", EntityType::reminder);
    todos = newCalendar("Todos", EntityType::reminder);
    tasks = newCalendar("Tasks", EntityType::reminder);
    backend.setDefault(EntityType::reminder, reminders);
    calendar = ek().defaultCalendarForNewEvents()->identifier;
    work = newCalendar("Work", EntityType::event);
  }

  // The calendar store beneath the item store. Tests use it to save records directly, such as a
  // reminder with a chosen completion date or a repeating event.
  CalendarStore& ek() { return backend.store(); }

  // The record is passed without an identifier; the one returned comes from the saved copy, so
  // callers keep that.
  std::string newCalendar(const std::string& title, EntityType type) {
    CalendarInfo c;
    c.title = title;
    c.entityType = type;
    c.sourceIdentifier = backend.sourceId();
    return ek().saveCalendar(c).identifier;
  }

  Backend backend;
  // Declared after `backend`, from which it takes the shared calendar store. Tests that need other
  // lists or calendars replace the empty configuration through setConfig.
  EventKitStore store{backend.shared(), SourceConfig{}, testing::newYork()};
  std::string reminders, todos, tasks, calendar, work;
};

// Runs each test of this suite once for each backend type. The base class depends on the type
// parameter, which is why the tests reach its members through `this->`.
TYPED_TEST_SUITE(EventKitStoreOn, testing::CalendarBackends);

// --- access and lists ---------------------------------------------------------

TYPED_TEST(EventKitStoreOn, OnlyFullAccessCounts) {
  auto& store = this->store;
  // Write-only access could take new items but not read them back. It counts as no access:
  // creating is refused with the same text, and reads come back empty.
  this->backend.setAccess(EntityType::reminder, AuthorizationStatus::writeOnly);
  EXPECT_FALSE(store.remindersAuthorized());
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::todo, "x")); }), kNoReminderAccess);
  EXPECT_TRUE(store.incompleteReminders(std::nullopt).empty());
  EXPECT_TRUE(store.completedReminders(Date(), 10).empty());
  EXPECT_EQ(store.completedCount(Date()), 0u);
  EXPECT_TRUE(store.ensureLists().empty());
}

TYPED_TEST(EventKitStoreOn, WithoutAccessReadsAreEmptyAndCreatingIsRefused) {
  auto& store = this->store;
  // Both items are made while access is still granted, so the empty answers further down come from
  // the lost access and not from an empty store.
  const PavItem todo = store.create(capture(ItemKind::todo, "x"));
  store.create(capture(ItemKind::event, "e", dateAt(nyTime(2025, 3, 14, 9))));
  this->backend.setAccess(EntityType::reminder, AuthorizationStatus::denied);
  this->backend.setAccess(EntityType::event, AuthorizationStatus::writeOnly);
  EXPECT_TRUE(store.incompleteReminders(std::nullopt).empty());
  EXPECT_TRUE(store.events(nyTime(2025, 3, 14), nyTime(2025, 3, 15)).empty());
  EXPECT_FALSE(store.item(todo.id));
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::task, "y")); }), kNoReminderAccess);
  // The event has a date, so the refusal can only be about access.
  EXPECT_EQ(
      failureText([&] { store.create(capture(ItemKind::event, "y", dateAt(nyTime(2025, 3, 1)))); }),
      kNoCalendarAccess);
}

TYPED_TEST(EventKitStoreOn, ListNamedFindsAnyCaseAndMakesWithExactTitle) {
  EXPECT_EQ(this->store.list("TODOS").identifier, this->todos);
  const CalendarInfo made = this->store.list("groceries");
  EXPECT_EQ(made.title, "groceries");
  EXPECT_EQ(made.sourceIdentifier, this->backend.sourceId());
  EXPECT_EQ(made.entityType, EntityType::reminder);
  EXPECT_EQ(this->store.list("Groceries").identifier, made.identifier);
}

// --- creating -----------------------------------------------------------------

TYPED_TEST(EventKitStoreOn, BookmarksAndNotesAreRefusedEvenWithoutAccess) {
  auto& store = this->store;
  this->backend.setAccess(EntityType::reminder, AuthorizationStatus::denied);
  this->backend.setAccess(EntityType::event, AuthorizationStatus::denied);
  // Access is denied for both types, yet the text is about the kind of item: the kind is tested
  // before access.
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::bookmark, "x")); }),
            "Bookmarks aren't stored in EventKit.");
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::note, "x")); }),
            "Notes aren't stored in EventKit.");
  // Access is tested before the date.
  EXPECT_EQ(failureText([&] { store.create(capture(ItemKind::event, "x")); }), kNoCalendarAccess);
}

TYPED_TEST(EventKitStoreOn, CreatesEventsWithTheirLengths) {
  auto& store = this->store;
  const PavItem timed =
      store.create(capture(ItemKind::event, "Dentist", dateAt(nyTime(2025, 3, 14, 10))));
  // Without an end, a timed event lasts an hour, here from 10:00 to 11:00.
  EXPECT_EQ(*timed.end, timed.start->adding(3600));
  EXPECT_FALSE(timed.allDay);
  EXPECT_EQ(timed.listID, this->calendar);
  EXPECT_EQ(timed.kind, ItemKind::event);

  // A day without an end lasts one calendar day: 23 hours on the spring change.
  const PavItem day =
      store.create(capture(ItemKind::event, "Trip", dateAt(nyTime(2025, 3, 9), false)));
  EXPECT_TRUE(day.allDay);
  EXPECT_EQ(day.start, nyTime(2025, 3, 9));
  EXPECT_EQ(*day.end, nyTime(2025, 3, 10));
  EXPECT_EQ(day.end->secondsSince(*day.start), 23 * 3600);

  // The end lies an hour before the start. Creating keeps it as given and does not replace it with
  // the usual hour.
  const PavItem backwards = store.create(capture(
      ItemKind::event, "Odd", dateAt(nyTime(2025, 3, 14, 10), true, nyTime(2025, 3, 14, 9))));
  EXPECT_EQ(backwards.end, nyTime(2025, 3, 14, 9));
}

TYPED_TEST(EventKitStoreOn, CreatedEventCarriesNotesLocationAndNoPriority) {
  ResolvedCapture c = capture(ItemKind::event, "Lunch", dateAt(nyTime(2025, 3, 14, 12)));
  c.guess.detail = "with Ann";
  c.guess.tags = {"food"};
  c.guess.location = "Cafe";
  c.guess.priority = Priority::high;
  c.guess.url = Url::parse("https://example.com/menu");
  const PavItem item = this->store.create(c);
  // Detail and tags share the notes field: the detail, an empty line, then each tag with a "#".
  EXPECT_EQ(item.notes, "with Ann\n\n#food");
  EXPECT_EQ(item.location, "Cafe");
  // The capture asks for high priority, but an event reads back with none.
  EXPECT_EQ(item.priority, Priority::none);
  EXPECT_EQ(item.url, Url::parse("https://example.com/menu"));
  EXPECT_FALSE(item.hasAlarms);
  EXPECT_EQ(item.alarmDates, std::vector<Date>{});
}

TYPED_TEST(EventKitStoreOn, AlarmsOnlyForTimedReminders) {
  struct Case {
    ItemKind kind;
    bool hasTime;
    bool alarm;
    ItemKind readBack;
    std::string list;
  };
  const Case cases[] = {
      {ItemKind::reminder, true, true, ItemKind::reminder, this->reminders},
      {ItemKind::reminder, false, false, ItemKind::todo, this->reminders},
      {ItemKind::todo, true, false, ItemKind::todo, this->todos},
      {ItemKind::task, true, false, ItemKind::task, this->tasks},
      {ItemKind::task, false, false, ItemKind::task, this->tasks},
  };
  // The time of day matters only in timed cases. For a day alone, 18:30 is dropped and the due
  // date becomes midnight in New York.
  const Date when = nyTime(2025, 3, 14, 18, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.kind)) + (c.hasTime ? " timed" : " day"));
    const PavItem item = this->store.create(capture(c.kind, "x", dateAt(when, c.hasTime)));
    EXPECT_EQ(item.hasAlarms, c.alarm);
    EXPECT_EQ(item.alarmDates, c.alarm ? std::vector<Date>{when} : std::vector<Date>{});
    EXPECT_EQ(item.kind, c.readBack);
    EXPECT_EQ(item.listID, c.list);
    EXPECT_EQ(item.dueHasTime, c.hasTime);
    EXPECT_EQ(item.due, c.hasTime ? when : nyTime(2025, 3, 14));
  }
}

TYPED_TEST(EventKitStoreOn, CreatedRemindersReadBack) {
  auto& store = this->store;
  const Date when = nyTime(2025, 3, 14, 18, 30);
  ResolvedCapture c = capture(ItemKind::reminder, "Call Ann", dateAt(when));
  c.guess.detail = "about Sunday";
  c.guess.tags = {"family"};
  c.guess.priority = Priority::medium;
  c.guess.url = Url::parse("https://example.com/x");
  const PavItem reminder = store.create(c);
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
  // Reading by identifier must give a record equal to the one create returned, so callers can keep
  // the first without reading again.
  EXPECT_EQ(store.item(reminder.id), reminder);

  const PavItem todo = store.create(capture(ItemKind::todo, "Milk", dateAt(when)));
  EXPECT_EQ(todo.kind, ItemKind::todo);
  EXPECT_FALSE(todo.hasAlarms);
  const PavItem dayReminder = store.create(capture(ItemKind::reminder, "x", dateAt(when, false)));
  EXPECT_EQ(dayReminder.kind, ItemKind::todo);
  EXPECT_FALSE(dayReminder.hasAlarms);
  EXPECT_EQ(dayReminder.due, nyTime(2025, 3, 14));
}

// --- reading ------------------------------------------------------------------

TYPED_TEST(EventKitStoreOn, IncompleteRemindersFiltersStrictlyBeforeDueBefore) {
  auto& store = this->store;
  const Date limit = nyTime(2025, 3, 14, 12);
  // Due at 11:59, a minute before the limit. "exact" is due at 12:00 itself and stays out, as does
  // the undated one; without a limit all three come back.
  const PavItem early =
      store.create(capture(ItemKind::reminder, "early", dateAt(limit.adding(-60))));
  store.create(capture(ItemKind::reminder, "exact", dateAt(limit)));
  store.create(capture(ItemKind::todo, "undated"));
  const auto before = store.incompleteReminders(limit);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].id, early.id);
  EXPECT_EQ(store.incompleteReminders(std::nullopt).size(), 3u);

  // No watched list: empty even with access.
  SourceConfig config;
  config.todoList = "Other";
  config.taskList = "Others";
  config.hiddenIDs = std::set<std::string>{this->reminders, this->todos, this->tasks};
  store.setConfig(config);
  EXPECT_TRUE(store.incompleteReminders(std::nullopt).empty());
  EXPECT_EQ(store.completedCount(Date()), 0u);
}

TYPED_TEST(EventKitStoreOn, CompletedRemindersNewestFirstAndLimited) {
  auto& store = this->store;
  // Saved through the calendar store because setCompleted takes no date. The reminders r0 to r4
  // are completed on March 10 to 14, one a day.
  for (int i = 0; i < 5; ++i) {
    ReminderRecord r;
    r.title = "r" + std::to_string(i);
    r.calendarIdentifier = this->reminders;
    r.completed = true;
    r.completionDate = nyTime(2025, 3, 10 + i);
    this->ek().saveReminder(r);
  }
  // A limit of zero means no items, not an unlimited number.
  EXPECT_TRUE(store.completedReminders(nyTime(2025, 1, 1), 0).empty());
  const auto last3 = store.completedReminders(nyTime(2025, 1, 1), 3);
  ASSERT_EQ(last3.size(), 3u);
  EXPECT_EQ(last3[0].title, "r4");
  EXPECT_EQ(last3[2].title, "r2");
  // The count takes no limit and covers all five, unlike the list of three above.
  EXPECT_EQ(store.completedCount(nyTime(2025, 1, 1)), 5u);
  // Also when the reading is not kept (the fake changes with every reading).
  EXPECT_EQ(store.completionDates(nyTime(2025, 3, 11), nyTime(2025, 3, 13)),
            (std::vector<Date>{nyTime(2025, 3, 12), nyTime(2025, 3, 11)}));
}

TYPED_TEST(EventKitStoreOn, EventsOfWatchedCalendarsByStart) {
  auto& store = this->store;
  // The later event is made first, so the order checked below has to come from sorting.
  store.create(capture(ItemKind::event, "late", dateAt(nyTime(2025, 3, 14, 15))));
  store.create(capture(ItemKind::event, "early", dateAt(nyTime(2025, 3, 14, 9))));
  SourceConfig config;
  config.eventCalendarID = this->work;
  store.setConfig(config);
  store.create(capture(ItemKind::event, "hidden", dateAt(nyTime(2025, 3, 14, 10))));
  // "Work" stays the calendar for new events but is hidden as well, and hiding decides what is
  // read. Otherwise the 10:00 event would turn up between the other two.
  config.hiddenIDs = std::set<std::string>{this->work};
  store.setConfig(config);
  const auto items = store.events(nyTime(2025, 3, 14), nyTime(2025, 3, 15));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "early");
  EXPECT_EQ(items[1].title, "late");
  this->backend.setAccess(EntityType::event, AuthorizationStatus::denied);
  EXPECT_TRUE(store.events(nyTime(2025, 3, 14), nyTime(2025, 3, 15)).empty());
}

TYPED_TEST(EventKitStoreOn, ItemByIdentifier) {
  const PavItem made = this->store.create(capture(ItemKind::todo, "x"));
  EXPECT_EQ(this->store.item(made.id), made);
  EXPECT_FALSE(this->store.item("nothing"));
  // The external identifier is no substitute for the item's own, even for an item that exists.
  EXPECT_FALSE(this->store.item(*made.externalID));
}

// --- changing -----------------------------------------------------------------

TYPED_TEST(EventKitStoreOn, RescheduleEventDurations) {
  auto& store = this->store;
  struct Case {
    const char* name;
    // `original` is the date the event is made with and `target` the one it is moved to. The
    // fields after them are what the move must give.
    ResolvedDate original;
    ResolvedDate target;
    Date start;
    double seconds;
    bool allDay;
  };
  const Date ten = nyTime(2025, 3, 20, 10);
  // Moving to a time stretches a shorter event to 15 minutes: 10 minutes become 900 seconds, while
  // 15 minutes and two hours stay. The minimum does not apply to an end given with the new date
  // (60 seconds) or to a move to a day (5 minutes stay 300 seconds), which keeps the old time of
  // day.
  const Case cases[] = {
      {"10 minutes becomes 15", dateAt(nyTime(2025, 3, 14, 9), true, nyTime(2025, 3, 14, 9, 10)),
       dateAt(ten), ten, 900, false},
      {"2 hours kept", dateAt(nyTime(2025, 3, 14, 9), true, nyTime(2025, 3, 14, 11)), dateAt(ten),
       ten, 7200, false},
      {"15 minutes kept", dateAt(nyTime(2025, 3, 14, 9), true, nyTime(2025, 3, 14, 9, 15)),
       dateAt(ten), ten, 900, false},
      {"given end used", dateAt(nyTime(2025, 3, 14, 9)), dateAt(ten, true, ten.adding(60)), ten, 60,
       false},
      {"all-day to a time is one hour", dateAt(nyTime(2025, 3, 14), false), dateAt(ten), ten, 3600,
       false},
      {"14:30 for 45 minutes to a day",
       dateAt(nyTime(2025, 3, 14, 14, 30), true, nyTime(2025, 3, 14, 15, 15)),
       dateAt(nyTime(2025, 3, 20), false), nyTime(2025, 3, 20, 14, 30), 2700, false},
      {"5 minutes to a day", dateAt(nyTime(2025, 3, 14, 8), true, nyTime(2025, 3, 14, 8, 5)),
       dateAt(nyTime(2025, 3, 20), false), nyTime(2025, 3, 20, 8), 300, false},
      // 02:30 does not exist on the day the clocks go forward: the first time after the gap.
      {"02:30 to a day that skips it",
       dateAt(nyTime(2025, 3, 14, 2, 30), true, nyTime(2025, 3, 14, 3)),
       dateAt(nyTime(2025, 3, 9), false), nyTime(2025, 3, 9, 3), 1800, false},
      {"all-day to a day", dateAt(nyTime(2025, 3, 14), false, nyTime(2025, 3, 16)),
       dateAt(nyTime(2025, 3, 20), false), nyTime(2025, 3, 20), 2 * 86400, true},
      // Whole calendar days: across the spring change two days are 47 hours.
      {"all-day across a clock change", dateAt(nyTime(2025, 3, 1), false, nyTime(2025, 3, 3)),
       dateAt(nyTime(2025, 3, 8), false), nyTime(2025, 3, 8), 47 * 3600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PavItem made = store.create(capture(ItemKind::event, c.name, c.original));
    const PavItem moved = store.reschedule(made.id, c.target);
    EXPECT_EQ(moved.start, c.start);
    EXPECT_EQ(moved.end->secondsSince(*moved.start), c.seconds);
    EXPECT_EQ(moved.allDay, c.allDay);
    // The record returned by the move must equal what a new read gives, so the change has reached
    // the calendar store.
    EXPECT_EQ(store.item(made.id), moved);
  }
  // The all-day event moved across the clock change still ends at midnight,
  // on the right day.
  bool found = false;
  // The events of the earlier cases are still in the store, so the one wanted is picked by its
  // title.
  for (const auto& e : store.events(nyTime(2025, 3, 8), nyTime(2025, 3, 11))) {
    if (e.title == "all-day across a clock change") {
      found = true;
      EXPECT_EQ(e.end, nyTime(2025, 3, 10));
    }
  }
  // Without this, a window that missed the event would let the test pass with no end checked.
  EXPECT_TRUE(found);
}

TYPED_TEST(EventKitStoreOn, RescheduleReminderAlarms) {
  auto& store = this->store;
  const Date newTime = nyTime(2025, 3, 20, 17);
  const PavItem reminder =
      store.create(capture(ItemKind::reminder, "call", dateAt(nyTime(2025, 3, 14, 9))));
  const PavItem moved = store.reschedule(reminder.id, dateAt(newTime));
  // The old 09:00 alarm is replaced by one at the new time, not joined by it.
  EXPECT_EQ(moved.alarmDates, std::vector<Date>{newTime});
  EXPECT_EQ(moved.due, newTime);

  const PavItem todo =
      store.create(capture(ItemKind::todo, "sort", dateAt(nyTime(2025, 3, 14), false)));
  const PavItem timedTodo = store.reschedule(todo.id, dateAt(newTime));
  EXPECT_FALSE(timedTodo.hasAlarms);
  EXPECT_TRUE(timedTodo.dueHasTime);

  const PavItem toDay = store.reschedule(reminder.id, dateAt(nyTime(2025, 3, 21), false));
  // Without a time of day there is no moment to ring at, so the alarm goes together with the time.
  EXPECT_FALSE(toDay.hasAlarms);
  EXPECT_FALSE(toDay.dueHasTime);
  EXPECT_EQ(toDay.due, nyTime(2025, 3, 21));
  EXPECT_EQ(failureText([&] { store.reschedule("missing", dateAt(newTime)); }),
            "That item no longer exists.");
}

TYPED_TEST(EventKitStoreOn, CompleteRenameAndRetitle) {
  auto& store = this->store;
  ResolvedCapture c = capture(ItemKind::todo, "milk");
  c.guess.detail = "old detail";
  c.guess.tags = {"home", "work"};
  const PavItem todo = store.create(c);
  EXPECT_TRUE(store.setCompleted(todo.id, true).completed);
  EXPECT_FALSE(store.setCompleted(todo.id, false).completed);
  // Spaces around the new title are kept; trimming is left to the caller.
  EXPECT_EQ(store.rename(todo.id, "  oat milk ").title, "  oat milk ");
  // The detail is replaced and the tags already in the notes are carried over. Without a detail,
  // the line of tags is left alone, with no empty line above it.
  EXPECT_EQ(store.retitle(todo.id, "Oat milk", "new detail").notes, "new detail\n\n#home #work");
  EXPECT_EQ(store.retitle(todo.id, "Oat milk", std::nullopt).notes, "#home #work");

  const PavItem event = store.create(capture(ItemKind::event, "x", dateAt(nyTime(2025, 3, 14, 9))));
  // Only reminders can be completed. An event's identifier fails with the same text as one that is
  // missing, while rename accepts it.
  EXPECT_EQ(failureText([&] { store.setCompleted(event.id, true); }),
            "That item no longer exists.");
  EXPECT_EQ(store.rename(event.id, "y").title, "y");
  EXPECT_THROW(store.rename("missing", "y"), ItemStoreError);
}

TYPED_TEST(EventKitStoreOn, UpdateKeepsAlarmsUnlessTheDueDateChanges) {
  auto& store = this->store;
  const Date nine = nyTime(2025, 3, 14, 9);
  const PavItem made = store.create(capture(ItemKind::reminder, "x", dateAt(nine)));
  ASSERT_EQ(made.alarmDates, std::vector<Date>{nine});

  // Same due date: the alarms stay, whatever the record says of them.
  PavItem edit = made;
  edit.kind = ItemKind::todo;
  // The record claims another kind and no alarms. With the due date unchanged, neither reaches the
  // store, and the 09:00 alarm is still there after the update.
  edit.alarmDates = std::vector<Date>{};
  edit.title = "y";
  edit.priority = Priority::low;
  edit.completed = true;
  PavItem updated = store.update(edit, std::nullopt);
  EXPECT_EQ(updated.alarmDates, std::vector<Date>{nine});
  EXPECT_EQ(updated.title, "y");
  EXPECT_EQ(updated.priority, Priority::low);
  EXPECT_TRUE(updated.completed);
  // Completing through update sets the completion date too.
  EXPECT_TRUE(updated.completedAt);

  // Now the due date does change, by being removed, and the alarm goes with it.
  edit.due.reset();
  edit.dueHasTime = false;
  updated = store.update(edit, std::nullopt);
  EXPECT_FALSE(updated.due);
  EXPECT_FALSE(updated.hasAlarms);
  // An empty record has no identifier that could name an item, so the update throws and creates
  // nothing.
  EXPECT_THROW(store.update(PavItem{}, std::nullopt), ItemStoreError);
}

TYPED_TEST(EventKitStoreOn, UpdateIgnoresListsOfTheOtherEntityType) {
  auto& store = this->store;
  const PavItem event = store.create(capture(ItemKind::event, "x", dateAt(nyTime(2025, 3, 14, 9))));
  PavItem edit = event;
  edit.listID = this->reminders;  // a reminder list
  // The foreign list is passed over without an error and the event stays where it was. A calendar
  // of the right type, tried next, does move it.
  EXPECT_EQ(store.update(edit, std::nullopt).listID, this->calendar);
  edit.listID = this->work;
  EXPECT_EQ(store.update(edit, std::nullopt).listID, this->work);

  const PavItem todo = store.create(capture(ItemKind::todo, "y"));
  edit = todo;
  edit.listID = this->work;  // an event calendar
  EXPECT_EQ(store.update(edit, std::nullopt).listID, this->todos);
  edit.listID = this->tasks;
  const PavItem moved = store.update(edit, std::nullopt);
  EXPECT_EQ(moved.listID, this->tasks);
  EXPECT_EQ(moved.kind, ItemKind::task);
}

TYPED_TEST(EventKitStoreOn, RestoreWithAListOfTheOtherTypeKeepsTheDefault) {
  PavItem snapshot =
      this->store.create(capture(ItemKind::event, "x", dateAt(nyTime(2025, 3, 14, 9))));
  this->store.deleteItem(snapshot.id);
  // "Tasks" is a reminder list and cannot hold the event. Restoring falls back on the default
  // calendar and does not fail.
  snapshot.listID = this->tasks;
  EXPECT_EQ(this->store.restore(snapshot).listID, this->calendar);
}

TYPED_TEST(EventKitStoreOn, DeleteAndRestoreACompletedReminder) {
  auto& store = this->store;
  ResolvedCapture c = capture(ItemKind::reminder, "Pay rent", dateAt(nyTime(2025, 3, 14, 9)));
  c.guess.detail = "by transfer";
  c.guess.tags = {"money"};
  c.guess.priority = Priority::high;
  const PavItem made = store.create(c);
  const PavItem done = store.setCompleted(made.id, true);
  ASSERT_TRUE(done.completed);
  store.deleteItem(made.id);
  EXPECT_FALSE(store.item(made.id));
  EXPECT_THROW(store.deleteItem(made.id), ItemStoreError);

  // The snapshot is the record after completion, so the item has to come back completed and with
  // its alarm.
  const PavItem back = store.restore(done);
  // Restoring makes a new item with a new identifier and a new external one. Code that still holds
  // the old identifier has to take the new one from this result.
  EXPECT_NE(back.id, made.id);
  EXPECT_NE(back.externalID, made.externalID);
  EXPECT_TRUE(back.completed);
  EXPECT_EQ(back.title, "Pay rent");
  EXPECT_EQ(back.notes, made.notes);
  EXPECT_EQ(back.priority, Priority::high);
  EXPECT_EQ(back.due, made.due);
  EXPECT_EQ(back.alarmDates, made.alarmDates);
  EXPECT_EQ(back.kind, ItemKind::reminder);
  EXPECT_EQ(back.listID, made.listID);
}

TYPED_TEST(EventKitStoreOn, RestoreAnEventWithItsCalendarAndAlarms) {
  auto& store = this->store;
  SourceConfig config;
  config.eventCalendarID = this->work;
  store.setConfig(config);
  ResolvedCapture c = capture(ItemKind::event, "Review",
                              dateAt(nyTime(2025, 3, 14, 9), true, nyTime(2025, 3, 14, 10, 30)));
  c.guess.location = "Room 4";
  c.guess.tags = {"work"};
  PavItem snapshot = store.create(c);
  store.deleteItem(snapshot.id);
  // The configuration no longer names "Work", so the calendar of the restored event has to come
  // from the snapshot.
  store.setConfig(SourceConfig{});
  // Given with the later alarm first; they read back in order of time.
  snapshot.alarmDates = std::vector<Date>{nyTime(2025, 3, 14, 8, 45), nyTime(2025, 3, 14, 8)};

  const PavItem back = store.restore(snapshot);
  EXPECT_EQ(back.listID, this->work);
  EXPECT_EQ(back.start, snapshot.start);
  EXPECT_EQ(back.end, snapshot.end);
  EXPECT_EQ(back.location, "Room 4");
  EXPECT_EQ(back.notes, "#work");
  EXPECT_EQ(back.alarmDates,
            (std::vector<Date>{nyTime(2025, 3, 14, 8), nyTime(2025, 3, 14, 8, 45)}));

  // An empty list of alarm dates leaves no alarm, also on a timed reminder.
  PavItem reminder = store.create(capture(ItemKind::reminder, "x", dateAt(nyTime(2025, 3, 14, 9))));
  store.deleteItem(reminder.id);
  // Without a list of dates to follow, a timed reminder would normally get an alarm at its due
  // time. The empty list says there was none.
  reminder.alarmDates = std::vector<Date>{};
  EXPECT_FALSE(store.restore(reminder).hasAlarms);
}

TYPED_TEST(EventKitStoreOn, RestoreAnAllDayEvent) {
  auto& store = this->store;
  const PavItem made = store.create(
      capture(ItemKind::event, "Trip", dateAt(nyTime(2025, 3, 8), false, nyTime(2025, 3, 11))));
  store.deleteItem(made.id);
  const PavItem back = store.restore(made);
  EXPECT_TRUE(back.allDay);
  EXPECT_EQ(back.start, nyTime(2025, 3, 8));
  // The end is the midnight after the last day, so the trip covers March 8, 9 and 10. The clock
  // change makes that 71 hours, so adding three times 24 hours would miss this date.
  EXPECT_EQ(back.end, nyTime(2025, 3, 11));
}

TYPED_TEST(EventKitStoreOn, RestoreThatFailsLeavesNoHalfRestoredItem) {
  auto& store = this->store;
  // An event record without an end cannot be written back after creation.
  PavItem snapshot = store.create(capture(ItemKind::event, "x", dateAt(nyTime(2025, 3, 14, 9))));
  store.deleteItem(snapshot.id);
  snapshot.end.reset();
  EXPECT_THROW(store.restore(snapshot), CalendarStoreError);
  // The event is created first and filled in afterwards, so when the second part fails the new
  // event has to be taken out again. The window reaches a day to either side of it.
  EXPECT_TRUE(store.events(nyTime(2025, 3, 13), nyTime(2025, 3, 16)).empty());
}

// --- repeating events ---------------------------------------------------------

// A daily standup at 09:00 for 15 minutes, March 10 to 12, in the work calendar.
template <typename Backend>
class EventKitStoreRepeatingOn : public EventKitStoreOn<Backend> {
 protected:
  // The base constructor has made the calendars by now, so `work` can be used. The series is saved
  // as a record, which can carry a recurrence rule; COUNT=3 gives March 10, 11 and 12.
  EventKitStoreRepeatingOn() {
    EventRecord series;
    series.title = "Standup";
    series.calendarIdentifier = this->work;
    series.startDate = nyTime(2025, 3, 10, 9);
    series.endDate = nyTime(2025, 3, 10, 9, 15);
    series.recurrenceRules = {"FREQ=DAILY;COUNT=3"};
    id = this->ek().saveEvent(series, EventSpan::futureEvents).identifier;
  }
  // The starts of what is left, in order of time. The window opens a day before the series and
  // closes after it, so occurrences that were moved by an hour or two are still seen.
  std::vector<Date> starts() {
    std::vector<Date> out;
    for (const auto& e : this->store.events(nyTime(2025, 3, 9), nyTime(2025, 3, 14)))
      out.push_back(*e.start);
    return out;
  }
  std::string id;
};

TYPED_TEST_SUITE(EventKitStoreRepeatingOn, testing::CalendarBackends);

TYPED_TEST(EventKitStoreRepeatingOn, OccurrencesShareTheIdentifierAndAreFoundWithinOneSecond) {
  auto& store = this->store;
  const std::string& id = this->id;
  const Date second = nyTime(2025, 3, 11, 9);
  // Half a second off still finds the occurrence, while a whole second, in either direction, does
  // not. The margin absorbs rounding of stored dates without reaching another occurrence.
  const auto found = store.item(id, second.adding(0.5));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, second);
  EXPECT_EQ(found->recurring, true);
  EXPECT_FALSE(store.item(id, second.adding(1)));
  EXPECT_FALSE(store.item(id, nyTime(2025, 3, 11, 12)));
  EXPECT_EQ(failureText([&] { store.event(id, second.adding(-1)); }),
            "That item no longer exists.");
}

TYPED_TEST(EventKitStoreRepeatingOn, DeleteOneOccurrenceKeepsTheOthers) {
  auto& store = this->store;
  // The date names the occurrence by its start. The identifier alone would stand for the first
  // one, on March 10.
  store.deleteItem(this->id, nyTime(2025, 3, 11, 9));
  const auto left = store.events(nyTime(2025, 3, 10), nyTime(2025, 3, 13));
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].start, nyTime(2025, 3, 10, 9));
  EXPECT_EQ(left[1].start, nyTime(2025, 3, 12, 9));
  // The series still exists, but its occurrence on that date is gone, so deleting it again fails
  // like any missing item.
  EXPECT_THROW(store.deleteItem(this->id, nyTime(2025, 3, 11, 9)), ItemStoreError);
}

TYPED_TEST(EventKitStoreRepeatingOn, EditAndDeleteOneOccurrence) {
  auto& store = this->store;
  const std::string& id = this->id;
  PavItem second = *store.item(id, nyTime(2025, 3, 11, 9));
  second.title = "Moved standup";
  second.start = nyTime(2025, 3, 11, 10);
  second.end = nyTime(2025, 3, 11, 10, 30);
  // The date passed here is the start before the edit, 09:00, because the record already carries
  // the new one, 10:00, and could not be used to find the occurrence.
  EXPECT_EQ(store.update(second, nyTime(2025, 3, 11, 9)).title, "Moved standup");
  store.deleteItem(id, nyTime(2025, 3, 12, 9));
  EXPECT_EQ(this->starts(), (std::vector<Date>{nyTime(2025, 3, 10, 9), nyTime(2025, 3, 11, 10)}));
  const auto items = store.events(nyTime(2025, 3, 9), nyTime(2025, 3, 14));
  EXPECT_EQ(items[0].title, "Standup");
  EXPECT_EQ(items[1].title, "Moved standup");
  EXPECT_THROW(store.deleteItem(id, nyTime(2025, 3, 12, 9)), ItemStoreError);
}

// Named by its identifier alone, a repeating event stands for its first
// occurrence: a delete and its undo leave the series whole.
TYPED_TEST(EventKitStoreRepeatingOn, DeletingByIdentifierRemovesOnlyTheFirstOccurrence) {
  auto& store = this->store;
  const std::string& id = this->id;
  // Read without a date, this is the first occurrence, March 10 at 09:00, and that is all the
  // snapshot can bring back.
  const PavItem snapshot = *store.item(id);
  store.deleteItem(id);
  EXPECT_EQ(this->starts(), (std::vector<Date>{nyTime(2025, 3, 11, 9), nyTime(2025, 3, 12, 9)}));
  const PavItem back = store.restore(snapshot);
  EXPECT_NE(back.id, id);
  // What comes back is a single event of its own and not part of the series again. The three
  // starts are whole once more, but now two belong to the old identifier and one to the new.
  EXPECT_EQ(back.recurring, false);
  EXPECT_EQ(this->starts(), (std::vector<Date>{nyTime(2025, 3, 10, 9), nyTime(2025, 3, 11, 9),
                                               nyTime(2025, 3, 12, 9)}));
}

TYPED_TEST(EventKitStoreRepeatingOn, ChangesByIdentifierReachOnlyTheFirstOccurrence) {
  auto& store = this->store;
  const std::string& id = this->id;
  EXPECT_EQ(store.rename(id, "Kickoff").title, "Kickoff");
  // After the first occurrence has been edited on its own, the bare identifier must still lead to
  // it and not to the next unedited one, so the calls that follow reach the same event.
  EXPECT_EQ(store.item(id)->title, "Kickoff");
  EXPECT_EQ(store.retitle(id, "Kickoff", "agenda").notes, "agenda");
  const PavItem moved = store.reschedule(id, dateAt(nyTime(2025, 3, 10, 11)));
  EXPECT_EQ(moved.start, nyTime(2025, 3, 10, 11));
  // Only a new start is given, so the length of 15 minutes is kept and the end moves to 11:15.
  EXPECT_EQ(moved.end, nyTime(2025, 3, 10, 11, 15));
  const auto items = store.events(nyTime(2025, 3, 9), nyTime(2025, 3, 14));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "Kickoff");
  EXPECT_EQ(items[0].start, nyTime(2025, 3, 10, 11));
  for (std::size_t i = 1; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].title, "Standup");
    EXPECT_FALSE(items[i].notes);
    // The index gives the day: 1 is March 11 and 2 is March 12, both still at 09:00 and untouched
    // by the rename, the notes and the move.
    EXPECT_EQ(items[i].start, nyTime(2025, 3, 10 + static_cast<int>(i), 9));
  }
}

}  // namespace
}  // namespace pavisk
