#pragma once

// Integer arithmetic on days of the proleptic Gregorian calendar, for code
// that counts days without a calendar or a time zone (timestamps stored as
// text, the wall times of repeating events). Days from dates and back are in
// date.hpp.

#include <cstdint>

#include "core/support/date.hpp"

namespace pavisk {

// a / b rounded towards negative infinity (b > 0).
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

// The non-negative remainder of a / b (b > 0).
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  return a - floorDiv(a, b) * b;
}

constexpr bool isLeapYear(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(std::int64_t y, unsigned m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[(m - 1) % 12];
}

// 0 for Monday ... 6 for Sunday (1970-01-01 was a Thursday).
constexpr int weekdayFromDays(std::int64_t days) {
  return static_cast<int>(floorMod(days + 3, 7));
}

}  // namespace pavisk
