// The calendar converts wall times of the years 1900 to 2199 on integers,
// with the zone's offsets remembered per thread, and counts days on integers
// where the zone allows it. These tests hold the results to ICU's own
// calendar in the same zone, on random instants and on every change of the
// clocks, in zones with unusual rules.

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/tztrans.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/calendar.hpp"

namespace pavisk {
namespace {

constexpr const char* kZones[] = {
    "America/New_York",  "Europe/London",
    "Europe/Dublin",     "Australia/Lord_Howe",
    "Asia/Kathmandu",    "America/Sao_Paulo",
    "Pacific/Apia",      "Pacific/Kiritimati",
    "Africa/Casablanca", "Antarctica/Troll",
    "America/St_Johns",  "Asia/Tehran",
    "Pacific/Chatham",   "UTC",
    "Etc/GMT-14",        "America/Caracas",
    "Europe/Moscow",     "Pacific/Kwajalein",
    "America/Havana",    "Asia/Gaza",
};

// What ICU's calendar itself gives, on a fresh copy each time.
DateComponents icuComponents(const Calendar& calendar, Date date) {
  auto cal = calendar.icuCalendar();
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(date.secondsSince1970() * 1000.0, status);
  auto get = [&](UCalendarDateFields f) { return cal->get(f, status); };
  DateComponents c;
  c.year = get(UCAL_EXTENDED_YEAR);
  c.month = get(UCAL_MONTH) + 1;
  c.day = get(UCAL_DATE);
  c.hour = get(UCAL_HOUR_OF_DAY);
  c.minute = get(UCAL_MINUTE);
  c.second = get(UCAL_SECOND);
  c.weekday = get(UCAL_DAY_OF_WEEK);
  EXPECT_TRUE(U_SUCCESS(status));
  return c;
}

Date icuDate(const Calendar& calendar, const DateComponents& c) {
  auto cal = calendar.icuCalendar();
  cal->clear();
  cal->set(UCAL_EXTENDED_YEAR, c.year);
  cal->set(UCAL_MONTH, c.month - 1);
  cal->set(UCAL_DATE, c.day);
  cal->set(UCAL_HOUR_OF_DAY, c.hour);
  cal->set(UCAL_MINUTE, c.minute);
  cal->set(UCAL_SECOND, c.second);
  cal->set(UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  const double ms = cal->getTime(status);
  EXPECT_TRUE(U_SUCCESS(status));
  return Date::fromSecondsSince1970(ms / 1000.0);
}

int64_t icuJulianDay(const Calendar& calendar, Date date) {
  auto cal = calendar.icuCalendar();
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(date.secondsSince1970() * 1000.0, status);
  const int64_t day = cal->get(UCAL_JULIAN_DAY, status);
  EXPECT_TRUE(U_SUCCESS(status));
  return day;
}

int32_t icuOffset(const Calendar& calendar, Date date) {
  auto cal = calendar.icuCalendar();
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(date.secondsSince1970() * 1000.0, status);
  return (cal->get(UCAL_ZONE_OFFSET, status) + cal->get(UCAL_DST_OFFSET, status)) / 1000;
}

// The instants at which the zone's clocks change, from 1895 to 2205.
std::vector<double> transitions(const Calendar& calendar) {
  std::vector<double> out;
  const auto* rules = dynamic_cast<const icu::BasicTimeZone*>(&calendar.icuTimeZone());
  if (rules == nullptr)
    return out;
  const double end = (static_cast<double>(daysFromCivil(2205, 1, 1))) * 86'400'000.0;
  double t = static_cast<double>(daysFromCivil(1895, 1, 1)) * 86'400'000.0;
  icu::TimeZoneTransition transition;
  while (rules->getNextTransition(t, false, transition) && transition.getTime() < end) {
    t = transition.getTime();
    out.push_back(t / 1000.0);
  }
  return out;
}

// Instants around every transition and at random, shuffled, so that the
// offsets the calendar remembers are met in every order.
std::vector<Date> instantsToCheck(const Calendar& calendar, std::mt19937_64& random) {
  std::vector<Date> out;
  const std::vector<double> changes = transitions(calendar);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Every change of the last century and of this one, a sample of the rest.
    if ((changes[i] < -2.2e9 || changes[i] > 2.2e9) && i % 7 != 0)
      continue;
    for (const double delta : {-86400.0 * 3, -86400.0, -3600.0, -1.0, -0.001, 0.0, 0.5, 1.0, 3599.0,
                               3600.0, 86400.0, 86400.0 * 3}) {
      out.push_back(Date::fromSecondsSince1970(changes[i] + delta));
    }
  }
  std::uniform_real_distribution<double> anywhere(-2.6e9, 7.4e9);  // 1887 to 2204
  for (int i = 0; i < 400; ++i)
    out.push_back(Date::fromSecondsSince1970(std::floor(anywhere(random))));
  std::shuffle(out.begin(), out.end(), random);
  return out;
}

TEST(CalendarArithmetic, WallTimesAndInstantsAreThoseOfTheZonesCalendar) {
  std::mt19937_64 random(20250312);
  for (const char* id : kZones) {
    SCOPED_TRACE(id);
    const auto calendar = Calendar::inZone(id);
    ASSERT_TRUE(calendar);
    int failures = 0;
    // Days are counted from an instant outside the plain years too, and
    // from the one checked before.
    std::optional<Date> previous;
    const Date before1900 = Date::fromSecondsSince1970(-2.3e9);
    for (const Date d : instantsToCheck(*calendar, random)) {
      const DateComponents c = calendar->components(d);
      const DateComponents expected = icuComponents(*calendar, d);
      if (c != expected || calendar->utcOffsetSeconds(d) != icuOffset(*calendar, d)) {
        ADD_FAILURE() << "components of " << d.secondsSince1970();
        ++failures;
      }
      for (const Date from : {previous.value_or(d), before1900}) {
        if (calendar->daysBetween(from, d) !=
            icuJulianDay(*calendar, d) - icuJulianDay(*calendar, from)) {
          ADD_FAILURE() << "days from " << from.secondsSince1970() << " to "
                        << d.secondsSince1970();
          ++failures;
        }
      }
      previous = d;
      // The wall time back to an instant, and the same wall time a few
      // minutes on (into gaps and overlaps near a change).
      for (const int minutes : {0, 7, 30, 59}) {
        DateComponents wall = expected;
        wall.minute = (wall.minute + minutes) % 60;
        const auto back = calendar->date(wall);
        if (!back || *back != icuDate(*calendar, wall)) {
          ADD_FAILURE() << "instant of " << wall.year << "-" << wall.month << "-" << wall.day << " "
                        << wall.hour << ":" << wall.minute;
          ++failures;
        }
      }
      const auto start = calendar->startOfDay(d);
      DateComponents midnight = expected;
      midnight.hour = midnight.minute = midnight.second = 0;
      if (start != icuDate(*calendar, midnight)) {
        ADD_FAILURE() << "start of the day of " << d.secondsSince1970();
        ++failures;
      }
      ASSERT_LT(failures, 10);
    }
  }
}

// A Calendar is shared by threads; each thread keeps its own working copy and
// remembered offsets.
TEST(CalendarArithmetic, ThreadsShareACalendar) {
  const Calendar calendar = *Calendar::inZone("Europe/Dublin");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 random(static_cast<uint64_t>(t));
      std::uniform_real_distribution<double> anywhere(-2.0e9, 4.0e9);
      for (int i = 0; i < 300; ++i) {
        const Date d = Date::fromSecondsSince1970(std::floor(anywhere(random)));
        if (calendar.components(d) != icuComponents(calendar, d))
          ++wrong;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Where a zone says its days are regular, counting days on integers gives
// what the calendar's own arithmetic gives: every day has its noon, and a
// number of days added to a noon lands on the day counted.
TEST(CalendarArithmetic, RegularDaysCountLikeTheCalendar) {
  std::mt19937_64 random(7);
  for (const char* id : kZones) {
    SCOPED_TRACE(id);
    const Calendar calendar = *Calendar::inZone(id);
    if (!calendar.hasRegularDays())
      continue;
    std::vector<int64_t> days;
    for (const double t : transitions(calendar)) {
      const auto day = static_cast<int64_t>(std::floor(t / 86400.0));
      for (int64_t k = -2; k <= 2; ++k)
        days.push_back(day + k);
    }
    std::uniform_int_distribution<int64_t> anyDay(daysFromCivil(1900, 1, 1),
                                                  daysFromCivil(2199, 12, 31));
    for (int i = 0; i < 300; ++i)
      days.push_back(anyDay(random));
    int failures = 0;
    for (const int64_t day : days) {
      int64_t y = 0;
      unsigned m = 0;
      unsigned d = 0;
      civilFromDays(day, y, m, d);
      if (y < Calendar::kRegularDaysFirstYear || y > Calendar::kRegularDaysLastYear)
        continue;
      const auto noon =
          calendar.date(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), 12, 0, 0);
      ASSERT_TRUE(noon);
      const DateComponents c = calendar.components(*noon);
      if (c.year != y || c.month != static_cast<int>(m) || c.day != static_cast<int>(d)) {
        ADD_FAILURE() << "no noon on " << y << "-" << m << "-" << d;
        ++failures;
      }
      for (const int64_t n : {-9, -2, -1, 1, 2, 7, 13}) {
        int64_t y2 = 0;
        unsigned m2 = 0;
        unsigned d2 = 0;
        civilFromDays(day + n, y2, m2, d2);
        const auto moved = calendar.addingDays(*noon, n);
        ASSERT_TRUE(moved);
        const DateComponents e = calendar.components(*moved);
        if (e.year != y2 || e.month != static_cast<int>(m2) || e.day != static_cast<int>(d2)) {
          ADD_FAILURE() << y << "-" << m << "-" << d << " plus " << n;
          ++failures;
        }
      }
      ASSERT_LT(failures, 10);
    }
  }
}

TEST(CalendarArithmetic, ZonesThatSkipOrRepeatADayAreNotRegular) {
  for (const char* id : {"Pacific/Apia", "Pacific/Kiritimati", "Pacific/Fakaofo",
                         "Pacific/Kwajalein", "Pacific/Enderbury"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Calendar::inZone(id)->hasRegularDays());
  }
  for (const char* id : {"America/New_York", "Asia/Kathmandu", "Australia/Lord_Howe", "UTC",
                         "Antarctica/Troll", "Europe/Dublin"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Calendar::inZone(id)->hasRegularDays());
  }
}

TEST(CalendarArithmetic, CivilDaysCountGregorianDays) {
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(daysFromCivil(1900, 1, 1), -25567);
  for (int64_t day = daysFromCivil(1899, 12, 25); day < daysFromCivil(2201, 1, 5); day += 13) {
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(day, y, m, d);
    ASSERT_TRUE(isCivilDate(y, static_cast<int>(m), static_cast<int>(d)));
    ASSERT_EQ(daysFromCivil(y, m, d), day);
  }
  EXPECT_TRUE(isCivilDate(2024, 2, 29));
  EXPECT_FALSE(isCivilDate(2100, 2, 29));
  EXPECT_TRUE(isCivilDate(2000, 2, 29));
  EXPECT_FALSE(isCivilDate(2025, 4, 31));
  EXPECT_FALSE(isCivilDate(2025, 13, 1));
  EXPECT_FALSE(isCivilDate(2025, 0, 1));
  EXPECT_FALSE(isCivilDate(2025, 1, 0));
}

}  // namespace
}  // namespace pavisk
