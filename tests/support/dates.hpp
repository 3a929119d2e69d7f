#pragma once

// Zones and instants for the tests: fixed instants written the way the
// expectations read best, and wall times in America/New_York, the zone most
// tests compute in ("yyyy-MM-dd HH:mm" text makes failures read plainly).

#include <cstdio>
#include <optional>
#include <string>

#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk::testing {

// --- instants -----------------------------------------------------------------

// An instant given as seconds since 1970, for expectations written as epoch
// numbers.
inline Date unixTime(double secondsSince1970) {
  return Date::fromSecondsSince1970(secondsSince1970);
}

// An instant given as seconds since 2001-01-01 00:00 UTC, the reference date
// of stored records.
inline Date referenceTime(double secondsSinceReference) {
  return Date::fromSecondsSinceReference(secondsSinceReference);
}

// An instant `seconds` after a fixed moment in November 2023, for table rows
// that only care about order and distance.
inline Date tick(double seconds) {
  return Date::fromSecondsSince1970(1'700'000'000 + seconds);
}

// An instant written as a UTC wall time.
inline Date utcTime(int year, int month, int day, int hour = 0, int minute = 0) {
  return *Calendar::utc().date(year, month, day, hour, minute);
}

// A fixed-offset zone in which `now` is between noon and one, for the tests
// of the whole program on the real clock: "today" and "tomorrow" stay what
// they are while such a test runs. The program writes times in the zone as
// that zone's wall times (TZID=…), whatever the hour: at offset 0 the zone
// is Africa/Abidjan, which has kept UTC's clock since 1912, since Etc/GMT is
// UTC itself, whose times are written with "Z".
inline std::string zoneAtNoon(Date now) {
  const int offset = 12 - Calendar::utc().components(now).hour;
  // The sign of the Etc zones' names is the other way round.
  if (offset == 0)
    return "Africa/Abidjan";
  return offset > 0 ? "Etc/GMT-" + std::to_string(offset) : "Etc/GMT+" + std::to_string(-offset);
}

// --- New York -----------------------------------------------------------------

// Lengths of time in seconds, and New York midnights (and one morning) in
// June and July 2025 as seconds since 1970, for the calendar store's tests.
inline constexpr double kHour = 3600;
inline constexpr double kDay = 86400;
inline constexpr double kWeek = 7 * kDay;
inline constexpr double kJune1NewYork = 1748750400;
inline constexpr double kJune2NewYork = 1748836800;     // a Monday
inline constexpr double kJune2At9NewYork = 1748869200;  // 09:00
inline constexpr double kJuly1NewYork = 1751342400;

inline const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

// The instant of a wall time in New York.
inline Date nyTime(int year, int month, int day, int hour = 0, int minute = 0) {
  return *newYork().date(year, month, day, hour, minute);
}

// Wednesday 12 March 2025, 10:00 in New York: "now" for the capture tests.
inline const Date kWednesday10 = nyTime(2025, 3, 12, 10, 0);

// "yyyy-MM-dd HH:mm" in New York, with ":ss" only when the seconds are not zero.
inline std::string nyText(Date date) {
  const DateComponents c = newYork().components(date);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  std::string out(buf);
  if (c.second == 0)
    out.resize(out.size() - 3);
  return out;
}

inline std::string nyText(const std::optional<Date>& date) {
  return date ? nyText(*date) : std::string("(none)");
}

}  // namespace pavisk::testing
