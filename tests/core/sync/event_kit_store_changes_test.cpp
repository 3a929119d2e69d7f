// The item store's kept readings brought up to date with only the items the
// calendar folder says changed: after every kind of change, each reading
// equals a fresh store's full reading, order included.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/sync/event_kit_store.hpp"
#include "fakes/read_counting_calendar_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

using testing::calendarWith;
using testing::newYork;
using testing::nyTime;
using testing::readText;
using testing::writeText;

// What the views, the change tracker and the engine read, in one record:
// the lists copied, and the range's events of the shared ones.
struct KeptReadings {
  // Each shared field sits beside the copied one it must equal, so a slip in only one of the two
  // ways of reading shows up as a difference within a single record.
  std::vector<PavItem> open;
  std::vector<PavItem> sharedOpen;
  std::vector<PavItem> dueSoon;
  std::vector<PavItem> fortnight;
  std::vector<PavItem> sharedFortnight;
  std::vector<PavItem> oneDay;
  std::vector<PavItem> sharedOneDay;
  std::vector<PavItem> completed;
  std::size_t completedCount = 0;
  std::vector<Date> completionDates;
  // Compares member by member, and vectors element by element, so two readings with the same items
  // in another order are unequal.
  bool operator==(const KeptReadings&) const = default;
};

// Tuesday 2025-03-11 in New York: the span read is the fortnight from it.
const Date kChangesMonday = nyTime(2025, 3, 10);

// The events of a shared list that overlap [from, to).
std::vector<PavItem> sharedEventsWithin(EventKitStore& store, Date from, Date to) {
  // The shared list is filtered here by the same range that was asked for, so that the result can
  // be compared directly with the copied list from events(), whatever else the shared list holds.
  // The local pointer keeps the list alive during the loop.
  std::vector<PavItem> found;
  const ItemStore::SharedItems events = store.sharedEvents(from, to);
  for (const PavItem& event : *events) {
    if (ItemStore::eventOverlaps(event, from, to))
      found.push_back(event);
  }
  return found;
}

KeptReadings keptReadingsOf(EventKitStore& store) {
  // Fixed days of 86400 seconds work here because New York's clocks went forward on 9 March, the
  // day before the span begins. The end is therefore exactly midnight on 24 March; across a clock
  // change it would be an hour off.
  const Date fortnightEnd = kChangesMonday.adding(14 * 86400.0);
  KeptReadings r;
  r.open = store.incompleteReminders(std::nullopt);
  r.sharedOpen = *store.sharedOpenReminders();
  // The bound lies between the reminders' due dates: Milk (11 March) and Bread (12 March) start
  // inside it, while Call (20 March) comes in only when a step reschedules it.
  r.dueSoon = store.incompleteReminders(nyTime(2025, 3, 13));
  r.fortnight = store.events(kChangesMonday, fortnightEnd);
  r.sharedFortnight = sharedEventsWithin(store, kChangesMonday, fortnightEnd);
  r.oneDay = store.events(nyTime(2025, 3, 12), nyTime(2025, 3, 13));
  r.sharedOneDay = sharedEventsWithin(store, nyTime(2025, 3, 12), nyTime(2025, 3, 13));
  r.completed = store.completedReminders(nyTime(2025, 3, 1), 100);
  r.completedCount = store.completedCount(nyTime(2025, 3, 1));
  r.completionDates = store.completionDates(nyTime(2025, 3, 1), nyTime(2025, 4, 1));
  return r;
}

// Short text for failure messages. The start is added because occurrences of one repeating event
// can share a title; substr yields the whole id when it has fewer than six characters.
std::vector<std::string> describedReadingItems(const std::vector<PavItem>& items) {
  std::vector<std::string> out;
  for (const PavItem& item : items) {
    out.push_back(item.title + " " + item.id.substr(0, 6) +
                  (item.start ? " @" + std::to_string(item.start->secondsSince1970()) : ""));
  }
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeptReadings. It prints only part of what equality compares: two readings that differ in, say,
// an item's end or in the completion dates themselves can print alike.
void PrintTo(const KeptReadings& r, std::ostream* out) {
  const auto list = [&](const char* name, const std::vector<PavItem>& items) {
    *out << name << ":";
    for (const std::string& item : describedReadingItems(items))
      *out << " [" << item << "]";
    *out << "\n";
  };
  list("open", r.open);
  list("shared open", r.sharedOpen);
  list("due soon", r.dueSoon);
  list("fortnight", r.fortnight);
  list("shared fortnight", r.sharedFortnight);
  list("one day", r.oneDay);
  list("shared one day", r.sharedOneDay);
  list("completed", r.completed);
  *out << "completed count: " << r.completedCount << ", completion dates: "
       << r.completionDates.size() << "\n";
}

class EventKitStoreChanges : public ::testing::Test {
 protected:
  // Runs after the member initializers below, so the backend and the stores already exist. The
  // clock is set to the morning before the fortnight begins.
  EventKitStoreChanges() {
    inbox = backend.addReminderList("Inbox");
    errands = backend.addReminderList("Errands");
    calendarId = vdir->defaultCalendarForNewEvents()->identifier;
    backend.setNow(nyTime(2025, 3, 9, 8));
  }

  // Writes through the folder's store and not through the store under test, which has to learn of
  // the reminder from the folder. An empty list name means the inbox, and no due date leaves the
  // components unset.
  ReminderRecord saveReminder(const std::string& title, std::optional<Date> due,
                              bool completed = false, const std::string& list = {}) {
    ReminderRecord r;
    r.title = title;
    r.calendarIdentifier = list.empty() ? inbox : list;
    if (due)
      r.dueDateComponents = store->components(*due, true);
    r.completed = completed;
    return vdir->saveReminder(r);
  }

  // Also bypasses the store under test. The end is the start plus a length in seconds, and an
  // empty rule list makes a single event.
  EventRecord saveEvent(const std::string& title, Date start, double seconds,
                        std::vector<std::string> rules = {}) {
    EventRecord e;
    e.title = title;
    e.calendarIdentifier = calendarId;
    e.startDate = start;
    e.endDate = start.adding(seconds);
    e.recurrenceRules = std::move(rules);
    return vdir->saveEvent(e, EventSpan::futureEvents);
  }

  fs::path collectionFolder(const std::string& id) const { return backend.root() / id; }

  // The order of these members matters, since each is built from the one before: the backend gives
  // the folder's store, the counter wraps it, and the store under test reads through the counter.
  // Destruction runs the other way round.
  testing::FolderCalendarBackend backend;
  std::shared_ptr<VdirCalendarStore> vdir = backend.shared();
  // Only reads that pass through this wrapper are counted. The tests' own calls on vdir, and those
  // of a fresh store built on vdir, leave the count alone.
  std::shared_ptr<testing::ReadCountingCalendarStore> counter =
      std::make_shared<testing::ReadCountingCalendarStore>(vdir);
  std::unique_ptr<EventKitStore> store =
      std::make_unique<EventKitStore>(counter, SourceConfig{}, newYork());
  std::string inbox;
  std::string errands;
  std::string calendarId;
};

// The steps build on one another: each starts from the folder and the kept readings its
// predecessors left, so moving or removing one can break later ones. After each step the
// long-lived store is compared with a new one that has nothing kept.
TEST_F(EventKitStoreChanges, KeptReadingsFollowEachChangeAsAFullReadingDoes) {
  const ReminderRecord milk = saveReminder("Milk", nyTime(2025, 3, 11, 9));
  const ReminderRecord call = saveReminder("Call", nyTime(2025, 3, 20, 9));
  saveReminder("Someday", std::nullopt);
  const ReminderRecord done = saveReminder("Done", std::nullopt, true);
  saveReminder("Bread", nyTime(2025, 3, 12, 8), false, errands);
  const EventRecord lunch = saveEvent("Lunch", nyTime(2025, 3, 12, 12), 3600);
  // Thirty daily occurrences run from 3 March to 1 April, so the series begins before the
  // fortnight and ends after it, with 14 occurrences inside.
  const EventRecord standup =
      saveEvent("Standup", nyTime(2025, 3, 3, 9), 900, {"FREQ=DAILY;COUNT=30"});
  const EventRecord weekly = saveEvent("Weekly", nyTime(2025, 2, 4, 15), 3600, {"FREQ=WEEKLY"});
  const EventRecord faraway = saveEvent("Far away", nyTime(2025, 6, 1, 10), 3600);
  // Starts at the same moment as Lunch, so the comparison also covers the order of events with
  // equal starts.
  saveEvent("Same start", nyTime(2025, 3, 12, 12), 1800);

  // A step changes the folder (through the store or as another program
  // does); `patched` says whether the readings may follow it item by item.
  struct ChangeStep {
    std::string name;
    std::function<void()> change;
    bool patched;
  };
  const std::vector<ChangeStep> steps = {
      {"a new open reminder", [&] { saveReminder("Eggs", nyTime(2025, 3, 12, 18)); }, true},
      {"a reminder rescheduled into the due bound",
       [&] { store->reschedule(call.identifier, ResolvedDate{nyTime(2025, 3, 12, 7), {}, true, ""}); },
       true},
      {"a reminder completed",
       [&] {
         backend.setNow(nyTime(2025, 3, 10, 9));
         store->setCompleted(milk.identifier, true);
       },
       true},
      {"a completed reminder opened again", [&] { store->setCompleted(done.identifier, false); },
       true},
      {"a reminder moved to another watched list",
       [&] {
         // Read anew because the captured record still holds the due date of 20 March; the item
         // carries the 12 March one set by an earlier step.
         PavItem moved = *store->item(call.identifier);
         moved.listID = errands;
         store->update(moved, std::nullopt);
       },
       true},
      {"a reminder removed", [&] { store->deleteItem(done.identifier); }, true},
      {"a new event in the span", [&] { saveEvent("Dentist", nyTime(2025, 3, 14, 8), 3600); },
       true},
      {"an event moved out of the span",
       [&] {
         store->reschedule(lunch.identifier, ResolvedDate{nyTime(2025, 4, 20, 12), {}, true, ""});
       },
       true},
      {"an event moved into the span",
       [&] {
         // The new start equals that of "Same start", so an event arriving by a change must take
         // the same place among equal starts as in a full reading.
         store->reschedule(faraway.identifier,
                           ResolvedDate{nyTime(2025, 3, 12, 12), {}, true, ""});
       },
       true},
      {"one occurrence of a repeating event edited",
       [&] {
         // The occurrence is named by its start. Its end moves from 9:15 to 9:45 while the start
         // stays, so the same date still identifies it in the update below.
         PavItem occurrence = *store->item(standup.identifier, nyTime(2025, 3, 12, 9));
         occurrence.title = "Standup (long)";
         occurrence.end = occurrence.end->adding(1800);
         store->update(occurrence, nyTime(2025, 3, 12, 9));
       },
       true},
      {"one occurrence of a repeating event removed",
       [&] { store->deleteItem(standup.identifier, nyTime(2025, 3, 13, 9)); }, true},
      {"a repeating event's rule changed",
       [&] {
         // Fetches the whole series from the folder's store, so the new rule applies to the series
         // and not to one occurrence. In the fortnight, Tuesdays 11 and 18 March are joined by
         // Thursdays 13 and 20 March.
         EventRecord series = std::get<EventRecord>(*vdir->calendarItem(weekly.identifier));
         series.title = "Twice a week";
         series.recurrenceRules = {"FREQ=WEEKLY;BYDAY=TU,TH"};
         vdir->saveEvent(series, EventSpan::futureEvents);
       },
       true},
      {"another program edits a reminder's file",
       [&] {
         // The path is asked for when the step runs, because the reminder was moved to another
         // list after it was first saved.
         const fs::path file = *vdir->fileOf(call.identifier);
         std::string text = readText(file);
         // "SUMMARY:Call" is 12 characters long, so just that text is replaced. If it were absent,
         // find would return npos and replace would throw, which fails the test instead of leaving
         // the file unedited.
         text.replace(text.find("SUMMARY:Call"), 12, "SUMMARY:Call Ann");
         writeText(file, text);
       },
       true},
      {"another program adds a reminder and an event",
       [&] {
         writeText(collectionFolder(inbox) / "theirs.ics",
                   calendarWith("BEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs\r\n"
                                "DUE;VALUE=DATE:20250311\r\nEND:VTODO\r\n"));
         // 17:00 UTC is 13:00 in New York, and the rule gives occurrences on 12, 13 and 14 March,
         // all inside the fortnight.
         writeText(collectionFolder(calendarId) / "their-event.ics",
                   calendarWith("BEGIN:VEVENT\r\nUID:their-event\r\nSUMMARY:Their event\r\n"
                                "DTSTART:20250312T170000Z\r\nDTEND:20250312T180000Z\r\n"
                                "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"));
       },
       true},
      {"another program completes its reminder",
       [&] {
         // The same file and UID are written again, now without a due date. The completion time is
         // 11:00 on 10 March in New York, within the completed range that starts on 1 March.
         writeText(collectionFolder(inbox) / "theirs.ics",
                   calendarWith("BEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs\r\n"
                                "STATUS:COMPLETED\r\nCOMPLETED:20250310T150000Z\r\n"
                                "END:VTODO\r\n"));
       },
       true},
      {"another program removes a file",
       [&] { fs::remove(collectionFolder(calendarId) / "their-event.ics"); }, true},
      {"a list renamed",
       [&] {
         // Changes a calendar and no item, so the folder cannot describe it as a list of changed
         // items and a whole reading is expected.
         CalendarInfo list = *vdir->calendar(errands);
         list.title = "Shop";
         vdir->saveCalendar(list);
       },
       false},
      {"a change after a full reading", [&] { store->rename(milk.identifier, "Oat milk"); },
       true},
      {"the configuration",
       [&] {
         // Comes last because the configuration stays in force. The fresh store is built from
         // store->config(), so both sides read under the new one.
         SourceConfig config;
         config.todoList = "Inbox";
         store->setConfig(config);
       },
       false},
  };

  keptReadingsOf(*store);  // kept from here on
  for (const ChangeStep& step : steps) {
    SCOPED_TRACE(step.name);
    // Lists handed out before the change, held as a reader on another
    // thread would hold them.
    const ItemStore::SharedItems heldOpen = store->sharedOpenReminders();
    const ItemStore::SharedItems heldEvents =
        store->sharedEvents(kChangesMonday, kChangesMonday.adding(14 * 86400.0));
    // Copies of the contents, not of the pointers: comparing a held list with itself could not
    // reveal a change made in place.
    const std::vector<PavItem> heldOpenCopy = *heldOpen;
    const std::vector<PavItem> heldEventsCopy = *heldEvents;
    step.change();
    // Taken after the change, so whole reads made by the change itself do not count against the
    // readings that follow.
    const int before = counter->wholeReads();
    const KeptReadings kept = keptReadingsOf(*store);
    const bool patched = counter->wholeReads() == before;
    // Built on vdir and with the current configuration, it has no earlier readings to patch and so
    // serves as the reference.
    EventKitStore fresh(vdir, store->config(), newYork());
    const KeptReadings full = keptReadingsOf(fresh);
    EXPECT_EQ(kept, full);
    EXPECT_TRUE(kept.sharedOpen == kept.open && kept.sharedFortnight == kept.fortnight &&
                kept.sharedOneDay == kept.oneDay)
        << "the shared lists hold what the copied ones give";
    EXPECT_EQ(patched, step.patched) << "read " << counter->wholeReads() - before << " times whole";
    EXPECT_EQ(keptReadingsOf(*store), kept) << "kept as it was answered";
    EXPECT_TRUE(*heldOpen == heldOpenCopy && *heldEvents == heldEventsCopy)
        << "a list handed out is never changed";
  }
}

// The folder's store says which items changed between two counts, and
// answers "unknown" where it cannot.
TEST_F(EventKitStoreChanges, TheFolderTellsWhichItemsChangedSinceACount) {
  const ReminderRecord a = saveReminder("A", std::nullopt);
  const ReminderRecord b = saveReminder("B", std::nullopt);
  const std::uint64_t start = vdir->changeCount();
  const auto unchanged = vdir->changesSince(start);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->changeCount, start);
  EXPECT_TRUE(unchanged->changed.empty() && unchanged->removed.empty());

  ReminderRecord renamed = a;
  renamed.title = "A2";
  // The record returned by the save is kept, since the comparison below is with the whole stored
  // record and not only its title.
  renamed = vdir->saveReminder(renamed);
  vdir->removeReminder(b.identifier);
  const auto changes = vdir->changesSince(start);
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->changeCount, vdir->changeCount());
  ASSERT_EQ(changes->changed.size(), 1u);
  EXPECT_EQ(std::get<ReminderRecord>(changes->changed[0]), renamed);
  EXPECT_EQ(changes->removed, std::vector<std::string>{b.identifier});

  // Another program's file, seen at the next reading.
  const std::uint64_t beforeTheirs = vdir->changeCount();
  writeText(collectionFolder(inbox) / "theirs.ics",
            calendarWith("BEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs\r\nEND:VTODO\r\n"));
  // Nothing reads the folder between the write and this call, so the call itself has to notice the
  // new file.
  const auto theirs = vdir->changesSince(beforeTheirs);
  ASSERT_TRUE(theirs);
  ASSERT_EQ(theirs->changed.size(), 1u);
  EXPECT_EQ(std::get<ReminderRecord>(theirs->changed[0]).title, "Theirs");

  // Unknown: a count not yet given, a calendar's change, access.
  EXPECT_FALSE(vdir->changesSince(vdir->changeCount() + 1));
  const std::uint64_t beforeCalendar = vdir->changeCount();
  CalendarInfo list = *vdir->calendar(inbox);
  list.title = "Inbox 2";
  vdir->saveCalendar(list);
  EXPECT_FALSE(vdir->changesSince(beforeCalendar));
  const std::uint64_t beforeAccess = vdir->changeCount();
  vdir->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  EXPECT_FALSE(vdir->changesSince(beforeAccess));
  // Without access to reminders a changed reminder counts as removed.
  const std::uint64_t denied = vdir->changeCount();
  // The title differs from the one on disk, so the file really changes while access is denied. The
  // reminder is then reported as removed although its file still exists.
  writeText(collectionFolder(inbox) / "theirs.ics",
            calendarWith("BEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs 2\r\nEND:VTODO\r\n"));
  const auto hidden = vdir->changesSince(denied);
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->changed.empty());
  EXPECT_EQ(hidden->removed.size(), 1u);

  // Only the last changes are kept.
  vdir->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
  // Taken after access is restored; otherwise the access change alone would make the answer
  // unknown and the loop would prove nothing.
  const std::uint64_t old = vdir->changeCount();
  for (int i = 0; i < 70; ++i)
    renamed = vdir->saveReminder(renamed);
  EXPECT_FALSE(vdir->changesSince(old));
  // A recent count is still answered after the 70 saves, so it is only the older changes that have
  // been dropped.
  EXPECT_TRUE(vdir->changesSince(vdir->changeCount() - 10));
}

}  // namespace
}  // namespace pavisk
