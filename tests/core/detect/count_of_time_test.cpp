// The reader's count of time as the resolver takes it: a whole phrase
// (readCountOfTime) and the first one said with "in" in a message
// (findCountOfTime), where its words stand, and what stops it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/detect/date_detector.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

struct CountCase {
  const char* text;
  // The words read, as they stand in the text; nullptr: none.
  const char* words;
  std::optional<int64_t> count;
  TimeUnit unit = TimeUnit::minute;
  bool saidIn = false;
};

void expectCount(const std::optional<CountOfTime>& c, const CountCase& e) {
  ASSERT_EQ(c.has_value(), e.words != nullptr);
  if (!c)
    return;
  EXPECT_EQ(text::utf16Substring(e.text, c->range.location, c->range.length), e.words);
  EXPECT_EQ(c->count, e.count);
  EXPECT_EQ(c->unit, e.unit);
  EXPECT_EQ(c->saidIn, e.saidIn);
}

TEST(CountOfTime, AWholePhraseIsACountAndItsUnitAndNothingElse) {
  const CountCase cases[] = {
      {"10m", "10m", 10, TimeUnit::minute},
      {" 2 HRS\t", "2 HRS", 2, TimeUnit::hour},
      {"in 3d", "in 3d", 3, TimeUnit::day, true},
      {"In\u00A02 Weeks", "In\u00A02 Weeks", 2, TimeUnit::week, true},
      {"in 1 w\u212As", "in 1 w\u212As", 1, TimeUnit::week, true},
      // Longer than a token's value keeps, and too long for 64 bits.
      {"9223372036854775807 min", "9223372036854775807 min", INT64_MAX, TimeUnit::minute},
      {"9223372036854775808 min", "9223372036854775808 min", std::nullopt, TimeUnit::minute},
      {"in2h", nullptr, std::nullopt},
      {"2h30", nullptr, std::nullopt},
      {"2h please", nullptr, std::nullopt},
      {"soon 2h", nullptr, std::nullopt},
      {"2 months", nullptr, std::nullopt},
      {"2.5h", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.text);
    expectCount(readCountOfTime(text::toUnicode(c.text)), c);
  }
}

TEST(CountOfTime, TheFirstOneSaidWithInStandsInTheMessage) {
  const CountCase cases[] = {
      {"call mum in 20 min please", "in 20 min", 20, TimeUnit::minute, true},
      {"\U0001F600 caf\u00e9 IN 2H re: invoice", "IN 2H", 2, TimeUnit::hour, true},
      {"renew in 5 months in 2h", "in 2h", 2, TimeUnit::hour, true},
      {"ping in 2h.Call mum", "in 2h", 2, TimeUnit::hour, true},
      {"call in 3 days at 9am", "in 3 days", 3, TimeUnit::day, true},
      // Not glued to a digit on either side.
      {"2in 3h", nullptr, std::nullopt},
      {"in 2h30 call", nullptr, std::nullopt},
      {"in 2h30 or in 4h", "in 4h", 4, TimeUnit::hour, true},
      // The first one counts even when its count does not fit.
      {"in 99999999999999999999 h or in 2h", "in 99999999999999999999 h", std::nullopt,
       TimeUnit::hour, true},
      {"call mum 20 min", nullptr, std::nullopt},
      {"join 2h", nullptr, std::nullopt},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.text);
    expectCount(findCountOfTime(text::toUnicode(c.text)), c);
  }

  // Far into a long text, past the reader's window of tokens.
  std::string text;
  for (int i = 0; i < 500; ++i)
    text += "in 2 x ";
  text += "in 7 wks";
  const auto far = findCountOfTime(text::toUnicode(text));
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(far->range, (Utf16Range{static_cast<int32_t>(text.size()) - 8, 8}));
  EXPECT_EQ(far->count, 7);
  EXPECT_EQ(far->unit, TimeUnit::week);
}

}  // namespace
}  // namespace pavisk
