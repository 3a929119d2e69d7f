#include "core/ask/question_words.hpp"

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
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

std::vector<std::string> CommandParser::wordsOf(std::string_view text) {
  return text::runs(text,
                    [](UChar32 c) { return c == '\'' || text::isLetter(c) || text::isNumber(c); });
}

bool CommandParser::asksAboutThePast(std::string_view text) {
  static const Regex past(R"(\b(did|was|were|last)\b)");
  return past.search(loweredStraight(text));
}

bool Engine::isFollowUp(std::string_view message) {
  static const Regex opener(
      R"(^(and|also|what about|how about|same for|then|ok|okay|only|just)\b)");
  static const Regex pronoun(R"(\b(it|that|those|them|these|the ones?|ones)\b)");
  const std::string l = text::lowercased(message);
  if (opener.search(l) || pronoun.search(l))
    return true;
  const std::vector<std::string> words =
      text::runs(l, [](UChar32 c) { return c == '\'' || text::isLetter(c); });
  if (words.size() > 2)
    return false;
  if (words.empty())
    return true;
  return !CommandParser::questionWords().contains(words.front()) && words.front() != "anything";
}

}  // namespace pavisk
