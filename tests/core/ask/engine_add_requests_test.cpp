/*
 * Runs explicit add requests through Engine::create and checks the reply, the saved item, the undo
 * rows and the remembered last capture. A test that needs a certain reading queues a guess on the
 * scripted classifier first, since the add that follows consumes it. The guess supplies title,
 * date, detail and link, while the request may fix the kind. The engine, clock, item store and app
 * store come from the shared fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk {
namespace {

class AddRequestsTest : public testing::EngineTest {
 protected:
  // A null kind leaves the choice to the classifier, as in the fence case below, which becomes a
  // task because the guess says so.
  EngineReply added(std::optional<ItemKind> kind, const std::string& text) {
    return engine->create(CommandParser::AddRequest{kind, text});
  }
  // The newest item the fake store made.
  PavItem newest() {
    // Newest means the greatest id, so this relies on the fake's ids sorting in creation order.
    std::optional<PavItem> latest;
    for (const PavItem& item : items.incompleteReminders(std::nullopt))
      if (!latest || item.id > latest->id)
        latest = item;
    // With nothing open a default item comes back, so a missing save shows up as mismatched fields
    // in the caller.
    return latest.value_or(PavItem{});
  }
};

TEST_F(AddRequestsTest, TheNamedKindWinsAndKeepsTheClassifiedDate) {
  CaptureGuess reminder = guess(ItemKind::reminder, "Call mom");
  reminder.whenPhrase = "tomorrow 5pm";
  classifier.queue(reminder);
  const EngineReply reply = added(ItemKind::todo, "call mom tomorrow 5pm");
  const PavItem item = newest();
  EXPECT_EQ(reply,
            (EngineReply{"☐ Added todo: Call mom, Tomorrow 5:00 PM", item.id, false, false}));
  EXPECT_EQ(item.kind, ItemKind::todo);
  EXPECT_EQ(testing::nyText(item.due), "2026-03-11 17:00");
  EXPECT_EQ(engine->lastCapture()->text, "t call mom tomorrow 5pm");
  EXPECT_EQ(undoRows().size(), 1u);
}

TEST_F(AddRequestsTest, NotesLinksAndDetailsReplyInTheirOwnWords) {
  // An empty guessed title falls back on the message text, here "hello".
  CaptureGuess untitled = guess(ItemKind::note, "");
  classifier.queue(untitled);
  EXPECT_EQ(added(ItemKind::note, "hello").text, "📝 Saved a note: hello");

  classifier.queue(guess(ItemKind::note, "Garage code"));
  EXPECT_EQ(added(ItemKind::note, "garage code 1234").text, "📝 Saved a note: Garage code");

  CaptureGuess detailed = guess(ItemKind::task, "Fix the fence");
  detailed.detail = "use the blue paint";
  classifier.queue(detailed);
  EXPECT_EQ(added(std::nullopt, "fix the fence, use the blue paint").text,
            "🗂 Added task: Fix the fence\nuse the blue paint");

  CaptureGuess link = guess(ItemKind::bookmark, "Example");
  link.url = Url::parse("https://example.com/page");
  classifier.queue(link);
  const EngineReply saved = added(ItemKind::bookmark, "https://example.com/page");
  EXPECT_TRUE(saved.text.starts_with("🔖")) << saved.text;
  EXPECT_FALSE(saved.isCapture);
  ASSERT_TRUE(saved.itemID);
  EXPECT_TRUE(saved.itemID->starts_with("bookmark:"));
}

TEST_F(AddRequestsTest, ClassificationReadsTheRecentCorrections) {
  // The correction must be stored before the add, because classification reads the corrections at
  // that moment.
  store->addCorrection(Correction{"buy milk", ItemKind::reminder, ItemKind::todo}, clock.now());
  added(std::nullopt, "buy bread");
  ASSERT_EQ(classifier.correctionsSeen().size(), 1u);
  EXPECT_EQ(classifier.correctionsSeen()[0],
            (std::vector<Correction>{{"buy milk", ItemKind::reminder, ItemKind::todo}}));
}

TEST_F(AddRequestsTest, AFailedSaveIsPassedOnAndLeavesNothingBehind) {
  // The store's exception passes through create, so the undo row and last capture may only appear
  // once a save has succeeded.
  items.failWrites = "The calendar is read-only.";
  classifier.queue(guess(ItemKind::todo, "Buy milk"));
  EXPECT_THROW(added(ItemKind::todo, "buy milk"), std::exception);
  EXPECT_TRUE(undoRows().empty());
  EXPECT_FALSE(engine->lastCapture());
}

}  // namespace
}  // namespace pavisk
