#include <gtest/gtest.h>

#include <map>

#include "core/messages/chat_db.hpp"
#include "core/messages/chat_db_fixture.hpp"
#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::ChatDBFixture;
using testing::tick;

class SourceImageBackfillTest : public ::testing::Test {
 protected:
  // A phone message with one attachment per (file name, mime type).
  WrittenMessage withFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    NewMessage message;
    message.text = "";
    message.dateNanos = 700'000'000'000'000'000;
    for (const auto& [name, mime] : files)
      message.attachments.push_back({.source = db.file(name),
                                     .mimeType = mime,
                                     .uti = "",
                                     .transferName = "",
                                     .isSticker = false});
    // The returned message carries the row ID and guid that processed needs, and the attachment
    // paths that the expectations compare with.
    return db.add(message);
  }
  // Touches only the store, so it can also record a message that the Messages database does not
  // hold. Here only the command varies from test to test, and it decides whether the pass looks
  // for pictures.
  void processed(int64_t rowID, const std::string& guid, const std::string& command) {
    store->recordProcessed(rowID, guid, tick(0), command, "Saved.", std::nullopt, true);
  }
  // Every recorded picture, by key.
  std::map<std::string, std::string> pictures() {
    // Collected into a map, so comparisons do not depend on the order in which the rows were
    // written.
    return store->database().read([](Connection& c) {
      std::map<std::string, std::string> rows;
      for (auto& [key, path] :
           c.fetchAll("SELECT guid, path FROM source_images", {},
                      [](const Row& r) { return std::pair(*r.text("guid"), *r.text("path")); }))
        rows[key] = path;
      return rows;
    });
  }

  ChatDBFixture db;
  // Declared before the store, which is built from it.
  testing::ManualClock clock{tick(0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
};

TEST_F(SourceImageBackfillTest, RecordsThePicturesOfProcessedPictureMessagesOnly) {
  const auto one = withFiles({{"r.heic", "image/heic"}});
  const auto two =
      withFiles({{"a.jpg", "image/jpeg"}, {"v.caf", "audio/x-caf"}, {"b.png", "image/png"}});
  const auto kept = withFiles({{"k.jpg", "image/jpeg"}});
  const auto voice = withFiles({{"n.caf", "audio/x-caf"}});
  // Has a picture, but its command will not begin with "[image]", so nothing may be recorded for
  // it.
  const auto text = withFiles({{"t.jpg", "image/jpeg"}});
  const auto unprocessed = withFiles({{"u.jpg", "image/jpeg"}});
  (void)unprocessed;

  processed(one.rowID, one.guid, "[image] receipt");
  processed(two.rowID, two.guid, "[image]");
  processed(kept.rowID, kept.guid, "[image]");
  // A path that differs from the real attachment shows whether the pass overwrites what is already
  // recorded. It must not.
  store->recordSourceImages(kept.guid, {"/recorded/before.jpg"});
  processed(voice.rowID, voice.guid, "[image]");
  processed(text.rowID, text.guid, "buy milk");
  // Newest of all, and no longer in the Messages database: passed over, not
  // a reason to leave the older ones without their pictures.
  processed(9999, "deleted-since", "[image]");

  ChatDB(db.path).backfillSourceImages(*store);

  // The expectations below index up to 2, so a shorter list has to end the test here.
  ASSERT_EQ(two.attachmentPaths.size(), 3u);
  // The first picture goes under the plain guid and the next under guid#1. The number counts
  // pictures, not attachments: b.png is the third attachment, but the audio file before it is
  // skipped, so it gets #1.
  const std::map<std::string, std::string> expected = {
      {one.guid, one.attachmentPaths[0]},
      {two.guid, two.attachmentPaths[0]},
      {two.guid + "#1", two.attachmentPaths[2]},
      {kept.guid, "/recorded/before.jpg"},
  };
  EXPECT_EQ(pictures(), expected);

  // A second pass finds nothing new to do.
  ChatDB(db.path).backfillSourceImages(*store);
  EXPECT_EQ(pictures(), expected);
}

TEST_F(SourceImageBackfillTest, OnePassTakesTheNewestFiveHundred) {
  const auto file = db.file("p.jpg");
  // One message more than a single pass takes, so exactly one is left over.
  constexpr int kMessages = ChatDB::kBackfillLimit + 1;
  // Rows written straight into both databases: the stand-in would copy the
  // picture once per message.
  Database(db.path).write([&](Connection& c) {
    for (int i = 1; i <= kMessages; ++i) {
      const std::string guid = "M" + std::to_string(i);
      c.execute(
          "INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id, "
          "cache_has_attachments) VALUES (?, ?, '', 1, 1, 1, 1)",
          {int64_t{i}, guid});
      // Messages are read through their chat, so a message without this row would not be found.
      c.execute("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)",
                {db.chat.rowID, int64_t{i}});
      c.execute(
          "INSERT INTO attachment (ROWID, guid, original_guid, filename, mime_type) VALUES (?, ?, "
          "?, ?, "
          "'image/jpeg')",
          {int64_t{i}, "A" + guid, "A" + guid, file.string()});
      c.execute("INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?, ?)",
                {int64_t{i}, int64_t{i}});
    }
  });
  // Recorded in ascending order and all with the same time, so M1, with the lowest row ID, is the
  // oldest.
  for (int i = 1; i <= kMessages; ++i)
    processed(i, "M" + std::to_string(i), "[image]");

  ChatDB reader(db.path);
  reader.backfillSourceImages(*store);
  auto recorded = pictures();
  EXPECT_EQ(recorded.size(), std::size_t{ChatDB::kBackfillLimit});
  EXPECT_FALSE(recorded.contains("M1")) << "the oldest waits for the next pass";
  EXPECT_TRUE(recorded.contains("M" + std::to_string(kMessages)));

  // Messages with a recorded picture no longer use up the limit. If they did, the second pass
  // would take the same newest ones again and never reach M1.
  reader.backfillSourceImages(*store);
  recorded = pictures();
  EXPECT_EQ(recorded.size(), std::size_t{kMessages});
  EXPECT_EQ(recorded["M1"], file.string());
}

TEST_F(SourceImageBackfillTest, AFailingReadEndsThePassAndIsThrown) {
  struct Case {
    const char* name;
    std::string breakage;
    bool thrown;
  };
  const Case cases[] = {
      // The reader drops a failing attachment query: the message is read
      // without pictures, so there is nothing to record.
      {"attachments cannot be read", "DROP TABLE message_attachment_join", false},
      {"messages cannot be read", "DROP TABLE chat_message_join", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case drops a table, so each needs its own database, and its own store further down.
    ChatDBFixture broken;
    NewMessage message;
    message.attachments.push_back({.source = broken.file("x.jpg"),
                                   .mimeType = "image/jpeg",
                                   .uti = "",
                                   .transferName = "",
                                   .isSticker = false});
    const auto written = broken.add(message);
    auto appStore = AppStore::inMemory(clock);
    appStore->recordProcessed(written.rowID, written.guid, tick(0), "[image]", "Saved.",
                              std::nullopt, true);
    // Opened while the database is still whole, so the failure arises in the pass and not in
    // opening the reader.
    ChatDB reader(broken.path);
    broken.sql(c.breakage);
    if (c.thrown)
      EXPECT_THROW(reader.backfillSourceImages(*appStore), DatabaseError);
    else
      EXPECT_NO_THROW(reader.backfillSourceImages(*appStore));
    // Holds for both cases: whether the pass throws or not, no path may be left behind for a
    // message that could not be read in full.
    EXPECT_EQ(appStore->sourceImagePath(written.guid), std::nullopt);
  }
}

TEST_F(SourceImageBackfillTest, AVanishedDatabaseFileIsThrown) {
  const auto picture = withFiles({{"r.jpg", "image/jpeg"}});
  processed(picture.rowID, picture.guid, "[image]");
  ChatDB reader(db.path);
  // The fixture's writer is let go before its folder is deleted. The reader was made while the
  // file still existed, so it is the pass that meets the missing file, and it reports a
  // ChatDBError, not the DatabaseError of a failing query.
  db.writer.reset();
  std::filesystem::remove_all(db.path.parent_path());
  EXPECT_THROW(reader.backfillSourceImages(*store), ChatDBError);
  EXPECT_TRUE(pictures().empty());
}

TEST_F(SourceImageBackfillTest, AStopRequestEndsThePassQuietly) {
  const auto picture = withFiles({{"r.jpg", "image/jpeg"}});
  processed(picture.rowID, picture.guid, "[image]");
  std::stop_source stop;
  // Requested before the pass begins, so the waiting picture must stay unrecorded. Stopping counts
  // as a normal end, not as an error.
  stop.request_stop();
  EXPECT_NO_THROW(ChatDB(db.path).backfillSourceImages(*store, stop.get_token()));
  EXPECT_TRUE(pictures().empty());
}

}  // namespace
}  // namespace pavisk
