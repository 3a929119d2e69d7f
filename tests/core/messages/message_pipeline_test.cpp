/*
 * Drives the whole message pipeline against an in-memory store, a hand-set clock and fakes for the
 * engine, the sender and the attachment readers. A batch passes the intake, which ends some
 * messages with just a record; the rest become work for the engine, whose answers go through the
 * outbox to the sender. The tests read back what was left at each stage: processed rows, outbox
 * entries, engine calls and sent texts. The later ones hold attachment reads or engine calls open
 * to check ordering, threads and shutdown. Since the guard remembers texts for five seconds, many
 * tests space their message dates on purpose.
 */
#include "core/messages/message_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/store/app_store.hpp"
#include "support/attachment_file.hpp"
#include "support/core_log.hpp"
#include "fakes/fake_attachment_readers.hpp"
#include "fakes/fake_message_sending.hpp"
#include "fakes/fake_pipeline_engine.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/eventually.hpp"
#include "support/refusals.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::kSigned;

using testing::nyTime;
using Call = testing::FakePipelineEngine::Call;

// One processed-messages row.
struct Processed {
  // The item and the capture flag have defaults, so a message that ended without touching an entry
  // can be written with two values.
  Processed(std::optional<std::string> command, std::optional<std::string> result,
            std::optional<std::string> itemID = std::nullopt, bool captured = false)
      : command(std::move(command)),
        result(std::move(result)),
        itemID(std::move(itemID)),
        captured(captured) {}
  std::optional<std::string> command;
  std::optional<std::string> result;
  std::optional<std::string> itemID;
  bool captured = false;
  bool operator==(const Processed&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failed comparison would show raw bytes.
void PrintTo(const Processed& p, std::ostream* out) {
  *out << "{" << p.command.value_or("(none)") << " | " << p.result.value_or("(none)") << " | "
       << p.itemID.value_or("(none)") << " | " << p.captured << "}";
}

// A row without a command: the message ended in the intake, and the result tells why.
Processed result(std::string text) {
  return Processed(std::nullopt, std::move(text));
}

EngineReply replying(std::string text, std::optional<std::string> itemID = std::nullopt,
                     bool isCapture = false, bool merged = false) {
  return testing::FakePipelineEngine::replying(std::move(text), std::move(itemID), isCapture,
                                               merged);
}

// The shared setup. Confirmations of captures are switched on in the constructor because an unset
// setting counts as off, and most tests judge by the replies. The pipeline holds references to the
// other members, so it is declared after them and is destroyed before them.
class MessagePipelineTest : public ::testing::Test {
 protected:
  MessagePipelineTest() { store->setSetting("capture_replies", "on"); }

  // Built on first use, not with the fixture. That lets a test write rows the constructor reads,
  // such as sent GUIDs, or put a pipeline of its own into the member beforehand.
  MessagePipeline& pipeline() {
    if (!pipeline_) {
      pipeline_ = std::make_unique<MessagePipeline>(*store, engine, sender, &transcriber, &images,
                                                    std::string(LoopGuard::kDefaultMarker), clock,
                                                    testing::newYork());
    }
    return *pipeline_;
  }

  // A message of the self-chat `secondsAgo` before now.
  ChatMessage message(const std::string& guid, std::optional<std::string> text,
                      double secondsAgo = 0) {
    ChatMessage m;
    // Counts up from 100, so the first message of a test has row 101.
    m.rowID = ++rowID;
    m.guid = guid;
    m.text = std::move(text);
    m.isFromMe = true;
    // A negative age dates the message after the clock's present. Tests use this to put equal
    // texts more than five seconds apart without moving the clock: -10 means ten seconds from now.
    m.date = clock.now().adding(-secondsAgo);
    m.chatID = 1;
    return m;
  }
  ChatMessage tapback(const std::string& guid, int type, const std::string& reference) {
    ChatMessage m = message(guid, "Reacted");
    m.associatedMessageType = type;
    m.associatedMessageGUID = reference;
    return m;
  }
  ChatMessage voice(const std::string& guid, const std::string& path, double secondsAgo = 0) {
    // The empty text counts as no text, which is what makes this a voice-only message.
    ChatMessage m = message(guid, "", secondsAgo);
    m.hasAttachments = true;
    m.audioPath = path;
    return m;
  }
  ChatMessage picture(const std::string& guid, std::optional<std::string> caption,
                      std::vector<std::string> paths, double secondsAgo = 0) {
    ChatMessage m = message(guid, std::move(caption), secondsAgo);
    m.hasAttachments = true;
    m.imagePaths = std::move(paths);
    return m;
  }

  // Waits for the batch to be finished, so the records and replies can be examined right after; an
  // exception stored in the future is rethrown here.
  void process(std::vector<ChatMessage> batch) { pipeline().process(std::move(batch)).get(); }

  // Gives nullopt when the message has no row at all, which differs from a row whose command and
  // result are null.
  std::optional<Processed> processed(const std::string& guid) {
    return store->database().read([&](Connection& c) {
      return c.fetchOne(
          "SELECT command, result, item_id, captured FROM processed_messages WHERE guid = ?",
          {guid}, [](const Row& r) {
            return Processed{r.text("command"), r.text("result"), r.text("item_id"),
                             r.boolean("captured").value_or(false)};
          });
    });
  }
  std::vector<OutboxEntry> outbox() {
    return store->database().read([](Connection& c) {
      return c.fetchAll("SELECT * FROM outbox ORDER BY id", {}, AppStore::outboxEntry);
    });
  }
  // What the engine was asked, by kind and text.
  std::vector<std::string> engineCalls() {
    std::vector<std::string> result;
    for (const Call& call : engine.calls())
      result.push_back(call.kind + " " + call.text);
    return result;
  }

  ScopedLogCapture logs;
  testing::ManualClock clock{nyTime(2025, 3, 14, 9, 20)};
  // Takes the clock by reference, so it has to stay below the clock: members are initialised in
  // the order of declaration.
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
  testing::FakePipelineEngine engine;
  testing::FakeMessageSending sender;
  testing::FakeAudioTranscribing transcriber;
  testing::FakeImageReading images;
  int64_t rowID = 100;
  std::unique_ptr<MessagePipeline> pipeline_;
};

// MARK: The intake

TEST_F(MessagePipelineTest, MessagesThatEndInTheIntakeGetOneRecordAndNoReply) {
  // This one has neither text nor caption. The same object is reused at the end with a caption,
  // which changes how it is handled.
  ChatMessage sticker = message("STICKER", "");
  sticker.hasAttachments = true;
  sticker.isSticker = true;
  ChatMessage attachmentOnly = message("FILE", "");
  attachmentOnly.hasAttachments = true;
  struct Case {
    ChatMessage message;
    Processed expected;
  };
  // The rows go through one batch, so they also show that a message ending early does not stop
  // those behind it.
  const Case cases[] = {
      {message("OWN", "📓 typed by hand"), result("own")},
      {message("LEGACY", "◆ Quenbo:\n\nold reply"), result("own")},
      {message("EMPTY", "  \n"), result("empty")},
      {message("NONE", std::nullopt), result("empty")},
      {attachmentOnly, result("attachment only")},
      {sticker, result("sticker ignored")},
      {message("HEALTH", "🏃 8,123 steps · 455 kcal"), Processed("[health]", "health saved")},
      {message("NO NUMBERS", "quenbo health"), Processed("[health]", "health: no numbers")},
      {tapback("LOVE", 2000, "p:0/X"), result("tapback ignored")},
      {tapback("NO TARGET", 2001, "p:0/UNKNOWN"), result("tapback ignored")},
  };
  std::vector<ChatMessage> batch;
  for (const Case& c : cases)
    batch.push_back(c.message);
  process(batch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.guid);
    EXPECT_EQ(processed(c.message.guid), c.expected);
  }
  EXPECT_TRUE(engine.calls().empty());
  EXPECT_TRUE(sender.attempts().empty());
  // "8,123 steps" is stored under the day of the clock with the thousands separator removed. The
  // message without numbers adds no day of its own.
  const auto days = store->healthDays("2025-01-01");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].day, "2025-03-14");
  EXPECT_EQ(days[0].steps, 8123);
  // An own reply that was never awaited is recorded as sent, without item.
  EXPECT_EQ(store->sentInfo("OWN"), (AppStore::SentInfo{"reply", std::nullopt}));

  // A sticker with a caption is handled as a text.
  sticker.guid = "CAPTIONED";
  // The GUID changed along with the text because "STICKER" already has its record and would be
  // skipped.
  sticker.text = "for the fridge";
  process({sticker});
  EXPECT_EQ(engineCalls(), std::vector<std::string>{"handle for the fridge"});
}

TEST_F(MessagePipelineTest, AMessageHandledBeforeIsSkippedWithoutANewRecord) {
  process({message("G1", "buy milk")});
  ChatMessage again = message("G1", "changed text");
  // Row 101 is the one the first "G1" had, so the message returns with the same identity and just
  // another text. The stored command stays "buy milk".
  again.rowID = 101;
  process({again, message("G2", "second")});
  EXPECT_EQ(engineCalls(), (std::vector<std::string>{"handle buy milk", "handle second"}));
  EXPECT_EQ(processed("G1")->command, "buy milk");
}

TEST_F(MessagePipelineTest, RepeatsWithinFiveSecondsAreRecordedAsDuplicates) {
  // The messages lie at -10, -6 and 0 s. B comes 4 s after A and, once trimmed, has the same text,
  // so it is a repeat; C is 10 s after A and outside the five-second window.
  process({message("A", "buy milk", 10), message("B", " buy milk ", 6), message("C", "buy milk")});
  EXPECT_EQ(processed("B"), result("duplicate"));
  EXPECT_EQ(processed("C")->command, "buy milk") << "ten seconds after the first";
  EXPECT_EQ(engine.calls().size(), 2u);
}

TEST_F(MessagePipelineTest, VoiceNotesAreTranscribedAndTheReplyShowsWhatWasHeard) {
  transcriber.answer("/a/1.caf", "buy milk");
  // A typed text takes precedence: the audio path is still set, but the message is no longer
  // voice-only.
  ChatMessage withText = voice("TEXTED", "/a/2.caf");
  withText.text = "typed too";
  process({voice("V1", "/a/1.caf"), withText});
  EXPECT_EQ(transcriber.calls(), std::vector<std::string>{"/a/1.caf"})
      << "a voice note with text is not transcribed";
  EXPECT_EQ(engineCalls(), (std::vector<std::string>{"handle buy milk", "handle typed too"}));
  // The transcript is quoted ahead of the answer, so a misheard note can be noticed from the
  // reply. The stored command is the bare transcript.
  EXPECT_EQ(sender.sent().at(0), kSigned + "🎙 “buy milk”\n\nok: buy milk");
  EXPECT_EQ(processed("V1")->command, "buy milk");

  // The guard saw the transcript: the same words typed at once are a repeat.
  process({message("TYPED", "buy milk")});
  EXPECT_EQ(processed("TYPED"), result("duplicate"));
}

TEST_F(MessagePipelineTest, WithoutATranscriberAVoiceNoteIsAnAttachmentOnly) {
  // Set directly, so process() below uses this pipeline instead of building the usual one with
  // both readers.
  pipeline_ = std::make_unique<MessagePipeline>(*store, engine, sender, nullptr, nullptr, "📓",
                                                clock, testing::newYork());
  process({voice("V", "/a/1.caf")});
  EXPECT_EQ(processed("V"), result("attachment only"));
  EXPECT_TRUE(sender.attempts().empty());
}

TEST_F(MessagePipelineTest, AttachmentFailuresAreAnsweredOnceWithinFiveSeconds) {
  transcriber.fail("/a/1.caf", TranscriptionError::empty());
  const std::string reply =
      kSigned +
      "🎙 Couldn't transcribe that voice message (no speech found). Try again or type it.";
  // The notes lie at -20, -17 and -11 s. V1 is answered, V2 follows 3 s later and stays silent,
  // and V3 is 9 s after V1 and is answered again. Each of the three still gets its record.
  process({voice("V1", "/a/1.caf", 20), voice("V2", "/a/1.caf", 17), voice("V3", "/a/1.caf", 11)});
  for (const char* guid : {"V1", "V2", "V3"})
    EXPECT_EQ(processed(guid), result("voice message: no speech found")) << guid;
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{reply, reply}))
      << "3 s after an answered failure: no reply; 9 s after it: a reply";
  // An entry leaves the outbox once its send succeeds, so nothing may wait here.
  const auto sent = outbox();
  EXPECT_TRUE(sent.empty());

  // The first path fails by this script; the second has no answer set and fails too. Both have to
  // fail before the picture is reported as unreadable.
  images.fail("/p/1.heic", ImageReadError::fileMissing("1.heic"));
  process({picture("P1", std::nullopt, {"/p/1.heic", "/p/2.heic"})});
  EXPECT_EQ(processed("P1"), result("image: image file never arrived (2.heic)"))
      << "the last error counts";
  EXPECT_EQ(sender.sent().back(),
            kSigned +
                "🖼 Couldn't read that image (image file never arrived (2.heic)). Try "
                "sending it again.");
  EXPECT_TRUE(engine.calls().empty());
}

TEST_F(MessagePipelineTest, PicturesGoToTheEngineWithTheirCaption) {
  const SeenImage receipt{"TOTAL 12.50", {"receipt"}, {}, {}};
  images.answer("/p/r.heic", receipt);
  // P2 shows the same file but is dated ten seconds after P1, which keeps it outside the window
  // for repeats.
  process({picture("P1", "receipt", {"/p/r.heic", "/p/missing.heic"}),
           picture("P2", std::nullopt, {"/p/r.heic"}, -10)});
  const auto calls = engine.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "captureImages");
  EXPECT_EQ(calls[0].text, "receipt");
  EXPECT_EQ(calls[0].sourceGUID, "P1");
  EXPECT_EQ(calls[0].images, std::vector<SeenImage>{receipt}) << "the unreadable one is left out";
  EXPECT_EQ(calls[1].text, "");
  EXPECT_EQ(processed("P1")->command, "[image] receipt");
  EXPECT_EQ(processed("P2")->command, "[image]");
  // The path kept for the message is that of the picture that could be read.
  EXPECT_EQ(store->sourceImagePath("P1"), "/p/r.heic");

  // The same picture again within 5 s is a repeat; failed pictures with a
  // caption leave the caption, handled as text.
  process({picture("P3", std::nullopt, {"/p/r.heic"}, -12),
           picture("P4", "🏃 900 steps", {"/p/missing.heic"})});
  // P2 was dated 10 s ahead and P3 12 s, so the two are 2 s apart. P4 lost its picture, and its
  // caption went the way of a typed health message, past the engine.
  EXPECT_EQ(processed("P3"), result("duplicate"));
  EXPECT_EQ(processed("P4"), Processed("[health]", "health saved"));
  EXPECT_EQ(engine.calls().size(), 2u);
  // The fingerprint joins the text, the labels and the links with bars; it stands in for a text
  // when pictures are compared. An empty reading gives "🖼 ||" for any picture, which is why the
  // test after this one needs more than the fingerprint.
  const SeenImage seen{"abc", {"a", "b"}, {*Url::parse("https://x.test/")}, {"code"}};
  EXPECT_EQ(seen.fingerprint(), "🖼 abc|a,b|https://x.test/") << "codes take no part";
  EXPECT_EQ(SeenImage{}.fingerprint(), "🖼 ||");
}

TEST_F(MessagePipelineTest, PicturesWithNothingReadAreRepeatsOnlyWhenTheirBytesAreTheSame) {
  // Nothing is read or recognised in any of them (no text, no labels): two
  // different photos a second apart are two messages; the same photo sent
  // again is a repeat, though Messages keeps each copy in a file of its own.
  testing::TempFolder files;
  // Writes a file and scripts an empty reading for it, so the photos differ in their bytes and
  // paths alone. The lengths passed with the bytes count the two escaped ones: 2 + 8 for the
  // beach, 2 + 9 for the forest.
  const auto photo = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(files / name, std::ios::binary) << bytes;
    images.answer((files / name).string(), SeenImage{});
    return (files / name).string();
  };
  const std::string beach = photo("IMG_0001.jpeg", std::string("\xFF\xD8 a beach", 10));
  const std::string forest = photo("IMG_0002.jpeg", std::string("\xFF\xD8 a forest", 11));
  const std::string beachAgain = photo("IMG_0003.jpeg", std::string("\xFF\xD8 a beach", 10));
  // One second lies between neighbours, and BEACH AGAIN is 2 s after BEACH, so the window covers
  // all three and the verdict rests on the bytes.
  process({picture("BEACH", std::nullopt, {beach}, 3), picture("FOREST", std::nullopt, {forest}, 2),
           picture("BEACH AGAIN", std::nullopt, {beachAgain}, 1)});
  EXPECT_EQ(processed("FOREST")->command, "[image]") << "another photo, a second later";
  EXPECT_EQ(processed("BEACH AGAIN"), result("duplicate")) << "the same bytes";
  const auto calls = engine.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].sourceGUID, "BEACH");
  EXPECT_EQ(calls[1].sourceGUID, "FOREST");

  // A file that cannot be read is told apart by its path.
  images.answer("/p/gone-1.heic", SeenImage{});
  images.answer("/p/gone-2.heic", SeenImage{});
  // One second apart and equally empty, with no file to take bytes from. Both reach the engine,
  // which brings the count from two to four.
  process({picture("GONE 1", std::nullopt, {"/p/gone-1.heic"}, -10),
           picture("GONE 2", std::nullopt, {"/p/gone-2.heic"}, -11)});
  EXPECT_EQ(engine.calls().size(), 4u);
}

// MARK: Replies that come back, tapbacks and inline replies

TEST_F(MessagePipelineTest, AnEchoedReplyIsRecordedWithWhatItWasAbout) {
  // The third argument marks the answer as a capture and "X" names its entry; both travel with the
  // reply through the outbox.
  engine.script([](const Call& call) { return replying("Saved “" + call.text + "”.", "X", true); });
  process({message("G1", "buy milk")});
  ASSERT_EQ(sender.sent(), std::vector<std::string>{kSigned + "Saved “buy milk”."});
  // The echo, as the reader gives it back: trimmed.
  process({message("ECHO", "📓 Quenbo:\n\nSaved “buy milk”.")});
  EXPECT_EQ(processed("ECHO"), result("own"));
  // The kind and the entry come from the reply that was awaited. The echo itself carries just the
  // text.
  EXPECT_EQ(store->sentInfo("ECHO"), (AppStore::SentInfo{"capture", "X"}));
  EXPECT_EQ(processed("G1"), Processed("buy milk", "Saved “buy milk”.", "X", true));

  // Reactions to the reply act on its entry.
  engine.script(nullptr);
  // A dislike becomes an undo of the capture, an emphasis marks the entry important, and a like is
  // passed on as the text "done" aimed at the entry. The counts below start at one because the
  // first call was "buy milk".
  process({tapback("DISLIKE", 2002, "p:0/ECHO"), tapback("LIKE", 2001, "bp:ECHO"),
           tapback("EMPHASIS", 2004, "p:0/ECHO")});
  const auto calls = engine.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], Call::tapback(TapbackAction::undoCapture, "X"));
  EXPECT_EQ(calls[2], Call::handle("done", "LIKE", "X"));
  EXPECT_EQ(calls[3], Call::tapback(TapbackAction::important, "X"));
  EXPECT_EQ(processed("DISLIKE")->command, "👎 undo");
  EXPECT_EQ(processed("EMPHASIS")->command, "‼️ important");
}

// The change a capture's reply confirms goes with the reply into the outbox,
// is recorded when the reply comes back, and goes with a dislike on it to
// the engine; a reply recorded without one (an earlier release's) gives
// none.
TEST_F(MessagePipelineTest, ADislikeCarriesTheChangeItsReplyConfirms) {
  engine.script([](const Call&) {
    EngineReply reply = replying("Saved it.", "X", true);
    // An arbitrary number that can be followed from the answer to the sent record and on to the
    // undo.
    reply.change = 7;
    return reply;
  });
  process({message("G1", "buy milk")});
  ASSERT_EQ(sender.sent(), std::vector<std::string>{kSigned + "Saved it."});
  process({message("ECHO", "📓 Quenbo:\n\nSaved it.")});
  EXPECT_EQ(store->sentInfo("ECHO"), (AppStore::SentInfo{"capture", "X", 7}));

  engine.script(nullptr);
  store->recordSent("EARLIER", "capture", "Y", clock.now());
  process({tapback("DISLIKE", 2002, "p:0/ECHO"), tapback("DISLIKE2", 2002, "p:0/EARLIER")});
  // Call 0 is the original message. The undo for "EARLIER" is compared with a call built without a
  // change, since its record has none.
  const auto calls = engine.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], Call::tapback(TapbackAction::undoCapture, "X", 7));
  EXPECT_EQ(calls[2], Call::tapback(TapbackAction::undoCapture, "Y"));
}

TEST_F(MessagePipelineTest, TapbacksAndInlineRepliesAreAimedAtTheirEntry) {
  store->recordSent("R-CAPTURE", "capture", "X", clock.now());
  store->recordSent("R-MERGE", "merge", "M", clock.now());
  store->recordSent("R-PLAIN", "reply", std::nullopt, clock.now());
  store->recordSent("R-REPLY-ITEM", "reply", "Z", clock.now());
  store->recordProcessed(1, "MINE", clock.now(), "buy milk", "Saved", "Y", true);
  // R-PLAIN exists twice on purpose: as a sent reply without an entry and as a processed message
  // with entry W. T7 shows that the lookup goes on to the processed row when the sent one names no
  // entry.
  store->recordProcessed(2, "R-PLAIN", clock.now(), "x", "Saved", "W", true);
  struct Case {
    ChatMessage message;
    std::optional<std::string> text;  // the work's text; none: no work
    std::optional<std::string> replyTo;
    std::optional<TapbackAction> action;
  };
  // The originator of an inline reply is taken as a bare GUID. IN3 has a "p:0/" in front, so it
  // finds no entry; its text is still work, just without a target.
  ChatMessage inlineReply = message("IN1", "also eggs");
  inlineReply.threadOriginatorGUID = "R-CAPTURE";
  ChatMessage inlineOwn = message("IN2", "tomorrow instead");
  inlineOwn.threadOriginatorGUID = "MINE";
  ChatMessage inlineUnknown = message("IN3", "hm");
  inlineUnknown.threadOriginatorGUID = "p:0/R-CAPTURE";
  // A dislike is work only where there is something to undo, a sent capture or merge: T3 (a plain
  // reply) and T4 (the user's own message) give none, though an emphasis on the same targets does.
  // The types 2003 and 3001 give no work either.
  const Case cases[] = {
      {tapback("T1", 2002, "p:0/R-CAPTURE"), "👎 undo", "X", TapbackAction::undoCapture},
      {tapback("T2", 2002, "p:0/R-MERGE"), "👎 undo", "M", TapbackAction::undoMerge},
      {tapback("T3", 2002, "p:0/R-REPLY-ITEM"), std::nullopt, std::nullopt, std::nullopt},
      {tapback("T4", 2002, "p:0/MINE"), std::nullopt, std::nullopt, std::nullopt},
      {tapback("T5", 2004, "p:0/MINE"), "‼️ important", "Y", TapbackAction::important},
      {tapback("T6", 2001, "p:0/MINE"), "done", "Y", std::nullopt},
      {tapback("T7", 2001, "p:0/R-PLAIN"), "done", "W", std::nullopt},
      {tapback("T8", 2003, "p:0/R-CAPTURE"), std::nullopt, std::nullopt, std::nullopt},
      {tapback("T9", 3001, "p:0/R-CAPTURE"), std::nullopt, std::nullopt, std::nullopt},
      {tapback("T10", 2004, "bp:R-REPLY-ITEM"), "‼️ important", "Z", TapbackAction::important},
      {tapback("T11", 2001, "R-CAPTURE"), "done", "X", std::nullopt},
      {inlineReply, "also eggs", "X", std::nullopt},
      {inlineOwn, "tomorrow instead", "Y", std::nullopt},
      {inlineUnknown, "hm", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.guid);
    // Calls the step that builds the work directly, so aiming can be checked without the engine
    // running anything.
    const auto work = pipeline().makeWork(c.message);
    ASSERT_EQ(work.has_value(), c.text.has_value());
    if (!work)
      continue;
    EXPECT_EQ(work->text, *c.text);
    EXPECT_EQ(work->replyToItemID, c.replyTo);
    EXPECT_EQ(work->action, c.action);
    EXPECT_EQ(work->message, c.message);
  }
  // A tapback type without any reference has no target to look up, so it ends without work.
  ChatMessage noTarget = message("T0", "x");
  noTarget.associatedMessageType = 2001;
  EXPECT_EQ(pipeline().makeWork(noTarget), std::nullopt);
}

// MARK: Replies

TEST_F(MessagePipelineTest, CaptureConfirmationsGoOutOnlyWhenTurnedOn) {
  // The texts select the kind of answer: a repeated save, an addition to an existing entry, an
  // answer with no text, and by default a new entry.
  engine.script([](const Call& call) {
    if (call.text == "again")
      return replying("Already saved.", "X", true);
    if (call.text == "follow up")
      return replying("Added.", "M", true, true);
    if (call.text == "quiet")
      return EngineReply{};
    return replying("Saved.", "X", true);
  });
  struct Case {
    std::optional<std::string> setting;
    std::string text;
    bool sent;
    bool captured;
    std::string kind;
  };
  // The setting is compared exactly, so "On" and an unset value both count as off. The record of a
  // capture is marked even if its confirmation is withheld. "Already saved." obeys the setting
  // like a capture, yet its message is not marked as captured.
  const Case cases[] = {
      {"on", "new", true, true, "capture"},     {"off", "new", false, true, ""},
      {"On", "new", false, true, ""},           {std::nullopt, "new", false, true, ""},
      {"on", "again", true, false, "capture"},  {"off", "again", false, false, ""},
      {"on", "follow up", true, true, "merge"}, {"on", "quiet", false, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(none)") + " " + c.text);
    store->setSetting("capture_replies", c.setting);
    const std::string guid = "G" + std::to_string(n++);
    std::vector<std::string> kinds;
    // Looks into the outbox at the moment of sending: the entry is still there then and is gone
    // once the send succeeds.
    sender.onSend = [&] { kinds.push_back(outbox().front().kind); };
    const std::size_t before = sender.sent().size();
    // The counter has already moved on, so the messages are dated 10, 20, 30 s ahead and so on.
    // The repeated "new" is thus never within five seconds of the last one.
    process({message(guid, c.text, -10.0 * n)});
    EXPECT_EQ(sender.sent().size() - before, c.sent ? 1u : 0u);
    EXPECT_EQ(kinds, c.sent ? std::vector<std::string>{c.kind} : std::vector<std::string>{});
    EXPECT_EQ(processed(guid)->captured, c.captured);
  }
}

TEST_F(MessagePipelineTest, ALongAnswerArrivesAsAtMostTwoPages) {
  // A line is 99 characters, and the break between two lines brings it to 100. The letter changes
  // with the line, so the lines can be told apart.
  const auto lines = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += (i ? "\n" : "") + std::string(99, 'a' + static_cast<char>(i % 26));
    return text;
  };
  struct Case {
    int lines;  // 100 characters each: 15 to a page
    std::size_t pages;
    bool secondSaysMore;
  };
  // At 15 lines to a page, 10 lines fit on one, 25 make 15 + 10, and 40 make 15 + 15 with 10 left
  // over for "(more)".
  const Case cases[] = {{10, 1, false}, {25, 2, false}, {40, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    engine.script([&](const Call&) { return replying(lines(c.lines), "I"); });
    std::vector<OutboxEntry> queued;
    sender.onSend = [&] { queued.push_back(outbox().front()); };
    process({message("L" + std::to_string(c.lines), "list", -10.0 * c.lines)});
    ASSERT_EQ(queued.size(), c.pages);
    EXPECT_EQ(queued[0].itemID, "I");
    // The second page follows unasked, so the first one offers nothing.
    EXPECT_FALSE(queued[0].body.ends_with("(more)"));
    // A full page holds 15 × 100 - 1 = 1499 characters after the signature, as no line break
    // follows its last line.
    EXPECT_EQ(queued[0].body.size(), kSigned.size() + std::min(c.lines, 15) * 100 - 1);
    if (c.pages == 2) {
      // Just the first page names the entry, so a reaction to the second finds none through its
      // reply.
      EXPECT_EQ(queued[1].itemID, std::nullopt);
      EXPECT_TRUE(queued[1].body.starts_with(kSigned));
      EXPECT_EQ(queued[1].body.ends_with("\n(more)"), c.secondSaysMore);
      // The remainder is handed to the engine for a later "more". With 25 lines nothing remains,
      // and nothing is kept.
      EXPECT_EQ(engine.keptPages().size(), c.secondSaysMore ? 1u : 0u);
    }
  }
}

TEST_F(MessagePipelineTest, AnAnswerThatIsSignedAlreadyIsQueuedUnchanged) {
  engine.script([](const Call&) { return replying("📓 signed"); });
  process({message("G", "x")});
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"📓 signed"});
}

// MARK: Late batches

TEST_F(MessagePipelineTest, ALateBatchIsAnsweredWithOneSummary) {
  // With confirmations switched off, "empty" and "capture" both yield no reply, one for lack of
  // text and the other because of the setting.
  engine.script([](const Call& call) {
    if (call.text == "empty")
      return EngineReply{};
    if (call.text == "capture")
      return replying("Saved.", "X", true);
    return replying("Answer to " + call.text + "\nsecond line");
  });
  store->setSetting("capture_replies", "off");
  struct Case {
    std::vector<double> ages;  // seconds before now, oldest first
    std::vector<std::string> texts;
    std::vector<std::string> sent;
  };
  // Each batch is handled at 9:20 on a day of its own.
  const Case cases[] = {
      {{600}, {"alone"}, {kSigned + "Answer to alone\nsecond line"}},
      {{120, 60},
       {"first", "second"},
       {kSigned + "Answer to first\nsecond line", kSigned + "Answer to second\nsecond line"}},
      {{121, 60},
       {"first", "second"},
       {kSigned +
        "Caught up on 2 messages from 9:17–9:19.\n• Answer to first\n  second line\n• Answer to "
        "second\n  second line"}},
      {{900, 600, 300},
       {"one", "empty", "capture"},
       {kSigned + "Caught up on 3 messages from 9:05–9:15.\n• Answer to one\n  second line"}},
      {{300, 290},
       {"a", "b"},
       {kSigned + "Caught up on 2 messages at 9:15.\n• Answer to a\n  second line\n• Answer to "
                  "b\n  second line"}},
      {{300, 290}, {"empty", "capture"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // The day between batches also keeps "first" and "second" from counting as repeats of the
    // batch before.
    clock.set(nyTime(2025, 3, 14 + n, 9, 20));
    std::vector<ChatMessage> batch;
    for (std::size_t i = 0; i < c.ages.size(); ++i)
      batch.push_back(
          message("B" + std::to_string(n) + "-" + std::to_string(i), c.texts[i], c.ages[i]));
    const std::size_t before = sender.sent().size();
    process(batch);
    const auto sent = sender.sent();
    EXPECT_EQ(
        std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
        c.sent);
    ++n;
  }
  EXPECT_EQ(pipeline().status().get().lastHandled, clock.now());
}

TEST_F(MessagePipelineTest, SummaryTimesUseATwelveHourClockWithoutLeadingZero) {
  struct Case {
    int firstHour, firstMinute, lastHour, lastMinute;
    std::string span;
  };
  // 13:05 is written as 1:05, and equal minutes shrink to "at". At three in the afternoon both
  // pairs are old enough for a summary.
  const Case cases[] = {{11, 58, 12, 3, "from 11:58–12:03"}, {13, 5, 13, 5, "at 1:05"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span);
    clock.set(nyTime(2025, 3, 14, 15, 0));
    ChatMessage first = message("F" + c.span, "a");
    first.date = nyTime(2025, 3, 14, c.firstHour, c.firstMinute);
    ChatMessage last = message("L" + c.span, "b");
    last.date = nyTime(2025, 3, 14, c.lastHour, c.lastMinute);
    process({first, last});
    EXPECT_TRUE(
        sender.sent().back().starts_with(kSigned + "Caught up on 2 messages " + c.span + ".\n"))
        << sender.sent().back();
  }
}

TEST_F(MessagePipelineTest, OnlyTheSummarysLastLineOffersMore) {
  // Each paged answer replaces the pages the engine keeps, so "(more)" can
  // only fetch the rest of the last one.
  std::string longText;
  for (int i = 0; i < 20; ++i)
    longText += std::string(99, 'x') + "\n";
  // The long answers carry their own text as first line, so the summary shows which one a bullet
  // belongs to.
  engine.script([&](const Call& call) {
    if (call.text == "short")
      return replying("fine");
    return replying(call.text + "\n" + longText);
  });
  // Joins what one batch sent, with a separator after each page, so that a search covers the pages
  // together and the end of the last page can be recognised.
  const auto summary = [&](std::vector<ChatMessage> batch) {
    const std::size_t before = sender.sent().size();
    process(std::move(batch));
    std::string pages;
    for (std::size_t i = before; i < sender.sent().size(); ++i)
      pages += sender.sent()[i] + "\n---\n";
    return pages;
  };
  const std::string first = summary({message("A", "first", 600), message("B", "second", 500)});
  // Both answers are too long to show in full, yet the offer appears once, after the second. It
  // has the two-space indent of a bullet's continuation lines.
  EXPECT_NE(first.find("(more)"), std::string::npos);
  EXPECT_EQ(first.find("(more)"), first.rfind("(more)")) << "once";
  EXPECT_TRUE(first.ends_with("\n  (more)\n---\n"));

  const std::string second = summary({message("C", "third", 400), message("D", "short", 300)});
  EXPECT_NE(second.find("• third"), std::string::npos);
  EXPECT_EQ(second.find("(more)"), std::string::npos) << "the last answer kept no pages";
}

// MARK: Failures

TEST_F(MessagePipelineTest, AnUnwritableOutboxLosesTheRepliesButNotTheRecords) {
  // From here on the outbox takes no new rows, while the table of processed messages still does.
  testing::refuseInserts(*store, "outbox");
  process({message("G1", "one"), message("G2", "two")});
  EXPECT_EQ(processed("G1")->command, "one");
  EXPECT_EQ(processed("G2")->command, "two");
  EXPECT_TRUE(sender.attempts().empty());
  // The same error shows in both places a caller may ask: the state of the outbox and the state of
  // the pipeline.
  EXPECT_EQ(pipeline().outboxStatus().get().error,
            "Couldn't queue a reply: the app database isn't writable.");
  EXPECT_EQ(pipeline().status().get().lastSendError,
            "Couldn't queue a reply: the app database isn't writable.");
}

TEST_F(MessagePipelineTest, AReplyIsQueuedWithTheRecordOfItsMessage) {
  // The send fails: the reply waits in the outbox, and the message counts as
  // handled already, so a restart sends the reply and handles nothing again.
  sender.failAlways("Messages is not running");
  process({message("G1", "buy milk")});
  EXPECT_TRUE(store->isProcessed("G1"));
  const auto waiting = outbox();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].body, kSigned + "ok: buy milk");
  // One failed try is counted, and the entry stays for a later one.
  EXPECT_EQ(waiting[0].attempts, 1);
}

TEST_F(MessagePipelineTest, TheSentGUIDsOfTheLastWeekAreOwnReplies) {
  // A week is 604800 s, so the two rows lie one second inside and one second outside it. They are
  // written before the first call of pipeline(), whose constructor loads them.
  store->recordSent("RECENT", "reply", std::nullopt, clock.now().adding(-604799));
  store->recordSent("OLD", "reply", std::nullopt, clock.now().adding(-604801));
  process({message("RECENT", "hello"), message("OLD", "hello again")});
  EXPECT_EQ(processed("RECENT"), result("own"));
  EXPECT_EQ(processed("OLD")->command, "hello again");

  // With the table gone the constructor throws. It does not start with an empty list, which would
  // let own replies pass as new messages.
  store->database().write([](Connection& c) { c.execute("DROP TABLE sent_messages"); });
  EXPECT_THROW(
      MessagePipeline(*store, engine, sender, nullptr, nullptr, "📓", clock, testing::newYork()),
      DatabaseError);
}

TEST_F(MessagePipelineTest, AlertsAreSignedQueuedAndSentThroughTheSameOutbox) {
  // The alert arrives unsigned and is signed on the way. Its echo is then matched like that of a
  // reply, and the kind "alert" and the entry end up in the sent record.
  pipeline().send("Due now: call mom", "X", "alert").get();
  EXPECT_EQ(sender.sent(), std::vector<std::string>{kSigned + "Due now: call mom"});
  process({message("ECHO", kSigned + "Due now: call mom")});
  EXPECT_EQ(store->sentInfo("ECHO"), (AppStore::SentInfo{"alert", "X"}));
  EXPECT_EQ(pipeline().outboxStatus().get(), (ReplyOutbox::Status{0, std::nullopt, std::nullopt}));
}

// MARK: Whose thread handles a batch

TEST_F(MessagePipelineTest, AnIdlePipelineHandlesATextBatchOnTheCallersThreadElseItWaitsItsTurn) {
  // Guards the map below, because the engine's script runs on whichever thread handles the batch.
  std::mutex mutex;
  std::map<std::string, std::thread::id> engineThreads;
  // The two promises fix the order: the first tells the test that the engine is inside "first",
  // the second lets the engine go on. No sleeping is needed.
  std::promise<void> firstInEngine;
  std::promise<void> releaseFirst;
  const std::shared_future<void> released = releaseFirst.get_future().share();
  engine.script([&](const Call& call) {
    {
      std::lock_guard lock(mutex);
      engineThreads[call.text] = std::this_thread::get_id();
    }
    if (call.text == "first") {
      firstInEngine.set_value();
      released.wait();
    }
    return replying("ok: " + call.text);
  });
  const auto threadOf = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    return engineThreads[text];
  };

  // Idle: handled here, replied to and done before process() returns.
  bool done = false;
  // A plain bool is enough, since the callback runs on this same thread before process() returns.
  pipeline().process({message("T0", "zero")}, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(threadOf("zero"), std::this_thread::get_id());
  EXPECT_EQ(sender.sent(), std::vector<std::string>{kSigned + "ok: zero"});

  // Busy with a batch another thread brought: the next batch is queued and
  // process() returns at once; it is handled after that batch.
  std::thread bringer([&] { pipeline().process({message("T1", "first")}).get(); });
  // Read before the join, because a joined thread reports an empty id.
  const std::thread::id bringerThread = bringer.get_id();
  firstInEngine.get_future().wait();
  std::promise<void> secondDone;
  pipeline().process({message("T2", "second")}, [&] { secondDone.set_value(); });
  // "first" is still blocked inside the engine here, so "second" cannot have been started by
  // process().
  EXPECT_EQ(engineCalls(), (std::vector<std::string>{"handle zero", "handle first"}));
  releaseFirst.set_value();
  bringer.join();
  secondDone.get_future().wait();
  EXPECT_EQ(threadOf("first"), bringerThread);
  // Neither the caller that queued the batch nor the thread that was busy takes it over; it runs
  // on a third one.
  EXPECT_NE(threadOf("second"), std::this_thread::get_id());
  EXPECT_NE(threadOf("second"), bringerThread);
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{kSigned + "ok: zero", kSigned + "ok: first",
                                                     kSigned + "ok: second"}));
}

TEST_F(MessagePipelineTest, TheEnginesNoticesWaitUntilTheBatchIsAnswered) {
  // Both lists are filled from inside the batch, one at each send and one at each engine call, so
  // they show the hold while it lasts and not just its state afterwards.
  std::vector<bool> heldAtSend;
  sender.onSend = [&] { heldAtSend.push_back(engine.noticesHeld()); };
  std::vector<bool> heldAtCall;
  engine.script([&](const Call& call) {
    heldAtCall.push_back(engine.noticesHeld());
    return replying("ok: " + call.text);
  });
  process({message("A", "first"), message("B", "second")});
  EXPECT_EQ(heldAtCall, (std::vector<bool>{true, true}));
  EXPECT_EQ(heldAtSend, (std::vector<bool>{true, true})) << "held until the replies went out";
  // process() waited for the end of the batch, so the hold has to be over by now.
  EXPECT_FALSE(engine.noticesHeld());
  // A batch whose reply cannot be sent gives them too.
  sender.failAlways("Messages is offline");
  process({message("C", "third")});
  EXPECT_EQ(heldAtCall.size(), 3u);
  EXPECT_FALSE(engine.noticesHeld());
}

// MARK: Calls while attachments are read

// Whether the future became ready; a call that waits for a held read would
// not, and the test releases the read before failing.
template <class T>
bool readyInTime(std::future<T>& future) {
  // The wait has a limit, so a call that hangs becomes a failed check and the test can go on to
  // release what it holds.
  return future.wait_for(testing::kPatience) == std::future_status::ready;
}

TEST_F(MessagePipelineTest, OtherCallsRunWhileAttachmentsAreReadAndRepliesKeepMessageOrder) {
  // Held reads block in the fakes until the test releases them; that lets it look at the pipeline
  // while both batches are half done.
  transcriber.answer("/a/1.caf", "buy milk");
  transcriber.hold("/a/1.caf");
  SeenImage receipt;
  receipt.text = "TOTAL 12.50";
  images.answer("/a/receipt.jpg", receipt);
  images.hold("/a/receipt.jpg");
  // A threshold of an hour rules out a summary, so every message here gets an answer of its own
  // whose position can be checked.
  pipeline().setBacklogThreshold(3600).get();
  auto first = pipeline().process({message("T1", "first"), voice("V2", "/a/1.caf"),
                                   message("T3", "third")});
  auto second = pipeline().process({picture("P4", std::nullopt, {"/a/receipt.jpg"}),
                                    message("T5", "fifth")});
  // The attachments of both batches are read side by side; what came before
  // the voice note is answered meanwhile (on whichever thread took the
  // pipeline's turn).
  ASSERT_TRUE(transcriber.waitUntilHeld("/a/1.caf"));
  ASSERT_TRUE(images.waitUntilHeld("/a/receipt.jpg"));
  // Polled, because "first" may be answered on another thread after process() has returned.
  ASSERT_TRUE(testing::eventually([&] { return !sender.sent().empty(); }));
  EXPECT_EQ(sender.sent(), std::vector<std::string>{kSigned + "ok: first"});

  // While they are read: an alert goes out, the outbox is drained and
  // tells its status.
  auto alert = pipeline().send("Due now: water the plants", std::nullopt, "alert");
  auto drained = pipeline().drainOutbox();
  auto status = pipeline().outboxStatus();
  // The three results are collected before they are judged. The alert overtakes the voice note's
  // answer, as it is no part of the batches and does not have to keep their order.
  const bool alertSent = readyInTime(alert);
  const bool drainDone = readyInTime(drained);
  const bool statusDone = readyInTime(status);
  EXPECT_TRUE(alertSent && drainDone && statusDone) << "a call waited for the reads";
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{kSigned + "ok: first",
                                                     kSigned + "Due now: water the plants"}));

  // The picture, read first, waits for the voice note before it.
  images.release("/a/receipt.jpg");
  // Asked after the picture was released: if its batch blocked the queue while waiting for the
  // voice note, this call would not return in time.
  auto during = pipeline().outboxStatus();
  EXPECT_TRUE(readyInTime(during)) << "a call waited for the voice note";
  transcriber.release("/a/1.caf");
  ASSERT_TRUE(readyInTime(first));
  ASSERT_TRUE(readyInTime(second));

  // "captureImages " ends in a space because the picture has no caption and the text after the
  // kind is empty.
  EXPECT_EQ(engineCalls(), (std::vector<std::string>{"handle first", "handle buy milk",
                                                     "handle third", "captureImages ",
                                                     "handle fifth"}));
  const auto sent = sender.sent();
  // Six sends: the first text, the alert, the voice note, the third text, the picture and the
  // fifth text. So the answers follow message order even though the picture was read before the
  // voice note.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[2], kSigned + "🎙 “buy milk”\n\nok: buy milk");
  EXPECT_EQ(sent[3], kSigned + "ok: third");
  EXPECT_EQ(sent[5], kSigned + "ok: fifth");
}

TEST_F(MessagePipelineTest, ABatchWithNothingToReadWaitsForTheBatchesBeingRead) {
  transcriber.answer("/a/2.caf", "call the plumber");
  transcriber.hold("/a/2.caf");
  pipeline().setBacklogThreshold(3600).get();
  auto voiced = pipeline().process({voice("V1", "/a/2.caf")});
  ASSERT_TRUE(transcriber.waitUntilHeld("/a/2.caf"));
  std::promise<void> handled;
  // No attachment here, so the batch could be handled at once; it still has to stay behind the
  // older voice note.
  pipeline().process({message("T2", "after the voice note")}, [&] { handled.set_value(); });
  auto later = handled.get_future();
  // Anything that runs on the pipeline's queue now comes after the text
  // batch, if that one did not wait.
  auto status = pipeline().outboxStatus();
  ASSERT_TRUE(readyInTime(status));
  EXPECT_TRUE(engine.calls().empty()) << "the text went ahead of the voice note";
  transcriber.release("/a/2.caf");
  ASSERT_TRUE(readyInTime(voiced));
  ASSERT_TRUE(readyInTime(later));
  EXPECT_EQ(engineCalls(), (std::vector<std::string>{"handle call the plumber",
                                                     "handle after the voice note"}));
  // With nothing being read, a text batch is handled and its callback runs.
  std::promise<void> next;
  pipeline().process({message("T3", "third")}, [&] { next.set_value(); });
  auto third = next.get_future();
  ASSERT_TRUE(readyInTime(third));
  EXPECT_EQ(engineCalls().back(), "handle third");
}

// Pictures whose files never arrive: each read waits 30 s on the clock for
// its file, as the vision reader does (a stop ends the wait), and fails.
class NeverArrivingPictures final : public ImageReading {
 public:
  explicit NeverArrivingPictures(Clock& clock) : clock_(clock) {}
  SeenImage read(const std::filesystem::path& imageFile, std::stop_token stop) override {
    // The wait is false when the 30 s have passed or a stop was requested. The time is that of the
    // given clock, so under a manual clock it ends by moving the clock or by the stop.
    if (!AttachmentFile::waitUntilComplete(imageFile, 30, clock_, std::move(stop)))
      throw ImageReadError::fileMissing(imageFile.filename().string());
    return {};
  }

 private:
  Clock& clock_;
};

TEST_F(MessagePipelineTest, AttachmentsThatNeverArriveAreEachAnsweredAfterTheirOwnWait) {
  // Three pictures whose files never arrive, sent at 0, 7 and 16 s, then a
  // text at 20 s. Whether the watcher hands each on as it comes or the last
  // two in one batch, the files are waited for side by side: each notice
  // goes out 30 s after its picture's read began, in order, the text after
  // them, and the watcher goes on at once.
  struct NeverArrivingCase {
    const char* name;
    std::vector<std::vector<std::size_t>> batches;  // of the messages below
    std::vector<double> sentAt;                     // seconds after the first picture
  };
  // A read begins when its batch is handed over. Singly that is at 0, 7 and 16 s, so the notices
  // are due at 30, 37 and 46. Batched, the second picture is handed over at 16 along with the
  // third, so both are due at 46. The text from 20 s waits for the last notice in either case.
  const std::vector<NeverArrivingCase> cases = {
      {"each picture a batch of its own", {{0}, {1}, {2}, {3}}, {30, 37, 46, 46}},
      {"the last two pictures in one batch", {{0}, {1, 2}, {3}}, {30, 46, 46, 46}},
  };
  const std::vector<double> messageTimes = {0, 7, 16, 20};
  const std::vector<std::string> files = {"IMG_0001.heic", "IMG_0002.heic", "IMG_0003.heic"};
  const auto notice = [](const std::string& name) {
    return kSigned + "🖼 Couldn't read that image (image file never arrived (" + name +
           ")). Try sending it again.";
  };

  NeverArrivingPictures never(clock);
  for (const NeverArrivingCase& arrangement : cases) {
    SCOPED_TRACE(arrangement.name);
    clock.advance(600);
    const Date start = clock.now();
    const auto elapsed = [&] { return clock.now().secondsSince(start); };
    // The sender is shared by both arrangements, so the replies of this one are counted from here.
    const std::size_t sentBefore = sender.sent().size();
    // When each reply went out (on the pipeline's threads; declared before
    // the pipeline, which may still send while it goes).
    std::mutex sentAtMutex;
    std::vector<double> sentAt;
    sender.onSend = [&] {
      std::lock_guard lock(sentAtMutex);
      sentAt.push_back(elapsed());
    };
    MessagePipeline late(*store, engine, sender, &transcriber, &never,
                         std::string(LoopGuard::kDefaultMarker), clock, testing::newYork());
    const auto sendTimes = [&] {
      std::lock_guard lock(sentAtMutex);
      return sentAt;
    };
    // Includes the arrangement's name, because the store is shared as well: a GUID used before
    // would be skipped as handled.
    const auto guid = [&](std::size_t i) {
      return std::string(arrangement.name) + " " + std::to_string(i);
    };

    // The clock moves to `at` once each picture still read waits for its
    // file, blocked on a poll that this move ends: a read that began late,
    // or that has not yet taken its next poll, would miss the move.
    int reading = 0;
    const auto moveTo = [&](double at) {
      if (reading > 0)
        clock.awaitWaitersBy(reading, start.adding(at));
      clock.advance(at - elapsed());
    };

    std::size_t taken = 0;
    for (const std::vector<std::size_t>& batch : arrangement.batches) {
      // A batch is handed over when its last message was sent: {1, 2} at 16 s, which makes message
      // 1 then 16 - 7 = 9 s old.
      const double at = messageTimes[batch.back()];
      if (at > elapsed())
        moveTo(at);
      std::vector<ChatMessage> messages;
      for (const std::size_t i : batch) {
        if (i < files.size()) {
          messages.push_back(
              picture(guid(i), std::nullopt, {"/missing/" + files[i]}, at - messageTimes[i]));
          ++reading;
        } else {
          messages.push_back(message(guid(i), "call mum", at - messageTimes[i]));
        }
      }
      // The callback tells that the batch was taken, not that it was answered, so the count is
      // complete while no reply has gone out yet.
      late.take(std::move(messages), [&] { ++taken; });
    }
    EXPECT_EQ(taken, arrangement.batches.size()) << "the watcher went on at once";
    EXPECT_TRUE(sendTimes().empty());

    // The clock moves from one limit to the next; each time the notices due
    // by then go out, and no other.
    for (const double limit :
         std::set<double>(arrangement.sentAt.begin(), arrangement.sentAt.end())) {
      moveTo(limit);
      const auto due = static_cast<std::size_t>(
          std::count_if(arrangement.sentAt.begin(), arrangement.sentAt.end(),
                        [&](double at) { return at <= limit; }));
      ASSERT_TRUE(testing::eventually([&] { return sendTimes().size() == due; }))
          << "at " << limit << " s";
      // The number of pictures still waiting for their files, which moveTo() needs. After 30 s it
      // is 3 - 1 = 2; at the end four replies are due, the text among them, and the min() keeps
      // the result at zero.
      reading = static_cast<int>(files.size() - std::min(due, files.size()));
    }
    const auto sent = sender.sent();
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore),
                                       sent.end()),
              (std::vector<std::string>{notice(files[0]), notice(files[1]), notice(files[2]),
                                        kSigned + "ok: call mum"}));
    EXPECT_EQ(sendTimes(), arrangement.sentAt);
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(processed(guid(i)), result("image: image file never arrived (" + files[i] + ")"));
  }
  // The callback refers to variables of the loop body that no longer exist, while the sender lives
  // as long as the fixture.
  sender.onSend = nullptr;
}

TEST_F(MessagePipelineTest, APipelineThatGoesEndsTheWaitsForFilesAndLeavesTheirMessagesUnhandled) {
  // A picture whose file has not arrived (its wait is paced by a clock that
  // does not move), a voice note whose transcription is held, and a text
  // behind them: the pipeline goes while they wait.
  NeverArrivingPictures never(clock);
  transcriber.answer("/a/held.caf", "buy milk");
  transcriber.hold("/a/held.caf");
  // Owned here and not by the fixture, so the test can destroy it at a moment of its choosing.
  auto going = std::make_unique<MessagePipeline>(*store, engine, sender, &transcriber, &never,
                                                 std::string(LoopGuard::kDefaultMarker), clock,
                                                 testing::newYork());
  std::future<void> handled = going->process({picture("P", std::nullopt, {"/missing/IMG_9.heic"}),
                                              voice("V", "/a/held.caf"), message("T", "call mum")});
  // Both waits must really have begun before the pipeline goes, or the test would just show that
  // unstarted reads are dropped.
  clock.awaitWaiters(1);
  ASSERT_TRUE(transcriber.waitUntilHeld("/a/held.caf"));

  // Destroyed on another thread, so that a destructor that hangs can be noticed here by the time
  // limit.
  auto gone = std::async(std::launch::async, [&] { going.reset(); });
  const bool endedInTime = readyInTime(gone);
  // This has to come before the assertion below: leaving the test destroys the future from
  // std::async, which blocks until the destructor has finished.
  if (!endedInTime) {
    // Free the waits, so that the failing test ends.
    clock.advance(30);
    transcriber.release("/a/held.caf");
  }
  ASSERT_TRUE(endedInTime) << "the pipeline waited for the files";
  gone.get();
  // No row at all may exist, not even one for a failure. The text behind the two attachments was
  // waiting its turn and is left unhandled along with them.
  for (const char* guid : {"P", "V", "T"})
    EXPECT_EQ(processed(guid), std::nullopt) << guid << " is read again at the next start";
  EXPECT_TRUE(engine.calls().empty());
  EXPECT_TRUE(sender.attempts().empty());
  // The promise went with the pipeline without ever being fulfilled, so the caller gets a
  // broken-promise error and does not wait for good.
  EXPECT_THROW(handled.get(), std::future_error);
}

}  // namespace
}  // namespace pavisk
