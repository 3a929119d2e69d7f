#include "core/ask/question_grammar.hpp"

#include "core/support/regex.hpp"
#include "core/support/text.hpp"

namespace pavisk::CommandParser {

namespace {

constexpr UChar32 kRightQuote = 0x2019;  // ’

// A message trimmed of white space and line breaks (invalid UTF-8 replaced),
// with its lower-cased copy, in which the patterns are searched.
struct Prepared {
  std::string trimmed;
  std::string lower;

  explicit Prepared(std::string_view text)
      : trimmed(text::trimWhitespaceAndNewlines(text)), lower(text::lowercased(trimmed)) {}
};

// The part of the trimmed text that follows the characters whose lower-case
// forms make up the first `lowerBytes` bytes of the lower-cased copy. Lower-
// casing may change a character's length (the Kelvin sign U+212A becomes "k"),
// so the cut is found character by character rather than at the same byte.
std::string_view afterLowercasedPrefix(const Prepared& p, std::size_t lowerBytes) {
  std::size_t lowerSeen = 0;
  std::size_t offset = 0;
  for (const UChar32 c : text::codePoints(p.trimmed)) {
    if (lowerSeen >= lowerBytes)
      break;
    const std::string original = text::fromCodePoint(c);
    lowerSeen += text::lowercased(original).size();
    offset += original.size();
  }
  return std::string_view(p.trimmed).substr(std::min(offset, p.trimmed.size()));
}

// The trimmed rest after a match of `prefix` at the start of the lower-cased
// text; absent when it does not match there.
std::optional<std::string> restAfter(const Prepared& p, const Regex& prefix) {
  const auto match = prefix.firstMatch(p.lower);
  if (!match)
    return std::nullopt;
  return text::trimWhitespaceAndNewlines(afterLowercasedPrefix(p, match->group(0).size()));
}

// An optional greeting and "@", one of the handle names as a whole word, then
// any spaces and separating punctuation.
std::string handlePattern(std::string_view names) {
  return std::string(R"(^(?:(?:hey|hi|ok|yo)[\s,]+)?@?(?:)") + std::string(names) +
         R"()\b[\s,:;!.\-)"
         "\u2014"
         "]*";
}

const Regex& assistantHandle() {
  static const Regex pattern(handlePattern("quenai|quen ai|queni ai"));
  return pattern;
}

const Regex& productHandle() {
  static const Regex pattern(handlePattern("quenbo|qeunbo|qunbo|quebo"));
  return pattern;
}

const Regex& askPrefix() {
  static const Regex pattern(R"(^(?:/ask|ask:)\s*)");
  return pattern;
}

const Regex& questionMarkPrefix() {
  static const Regex pattern(R"(^\?\s*)");
  return pattern;
}

// Summary and overview openers that make a question without a "?". The
// apostrophe of "what's" may be a curly one, as phones type it.
const Regex& summaryOpener() {
  static const Regex pattern(
      "^(summari[sz]e|recap|show me|tell me|list (all )?my|"
      "what['\u2019\u2018]?s (on|up|next|due|left|planned))\\b");
  return pattern;
}

bool isWordCharacter(UChar32 c) {
  return c == '\'' || c == kRightQuote || text::isLetter(c);
}

// The first run of letters and apostrophes of the lower-cased text, its curly
// apostrophes made straight; empty when there is none.
std::string firstWordStraightened(std::string_view lower) {
  std::string word;
  bool inWord = false;
  for (const UChar32 c : text::codePoints(lower)) {
    if (!isWordCharacter(c)) {
      if (inWord)
        break;
      continue;
    }
    inWord = true;
    word += c == kRightQuote ? std::string("'") : text::fromCodePoint(c);
  }
  return word;
}

}  // namespace

std::optional<std::string> chatMessage(std::string_view text) {
  return restAfter(Prepared(text), assistantHandle());
}

std::optional<std::string> quenboMessage(std::string_view text) {
  return restAfter(Prepared(text), productHandle());
}

std::optional<std::string> question(std::string_view text) {
  const Prepared p(text);
  if (auto rest = restAfter(p, productHandle()))
    return rest;
  if (auto rest = restAfter(p, askPrefix()))
    return rest;
  if (auto rest = restAfter(p, questionMarkPrefix()))
    return rest;
  if (p.trimmed.ends_with('?') && questionWords().contains(firstWordStraightened(p.lower)))
    return p.trimmed;
  if (summaryOpener().search(p.lower))
    return p.trimmed;
  return std::nullopt;
}

}  // namespace pavisk::CommandParser
