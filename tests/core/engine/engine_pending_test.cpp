/*
 * Checks what the engine does with a message while a question is open, either about an unsure
 * capture or about a delete. For captures, a test queues an uncertain guess and sends a text,
 * which makes the engine ask instead of save, and then sends the answer. The answer may save, drop
 * or change the capture, or be a new text that overtakes it. Delete questions are built by hand
 * and passed straight to answerPending. The tests compare the reply, the open question, the saved
 * items, the undo rows and the recorded corrections.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;

const std::string kBankQuestion = "☐ Call the bank: todo or task? (t / k)";
const std::string kBankSaved = "☐ Todo: Call the bank. Reply k if it's a task.";

class EnginePendingTest : public EngineTest {
 protected:
  EnginePendingTest() { captureReplies(true); }

  // Asks about an unsure capture of `kind` titled `title`, whose text names
  // no day.
  std::string askAbout(ItemKind kind, const std::string& title, const std::string& text) {
    // A certainty of 0.4 is low enough for the engine to ask, where the guesses of 1.0 used
    // elsewhere are acted on at once. What comes back is the text of the question.
    classifier.queue(guess(kind, title, 0.4));
    return say(text);
  }
  std::vector<PavItem> savedItems() { return items.incompleteReminders(std::nullopt); }
  std::vector<Correction> corrections() { return store->recentCorrections(8); }
};

TEST_F(EnginePendingTest, YesInAnyCaseSavesTheCaptureAsGuessed) {
  for (const std::string yes : {"Y", "yes", "YES"}) {
    SCOPED_TRACE(yes);
    ASSERT_EQ(askAbout(ItemKind::todo, "Call the bank", "call the bank"), kBankQuestion);
    const EngineReply reply = handle(yes);
    EXPECT_EQ(reply.text, kBankSaved);
    EXPECT_TRUE(reply.isCapture);
    EXPECT_FALSE(engine->pendingConfirmation());
  }
  // Each round asked and saved anew, so three equal entries exist: a repeated title is not treated
  // as a duplicate.
  EXPECT_EQ(savedItems().size(), 3u);
  // A yes agrees with the guessed kind, so there is nothing to correct.
  EXPECT_TRUE(corrections().empty());
}

TEST_F(EnginePendingTest, NoSavesNothing) {
  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  EXPECT_EQ(handle("cancel"), textReply("OK, not saved."));
  EXPECT_TRUE(savedItems().empty());
  EXPECT_FALSE(engine->pendingConfirmation());
  EXPECT_EQ(changes, 0);
}

TEST_F(EnginePendingTest, AnotherTextSavesTheCaptureFirstAndIsHandledItself) {
  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  const EngineReply reply = handle("t buy milk");
  EXPECT_EQ(reply.text,
            "Saved earlier: " + kBankSaved + "\n☐ Todo: Buy milk. Reply k if it's a task.");
  EXPECT_TRUE(reply.isCapture);
  EXPECT_EQ(savedItems().size(), 2u);

  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  EXPECT_EQ(say("yes please"),
            "Saved earlier: " + kBankSaved + "\n☐ Todo: Yes please. Reply k if it's a task.");
}

TEST_F(EnginePendingTest, AnEventWithoutADayIsNotSavedOnYes) {
  askAbout(ItemKind::event, "Team lunch", "team lunch");
  // The question is closed without saving, so the reply spells out a full message to send again.
  // Nothing was written, hence no undo row.
  EXPECT_EQ(handle("yes"), textReply("📅 An event needs a day or time. Send it again with one, "
                                     "like: e Team lunch fri 1pm"));
  EXPECT_FALSE(engine->pendingConfirmation());
  EXPECT_TRUE(undoRows().empty());
}

TEST_F(EnginePendingTest, AnOvertakenEventWithoutADayIsNotSavedAndTheNewTextIsHandled) {
  askAbout(ItemKind::event, "Team lunch", "team lunch");
  const EngineReply reply = handle("t buy milk");
  // The refusal takes the place of the "Saved earlier" line. Unlike a failed write, a missing day
  // does not stop the new text.
  EXPECT_EQ(reply.text,
            "📅 An event needs a day or time. Send it again with one, like: e Team lunch fri 1pm\n"
            "☐ Todo: Buy milk. Reply k if it's a task.");
  EXPECT_TRUE(reply.isCapture);
  ASSERT_EQ(undoRows().size(), 1u);
  EXPECT_EQ(savedItems().size(), 1u);
}

// When the overtaken capture cannot be saved, the new text is not handled at
// all: the reply is the failure, and the question is closed.
TEST_F(EnginePendingTest, AnOvertakenCaptureThatFailsToSaveStopsTheNewText) {
  for (const std::string text : {"note: hello there", "@quenai hi", "t buy milk"}) {
    SCOPED_TRACE(text);
    askAbout(ItemKind::todo, "Call the bank", "call the bank");
    items.failWrites = "The calendar is read-only.";
    EXPECT_EQ(handle(text), textReply("⚠️ The calendar is read-only."));
    EXPECT_FALSE(engine->pendingConfirmation());
    items.failWrites.reset();
  }
  EXPECT_TRUE(store->notes(std::nullopt, 5).empty());
  EXPECT_TRUE(savedItems().empty());
  EXPECT_TRUE(undoRows().empty());
  // With writes working again and the question closed, the same text is handled as usual, without
  // a "Saved earlier" line.
  EXPECT_EQ(say("note: hello there"), "📝 Noted. Reply t to make it a todo.");
}

TEST_F(EnginePendingTest, TheSavedEarlierPrefixIsDroppedWhenTheNewTextFails) {
  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  CaptureGuess failing = guess(ItemKind::event, "Party", 1.0);
  classifier.queue(failing);  // an event without a date: the item store refuses it
  EXPECT_EQ(handle("party"), textReply("⚠️ An event needs a date."));
  // The overtaken capture stays saved even though the reply shows just the error of the new text.
  EXPECT_EQ(savedItems().size(), 1u);
}

TEST_F(EnginePendingTest, AKindLetterChangesTheKindAndRecordsTheCorrection) {
  askAbout(ItemKind::task, "Call the bank", "call the bank");
  // Choosing an event without a day changes nothing: the question stays open and keeps its guessed
  // kind, so another letter can still answer it.
  EXPECT_EQ(handle("e"), textReply("📅 An event needs a day or time. Pick another kind, or send it "
                                   "again with one, like: e Call the bank fri 1pm"));
  ASSERT_TRUE(engine->pendingConfirmation());
  EXPECT_EQ(std::get<pending::Ask>(*engine->pendingConfirmation()).capture.kind(), ItemKind::task);

  EXPECT_EQ(say("t"), kBankSaved);
  // A correction holds the original text, the guessed kind and the chosen kind, in that order.
  EXPECT_EQ(corrections(),
            (std::vector<Correction>{Correction{"call the bank", ItemKind::task, ItemKind::todo}}));
  EXPECT_EQ(classifier.correctionsSeen().size(), 1u);
}

TEST_F(EnginePendingTest, TheGuessedKindsLetterSavesWithoutACorrection) {
  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  EXPECT_EQ(say("t"), kBankSaved);
  // The letter names the kind already guessed, so it counts as a yes and records no correction.
  EXPECT_TRUE(corrections().empty());
}

TEST_F(EnginePendingTest, AReminderWithoutADayBecomesATodoButTheCorrectionSaysReminder) {
  askAbout(ItemKind::task, "Call the bank", "call the bank");
  EXPECT_EQ(say("r"), kBankSaved);
  EXPECT_EQ(
      corrections(),
      (std::vector<Correction>{Correction{"call the bank", ItemKind::task, ItemKind::reminder}}));
}

TEST_F(EnginePendingTest, OnlyTheSentenceFormMakesANote) {
  askAbout(ItemKind::todo, "Pasta recipe", "pasta recipe");
  // The sentence begins with "no", yet it must be read as a change of kind and not as a refusal to
  // save.
  EXPECT_EQ(say("no, it's a note"), "📝 Noted. Reply t to make it a todo.");
  EXPECT_EQ(store->notes(std::nullopt, 5).size(), 1u);
  EXPECT_EQ(corrections(),
            (std::vector<Correction>{Correction{"pasta recipe", ItemKind::todo, ItemKind::note}}));
}

TEST_F(EnginePendingTest, ABlankTextLeavesTheQuestionOpen) {
  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  // A blank message gets an empty reply. Were it taken as a new text, it would save the capture
  // and close the question.
  EXPECT_EQ(handle(" \n "), EngineReply{});
  EXPECT_TRUE(engine->pendingConfirmation());
}

TEST_F(EnginePendingTest, EachChannelHasItsOwnQuestion) {
  askAbout(ItemKind::todo, "Call the bank", "call the bank");
  // The second engine is made while the phone's question is open, so it would see that question if
  // the channels shared one.
  auto app = makeEngine(ConversationChannel::app);
  EXPECT_FALSE(app->pendingConfirmation());
  EXPECT_TRUE(engine->pendingConfirmation());
}

TEST_F(EnginePendingTest, ADeleteQuestionAnsweredYesDeletesWithAnUndoRow) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  const pending::Delete question{EngineRef::item("item-1"), "Buy milk", std::nullopt};
  EXPECT_EQ(engine->answerPending(question, "yes"),
            textReply("🗑 Deleted Buy milk. Reply undo to bring it back."));
  EXPECT_FALSE(items.item("item-1"));
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(undoRows().size(), 1u);
  // The row stores the deleted item itself, which is what lets the undo below bring it back.
  EXPECT_EQ(undoRows()[0].rfind(R"({"delete":{"_0":{"item":{"_0":{)", 0), 0u);
  EXPECT_EQ(engine->undo(), textReply("↩️ Restored Buy milk."));
}

TEST_F(EnginePendingTest, ADeleteQuestionAnsweredOtherwiseKeepsTheEntry) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  const pending::Delete question{EngineRef::item("item-1"), "Buy milk", std::nullopt};
  EXPECT_EQ(engine->answerPending(question, "no"), textReply("Kept Buy milk."));
  // No value means that the text is not an answer to this question, unlike "no", which gets a
  // reply. A kind letter has no meaning for a delete, so it is treated like other text.
  EXPECT_EQ(engine->answerPending(question, "t"), std::nullopt);
  EXPECT_EQ(engine->answerPending(question, "buy bread"), std::nullopt);
  EXPECT_TRUE(items.item("item-1"));
  EXPECT_EQ(changes, 0);
}

TEST_F(EnginePendingTest, ADeleteOfAnEntryGoneSinceIsNotFound) {
  const pending::Delete question{EngineRef::item("gone"), "Buy milk", std::nullopt};
  // A missing entry is reported by an exception, not by a reply, and no undo row may be left for a
  // delete that did not happen.
  EXPECT_THROW(engine->answerPending(question, "y"), ItemStoreError);
  EXPECT_TRUE(undoRows().empty());
}

}  // namespace
}  // namespace pavisk
