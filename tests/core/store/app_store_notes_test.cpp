/*
 * Exercises how AppStore handles notes: adding, listing, searching, editing, deleting with undo,
 * and the queue of notes that wait for a summary. The fixture's helpers reduce results to ids, so
 * one comparison checks both membership and order. A new note joins the queue, a summary result
 * for its current text takes it out, and a changed text puts it back. Times are passed in as
 * ticks, which keeps the expected order independent of the real clock.
 */
#include <gtest/gtest.h>

#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::tick;

std::string repeat(std::string_view piece, int count) {
  std::string result;
  for (int i = 0; i < count; ++i)
    result += piece;
  return result;
}

class NoteStoreTest : public ::testing::Test {
 protected:
  std::vector<int64_t> listed(std::optional<std::string> query, int limit = 100) {
    std::vector<int64_t> ids;
    for (const auto& n : store->notes(query, limit))
      ids.push_back(n.id);
    return ids;
  }
  // The limit of 10 cuts nothing off, since no test here has more than two notes waiting.
  std::vector<int64_t> waiting(int minLength = 0) {
    std::vector<int64_t> ids;
    for (const auto& n : store->notesNeedingSummary(minLength, 10))
      ids.push_back(n.id);
    return ids;
  }

  // Members are built in declaration order, so the clock must stand before the store that is
  // created from it.
  testing::ManualClock clock{tick(0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
};

TEST_F(NoteStoreTest, AddKeepsTheTextAsWritten) {
  const InboxNote added = store->addNote("  milk\n", "Shop", "guid-1", tick(5));
  EXPECT_EQ(added.text, "  milk\n");
  EXPECT_EQ(added.title, "Shop");
  EXPECT_EQ(added.createdAt, tick(5));
  EXPECT_EQ(added.summary, std::nullopt);
  EXPECT_EQ(store->note(added.id), added);
  EXPECT_EQ(waiting(), std::vector<int64_t>{added.id});

  store->deleteNote(added.id, tick(6));
  EXPECT_FALSE(store->note(added.id).has_value());
  EXPECT_TRUE(listed(std::nullopt).empty());
  EXPECT_TRUE(waiting().empty());
  store->undeleteNote(added.id);
  EXPECT_EQ(store->note(added.id), added);
  EXPECT_NO_THROW(store->deleteNote(999, tick(7)));
  EXPECT_NO_THROW(store->undeleteNote(999));
}

TEST_F(NoteStoreTest, SearchAndList) {
  const int64_t a = store->addNote("Buy MILK", std::nullopt, {}, tick(1)).id;
  const int64_t b = store->addNote("call bob", "Phone", {}, tick(2)).id;
  const int64_t c = store->addNote("100% sure", std::nullopt, {}, tick(3)).id;
  struct Case {
    const char* name;
    std::optional<std::string> query;
    std::vector<int64_t> expected;
  };
  // The "b%b" case would find "call bob" if the percent sign reached a LIKE pattern unescaped.
  const Case cases[] = {
      {"no query lists all, newest first", std::nullopt, {c, b, a}},
      {"empty query lists all", "", {c, b, a}},
      {"text, ignoring case", "milk", {a}},
      {"title", "phone", {b}},
      {"percent is no wildcard", "b%b", {}},
      {"percent as written", "100%", {c}},
      {"no match", "eggs", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(listed(t.query), t.expected);
  }
  EXPECT_EQ(listed(std::nullopt, 2), (std::vector<int64_t>{c, b}));
}

TEST_F(NoteStoreTest, EditingTheTextClearsTheSummary) {
  const int64_t id = store->addNote("text", "T", {}, tick(1)).id;
  ASSERT_TRUE(store->updateNoteSummary(id, "text", "sum", tick(2)));

  store->updateNote(id, "text", "New title");
  EXPECT_EQ(store->note(id)->summary, "sum");
  EXPECT_EQ(store->note(id)->title, "New title");
  EXPECT_TRUE(waiting().empty());

  // One added space already makes it a different text. Passing no title removes the old one.
  store->updateNote(id, "text ", std::nullopt);
  EXPECT_EQ(store->note(id)->summary, std::nullopt);
  EXPECT_EQ(store->note(id)->title, std::nullopt);
  EXPECT_EQ(waiting(), std::vector<int64_t>{id});

  // A deleted note is edited too; a missing one is no error.
  store->deleteNote(id, tick(3));
  store->updateNote(id, "changed", std::nullopt);
  store->undeleteNote(id);
  EXPECT_EQ(store->note(id)->text, "changed");
  EXPECT_NO_THROW(store->updateNote(999, "x", std::nullopt));
}

TEST_F(NoteStoreTest, ASummaryIsStoredOnlyForTheTextItWasMadeFrom) {
  const int64_t id = store->addNote("first", std::nullopt, {}, tick(1)).id;
  store->updateNote(id, "second", std::nullopt);
  EXPECT_FALSE(store->updateNoteSummary(id, "first", "stale", tick(2)));
  EXPECT_EQ(store->note(id)->summary, std::nullopt);
  EXPECT_EQ(waiting(), std::vector<int64_t>{id});

  // A result without a summary still counts as handled: the call returns true and the note leaves
  // the queue.
  EXPECT_TRUE(store->updateNoteSummary(id, "second", std::nullopt, tick(3)));
  EXPECT_EQ(store->note(id)->summary, std::nullopt);
  EXPECT_TRUE(waiting().empty());
  EXPECT_FALSE(store->updateNoteSummary(999, "second", "x", tick(4)));
}

TEST_F(NoteStoreTest, TheSummaryQueueCountsCharactersNotBytes) {
  // In UTF-8 "é" takes two bytes, so 179 of them are 358 bytes and would wrongly pass a minimum of
  // 180 counted in bytes.
  const int64_t id = store->addNote(repeat("é", 179), std::nullopt, {}, tick(1)).id;
  const int64_t longer = store->addNote(repeat("a", 200), std::nullopt, {}, tick(2)).id;
  EXPECT_EQ(waiting(180), std::vector<int64_t>{longer});
  store->updateNote(id, repeat("é", 180), std::nullopt);
  // Exactly 180 characters is enough, so the minimum is inclusive. The note created later comes
  // first.
  EXPECT_EQ(waiting(180), (std::vector<int64_t>{longer, id}));
}

}  // namespace
}  // namespace pavisk
