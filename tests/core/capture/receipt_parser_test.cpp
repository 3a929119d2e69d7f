/*
 * Runs ReceiptParser on small hand-written texts and compares the results with exact strings,
 * mostly from tables of cases. The parse tests start from one whole text, while the others call a
 * single step such as total, withCurrency, merchant or items directly with lines or strings. An
 * absent value is expected as std::nullopt, not as an empty string. The last test feeds in random
 * fragments and checks a bound instead of exact results.
 */
#include "core/capture/receipt_parser.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pavisk {
namespace {

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines) {
  std::string out;
  for (const auto& line : lines)
    out += line + "\n";
  return out;
}

// Builds the full text from the same lines, so the two arguments of total cannot disagree.
std::optional<std::string> totalOf(const Lines& lines) {
  return ReceiptParser::total(lines, joined(lines));
}

TEST(ReceiptParser, ReadsAShopReceipt) {
  // The indented address, trailing tab, blank line and missing final newline are part of the
  // input.
  const std::string text =
      "FRESH MART\n"
      "  123 Main St\t\n"
      "Tel 555-1234\n"
      "\n"
      "Date: 12/03/2025 10:41\n"
      "Milk 2.50\n"
      "Bread 3.00\n"
      "Subtotal 5.50\n"
      "Tax 0.44\n"
      "Total $5.94\n"
      "Cash 10.00\n"
      "Change 4.06";
  const auto receipt = ReceiptParser::parse(text);
  // ASSERT stops the test here, so an empty optional is not dereferenced below.
  ASSERT_TRUE(receipt);
  // Values go by position, so reordering the fields of Receipt breaks this. The subtotal, tax,
  // total, cash and change lines must stay out of the items.
  EXPECT_EQ(*receipt, (Receipt{"FRESH MART",
                               "$5.94",
                               "12/03/2025",
                               std::nullopt,
                               {"Milk 2.50", "Bread 3.00"},
                               std::nullopt}));
}

TEST(ReceiptParser, TextsThatAreNoReceipt) {
  const char* texts[] = {
      "",
      // Exactly one amount.
      "Total 10.00\nCash paid",
      // Amounts, but no total phrase, "amount" or "bill".
      "Tea 2.00\nTax 0.10\nCash 5.00",
      // Only one line with a receipt word.
      "Total 10.00\nTea 2.00\nCake 8.00",
      "Meeting at 10.30 and 11.45 tomorrow",
  };
  for (const char* text : texts)
    EXPECT_EQ(ReceiptParser::parse(text), std::nullopt) << text;
  // "amount" or "bill" counts like a total phrase.
  EXPECT_TRUE(ReceiptParser::parse("Electricity bill\nUnits 120 rate 8.00\nAmount 960.00"));
}

TEST(ReceiptParser, ChoosesTheTotal) {
  struct Case {
    Lines lines;
    std::optional<std::string> total;
  };
  // A strong line beats size: "Grand Total 12.00 15.00" gives 15.00 although a plain total line
  // holds 99.00. With "Total 3.00 7.00" and "Net total", the second line has no amount, so the
  // result falls back to 7.00.
  const Case cases[] = {
      // "Subtotal" is no total phrase: "total" must begin at a word boundary.
      {{"Subtotal 10.00", "Tax 0.80", "Total 10.80"}, "10.80"},
      // The last amount on a strong line wins, even when smaller.
      {{"Subtotal 10.00", "Tax 0.80", "Total 10.80", "Amount due 9.00"}, "9.00"},
      {{"Grand Total 12.00 15.00", "Total 99.00"}, "15.00"},
      // Otherwise the largest; the earlier one on a tie; the sign is ignored.
      {{"Total 5.00", "Total -20.00", "Total 20.00"}, "-20.00"},
      {{"Total 3.00 7.00", "Net total"}, "7.00"},
      // Never candidates.
      {{"Total Qty 3", "Total Savings 2.00", "Total items 4.00", "Sub-total 9.00"}, std::nullopt},
      {{"Total discount 50.00", "Total 10.00"}, "10.00"},
      // Totals of 1000 and more without separators are read whole.
      {{"Total 1234.50"}, "1234.50"},
      {{"TOTAL 12345.67"}, "12345.67"},
      {{"Total 1,234.50"}, "1,234.50"},
      {{"Total 12,34,567.00"}, "12,34,567.00"},
      {{"Grand total Rs.1234.50"}, "Rs.1234.50"},
      {{"Total: 1.234.56"}, std::nullopt},
      {{"Total"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(totalOf(c.lines), c.total) << joined(c.lines);
}

TEST(ReceiptParser, PutsTheTextsCurrencyInFront) {
  struct Case {
    const char* amount;
    const char* text;
    const char* result;
  };
  // The mark goes before a minus sign, so -5.00 becomes $-5.00. Where a text holds two different
  // marks, the earlier one is expected.
  const Case cases[] = {
      {"1,250.00", "Paid Rs. 1,250.00", "Rs 1,250.00"},
      {"1,250.00", "NPR 1,250.00", "Rs 1,250.00"},
      {"1,250.00", "रु 1,250.00", "Rs 1,250.00"},
      {"1,250.00", "रु.1,250.00", "Rs 1,250.00"},
      {"1,250.00", "rs 1,250.00", "Rs 1,250.00"},
      {"99.00", "Total ₹99.00", "₹99.00"},
      {"99.00", "INR 99.00", "₹99.00"},
      {"5.00", "€5.00 and £2", "€5.00"},
      {"5.00", "£5.00 or $5", "£5.00"},
      {"-5.00", "Refund $5", "$-5.00"},
      {"5.00", "no mark here", "5.00"},
      // Already marked.
      {"$5.00", "Rs. 5", "$5.00"},
      {"Rs 5", "€", "Rs 5"},
      {"", "$", ""},
      // Currency words count only as words of their own.
      {"12.00", "Opening Hours 9-5\nTotal 12.00", "12.00"},
      {"12.00", "Members only. Total 12.00 $", "$12.00"},
      {"12.00", "Grinrod Ltd 12.00", "12.00"},
      {"12.00", "snpr 12.00", "12.00"},
      {"12.00", "गुरु 12.00", "12.00"},
      {"12.00", "Rupees: रुपैयाँ 12.00", "Rs 12.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReceiptParser::withCurrency(c.amount, c.text), c.result) << c.text;
}

TEST(ReceiptParser, MerchantIsAWordyLineNearTheTop) {
  struct Case {
    Lines lines;
    std::optional<std::string> merchant;
  };
  // In the second case the first five lines are all rejected and "Sixth Line" is still not taken,
  // which pins the search to the top five.
  const Case cases[] = {
      {{"TAX INVOICE", "12", "Café Lumière", "Tea 2.00"}, "Café Lumière"},
      {{"Welcome to", "Receipt", "Order 12", "Tel 5551234", "Date 1/2/24", "Sixth Line"},
       std::nullopt},
      {{"Total 4.00", "Ab", "Harbor Lane Bakery"}, "Harbor Lane Bakery"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReceiptParser::merchant(c.lines), c.merchant) << joined(c.lines);
}

TEST(ReceiptParser, ItemsAreLinesWithOneAmount) {
  // Lines after the first fail in turn for two amounts, a one-letter name, a tax word, a date and
  // no name at all.
  Lines lines = {"Tea 2.00", "Two 2.00 3.00", "X 4.00", "Tax 0.50", "Feb 3, 2025 5.00", "7.00"};
  EXPECT_EQ(ReceiptParser::items(lines), (Lines{"Tea 2.00"}));
  Lines many;
  // Fourteen valid items go in and the first twelve must come out, in order.
  for (int i = 1; i <= 14; ++i)
    many.push_back("Item " + std::to_string(i) + " 1.00");
  const auto items = ReceiptParser::items(many);
  EXPECT_EQ(items, Lines(many.begin(), many.begin() + 12));
}

TEST(ReceiptParser, DateIsTheFirstDateOnTheFirstLineWithOne) {
  // The placeholder keeps a rejected text apart from a receipt without a date; otherwise the
  // nullopt check below would pass for both. Each text therefore carries two amounts and the words
  // Total and Cash.
  const auto date = [](const char* text) {
    const auto r = ReceiptParser::parse(text);
    return r ? r->date : std::optional<std::string>("(no receipt)");
  };
  EXPECT_EQ(date("Shop\n3 Mar 2025 and 4 Apr 2025\nTotal 5.00\nCash 5.00"), "3 Mar 2025");
  EXPECT_EQ(date("Shop\nTotal 5.00\nCash 5.00\nMarch 4, 2025"), "March 4, 2025");
  EXPECT_EQ(date("Shop\n2025-03-04\nTotal 5.00\nCash 5.00"), "2025-03-04");
  EXPECT_EQ(date("Shop\nTotal 5.00\nCash 5.00"), std::nullopt);
}

TEST(ReceiptParser, MatchesOfAnyPattern) {
  // Case is ignored, and the final "A" has no character after it to match the dot.
  EXPECT_EQ(ReceiptParser::matches("a.", "AbacA"), (Lines{"Ab", "ac"}));
  // An invalid pattern must give an empty list, not an exception.
  EXPECT_EQ(ReceiptParser::matches("(unclosed", "x"), Lines{});
}

TEST(ReceiptParser, RandomTextNeverFails) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(42);
  // The byte \xFF never occurs in valid UTF-8, so broken encoding is covered too.
  const std::vector<std::string> pieces = {"Total", " ", "\n", "1", "2.50", ",", ".",  "Rs",
                                           "$",     "₹", "रु",  "-", "Tax",  "é", "\t", "\xFF"};
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 500; ++i) {
    std::string text;
    for (int n = 0; n < 40; ++n)
      text += pieces[pick(random)];
    const auto receipt = ReceiptParser::parse(text);
    // Either outcome of parse is accepted; an exception would fail the test.
    if (receipt) {
      EXPECT_LE(receipt->items.size(), 12u);
    }
  }
}

}  // namespace
}  // namespace pavisk
