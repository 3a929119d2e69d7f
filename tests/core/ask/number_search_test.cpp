/*
 * Tests how the engine picks numbered entries by the words of a question, and how it reads and
 * words counts. searchNumbers is handed the items but finds links and notes saved in the store;
 * the numbers it returns point into the engine's askFound() list, where titles() looks them up.
 * statedCounts and countHeadline are static and work on their arguments alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

using std::nullopt;

class NumberSearchTest : public EngineTest {
 protected:
  static PavItem todo(const std::string& id, const std::string& title,
                      std::optional<Date> due = nullopt) {
    PavItem made;
    made.id = id;
    made.kind = ItemKind::todo;
    made.title = title;
    made.due = due;
    return made;
  }

  // The URL has to parse, since the result is dereferenced at once.
  void saveLink(const std::string& url, const std::string& title) {
    store->saveBookmark(*Url::parse(url), title, nullopt, nullopt, nullopt, nullopt, {}, nullopt,
                        clock.now());
  }

  // Numbers start at 1, so 3 reads index 2. at() throws for a number beyond the list, and also for
  // 0, which wraps to a huge index.
  std::vector<std::string> titles(const std::vector<int>& numbers) {
    std::vector<std::string> out;
    for (int n : numbers)
      out.push_back(engine->askFound().at(static_cast<std::size_t>(n) - 1).title);
    return out;
  }
};

TEST_F(NumberSearchTest, StopWordsFindNothing) {
  saveLink("https://a.example", "What is the list");
  EXPECT_TRUE(engine->searchNumbers("what is the a?", {todo("t", "what")}, clock.now()).empty());
  EXPECT_TRUE(engine->askFound().empty());
}

TEST_F(NumberSearchTest, OnlyTheTopScoreCounts) {
  saveLink("https://b.example", "Dentist reviews");
  store->addNote("Dentist insurance", nullopt, nullopt, clock.now());
  const std::vector<PavItem> items = {todo("t1", "Dentist appointment friday"),
                                      todo("t2", "Friday groceries")};
  EXPECT_EQ(titles(engine->searchNumbers("dentist friday", items, clock.now())),
            (std::vector<std::string>{"Dentist appointment friday"}));

  // Links and notes tied at the top come after the items, newest first.
  engine->searchNumbers("dentist", items, clock.now());
  EXPECT_EQ(titles(engine->searchNumbers("dentist", items, clock.now())),
            (std::vector<std::string>{"Dentist appointment friday", "Dentist reviews",
                                      "Dentist insurance"}));
  // The same search ran twice, yet the list holds three entries: a repeated find is not listed
  // again.
  EXPECT_EQ(engine->askFound().size(), 3u);
}

TEST_F(NumberSearchTest, AtMostFifteenItemsInDayOrder) {
  std::vector<PavItem> items;
  for (int i = 0; i < 20; ++i) {
    std::optional<Date> due;
    // Index 0 is due on 30 March and index 18 on 12 March; odd indexes stay undated.
    if (i % 2 == 0)
      due = nyTime(2026, 3, 30 - i);
    items.push_back(todo("t" + std::to_string(i), "Pack box " + std::to_string(i), due));
  }
  const std::vector<int> numbers = engine->searchNumbers("pack", items, clock.now());
  ASSERT_EQ(numbers.size(), 15u);
  // The ten dated ones by due day (the latest index is the earliest day), then undated ones.
  const std::vector<std::string> found = titles(numbers);
  EXPECT_EQ(found.front(), "Pack box 18");
  EXPECT_EQ(found[9], "Pack box 0");
  // The ten dated items leave five of the fifteen places, which go to 1, 3, 5, 7 and 9 in the
  // order given; 11 to 19 are cut.
  EXPECT_EQ(found[10], "Pack box 1");
  EXPECT_EQ(found[14], "Pack box 9");
}

TEST_F(NumberSearchTest, StatedCounts) {
  // A time, a year and 100 are not counts, and a minus sign is ignored. Order and repeats are
  // kept, and a run of digits too long for an int is dropped.
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"You have 3 reminders at 3:30", {3}},
      {"two of the 5 tasks", {2, 5}},
      {"in 2026", {}},
      {"one thing", {1}},
      {"Ten, then -5 and 99 but not 100", {10, 5, 99}},
      {"Three 3rd 03 99999999999999999999999", {3, 3}},
      {"", {}},
  };
  for (const auto& [text, counts] : cases)
    EXPECT_EQ(Engine::statedCounts(text), counts) << text;
}

TEST_F(NumberSearchTest, CountHeadlines) {
  const auto entry = [](Found::Kind kind, std::optional<Found::Status> status) {
    Found f;
    f.kind = kind;
    f.status = status;
    return f;
  };
  using K = Found::Kind;
  using S = Found::Status;
  // A status the entries share is stated once, before the kinds are broken down; with a single
  // kind there is no breakdown.
  EXPECT_EQ(Engine::countHeadline({entry(K::reminder, S::open), entry(K::todo, S::open),
                                   entry(K::reminder, S::open)}),
            "3 not done: 2 reminders, 1 todo.");
  EXPECT_EQ(Engine::countHeadline({entry(K::reminder, S::overdue)}), "1 reminder overdue.");
  EXPECT_EQ(Engine::countHeadline({entry(K::link, nullopt), entry(K::note, nullopt)}),
            "2 things: 1 link, 1 note.");
  EXPECT_EQ(Engine::countHeadline({entry(K::event, nullopt)}), "1 event.");
  EXPECT_EQ(Engine::countHeadline({entry(K::todo, S::open), entry(K::todo, S::open)}),
            "2 todos not done.");
  // Entries that share no status are only "things". The two events are named before the one task,
  // though the task comes first in the list.
  EXPECT_EQ(Engine::countHeadline(
                {entry(K::task, S::done), entry(K::event, nullopt), entry(K::event, nullopt)}),
            "3 things: 2 events, 1 task.");
}

}  // namespace
}  // namespace pavisk::testing
