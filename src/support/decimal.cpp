/*
 * Reads numbers with std::from_chars, which skips no blanks and ignores the locale, and accepts a
 * result only when the whole text was consumed. The integer reader checks every character before
 * converting. The list reader cuts its text at the separator and hands each piece to the integer
 * reader, keeping what that accepts.
 */
#include "support/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/text.hpp"

namespace pavisk {

std::optional<int64_t> wholeDecimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  // from_chars reads a leading "-" but not a "+".
  const std::string_view signedDigits = text.front() == '+' ? digits : text;
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  // Text that passed the digit check can still overflow: "9223372036854775808" is one past the
  // largest int64_t and comes back with an error.
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
    return std::nullopt;
  return value;
}

std::vector<int64_t> wholeDecimalPieces(std::string_view text, char separator,
                                        bool trimSpacesAndTabs) {
  std::vector<int64_t> numbers;
  std::size_t i = 0;
  // With "23-7" the pieces start at 0 and 3, then i becomes 5, past the size of 4, and the loop
  // ends.
  while (i <= text.size()) {
    const std::size_t end = std::min(text.find(separator, i), text.size());
    const std::string_view piece = text.substr(i, end - i);
    const auto n =
        trimSpacesAndTabs ? wholeDecimal(text::trimSpacesAndTabs(piece)) : wholeDecimal(piece);
    if (n)
      numbers.push_back(*n);
    i = end + 1;
  }
  return numbers;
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
  // from_chars reads "inf" and "nan" without an error, hence the check for a finite value.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace pavisk
