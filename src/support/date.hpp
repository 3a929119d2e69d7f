#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "support/civil_days.hpp"

namespace pavisk {

// An instant in time, held as seconds since 1970-01-01 00:00:00 UTC (double
// precision, like the platform's own date type). Seconds since the reference
// date 2001-01-01 00:00:00 UTC are the form used in JSON and undo records.
class Date {
 public:
  // Seconds between 1970-01-01 and 2001-01-01 UTC.
  static constexpr double kReferenceOffset = 978307200.0;

  constexpr Date() = default;

  static constexpr Date fromSecondsSince1970(double s) { return Date(s); }
  static constexpr Date fromSecondsSinceReference(double s) { return Date(s + kReferenceOffset); }
  // The earliest and latest instants the program uses for "no bound".
  static constexpr Date distantPast() { return fromSecondsSinceReference(-63114076800.0); }
  static constexpr Date distantFuture() { return fromSecondsSinceReference(63113904000.0); }

  constexpr double secondsSince1970() const { return seconds_; }
  constexpr double secondsSinceReference() const { return seconds_ - kReferenceOffset; }

  constexpr Date adding(double seconds) const { return Date(seconds_ + seconds); }
  // Seconds from `other` to this instant (positive when this one is later).
  constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

  constexpr auto operator<=>(const Date&) const = default;
  constexpr bool operator==(const Date&) const = default;

 private:
  constexpr explicit Date(double s) : seconds_(s) {}
  double seconds_ = 0;
};

// Whether the Gregorian calendar has that day (month 1-12, day 1-28..31).
// Day counting (daysFromCivil, civilFromDays) is in civil_days.hpp.
bool isCivilDate(std::int64_t year, int month, int day);

// The shortest decimal text that reads back as exactly `value`. Integral values
// get a trailing ".0" when `pointZeroWhenIntegral` is set ("1700000000.0"),
// and none otherwise ("1700000000"). Very large or small magnitudes use an
// exponent ("1e+16"); NaN and infinities give "nan", "inf" and "-inf".
std::string shortestDecimal(double value, bool pointZeroWhenIntegral = true);

}  // namespace pavisk
