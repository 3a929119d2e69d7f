/*
 * Turns scanned text into a Receipt in two passes: parse first splits it into trimmed lines and
 * tests whether they make a receipt, then hands the same lines to merchant, total and items, while
 * it picks the date itself. These searches are independent, so one missing field does not stop the
 * others. They share one set of compiled patterns and one idea of an amount, so a change to the
 * amount pattern shifts recognition, merchant, total and items together. The full text travels
 * along only so that a bare total can borrow a currency mark from elsewhere in it.
 */
#include "core/capture/receipt_parser.hpp"

#include <charconv>
#include <stdexcept>

#include "core/capture/rule_image_interpreter.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// An amount with decimals (a currency word or mark may stand in front), or a
// currency mark followed by digits. A number without separators is read
// whole ("1234.50"), and a match never starts inside a number.
constexpr std::string_view kAmount =
    "(?:(?:rs\\.?|npr|inr|usd|aud|cad|eur|gbp|\\$|€|£|₹|रु\\.?)\\s*)?(?<!\\d)(?<!\\d[.,])-?"
    "(?:\\d{1,3}(?:,\\d{2,3})+|\\d+)\\.\\d{2}\\b|(?:rs\\.?|npr|inr|\\$|€|£|₹|रु\\.?)\\s*\\d[\\d,]*";
// The words after "total" are optional, so a bare "Total" qualifies. The word boundary keeps
// "Subtotal" out, but "Sub total" matches here and has to be rejected by kNotATotal.
constexpr std::string_view kTotalPhrase =
    R"(\b(grand\s*total|net\s*(total|amount|payable)|total\s*(amount|due|payable)?|amount\s*(due|payable|paid)|balance\s*due)\b)";
// Phrases that outrank a plain "total". Keep them a subset of kTotalPhrase, because total() tests
// them only on lines that pattern has already accepted.
constexpr std::string_view kStrongTotal =
    R"(\b(grand\s*total|net\s*(total|amount|payable)|amount\s*(due|payable|paid)|balance\s*due)\b)";
constexpr std::string_view kNotATotal =
    R"(\b(sub\s*-?\s*total|total\s*(qty|quantity|items?|discount|tax|vat|savings?|saved))\b)";
// Helps only to recognise a receipt; total() takes no amount from a line on the strength of these
// words alone.
constexpr std::string_view kAmountOrBill = R"(\b(amount|bill)\b)";
constexpr std::string_view kReceiptWord =
    R"(\b(total|subtotal|sub total|tax|vat|invoice|receipt|bill|cash|change|amount|qty|rate|tender|paid|payment|visa|mastercard|card)\b)";
constexpr std::string_view kDate =
    R"(\b\d{1,4}[/.-]\d{1,2}[/.-]\d{2,4}\b|\b\d{1,2}\s+(jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\.?,?\s+\d{2,4}\b|\b(jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\.?\s+\d{1,2},?\s+\d{2,4}\b)";
constexpr std::string_view kNotAMerchant =
    R"(\b(tax invoice|invoice|receipt|welcome|pan|vat|tel|phone|date|bill no|order)\b)";

// The patterns compiled once, shared by every thread.
struct Patterns {
  Regex amount{kAmount, Regex::kCaseInsensitive};
  Regex totalPhrase{kTotalPhrase, Regex::kCaseInsensitive};
  Regex strongTotal{kStrongTotal, Regex::kCaseInsensitive};
  Regex notATotal{kNotATotal, Regex::kCaseInsensitive};
  Regex amountOrBill{kAmountOrBill, Regex::kCaseInsensitive};
  Regex receiptWord{kReceiptWord, Regex::kCaseInsensitive};
  Regex date{kDate, Regex::kCaseInsensitive};
  Regex notAMerchant{kNotAMerchant, Regex::kCaseInsensitive};
};

// Compilation waits for the first call, and concurrent first calls wait for that one
// initialisation to finish.
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

std::vector<std::string> amounts(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& m : patterns().amount.allMatches(text))
    out.push_back(m.group());
  return out;
}

// The amount read as a decimal number: every character but number
// characters and "." removed; what does not read as a number counts as 0.
double amountValue(std::string_view amount) {
  // "$1,250.00" leaves "1250.00", read as 1250. The grouping commas have to go because from_chars
  // would stop at the first one, and a partly read number counts as 0.
  std::string digits;
  for (const UChar32 c : text::codePoints(amount)) {
    if (c == '.' || text::isNumber(c))
      digits += text::fromCodePoint(c);
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || ptr != end)
    return 0;
  return value;
}

std::vector<std::string> receiptLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string line = text::trimSpacesAndTabs(text.substr(from, end - from));
    if (!line.empty())
      lines.push_back(std::move(line));
    if (lf == std::string_view::npos)
      break;
    from = lf + 1;
  }
  return lines;
}

// A currency word counts only as a word of its own ("Hours " is no rupee).
const Regex& rupeeMark() {
  static const Regex re(R"((?<![\p{L}\p{M}])(?:npr(?![\p{L}\p{M}])|rs[. ]|रु))",
                        Regex::kCaseInsensitive);
  return re;
}

const Regex& indianRupeeWord() {
  static const Regex re(R"((?<![\p{L}\p{M}])inr(?![\p{L}\p{M}]))", Regex::kCaseInsensitive);
  return re;
}

}  // namespace

// An invalid pattern is reported by the Regex constructor as an exception, which becomes an empty
// result here, the same as a pattern that matches nothing.
std::vector<std::string> ReceiptParser::matches(std::string_view source, std::string_view text) {
  try {
    const Regex re(source, Regex::kCaseInsensitive);
    std::vector<std::string> out;
    for (const auto& m : re.allMatches(text))
      out.push_back(m.group());
    return out;
  } catch (const std::invalid_argument&) {
    return {};
  }
}

std::optional<Receipt> ReceiptParser::parse(std::string_view text) {
  const auto lines = receiptLines(text);
  std::size_t amountCount = 0;
  for (const auto& line : lines)
    amountCount += amounts(line).size();
  // Amounts are counted over the whole text, so two on the same line are enough.
  if (amountCount < 2)
    return std::nullopt;
  bool hasTotal = false;
  std::size_t receiptWordLines = 0;
  for (const auto& line : lines) {
    if (patterns().totalPhrase.search(line) || patterns().amountOrBill.search(line))
      hasTotal = true;
    if (patterns().receiptWord.search(line))
      ++receiptWordLines;
  }
  // A line counts once however many receipt words it holds. "Corner Cafe", "Coffee 4.50", "Tax
  // 0.50", "Total 5.00" passes with three amounts, a total phrase and two receipt-word lines; it
  // gives merchant "Corner Cafe", total "5.00" and the item "Coffee 4.50".
  if (!hasTotal || receiptWordLines < 2)
    return std::nullopt;

  Receipt receipt;
  receipt.merchant = merchant(lines);
  receipt.total = total(lines, text);
  for (const auto& line : lines) {
    if (const auto m = patterns().date.firstMatch(line)) {
      receipt.date = m->group();
      break;
    }
  }
  receipt.items = items(lines);
  return receipt;
}

std::optional<std::string> ReceiptParser::merchant(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
    const auto& line = lines[i];
    // The amount test keeps a priced item from being taken for the shop when no name is printed
    // above it. It also means that the merchant line can never appear among the items, which need
    // an amount.
    if (RuleImageInterpreter::letters(line) >= 3 &&
        !patterns().notAMerchant.search(text::lowercased(line)) &&
        !patterns().amount.search(line)) {
      return line;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReceiptParser::total(const std::vector<std::string>& lines,
                                                std::string_view text) {
  // The pointers refer into the caller's lines, which must stay unchanged while the candidates are
  // in use.
  std::vector<const std::string*> candidates;
  for (const auto& line : lines) {
    if (patterns().totalPhrase.search(line) && !patterns().notATotal.search(line))
      candidates.push_back(&line);
  }
  std::optional<std::string> chosen;
  for (const auto* line : candidates) {
    if (!patterns().strongTotal.search(*line))
      continue;
    // Each later amount overwrites the earlier one, so the last strong line that holds an amount
    // wins, whatever the size: "Grand total 45.00" beats a plain "Total 50.00".
    for (auto& amount : amounts(*line))
      chosen = std::move(amount);
  }
  if (!chosen) {
    double best = 0;
    for (const auto* line : candidates) {
      for (auto& amount : amounts(*line)) {
        const double value = amountValue(amount);
        // The first amount is taken even when its value is 0, so a total is still found; after
        // that only a strictly larger one replaces it, and a tie keeps the earlier. The value is
        // computed before the string is moved away.
        if (!chosen || value > best) {
          best = value;
          chosen = std::move(amount);
        }
      }
    }
  }
  if (!chosen)
    return std::nullopt;
  return withCurrency(*chosen, text);
}

std::string ReceiptParser::withCurrency(std::string_view amount, std::string_view text) {
  if (amount.empty())
    return std::string(amount);
  // A leading digit or minus sign means that no mark is printed; anything else is taken as a mark
  // already in place, and the amount is returned untouched.
  const auto first = text::codePoints(text::graphemePrefix(amount, 1));
  if (first.empty() || !(first.front() == '-' || text::isNumber(first.front())))
    return std::string(amount);
  const std::string lower = text::lowercased(text);
  std::string mark;
  // The order decides when a text holds several marks: rupee words come first, then the rupee sign
  // or "inr", then the euro, pound and dollar signs. "450.00" in a text that also has "Rs 20"
  // becomes "Rs 450.00"; with no mark found the amount stays bare.
  if (rupeeMark().search(lower)) {
    mark = "Rs ";
  } else if (lower.find("₹") != std::string::npos || indianRupeeWord().search(lower)) {
    mark = "₹";
  } else {
    for (const char* sign : {"€", "£", "$"}) {
      if (lower.find(sign) != std::string::npos) {
        mark = sign;
        break;
      }
    }
  }
  return mark + std::string(amount);
}

std::vector<std::string> ReceiptParser::items(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // A line with both a unit price and a line price, such as "Tea 2.00 4.00", holds two amounts
    // and is skipped.
    if (amounts(line).size() == 1 && RuleImageInterpreter::letters(line) >= 2 &&
        !patterns().receiptWord.search(line) && !patterns().date.search(line)) {
      out.push_back(line);
      if (out.size() == 12)
        break;
    }
  }
  return out;
}

}  // namespace pavisk
