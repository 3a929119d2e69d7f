#include <gtest/gtest.h>

#include <string>

#include "core/capture/vocabulary.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::newYork;
using testing::nyText;
using testing::nyTime;

CaptureGuess guessOf(ItemKind kind, std::optional<std::string> when) {
  CaptureGuess g;
  g.kind = kind;
  g.title = "Call mom";
  g.whenPhrase = std::move(when);
  g.tags = {"family"};
  g.priority = Priority::high;
  g.confidence = 0.9;
  g.source = CaptureGuess::Source::rules;
  return g;
}

TEST(ResolvedCaptureResolve, SettlesWhatAReminderNeeds) {
  const Date wednesday10 = nyTime(2025, 3, 12, 10, 0);
  struct Case {
    const char* name;
    ItemKind kind;
    std::optional<std::string> when;
    Date now;
    ItemKind expectedKind;
    const char* start;  // nullptr: no date
    bool hasTime;
  };
  const Case cases[] = {
      // A reminder needs a date: without one it is a todo.
      {"dateless reminder", ItemKind::reminder, std::nullopt, wednesday10, ItemKind::todo, nullptr,
       false},
      {"unreadable phrase", ItemKind::reminder, "whenever", wednesday10, ItemKind::todo, nullptr,
       false},
      {"empty phrase", ItemKind::reminder, "", wednesday10, ItemKind::todo, nullptr, false},
      // A reminder date without a time gets 09:00 of its day.
      {"reminder tomorrow", ItemKind::reminder, "tomorrow", wednesday10, ItemKind::reminder,
       "2025-03-13 09:00", true},
      {"reminder in 3 days", ItemKind::reminder, "in 3 days", wednesday10, ItemKind::reminder,
       "2025-03-15 09:00", true},
      {"reminder with a time", ItemKind::reminder, "tomorrow at 6pm", wednesday10,
       ItemKind::reminder, "2025-03-13 18:00", true},
      // On the days the clocks change, 09:00 is wall time, not start of day + 9 h.
      {"spring-forward day", ItemKind::reminder, "tomorrow", nyTime(2025, 3, 8, 10),
       ItemKind::reminder, "2025-03-09 09:00", true},
      {"fall-back day", ItemKind::reminder, "tomorrow", nyTime(2025, 11, 1, 10), ItemKind::reminder,
       "2025-11-02 09:00", true},
      // Other kinds keep what they have.
      {"todo tomorrow", ItemKind::todo, "tomorrow", wednesday10, ItemKind::todo, "2025-03-13 00:00",
       false},
      {"task friday", ItemKind::task, "friday", wednesday10, ItemKind::task, "2025-03-14 00:00",
       false},
      {"event without date", ItemKind::event, std::nullopt, wednesday10, ItemKind::event, nullptr,
       false},
      {"event with unreadable phrase", ItemKind::event, "whenever", wednesday10, ItemKind::event,
       nullptr, false},
      {"note with a date", ItemKind::note, "friday", wednesday10, ItemKind::note,
       "2025-03-14 00:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CaptureGuess guess = guessOf(c.kind, c.when);
    const ResolvedCapture r = ResolvedCapture::resolve(guess, c.now, newYork());
    EXPECT_EQ(rawValue(r.kind()), rawValue(c.expectedKind));
    // Only the kind of the guess may change.
    CaptureGuess expectedGuess = guess;
    expectedGuess.kind = c.expectedKind;
    EXPECT_EQ(r.guess, expectedGuess);
    if (!c.start) {
      EXPECT_EQ(r.date, std::nullopt);
      continue;
    }
    ASSERT_TRUE(r.date.has_value());
    EXPECT_EQ(nyText(r.date->start), c.start);
    EXPECT_EQ(r.date->hasTime, c.hasTime);
    EXPECT_EQ(r.date->matchedText, *c.when);
  }
}

// The date is read from the text the phrase was found in, so that the words
// beside it count; without that text, or when it no longer gives the phrase
// (a guess edited since), the phrase is read alone.
TEST(ResolvedCaptureResolve, ReadsThePhraseInTheTextItWasFoundIn) {
  const Date wednesday10 = nyTime(2025, 3, 12, 10, 0);
  struct Case {
    const char* name;
    std::optional<std::string> context;
    const char* start;
  };
  const Case cases[] = {
      {"in its text", "parents evening at 8", "2025-03-12 20:00"},
      {"no text", std::nullopt, "2025-03-13 08:00"},
      {"a text without the phrase", "parents evening at 9", "2025-03-13 08:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureGuess guess = guessOf(ItemKind::reminder, "at 8");
    guess.whenContext = c.context;
    const ResolvedCapture r = ResolvedCapture::resolve(guess, wednesday10, newYork());
    ASSERT_TRUE(r.date.has_value());
    EXPECT_EQ(nyText(r.date->start), c.start);
    EXPECT_EQ(r.date->matchedText, "at 8");
    EXPECT_EQ(ResolvedCapture::dateOf(guess, wednesday10, newYork()), r.date);
  }
}

}  // namespace
}  // namespace pavisk
