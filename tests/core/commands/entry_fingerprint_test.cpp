// What an entry's fingerprint covers: what messages write in it, with a day
// as its date whatever zone it is read in; not its priority, alarms, list
// or the store's stamps, nor a link's title or tags the program filled in
// later. An earlier release's fingerprint (the whole entry) still reads.

#include "core/commands/entry_fingerprint.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/dates.hpp"
#include "support/earlier_fingerprints.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::newYork;
using testing::nyTime;

// Made once, on first use, and shared by reference. In March 2026 Auckland is 17 hours ahead of
// New York, far enough for midnight of the same day to be an instant on another date in New York.
const Calendar& fingerprintAuckland() {
  static const Calendar calendar = *Calendar::inZone("Pacific/Auckland");
  return calendar;
}

// Midnight of the day in `zone`, as a day is read there.
Date dayReadIn(const Calendar& zone, int year, int month, int day) {
  // The day has to exist in the zone, since the result is taken without a check.
  return *zone.date(year, month, day);
}

// The base that the changes are made to. Its due date is a day without a time, and its notes are
// set because one of the changes adds to them.
PavItem fingerprintedTodo() {
  PavItem item;
  item.id = "r1";
  item.externalID = "ext-r1";
  item.kind = ItemKind::todo;
  item.title = "Pay rent";
  item.listName = "Todos";
  item.listID = "local/todos";
  item.due = dayReadIn(newYork(), 2026, 3, 13);
  item.notes = "the landlord's account\n\n#home";
  item.lastModified = nyTime(2026, 3, 10, 9, 0);
  item.createdAt = nyTime(2026, 3, 10, 9, 0);
  return item;
}

// The end is midnight of the day after, so both dates are days and both have to move when the zone
// changes.
PavItem fingerprintedAllDayEvent() {
  PavItem item;
  item.id = "e1";
  item.kind = ItemKind::event;
  item.title = "Conference";
  item.listName = "Calendar";
  item.allDay = true;
  item.start = dayReadIn(newYork(), 2026, 3, 14);
  item.end = dayReadIn(newYork(), 2026, 3, 15);
  return item;
}

// The item as read in Auckland's zone: its days at midnight there.
PavItem readInAuckland(PavItem item) {
  // Takes the date apart in New York and builds the same day in Auckland: 13 March is 04:00 UTC on
  // the 13th at first and 11:00 UTC on the 12th after. The date must be set, and must be a day;
  // for a time this would change the instant.
  const auto moved = [](std::optional<Date>& day) {
    const DateComponents c = newYork().components(*day);
    day = dayReadIn(fingerprintAuckland(), c.year, c.month, c.day);
  };
  if (item.isEvent()) {
    moved(item.start);
    moved(item.end);
  } else {
    moved(item.due);
  }
  return item;
}

// One edit to a copy of the base item, with the name that a failing case prints.
struct FingerprintedChange {
  const char* name;
  std::function<void(PavItem&)> change;
  bool counts;  // whether it is a change of what messages write
};

TEST(EntryFingerprintTest, AnItemsFingerprintCoversWhatMessagesWrite) {
  // Each entry changes one thing, so a failure points at one field. "Given a time" flips only the
  // flag and leaves the instant as it was: midnight as a time is not the same as the day.
  const std::vector<FingerprintedChange> changes = {
      {"a new title", [](PavItem& i) { i.title = "Pay the rent"; }, true},
      {"a text merged into the notes", [](PavItem& i) { i.notes = *i.notes + "\nby friday"; },
       true},
      {"ticked off", [](PavItem& i) { i.completed = true; }, true},
      {"moved a day", [](PavItem& i) { i.due = dayReadIn(newYork(), 2026, 3, 14); }, true},
      {"given a time", [](PavItem& i) { i.dueHasTime = true; }, true},
      {"a link", [](PavItem& i) { i.url = testing::url("https://rent.example/"); }, true},
      {"a place", [](PavItem& i) { i.location = "Bank"; }, true},
      {"repeating", [](PavItem& i) { i.recurring = true; }, true},
      {"high priority", [](PavItem& i) { i.priority = Priority::high; }, false},
      {"an alarm",
       [](PavItem& i) {
         i.hasAlarms = true;
         i.alarmDates = {nyTime(2026, 3, 13, 9, 0)};
       },
       false},
      {"another list",
       [](PavItem& i) {
         i.listName = "Errands";
         i.listID = "local/errands";
       },
       false},
      {"stamped again", [](PavItem& i) { i.lastModified = nyTime(2026, 3, 11, 9, 0); }, false},
      {"its day read in another zone", [](PavItem& i) { i = readInAuckland(i); }, false},
  };
  const PavItem todo = fingerprintedTodo();
  const std::string left = entryFingerprint(todo, newYork());
  for (const FingerprintedChange& c : changes) {
    PavItem changed = todo;
    c.change(changed);
    // Matches the case by its name, so the two texts must be kept the same. Read in New York,
    // Auckland's 13 March would be 07:00 on the 12th, and the case would fail for the wrong day.
    // The string is needed to compare the text and not the pointers.
    const Calendar& readIn =
        c.name == std::string("its day read in another zone") ? fingerprintAuckland() : newYork();
    // The fingerprint should hold exactly when the change is not one that messages write.
    EXPECT_EQ(fingerprintHolds(left, entryFingerprint(changed, readIn)), !c.counts) << c.name;
  }
}

TEST(EntryFingerprintTest, AnAllDayEventsDaysAndATimedEventsInstantsHoldInAnyZone) {
  const PavItem event = fingerprintedAllDayEvent();
  EXPECT_TRUE(fingerprintHolds(entryFingerprint(event, newYork()),
                               entryFingerprint(readInAuckland(event), fingerprintAuckland())));
  // The days go one further, to 15 and 16 March, with the length kept: another zone is let pass,
  // another day is not.
  PavItem moved = readInAuckland(event);
  moved.start = dayReadIn(fingerprintAuckland(), 2026, 3, 15);
  moved.end = dayReadIn(fingerprintAuckland(), 2026, 3, 16);
  EXPECT_FALSE(fingerprintHolds(entryFingerprint(event, newYork()),
                                entryFingerprint(moved, fingerprintAuckland())));

  // A time is the instant: the same instant read in another zone holds,
  // the same wall time there does not.
  PavItem lunch = event;
  lunch.allDay = false;
  lunch.start = nyTime(2026, 3, 14, 12, 0);
  lunch.end = nyTime(2026, 3, 14, 13, 0);
  const std::string left = entryFingerprint(lunch, newYork());
  // Noon in New York is 16:00 UTC, whichever calendar the event is read with.
  EXPECT_TRUE(fingerprintHolds(left, entryFingerprint(lunch, fingerprintAuckland())));
  PavItem sameWallTime = lunch;
  // Noon in Auckland on the 14th is 23:00 UTC on the 13th, 17 hours before the lunch, so the equal
  // wall time hides a real move.
  sameWallTime.start = *fingerprintAuckland().date(2026, 3, 14, 12, 0);
  sameWallTime.end = *fingerprintAuckland().date(2026, 3, 14, 13, 0);
  EXPECT_FALSE(fingerprintHolds(left, entryFingerprint(sameWallTime, fingerprintAuckland())));
}

TEST(EntryFingerprintTest, ALinksTitleAndTagsFilledInLaterHoldWhereTheChangeLeftNone) {
  Bookmark saved;
  saved.id = 4;
  saved.url = testing::url("https://manual.example/boiler");
  // Taken while the bookmark has neither title nor tags; these gaps are what a later fetch may
  // fill.
  const std::string untitled = entryFingerprint(saved);

  Bookmark fetched = saved;
  fetched.title = "Boiler manual";
  fetched.summary = "How to set the pressure";
  fetched.aiSummary = "A manual";
  fetched.tags = {"heating"};
  EXPECT_TRUE(fingerprintHolds(untitled, entryFingerprint(fetched)));

  // Now the title and tags are part of what was left, so the same kind of change that passed above
  // counts as an edit.
  const std::string titled = entryFingerprint(fetched);
  Bookmark renamed = fetched;
  renamed.title = "Manual";
  EXPECT_FALSE(fingerprintHolds(titled, entryFingerprint(renamed)));
  Bookmark retagged = fetched;
  retagged.tags = {"heating", "later"};
  EXPECT_FALSE(fingerprintHolds(titled, entryFingerprint(retagged)));
  // The address counts even where the title and tags were left open.
  Bookmark moved = saved;
  moved.url = testing::url("https://manual.example/other");
  EXPECT_FALSE(fingerprintHolds(untitled, entryFingerprint(moved)));
  Bookmark summarised = fetched;
  summarised.aiSummary = "Another summary";
  EXPECT_TRUE(fingerprintHolds(titled, entryFingerprint(summarised)));
}

TEST(EntryFingerprintTest, ANotesTextAndTitleCountItsSummaryDoesNot) {
  InboxNote note;
  note.id = 3;
  note.text = "pasta recipe";
  const std::string left = entryFingerprint(note);
  InboxNote summarised = note;
  summarised.summary = "A recipe";
  EXPECT_TRUE(fingerprintHolds(left, entryFingerprint(summarised)));
  InboxNote edited = note;
  edited.text = "pasta recipe with basil";
  EXPECT_FALSE(fingerprintHolds(left, entryFingerprint(edited)));
  // Unlike a link's, a note's title counts even when the note had none before.
  InboxNote titled = note;
  titled.title = "Pasta";
  EXPECT_FALSE(fingerprintHolds(left, entryFingerprint(titled)));
}

TEST(EntryFingerprintTest, FingerprintsOfTwoFormsOrKindsNeverHold) {
  PavItem todo = fingerprintedTodo();
  Bookmark link;
  link.url = testing::url("https://manual.example/");
  const std::string ofItem = entryFingerprint(todo, newYork());
  EXPECT_FALSE(fingerprintHolds(ofItem, entryFingerprint(link)));
  EXPECT_FALSE(fingerprintHolds(entryFingerprint(link), ofItem));
  // The older form is not compared here, even for the very same item: it has to be recognised with
  // isEarlierFingerprint and compared with earlierFingerprintHolds.
  EXPECT_FALSE(fingerprintHolds(testing::earlierReleaseState(todo), ofItem));
  // Text that is no fingerprint fails to hold instead of raising an error.
  EXPECT_FALSE(fingerprintHolds("?", ofItem));
  EXPECT_TRUE(isEarlierFingerprint(testing::earlierReleaseState(todo)));
  EXPECT_FALSE(isEarlierFingerprint(ofItem));
  EXPECT_FALSE(isEarlierFingerprint(""));
}

// The release before compared the whole entry as read: its fingerprint holds
// for the entry as it left it but for the priority and the zone its days
// are read in (any zone: Auckland's, Kathmandu's quarter hour, Honolulu's).
TEST(EntryFingerprintTest, AnEarlierReleasesFingerprintHoldsPastAPriorityAndAnotherZone) {
  const PavItem todo = fingerprintedTodo();
  const PavItem event = fingerprintedAllDayEvent();
  // These zones lie on both sides of New York, so the same day's midnight comes earlier in two of
  // them and later in the third.
  for (const char* zoneName : {"Pacific/Auckland", "Asia/Kathmandu", "Pacific/Honolulu"}) {
    SCOPED_TRACE(zoneName);
    const Calendar zone = *Calendar::inZone(zoneName);
    for (const PavItem& item : {todo, event}) {
      const std::string left = testing::earlierReleaseState(item);
      PavItem read = item;
      // Does what readInAuckland does, for the zone of this pass; both items hold days here, so
      // the instant may change while the date stays.
      const auto moved = [&](std::optional<Date>& day) {
        const DateComponents c = newYork().components(*day);
        day = dayReadIn(zone, c.year, c.month, c.day);
      };
      if (read.isEvent()) {
        moved(read.start);
        moved(read.end);
      } else {
        moved(read.due);
      }
      EXPECT_TRUE(earlierFingerprintHolds(left, read, zone)) << item.title;
      // The changes build up on one copy: the priority stays high when the title changes, so only
      // the title can be what makes the last check fail.
      read.priority = Priority::high;
      EXPECT_TRUE(earlierFingerprintHolds(left, read, zone)) << item.title;
      read.title += " today";
      EXPECT_FALSE(earlierFingerprintHolds(left, read, zone)) << item.title;
    }
  }
  // Read in New York both times, so no change of zone can explain the difference of a day.
  PavItem movedADay = todo;
  movedADay.due = dayReadIn(newYork(), 2026, 3, 14);
  EXPECT_FALSE(earlierFingerprintHolds(testing::earlierReleaseState(todo), movedADay, newYork()));
  PavItem timed = todo;
  timed.due = nyTime(2026, 3, 13, 10, 0);
  timed.dueHasTime = true;
  PavItem timedLater = timed;
  // One hour later on a timed item. Reading it in Auckland must not excuse this: another zone
  // explains a shifted day, not a shifted time.
  timedLater.due = nyTime(2026, 3, 13, 11, 0);
  EXPECT_FALSE(earlierFingerprintHolds(testing::earlierReleaseState(timed), timedLater,
                                       fingerprintAuckland()));
}

TEST(EntryFingerprintTest, AnEarlierReleasesFingerprintOfALinkHoldsPastATitleFetchedSince) {
  Bookmark saved;
  saved.id = 4;
  saved.url = testing::url("https://manual.example/boiler");
  saved.tags = {"heating"};
  const std::string left = testing::earlierReleaseState(saved);
  Bookmark fetched = saved;
  fetched.title = "Boiler manual";
  EXPECT_TRUE(earlierFingerprintHolds(left, saved));
  // The bookmark was left without a title, so one that appears later is taken as fetched. The tags
  // were set, and adding one below is an edit.
  EXPECT_TRUE(earlierFingerprintHolds(left, fetched));
  Bookmark retagged = fetched;
  retagged.tags = {"heating", "later"};
  EXPECT_FALSE(earlierFingerprintHolds(left, retagged));
  // The other way round does not hold: a title that was there and is now missing is a change.
  EXPECT_FALSE(earlierFingerprintHolds(testing::earlierReleaseState(fetched), saved));
}

}  // namespace
}  // namespace pavisk
