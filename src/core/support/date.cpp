/*
 * Converts between calendar dates and day counts from 1970-01-01, checks dates and writes doubles
 * as short text. Both conversions work on 400-year eras of 146097 days whose years begin on 1
 * March.
 */
#include "core/support/date.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pavisk {

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February belong to the year before, which puts a leap day last in its year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. That date gives era 4 and doe 135080,
  // so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing; the last one keeps day 146096 in year 399
  // instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool isCivilDate(std::int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1)
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string shortestDecimal(double value, bool pointZeroWhenIntegral) {
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";

  char buffer[64];
  const double magnitude = std::fabs(value);
  // Plain digits for everyday magnitudes, an exponent for the rest, as the
  // platform's own number descriptions do.
  const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value,
                    fixed ? std::chars_format::fixed : std::chars_format::scientific);
  // Exponents keep two digits at least ("1e-05", "1e+16").
  std::string out(buffer, result.ptr);
  if (fixed) {
    // Only fixed notation gets the suffix: 3 becomes "3.0", while 1e16 stays "1e+16".
    if (out.find('.') == std::string::npos && pointZeroWhenIntegral)
      out += ".0";
    return out;
  }
  return out;
}

}  // namespace pavisk
