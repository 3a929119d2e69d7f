#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pavisk {

// The whole text as a decimal integer: an optional "+" or "-", then one or
// more ASCII digits 0-9, within the signed 64-bit range. Absent for anything
// else: blanks, other digits, a second sign, a number too large.
std::optional<int64_t> wholeDecimal(std::string_view text);

// The pieces of `text` between `separator`s that are whole decimal numbers,
// in order; every other piece, empty ones included, is left out. With
// `trimSpacesAndTabs` each piece is trimmed of spaces and tabs first.
// "23-7", '-' gives 23, 7; "x-23--7" too.
std::vector<int64_t> wholeDecimalPieces(std::string_view text, char separator,
                                        bool trimSpacesAndTabs = false);

// The whole text as a finite floating-point number in the C locale's notation
// ("0.65", "-2", "+1e3", ".5"): no blank, no other character before or after
// it. Absent for anything else, infinities and NaN included.
std::optional<double> decimalNumber(std::string_view text);

}  // namespace pavisk
