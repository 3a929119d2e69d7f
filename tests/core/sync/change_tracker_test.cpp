/*
 * Runs ChangeTracker over an item store and the item index in AppStore, and checks which changes a
 * run reports and what it leaves in the index. The usual course is a first sync that fills the
 * index silently, an edit to the items, then a second sync whose answer is compared. Single cases
 * use World, with everything in memory. KeptIndexTest works on a database on disk, so that it can
 * copy the files before a run and let a fresh tracker work beside the long-lived one. The clock is
 * set by hand, which makes the times written to the index predictable.
 */
#include "core/sync/change_tracker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/sync/event_kit_store.hpp"
#include "fakes/copying_item_store.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/items.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

const Date kNow = testing::unixTime(1740837909.25);  // 2025-03-01 14:05:09.250 UTC

// `dueIn` counts seconds from kNow; without it the item has no due date at all. The item was last
// modified an hour before kNow, so a test that sets lastModified to kNow makes a later edit.
PavItem reminder(const std::string& id, const std::string& title, std::optional<double> dueIn,
                 ItemKind kind = ItemKind::reminder) {
  PavItem item = testing::storedItem(id, kind, title, "Inbox");
  if (dueIn) {
    item.due = kNow.adding(*dueIn);
    item.dueHasTime = true;
  }
  item.lastModified = kNow.adding(-3600);
  return item;
}

// Lasts one hour from its start. A test that later moves only `start` leaves `end` where it was.
PavItem event(const std::string& id, const std::string& title, double startsIn) {
  PavItem item = testing::storedItem(id, ItemKind::event, title, "Home");
  item.start = kNow.adding(startsIn);
  item.end = kNow.adding(startsIn + 3600);
  item.lastModified = kNow.adding(-3600);
  return item;
}

// Three reminders and two events.
void putFiveItems(testing::FakeItemStore& items) {
  items.put(reminder("R1", "Call mum", 86400));
  items.put(reminder("R2", "Read a book", std::nullopt, ItemKind::todo));
  items.put(reminder("R3", "File taxes", 2 * 86400, ItemKind::task));
  items.put(event("E1", "Dentist", 86400 + 600));
  items.put(event("E2", "Concert", 3 * 86400));
}

// A store, an item store with three reminders and two events, and a tracker
// over them.
struct World {
  // The tracker already exists when this body runs and refers to `items`, so it sees the five
  // items at its first sync.
  World() {
    putFiveItems(items);
  }
  // Members are built in the order they are declared: the store needs the clock, and the tracker
  // needs all three before it. Destruction runs the other way, so the tracker goes first.
  testing::ManualClock clock{kNow};
  testing::FakeItemStore items;
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
  // Access is asked through a function, so a test can switch it off in `items` after the tracker
  // is built. The function holds `this` and the tracker refers to its neighbours, so a World must
  // stay where it was made.
  ChangeTracker tracker{*store, items, clock, [this] { return items.hasFullAccess(); },
                        testing::newYork()};
};

class ChangeTrackerTest : public ::testing::Test {
 protected:
  // A first run that seeds the index.
  void seed() { ASSERT_TRUE(tracker.sync().empty()); }

  // The members below are shortcuts into `world` and are initialised from it, so it has to be
  // declared before them.
  World world;
  testing::ManualClock& clock = world.clock;
  testing::FakeItemStore& items = world.items;
  AppStore* store = world.store.get();
  ChangeTracker& tracker = world.tracker;
};

TEST_F(ChangeTrackerTest, FirstRunSeedsTheIndexAndReportsNothing) {
  EXPECT_TRUE(tracker.sync().empty());
  const auto rows = store->indexRows({IndexRow::State::open});
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.itemID);
    // What is there at the first run gets a first-seen date in the distant past. That keeps it out
    // of externalItems even when asked from 1970 on, although its origin is "external".
    EXPECT_EQ(row.firstSeen, Date::distantPast());
    EXPECT_EQ(row.origin, "external");
  }
  EXPECT_EQ(store->dateSetting("index_baseline"), kNow);
  EXPECT_TRUE(store->externalItems(Date::fromSecondsSince1970(0)).empty());

  // The clock moves before the second run, so a baseline written again would hold kNow plus 300
  // seconds and fail the check below.
  clock.advance(300);
  EXPECT_TRUE(tracker.sync().empty());
  EXPECT_EQ(store->dateSetting("index_baseline"), kNow);  // written once
}

// A full calendar is compared at every refresh: the index is read at once,
// written in one transaction, and only the rows of items that changed are
// written at all.
TEST_F(ChangeTrackerTest, OnlyTheRowsOfChangedItemsAreWrittenInOneTransaction) {
  // The trigger notes the identifier of each index row that is updated; inserted rows are not
  // noted. SQLite keeps temporary tables and triggers to the connection that made them, so this
  // sees only updates made through the same connection.
  store->database().write([](Connection& c) {
    c.execute("CREATE TEMP TABLE index_updates (item_id TEXT)");
    c.execute(
        "CREATE TEMP TRIGGER count_index_updates AFTER UPDATE ON item_index BEGIN "
        "INSERT INTO index_updates VALUES (new.item_id); END");
  });
  // Returns the identifiers noted since the last call and empties the list, so each check stands
  // for one run alone. It uses a write block because it deletes.
  const auto updated = [&] {
    std::vector<std::string> ids;
    store->database().write([&](Connection& c) {
      c.forEach("SELECT item_id FROM index_updates ORDER BY item_id", {},
                [&](const Row& row) { ids.push_back(row.text("item_id").value_or("")); });
      c.execute("DELETE FROM index_updates");
    });
    return ids;
  };
  seed();
  // Throws away whatever the seeding run noted.
  updated();
  clock.advance(300);
  const auto before = store->database().changeStamp().writes;
  EXPECT_TRUE(tracker.sync().empty());
  EXPECT_EQ(updated(), std::vector<std::string>{}) << "nothing changed, nothing written";
  // `before` was read ahead of the sync, and updated() has opened a write block of its own since
  // then, so the limit of two has to cover both.
  EXPECT_LE(store->database().changeStamp().writes - before, 2u);

  items.at("R1").title = "Call mum back";
  // An hour's move keeps E2 inside the window, so both edits are reported and just these two of
  // the five rows are written.
  items.at("E2").start = items.at("E2").start->adding(3600);
  clock.advance(300);
  EXPECT_EQ(tracker.sync().size(), 2u);
  EXPECT_EQ(updated(), (std::vector<std::string>{"E2", "R1"}));
  EXPECT_EQ(store->indexRow("R1")->title, "Call mum back");
  EXPECT_EQ(store->indexRow("R1")->firstSeen, Date::distantPast()) << "kept";
}

TEST_F(ChangeTrackerTest, AnItemAddedElsewhereIsAnExternalAdd) {
  seed();
  clock.advance(60);
  const PavItem added = reminder("R4", "Buy stamps", 3600);
  items.put(added);
  const auto changes = tracker.sync();
  ASSERT_EQ(changes.size(), 1u);
  // The whole change is compared, the item included. The closing false is `fromApp`, which
  // together with the kind `added` makes this an external add.
  EXPECT_EQ(changes[0], (ItemChange{ItemChange::Kind::added, "R4", "Buy stamps", added, false}));
  EXPECT_TRUE(changes[0].isExternalAdd());
  // The first-seen date is the clock at the run, 60 seconds after kNow, and not a date of the
  // item. Being later than kNow, it brings the item into externalItems(kNow), where the five
  // seeded items are missing.
  EXPECT_EQ(store->indexRow("R4")->firstSeen, clock.now());
  EXPECT_EQ(store->externalItems(kNow).size(), 1u);
}

// Each case seeds a world, makes one edit and runs the tracker again. The table gives the kinds
// reported, in order, and the state of the index row afterwards.
TEST(ChangeTrackerChanges, EachKindIsReported) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeItemStore&)> act;
    std::vector<ItemChange::Kind> kinds;
    // Checked even when nothing is reported: an event moved 40 days ahead leaves the window
    // silently, yet its row must say `outside`.
    IndexRow::State stateAfter;
  } cases[] = {
      {"retitled",
       [](auto& s) { s.at("R1").title = "Call mum back"; },
       {ItemChange::Kind::changed},
       IndexRow::State::open},
      {"modified elsewhere",
       [](auto& s) { s.at("R1").lastModified = kNow; },
       {ItemChange::Kind::changed},
       IndexRow::State::open},
      {"due set",
       [](auto& s) { s.at("R2").due = kNow.adding(10); },
       {ItemChange::Kind::changed},
       IndexRow::State::open},
      {"event moved within the window",
       [](auto& s) { s.at("E1").start = kNow.adding(7200); },
       {ItemChange::Kind::changed},
       IndexRow::State::open},
      {"untouched", [](auto&) {}, {}, IndexRow::State::open},
      {"completed",
       [](auto& s) { s.at("R1").completed = true; },
       {ItemChange::Kind::completed},
       IndexRow::State::completed},
      {"deleted",
       [](auto& s) { s.remove("R1"); },
       {ItemChange::Kind::deleted},
       IndexRow::State::deleted},
      {"event moved 40 days ahead",
       [](auto& s) { s.at("E1").start = kNow.adding(40 * 86400.0); },
       {},
       IndexRow::State::outside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that edits do not add up and R1 starts out open again.
    World w;
    ASSERT_TRUE(w.tracker.sync().empty());
    c.act(w.items);
    const auto changes = w.tracker.sync();
    std::vector<ItemChange::Kind> kinds;
    for (const auto& change : changes)
      kinds.push_back(change.kind);
    EXPECT_EQ(kinds, c.kinds);
    for (const auto& change : changes) {
      EXPECT_FALSE(change.fromApp);
      // A deleted item can no longer be read, so the change carries no item and its title comes
      // from the index row. R1 is what the table deletes, hence the fixed title.
      if (change.kind == ItemChange::Kind::deleted) {
        EXPECT_EQ(change.title, "Call mum");  // the last title the index saw
        EXPECT_FALSE(change.item);
      } else {
        ASSERT_TRUE(change.item);
        EXPECT_EQ(*change.item, w.items.at(change.itemID));
        EXPECT_EQ(change.title, change.item->title);
      }
    }
    // The item to look up is worked out from the case's name: names starting with "event" mean E1,
    // "due set" means R2, the rest R1. A new case that edits another item needs its own branch
    // here.
    const std::string id = std::string(c.name).starts_with("event") ? "E1"
                           : std::string(c.name) == "due set"       ? "R2"
                                                                    : "R1";
    EXPECT_EQ(w.store->indexRow(id)->state, c.stateAfter);
  }
}

TEST_F(ChangeTrackerTest, ItemsThatComeBackAreChanged) {
  seed();
  items.at("R1").completed = true;
  ASSERT_EQ(tracker.sync().size(), 1u);
  items.at("R1").completed = false;
  auto changes = tracker.sync();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ItemChange::Kind::changed);  // the row was completed

  items.at("E2").start = kNow.adding(40 * 86400.0);
  // Leaving the window is no deletion, so nothing is reported. The row is kept as `outside`, which
  // is why the event's return is reported as changed and not as added.
  EXPECT_TRUE(tracker.sync().empty());
  EXPECT_EQ(store->indexRow("E2")->state, IndexRow::State::outside);
  items.at("E2").start = kNow.adding(3 * 86400.0);
  changes = tracker.sync();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ItemChange::Kind::changed);
  EXPECT_EQ(store->indexRow("E2")->state, IndexRow::State::open);
}

TEST_F(ChangeTrackerTest, ItemsTheProgramMadeAreQuietUntilChangedElsewhere) {
  seed();
  PavItem made = reminder("N1", "Water plants", 7200);
  items.put(made);
  // The row has to be recorded before the sync. Without it the run would meet an item it has no
  // row for, and report it as added elsewhere.
  store->recordAppItem("N1", made.externalID, made.kind, made.title, "G1");
  // Bookmarks and notes the program keeps itself are not in the item store.
  store->recordAppItem("bookmark:3", std::nullopt, ItemKind::bookmark, "A link", "G2");
  EXPECT_TRUE(tracker.sync().empty());
  // The bookmark has a row but no item in the store. A run that took each missing item for a
  // deletion would mark this row deleted.
  EXPECT_EQ(store->indexRow("bookmark:3")->state, IndexRow::State::open);

  items.at("N1").title = "Water the plants";
  items.at("N1").lastModified = kNow.adding(5);
  const auto changes = tracker.sync();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ItemChange::Kind::changed);
  // The origin stays with the row: an edit made elsewhere is reported, but still as one to an item
  // the program made, so it does not count as an external add.
  EXPECT_TRUE(changes[0].fromApp);
  EXPECT_FALSE(changes[0].isExternalAdd());
}

TEST_F(ChangeTrackerTest, ANewIdentifierForTheSameItemMovesItsHistory) {
  seed();
  // The tag is stored under the old identifier and has to be found under the new one after the
  // run.
  store->setTags({"family"}, "R1");
  items.reidentify("R1", "R1-new");
  EXPECT_TRUE(tracker.sync().empty());  // no added, no deleted, nothing differs
  EXPECT_FALSE(store->indexRow("R1"));
  const auto row = store->indexRow("R1-new");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->firstSeen, Date::distantPast());
  EXPECT_EQ(store->tags("R1-new"), std::vector<std::string>{"family"});

  // New identifier and new title within one run: this must give a single `changed` under the new
  // identifier, not a deletion and an addition.
  items.reidentify("R1-new", "R1-newer");
  items.at("R1-newer").title = "Call mum today";
  const auto changes = tracker.sync();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ItemChange::Kind::changed);
  EXPECT_EQ(changes[0].itemID, "R1-newer");
}

TEST_F(ChangeTrackerTest, AReminderWinsOverAnEventWithItsIdentifier) {
  // Puts an event beside the reminder R1 under the same identifier, so the two compete for one
  // index row.
  items.extraEvents.push_back(event("R1", "Not the reminder", 3600));
  seed();
  EXPECT_EQ(store->indexRow("R1")->kind, ItemKind::reminder);
  EXPECT_TRUE(tracker.sync().empty());  // the event's other title and start are not compared
  EXPECT_EQ(store->indexRow("R1")->title, "Call mum");
}

TEST_F(ChangeTrackerTest, ARepeatingReminderMovingToItsNextDateIsNoChange) {
  items.at("R1").recurring = true;
  seed();
  // The due date goes from one day ahead to eight and the modification date moves too. For an item
  // that does not repeat, either would count as a change.
  items.at("R1").due = kNow.adding(8 * 86400.0);
  items.at("R1").lastModified = kNow;
  EXPECT_TRUE(tracker.sync().empty());
}

TEST_F(ChangeTrackerTest, DatesAreComparedToTheMillisecondTheIndexKeeps) {
  // The due date falls at .2501234 of a second and the index keeps .250. Compared exactly, the
  // item would differ from its own row at the very next run.
  items.at("R1").due = kNow.adding(86400.0001234);
  items.at("R1").lastModified = kNow.adding(-0.0004);
  seed();
  EXPECT_TRUE(tracker.sync().empty());
}

TEST(ChangeTrackerAccess, WithoutFullAccessNothingChangesAndNothingIsReported) {
  // The three ways of lacking full access. Losing one kind is enough to stop the run, since that
  // kind's empty answer would look like the removal of its items.
  for (auto [reminders, events] : {std::pair{false, true}, {true, false}, {false, false}}) {
    SCOPED_TRACE(std::to_string(reminders) + "/" + std::to_string(events));
    World w;
    ASSERT_TRUE(w.tracker.sync().empty());
    w.items.reminderAccess = reminders;
    w.items.eventAccess = events;
    EXPECT_TRUE(w.tracker.sync().empty());
    EXPECT_EQ(w.store->indexRows({IndexRow::State::open}).size(), 5u);
    w.items.reminderAccess = w.items.eventAccess = true;
    EXPECT_TRUE(w.tracker.sync().empty());  // and no flood of changes once it is back
  }
  // A run without access is not the first run either.
  World w;
  // Access is missing before any run here. With no baseline and no rows written, the next run that
  // has access can still be the silent first one.
  w.items.eventAccess = false;
  EXPECT_TRUE(w.tracker.sync().empty());
  EXPECT_FALSE(w.store->setting("index_baseline"));
  EXPECT_EQ(w.store->indexCount(), 0);
}

// Access withdrawn while the tracker reads: the store's empty answers must
// not be taken for deletions either.
TEST(ChangeTrackerAccess, AccessLostDuringTheReadChangesNothing) {
  World w;
  ASSERT_TRUE(w.tracker.sync().empty());
  int checks = 0;
  // A second tracker over the same store, whose index the first has filled. It differs in its
  // access function, which changes its answer between two calls.
  ChangeTracker tracker{*w.store, w.items, w.clock,
                        [&] {
                          // Granted when asked first, gone by the time the
                          // reads have been made.
                          if (checks++ == 0) {
                            // Takes reminder access away while still answering yes, so the reads
                            // that follow find it withdrawn.
                            w.items.reminderAccess = false;
                            return true;
                          }
                          return w.items.hasFullAccess();
                        },
                        testing::newYork()};
  EXPECT_TRUE(tracker.sync().empty());
  // The tracker has to ask again after reading. With a single question it would go on with the
  // answers read without access, and the three reminders could pass for deleted.
  EXPECT_GE(checks, 2);
  EXPECT_EQ(w.store->indexRows({IndexRow::State::open}).size(), 5u);
}

TEST_F(ChangeTrackerTest, CurrentItemsReportInDateOrderThenItemsThatLeft) {
  seed();
  // The edits are made in the order R3, R2, R1, so the expected order cannot come from the order
  // of editing.
  items.at("R3").title = "File the taxes";  // due in two days
  items.at("R2").title = "Read two books";  // no due date: last
  items.at("R1").title = "Call mum again";  // due tomorrow
  items.remove("E2");
  std::vector<std::string> order;
  for (const auto& change : tracker.sync())
    order.push_back(std::string(rawValue(change.kind)) + " " + change.itemID);
  EXPECT_EQ(order,
            (std::vector<std::string>{"changed R1", "changed R3", "changed R2", "deleted E2"}));
}

TEST_F(ChangeTrackerTest, AStoreFailureEndsTheRunAndKeepsEarlierWrites) {
  seed();
  items.at("R2").title = "Read two books";
  items.remove("R1");
  items.failLookups = true;
  EXPECT_THROW(tracker.sync(), std::runtime_error);
  // The failure comes after the retitled row was written, and that write stays. R1 is not marked
  // deleted, because the lookup that would have settled it failed; its row stays open for a later
  // run.
  EXPECT_EQ(store->indexRow("R2")->title, "Read two books");
  EXPECT_EQ(store->indexRow("R1")->state, IndexRow::State::open);
}

// The tracker keeps the index in memory between runs. A tracker that lives
// through a series of runs must find exactly what a tracker made afresh over
// the same database finds at each of them, and leave the same index: every
// write of its own, of the engine's and a write that failed included.
class KeptIndexTest : public ::testing::Test {
 protected:
  KeptIndexTest() {
    putFiveItems(items);
  }

  // Every row of the index, by identifier.
  static std::vector<IndexRow> allRows(AppStore& store) {
    // indexRows answers by state, so all states are asked for; otherwise a row that one tracker
    // closed by mistake would drop out of the comparison. Sorting gives both databases the same
    // order.
    auto rows = store.indexRows(
        std::vector<IndexRow::State>(kAllIndexRowStates.begin(), kAllIndexRowStates.end()));
    std::sort(rows.begin(), rows.end(),
              [](const IndexRow& a, const IndexRow& b) { return a.itemID < b.itemID; });
    return rows;
  }

  // One run of the long-lived tracker, checked against a fresh tracker over
  // a copy of the database as it stood before the run.
  void runAndCompare(const std::string& step) { runAndCompare(tracker, items, step); }

  // The same for `kept`, the fresh tracker reading `freshItems`.
  void runAndCompare(ChangeTracker& keptTracker, ItemStore& freshItems, const std::string& step) {
    SCOPED_TRACE(step);
    // A numbered folder for each run, because one test calls this many times and each fresh store
    // needs files of its own.
    const std::filesystem::path copy = folder / ("copy-" + std::to_string(copies++));
    std::filesystem::create_directories(copy);
    // With a write-ahead log, recent commits may still be in the -wal file and not in the main
    // one, so both are copied. This has to happen before the sync below, or the fresh tracker
    // would start from an index already brought up to date.
    for (const char* file : {"pavisk.sqlite", "pavisk.sqlite-wal"}) {
      if (std::filesystem::exists(folder / file))
        std::filesystem::copy_file(folder / file, copy / file);
    }
    auto freshStore = AppStore::init(copy / "pavisk.sqlite", clock);
    // This tracker has no memory of earlier runs and must read the index from the copy. It shares
    // the clock with the kept one, so the times they write can be compared.
    ChangeTracker fresh{*freshStore, freshItems, clock, [] { return true; }, testing::newYork()};

    const auto kept = keptTracker.sync();
    const auto found = fresh.sync();
    const auto summary = [](const std::vector<ItemChange>& changes) {
      std::vector<std::string> lines;
      for (const auto& change : changes)
        lines.push_back(std::string(rawValue(change.kind)) + " " + change.itemID);
      return lines;
    };
    // The short lines come first because they make a failure readable; the next check compares the
    // changes in full.
    EXPECT_EQ(summary(kept), summary(found));
    EXPECT_EQ(kept, found);
    EXPECT_EQ(allRows(*store), allRows(*freshStore));
  }

  testing::TempFolder folder;
  int copies = 0;
  testing::ManualClock clock{kNow};
  testing::FakeItemStore items;
  // On disk and not in memory, since runAndCompare copies the files. The folder is declared first
  // and so outlives the open database.
  std::unique_ptr<AppStore> store = AppStore::init(folder / "pavisk.sqlite", clock);
  ChangeTracker tracker{*store, items, clock, [] { return true; }, testing::newYork()};
};

TEST_F(KeptIndexTest, ASeriesOfRunsFindsWhatAFreshTrackerFinds) {
  struct KeptIndexStep {
    const char* name;
    std::function<void(testing::FakeItemStore&, AppStore&)> act;
  } steps[] = {
      {"first run", [](auto&, auto&) {}},
      {"nothing changed", [](auto&, auto&) {}},
      {"added elsewhere", [](auto& s, auto&) { s.put(reminder("R4", "Buy stamps", 3600)); }},
      {"retitled and moved",
       [](auto& s, auto&) {
         s.at("R1").title = "Call mum back";
         s.at("E2").start = kNow.adding(4 * 86400.0);
       }},
      {"completed", [](auto& s, auto&) { s.at("R2").completed = true; }},
      {"removed", [](auto& s, auto&) { s.remove("R3"); }},
      {"moved out of the window", [](auto& s, auto&) { s.at("E1").start = kNow.adding(40 * 86400.0); }},
      {"moved back", [](auto& s, auto&) { s.at("E1").start = kNow.adding(2 * 86400.0); }},
      {"ticked on again", [](auto& s, auto&) { s.at("R2").completed = false; }},
      // The engine records what it creates between two runs: the kept index
      // must see that row, or the item reads as added elsewhere.
      {"made by the program",
       [](auto& s, auto& store) {
         const PavItem made = reminder("N1", "Water plants", 7200);
         s.put(made);
         store.recordAppItem("N1", made.externalID, made.kind, made.title, "G1");
       }},
      {"new identifier", [](auto& s, auto&) { s.reidentify("R4", "R4-new"); }},
      {"nothing changed again", [](auto&, auto&) {}},
  };
  // The steps build on each other: "moved back" needs E1 outside the window, and "new identifier"
  // needs the R4 that "added elsewhere" put in. Their order matters.
  for (const auto& step : steps) {
    step.act(items, *store);
    clock.advance(60);
    runAndCompare(step.name);
  }
}

// The same over a real calendar folder, which tells which items changed: the
// tracker compares only those where it can, and finds what a fresh tracker
// comparing every item finds.
class KeptIndexOverFolderTest : public KeptIndexTest {
 protected:
  // The base class has opened the store and filled the fake items by now, but the test over the
  // folder reads `folderItems` and leaves the fake and its tracker alone.
  KeptIndexOverFolderTest() {
    inbox = backend.addReminderList("Inbox");
    calendarID = vdir->defaultCalendarForNewEvents()->identifier;
    backend.setNow(kNow);
  }

  std::string saveReminder(const std::string& title, std::optional<double> dueIn) {
    ReminderRecord r;
    r.title = title;
    r.calendarIdentifier = inbox;
    if (dueIn)
      r.dueDateComponents = folderItems.components(kNow.adding(*dueIn), true);
    return vdir->saveReminder(r).identifier;
  }

  // `rules` holds recurrence rules as text; without them the event happens once. The identifier
  // returned stands for the whole series.
  std::string saveEvent(const std::string& title, double startsIn,
                        std::vector<std::string> rules = {}) {
    EventRecord e;
    e.title = title;
    e.calendarIdentifier = calendarID;
    e.startDate = kNow.adding(startsIn);
    e.endDate = e.startDate.adding(3600);
    e.recurrenceRules = std::move(rules);
    return vdir->saveEvent(e, EventSpan::futureEvents).identifier;
  }

  // Changes a copy of the list's record and saves it under the same identifier. The list must
  // exist, as the lookup is dereferenced unchecked.
  void renameList(const std::string& id, const std::string& title) {
    CalendarInfo list = *vdir->calendar(id);
    list.title = title;
    vdir->saveCalendar(list);
  }

  void reschedule(const std::string& id, double startsIn) {
    folderItems.reschedule(id, ResolvedDate{kNow.adding(startsIn), {}, true, ""});
  }

  testing::FolderCalendarBackend backend;
  std::shared_ptr<VdirCalendarStore> vdir = backend.shared();
  EventKitStore folderItems{vdir, SourceConfig{}, testing::newYork()};
  // Uses the database that runAndCompare copies and compares, so changes found in the folder end
  // up in the `store` of the base class.
  ChangeTracker folderTracker{*store, folderItems, clock, [] { return true; }, testing::newYork()};
  std::string inbox;
  std::string calendarID;
};

TEST_F(KeptIndexOverFolderTest, OnlyChangedItemsAreComparedAndFindWhatAFullComparisonFinds) {
  const std::string call = saveReminder("Call mum", 86400);
  const std::string book = saveReminder("Read a book", std::nullopt);
  const std::string taxes = saveReminder("File taxes", 2 * 86400);
  const std::string dentist = saveEvent("Dentist", 86400 + 600);
  const std::string concert = saveEvent("Concert", 3 * 86400);
  // Sixty daily occurrences under one identifier run well past the month compared, so the tracker
  // has to handle a series that is only partly in view.
  const std::string standup = saveEvent("Standup", 3600, {"FREQ=DAILY;COUNT=60"});
  // Starts at the same moment as "Dentist", which puts a tie in date order among the items.
  saveEvent("Same start", 86400 + 600);
  // Declared outside the steps because one step sets it and a later one deletes that item.
  std::string made;

  struct Step {
    std::string name;
    std::function<void()> act;
    // Whether the run has to compare every item instead of only those the store names as changed.
    bool comparesAll;
  };
  const std::vector<Step> steps = {
      {"first run", [] {}, true},
      {"nothing changed", [] {}, false},
      {"added elsewhere", [&] { saveReminder("Buy stamps", 3600); }, false},
      {"retitled and moved",
       [&] {
         folderItems.rename(call, "Call mum back");
         reschedule(concert, 4 * 86400.0);
       },
       false},
      {"completed", [&] { folderItems.setCompleted(book, true); }, false},
      {"removed", [&] { folderItems.deleteItem(taxes); }, false},
      {"moved out of the window", [&] { reschedule(dentist, 40 * 86400.0); }, false},
      {"moved back", [&] { reschedule(dentist, 2 * 86400.0); }, false},
      // Beyond the month compared, within the span of events the store keeps.
      {"an event beyond the month", [&] { saveEvent("Conference", 33 * 86400.0); }, false},
      {"ticked on again", [&] { folderItems.setCompleted(book, false); }, false},
      {"one occurrence of a repeating event edited",
       [&] {
         // The series starts an hour after kNow, so its second occurrence lies a day and an hour
         // ahead. That start picks out the occurrence, both for reading and for the update.
         const Date second = kNow.adding(86400 + 3600);
         PavItem occurrence = *folderItems.item(standup, second);
         occurrence.title = "Standup (long)";
         folderItems.update(occurrence, second);
       },
       false},
      {"another program edits a file",
       [&] {
         const std::filesystem::path file = *vdir->fileOf(call);
         std::string text = testing::readText(file);
         // 21 is the length of "SUMMARY:Call mum back", the title an earlier step gave. If that
         // step changes, find() fails and replace() throws, so the text and the count must follow
         // it.
         text.replace(text.find("SUMMARY:Call mum back"), 21, "SUMMARY:Call dad");
         testing::writeText(file, text);
       },
       false},
      // The engine records what it creates: the row and the item both changed.
      {"made by the program",
       [&] {
         made = saveReminder("Water plants", 7200);
         const PavItem item = *folderItems.item(made);
         store->recordAppItem(made, item.externalID, item.kind, item.title, "G1");
       },
       false},
      // A row of the program's own database alone: not among the store's items.
      {"a bookmark noted",
       [&] { store->recordAppItem("B1", std::nullopt, ItemKind::bookmark, "A page", "G2"); },
       false},
      {"a removed item's row written",
       [&] {
         // The row is written for an item the store itself reports as changed, so the tracker can
         // still do without a full comparison. A row written for an unchanged item, as in the next
         // step, forces one.
         folderItems.deleteItem(made);
         store->setIndexState(made, IndexRow::State::completed);
       },
       false},
      // A row written for an item the store did not change: was it current?
      {"a row put back by hand", [&] { store->setIndexState(call, IndexRow::State::completed); },
       true},
      {"a new day", [&] { clock.advance(86400); }, true},
      {"changed on the new day", [&] { folderItems.rename(concert, "Opera"); }, false},
      // Every item of the list now reads with the new name.
      {"a list renamed", [&] { renameList(inbox, "Errands"); }, true},
      {"nothing changed again", [] {}, false},
  };
  for (const Step& step : steps) {
    step.act();
    // The minutes added here total less than half an hour from 09:05 in New York, so only the step
    // "a new day" changes the date.
    clock.advance(60);
    // The counter keeps rising over the tracker's life, so it is read before each run and the
    // difference checked: one for a full comparison, none otherwise.
    const std::uint64_t before = folderTracker.fullComparisons();
    // The fresh tracker reads copies: exactly the month's events.
    EventKitStore freshItems{vdir, SourceConfig{}, testing::newYork()};
    testing::CopyingItemStore copying{freshItems};
    runAndCompare(folderTracker, copying, step.name);
    EXPECT_EQ(folderTracker.fullComparisons() - before, step.comparesAll ? 1u : 0u) << step.name;
  }
}

// A write the database refuses rolls back; the kept index must not keep
// what it would have written.
TEST_F(KeptIndexTest, AFailedWriteLeavesTheKeptIndexAsTheDatabase) {
  runAndCompare("first run");
  items.at("R1").title = "Call mum back";
  items.remove("E2");
  // Makes each update of an index row fail as a full disk might. Being temporary, the trigger is
  // not in the database file, so a copy of it is not affected.
  store->database().write([](Connection& c) {
    c.execute(
        "CREATE TEMP TRIGGER refuse_index_updates BEFORE UPDATE ON item_index BEGIN "
        "SELECT RAISE(ABORT, 'disk full'); END");
  });
  EXPECT_THROW(tracker.sync(), DatabaseError);
  EXPECT_EQ(store->indexRow("R1")->title, "Call mum");
  // The trigger has to go before the next run, which must be able to write the rows the failed run
  // could not.
  store->database().write(
      [](Connection& c) { c.execute("DROP TRIGGER temp.refuse_index_updates"); });
  // Had the kept index held on to "Call mum back", this run would see no difference and report
  // nothing for R1, while the fresh tracker reports it as changed.
  runAndCompare("after the failure");
  EXPECT_EQ(store->indexRow("R1")->title, "Call mum back");
  EXPECT_EQ(store->indexRow("E2")->state, IndexRow::State::deleted);
}

// A store that says nothing changed is not read again, but a new day moves
// the window of events, and writes to the index by others count too.
TEST_F(KeptIndexTest, AnUnchangedStoreIsComparedAgainOnANewDayOrAfterIndexWrites) {
  // The change count stays the same whatever is edited, so from the second run on the store looks
  // unchanged.
  items.fixedChangeCount = 7;
  // An hour more than 30 days ahead puts the event just beyond the window. A day later it is 29
  // days and an hour ahead, and comes into view without any edit.
  items.put(event("E3", "Far away", 30 * 86400.0 + 3600));
  runAndCompare("first run");
  runAndCompare("nothing changed");
  clock.advance(86400);
  const auto changes = tracker.sync();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ItemChange::Kind::added);
  EXPECT_EQ(changes[0].itemID, "E3");

  // A row put back to open by hand: the next run looks at it again.
  store->setIndexState("R1", IndexRow::State::completed);
  runAndCompare("index written");
  // The item was never completed, so the run has to notice the row written by hand and open it
  // again, though the store reports no change.
  EXPECT_EQ(store->indexRow("R1")->state, IndexRow::State::open);
}

TEST(ChangeTrackerDiffers, FirstRuleThatApplies) {
  // Row and item agree in what is compared, so each case below differs by its own edit alone. The
  // loop hands every case fresh copies of the two.
  IndexRow row;
  row.itemID = "A";
  row.title = "T";
  row.due = kNow;
  row.start = std::nullopt;
  row.lastModified = kNow;
  PavItem item;
  item.id = "A";
  item.title = "T";
  item.due = kNow;
  item.lastModified = kNow;
  struct Case {
    const char* name;
    std::function<void(IndexRow&, PavItem&)> change;
    bool differs;
  } cases[] = {
      {"same", [](auto&, auto&) {}, false},
      {"title", [](auto&, auto& i) { i.title = "U"; }, true},
      {"completion", [](auto&, auto& i) { i.completed = true; }, true},
      {"repeating, due moved",
       [](auto&, auto& i) {
         // For a repeating item a moved due date is ignored, since completing one occurrence moves
         // it on. The same one-second move counts once `recurring` is false.
         i.recurring = true;
         i.due = kNow.adding(1);
       },
       false},
      {"repeating, title",
       [](auto&, auto& i) {
         // Repeating excuses only the dates; a new title is still a difference.
         i.recurring = true;
         i.title = "U";
       },
       true},
      {"not known to repeat",
       [](auto&, auto& i) {
         i.recurring = false;
         i.due = kNow.adding(1);
       },
       true},
      {"last modified", [](auto&, auto& i) { i.lastModified = kNow.adding(1); }, true},
      {"last modified unknown",
       [](auto& r, auto& i) {
         // A row without a modification date gives nothing to compare with, so the item's date
         // alone is no difference.
         r.lastModified.reset();
         i.lastModified = kNow.adding(1);
       },
       false},
      {"due removed", [](auto&, auto& i) { i.due.reset(); }, true},
      {"start set", [](auto&, auto& i) { i.start = kNow; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexRow r = row;
    PavItem i = item;
    c.change(r, i);
    EXPECT_EQ(ChangeTracker::differs(r, i), c.differs);
  }
}

}  // namespace
}  // namespace pavisk
