#pragma once

// Recognises a receipt in the text read from a picture and takes out its
// merchant, total, date and item lines by fixed patterns (ICU syntax, matched
// case-insensitively).
//
// A text is a receipt when it holds at least two amounts, a total phrase (or
// the word "amount" or "bill") and at least two lines with receipt words.
//
// Pure, thread-safe and total.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/receipt.hpp"

namespace pavisk {

class ReceiptParser {
 public:
  ReceiptParser() = delete;

  // The receipt in the text; absent when it is not one.
  static std::optional<Receipt> parse(std::string_view text);

  // The first of the first five lines with at least 3 letters that names no
  // document part ("invoice", "tel", …) and holds no amount.
  static std::optional<std::string> merchant(const std::vector<std::string>& lines);
  // The amount of the total: the last amount on a line such as "Amount due"
  // or "Grand total", else the largest amount on a line with a total phrase
  // (not "Subtotal", "Total qty", …), with a currency mark from the text.
  static std::optional<std::string> total(const std::vector<std::string>& lines,
                                          std::string_view text);
  // The amount with the text's currency mark in front, unless it already
  // begins with one.
  static std::string withCurrency(std::string_view amount, std::string_view text);
  // Up to 12 lines with exactly one amount and at least 2 letters that are
  // neither receipt-word nor date lines.
  static std::vector<std::string> items(const std::vector<std::string>& lines);
  // Every match of the pattern (compiled case-insensitively) in the text, in
  // order; none when the pattern does not compile.
  static std::vector<std::string> matches(std::string_view pattern, std::string_view text);
};

}  // namespace pavisk
