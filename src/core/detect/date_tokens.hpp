#pragma once

// The tokens of the date reader and the words it knows: the text is split
// into runs of letters (words), runs of ASCII digits (numbers) and single
// other characters, each knowing whether white space precedes it, and a word
// is lowered to ASCII where it folds to ASCII letters. Here also are the
// month and weekday names and whether a word may open a phrase.
//
// What a phrase made of tokens means is left to the phrase grammar
// (date_phrase.cpp, date_days.cpp, date_clock.cpp, over the reader of
// date_reader.hpp); the meaning of the words' dates to the rules for the
// ambiguous cases (date_choices.cpp); a message's one date to the detector
// (date_detector.cpp).

#include <unicode/umachine.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pavisk::date_reading {
namespace {

enum class TokenKind { word, number, punct, other };

struct Token {
  TokenKind kind;
  int32_t start = 0;
  int32_t end = 0;
  bool gap = false;    // white space (or the start of the text) before it
  std::string lower;   // words: ASCII lower case; empty when not all ASCII
  bool opens = false;  // words: one a phrase can start with
  int64_t value = -1;  // numbers: the value, -1 when longer than nine digits
  int digits = 0;      // numbers: count of digits
  UChar32 ch = 0;      // punct: the character
};

// Reads the text one token at a time, so that a date near the start of a
// long message costs no more than the date itself.
class Tokenizer {
 public:
  explicit Tokenizer(const icu::UnicodeString& s) : p_(s.getBuffer()), n_(s.length()) {}

  // The next token; false at the end of the text.
  bool next(Token& t);

 private:
  const char16_t* p_;
  int32_t n_;
  int32_t i_ = 0;
  bool gap_ = true;  // the start of the text counts as white space
};

// Whether two words of a few letters are the same: compared letter by
// letter once their lengths agree, without a call to compare memory, as the
// reader compares words many times over for each token.
inline bool sameDateWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k])
      return false;
  }
  return true;
}

// The month a word names (1-12), 0 for none; `abbreviated` tells a short
// name that may end with a full stop ("Mar.").
int monthNumber(const std::string& w, bool& abbreviated);
// 1 = Sunday ... 7 = Saturday; 0 when not a weekday. `weak` marks the
// abbreviations that are also English words ("sun", "sat", "wed"); the
// others ("mon", "tue", "tues", "thu", "thurs", "weds", "fri") are no word.
int weekdayNumber(const std::string& w, bool& weak);
// Whether an ordinal before the word counts it ("the 3rd floor", "our 10th
// anniversary", "the 2nd round"), rather than naming a day of the month.
bool countedByOrdinal(std::string_view w);
// Whether the word, before an ordinal, makes it a count ("her 3rd", "our
// 10th"): a possessive, or "every".
bool countsWithOrdinal(std::string_view w);

}  // namespace
}  // namespace pavisk::date_reading
