/*
 * Checks ChatDB, the reading side of a Messages database, against files written by
 * MessagesDatabase or by raw SQL. ChatDBFixture makes the database in a temporary folder; a test
 * puts rows in, opens a ChatDB on the same path and compares what comes out. Reader and writer
 * share nothing but the file, so the results also depend on commits and on the write-ahead log
 * beside it. Tests that compare, cut, replace or lock the file therefore reset the writer first.
 * The later tests build schemas by hand, or break the file, to show which failures are thrown and
 * which are read around.
 */
#include "core/messages/chat_db.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "core/messages/chat_db_fixture.hpp"
#include "support/core_log.hpp"
#include "platform/messages/typed_stream.hpp"

namespace pavisk {
namespace {

using testing::ChatDBFixture;

// U+FFFC, the object replacement character, in UTF-8. It stands in a message's text where an
// attachment sits, and the reader is expected to take it out.
constexpr const char* kFFFC = "\xEF\xBF\xBC";

// Reads in binary so that two results can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// GoogleTest builds a new object of this class for each TEST_F, so the tests share no rows and the
// row ids of added messages start at 1 again. Tests that build databases in a loop or by hand use
// plain TEST instead.
class ChatDBTest : public ::testing::Test {
 protected:
  // Each call opens a new reader. A test about what one reader keeps or notices between reads must
  // hold on to the returned object instead of calling this again.
  ChatDB reader() { return ChatDB(db.path); }
  // Starts after row 0, so from the oldest message, with a limit far above the number of rows the
  // tests using it insert. A new reader is opened for the call.
  std::vector<ChatMessage> all() { return reader().messages({db.chat.rowID}, 0, 1000); }

  // A message row written directly, for values the stand-in never writes.
  int64_t rawMessage(const std::string& guid, const DatabaseValue& text, const DatabaseValue& body,
                     const DatabaseValue& date, int hasAttachments = 0) {
    // The values are bound as given, so a nullptr reaches the column as NULL and an integer date
    // is stored without conversion. That lets the tests choose the exact stored form.
    db.sql(
        "INSERT INTO message (guid, text, attributedBody, date, is_from_me, handle_id, "
        "cache_has_attachments) VALUES (?, ?, ?, ?, 1, 1, ?)",
        {guid, text, body, date, hasAttachments});
    // The insert ran on a connection of its own that is closed by now, so its last row id cannot
    // be asked for; the row is found by guid. The guid must therefore be unique within the test.
    // Dereferencing the result relies on the insert having succeeded, as a failed one would have
    // thrown.
    int64_t id = 0;
    Database(db.path).read([&](Connection& c) {
      id = *c.fetchOne("SELECT ROWID FROM message WHERE guid = ?", {guid},
                       [](const Row& r) { return *r.integerAt(0); });
    });
    // Messages are read by chat, so a message row without this join row would not come back from
    // messages().
    db.sql("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)",
           {db.chat.rowID, id});
    return id;
  }

  // Adds one attachment and ties it to the message. It does not touch cache_has_attachments: the
  // caller must have passed 1 to rawMessage, or the reader will not look for the attachment.
  void rawAttachment(int64_t messageID, const DatabaseValue& filename, const DatabaseValue& mime,
                     const DatabaseValue& uti, const DatabaseValue& transferName = nullptr,
                     int isSticker = 0, const DatabaseValue& emoji = nullptr) {
    // Static, so the number goes on rising through the tests of one process and each guid is new:
    // ATT-1, ATT-2 and so on. Nothing may rely on a particular number.
    static int counter = 0;
    const std::string guid = "ATT-" + std::to_string(++counter);
    db.sql(
        "INSERT INTO attachment (guid, original_guid, filename, mime_type, uti, transfer_name, "
        "is_sticker, emoji_image_content_identifier) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {guid, guid, filename, mime, uti, transferName, isSticker, emoji});
    // Takes the attachment's row id by its guid inside the statement, which saves a separate read.
    // If no attachment had that guid, the SELECT would be empty and no join row would be written.
    db.sql(
        "INSERT INTO message_attachment_join (message_id, attachment_id) "
        "SELECT ?, ROWID FROM attachment WHERE guid = ?",
        {messageID, guid});
  }

  ChatDBFixture db;
};

// Writes one message of each kind and reads them back together. Results are checked by position,
// so the order of the add() calls is the order of the indexes 0 to 6; a message added in between
// shifts the expectations after it.
TEST_F(ChatDBTest, ReadsWhatThePhoneAndTheComputerWrite) {
  // Half a second has an exact binary form and is 500,000,000 ns, so the fraction must survive the
  // trip to nanoseconds and back.
  const auto text = db.add("buy milk tomorrow", 700'000'000.5);
  NewMessage image;
  image.text = "receipt";
  // 700,000,001 seconds in nanoseconds, set directly and not through AppleDate; the check below
  // expects 700,000,001 seconds exactly.
  image.dateNanos = 700'000'001'000'000'000;
  image.attachments.push_back({.source = db.file("r.heic"),
                               .mimeType = "image/heic",
                               .uti = "public.heic",
                               .transferName = "",
                               .isSticker = false});
  const auto picture = db.add(image);
  NewMessage voice;
  voice.isAudioMessage = true;
  voice.attachments.push_back({.source = db.file("v.caf"),
                               .mimeType = "audio/x-caf",
                               .uti = "com.apple.coreaudio-format",
                               .transferName = "Audio Message.caf",
                               .isSticker = false});
  const auto note = db.add(voice);
  NewMessage like;
  like.text = "Liked “buy milk tomorrow”";
  like.associatedMessageType = 2001;
  // A tapback names its target with a part prefix before the guid. tapbackTargetGUID() has to drop
  // the "p:0/" and give back the bare guid, which is what the check at index 3 compares.
  like.associatedMessageGUID = "p:0/" + text.guid;
  const auto tapback = db.add(like);
  NewMessage answer;
  answer.text = "also eggs";
  answer.threadOriginatorGUID = text.guid;
  const auto reply = db.add(answer);
  NewMessage hidden;
  hidden.text = "only in the body";
  hidden.textOnlyInBody = true;
  const auto bodyOnly = db.add(hidden);
  NewMessage sent;
  sent.text = "📓 Quenbo:\n\nSaved.";
  sent.sentFromThisComputer = true;
  const auto fromHere = db.add(sent);

  const auto messages = all();
  ASSERT_EQ(messages.size(), 7u);
  const ChatMessage& first = messages[0];
  EXPECT_EQ(first.rowID, text.rowID);
  EXPECT_EQ(first.guid, text.guid);
  EXPECT_EQ(first.text, "buy milk tomorrow");
  EXPECT_TRUE(first.isFromMe);
  EXPECT_DOUBLE_EQ(first.date.secondsSinceReference(), 700'000'000.5);
  EXPECT_EQ(first.chatID, db.chat.rowID);
  EXPECT_EQ(first.handle, "+15551234567");
  EXPECT_EQ(first.service, "iMessage");
  EXPECT_FALSE(first.hasAttachments);

  EXPECT_EQ(messages[1].guid, picture.guid);
  EXPECT_EQ(messages[1].text, "receipt");
  // Compared with the paths append() returned, not with the source file handed in, because the
  // writer decides which path is stored.
  EXPECT_EQ(messages[1].imagePaths, picture.attachmentPaths);
  EXPECT_TRUE(messages[1].hasImages());
  EXPECT_EQ(messages[1].date.secondsSinceReference(), 700'000'001);

  EXPECT_EQ(messages[2].text, "") << "the placeholder alone leaves an empty text";
  EXPECT_EQ(messages[2].audioPath, note.attachmentPaths.at(0));
  EXPECT_TRUE(messages[2].isVoiceOnly());

  EXPECT_EQ(messages[3].guid, tapback.guid);
  EXPECT_EQ(messages[3].associatedMessageType, 2001);
  EXPECT_EQ(messages[3].tapbackTargetGUID(), text.guid);

  EXPECT_EQ(messages[4].guid, reply.guid);
  EXPECT_EQ(messages[4].threadOriginatorGUID, text.guid);

  EXPECT_EQ(messages[5].guid, bodyOnly.guid);
  EXPECT_EQ(messages[5].text, "only in the body");

  EXPECT_EQ(messages[6].guid, fromHere.guid);
  EXPECT_TRUE(messages[6].isFromMe);
  EXPECT_EQ(messages[6].text, "📓 Quenbo:\n\nSaved.");
}

// The column wins whenever it is not empty, even if cleaning then leaves nothing. The body is read
// for a NULL or empty column. The result is nullopt when the column is NULL and the body gives no
// text, while an empty column without a body stays an empty string.
TEST_F(ChatDBTest, TextComesFromTheColumnElseFromTheBody) {
  struct Case {
    const char* name;
    DatabaseValue text;
    DatabaseValue body;
    std::optional<std::string> expected;
  };
  // Cleaning removes placeholders wherever they stand, trims white space at the ends and composes
  // characters. So "  word " followed by a placeholder gives "word", and "a" and "b" with
  // placeholders around them and a newline at the end give "ab". The last case turns e plus a
  // combining acute accent (CC 81) into the single character C3 A9.
  const Case cases[] = {
      {"the placeholder alone; the body is not read", std::string(kFFFC),
       Blob(typed_stream::attributedBody("body text")), ""},
      {"NULL text: the body", nullptr,
       Blob(typed_stream::attributedBody(std::string("  word ") + kFFFC)), "word"},
      {"empty text: the body", "", Blob(typed_stream::attributedBody("from body")), "from body"},
      {"empty text, no body", "", nullptr, ""},
      {"NULL text, no body", nullptr, nullptr, std::nullopt},
      {"NULL text, unreadable body", nullptr, Blob{1, 2, 3}, std::nullopt},
      {"placeholders anywhere", std::string(kFFFC) + "a" + kFFFC + "b\n", nullptr, "ab"},
      {"decomposed text is composed", "cafe\xCC\x81", nullptr, "caf\xC3\xA9"},
  };
  int n = 0;
  // Rows are inserted in table order with the same date, and come back in row order, so
  // messages[i] belongs to cases[i].
  for (const Case& c : cases)
    rawMessage("T" + std::to_string(n++), c.text, c.body, 1);
  const auto messages = all();
  // Must stop the test on a mismatch, since the loop below indexes cases by the position in
  // messages.
  ASSERT_EQ(messages.size(), std::size(cases));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(messages[i].text, cases[i].expected);
  }
}

// The stored number alone decides its unit. 10,000,000,000 is still taken as seconds;
// 10,000,000,001 is taken as nanoseconds and becomes about 10 seconds after the reference date. A
// NULL date becomes the reference date itself.
TEST_F(ChatDBTest, DatesAreSecondsUpToTheThresholdAndNanosecondsAbove) {
  rawMessage("D0", "a", nullptr, nullptr);
  rawMessage("D1", "b", nullptr, int64_t{10'000'000'000});
  rawMessage("D2", "c", nullptr, int64_t{10'000'000'001});
  const auto messages = all();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].date, Date::fromSecondsSinceReference(0));
  EXPECT_EQ(messages[1].date, Date::fromSecondsSinceReference(10'000'000'000.0));
  EXPECT_NEAR(messages[2].date.secondsSinceReference(), 10.000000001, 1e-6);
}

// Each attachment gets one kind, tried in the order audio, sticker, image. A sticker flag on
// audio/mpeg still gives audio, while the same flag on image/png gives a sticker. MIME types, UTIs
// and the "genmoji" in a transfer name match in any letter case, and an empty emoji identifier
// counts as none.
TEST_F(ChatDBTest, AttachmentsBecomeVoiceNotesPicturesAndStickers) {
  struct Case {
    const char* name;
    DatabaseValue mime;
    DatabaseValue uti;
    DatabaseValue transferName;
    int isSticker;
    DatabaseValue emoji;
    const char* kind;  // "audio", "image", "sticker" or "none"
  };
  const Case cases[] = {
      {"audio by MIME type", "audio/x-m4a", nullptr, nullptr, 0, nullptr, "audio"},
      {"audio by core audio UTI", nullptr, "com.apple.coreaudio-format", nullptr, 0, nullptr,
       "audio"},
      {"PUBLIC.HEIC without MIME type", nullptr, "PUBLIC.HEIC", nullptr, 0, nullptr, "image"},
      {"image by MIME type", "IMAGE/PNG", "public.data", nullptr, 0, nullptr, "image"},
      {"a sticker flag wins over image", "image/png", "public.png", nullptr, 1, nullptr, "sticker"},
      {"genmoji in the transfer name", "image/png", "public.png", "My GenMoji.png", 0, nullptr,
       "sticker"},
      {"an emoji image", "image/heic", "public.heic", nullptr, 0, "EMOJI-1", "sticker"},
      {"an empty emoji identifier", "image/heic", "public.heic", nullptr, 0, "", "image"},
      {"video is ignored", "video/quicktime", "com.apple.quicktime-movie", nullptr, 0, nullptr,
       "none"},
      {"audio wins over a sticker flag", "audio/mpeg", nullptr, nullptr, 1, nullptr, "audio"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The text is a lone placeholder, and the final 1 sets cache_has_attachments so that the
    // attachment is looked up at all.
    const int64_t id = rawMessage("A" + std::to_string(i), kFFFC, nullptr, 1, 1);
    rawAttachment(id, "/files/" + std::to_string(i), c.mime, c.uti, c.transferName, c.isSticker,
                  c.emoji);
  }
  const auto messages = all();
  ASSERT_EQ(messages.size(), std::size(cases));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string path = "/files/" + std::to_string(i);
    const std::string kind = c.kind;
    // All three results are checked for each case, so an attachment that is filed under two kinds
    // fails too: a sticker, for example, must leave imagePaths empty.
    EXPECT_EQ(messages[i].audioPath, kind == "audio" ? std::optional(path) : std::nullopt);
    EXPECT_EQ(messages[i].imagePaths,
              kind == "image" ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(messages[i].isSticker, kind == "sticker");
  }
}

// A message has room for one audio path but for a list of images, so a second audio file is passed
// over while the pictures on either side of it are both kept.
TEST_F(ChatDBTest, FirstAudioWinsAndImagesKeepTheirOrder) {
  const int64_t id = rawMessage("M", "", nullptr, 1, 1);
  rawAttachment(id, "/a/first.caf", "audio/x-caf", nullptr);
  rawAttachment(id, "/a/one.jpg", "image/jpeg", nullptr);
  rawAttachment(id, "/a/second.caf", "audio/x-caf", nullptr);
  // A leading ~ is expanded from HOME: with HOME set to /home/u this path reads as
  // /home/u/two.png.
  rawAttachment(id, "~/two.png", "image/png", nullptr);
  rawAttachment(id, nullptr, "image/jpeg", nullptr);  // no file name: skipped
  const auto messages = all();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].audioPath, "/a/first.caf");
  const char* home = std::getenv("HOME");
  // Building a std::string from a null pointer is undefined, so the test stops here when HOME is
  // not set.
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(messages[0].imagePaths,
            (std::vector<std::string>{"/a/one.jpg", std::string(home) + "/two.png"}));
}

// The reader goes by cache_has_attachments and not by the join table: the attachment row and its
// join row exist here, yet no path is reported because the flag is 0.
TEST_F(ChatDBTest, AttachmentsOfMessagesNotFlaggedAreNotLookedUp) {
  const int64_t id = rawMessage("M", "hello", nullptr, 1, 0);
  rawAttachment(id, "/a/x.jpg", "image/jpeg", nullptr);
  const auto messages = all();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].imagePaths.empty());
}

// Attachments are a secondary read. When their tables cannot be queried, messages(), message() and
// recentMessages() must still return the rows with their text, with the attachment fields empty
// and the failure logged.
TEST(ChatDBAttachments, AFailingAttachmentQueryReadsTheMessagesWithoutAttachments) {
  const char* const breakages[] = {
      "ALTER TABLE attachment RENAME TO attachment_old",
      "DROP TABLE message_attachment_join",
      "DROP TABLE attachment",
  };
  // Each breakage alters the schema for good, so each round builds its own database.
  for (const char* breakage : breakages) {
    SCOPED_TRACE(breakage);
    // What the phone writes: a voice note, a picture with a caption, a text.
    ChatDBFixture db;
    const auto attachment = [&](const std::string& name, const std::string& mime) {
      NewAttachment file;
      file.source = db.file(name);
      file.mimeType = mime;
      return file;
    };
    NewMessage voice;
    voice.attachments.push_back(attachment("note.caf", "audio/x-caf"));
    voice.isAudioMessage = true;
    NewMessage picture;
    picture.text = "receipt";
    picture.attachments.push_back(attachment("shot.png", "image/png"));
    NewMessage plain;
    plain.text = "plain";
    const std::string voiceGUID = db.add(voice).guid;
    db.add(picture);
    db.add(plain);
    // Read before the schema is broken, to show that the voice note does have an audio path;
    // otherwise the empty results below would prove nothing.
    ASSERT_TRUE(ChatDB(db.path).message(voiceGUID)->audioPath);

    // Capturing has to begin before the reads that fail, or their log lines would be missed.
    ScopedLogCapture logs;
    db.sql(breakage);
    ChatDB chat(db.path);
    const auto messages = chat.messages({db.chat.rowID}, 0, 10);
    ASSERT_EQ(messages.size(), 3u);
    for (const ChatMessage& message : messages) {
      EXPECT_EQ(message.audioPath, std::nullopt);
      EXPECT_TRUE(message.imagePaths.empty());
      EXPECT_FALSE(message.isSticker);
    }
    EXPECT_EQ(messages[0].guid, voiceGUID);
    EXPECT_EQ(messages[1].text, "receipt");
    EXPECT_EQ(messages[2].text, "plain");
    const auto one = chat.message(voiceGUID);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->audioPath, std::nullopt);
    EXPECT_EQ(chat.recentMessages({db.chat.rowID}, 10).size(), 3u);
    // Dropped, not silently: the failure is in the log.
    bool logged = false;
    for (const std::string& line : logs.lines())
      logged = logged || line.find("read Messages attachments failed") != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

// The row given is excluded and the page runs upwards: after written[2] with a limit of 4 come
// written[3] to written[6]. recentMessages() picks from the other end but returns the same
// direction, so a limit of 3 gives written[7], [8], [9].
TEST_F(ChatDBTest, MessagesComeAfterTheRowInOrderUpToTheLimit) {
  std::vector<WrittenMessage> written;
  for (int i = 0; i < 10; ++i)
    written.push_back(db.add("m" + std::to_string(i), 700'000'000 + i));
  ChatDB chat = reader();
  const auto page = chat.messages({db.chat.rowID}, written[2].rowID, 4);
  ASSERT_EQ(page.size(), 4u);
  for (std::size_t i = 0; i < page.size(); ++i)
    EXPECT_EQ(page[i].rowID, written[3 + i].rowID);
  EXPECT_TRUE(chat.messages({db.chat.rowID}, written[9].rowID, 4).empty());

  const auto recent = chat.recentMessages({db.chat.rowID}, 3);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent.front().rowID, written[7].rowID) << "oldest first";
  EXPECT_EQ(recent.back().rowID, written[9].rowID);

  EXPECT_EQ(chat.message(written[4].guid)->text, "m4");
  EXPECT_EQ(chat.message("NO-SUCH-GUID"), std::nullopt);
  EXPECT_EQ(chat.maxMessageRowID(), written[9].rowID);
}

// The predicate answers true for a row to leave out. Such rows still count in rows and still use
// up the limit, so rows tells how much of the table the window covered, not how many messages it
// holds: here 5 against 2.
TEST_F(ChatDBTest, AWindowCountsTheRowsItPassesOverWithoutReturningThem) {
  for (int i = 1; i <= 5; ++i)
    db.add("row " + std::to_string(i));
  ChatDB chat = reader();
  const ChatDB::Window window =
      chat.messageWindow({db.chat.rowID}, 0, 10, [](int64_t id) { return id <= 3; });
  EXPECT_EQ(window.rows, 5u);
  std::vector<int64_t> ids;
  for (const ChatMessage& message : window.messages)
    ids.push_back(message.rowID);
  EXPECT_EQ(ids, (std::vector<int64_t>{4, 5}));
  EXPECT_EQ(window.messages[0].text, "row 4");
  // An empty function passes nothing over; the limit of 3 then cuts the five rows.
  EXPECT_EQ(chat.messageWindow({db.chat.rowID}, 0, 3, {}).rows, 3u) << "up to the limit";
}

TEST_F(ChatDBTest, AWindowThatPassesOverRowsHoldsWhatTheWholeWindowHolds) {
  // Rows 1-12 in the self-chat; 5 and 9 also in a second chat (a message of
  // two watched chats comes once per chat). Whatever is passed over, the
  // window counts the same rows as the whole window and keeps the others,
  // in the same order.
  const auto other = db.writer->ensureChat("friend@example.com");
  for (int i = 1; i <= 12; ++i)
    db.add("row " + std::to_string(i));
  // The ids can be written out because the table was empty before the loop, so the twelve messages
  // have rows 1 to 12. With these two extra join rows a full window holds 14 rows.
  for (int64_t shared : {5, 9})
    db.sql("INSERT INTO chat_message_join (chat_id, message_id) VALUES (" +
           std::to_string(other.rowID) + ", " + std::to_string(shared) + ")");
  const std::vector<int64_t> chats = {db.chat.rowID, other.rowID};
  struct PassOverCase {
    int64_t after;
    int limit;
    std::vector<int64_t> passedOver;
  };
  // With limit 5 from the start, the whole window is 1, 2, 3, 4 and 5 once; the second copy of 5
  // falls outside, so passing over 1 to 3 keeps 4 and one 5. After row 4 with limit 5 it is 5, 5,
  // 6, 7, 8, and passing over 5, 6 and 9 keeps 7 and 8 with rows still at 5.
  const PassOverCase cases[] = {
      {0, 20, {}},                         // nothing passed over
      {0, 20, {1, 2, 3, 4}},               // the new rows follow the passed over
      {0, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},  // all passed over
      {0, 5, {1, 2, 3}},                   // the limit cuts between the shared rows
      {4, 5, {5, 6, 9}},                   // new and passed over rows mixed
      {2, 20, {3, 4, 5, 6, 7, 8, 9, 10, 11}},  // only the last row new
      {12, 20, {}},                        // an empty window
  };
  ChatDB chat = reader();
  for (const PassOverCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "after " << c.after << ", limit " << c.limit);
    const std::set<int64_t> passed(c.passedOver.begin(), c.passedOver.end());
    const auto isPassed = [&](int64_t id) { return passed.contains(id); };
    // The window without a predicate serves as the reference: filtering it here by the same rule
    // must give what the reader returns when it does the passing over itself.
    const ChatDB::Window whole = chat.messageWindow(chats, c.after, c.limit, {});
    const ChatDB::Window window = chat.messageWindow(chats, c.after, c.limit, isPassed);
    EXPECT_EQ(window.rows, whole.rows);
    std::vector<std::pair<int64_t, std::optional<std::string>>> expected;
    for (const ChatMessage& message : whole.messages)
      if (!isPassed(message.rowID))
        expected.emplace_back(message.rowID, message.text);
    std::vector<std::pair<int64_t, std::optional<std::string>>> kept;
    for (const ChatMessage& message : window.messages)
      kept.emplace_back(message.rowID, message.text);
    EXPECT_EQ(kept, expected);
  }
}

// With the join table gone, a query that names it throws. The empty list returning normally shows
// that no such query ran, and the last call, with a real chat, shows that it would have failed.
TEST_F(ChatDBTest, AnEmptyChatListReadsNothingWithoutAQuery) {
  db.add("x");
  db.sql("DROP TABLE chat_message_join");
  ChatDB chat = reader();
  EXPECT_TRUE(chat.messages({}, 0, 10).empty());
  EXPECT_TRUE(chat.recentMessages({}, 10).empty());
  EXPECT_THROW(chat.messages({db.chat.rowID}, 0, 10), DatabaseError);
}

// The result is one entry for each join row, not for each message. A caller that reads several
// chats must expect the same rowID twice, told apart by chatID.
TEST_F(ChatDBTest, AMessageInTwoChatsComesOncePerChat) {
  const auto other = db.writer->ensureChat("friend@example.com");
  const auto shared = db.add("hello");
  db.sql("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)",
         {other.rowID, shared.rowID});
  const auto messages = reader().messages({db.chat.rowID, other.rowID}, 0, 10);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rowID, messages[1].rowID);
  EXPECT_NE(messages[0].chatID, messages[1].chatID);
}

TEST_F(ChatDBTest, FindsTheUsersChatsByHandle) {
  const auto other = db.writer->ensureChat("me@example.com");
  // A group chat (style 43) with the same identifier as the one-to-one chat above, so that the
  // handle alone cannot tell them apart.
  db.sql(
      "INSERT INTO chat (guid, style, chat_identifier, service_name) VALUES "
      "('iMessage;+;chat1', 43, 'me@example.com', 'iMessage')");
  db.add("one");
  db.add("two");
  ChatDB chat = reader();

  const auto chats = chat.allChats();
  ASSERT_EQ(chats.size(), 3u);
  EXPECT_EQ(chats[0].rowID, db.chat.rowID) << "most messages first";
  EXPECT_EQ(chats[0].messageCount, 2);
  EXPECT_EQ(chats[0].guid, "iMessage;-;+15551234567");
  EXPECT_TRUE(chats[0].isOneToOne());

  // Handles are compared loosely: a phone number matches without its country code and punctuation,
  // and an address matches in any letter case.
  EXPECT_EQ(chat.chats({"(555) 123-4567"}).size(), 1u);
  EXPECT_EQ(chat.chats({"ME@EXAMPLE.COM"}).size(), 2u) << "the group chat as well";
  // The group chat is left out. The phone number's chat comes first although its handle is given
  // second, so the order does not follow the argument.
  EXPECT_EQ(chat.oneToOneChatIDs({"ME@EXAMPLE.COM", "+1 555 123 4567"}),
            (std::vector<int64_t>{db.chat.rowID, other.rowID}));
  EXPECT_TRUE(chat.chats({}).empty());
  EXPECT_TRUE(chat.oneToOneChatIDs({}).empty());
}

// MAX over no rows is NULL in SQL; the reader turns it into 0, which also works as the row to
// start after.
TEST_F(ChatDBTest, MaxRowIDOfAnEmptyTableIsZero) {
  EXPECT_EQ(reader().maxMessageRowID(), 0);
}

TEST_F(ChatDBTest, SeesRowsOtherConnectionsCommitAfterItOpened) {
  ChatDB chat = reader();
  // This first read matters: it makes sure the reader has already used its connection before the
  // new rows are committed, so the second read cannot succeed merely by opening late.
  EXPECT_TRUE(chat.messages({db.chat.rowID}, 0, 10).empty());
  db.add("later");
  auto other = MessagesDatabase::open(db.path);
  NewMessage message;
  message.text = "from another connection";
  other->append(db.chat, message);
  const auto messages = chat.messages({db.chat.rowID}, 0, 10);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "from another connection");
}

// The connection is kept from one read to the next, but a database put in
// the file's place is read at the next read, not the file that was there.
TEST_F(ChatDBTest, ReadsTheFileThatIsAtThePathNow) {
  db.add("old");
  // Closes the writer's connection, so the file is no longer in use by it when another one is
  // moved over its path.
  db.writer.reset();
  ChatDB chat = reader();
  // Opens the reader's connection to the first file. After the rename that connection would still
  // reach the old file, which is the case being tested.
  ASSERT_EQ(chat.messages({db.chat.rowID}, 0, 10).size(), 1u);

  ChatDBFixture other;
  other.add("new one");
  other.add("new two");
  // The rename moves the main file alone. Closing the writer first brings its rows out of the log
  // and into that file; rows left in the log would stay behind.
  other.writer.reset();
  std::filesystem::rename(other.path, db.path);
  std::vector<std::string> texts;
  for (const ChatMessage& message : chat.messages({other.chat.rowID}, 0, 10))
    texts.push_back(message.text.value_or(""));
  EXPECT_EQ(texts, (std::vector<std::string>{"new one", "new two"}));
}

// The reader keeps its connection and its compiled statements from one read
// to the next, but no read stays open in between: the phone can fold the
// log back into the file (which waits for no reader), and the next read
// sees what came since.
TEST_F(ChatDBTest, NoReadStaysOpenBetweenReads) {
  db.add("one");
  ChatDB chat = reader();
  // The second round runs the same reads on a connection and statements that have been used
  // before, so a statement left unfinished by the first round would show.
  for (int round = 0; round < 2; ++round) {
    chat.messages({db.chat.rowID}, 0, 10);
    chat.recentMessages({db.chat.rowID}, 10);
    chat.maxMessageRowID();
    chat.allChats();
  }
  sqlite3* phone = nullptr;
  // A bare SQLite connection plays the phone. It has no busy timeout, so a lock held by the reader
  // shows at once as an error.
  ASSERT_EQ(sqlite3_open_v2(db.path.c_str(), &phone, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  int logFrames = -1;
  int folded = -1;
  // A truncating checkpoint needs the log free of readers. If a read in ChatDB were still open,
  // this would return SQLITE_BUSY instead of SQLITE_OK.
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(phone, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                                      &folded),
            SQLITE_OK)
      << sqlite3_errmsg(phone);
  sqlite3_close_v2(phone);
  // Written after the log was emptied, so the reader has to find "one" in the main file and "two"
  // in the new log.
  db.add("two");
  std::vector<std::string> texts;
  for (const ChatMessage& message : chat.messages({db.chat.rowID}, 0, 10))
    texts.push_back(message.text.value_or(""));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ChatDBTest, NeverChangesTheFile) {
  db.add("one");
  db.writer.reset();  // checkpointed into the file, the log removed
  const std::string before = readAll(db.path);
  {
    // The inner block closes the reader before the bytes are compared, so that changes made on
    // closing would be caught as well.
    ChatDB chat = reader();
    chat.schemaProblems();
    chat.missingOptionalColumns();
    chat.allChats();
    chat.messages({db.chat.rowID}, 0, 10);
    chat.recentMessages({db.chat.rowID}, 10);
  }
  EXPECT_EQ(readAll(db.path), before);
}

TEST(ChatDBSchema, ReportsMissingColumnsByName) {
  ChatDBFixture db;
  ChatDB full(db.path);
  EXPECT_TRUE(full.schemaProblems().empty());
  EXPECT_TRUE(full.missingOptionalColumns().empty());

  testing::TempFolder folder;
  const auto path = folder / "chat.db";
  {
    Database raw(path);
    raw.write([](Connection& c) {
      // Another release: one column gone, names in other cases, a minimal
      // attachment table.
      c.execute(
          "CREATE TABLE message (rowid INTEGER PRIMARY KEY, GUID TEXT, TEXT TEXT, "
          "attributedbody BLOB, is_from_me INTEGER, date INTEGER, handle_id INTEGER, service "
          "TEXT, associated_message_type INTEGER, associated_message_guid TEXT, "
          "cache_has_attachments INTEGER)");
      c.execute(
          "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT, style "
          "INTEGER, service_name TEXT)");
      c.execute("CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER)");
      c.execute("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT)");
      c.execute(
          "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, filename TEXT, mime_type TEXT)");
    });
  }
  ChatDB other(path);
  // Column names match in any letter case, so GUID and attributedbody count as present. The one
  // required column left out of the table is reported as table.column.
  EXPECT_EQ(other.schemaProblems(), std::vector<std::string>{"message.thread_originator_guid"});
  // Columns the reader can do without are listed apart, in alphabetical order, and do not count as
  // schema problems.
  EXPECT_EQ(other.missingOptionalColumns(),
            (std::vector<std::string>{"attachment.emoji_image_content_identifier",
                                      "attachment.is_sticker", "attachment.transfer_name",
                                      "attachment.uti", "message.date_edited",
                                      "message.date_retracted"}));
  EXPECT_EQ(ChatDBError::schemaMismatch(other.schemaProblems()).what(),
            std::string("chat.db schema changed; missing columns: message.thread_originator_guid"));
}

// With filename and mime_type as the sole attachment columns besides the row id, the reader must
// leave the absent ones out of its query and classify by MIME type.
TEST(ChatDBSchema, ClassifiesAttachmentsByTheColumnsThatExist) {
  testing::TempFolder folder;
  const auto path = folder / "chat.db";
  {
    Database raw(path);
    raw.write([](Connection& c) {
      c.execute(
          "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, attributedBody "
          "BLOB, is_from_me INTEGER, date INTEGER, handle_id INTEGER, service TEXT, "
          "thread_originator_guid TEXT, associated_message_type INTEGER, associated_message_guid "
          "TEXT, cache_has_attachments INTEGER)");
      c.execute("CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER)");
      c.execute("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT)");
      c.execute(
          "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, filename TEXT, mime_type TEXT)");
      c.execute("CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER)");
      // Values go by column position: empty text, no body, date 5, handle 0 and the attachment
      // flag set to 1. No handle row has the id 0, which is why the handle reads as nullopt below.
      c.execute("INSERT INTO message VALUES (1, 'G', '', NULL, 1, 5, 0, 'SMS', NULL, 0, NULL, 1)");
      // Chat 7 exists only as a number in the join table; no chat table is created here, and
      // messages() must work without it.
      c.execute("INSERT INTO chat_message_join VALUES (7, 1)");
      c.execute("INSERT INTO attachment VALUES (1, '/p/a.jpg', 'image/jpeg')");
      c.execute("INSERT INTO attachment VALUES (2, '/p/b.m4a', 'audio/mp4')");
      c.execute("INSERT INTO message_attachment_join VALUES (1, 1), (1, 2)");
    });
  }
  const auto messages = ChatDB(path).messages({7}, 0, 10);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].imagePaths, std::vector<std::string>{"/p/a.jpg"});
  EXPECT_EQ(messages[0].audioPath, "/p/b.m4a");
  EXPECT_EQ(messages[0].handle, std::nullopt);
  EXPECT_EQ(messages[0].service, "SMS");
}

// A missing table is a different outcome from a missing column: schemaProblems() throws SQLite's
// own error and returns no list.
TEST(ChatDBSchema, AMissingTableFailsTheCheck) {
  ChatDBFixture db;
  db.sql("DROP TABLE handle");
  ChatDB chat(db.path);
  try {
    chat.schemaProblems();
    FAIL() << "expected an error";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("no such table: handle"), std::string::npos);
  }
}

// The reason ends the text: the setup note that shows it says what to do.
std::string accessHint(const std::filesystem::path&) {
  return ".";
}

TEST(ChatDBOpen, RefusesFilesItCannotReadWithTheUsersText) {
  testing::TempFolder folder;
  // Neither the folder nor the file exists, and the error must come from the constructor, before
  // any read is asked for.
  const auto missing = folder / "nowhere" / "chat.db";
  try {
    ChatDB chat(missing);
    FAIL() << "expected an error";
  } catch (const ChatDBError& error) {
    EXPECT_EQ(error.kind(), ChatDBError::Kind::notReadable);
    EXPECT_EQ(error.what(), "Can't open " + missing.string() + " (no such file)" + accessHint(missing));
  }

  const auto garbage = folder / "garbage.db";
  // Without a valid SQLite header this is no database. SQLite opens a file without looking at its
  // content, so the constructor has to read from it to be able to refuse it.
  std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x');
  try {
    ChatDB chat(garbage);
    FAIL() << "expected an error";
  } catch (const ChatDBError& error) {
    EXPECT_EQ(error.what(),
              "Can't open " + garbage.string() + " (file is not a database)" + accessHint(garbage));
  }
}

TEST(ChatDBOpen, ATruncatedCopyGivesErrorsNotCrashes) {
  ChatDBFixture db;
  for (int i = 0; i < 50; ++i)
    db.add("message number " + std::to_string(i) + std::string(200, 'x'));
  db.writer.reset();
  const std::string whole = readAll(db.path);
  testing::TempFolder folder;
  // The cuts fall at an empty file, which SQLite accepts as an empty database, inside the 100-byte
  // header, right after it, and at three places among the pages. The fifty long messages make the
  // file large enough for the last subtraction.
  for (std::size_t size : {std::size_t{0}, std::size_t{50}, std::size_t{100}, whole.size() / 3,
                           whole.size() / 2, whole.size() - 1000}) {
    SCOPED_TRACE(size);
    const auto path = folder / ("cut" + std::to_string(size) + ".db");
    std::ofstream(path, std::ios::binary) << whole.substr(0, size);
    // Success is allowed too, as a cut may miss what the reads touch. What is required is that a
    // failure arrives as one of the two known exception types.
    try {
      ChatDB chat(path);
      chat.schemaProblems();
      chat.messages({db.chat.rowID}, 0, 100);
    } catch (const ChatDBError& error) {
      EXPECT_EQ(error.kind(), ChatDBError::Kind::notReadable);
    } catch (const DatabaseError& error) {
      EXPECT_NE(std::string(error.what()), "");
    }
  }
}

TEST(ChatDBOpen, ALockedDatabaseFailsTheReadNotTheProgram) {
  ChatDBFixture db;
  db.add("x");
  db.writer.reset();
  ChatDB chat(db.path);
  // The kept connection would keep the holder from locking the file whole.
  chat.release();
  {
    Database holder(db.path);
    holder.write([](Connection& c) { c.execute("PRAGMA locking_mode=EXCLUSIVE"); });
    // Exclusive locking mode takes effect on the next access to the file, so this write obtains
    // the lock. The lock then outlives the transaction and lasts until holder is destroyed at the
    // end of the block.
    holder.write([](Connection& c) { c.execute("UPDATE chat SET is_archived = 0"); });
    try {
      chat.messages({db.chat.rowID}, 0, 10);
      FAIL() << "expected an error";
    } catch (const DatabaseError& error) {
      // The reader has to open the file again after release(), so the lock can stop it while
      // reading (a DatabaseError with code 5) or while opening (a ChatDBError that mentions the
      // lock). Both are accepted.
      EXPECT_EQ(error.primaryCode(), 5) << error.what();  // SQLITE_BUSY
    } catch (const ChatDBError& error) {
      EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
    }
  }
  // The same ChatDB object is used again, so a failed read must not leave it in a state that
  // blocks later ones.
  EXPECT_EQ(chat.messages({db.chat.rowID}, 0, 10).size(), 1u) << "readable again once released";
}

}  // namespace
}  // namespace pavisk
