/*
 * Pins how the engine turns an answer into the reply the user sees: it may keep the text, replace
 * it with one built from the catalogued entries, or show the looked-up text instead. Tests first
 * catalogue entries, then shape an answer that cites them by number for a given question and
 * route. The expected value lists the reply, the numbers cited, whether the reply is a question
 * awaiting an answer, and whether the text is something other than the model's own words.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"
#include "support/found_entries.hpp"

namespace pavisk::testing {
namespace {

using Shaped = Engine::ShapedAnswer;

// Now is Tuesday 10 March 2026, 9:00 in New York.
class ShapingTest : public EngineTest {
 protected:
  Date now() const { return clock.now(); }
  Date on(int day, int hour = 0, int minute = 0) const {
    return nyTime(2026, 3, day, hour, minute);
  }
  // Entries are numbered from 1 in the order they are catalogued, so the numbers in the
  // expectations are positions in these lists. A second call in the same test continues the count.
  void catalogAll(const std::vector<Found>& entries) {
    for (const Found& entry : entries)
      engine->catalog(entry);
  }
  static AskRoute route(std::string target, std::optional<std::string> range = std::nullopt) {
    AskRoute r;
    r.target = std::move(target);
    r.range = std::move(range);
    return r;
  }
  Shaped shape(const std::string& question, const std::optional<AskRoute>& route,
               const AskAnswer& answer, bool fromModel = true,
               const std::optional<std::string>& lookedUp = std::string("Looked up.")) {
    // Without a route there was no look-up, so the looked-up text is withheld too, whatever the
    // caller passed or left to the default.
    return engine->shapeAnswer(question, now(), route, route ? lookedUp : std::nullopt, answer,
                               fromModel);
  }
  static Found scheduled(Found entry) {
    entry.scheduled = true;
    return entry;
  }
};

TEST_F(ShapingTest, AModelQuestionBackOpensTheWindow) {
  catalogAll({foundEntry("Dentist A"), foundEntry("Dentist B")});
  // The last field marks the answer as a question back. It passes through with its text unchanged
  // but its citations emptied, and the user then has 600 seconds to reply. The bracketed numbers
  // leave the text only when it is rendered.
  const AskAnswer back{"Which dentist do you mean? [1, 2]", {1, 2}, true};
  EXPECT_EQ(shape("when is the dentist", route("search"), back),
            (Shaped{"Which dentist do you mean? [1, 2]", {}, true, false}));
  EXPECT_EQ(engine->clarifyUntil, now().adding(600));
  EXPECT_EQ(engine->render(AskAnswer{"Which dentist do you mean? [1, 2]", {}, true}, now(), true),
            "Which dentist do you mean?");
}

TEST_F(ShapingTest, NoWindowWithoutAQuestionMarkOrFromTheFallback) {
  catalogAll({foundEntry("Dentist A"), foundEntry("Dentist B")});
  // Three near misses, each lacking one condition: the question flag, the question mark, or the
  // model as its source. All are then shaped as ordinary list answers, which is why the single
  // citation grows to both entries.
  EXPECT_EQ(
      shape("which dentist", route("items"), AskAnswer{"Which dentist do you mean?", {1}, false}),
      (Shaped{"Which dentist do you mean?", {1, 2}, false, false}));
  EXPECT_EQ(shape("which dentist", route("items"), AskAnswer{"Pick one.", {1}, true}),
            (Shaped{"Pick one.", {1, 2}, false, false}));
  EXPECT_EQ(shape("which dentist", route("items"), AskAnswer{"Which one?", {1}, true}, false),
            (Shaped{"Which one?", {1, 2}, false, true}));
  EXPECT_EQ(engine->clarifyUntil, std::nullopt);
}

TEST_F(ShapingTest, NothingFoundShowsTheLookedUpText) {
  const std::string text = "No open todos.\nTry: todos done";
  EXPECT_EQ(shape("my todos", route("items"), AskAnswer{"You have 3 todos.", {1, 2, 3}, false},
                  true, text),
            (Shaped{text, {}, false, true}));
  EXPECT_EQ(shape("my todos", route("items"), AskAnswer{"x", {}, false}, false, text),
            (Shaped{text, {}, false, true}));
  // A question back is recognised before the check for an empty catalogue; in the other order the
  // user would see the looked-up text instead of the question.
  EXPECT_EQ(shape("my todos", route("items"), AskAnswer{"Which list?", {}, true}, true, text),
            (Shaped{"Which list?", {}, true, false}));
}

TEST_F(ShapingTest, OverviewKeepsFourLinesAndCitesTheOverdue) {
  const std::string text = "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6";
  EXPECT_EQ(shape("how am I doing", route("overview"), AskAnswer{"Great!", {}, false}, true, text),
            (Shaped{"Line 1\nLine 2\nLine 3\nLine 4", {}, false, true}));
  catalogAll({foundEntry("A", Found::Kind::todo, Found::Status::overdue), foundEntry("B"),
              foundEntry("C", Found::Kind::task, Found::Status::overdue)});
  // The model's citation of entry 2 is ignored: entries 1 and 3 are the overdue ones. A text
  // shorter than four lines is shown whole.
  EXPECT_EQ(
      shape("overview", route("overview"), AskAnswer{"x", {2}, false}, true, "Two lines\nhere"),
      (Shaped{"Two lines\nhere", {1, 3}, false, true}));
}

TEST_F(ShapingTest, ListQuestionsCiteEverythingFound) {
  catalogAll({foundEntry("A"), foundEntry("B"), foundEntry("C")});
  for (const char* target : {"items", "links", "notes"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(shape("list them", route(target), AskAnswer{"Here.", {2}, false}).items,
              (std::vector<int>{1, 2, 3}));
  }
}

TEST_F(ShapingTest, WhatIsNextCitesTheFirstTwoUpcoming) {
  // At 9:00 the walk skips 1 (done), 2 (8:00 has passed) and 4 (no date), which leaves 3, 5 and 6,
  // and the first two of these are cited. The model's own reply and citation are discarded.
  catalogAll(
      {foundEntry("Done", Found::Kind::todo, Found::Status::done, on(10, 10), "10:00 AM"),
       foundEntry("Earlier", Found::Kind::reminder, Found::Status::overdue, on(10, 8), "8:00 AM"),
       foundEvent("Standup", on(10, 11), "11:00 AM"), foundEntry("Undated"),
       foundEntry("Lunch", Found::Kind::reminder, Found::Status::open, on(10, 12), "12:00 PM"),
       foundEvent("Dinner", on(10, 19), "7:00 PM")});
  EXPECT_EQ(
      shape("what's next today", route("schedule", "today"), AskAnswer{"Standup.", {3}, false}),
      (Shaped{"Next up:", {3, 5}, false, true}));
}

TEST_F(ShapingTest, WhatIsNextCountsADateOnlyEntryAllOfItsDay) {
  catalogAll({foundEntry("Yesterday's", Found::Kind::todo, Found::Status::overdue, on(9)),
              foundEntry("Today's", Found::Kind::todo, Found::Status::open, on(10)),
              foundEvent("Holiday", on(10), "all day")});
  EXPECT_EQ(shape("what's next", route("schedule"), AskAnswer{"", {}, false}, false),
            (Shaped{"Next up:", {2, 3}, false, true}));
}

TEST_F(ShapingTest, WhatIsNextWithNothingAhead) {
  catalogAll({foundEntry("Done", Found::Kind::todo, Found::Status::done, on(10, 10), "10:00 AM"),
              foundEvent("Breakfast", on(10, 7), "7:00 AM")});
  EXPECT_EQ(shape("up next?", route("schedule"), AskAnswer{"Breakfast!", {2}, false}),
            (Shaped{"Nothing else on today. 🎉", {}, false, true}));
}

TEST_F(ShapingTest, MeetingsCiteOnlyEvents) {
  catalogAll({foundEntry("Rent", Found::Kind::reminder, Found::Status::open, on(11))});
  // The model presents a reminder as a meeting. Once non-events are removed no citation is left,
  // so the text is replaced as well.
  EXPECT_EQ(shape("any meetings tomorrow", route("schedule", "tomorrow"),
                  AskAnswer{"You have a meeting about rent.", {1}, false}),
            (Shaped{"No events.", {}, false, true}));
  catalogAll({foundEvent("Review", on(11, 10), "10:00 AM")});
  // The review is entry 2, since the reminder is still catalogued. One citation survives the
  // filter, so the model's sentence stays and only the list is corrected.
  EXPECT_EQ(shape("any meetings tomorrow", route("schedule", "tomorrow"),
                  AskAnswer{"One meeting.", {1, 2}, false}),
            (Shaped{"One meeting.", {2}, false, false}));
}

TEST_F(ShapingTest, SummariesCiteScheduledEntries) {
  catalogAll({scheduled(foundEvent("Standup", on(10, 10), "10:00 AM")),
              scheduled(foundEntry("Gym", Found::Kind::todo, Found::Status::done, on(10))),
              scheduled(foundEntry("Rent", Found::Kind::reminder, Found::Status::open, on(10))),
              foundEntry("Loose", Found::Kind::todo, Found::Status::open)});
  EXPECT_EQ(shape("summarize my day", route("schedule", "today"), AskAnswer{"Busy!", {}, false}),
            (Shaped{"Today: 1 event, 1 thing due.", {1, 3}, false, true}));
  EXPECT_EQ(shape("what's on? anything finished", route("schedule"), AskAnswer{"Busy!", {}, false}),
            (Shaped{"Today: 1 event, 1 thing due, 1 done.", {1, 2, 3}, false, true}));
  EXPECT_EQ(shape("recap of the week", route("schedule", "week"), AskAnswer{"x", {}, false}).reply,
            "This week: 1 event, 1 thing due.");
}

TEST_F(ShapingTest, SummaryWithNothingScheduledChangesNothing) {
  catalogAll({foundEntry("Loose", Found::Kind::todo, Found::Status::open)});
  // With no scheduled entry there is nothing to count, and the model's reply is kept instead of a
  // summary of zeros.
  EXPECT_EQ(shape("summarize my day", route("schedule"), AskAnswer{"Quiet day.", {1}, false}),
            (Shaped{"Quiet day.", {1}, false, false}));
}

TEST_F(ShapingTest, SearchQuestionsGetADoneVerdict) {
  catalogAll({foundEvent("Party", on(11)),
              foundEntry("Rent", Found::Kind::reminder, Found::Status::done)});
  // The verdict comes from the status of the entry the question names: the model cited the party,
  // yet the answer cites the rent. A search that does not ask whether something is done keeps the
  // model's reply.
  EXPECT_EQ(shape("is the rent paid?", route("search"), AskAnswer{"I think so.", {1}, false}),
            (Shaped{"Yes, it's done.", {2}, false, true}));
  EXPECT_EQ(shape("find rent", route("search"), AskAnswer{"Found it.", {2}, false}),
            (Shaped{"Found it.", {2}, false, false}));
}

TEST_F(ShapingTest, AReplyNamingTheMakerIsReplaced) {
  // The substitute depends on the catalogue: with no entries it says nothing was found, and with
  // entries it lists them all, even if the model cited one correctly.
  EXPECT_EQ(shape("who are you", std::nullopt, AskAnswer{"I was built by Apple.", {}, false}),
            (Shaped{"I couldn't find that in your saved Quenbo entries.", {}, false, true}));
  catalogAll({foundEntry("A"), foundEntry("B")});
  EXPECT_EQ(shape("who are you", std::nullopt,
                  AskAnswer{"As an Apple Intelligence model, here's A.", {1}, false}),
            (Shaped{"Here's what I found:", {1, 2}, false, true}));
}

TEST_F(ShapingTest, AReplyCitingNothingVerifiable) {
  catalogAll({foundEntry("A"), foundEntry("B"), foundEntry("C"), foundEntry("D")});
  // Number 9 is beyond the four catalogued entries, so nothing backs the reply. One known number
  // is enough to keep it, and the unknown 9 then stays in the list beside it.
  EXPECT_EQ(shape("find the form", route("search"), AskAnswer{"It's number nine.", {9}, false}),
            (Shaped{"Here's what I found:", {1, 2, 3, 4}, false, true}));
  EXPECT_EQ(shape("find the form", route("search"), AskAnswer{"It's the second.", {9, 2}, false}),
            (Shaped{"It's the second.", {9, 2}, false, false}));
  // The fallback's own reply is not checked.
  EXPECT_EQ(shape("find the form", route("search"), AskAnswer{"Nothing.", {}, false}, false),
            (Shaped{"Nothing.", {}, false, true}));
}

TEST_F(ShapingTest, AReplyCitingNothingStaysAfterALookUpWithoutACount) {
  // Adding a note is not a search with a count of results, so a reply without citations is
  // acceptable here even though an entry is catalogued.
  engine->toolAdd("note", "Call the plumber about the leak");
  catalogAll({foundEntry("A")});
  const AskAnswer answer{"Saved it.", {}, false};
  EXPECT_EQ(shape("save a note", std::nullopt, answer), (Shaped{"Saved it.", {}, false, false}));
}

TEST_F(ShapingTest, WhenAndWhereAboutAFewCitedEntriesBecomeSentences) {
  Found dentist = foundEvent("Dentist", on(11, 14), "2:00 PM");
  dentist.place = "Main Street";
  catalogAll({dentist, foundEntry("Gym", Found::Kind::todo), foundEntry("C"), foundEntry("D")});
  EXPECT_EQ(shape("when is the dentist", route("search"), AskAnswer{"Tomorrow.", {1}, false}),
            (Shaped{"“Dentist” is tomorrow at 2:00 PM.", {1}, false, true}));
  // The unknown number 7 yields no sentence but remains among the citations. The question word is
  // matched whatever its case.
  EXPECT_EQ(
      shape("Where is the dentist and the gym", route("search"), AskAnswer{"x", {1, 2, 7}, false}),
      (Shaped{
          "“Dentist” is at Main Street.\nNo place is saved for “Gym”.", {1, 2, 7}, false, true}));
  // Four cited entries are too many to spell out one by one, so the model's text stays.
  EXPECT_EQ(
      shape("when is everything", route("search"), AskAnswer{"All soon.", {1, 2, 3, 4}, false}),
      (Shaped{"All soon.", {1, 2, 3, 4}, false, false}));
  // The rewrite looks at how the question begins: with "so" in front of "when" the model's answer
  // is left alone.
  EXPECT_EQ(shape("so when is the dentist", route("search"), AskAnswer{"Tomorrow.", {1}, false}),
            (Shaped{"Tomorrow.", {1}, false, false}));
}

TEST_F(ShapingTest, DetailLines) {
  Found dentist = foundEvent("Dentist", on(11, 14), "2:00 PM");
  dentist.place = "Main Street";
  const std::vector<Found> entries = {dentist, foundEntry("Gym", Found::Kind::todo)};
  EXPECT_EQ(
      engine->detailLines(entries, "Where's that", now()),
      (std::vector<std::string>{"“Dentist” is at Main Street.", "No place is saved for “Gym”."}));
  // Without a "where" the lines tell the time, and an entry lacking a date still gets a line that
  // says so, which keeps one line per entry.
  EXPECT_EQ(engine->detailLines(entries, "show them", now()),
            (std::vector<std::string>{"“Dentist” is tomorrow at 2:00 PM.",
                                      "“Gym” has no date or time set."}));
}

}  // namespace
}  // namespace pavisk::testing
