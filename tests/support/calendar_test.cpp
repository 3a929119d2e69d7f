/*
 * Checks calendar arithmetic in named time zones against instants worked out by hand. Inputs and
 * expected results are written as UTC through utcTime, while the calendar under test reckons in
 * local time, so a wrong offset or a missed clock change shows up as a different instant. The zone
 * helper builds the calendars for most cases. Dates that cannot be computed are expected as empty
 * results, not as exceptions or clamped values.
 */
#include "support/calendar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::utcTime;

// An unknown id is recorded as a failure without ending the test. Falling back to UTC avoids
// dereferencing an empty result, so the caller's remaining checks still run.
Calendar zone(const char* id) {
  auto cal = Calendar::inZone(id);
  EXPECT_TRUE(cal) << id;
  return cal ? *cal : Calendar::utc();
}

TEST(CalendarTest, UnknownZoneIsAnErrorNotGmt) {
  EXPECT_FALSE(Calendar::inZone("Mars/Olympus_Mons"));
  EXPECT_FALSE(Calendar::inZone(""));
  EXPECT_FALSE(Calendar::inZone("america/new_york_x"));
  ASSERT_TRUE(Calendar::inZone("America/New_York"));
  EXPECT_EQ(Calendar::inZone("Europe/Berlin")->zoneId(), "Europe/Berlin");
  // ICU's stand-in for unknown zones behaves like GMT: not a zone to accept.
  EXPECT_FALSE(Calendar::inZone("Etc/Unknown"));
  // Aliases and fixed-offset zones are real zones.
  for (const char* id : {"US/Eastern", "UTC", "Etc/UTC", "Etc/GMT+5", "Asia/Calcutta"}) {
    SCOPED_TRACE(id);
    const auto cal = Calendar::inZone(id);
    ASSERT_TRUE(cal);
    // The id comes back as it was asked for: "US/Eastern" must not turn into "America/New_York".
    EXPECT_EQ(cal->zoneId(), id);
  }
  // January is standard time in New York, hence -18000 seconds. The Etc names count westward, so
  // "GMT+5" is also five hours behind UTC, and July shows that it has no summer time.
  EXPECT_EQ(Calendar::inZone("US/Eastern")->utcOffsetSeconds(utcTime(2026, 1, 15)), -5 * 3600);
  EXPECT_EQ(Calendar::inZone("Etc/GMT+5")->utcOffsetSeconds(utcTime(2026, 7, 15)), -5 * 3600);
}

TEST(CalendarTest, StartOfDayAndAddingDaysAcrossDaylightSavingChanges) {
  const Calendar ny = zone("America/New_York");
  // Spring forward on 2026-03-08: the day has 23 hours.
  EXPECT_EQ(ny.startOfDay(utcTime(2026, 3, 8, 19)), utcTime(2026, 3, 8, 5));
  // Noon EST is 17:00 UTC and noon EDT is 16:00 UTC, so these three calendar days last 71 hours.
  // Adding 3 * 86400 seconds would give 13:00 local.
  EXPECT_EQ(ny.addingDays(utcTime(2026, 3, 6, 17), 3),
            utcTime(2026, 3, 9, 16));  // 12:00 stays 12:00
  // Fall back on 2026-11-01: the day has 25 hours.
  EXPECT_EQ(ny.addingDays(ny.startOfDay(utcTime(2026, 10, 31, 16)), 1), utcTime(2026, 11, 1, 4));
  // The opposite change: noon EDT to noon EST three days later lasts 73 hours.
  EXPECT_EQ(ny.addingDays(utcTime(2026, 10, 30, 16), 3), utcTime(2026, 11, 2, 17));

  // In Sao Paulo midnight of 2018-11-04 did not exist: the day began at 01:00.
  const Calendar sp = zone("America/Sao_Paulo");
  // 03:00 UTC is the moment of the change, when 00:00 at UTC-3 became 01:00 at UTC-2.
  EXPECT_EQ(sp.startOfDay(utcTime(2018, 11, 4, 15)), utcTime(2018, 11, 4, 3));
  // Starting at a real midnight and landing on the skipped one gives the first instant of that
  // day. The next check starts at noon (15:00 UTC) and stays at noon, now 14:00 UTC.
  EXPECT_EQ(sp.addingDays(utcTime(2018, 11, 1, 3), 3), utcTime(2018, 11, 4, 3));
  EXPECT_EQ(sp.addingDays(utcTime(2018, 11, 1, 15), 3), utcTime(2018, 11, 4, 14));
}

TEST(CalendarTest, SettingTimeTakesFirstRepeatedAndNextValidSkippedTimes) {
  const Calendar ny = zone("America/New_York");
  // 01:30 happens twice on this day, at 05:30 UTC in EDT and at 06:30 UTC in EST; the earlier one
  // is expected.
  EXPECT_EQ(ny.settingTime(utcTime(2026, 11, 1, 16), 1, 30),
            utcTime(2026, 11, 1, 5, 30));                                             // EDT first
  // 02:30 is skipped, and the result is the first valid time, not 03:30 as it would be if the
  // missing hour were added.
  EXPECT_EQ(ny.settingTime(utcTime(2026, 3, 8, 16), 2, 30), utcTime(2026, 3, 8, 7));  // 03:00 EDT
  EXPECT_EQ(ny.settingTime(utcTime(2026, 6, 1, 16), 9, 0), utcTime(2026, 6, 1, 13));
  // Building a date from its parts must follow the same rule for skipped times as settingTime.
  EXPECT_EQ(ny.date(2026, 3, 8, 2, 30), utcTime(2026, 3, 8, 7));
}

TEST(CalendarTest, ComponentsAndWeekdays) {
  const Calendar ny = zone("America/New_York");
  const auto c = ny.components(utcTime(2027, 1, 1, 3, 7));  // still Dec 31 in New York
  // 03:07 UTC less five hours is 22:07 on the day before. The last field is the weekday counted
  // from Sunday as 1, so Thursday is 5.
  EXPECT_EQ(c, (DateComponents{2026, 12, 31, 22, 7, 0, 5}));
  EXPECT_EQ(ny.weekday(utcTime(2026, 12, 13, 12)), 1);  // Sunday
  EXPECT_EQ(ny.weekday(utcTime(2026, 12, 19, 12)), 7);  // Saturday
}

TEST(CalendarTest, WholeDaysBetweenDays) {
  const Calendar ny = zone("America/New_York");
  // Only 29 hours pass, but two local midnights are crossed, so dividing the elapsed time by 24
  // hours would give 1.
  EXPECT_EQ(ny.daysBetween(utcTime(2026, 3, 7, 23), utcTime(2026, 3, 9, 4)),
            2);  // 18:00 to 00:00 local
  EXPECT_EQ(ny.daysBetween(utcTime(2026, 3, 9, 4), utcTime(2026, 3, 7, 23)), -2);
  EXPECT_EQ(ny.daysBetween(utcTime(2026, 3, 8, 4, 59), utcTime(2026, 3, 8, 5)),
            1);  // 23:59 to 00:00
  EXPECT_EQ(ny.daysBetween(utcTime(2026, 1, 1, 12), utcTime(2027, 1, 1, 12)), 365);
  // These two instants have different UTC dates but are 00:00 and 23:00 of one New York day. The
  // next pair shares a UTC date but falls on 31 May and 1 June locally.
  EXPECT_TRUE(ny.isSameDay(utcTime(2026, 6, 1, 4), utcTime(2026, 6, 2, 3)));
  EXPECT_FALSE(ny.isSameDay(utcTime(2026, 6, 1, 3), utcTime(2026, 6, 1, 5)));
}

TEST(CalendarTest, DaysBetweenFarApartDaysCountsTheDaysThatPassed) {
  const Calendar cal = Calendar::utc();
  struct Case {
    DateComponents from, to;
  };
  // Before October 1582 the calendar follows Julian rules (1000 is a leap
  // year, and 1582-10-04 is followed by 1582-10-15).
  const Case cases[] = {
      {{1000, 2, 28}, {1000, 3, 1}}, {{1582, 10, 4}, {1582, 10, 15}}, {{-500, 1, 1}, {2000, 1, 1}},
      {{1, 1, 1}, {4000, 12, 31}},   {{2026, 3, 1}, {1900, 2, 28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.from.year << "-" << c.from.month << "-" << c.from.day << " to " << c.to.year);
    const Date from = *cal.date(c.from);
    const Date to = *cal.date(c.to);
    // UTC has no clock changes, so elapsed seconds over 86400 give an independent day count. From
    // 1582-10-04 to 1582-10-15 that is 1, and from 1000-02-28 to 1000-03-01 it is 2.
    EXPECT_EQ(cal.daysBetween(from, to), std::llround(to.secondsSince(from) / 86400.0));
  }
  const Date nan = Date::fromSecondsSince1970(std::nan(""));
  // A day count of 0 here does not mean the same day: isSameDay must be false for NaN even against
  // itself.
  EXPECT_EQ(cal.daysBetween(nan, utcTime(2026, 1, 1)), 0);
  EXPECT_FALSE(cal.isSameDay(nan, nan));
}

TEST(CalendarTest, OutOfRangeCountsCannotAdd) {
  const Calendar ny = zone("America/New_York");
  const Date d = utcTime(2026, 6, 1);
  // 2^40 cut down to 32 bits is 0, which would quietly return the same day instead of failing.
  EXPECT_FALSE(ny.addingDays(d, int64_t{1} << 40));
  EXPECT_FALSE(ny.adding(d, CalendarUnit::weekOfYear, std::numeric_limits<int64_t>::min()));
  // This count fits in 64 bits, but turning the hours into seconds would overflow.
  EXPECT_FALSE(ny.adding(d, CalendarUnit::hour, std::numeric_limits<int64_t>::max() / 2));
  EXPECT_FALSE(ny.adding(d, CalendarUnit::year, 2000000000));
  EXPECT_EQ(ny.adding(d, CalendarUnit::month, 1), utcTime(2026, 7, 1));
  EXPECT_EQ(ny.adding(d, CalendarUnit::hour, 2), utcTime(2026, 6, 1, 2));
  EXPECT_FALSE(ny.date(2026, 1, 1, 0, 0, 0) == std::nullopt);
  // Counts that would overflow ICU's 32-bit field arithmetic.
  EXPECT_FALSE(ny.adding(d, CalendarUnit::year, std::numeric_limits<int32_t>::max()));
  EXPECT_FALSE(ny.adding(d, CalendarUnit::month, std::numeric_limits<int32_t>::min()));
  EXPECT_FALSE(ny.date(2026, 1, std::numeric_limits<int32_t>::max()));
  EXPECT_FALSE(ny.date(2026, 1, 2000000000));
  // A day past the month's end rolls over, as callers expect of wall times.
  EXPECT_EQ(ny.date(2026, 2, 30, 12), ny.date(2026, 3, 2, 12));
  // Month ends pin to the last day of the shorter month.
  EXPECT_EQ(ny.adding(*ny.date(2026, 1, 31, 9), CalendarUnit::month, 1), ny.date(2026, 2, 28, 9));
  // 29 February has no counterpart in 2025, so adding a year pins to the 28th rather than rolling
  // over to 1 March.
  EXPECT_EQ(ny.adding(*ny.date(2024, 2, 29, 9), CalendarUnit::year, 1), ny.date(2025, 2, 28, 9));
}

TEST(CalendarTest, NonFiniteInstantsCannotBeUsed) {
  const Calendar ny = zone("America/New_York");
  for (const double s : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(s);
    const Date d = Date::fromSecondsSince1970(s);
    EXPECT_FALSE(ny.adding(d, CalendarUnit::hour, 1));
    // Adding zero must fail as well, so a shortcut that returns the date unchanged for a zero
    // count would break this.
    EXPECT_FALSE(ny.adding(d, CalendarUnit::second, 0));
    EXPECT_FALSE(ny.addingDays(d, 1));
    EXPECT_FALSE(ny.settingTime(d, 9, 0));
  }
}

TEST(CalendarTest, CopiesAreIndependentValues) {
  Calendar a = zone("America/New_York");
  Calendar b = a;
  // If the copy shared state with its source, b would now answer for Tokyo. The offsets are
  // compared too, since the id alone would not show a shared zone underneath.
  a = zone("Asia/Tokyo");
  EXPECT_EQ(b.zoneId(), "America/New_York");
  EXPECT_EQ(b.utcOffsetSeconds(utcTime(2026, 6, 1)), -4 * 3600);
  EXPECT_EQ(a.utcOffsetSeconds(utcTime(2026, 6, 1)), 9 * 3600);
}

}  // namespace
}  // namespace pavisk
