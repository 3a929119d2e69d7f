/*
 * Drives AppStore's smaller tables on an in-memory database: recorded merges, the pictures that
 * entries were read from, processed messages and daily health readings. Fixture helpers plant item
 * and message rows with raw SQL, and the store's own calls then have to match them up. For
 * pictures, recordSourceImages writes the keys, and an entry's source identifier is resolved
 * against them either one at a time or in bulk through sourceImageKeys, which must agree. Much of
 * the rest pins down which write wins when two meet on the same key.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"
#include "core/store/source_image_keys.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::tick;

class SmallTablesTest : public ::testing::Test {
 protected:
  // Without a source the column is NULL, which stands for an item that came from no message.
  void indexItem(const std::string& id, std::optional<std::string> sourceGUID) {
    store->database().write([&](Connection& c) {
      c.execute("INSERT INTO item_index (item_id, kind, source_guid) VALUES (?, 'todo', ?)",
                {id, sourceGUID});
    });
  }
  // The caller picks the rowid and no date is stored, so the rowid is what can tell newer messages
  // from older ones.
  void processed(int64_t rowid, const std::string& guid, std::optional<std::string> command) {
    store->database().write([&](Connection& c) {
      c.execute("INSERT INTO processed_messages (rowid, guid, command) VALUES (?, ?, ?)",
                {rowid, guid, command});
    });
  }
  int64_t sourceImageRows() {
    return store->database().read([](Connection& c) {
      return *c.fetchOne("SELECT COUNT(*) FROM source_images", {},
                         [](const Row& r) { return *r.integerAt(0); });
    });
  }

  // Declared before the store, which is built from it; members are initialised in declaration
  // order.
  testing::ManualClock clock{tick(0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
};

TEST_F(SmallTablesTest, AMergeRecordedTwiceKeepsTheSecond) {
  EXPECT_EQ(store->mergedRef("G"), std::nullopt);
  store->recordMerge("G", "note:1", tick(1));
  store->recordMerge("G", "item-7", tick(2));
  EXPECT_EQ(store->mergedRef("G"), "item-7");
  // Exactly one row with the second time shows that the second merge replaced the first instead of
  // being added beside it.
  const auto rows = store->database().read([](Connection& c) {
    return c.fetchAll("SELECT merged_at FROM entry_merges", {},
                      [](const Row& r) { return *r.date("merged_at"); });
  });
  EXPECT_EQ(rows, std::vector<Date>{tick(2)});
}

// The first picture's key is the bare message identifier, and later ones add "#" and their
// zero-based place: the second of three is "G#1", the third "G#2".
TEST_F(SmallTablesTest, PicturesAreKeyedByTheirPlaceInTheMessage) {
  store->recordSourceImages("G", {"/a/1.heic", "/a/2.jpg", "/a/3.png"});
  EXPECT_EQ(store->sourceImagePath("G"), "/a/1.heic");
  EXPECT_EQ(store->sourceImagePath("G#1"), "/a/2.jpg");
  EXPECT_EQ(store->sourceImagePath("G#2"), "/a/3.png");
  EXPECT_EQ(store->sourceImagePath("G#3"), std::nullopt);
  EXPECT_EQ(sourceImageRows(), 3);

  store->recordSourceImages("H", {});
  EXPECT_EQ(sourceImageRows(), 3);
  store->recordSourceImages("G", {"/b/1.jpg"});
  EXPECT_EQ(store->sourceImagePath("G"), "/b/1.jpg") << "a later write for a key wins";
}

TEST_F(SmallTablesTest, AnEntryFindsThePictureItWasReadFrom) {
  store->recordSourceImages("G", {"/p0", "/p1"});
  store->recordSourceImages("K", {"/k0"});
  struct Case {
    const char* name;
    std::optional<std::string> sourceGUID;
    std::optional<std::string> key;
  };
  // An identifier matches a key when it equals it or continues it with "/" and a line, so "G#1/2"
  // leads to "G#1". "Gx" continues "G" without the slash and finds nothing. "K#1" does not fall
  // back to "K", which would show the wrong picture.
  const Case cases[] = {
      {"first line of the first picture", "G", "G"},
      {"a later line of the first picture", "G/3", "G"},
      {"the second picture", "G#1", "G#1"},
      {"a later line of the second picture", "G#1/2", "G#1"},
      {"a picture with no recorded file", "K#1", std::nullopt},
      {"a longer identifier is no match", "Gx", std::nullopt},
      {"case matters", "g", std::nullopt},
      {"a text message", "T", std::nullopt},
      {"no source identifier", std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string item = "item-" + std::to_string(n++);
    indexItem(item, c.sourceGUID);
    EXPECT_EQ(store->sourceImageKey(item), c.key);
    // A note carries its source identifier itself, while an item's is found through item_index.
    // Both routes must give the same key.
    const int64_t note = store->addNote("n", std::nullopt, c.sourceGUID, tick(0)).id;
    EXPECT_EQ(store->sourceImageKey(note), c.key);
  }
  // The explicit types choose the overload: text looks up an item, an integer looks up a note.
  EXPECT_EQ(store->sourceImageKey(std::string("missing")), std::nullopt);
  EXPECT_EQ(store->sourceImageKey(int64_t{999}), std::nullopt);

  // Many items in one read answer as each alone.
  std::vector<std::string> ids = {"missing"};
  std::map<std::string, std::string> expected;
  // Restarts the numbering so that the item names line up with the cases from the first loop.
  n = 0;
  for (const Case& c : cases) {
    ids.push_back("item-" + std::to_string(n++));
    if (c.key)
      expected[ids.back()] = *c.key;
  }
  // Ten ids go in and four keys come out: items without a picture, and the unknown id, are left
  // out of the map instead of being given an empty value.
  EXPECT_EQ(sourceImageKeys(store->database(), ids), expected);
  EXPECT_TRUE(sourceImageKeys(store->database(), {}).empty());
}

// The order of recording decides, not how closely the key fits. "A/1" exists as an exact key, yet
// "A" wins because it was written first; for "B/1" the order is reversed, and so is the winner.
TEST_F(SmallTablesTest, WhenTwoPicturesMatchTheEarliestRecordedWins) {
  // "A/1" is both a later line of "A" and a picture key of its own.
  store->recordSourceImages("A", {"/a"});
  store->recordSourceImages("A/1", {"/a1"});
  store->recordSourceImages("B/1", {"/b1"});
  store->recordSourceImages("B", {"/b"});
  indexItem("from-a", std::string("A/1"));
  indexItem("from-b", std::string("B/1"));
  EXPECT_EQ(store->sourceImageKey(std::string("from-a")), "A");
  EXPECT_EQ(store->sourceImageKey(std::string("from-b")), "B/1");
  EXPECT_EQ(sourceImageKeys(store->database(), {"from-a", "from-b"}),
            (std::map<std::string, std::string>{{"from-a", "A"}, {"from-b", "B/1"}}));
}

TEST_F(SmallTablesTest, KeysOfMoreItemsThanOneStatementBinds) {
  store->recordSourceImages("G", {"/g"});
  std::vector<std::string> ids;
  // One item in each hundred is indexed, from 99 up to 1199, which makes 12 spread over the whole
  // list. A part of the list that was skipped or not merged into the result would lower the count.
  for (int i = 0; i < 1203; ++i) {
    ids.push_back("item-" + std::to_string(i));
    if (i % 100 == 99)
      indexItem(ids.back(), "G/" + std::to_string(i));
  }
  const auto keys = sourceImageKeys(store->database(), ids);
  ASSERT_EQ(keys.size(), 12u);
  // The map sorts its keys as text, so "item-1099" comes before "item-99" and is the first entry.
  EXPECT_EQ(keys.begin()->first, "item-1099");
  EXPECT_EQ(keys.rbegin()->second, "G");
  EXPECT_TRUE(keys.contains("item-1199") && keys.contains("item-499") && keys.contains("item-599"));
}

TEST_F(SmallTablesTest, ImageMessagesWithoutPicturesNewestFirst) {
  processed(10, "old", "[image] 1 picture");
  processed(11, "text", "capture");
  processed(12, "done", "[image] 2 pictures");
  processed(13, "none", std::nullopt);
  processed(14, "new", "[image]");
  store->recordSourceImages("done", {"/x"});
  // Only messages marked "[image]" with no recorded picture remain: "done" has one, "text" has
  // another command and "none" has no command at all. Rowid 14 comes before 10, and a limit of 1
  // keeps the newer.
  EXPECT_EQ(store->imageMessagesMissingSource(500), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(store->imageMessagesMissingSource(1), (std::vector<std::string>{"new"}));
}

TEST_F(SmallTablesTest, RecordHealthKeepsTheNewerReading) {
  store->recordHealth(
      {.day = "2024-05-01", .steps = 4000, .activeKcal = {}, .spo2 = {}, .at = tick(100)});
  store->recordHealth(
      {.day = "2024-05-01", .steps = {}, .activeKcal = {}, .spo2 = 97.5, .at = tick(200)});
  // The second reading has no steps, so the stored 4000 stays while 97.5 and the newer time are
  // added. A missing value never erases a stored one.
  const HealthDay merged{.day = "2024-05-01",
                         .steps = 4000,
                         .activeKcal = std::nullopt,
                         .spo2 = 97.5,
                         .updatedAt = tick(200)};
  EXPECT_EQ(store->healthDays("2024-05-01"), std::vector<HealthDay>{merged});

  // An older reading changes nothing, not even the values the row lacks.
  store->recordHealth(
      {.day = "2024-05-01", .steps = 1, .activeKcal = 300, .spo2 = 90, .at = tick(150)});
  EXPECT_EQ(store->healthDays("2024-05-01"), std::vector<HealthDay>{merged});

  // A reading at the row's own time does update it.
  store->recordHealth(
      {.day = "2024-05-01", .steps = 5000, .activeKcal = 310, .spo2 = {}, .at = tick(200)});
  // At an equal time, steps go from 4000 to 5000 and the missing active energy is filled with 310,
  // while the oxygen value stays because this reading has none.
  EXPECT_EQ(store->healthDays("2024-05-01"), (std::vector<HealthDay>{{.day = "2024-05-01",
                                                                      .steps = 5000,
                                                                      .activeKcal = 310,
                                                                      .spo2 = 97.5,
                                                                      .updatedAt = tick(200)}}));
}

TEST_F(SmallTablesTest, HealthDaysFromAGivenDayOldestFirst) {
  // Written out of order so that the result cannot follow insertion order. Days in year-month-day
  // form sort the same as text and as dates, and the given start day is itself included.
  for (const char* day : {"2024-05-03", "2024-04-30", "2024-05-01"}) {
    store->recordHealth({.day = day, .steps = 1, .activeKcal = {}, .spo2 = {}, .at = tick(0)});
  }
  std::vector<std::string> days;
  for (const auto& d : store->healthDays("2024-05-01"))
    days.push_back(d.day);
  EXPECT_EQ(days, (std::vector<std::string>{"2024-05-01", "2024-05-03"}));
  EXPECT_TRUE(store->healthDays("2024-05-04").empty());
}

}  // namespace
}  // namespace pavisk
