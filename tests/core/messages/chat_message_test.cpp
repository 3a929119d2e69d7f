/*
 * Checks the value-level rules that message handling builds on: reducing handles to a comparable
 * form, turning stored date numbers into dates and back, and how a message classifies itself. Most
 * of the checks are tables run in a loop under a trace, so a failing row names its input. The
 * message checks start from one minimal message and change just the fields under test.
 */
#include "core/messages/chat_message.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pavisk {
namespace {

TEST(HandleNormalizer, NormalisesHandlesForComparison) {
  struct Case {
    const char* handle;
    const char* expected;
  };
  // A handle with an "@" is trimmed and lowercased; another is cut down to its digits, of which
  // the last ten stay. So "+1 (555) 123-4567" has eleven digits and loses the leading 1.
  const Case cases[] = {
      {"+1 (555) 123-4567", "5551234567"},
      {"5551234567", "5551234567"},
      {"+44 7700 900123", "7700900123"},  // the last ten digits of twelve
      {"  \t+1 555.123.4567\t ", "5551234567"},
      {"Me@Example.COM", "me@example.com"},
      {" me2@example.com ", "me2@example.com"},  // an address keeps its digits
      {"١٢٣", "١٢٣"},                            // digits of any script
      {"phone", ""},
      {"", ""},
      {"  ", ""},
      {"\n555\n", "555"},  // line breaks are not trimmed, just dropped as non-digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(HandleNormalizer::normalize(c.handle), c.expected);
  }
}

TEST(HandleNormalizer, MatchesOnlyNonEmptyEqualForms) {
  struct Case {
    const char* a;
    const char* b;
    bool matches;
  };
  const Case cases[] = {
      {"+1 555 123 4567", "5551234567", true},
      {"+44 555 123 4567", "+1 (555) 123-4567", true},  // same last ten digits
      {"ME@example.com", "me@example.com", true},
      {"me@example.com", "you@example.com", false},
      {"", "", false},
      {" ", "5551234567", false},
      {"5551234567", "", false},
      {"abc", "def", false},  // both empty after normalising
      {"me1@x.com", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(HandleNormalizer::matches(c.a, c.b), c.matches);
  }
}

TEST(AppleDate, ReadsSecondsUpToTheThresholdAndNanosecondsAbove) {
  struct Case {
    int64_t value;
    double secondsSinceReference;
  };
  // The switch lies at ten billion, which still counts as seconds. One more is divided by 1e9 and
  // gives 10.000000001 s. Negative values such as -5 read as seconds.
  const Case cases[] = {
      {0, 0},
      {-5, -5},
      {700000000, 700000000},
      {10'000'000'000, 10'000'000'000.0},
      {10'000'000'001, 10.000000001},  // nanoseconds: ten seconds
      {1'000'000'000'000'000'000, 1e9},
      {700'000'000'123'456'789, 700000000.123456789},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Dates keep about a microsecond near 2001.
    EXPECT_NEAR(AppleDate::from(c.value).secondsSinceReference(), c.secondsSinceReference, 1e-6);
  }
}

TEST(AppleDate, ToNanosTruncatesTowardZeroAndClampsTheRest) {
  EXPECT_EQ(AppleDate::toNanos(Date::fromSecondsSinceReference(0)), 0);
  EXPECT_EQ(AppleDate::toNanos(Date::fromSecondsSinceReference(1.5)), 1'500'000'000);
  EXPECT_EQ(AppleDate::toNanos(Date::fromSecondsSinceReference(-1.5)), -1'500'000'000);
  // 1e12 s would be 1e21 ns, past the int64_t limit of about 9.2e18, so the result is pinned to
  // the nearest end. NaN has no integer value and gives 0.
  EXPECT_EQ(AppleDate::toNanos(Date::fromSecondsSinceReference(1e12)),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(AppleDate::toNanos(Date::fromSecondsSinceReference(-1e12)),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(
      AppleDate::toNanos(Date::fromSecondsSince1970(std::numeric_limits<double>::quiet_NaN())), 0);
  // Round trip through the nanosecond form keeps the date to well under a
  // microsecond.
  const Date date = Date::fromSecondsSinceReference(786'000'000.25);
  EXPECT_NEAR(AppleDate::from(AppleDate::toNanos(date)).secondsSinceReference(),
              date.secondsSinceReference(), 1e-6);
}

ChatMessage message() {
  ChatMessage m;
  m.rowID = 1;
  m.guid = "G";
  m.chatID = 1;
  return m;
}

TEST(ChatMessage, VoiceAndImageFlagsNeverHoldForTapbacks) {
  ChatMessage voice = message();
  voice.audioPath = "/a.caf";
  EXPECT_TRUE(voice.isVoiceOnly());
  voice.text = "";
  EXPECT_TRUE(voice.isVoiceOnly()) << "an empty text is no text";
  voice.text = "x";
  EXPECT_FALSE(voice.isVoiceOnly());

  ChatMessage image = message();
  image.imagePaths = {"/a.jpg"};
  EXPECT_TRUE(image.hasImages());

  // The loop works on copies and clears the text first: the "x" left in the voice message would
  // already make isVoiceOnly() false and hide the effect of the tapback type.
  for (ChatMessage m : {voice, image}) {
    m.text.reset();
    m.associatedMessageType = 2001;
    EXPECT_TRUE(m.isTapback());
    EXPECT_FALSE(m.isVoiceOnly());
    EXPECT_FALSE(m.hasImages());
  }
}

TEST(ChatMessage, TapbackTargetIsTheGUIDInsideTheReference) {
  struct Case {
    std::optional<std::string> reference;
    std::optional<std::string> target;
  };
  // The target is what follows the last "/", else what follows "bp:", else the whole reference.
  // "p:0/" gives an empty string, which differs from the nullopt of a message without a reference.
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"p:0/ABC-1", "ABC-1"},
      {"bp:ABC-1", "ABC-1"},        {"bp:p:1/ABC-1", "ABC-1"},  // the last "/" wins over the prefix
      {"ABC-1", "ABC-1"},           {"p:0/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference.value_or("none"));
    ChatMessage m = message();
    m.associatedMessageGUID = c.reference;
    EXPECT_EQ(m.tapbackTargetGUID(), c.target);
  }
}

}  // namespace
}  // namespace pavisk
