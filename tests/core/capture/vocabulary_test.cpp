/*
 * Pins the fixed words, letters and numbers that stand for kinds, priorities and capture sources,
 * in both directions, so that a written value can be read back. It also covers the JSON forms and
 * the comparison of guesses.
 */
#include "core/capture/vocabulary.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(VocabularyTest, ItemKindTable) {
  struct Row {
    ItemKind kind;
    const char* raw;
    // A note has no letter; as a command, "n" means no.
    std::optional<std::string_view> prefix;
    const char* emoji;
    const char* label;
  } rows[] = {
      {ItemKind::reminder, "reminder", "r", "\u23F0", "Reminder"},
      {ItemKind::todo, "todo", "t", "\u2610", "Todo"},
      {ItemKind::task, "task", "k", "\U0001F5C2", "Task"},
      {ItemKind::event, "event", "e", "\U0001F4C5", "Event"},
      {ItemKind::bookmark, "bookmark", "b", "\U0001F516", "Bookmark"},
      {ItemKind::note, "note", std::nullopt, "\U0001F4DD", "Note"},
  };
  // The order of kAllItemKinds is pinned too, as rows are matched by index. The assertion stops
  // the test before a shorter list could be read past its end.
  ASSERT_EQ(std::size(rows), kAllItemKinds.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(r.raw);
    EXPECT_EQ(kAllItemKinds[i], r.kind);
    EXPECT_EQ(rawValue(r.kind), r.raw);
    EXPECT_EQ(prefix(r.kind), r.prefix);
    EXPECT_EQ(emoji(r.kind), r.emoji);
    EXPECT_EQ(label(r.kind), r.label);
    EXPECT_EQ(itemKindFromRawValue(r.raw), r.kind);
  }
}

TEST(VocabularyTest, KindsFromTexts) {
  // Raw values must match in case, while a prefix letter may be a capital.
  EXPECT_EQ(itemKindFromRawValue("Reminder"), std::nullopt);
  EXPECT_EQ(itemKindFromPrefix("K"), ItemKind::task);
  EXPECT_EQ(itemKindFromPrefix("R"), ItemKind::reminder);
  for (const char* bad : {"rr", "", "n", "x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(itemKindFromPrefix(bad), std::nullopt);
  }
}

// Among the real priorities a smaller number is more urgent, but none is 0, so a plain sort by raw
// value would put it first.
TEST(VocabularyTest, PriorityRawValues) {
  EXPECT_EQ(priorityFromRawValue(0), Priority::none);
  EXPECT_EQ(priorityFromRawValue(1), Priority::high);
  EXPECT_EQ(priorityFromRawValue(5), Priority::medium);
  EXPECT_EQ(priorityFromRawValue(9), Priority::low);
  EXPECT_EQ(priorityFromRawValue(2), std::nullopt);
  EXPECT_EQ(jsonText(Json(Priority::high)), "1");
}

TEST(VocabularyTest, JsonCodingOfKindsAndPriorities) {
  EXPECT_EQ(jsonText(Json(ItemKind::bookmark)), "\"bookmark\"");
  EXPECT_EQ(parseJson("\"task\"").get<ItemKind>(), ItemKind::task);
  // A wrong word and a wrong JSON type both throw, where the raw value functions return nothing.
  EXPECT_THROW(parseJson("\"Task\"").get<ItemKind>(), JsonDecodeError);
  EXPECT_THROW(parseJson("3").get<ItemKind>(), JsonDecodeError);
  EXPECT_EQ(parseJson("9").get<Priority>(), Priority::low);
  EXPECT_THROW(parseJson("2").get<Priority>(), JsonDecodeError);
}

TEST(VocabularyTest, CaptureSources) {
  EXPECT_EQ(captureSourceFromRawValue("prefix"), CaptureGuess::Source::prefix);
  EXPECT_EQ(captureSourceFromRawValue("Rules"), std::nullopt);
  EXPECT_EQ(rawValue(CaptureGuess::Source::model), "model");
}

TEST(VocabularyTest, GuessesCompareByAllFields) {
  CaptureGuess a;
  a.kind = ItemKind::event;
  a.title = "Lunch";
  CaptureGuess b = a;
  EXPECT_EQ(a, b);
  b.location = "Cafe";
  EXPECT_NE(a, b);
  // Kind and title are read through from the guess, also without a date.
  const ResolvedCapture capture{a, std::nullopt};
  EXPECT_EQ(capture.kind(), ItemKind::event);
  EXPECT_EQ(capture.title(), "Lunch");
  // This is the 09:00 that resolve gives a reminder whose phrase names no time.
  EXPECT_EQ(ResolvedCapture::defaultReminderHour, 9);
}

}  // namespace
}  // namespace pavisk
