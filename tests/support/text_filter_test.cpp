/*
 * Pins down how a search query is cut into words, when a text matches it and how a match is
 * ranked.
 */
#include "support/text_filter.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(TextFilterTest, WordsSplitAtAnyWhiteSpaceAndKeepTheirForm) {
  EXPECT_EQ(TextFilter::words("  buy  milk\n"), (std::vector<std::string>{"buy", "milk"}));
  EXPECT_EQ(TextFilter::words("Café,\u00A0tea!"), (std::vector<std::string>{"Café,", "tea!"}));
  EXPECT_TRUE(TextFilter::words(" \n \t\n").empty());
}

// A text matches when it contains every query word, in any order and even inside a longer word, so
// a query without words matches anything.
TEST(TextFilterTest, Matches) {
  struct Case {
    const char* query;
    const char* text;
    bool matches;
  } cases[] = {
      {"milk", "Buttermilk run", true},
      {"milk bread", "Buy milk", false},
      {"", "anything", true},
      {"  \n", "anything", true},
      {"CAFÉ", "cafe au lait", true},
      {"Cafe", "décaféiné", true},
      {"bread milk", "milk and bread", true},
      {"straße", "STRASSE", true},
      {"x", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.text);
    EXPECT_EQ(TextFilter::matches(c.query, c.text), c.matches);
  }
}

TEST(TextFilterTest, Rank) {
  // Both words begin a word of the text: 2. Below, tomorrow is absent, which leaves 1.
  EXPECT_EQ(TextFilter::rank("dent appoint", "Dentist appointment"), 2);
  EXPECT_EQ(TextFilter::rank("dentist tomorrow", "Dentist appointment"), 1);
  EXPECT_EQ(TextFilter::rank("", "Dentist appointment"), 2);
}

}  // namespace
}  // namespace pavisk
