/*
 * Checks the conversions between the two epochs of Date, its ordering and arithmetic, and the text
 * shortestDecimal makes of a double. The text is tested both as literal strings and by reading it
 * back to the same value.
 */
#include "support/date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pavisk {
namespace {

TEST(DateTest, ReferenceDateConversions) {
  const Date reference = Date::fromSecondsSinceReference(0);
  EXPECT_EQ(reference.secondsSince1970(), 978307200.0);
  const Date d = Date::fromSecondsSince1970(1700000000.5);
  // Halves are exact in binary at this size, so the values can be compared with plain equality.
  EXPECT_EQ(d.secondsSinceReference(), 1700000000.5 - 978307200.0);
  EXPECT_EQ(Date::fromSecondsSinceReference(d.secondsSinceReference()), d);
  EXPECT_LT(Date::distantPast(), reference);
  EXPECT_GT(Date::distantFuture(), d);
  EXPECT_EQ(d.adding(10).secondsSince(d), 10);
}

TEST(DateTest, ShortestDecimalText) {
  struct Case {
    double value;
    // Asks for ".0" after a whole number; exponent forms such as "1e+16" stay without it.
    bool pointZero;
    const char* text;
  } cases[] = {
      {1700000000, true, "1700000000.0"},
      {1700000000, false, "1700000000"},
      {1700000000.25, true, "1700000000.25"},
      {0.1, true, "0.1"},
      {0.1 + 0.2, true, "0.30000000000000004"},
      {-3, true, "-3.0"},
      {0, true, "0.0"},
      {1e16, true, "1e+16"},
      {1e-5, true, "1e-05"},
      {123456789.123, false, "123456789.123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortestDecimal(c.value, c.pointZero), c.text);
  }
  EXPECT_EQ(shortestDecimal(std::nan("")), "nan");
  EXPECT_EQ(shortestDecimal(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(DateTest, ShortestDecimalRoundTrips) {
  // 9007199254740993 is 2^53 + 1, which no double holds, so v is already 9007199254740992 before
  // the call.
  for (double v : {1796915045.123, 0.000123, 2.5e-300, 9007199254740993.0, 123.456}) {
    EXPECT_EQ(std::stod(shortestDecimal(v)), v);
  }
}

}  // namespace
}  // namespace pavisk
