#include "support/date.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "support/civil_days.hpp"

namespace pavisk {

bool isCivilDate(std::int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1)
    return false;
  return day <= daysInMonth(year, static_cast<unsigned>(month));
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
    if (out.find('.') == std::string::npos && pointZeroWhenIntegral)
      out += ".0";
    return out;
  }
  return out;
}

}  // namespace pavisk
