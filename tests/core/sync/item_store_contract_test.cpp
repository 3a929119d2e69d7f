// What the item store promises the code that reads it (the change tracker,
// the lists and the digest), run on the real store over both calendar stores
// and on the fake item store that stands in for it in those tests: the same
// cases, so that the fake cannot drift from the store it replaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/sync/event_kit_store.hpp"
#include "fakes/fake_item_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"
#include "support/items.hpp"

namespace pavisk {
namespace {

using testing::capture;
using testing::dateAt;
using testing::nyTime;

// The fake item store, filled directly.
class FakeItems {
 public:
  ItemStore& items() { return store_; }

  // Builds the item by hand and puts it into the store under an identifier made here. The returned
  // copy does not follow later changes such as complete().
  PavItem addReminder(ItemKind kind, const std::string& title, std::optional<Date> due) {
    PavItem item = testing::storedItem(nextId(), kind, title, "Reminders");
    item.due = due;
    // A due date given here always counts as having a time of day; without one both fields stay
    // unset or false.
    item.dueHasTime = due.has_value();
    store_.put(item);
    return item;
  }
  PavItem addEvent(const std::string& title, Date start, Date end) {
    PavItem item = testing::storedItem(nextId(), ItemKind::event, title, "Calendar");
    item.start = start;
    item.end = end;
    store_.put(item);
    return item;
  }
  void complete(const std::string& id) { store_.at(id).completed = true; }
  void setAccess(bool reminders, bool events) {
    store_.reminderAccess = reminders;
    store_.eventAccess = events;
  }

 private:
  // Counts up before use, so the first identifier is "item-1". Reminders and events share the
  // counter and never collide in the one store.
  std::string nextId() { return "item-" + std::to_string(++count_); }

  testing::FakeItemStore store_;
  int count_ = 0;
};

// The real item store over one of the calendar stores, filled through itself.
template <typename Calendars>
class EventKitItems {
 public:
  ItemStore& items() { return store_; }

  PavItem addReminder(ItemKind kind, const std::string& title, std::optional<Date> due) {
    // The item goes through the store's own create, and the returned one carries the identifier
    // the tests later look up. An absent due date is passed on as an absent date, not as some
    // default moment.
    return store_.create(capture(kind, title, due ? std::optional(dateAt(*due)) : std::nullopt));
  }
  PavItem addEvent(const std::string& title, Date start, Date end) {
    return store_.create(capture(ItemKind::event, title, dateAt(start, true, end)));
  }
  void complete(const std::string& id) { store_.setCompleted(id, true); }
  void setAccess(bool reminders, bool events) {
    // Turns the plain yes or no of the tests into a status; no becomes denied.
    auto status = [](bool full) {
      return full ? AuthorizationStatus::fullAccess : AuthorizationStatus::denied;
    };
    calendars_.setAccess(EntityType::reminder, status(reminders));
    calendars_.setAccess(EntityType::event, status(events));
  }

 private:
  // Must stay declared before store_, whose initializer calls calendars_.shared(). Members are
  // built in declaration order and destroyed in reverse, so the store also goes first.
  Calendars calendars_;
  EventKitStore store_{calendars_.shared(), SourceConfig{}, testing::newYork()};
};

using ItemStores = ::testing::Types<FakeItems, EventKitItems<testing::FolderCalendarBackend>,
                                    EventKitItems<testing::FakeCalendarBackend>>;

// Each test below is compiled and run once for each type in ItemStores, with a new backend every
// time. A backend must offer items, addReminder, addEvent, complete and setAccess with the same
// meaning. Because the base class depends on the type parameter, the tests have to reach its
// members through this->.
template <typename Backend>
class ItemStoreContract : public ::testing::Test {
 protected:
  ItemStore& items() { return backend.items(); }

  static std::vector<std::string> titles(const std::vector<PavItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
      out.push_back(item.title);
    return out;
  }
  // For the lists of open reminders, whose order is not part of the promise. Event titles are
  // mostly compared unsorted, because there the order is. Taking the vector by value leaves the
  // caller's list as it was.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  Backend backend;
};

TYPED_TEST_SUITE(ItemStoreContract, ItemStores);

// The moment most tests build on; offsets from it are in seconds, so adding(3600) is ten o'clock.
const Date kNine = nyTime(2025, 3, 14, 9);

// One lookup serves both kinds of item, and isEvent() tells them apart afterwards.
TYPED_TEST(ItemStoreContract, ItemsAreFoundByTheirIdentifier) {
  const PavItem reminder = this->backend.addReminder(ItemKind::reminder, "Call Ann", kNine);
  const PavItem event = this->backend.addEvent("Dentist", kNine, kNine.adding(3600));
  const auto foundReminder = this->items().item(reminder.id);
  ASSERT_TRUE(foundReminder);
  EXPECT_EQ(foundReminder->title, "Call Ann");
  EXPECT_EQ(foundReminder->due, kNine);
  EXPECT_FALSE(foundReminder->isEvent());
  const auto foundEvent = this->items().item(event.id);
  ASSERT_TRUE(foundEvent);
  EXPECT_EQ(foundEvent->title, "Dentist");
  EXPECT_TRUE(foundEvent->isEvent());
  EXPECT_EQ(foundEvent->start, kNine);
  // An unknown identifier gives an empty result, not an exception.
  EXPECT_FALSE(this->items().item("no-such-item"));
  // A completed reminder is still found.
  this->backend.complete(reminder.id);
  // Looked up again, since foundReminder was read before the completion.
  ASSERT_TRUE(this->items().item(reminder.id));
  EXPECT_TRUE(this->items().item(reminder.id)->completed);
}

TYPED_TEST(ItemStoreContract, OpenRemindersAreTheUncompletedOnesDueStrictlyBefore) {
  this->backend.addReminder(ItemKind::reminder, "soon", kNine);
  this->backend.addReminder(ItemKind::task, "later", kNine.adding(2 * 86400));
  this->backend.addReminder(ItemKind::todo, "undated", std::nullopt);
  // Due at the same moment as "soon", so only its completed state can keep it out of the lists
  // below.
  const PavItem done = this->backend.addReminder(ItemKind::reminder, "done", kNine);
  this->backend.complete(done.id);
  this->backend.addEvent("event", kNine, kNine.adding(3600));

  // Without a bound an undated reminder counts as open too; with any bound it drops out, as the
  // next check shows.
  EXPECT_EQ(this->sorted(this->titles(this->items().incompleteReminders(std::nullopt))),
            (std::vector<std::string>{"later", "soon", "undated"}));
  // One second past nine lets in "soon", due at nine, but not "later", due two days on.
  EXPECT_EQ(this->titles(this->items().incompleteReminders(kNine.adding(1))),
            std::vector<std::string>{"soon"});
  // A bound equal to the due time excludes the reminder: before means strictly before.
  EXPECT_TRUE(this->items().incompleteReminders(kNine).empty());
}

// Events are added out of order, so the expected list also proves the sorting by start.
TYPED_TEST(ItemStoreContract, EventsOverlappingTheRangeInOrderOfStart) {
  const Date from = nyTime(2025, 3, 14);
  const Date to = nyTime(2025, 3, 15);
  this->backend.addEvent("late", nyTime(2025, 3, 14, 15), nyTime(2025, 3, 14, 16));
  // Starts two hours before the range and ends one hour into it; overlapping is enough, the start
  // need not lie inside.
  this->backend.addEvent("overnight", nyTime(2025, 3, 13, 22), nyTime(2025, 3, 14, 1));
  this->backend.addEvent("early", kNine, kNine.adding(1800));
  // This event and "tomorrow" only touch the range, one at each edge, and both must stay out.
  this->backend.addEvent("ended at the start", nyTime(2025, 3, 13, 23), from);
  this->backend.addEvent("tomorrow", to, to.adding(3600));
  this->backend.addReminder(ItemKind::reminder, "not an event", kNine);
  EXPECT_EQ(this->titles(this->items().events(from, to)),
            (std::vector<std::string>{"overnight", "early", "late"}));
}

// Ranges that begin at the same instant: the shorter range's events are
// exactly the longer one's that start before the shorter one ends, in the
// same order (the dashboard reads the week once and takes the day from it).
TYPED_TEST(ItemStoreContract, ARangeHoldsTheEventsOfAShorterRangeFromTheSameStart) {
  const Date from = nyTime(2025, 3, 14);
  const Date dayEnd = nyTime(2025, 3, 15);
  // Noon, not midnight, so the longer range need not end on a day boundary. "after the week"
  // starts exactly then and is outside it.
  const Date weekEnd = nyTime(2025, 3, 21, 12);
  this->backend.addEvent("overnight", nyTime(2025, 3, 13, 22), nyTime(2025, 3, 14, 1));
  this->backend.addEvent("ended at the start", nyTime(2025, 3, 13, 23), from);
  this->backend.addEvent("at the start, no length", from, from);
  // "b" is added before "a" at the same start. The test does not say which comes first, only that
  // both ranges order them alike.
  this->backend.addEvent("b same start", kNine, kNine.adding(1800));
  this->backend.addEvent("a same start", kNine, kNine.adding(3600));
  // Ends after the shorter range does, yet belongs to it, because only its start is compared with
  // dayEnd.
  this->backend.addEvent("into tomorrow", nyTime(2025, 3, 14, 23), nyTime(2025, 3, 15, 2));
  this->backend.addEvent("at the day's end", dayEnd, dayEnd.adding(3600));
  this->backend.addEvent("three days", nyTime(2025, 3, 16, 8), nyTime(2025, 3, 19, 8));
  this->backend.addEvent("after the week", nyTime(2025, 3, 21, 12), nyTime(2025, 3, 21, 13));
  std::vector<std::string> startingToday;
  for (const PavItem& event : this->items().events(from, weekEnd))
    if (event.start && *event.start < dayEnd)
      startingToday.push_back(event.title);
  EXPECT_EQ(this->titles(this->items().events(from, dayEnd)), startingToday);
  // Six events start before dayEnd. The one that ended at the start of the range is left out,
  // which makes five and means that the event without length counts. The fixed number also keeps
  // two equally wrong lists from passing.
  EXPECT_EQ(startingToday.size(), 5u);
}

// The shared lists hold what the copied readings give: all the open
// reminders (those due before a bound are the ones due before it), and
// around a range its events in the same order. A list handed out stays as
// it was while the items change.
TYPED_TEST(ItemStoreContract, SharedListsHoldTheReadingsAndStayAsHandedOut) {
  this->backend.addReminder(ItemKind::reminder, "soon", kNine);
  const PavItem later =
      this->backend.addReminder(ItemKind::task, "later", kNine.adding(2 * 86400));
  this->backend.addReminder(ItemKind::todo, "undated", std::nullopt);
  this->backend.addEvent("overnight", nyTime(2025, 3, 13, 22), nyTime(2025, 3, 14, 1));
  this->backend.addEvent("b same start", kNine, kNine.adding(1800));
  this->backend.addEvent("a same start", kNine, kNine.adding(3600));
  this->backend.addEvent("next week", nyTime(2025, 3, 21, 9), nyTime(2025, 3, 21, 10));
  this->backend.addEvent("in May", nyTime(2025, 5, 2, 9), nyTime(2025, 5, 2, 10));
  // A shared list may hold events beyond the range asked for, so a reader has to filter it with
  // eventOverlaps before using it.
  const auto sharedTitlesWithin = [&](Date from, Date to) {
    std::vector<std::string> out;
    // Kept in a variable so that the list stays owned during the loop. Dereferencing a temporary
    // in the loop header would, before C++23, release it before the first pass.
    const ItemStore::SharedItems events = this->items().sharedEvents(from, to);
    for (const PavItem& event : *events) {
      if (ItemStore::eventOverlaps(event, from, to))
        out.push_back(event.title);
    }
    return out;
  };
  struct SharedRange {
    const char* name;
    Date from;
    Date to;
  };
  // Read one after another from the same store, so an answer kept for one range must not spoil the
  // next: a day inside the first, one just before it, one far off, then a span around them all.
  // "overnight" belongs to both days it touches.
  const SharedRange ranges[] = {
      {"a fortnight", nyTime(2025, 3, 14), nyTime(2025, 3, 28)},
      {"a day inside it", nyTime(2025, 3, 14), nyTime(2025, 3, 15)},
      {"the day before it", nyTime(2025, 3, 13), nyTime(2025, 3, 14)},
      {"a day far off", nyTime(2025, 5, 2), nyTime(2025, 5, 3)},
      {"three months", nyTime(2025, 3, 1), nyTime(2025, 6, 1)},
  };
  for (const SharedRange& range : ranges) {
    SCOPED_TRACE(range.name);
    EXPECT_EQ(sharedTitlesWithin(range.from, range.to),
              this->titles(this->items().events(range.from, range.to)));
  }
  const ItemStore::SharedItems open = this->items().sharedOpenReminders();
  EXPECT_EQ(this->sorted(this->titles(*open)),
            this->sorted(this->titles(this->items().incompleteReminders(std::nullopt))));
  std::vector<std::string> dueSoon;
  for (const PavItem& reminder : *open) {
    if (ItemStore::dueBefore(reminder, kNine.adding(1)))
      dueSoon.push_back(reminder.title);
  }
  // Compared unsorted, which is fine because only "soon" is due before the bound.
  EXPECT_EQ(dueSoon, this->titles(this->items().incompleteReminders(kNine.adding(1))));

  // The titles are copied out before the changes; comparing the lists with themselves afterwards
  // would prove nothing.
  const std::vector<std::string> openBefore = this->titles(*open);
  const ItemStore::SharedItems fortnight =
      this->items().sharedEvents(ranges[0].from, ranges[0].to);
  const std::vector<std::string> eventsBefore = this->titles(*fortnight);
  this->backend.complete(later.id);
  this->backend.addReminder(ItemKind::reminder, "new", kNine);
  // From 11:00 to 11:30, inside the fortnight already handed out, so a list updated in place would
  // show it.
  this->backend.addEvent("new event", kNine.adding(7200), kNine.adding(9000));
  EXPECT_EQ(this->titles(*open), openBefore);
  EXPECT_EQ(this->titles(*fortnight), eventsBefore);
  // A list asked for after the changes must show them: "later" is completed and gone, "new" has
  // come in.
  EXPECT_EQ(this->sorted(this->titles(*this->items().sharedOpenReminders())),
            (std::vector<std::string>{"new", "soon", "undated"}));
  const std::vector<std::string> dayAfter = sharedTitlesWithin(ranges[1].from, ranges[1].to);
  EXPECT_EQ(dayAfter, this->titles(this->items().events(ranges[1].from, ranges[1].to)));
  EXPECT_EQ(this->sorted(dayAfter),
            (std::vector<std::string>{"a same start", "b same start", "new event", "overnight"}));
}

TYPED_TEST(ItemStoreContract, WithoutAccessReadsAreEmpty) {
  const PavItem reminder = this->backend.addReminder(ItemKind::reminder, "r", kNine);
  const PavItem event = this->backend.addEvent("e", kNine, kNine.adding(3600));
  const Date from = nyTime(2025, 3, 14);
  const Date to = nyTime(2025, 3, 15);

  // Access is refused for one kind at a time: the other kind must stay readable.
  this->backend.setAccess(false, true);
  EXPECT_TRUE(this->items().incompleteReminders(std::nullopt).empty());
  EXPECT_FALSE(this->items().item(reminder.id));
  EXPECT_TRUE(this->items().item(event.id));
  EXPECT_EQ(this->items().events(from, to).size(), 1u);

  // Swapping the two also shows that a refusal only hides: the reminder is found again once access
  // returns, while events read a moment ago must no longer appear.
  this->backend.setAccess(true, false);
  EXPECT_TRUE(this->items().events(from, to).empty());
  EXPECT_FALSE(this->items().item(event.id));
  EXPECT_TRUE(this->items().item(reminder.id));
  EXPECT_EQ(this->items().incompleteReminders(std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace pavisk
