/*
 * Exercises Engine::toolAdd, which turns a kind name and a text into a prefixed capture message
 * and reports the outcome as text. The tests read the effect back from the fake items or the note
 * store, from lastCapture and from askLookups, where a successful add leaves one record.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/text.hpp"
#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

using std::nullopt;

class AskAddTest : public LookupTest {
 protected:
  // The open items of the fake store of that kind.
  std::vector<PavItem> openOf(ItemKind kind) {
    std::vector<PavItem> found;
    for (PavItem& item : items.incompleteReminders(nullopt))
      if (item.kind == kind)
        found.push_back(std::move(item));
    return found;
  }
};

TEST_F(AskAddTest, SavesThroughTheCaptureRoadWithTheKindsPrefix) {
  // The kind name is matched without regard to case or hyphen and the text is trimmed, so this
  // becomes "t buy milk".
  const std::string reply = engine->toolAdd("To-Do", " buy milk ");
  const std::vector<PavItem> todos = openOf(ItemKind::todo);
  ASSERT_EQ(todos.size(), 1u);
  EXPECT_EQ(text::lowercased(todos[0].title), "buy milk");
  ASSERT_TRUE(engine->lastCapture());
  EXPECT_EQ(engine->lastCapture()->text, "t buy milk");
  EXPECT_FALSE(reply.empty());
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Saved a new todo", nullopt}}));
}

TEST_F(AskAddTest, EachKindNameTakesItsPrefix) {
  // The last two names are no kinds of their own here and fall back on the note prefix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"reminder", "r call mom at 5pm"},     {"TODO", "t call mom at 5pm"},
      {"task", "k call mom at 5pm"},         {"event", "e call mom at 5pm"},
      {"note", "note: call mom at 5pm"},     {"link", "note: call mom at 5pm"},
      {"anything", "note: call mom at 5pm"},
  };
  for (const auto& [kind, message] : cases) {
    SCOPED_TRACE(kind);
    // A new engine for each case keeps the previous capture from satisfying the check when an add
    // does nothing.
    auto fresh = makeEngine(ConversationChannel::app);
    fresh->toolAdd(kind, "call mom at 5pm");
    ASSERT_TRUE(fresh->lastCapture());
    EXPECT_EQ(fresh->lastCapture()->text, message);
  }
}

TEST_F(AskAddTest, ANameThatIsNoKindSavesANote) {
  engine->toolAdd("link", "gate code is on the fridge");
  const std::vector<InboxNote> notes = store->notes(nullopt, 10);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(text::lowercased(notes[0].text), "gate code is on the fridge");
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Saved a new note", nullopt}}));
}

TEST_F(AskAddTest, BlankTextAddsNothing) {
  // Tabs and newlines count as blank too, and the check comes before any capture or look-up
  // record.
  for (const std::string blank : {"", "   ", " \n\t "}) {
    EXPECT_EQ(engine->toolAdd("todo", blank), "Nothing to add.");
  }
  EXPECT_TRUE(engine->askLookups().empty());
  EXPECT_TRUE(items.incompleteReminders(nullopt).empty());
}

TEST_F(AskAddTest, AFailingCaptureBecomesAnErrorTextAndRecordsNothing) {
  // Unlike create, toolAdd does not let the store's exception out: it returns the message after
  // "Error: " and records a look-up only on success.
  items.failWrites = "Reminders are read-only.";
  EXPECT_EQ(engine->toolAdd("todo", "buy milk"), "Error: Reminders are read-only.");
  EXPECT_TRUE(engine->askLookups().empty());
}

}  // namespace
}  // namespace pavisk::testing
