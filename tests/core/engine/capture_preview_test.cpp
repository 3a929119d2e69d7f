#include "core/engine/capture_preview.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/dates.hpp"

namespace pavisk {

void PrintTo(const CapturePreview& p, std::ostream* os) {
  *os << rawValue(p.kind) << " \"" << p.title << "\" " << p.when.value_or("(no date)")
      << (p.forced ? " forced" : "");
}

namespace {

using testing::newYork;
using testing::nyTime;

// A Wednesday morning in New York.
const Date kNow = nyTime(2025, 3, 5, 10, 0);

std::optional<CapturePreview> preview(const std::string& text) {
  return CapturePreview::of(text, kNow, newYork());
}

TEST(CapturePreviewTest, DraftsThatWouldNotBeCapturedGiveNoPreview) {
  const std::vector<std::string> drafts = {
      // Too short once trimmed; characters as the user sees them.
      "", "  \n ", "ab", " ab \n", "\U0001F44D\U0001F3FD\U0001F44D",
      // Commands: first-word commands, list number actions, tag lists.
      "today", "undo", "help", "done 2", "snooze 1 1h", "#groceries",
      // Questions, with or without the rest.
      "what's due today?", "ask:", "/ask", "ask: where is my passport", "@quenbo",
      "@quenbo what is next",
      // Messages to the assistant.
      "@quenai", "@quenai write a poem", "hey quenai, hello"};
  for (const auto& draft : drafts) {
    EXPECT_EQ(preview(draft), std::nullopt) << draft;
  }
}

TEST(CapturePreviewTest, DraftsPreviewAsTheRulesWouldSaveThem) {
  struct Case {
    std::string draft;
    CapturePreview expected;
  };
  const std::vector<Case> cases = {
      {"the sky is blue", {ItemKind::note, "The sky is blue", std::nullopt, false}},
      {"abc", {ItemKind::todo, "Abc", std::nullopt, false}},
      // A forced reminder without a date shows as a todo, still forced.
      {"r call mom", {ItemKind::todo, "Call mom", std::nullopt, true}},
      {"call mom", {ItemKind::todo, "Call mom", std::nullopt, false}},
      // A reminder's day without a time gets 9:00 AM.
      {"r call mom tmrw", {ItemKind::reminder, "Call mom", "Tomorrow 9:00 AM", true}},
      {"call mom tmrw at 3", {ItemKind::reminder, "Call mom", "Tomorrow 3:00 PM", false}},
      {"dinner with sam friday 7pm", {ItemKind::event, "Dinner with sam", "Fri 7:00 PM", false}},
      {"pay rent friday", {ItemKind::todo, "Pay rent", "Fri", false}},
      // A bare link is a bookmark without a title.
      {"https://example.com", {ItemKind::bookmark, "", std::nullopt, false}},
      {"  e dinner with sam \n", {ItemKind::event, "Dinner with sam", std::nullopt, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview(c.draft), c.expected) << c.draft;
  }
}

}  // namespace
}  // namespace pavisk
