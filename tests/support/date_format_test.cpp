#include "support/date_format.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/dates.hpp"

namespace pavisk {
namespace {

TEST(DateFormatTest, ExplicitEnglishPatternsUsePlainSpaces) {
  const Calendar& ny = testing::newYork();
  const Date d = *ny.date(2026, 12, 11, 15, 0);  // a Friday
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"h:mm a", "3:00 PM"},
      {"h:mm", "3:00"},
      {"EEE", "Fri"},
      {"EEE, MMM d", "Fri, Dec 11"},
      {"EEE MMM d", "Fri Dec 11"},
      {"EEEE, MMMM d", "Friday, December 11"},
      {"EEEE, MMMM d, yyyy, h:mm a", "Friday, December 11, 2026, 3:00 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(formatDate(d, c.pattern, ny), c.expected);
  }
  EXPECT_EQ(formatDate(*ny.date(2026, 12, 11, 0, 5), "h:mm a", ny), "12:05 AM");
}

TEST(DateFormatTest, TheCalendarsZoneDecidesTheWallTime) {
  const Date d = Date::fromSecondsSince1970(0);
  EXPECT_EQ(formatDate(d, "yyyy-MM-dd HH:mm", *Calendar::inZone("Asia/Tokyo")), "1970-01-01 09:00");
  EXPECT_EQ(formatDate(d, "yyyy-MM-dd HH:mm", Calendar::utc()), "1970-01-01 00:00");
}

TEST(DateFormatTest, ParsesOnlyTheWholeText) {
  const Calendar utc = Calendar::utc();
  const auto d =
      parseDate("2026-12-11 15:04:05.123", "yyyy-MM-dd HH:mm:ss.SSS", utc, kLocaleEnUSPosix);
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->secondsSince1970(), 1797001445.123);
  EXPECT_FALSE(parseDate("2026-12-11 15:04:05.123x", "yyyy-MM-dd HH:mm:ss.SSS", utc));
  EXPECT_FALSE(parseDate("garbage", "yyyy-MM-dd", utc));
  EXPECT_FALSE(parseDate("2026-13-45", "yyyy-MM-dd", utc));
}

TEST(DateFormatTest, NonFiniteInstantsFormatAsNothing) {
  const Calendar utc = Calendar::utc();
  for (const double s : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(formatDate(Date::fromSecondsSince1970(s), "h:mm a", utc), "");
  }
}

TEST(DateFormatTest, OtherLocales) {
  const Calendar utc = Calendar::utc();
  EXPECT_EQ(formatDate(Date::fromSecondsSince1970(0), "EEEE", utc, "de_DE"), "Donnerstag");
}

}  // namespace
}  // namespace pavisk
