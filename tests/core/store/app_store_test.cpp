/*
 * Runs an AppStore held in memory through its public methods and checks what they return and,
 * where that hides something, the rows in the tables. Each test gets a new store and a clock that
 * moves when the test moves it, so nothing carries over between tests. Times are mostly passed in
 * as offsets from one fixed instant, and the clock supplies the time where a call takes none. Raw
 * SQL puts in rows that the methods would not write and reads columns they do not return, which
 * ties these tests to the table and column names. The rename tests add a count of an item's traces
 * over several tables, taken before and after its identifier changes.
 */
#include "core/store/app_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fakes/manual_clock.hpp"
#include "support/items.hpp"

namespace pavisk {
namespace {

using namespace std::string_literals;

// The fraction is a quarter of a second, which a double holds exactly and which fits in
// milliseconds. Dates stored as text therefore come back equal, and the tests can compare them
// without a tolerance.
const Date kT0 = Date::fromSecondsSince1970(1740837909.25);  // 2025-03-01 14:05:09.250 UTC

// Members are initialised in the order they are declared and destroyed in reverse, so the clock
// has to stand above the store that is built from it.
class AppStoreTest : public ::testing::Test {
 protected:
  testing::ManualClock clock{kT0};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);

  // Goes around the store's own methods, for rows with missing dates, unknown words or a chosen
  // origin.
  void sql(const std::string& statement, const Arguments& arguments = {}) {
    store->database().write([&](Connection& c) { c.execute(statement, arguments); });
  }
  // A table name cannot be bound as an SQL argument, so it is joined into the text; callers pass
  // fixed names. COUNT(*) yields one row with a number even for an empty table, which is why both
  // results are dereferenced without a check.
  std::int64_t count(const std::string& table) {
    return store->database().read([&](Connection& c) {
      return *c.fetchOne("SELECT COUNT(*) FROM " + table, {},
                         [](const Row& r) { return *r.integerAt(0); });
    });
  }
};

// MARK: Settings

TEST_F(AppStoreTest, SettingsStoreAndRemoveTexts) {
  EXPECT_EQ(store->setting("prevent_sleep"), std::nullopt);
  store->setSetting("prevent_sleep", std::nullopt);  // deleting a missing row is fine
  EXPECT_EQ(count("settings"), 0);
  store->setSetting("source_config", "{\"todoList\":\"Todos\"}");
  // The s suffix keeps all three characters; a plain C string would end at the NUL and compare as
  // "x". This second write also has to replace the JSON text stored under the same name.
  store->setSetting("source_config", "x\0y"s);
  EXPECT_EQ(store->setting("source_config"), "x\0y"s);
  store->setSetting("source_config", std::nullopt);
  EXPECT_EQ(store->setting("source_config"), std::nullopt);
}

TEST_F(AppStoreTest, DateSettingsReadOnlyWholeDecimalSeconds) {
  // An absent number of seconds means that the text is refused as a date.
  struct Case {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"90.5", 90.5},          {"90", 90.0},
      {"-1.25", -1.25},        {" 90.5", std::nullopt},
      {"90.5 ", std::nullopt}, {"yesterday", std::nullopt},
      {"", std::nullopt},      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same name is written again in each round, so a refused text must also hide the valid
    // date of an earlier round: " 90.5" follows "-1.25" and has to read as nothing.
    store->setSetting("k", std::string(c.text));
    const auto date = store->dateSetting("k");
    if (c.seconds) {
      ASSERT_TRUE(date);
      // 90.5, 90 and -1.25 are exact in binary, so plain equality holds here.
      EXPECT_EQ(date->secondsSince1970(), *c.seconds);
    } else {
      EXPECT_FALSE(date);
    }
  }
  EXPECT_FALSE(store->dateSetting("missing"));

  store->setDateSetting("alert_cursor", Date::fromSecondsSince1970(90));
  // Whole seconds are written with a decimal part, so 90 becomes "90.0". Code that compares the
  // raw setting text depends on this form.
  EXPECT_EQ(store->setting("alert_cursor"), "90.0");
  store->setDateSetting("alert_cursor", Date::fromSecondsSince1970(90.25));
  EXPECT_EQ(store->setting("alert_cursor"), "90.25");
  EXPECT_EQ(store->dateSetting("alert_cursor"), Date::fromSecondsSince1970(90.25));
  // Setting no date takes the row away, so the raw setting reads as absent and not as an empty
  // text.
  store->setDateSetting("alert_cursor", std::nullopt);
  EXPECT_FALSE(store->setting("alert_cursor"));
}

TEST_F(AppStoreTest, CaptureRepliesIsOnOnlyForTheExactWord) {
  EXPECT_FALSE(store->capturesGetReplies());
  // The comparison respects case: "On" leaves capturing off, just as a missing setting does.
  store->setSetting("capture_replies", "On");
  EXPECT_FALSE(store->capturesGetReplies());
  store->setSetting("capture_replies", "on");
  EXPECT_TRUE(store->capturesGetReplies());
}

// MARK: Processed and sent messages

TEST_F(AppStoreTest, RecordingAMessageReplacesBySameRowIdOrGuid) {
  store->recordProcessed(7, "G7", kT0, "buy milk", "✅ saved", "R1", true);
  // A repeated message replaces the whole row and is not merged with it: the missing item id here
  // wipes out "R1" from the call before.
  store->recordProcessed(7, "G7", kT0, std::nullopt, "duplicate", std::nullopt, false);
  EXPECT_EQ(count("processed_messages"), 1);
  EXPECT_FALSE(store->capturedItemID("G7"));  // the second call's values hold
  // Row id 7 comes back with another guid. The row under "G7" gives way, so the old guid no longer
  // counts as processed although it was recorded first.
  store->recordProcessed(7, "G7-new", kT0, "x", "y", "R2", true);
  EXPECT_EQ(count("processed_messages"), 1);
  EXPECT_FALSE(store->isProcessed("G7"));
  EXPECT_TRUE(store->isProcessed("G7-new"));
  EXPECT_EQ(store->capturedItemID("G7-new"), "R2");
}

TEST_F(AppStoreTest, LastProcessedRowIdIsTheHighest) {
  EXPECT_EQ(store->lastProcessedRowID(), std::nullopt);
  // The higher row id goes in first, so the answer 12 shows that the largest id counts and not the
  // latest insert.
  store->recordProcessed(12, "B", kT0, std::nullopt, std::nullopt, std::nullopt, false);
  store->recordProcessed(7, "A", kT0, std::nullopt, std::nullopt, std::nullopt, false);
  EXPECT_EQ(store->lastProcessedRowID(), 12);
}

TEST_F(AppStoreTest, SentMessagesKeepTheirFirstRecord) {
  store->recordSent("S1", "capture", "R1", kT0);
  // The second record of a guid is dropped whole, its time included. Had the time become five
  // seconds after kT0, S1 would turn up in the list of guids later than kT0 below.
  store->recordSent("S1", "merge", "R2", kT0.adding(5));
  store->recordSent("S2", std::nullopt, std::nullopt, kT0.adding(1));
  EXPECT_EQ(store->sentInfo("S1"), (AppStore::SentInfo{"capture", "R1"}));
  EXPECT_EQ(store->sentGUIDs(kT0), std::set<std::string>{"S2"});  // strictly later
  EXPECT_EQ(store->sentGUIDs(kT0.adding(-0.001)), (std::set<std::string>{"S1", "S2"}));

  // A row without an item and no row at all read alike through
  // itemIDForSentGUID, and apart through sentInfo.
  EXPECT_EQ(store->itemIDForSentGUID("S2"), std::nullopt);
  EXPECT_EQ(store->itemIDForSentGUID("nope"), std::nullopt);
  // The outer optional tells whether there is a row, the inner ones whether the row names a
  // purpose and an item. Callers that need to know if a guid was sent at all have to look at the
  // outer one.
  EXPECT_EQ(store->sentInfo("S2"), (AppStore::SentInfo{std::nullopt, std::nullopt}));
  EXPECT_EQ(store->sentInfo("nope"), std::nullopt);
}

// Rows whose result is exactly "own", "duplicate" or "empty" are hidden; "duplicate again" is not.
// A captured row counts as saved whatever its result says (row 5), and one with a command as
// handled even without a result (row 10). The prefix "image:" marks a failure in lower case only:
// row 7 failed, while row 8 is ignored.
TEST_F(AppStoreTest, ActivityClassifiesAndHidesThePipelinesOwnRows) {
  struct Case {
    std::int64_t rowID;
    std::optional<std::string> command;
    std::optional<std::string> result;
    bool captured;
    std::optional<Activity::Outcome> expected;  // absent: not listed
  } cases[] = {
      {1, std::nullopt, "own", false, std::nullopt},
      {2, std::nullopt, "duplicate", false, std::nullopt},
      {3, std::nullopt, "empty", false, std::nullopt},
      {4, std::nullopt, "duplicate again", false, Activity::Outcome::ignored},
      {5, std::nullopt, "voice message: too quiet", true, Activity::Outcome::saved},
      {6, "[health]", "health saved", false, Activity::Outcome::handled},
      {7, std::nullopt, "image: unreadable", false, Activity::Outcome::failed},
      {8, std::nullopt, "Image: unreadable", false, Activity::Outcome::ignored},
      {9, std::nullopt, std::nullopt, false, Activity::Outcome::ignored},
      {10, "done 2", std::nullopt, false, Activity::Outcome::handled},
      {11, std::nullopt, "attachment only", false, Activity::Outcome::ignored},
  };
  for (const auto& c : cases) {
    // Each row is dated as many seconds after kT0 as its row id, so order by date and order by id
    // agree and the expected order is the table read backwards.
    store->recordProcessed(c.rowID, "G" + std::to_string(c.rowID),
                           kT0.adding(static_cast<double>(c.rowID)), c.command, c.result,
                           std::nullopt, c.captured);
  }
  const auto activity = store->recentActivity(100);
  std::vector<std::int64_t> expectedIDs;
  // Walking backwards and skipping the hidden rows gives 11, 10, 9, 8, 7, 6, 5, 4.
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
    if (it->expected)
      expectedIDs.push_back(it->rowID);
  }
  std::vector<std::int64_t> ids;
  for (const auto& a : activity)
    ids.push_back(a.id);
  EXPECT_EQ(ids, expectedIDs);  // newest first, hidden rows left out
  for (const auto& a : activity) {
    // An activity's id is the row id of its message, which leads back to the case it came from.
    const auto& c = *std::find_if(std::begin(cases), std::end(cases),
                                  [&](const Case& x) { return x.rowID == a.id; });
    SCOPED_TRACE(a.id);
    EXPECT_EQ(a.outcome, *c.expected);
    EXPECT_EQ(a.input, c.command);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.at, kT0.adding(static_cast<double>(c.rowID)));
  }
  // The limit takes rows from the newest end; 11 and 10 are both visible, so two come back.
  EXPECT_EQ(store->recentActivity(2).size(), 2u);
}

TEST_F(AppStoreTest, ActivityWithoutADateReadsTheCurrentTime) {
  sql("INSERT INTO processed_messages (rowid, guid, result) VALUES (1, 'G', 'x')");
  // The clock moves after the insert. An hour past kT0 in the result therefore shows that a
  // missing date is filled in when the row is read, not when it is written.
  clock.set(kT0.adding(3600));
  const auto activity = store->recentActivity(8);
  ASSERT_EQ(activity.size(), 1u);
  EXPECT_EQ(activity[0].at, kT0.adding(3600));
}

TEST(ActivityOutcome, JsonIsTheWordAndOnlyTheFourWordsRead) {
  for (auto outcome : kAllActivityOutcomes) {
    // The conversion goes through the enum's JSON hook, and reading the value back has to give the
    // same outcome for each one in the list.
    const Json j = outcome;
    EXPECT_EQ(j, Json(std::string(rawValue(outcome))));
    EXPECT_EQ(j.get<Activity::Outcome>(), outcome);
  }
  // Reading is strict: a word in the wrong case and a number both throw instead of falling back to
  // some outcome.
  EXPECT_THROW(Json("Saved").get<Activity::Outcome>(), JsonDecodeError);
  EXPECT_THROW(Json(1).get<Activity::Outcome>(), JsonDecodeError);
}

// MARK: Item index

TEST_F(AppStoreTest, RecordAppItemCreatesAnOpenAppRowAndLaterOnlyChangesOrigin) {
  store->recordAppItem("A", "EXT-A", ItemKind::todo, "Buy milk", "G1");
  auto row = store->indexRow("A");
  ASSERT_TRUE(row);
  const IndexRow expected{.itemID = "A",
                          .externalID = "EXT-A",
                          .kind = ItemKind::todo,
                          .title = "Buy milk",
                          .listName = std::nullopt,
                          .due = std::nullopt,
                          .start = std::nullopt,
                          .end = std::nullopt,
                          .lastModified = std::nullopt,
                          .origin = "app",
                          .firstSeen = kT0};
  EXPECT_EQ(*row, expected);  // state open, not completed
  EXPECT_TRUE(row->isFromApp());
  EXPECT_EQ(store->itemIDForSourceGUID("G1"), "A");

  // With the clock a minute on, a first-seen date written anew would differ from kT0 and be
  // noticed below.
  clock.advance(60);
  // Every value but the item id differs from the first call. Kind, title, external id and
  // first-seen date have to stay, while the source guid is overwritten even by nothing, so "G1"
  // stops leading to the item.
  store->recordAppItem("A", "EXT-other", ItemKind::event, "Other", std::nullopt);
  row = store->indexRow("A");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title, "Buy milk");
  EXPECT_EQ(row->kind, ItemKind::todo);
  EXPECT_EQ(row->externalID, "EXT-A");
  EXPECT_EQ(row->firstSeen, kT0);
  EXPECT_EQ(store->itemIDForSourceGUID("G1"), std::nullopt);  // source guid cleared
  EXPECT_EQ(store->indexCount(), 1);
}

// The modified date lies a minute before kT0, so a test can set it to kT0 and have a real change.
// Due is a day after kT0.
PavItem reminder(const std::string& id, const std::string& title) {
  PavItem item = testing::storedItem(id, ItemKind::reminder, title, "Inbox");
  item.due = kT0.adding(86400);
  item.dueHasTime = true;
  item.lastModified = kT0.adding(-60);
  return item;
}

// What lets a refresh skip writing a row: the row read back holds exactly
// what writing the item would store, dates to the millisecond.
TEST_F(AppStoreTest, ARowHoldsAnItemWhenWritingItWouldChangeNothing) {
  // Start and end are filled in because the cases below shift or clear them; without a value,
  // shifting the start would dereference an empty optional.
  PavItem item = reminder("A", "Call mum");
  item.start = kT0.adding(3600);
  item.end = kT0.adding(7200);
  store->upsertIndex(item, IndexRow::State::open, kT0);
  const IndexRow row = *store->indexRow("A");
  EXPECT_TRUE(AppStore::holds(row, item, IndexRow::State::open));
  EXPECT_FALSE(AppStore::holds(row, item, IndexRow::State::completed));
  // Each case makes one change to the item and says whether the stored row still matches it.
  struct Case {
    const char* name;
    std::function<void(PavItem&)> change;
    bool holds;
  };
  // The due date ends in .250 seconds. Adding 0.0001 still stores as .250, so the row holds the
  // item; adding 0.002 stores as .252, so it does not.
  const Case cases[] = {
      {"a tenth of a millisecond later", [](PavItem& i) { i.due = i.due->adding(0.0001); }, true},
      {"title", [](PavItem& i) { i.title = "Call dad"; }, false},
      {"external id", [](PavItem& i) { i.externalID = "other"; }, false},
      {"kind", [](PavItem& i) { i.kind = ItemKind::todo; }, false},
      {"list", [](PavItem& i) { i.listName = "Home"; }, false},
      {"due", [](PavItem& i) { i.due = i.due->adding(0.002); }, false},
      {"no due", [](PavItem& i) { i.due.reset(); }, false},
      {"start", [](PavItem& i) { i.start = i.start->adding(60); }, false},
      {"end", [](PavItem& i) { i.end.reset(); }, false},
      {"completed", [](PavItem& i) { i.completed = true; }, false},
      {"modified", [](PavItem& i) { i.lastModified = kT0; }, false},
  };
  for (const Case& c : cases) {
    // A new copy for each case keeps the changes from adding up, so a mismatch comes from the one
    // field named.
    PavItem changed = item;
    c.change(changed);
    EXPECT_EQ(AppStore::holds(row, changed, IndexRow::State::open), c.holds) << c.name;
  }
  IndexRow unseen = row;
  // Equal fields are not enough: a row without a first-seen date counts as different, so a refresh
  // does not skip it.
  unseen.firstSeen.reset();
  EXPECT_FALSE(AppStore::holds(unseen, item, IndexRow::State::open));
}

TEST_F(AppStoreTest, UpsertKeepsTheFirstSeenDateOriginAndSourceGuid) {
  PavItem item = reminder("A", "Call mum");
  item.end = kT0.adding(90000);
  store->upsertIndex(item, IndexRow::State::open, kT0);
  IndexRow expected{.itemID = "A",
                    .externalID = "ext-A",
                    .kind = ItemKind::reminder,
                    .title = "Call mum",
                    .listName = "Inbox",
                    .due = item.due,
                    .start = std::nullopt,
                    .end = item.end,
                    .lastModified = item.lastModified,
                    .firstSeen = kT0};
  EXPECT_EQ(store->indexRow("A"), expected);

  item.title = "Call mum tonight";
  item.completed = true;
  // A cleared due date has to clear the stored one. An update that wrote only the values present
  // would leave the old date behind.
  item.due.reset();
  // The date passed here, 500 seconds on, is for a row that does not exist yet; this row has one
  // and keeps kT0.
  store->upsertIndex(item, IndexRow::State::completed, kT0.adding(500));
  expected.title = "Call mum tonight";
  expected.completed = true;
  expected.due.reset();
  expected.state = IndexRow::State::completed;
  EXPECT_EQ(store->indexRow("A"), expected);  // first_seen kept

  store->recordAppItem("B", std::nullopt, ItemKind::todo, "made here", "G9");
  // The store made this row itself, with no external id. The upsert fills that in from the item
  // but leaves origin, source guid and first-seen date alone, so even the distant past does not
  // displace the kT0 taken from the clock.
  store->upsertIndex(reminder("B", "made here"), IndexRow::State::outside, Date::distantPast());
  const auto row = store->indexRow("B");
  EXPECT_EQ(row->origin, "app");
  EXPECT_EQ(row->firstSeen, kT0);
  EXPECT_EQ(row->externalID, "ext-B");
  EXPECT_EQ(store->itemIDForSourceGUID("G9"), "B");
  // A is completed and B is outside by now, so no open row is left.
  EXPECT_TRUE(store->indexRows({IndexRow::State::open}).empty());
}

TEST_F(AppStoreTest, IndexRowsReadUnknownWordsAsDefaults) {
  // Neither word is one the store knows, and the title, origin and first-seen date are missing.
  // Reading must still give a usable row: a reminder, open, with an empty title and not from the
  // app.
  sql("INSERT INTO item_index (item_id, kind, state, title) VALUES ('X', 'idea', 'gone', NULL)");
  const auto row = store->indexRow("X");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->kind, ItemKind::reminder);
  EXPECT_EQ(row->state, IndexRow::State::open);
  EXPECT_EQ(row->title, "");
  EXPECT_FALSE(row->isFromApp());
}

TEST_F(AppStoreTest, IndexRowsByStateAndByExternalId) {
  const Date d1 = kT0, d2 = kT0.adding(10);
  // Three rows share one external id. B was first seen ten seconds after A and wins; C has no date
  // and must not come before the dated ones.
  sql("INSERT INTO item_index (item_id, external_id, kind, state, first_seen) VALUES "
      "('A', 'E', 'todo', 'open', ?), ('B', 'E', 'todo', 'outside', ?), "
      "('C', 'E', 'todo', 'deleted', NULL)",
      {d1, d2});
  EXPECT_EQ(store->indexRowByExternalID("E")->itemID, "B");  // newest first_seen
  EXPECT_FALSE(store->indexRowByExternalID("none"));
  // An empty list of states asks for nothing and gets nothing; it does not mean every state.
  EXPECT_TRUE(store->indexRows({}).empty());
  auto ids = [](const std::vector<IndexRow>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows)
      out.insert(r.itemID);
    return out;
  };
  EXPECT_EQ(ids(store->indexRows({IndexRow::State::open})), std::set<std::string>{"A"});
  EXPECT_EQ(ids(store->indexRows({IndexRow::State::open, IndexRow::State::deleted})),
            (std::set<std::string>{"A", "C"}));
  store->setIndexState("A", IndexRow::State::completed);
  // An unknown id passes without an exception, so callers get no sign that no row was changed.
  store->setIndexState("missing", IndexRow::State::completed);
  EXPECT_EQ(store->indexRow("A")->state, IndexRow::State::completed);
}

TEST_F(AppStoreTest, ExternalItemsSinceADate) {
  // Each row tests one condition. "at" falls out because the date must be strictly later, "app"
  // because of its origin, "done" and "gone" because of their states; open and outside both count.
  // "early" is inserted last but dated one second before "later", so the expected order can only
  // come from the date.
  sql("INSERT INTO item_index (item_id, kind, origin, state, first_seen) VALUES "
      "('at', 'todo', 'external', 'open', ?), ('later', 'todo', 'external', 'outside', ?), "
      "('app', 'todo', 'app', 'open', ?), ('done', 'todo', 'external', 'completed', ?), "
      "('gone', 'todo', 'external', 'deleted', ?), ('early', 'todo', 'external', 'open', ?)",
      {kT0, kT0.adding(2), kT0.adding(1), kT0.adding(1), kT0.adding(1), kT0.adding(1)});
  std::vector<std::string> ids;
  for (const auto& row : store->externalItems(kT0))
    ids.push_back(row.itemID);
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "later"}));
}

// Everything the database knows about an item, for the rename tests.
struct Footprint {
  std::vector<std::string> tags;
  // The counts stand in the order sent_messages, sent_alerts, alert_snoozes, list_context. The
  // brace lists in the tests rely on this order.
  int sentMessages, sentAlerts, snoozes, listLines;
  bool operator==(const Footprint&) const = default;
};

class RenameTest : public AppStoreTest {
 protected:
  // Counts the rows that name the id outside the item index. The index row itself is not part of
  // it, so the tests look that up separately.
  Footprint footprint(const std::string& id) {
    auto n = [&](const std::string& table) {
      return static_cast<int>(store->database().read([&](Connection& c) {
        return *c.fetchOne("SELECT COUNT(*) FROM " + table + " WHERE item_id = ?", {id},
                           [](const Row& r) { return *r.integerAt(0); });
      }));
    };
    return {store->tags(id), n("sent_messages"), n("sent_alerts"), n("alert_snoozes"),
            n("list_context")};
  }
  // Leaves one row in each of the four counted tables. The alert's fire time is kT0, which the
  // conflict test relies on. The list replaces the phone's whole list, so calling this for a
  // second item would take away the first one's line.
  void bookkeepingFor(const std::string& id) {
    store->recordSent("S-" + id, "capture", id, kT0);
    store->recordAlert(id, kT0, kT0, false);
    store->addAlertSnooze(id, kT0.adding(600));
    store->setListContext({{1, id, "todo", std::nullopt, std::nullopt}}, kT0,
                          ConversationChannel::phone);
  }
};

TEST_F(RenameTest, OldRowTakesTheNewIdentifierOverARowAlreadyThere) {
  store->recordAppItem("A", "E", ItemKind::todo, "from app", "G1");
  // The second row is first seen 100 seconds later, so the date found after the rename tells which
  // of the two rows survived.
  clock.advance(100);
  sql("INSERT INTO item_index (item_id, external_id, kind, title, first_seen) VALUES "
      "('B', 'E', 'todo', 'seen elsewhere', ?)",
      {clock.now()});
  // Both items carry "milk", so this tag cannot simply move: its target is taken. "shop" can.
  store->setTags({"shop", "milk"}, "A");
  store->setTags({"milk", "home"}, "B");
  bookkeepingFor("A");

  // Two index rows claim one identifier here. A's row wins with its title, origin, source guid and
  // first-seen date, and the row that held B disappears.
  store->renameItemID("A", "B");

  EXPECT_FALSE(store->indexRow("A"));
  const auto row = store->indexRow("B");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->origin, "app");
  EXPECT_EQ(row->title, "from app");
  EXPECT_EQ(row->firstSeen, kT0);
  EXPECT_EQ(store->itemIDForSourceGUID("G1"), "B");
  EXPECT_EQ(store->indexCount(), 1);
  // A's tag that B already had stays under A; the rest moved.
  EXPECT_EQ(footprint("B"), (Footprint{{"home", "milk", "shop"}, 1, 1, 1, 1}));
  EXPECT_EQ(footprint("A"), (Footprint{{"milk"}, 0, 0, 0, 0}));
}

TEST_F(RenameTest, WithoutAnOldRowTheNewRowStaysAndBookkeepingMoves) {
  // Only the new id has an index row. The rename must not clear it to make room, since nothing
  // would take its place, yet tags and bookkeeping recorded under A still have to move.
  sql("INSERT INTO item_index (item_id, kind, title, origin) VALUES ('B', 'todo', 'keep', 'app')");
  store->setTags({"x"}, "A");
  bookkeepingFor("A");

  store->renameItemID("A", "B");

  const auto row = store->indexRow("B");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title, "keep");
  EXPECT_EQ(footprint("B"), (Footprint{{"x"}, 1, 1, 1, 1}));
  EXPECT_EQ(footprint("A"), (Footprint{{}, 0, 0, 0, 0}));
}

TEST_F(RenameTest, AConflictInAlertBookkeepingFailsTheWholeRename) {
  store->recordAppItem("A", std::nullopt, ItemKind::reminder, "a", std::nullopt);
  store->setTags({"x"}, "A");
  bookkeepingFor("A");
  // An alert is identified by item and fire time, so A's alert at kT0 has no free place under B.
  // Unlike a shared tag, this clash is not passed over: the rename throws.
  store->recordAlert("B", kT0, kT0, true);  // same fire time under the new id

  EXPECT_THROW(store->renameItemID("A", "B"), DatabaseError);

  // The failed rename leaves nothing half moved: index row, tags, messages, alerts, snoozes and
  // list line are all still under A. A caller can catch the error and go on with the old id.
  EXPECT_TRUE(store->indexRow("A"));
  EXPECT_FALSE(store->indexRow("B"));
  EXPECT_EQ(footprint("A"), (Footprint{{"x"}, 1, 1, 1, 1}));
}

// MARK: Tags

TEST_F(AppStoreTest, TagsAreStoredAsGivenAndFoundLowerCased) {
  // The repeated tag collapses into one row, which leaves two.
  store->setTags({"milk", "milk", "Shop"}, "A");
  EXPECT_EQ(count("item_tags"), 2);
  // The lookup lowers the case of the word it is given, not of the stored tags. "SHOP" becomes
  // "shop" and misses "Shop", while "MILK" finds "milk"; a tag stored with a capital is out of
  // this lookup's reach.
  EXPECT_TRUE(store->itemIDsWithTag("SHOP").empty());
  EXPECT_EQ(store->itemIDsWithTag("MILK"), std::set<std::string>{"A"});
  store->setTags({"b", "a"}, "B");
  // Tags come back sorted, not in the order given. Capitals sort before small letters, hence
  // "Shop" before "milk" in the map below.
  EXPECT_EQ(store->tags("B"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store->allItemTags(), (std::map<std::string, std::vector<std::string>>{
                                      {"A", {"Shop", "milk"}}, {"B", {"a", "b"}}}));
  // Setting tags replaces the whole set, so an empty list removes them all, and the item then
  // drops out of the map instead of staying with an empty list.
  store->setTags({}, "A");
  EXPECT_TRUE(store->tags("A").empty());
  EXPECT_FALSE(store->allItemTags().contains("A"));
}

// MARK: Alert bookkeeping

TEST_F(AppStoreTest, SentAlertsKeepTheFirstRecordAndLiveThirtyDays) {
  store->recordAlert("A", kT0, kT0, false);
  // Same item and fire time: the first record stays, so the later sending time and the late mark
  // are both dropped. A fire time one millisecond off is another alert.
  store->recordAlert("A", kT0, kT0.adding(5), true);
  EXPECT_TRUE(store->alertSent("A", kT0));
  EXPECT_FALSE(store->alertSent("A", kT0.adding(0.001)));
  const auto first = store->database().read([](Connection& c) {
    return *c.fetchOne("SELECT sent_at, late FROM sent_alerts", {}, [](const Row& r) {
      return std::make_pair(*r.date("sent_at"), *r.boolean("late"));
    });
  });
  EXPECT_EQ(first, std::make_pair(kT0, false));

  // Recording an alert also clears out old ones, measured from the sending time passed in. Here
  // the limit falls exactly on kT0 and A stays; with the next call it falls a day after kT0 and A
  // goes.
  store->recordAlert("B", kT0.adding(100), kT0.adding(30 * 86400), false);
  EXPECT_TRUE(store->alertSent("A", kT0));  // exactly 30 days: kept
  store->recordAlert("C", kT0.adding(200), kT0.adding(31 * 86400), false);
  EXPECT_FALSE(store->alertSent("A", kT0));
  // C is kept although its own fire time lies almost 31 days before it was sent.
  EXPECT_TRUE(store->alertSent("C", kT0.adding(200)));
}

// An alarm goes out by one way: the first claim takes it.
TEST_F(AppStoreTest, AnAlarmIsTakenByTheFirstClaimAndHandedToTheChatUntilSent) {
  EXPECT_EQ(store->alarmPath("A", kT0), std::nullopt);
  EXPECT_TRUE(store->claimAlarm("A", kT0, AlarmPath::desktop, kT0, false));
  // The losing claim gets false and changes nothing, so whoever gets false must not show the
  // alarm.
  EXPECT_FALSE(store->claimAlarm("A", kT0, AlarmPath::chat, kT0.adding(1), true));
  EXPECT_EQ(store->alarmPath("A", kT0), AlarmPath::desktop);
  // The alarm is recent enough for this list but belongs to the desktop, so the chat does not see
  // it.
  EXPECT_TRUE(store->chatAlarms(kT0.adding(-1)).empty());

  // The desktop could not show it: the chat's now, until it is sent.
  store->setAlarmPath("A", kT0, AlarmPath::chat);
  EXPECT_TRUE(store->claimAlarm("B", kT0.adding(-10), AlarmPath::chat, kT0, true));
  // Sorted by fire time and not by claim: B is due ten seconds before A and comes first, although
  // A was claimed earlier.
  EXPECT_EQ(store->chatAlarms(kT0.adding(-60)),
            (std::vector<std::pair<std::string, Date>>{{"B", kT0.adding(-10)}, {"A", kT0}}));
  // The bound is strict, so an alarm due exactly at it is left out.
  EXPECT_EQ(store->chatAlarms(kT0.adding(-10)),
            (std::vector<std::pair<std::string, Date>>{{"A", kT0}}));
  // Recording the alert as sent takes the alarm off the chat's list; that is what keeps it from
  // going out twice.
  store->recordAlert("A", kT0, kT0, false);
  EXPECT_EQ(store->chatAlarms(kT0.adding(-60)),
            (std::vector<std::pair<std::string, Date>>{{"B", kT0.adding(-10)}}));

  // Claims follow a renamed item and are forgotten after 30 days.
  store->renameItemID("B", "B2");
  EXPECT_EQ(store->alarmPath("B2", kT0.adding(-10)), AlarmPath::chat);
  // A new claim prunes the old ones by its own time. Counted back 30 days from day 31, the limit
  // is a day after kT0, past A's claim.
  store->claimAlarm("C", kT0, AlarmPath::desktop, kT0.adding(31 * 86400), false);
  EXPECT_EQ(store->alarmPath("A", kT0), std::nullopt);
}

TEST_F(AppStoreTest, SnoozesAreListedAfterADateAndPrunedAfterTwoDays) {
  const Date t = kT0;
  store->addAlertSnooze("later", t.adding(1));
  store->addAlertSnooze("at", t);
  // Two days are 48 hours, so a snooze from 47 hours ago stays and one from 49 hours ago goes.
  store->addAlertSnooze("recent", t.adding(-47 * 3600));
  store->addAlertSnooze("old", t.adding(-49 * 3600));
  store->addAlertSnooze("later", t.adding(1));  // already there
  const auto listed = store->alertSnoozes(t);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, Date>>{{"later", t.adding(1)}}));
  // Reads the table itself, because the list leaves out more than is deleted: "at" and "recent"
  // are not listed but are still stored.
  const auto left = store->database().read([](Connection& c) {
    return c.fetchAll("SELECT item_id FROM alert_snoozes ORDER BY item_id", {},
                      [](const Row& r) { return *r.text("item_id"); });
  });
  EXPECT_EQ(left, (std::vector<std::string>{"at", "later", "recent"}));
}

// MARK: List context

TEST_F(AppStoreTest, ListNumbersBelongToTheirChannel) {
  std::vector<ListEntry> phone, app;
  for (int n = 1; n <= 5; ++n)
    phone.push_back({n, "P" + std::to_string(n), "todo", std::nullopt, std::nullopt});
  for (int n = 1; n <= 3; ++n)
    app.push_back({n, "A" + std::to_string(n), "note", kT0, std::nullopt});
  store->setListContext(phone, kT0, ConversationChannel::phone);
  store->setListContext(app, kT0, ConversationChannel::app);
  EXPECT_EQ(count("list_context"), 8);
  // Number 2 exists in both lists, and the channel decides which item it means.
  EXPECT_EQ(store->listEntry(2, kT0, 1800, ConversationChannel::phone)->itemID, "P2");
  EXPECT_EQ(store->listEntry(2, kT0, 1800, ConversationChannel::app),
            (ListEntry{2, "A2", "note", kT0, std::nullopt}));

  // A shorter list replaces the longer one completely. Number 4 must stop working, or a reply
  // could hit an item from a list no longer shown; the app's number 3 is not affected.
  store->setListContext({phone[0], phone[1]}, kT0, ConversationChannel::phone);
  EXPECT_FALSE(store->listEntry(4, kT0, 1800, ConversationChannel::phone));
  EXPECT_EQ(store->listEntry(3, kT0, 1800, ConversationChannel::app)->itemID, "A3");
  store->setListContext({}, kT0, ConversationChannel::app);
  EXPECT_FALSE(store->listEntry(1, kT0, 1800, ConversationChannel::app));
}

TEST_F(AppStoreTest, ALongListIsStoredWholeInListOrder) {
  // Lengths around the rows that one statement writes; each list replaces
  // the last, and the other channel's list stays as it was.
  store->setListContext({{1, "A1", "note", kT0, std::nullopt}}, kT0, ConversationChannel::app);
  // 137 is no multiple of 50, so its last group is a partial one. The 3 at the end checks that a
  // short list leaves none of the 137 lines behind.
  for (const int length : {49, 50, 51, 100, 137, 3}) {
    SCOPED_TRACE(length);
    std::vector<ListEntry> entries;
    std::vector<std::string> expected;
    // Each list has its own creation time, so a line left over from an earlier round would show in
    // the comparison.
    const Date at = kT0.adding(length);
    for (int n = 1; n <= length; ++n) {
      const std::optional<Date> modified =
          n % 3 ? std::optional<Date>(kT0.adding(-n * 0.5)) : std::nullopt;
      const std::optional<Date> occurrence =
          n % 4 == 0 ? std::optional<Date>(kT0.adding(n * 3600.0)) : std::nullopt;
      entries.push_back(
          {n, "item-" + std::to_string(n), n % 2 ? "todo" : "event", modified, occurrence});
      expected.push_back(std::to_string(n) + " item-" + std::to_string(n) +
                         (n % 2 ? " todo " : " event ") + formatDatabaseDate(at) + " " +
                         (modified ? formatDatabaseDate(*modified) : "NULL") + " phone " +
                         (occurrence ? formatDatabaseDate(*occurrence) : "NULL"));
    }
    store->setListContext(entries, at, ConversationChannel::phone);
    const auto rows = store->database().read([](Connection& c) {
      // Ordered by rowid and not by n, so the comparison also covers the order in which the lines
      // were written.
      return c.fetchAll(
          "SELECT n, item_id, kind, created_at, last_modified, channel, occurrence_start "
          "FROM list_context WHERE channel = 'phone' ORDER BY rowid",
          {}, [](const Row& r) {
            return std::to_string(*r.integer("n")) + " " + *r.text("item_id") + " " +
                   *r.text("kind") + " " + *r.text("created_at") + " " +
                   r.text("last_modified").value_or("NULL") + " " + *r.text("channel") + " " +
                   r.text("occurrence_start").value_or("NULL");
          });
    });
    EXPECT_EQ(rows, expected);
    // The one extra row is the app's line.
    EXPECT_EQ(count("list_context"), length + 1);
    EXPECT_EQ(store->listEntry(1, at, 1800, ConversationChannel::app)->itemID, "A1");
  }
}

TEST_F(AppStoreTest, ListNumbersCountStrictlyLessThanTheirTimeToLive) {
  store->setListContext({{1, "X", "todo", std::nullopt, std::nullopt}}, kT0,
                        ConversationChannel::phone);
  EXPECT_TRUE(store->listEntry(1, kT0.adding(1799), 1800, ConversationChannel::phone));
  EXPECT_TRUE(store->listEntry(1, kT0.adding(1799.999), 1800, ConversationChannel::phone));
  // The age is the time asked about minus the time the list was stored. At exactly 1800 seconds
  // the number has expired; a millisecond earlier it still works.
  EXPECT_FALSE(store->listEntry(1, kT0.adding(1800), 1800, ConversationChannel::phone));
}

TEST_F(AppStoreTest, TouchingAnEntryUpdatesItsLinesInBothChannels) {
  store->setListContext(
      {{1, "X", "todo", std::nullopt, std::nullopt}, {2, "Y", "todo", kT0, std::nullopt}}, kT0,
      ConversationChannel::phone);
  store->setListContext({{4, "X", "todo", kT0, std::nullopt}}, kT0, ConversationChannel::app);
  const Date later = kT0.adding(42);
  // No channel is given: every line naming the item is updated, whatever its number, and the line
  // for Y keeps its date.
  store->touchListEntry("X", later);
  EXPECT_EQ(store->listEntry(1, kT0, 60, ConversationChannel::phone)->lastModified, later);
  EXPECT_EQ(store->listEntry(4, kT0, 60, ConversationChannel::app)->lastModified, later);
  EXPECT_EQ(store->listEntry(2, kT0, 60, ConversationChannel::phone)->lastModified, kT0);
  store->touchListEntry("X", std::nullopt);
  EXPECT_EQ(store->listEntry(1, kT0, 60, ConversationChannel::phone)->lastModified, std::nullopt);
}

// The lines of a channel that name an entry, found and moved over to
// another entry: all of them in any occurrence, or only the numbers given;
// the other channel's lines and the list's time stay.
TEST_F(AppStoreTest, RelistingMovesTheChannelsLinesOfAnEntryToAnother) {
  // The number 0 is a placeholder: each line that is moved keeps its own number.
  const ListEntry replacement{0, "R", "bookmark", std::nullopt, std::nullopt};
  struct RelistCase {
    // Absent means all lines of the entry, while an empty list means none; the first and last
    // cases differ in just that.
    std::optional<std::vector<std::int64_t>> numbers;
    std::vector<std::string> phone;  // item id of each phone line, by number
  };
  const std::vector<RelistCase> cases = {
      {std::nullopt, {"R", "Y", "R", "R"}},
      {std::vector<std::int64_t>{3}, {"X", "Y", "R", "X"}},
      {std::vector<std::int64_t>{2, 4}, {"X", "Y", "X", "R"}},
      {std::vector<std::int64_t>{}, {"X", "Y", "X", "X"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbers ? c.numbers->size() : 99);
    store->setListContext({{1, "X", "todo", kT0, std::nullopt},
                           {2, "Y", "todo", kT0, std::nullopt},
                           {3, "X", "event", kT0, kT0.adding(3600)},
                           {4, "X", "event", kT0, kT0.adding(7200)}},
                          kT0, ConversationChannel::phone);
    store->setListContext({{1, "X", "todo", kT0, std::nullopt}}, kT0, ConversationChannel::app);
    EXPECT_EQ(
        store->listNumbers({0, "X", "", std::nullopt, std::nullopt}, ConversationChannel::phone),
        std::vector<std::int64_t>{1});
    EXPECT_EQ(store->listNumbers({0, "X", "", std::nullopt, kT0.adding(3600)},
                                 ConversationChannel::phone),
              std::vector<std::int64_t>{3});

    store->relistEntry("X", replacement, ConversationChannel::phone, c.numbers);
    for (std::int64_t n = 1; n <= 4; ++n) {
      const auto line = store->listEntry(n, kT0, 60, ConversationChannel::phone);
      ASSERT_TRUE(line);
      const std::string& id = c.phone[static_cast<std::size_t>(n - 1)];
      EXPECT_EQ(line->itemID, id) << n;
      if (id == "R") {
        EXPECT_EQ(*line, (ListEntry{n, "R", "bookmark", std::nullopt, std::nullopt}));
      }
    }
    EXPECT_EQ(store->listEntry(1, kT0, 60, ConversationChannel::app)->itemID, "X");
  }
}

// MARK: Undo log

TEST_F(AppStoreTest, UndoLogKeepsTheNewestFiftyOverBothChannels) {
  // The app's row goes in first, so it is the oldest of 51 and the one to go. The limit counts
  // both channels together: a busy phone can push out everything the app could undo.
  const auto first = store->pushUndo("capture", "{\"n\":0}", kT0, ConversationChannel::app);
  std::int64_t last = first;
  for (int i = 1; i <= 50; ++i) {
    last = store->pushUndo("capture", "{\"n\":" + std::to_string(i) + "}", kT0,
                           ConversationChannel::phone);
  }
  EXPECT_EQ(count("undo_log"), 50);
  EXPECT_TRUE(store->undoEntries(ConversationChannel::app, 10).empty());
  EXPECT_FALSE(store->popUndo(first, ConversationChannel::app));
  const auto phone = store->undoEntries(ConversationChannel::phone, 2);
  ASSERT_EQ(phone.size(), 2u);
  EXPECT_EQ(phone[0], std::make_pair(last, "{\"n\":50}"s));
  // The newest entry comes first, and the two ids are consecutive.
  EXPECT_EQ(phone[1].first, last - 1);
}

TEST_F(AppStoreTest, PopUndoByChannelOrById) {
  const auto phoneRow = store->pushUndo("capture", "P", kT0, ConversationChannel::phone);
  // Without an id, a channel gets only its own rows, so the app cannot undo the phone's last
  // change by accident.
  EXPECT_FALSE(store->popUndo(std::nullopt, ConversationChannel::app));
  const auto appRow = store->pushUndo("delete", "A", kT0, ConversationChannel::app);
  // By id, a row of the other channel is found.
  EXPECT_EQ(store->popUndo(phoneRow, ConversationChannel::app), std::make_pair("capture"s, "P"s));
  EXPECT_FALSE(store->popUndo(phoneRow, ConversationChannel::phone));  // handed out once
  // Without an id, the newest row left in the channel is taken.
  EXPECT_EQ(store->popUndo(std::nullopt, ConversationChannel::app),
            std::make_pair("delete"s, "A"s));
  EXPECT_FALSE(store->popUndo(appRow, ConversationChannel::app));
  // Ids are never reused.
  EXPECT_GT(store->pushUndo("x", "y", kT0, ConversationChannel::phone), appRow);
}

// A row written again keeps its place in its channel's log; another
// channel's row is not touched.
TEST_F(AppStoreTest, ARewrittenUndoRowKeepsItsPlace) {
  const auto older = store->pushUndo("create", "first", kT0, ConversationChannel::phone);
  const auto newer = store->pushUndo("update", "second", kT0, ConversationChannel::phone);
  EXPECT_TRUE(store->rewriteUndo(older, ConversationChannel::phone, "first, marked"));
  // Rewriting needs the right channel as well as the id, whereas popping by id does not.
  EXPECT_FALSE(store->rewriteUndo(newer, ConversationChannel::app, "other channel"));
  EXPECT_FALSE(store->rewriteUndo(newer + 1, ConversationChannel::phone, "no such row"));
  EXPECT_EQ(store->undoEntries(ConversationChannel::phone, 5),
            (std::vector<std::pair<std::int64_t, std::string>>{{newer, "second"},
                                                               {older, "first, marked"}}));
  // Only the payload was replaced; the row still says "create".
  EXPECT_EQ(store->popUndo(older, ConversationChannel::phone),
            std::make_pair("create"s, "first, marked"s));
}

// A change's record lives beside its undo row: it is read by the row's id,
// outlives the row when undo takes the row out (later dislikes still see
// what it saved), goes with the row when the row gives way to another of
// the same change, and goes once its row is older than every row kept.
TEST_F(AppStoreTest, AChangeIsKeptBesideItsUndoRow) {
  const UndoChange made{"bookmark:1", {{"bookmark:1", "a1"}}};
  const UndoChange edited{"item-2", {{"item-1", ""}, {"item-2", "b2"}}};
  // The third part, what the change passed over, is set here alone; the other two records leave it
  // empty and must read back that way.
  const UndoChange passing{std::nullopt, {{"item-2", "b3"}}, {{"item-2", "b2"}}};
  const auto first = store->pushUndo("create", "A", kT0, ConversationChannel::phone, made);
  // A row pushed without a change has no record: it reads as absent and is skipped when later
  // changes are listed.
  const auto plain = store->pushUndo("update", "B", kT0, ConversationChannel::phone);
  const auto second = store->pushUndo("replace", "C", kT0, ConversationChannel::app, edited);
  const auto third =
      store->pushUndo("dashboardUpdate", "D", kT0, ConversationChannel::phone, passing);
  EXPECT_EQ(store->undoChange(first), made);
  EXPECT_FALSE(store->undoChange(plain));
  EXPECT_EQ(store->undoChange(third), passing);
  // Changes after a row come oldest first and from both channels, without the row's own.
  EXPECT_EQ(store->undoChangesAfter(first), (std::vector<UndoChange>{edited, passing}));
  EXPECT_TRUE(store->undoChangesAfter(third).empty());

  ASSERT_TRUE(store->popUndo(second, ConversationChannel::app));
  EXPECT_EQ(store->undoChange(second), edited);
  EXPECT_EQ(store->undoChangesAfter(first), (std::vector<UndoChange>{edited, passing}));

  // Withdrawing removes the row together with its record, unlike popping, which leaves the record
  // readable. Other rows of the channel stay.
  store->withdrawUndo(first);
  EXPECT_FALSE(store->undoChange(first));
  EXPECT_EQ(store->undoEntries(ConversationChannel::phone, 5),
            (std::vector<std::pair<std::int64_t, std::string>>{{third, "D"}, {plain, "B"}}));

  // Fifty more rows push out all earlier ones. The record of the popped row, which had no row of
  // its own left, goes with them, so exactly the fifty new records remain.
  for (int i = 0; i < 50; ++i)
    store->pushUndo("update", "later", kT0, ConversationChannel::phone, made);
  EXPECT_FALSE(store->undoChange(second));
  EXPECT_EQ(count("undo_changes"), 50);
}

// The records a release before this one wrote, without what a change passed
// over, read as they were.
TEST_F(AppStoreTest, AChangeRecordedBeforeChangesKeptWhatTheyPassedOverReadsAsItWas) {
  const auto row = store->pushUndo("create", "A", kT0, ConversationChannel::phone,
                                   UndoChange{"item-1", {{"item-1", "59a0394adb1f1709"}}});
  store->database().write([&](Connection& c) {
    // Puts the record into the older form by hand; a missing value has to read as an empty map and
    // not as an error.
    c.execute("UPDATE undo_changes SET passed = NULL WHERE undo_id = ?", {row});
  });
  EXPECT_EQ(store->undoChange(row), (UndoChange{"item-1", {{"item-1", "59a0394adb1f1709"}}, {}}));
}

// A record that cannot be read names no state any entry is in.
TEST_F(AppStoreTest, AnUnreadableChangeStandsForNoState) {
  const auto row = store->pushUndo("create", "A", kT0, ConversationChannel::phone,
                                   UndoChange{std::nullopt, {{"item-1", "a1"}}});
  store->database().write([&](Connection& c) {
    c.execute("UPDATE undo_changes SET entries = 'not json' WHERE undo_id = ?", {row});
  });
  const auto change = store->undoChange(row);
  // The damaged record is still reported as present, so a caller can tell it from a row that had
  // none. Its entries are replaced by the single unknown state, which keeps half-read data from
  // being compared with real states.
  ASSERT_TRUE(change);
  EXPECT_EQ(change->left,
            (std::map<std::string, std::string>{{"", std::string(kUnknownEntryState)}}));
}

// MARK: Corrections

TEST_F(AppStoreTest, RecentCorrectionsOldestFirstSkippingUnknownKinds) {
  // All three have the same time, so their order can only come from the order of insertion. Of the
  // newest two, the older comes first.
  store->addCorrection({"A", ItemKind::todo, ItemKind::event}, kT0);
  store->addCorrection({"B", ItemKind::note, ItemKind::bookmark}, kT0);
  store->addCorrection({"C", ItemKind::reminder, ItemKind::task}, kT0);
  EXPECT_EQ(store->recentCorrections(2),
            (std::vector<Correction>{{"B", ItemKind::note, ItemKind::bookmark},
                                     {"C", ItemKind::reminder, ItemKind::task}}));
  // The limit is applied before unknown kinds are skipped. D takes one of the two places and is
  // then dropped, so C comes back alone and B does not move up.
  sql("INSERT INTO corrections (text, predicted, corrected, created_at) VALUES ('D', 'idea', "
      "'todo', ?)",
      {kT0});
  EXPECT_EQ(store->recentCorrections(2),
            (std::vector<Correction>{{"C", ItemKind::reminder, ItemKind::task}}));
}

// MARK: Texts and dates round trip

TEST_F(AppStoreTest, ANulCharacterInsideATitleSurvives) {
  const std::string title = "milk\0 and eggs"s;
  store->recordAppItem("A", std::nullopt, ItemKind::todo, title, std::nullopt);
  EXPECT_EQ(store->indexRow("A")->title, title);
  store->setTags({"a\0b"s}, "A");
  // Text cut off at the NUL would have been stored as "a" and found here.
  EXPECT_TRUE(store->itemIDsWithTag("a").empty());
  EXPECT_EQ(store->tags("A"), std::vector<std::string>{"a\0b"s});
}

TEST_F(AppStoreTest, StoredDatesAreTheFixedUtcText) {
  store->recordSent("S", std::nullopt, std::nullopt, kT0);
  const auto text = store->database().read([](Connection& c) {
    // Read as text, because reading it as a date would accept other spellings too. The fixed
    // width, with three decimals and no zone, makes text order the same as time order.
    return *c.fetchOne("SELECT sent_at FROM sent_messages", {},
                       [](const Row& r) { return *r.text("sent_at"); });
  });
  EXPECT_EQ(text, "2025-03-01 14:05:09.250");
}

}  // namespace
}  // namespace pavisk
