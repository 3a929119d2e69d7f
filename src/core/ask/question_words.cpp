/*
 * Prepares a question for the word tests: one function lowers and straightens the text before a
 * pattern search, the other splits it without changing case.
 */
#include "core/ask/question_words.hpp"

#include <string>
#include <vector>

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

const std::set<std::string_view>& CommandParser::questionWords() {
  static const std::set<std::string_view> words = {
      "do",    "does",   "did",      "is",        "are",       "am",    "was",   "were",   "will",
      "what",  "what's", "whats",    "when",      "when's",    "where", "which", "who",    "how",
      "how's", "any",    "anything", "have",      "has",       "can",   "could", "should", "show",
      "list",  "tell",   "give",     "summarize", "summarise", "remind"};
  return words;
}

std::string CommandParser::loweredStraight(std::string_view text) {
  static const Regex curly("\u2019");
  return curly.replaceAll(text::lowercased(text), "'");
}

// A curly apostrophe is not a word character here, so "what’s" typed with one splits into "what"
// and "s" unless the text has gone through loweredStraight.
std::vector<std::string> CommandParser::wordsOf(std::string_view text) {
  return text::runs(text,
                    [](UChar32 c) { return c == '\'' || text::isLetter(c) || text::isNumber(c); });
}

bool CommandParser::asksAboutThePast(std::string_view text) {
  // The word boundaries keep "last" from matching in "blast".
  static const Regex past(R"(\b(did|was|were|last)\b)");
  return past.search(loweredStraight(text));
}

}  // namespace pavisk
