#pragma once

// Fixed instants in America/New_York for the capture tests, and dates written
// as "yyyy-MM-dd HH:mm" wall time of that zone so failures read plainly.

#include <cstdio>
#include <optional>
#include <string>

#include "core/support/calendar.hpp"
#include "core/support/date.hpp"

namespace pavisk::testing {

inline const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

inline Date nyTime(int year, int month, int day, int hour = 0, int minute = 0) {
  return *newYork().date(year, month, day, hour, minute);
}

inline std::string nyText(Date date) {
  const DateComponents c = newYork().components(date);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  std::string out(buf);
  // Seconds are shown only when they are not zero.
  if (c.second == 0)
    out.resize(out.size() - 3);
  return out;
}

inline std::string nyText(const std::optional<Date>& date) {
  return date ? nyText(*date) : std::string("(none)");
}

}  // namespace pavisk::testing
