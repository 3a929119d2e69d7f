/*
 * Reads whole or fractional decimal numbers strictly: one optional sign, the entire text used, and
 * an empty result instead of an exception for anything else.
 */
#include "core/support/decimal.hpp"

#include <charconv>
#include <cmath>

namespace pavisk {

std::optional<int64_t> wholeDecimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  // Checking each character first rejects a second sign, spaces and fractions, so "+-5" fails
  // here.
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  // from_chars reads a leading "-" but not a "+".
  const std::string_view signedDigits = text.front() == '+' ? digits : text;
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  // Digits alone don't prove a fit: "9223372036854775808" is one above the int64_t maximum and
  // gives no value.
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
    return std::nullopt;
  return value;
}

std::optional<double> decimalNumber(std::string_view text) {
  // from_chars reads a leading "-" but not a "+": one sign, either one.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-')
      return std::nullopt;
  }
  if (digits.empty() || digits.front() == '+')
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  // from_chars also accepts "inf" and "nan", which the finite check turns away; "1e999" fails with
  // a range error.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace pavisk
