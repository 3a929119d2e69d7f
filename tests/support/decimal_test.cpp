/*
 * Checks the strict readers of numbers in text through tables of input and expected result.
 * wholeDecimal and decimalNumber take the entire text or give nothing, with no allowance for
 * surrounding spaces. wholeDecimalPieces splits at a separator and keeps the pieces that are whole
 * numbers, dropping the others without failing.
 */
#include "support/decimal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pavisk {
namespace {

TEST(WholeDecimalTest, ReadsSignedDigitsWithinRange) {
  struct Case {
    // A std::string, so that the last row can hold "1" followed by a zero byte; a plain C string
    // would end before it and read as a valid 1.
    std::string text;
    std::optional<int64_t> expected;
  };
  // The range is checked at both ends: the largest and smallest int64_t are read, and one step
  // beyond either gives nullopt instead of a wrapped or clamped value.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"\uFF11", std::nullopt},  // full-width digit one
      {"\xff", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wholeDecimal(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(DecimalNumberTest, ReadsTheWholeTextAsAFiniteNumber) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  // "1e999" is well formed but too large for a double, so it is refused like "inf" and "nan".
  const Case cases[] = {
      {"0.65", 0.65},
      {"1", 1.0},
      {"-2.5", -2.5},
      {"+3", 3.0},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"", std::nullopt},
      {" 0.65", std::nullopt},
      {"0.65 ", std::nullopt},
      {"0.65x", std::nullopt},
      {"high", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"0,65", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimalNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(DecimalTest, WholeDecimalPiecesKeepsTheNumbersBetweenSeparators) {
  struct Case {
    std::string text;
    char separator;
    bool trim;
    std::vector<int64_t> expected;
  };
  // "x-23--7-" splits at "-" into "x", "23", "", "7" and "", of which 23 and 7 remain. Without
  // trimming, " 9 " is no number, so that row gives an empty list. With ":" as separator the minus
  // of "-1" stays a sign.
  const Case cases[] = {
      {"23-7", '-', false, {23, 7}},
      {"x-23--7-", '-', false, {23, 7}},
      {" 9 - 17 ", '-', false, {}},
      {" 9 - 17 ", '-', true, {9, 17}},
      {"\t9\t-\t17", '-', true, {9, 17}},
      {"7:5", ':', false, {7, 5}},
      {"+8:-1:99999999999999999999", ':', false, {8, -1}},
      {"", ':', false, {}},
      {":::", ':', false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wholeDecimalPieces(c.text, c.separator, c.trim), c.expected)
        << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace pavisk
