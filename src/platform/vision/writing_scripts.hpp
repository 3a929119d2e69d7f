#pragma once

// The scripts text is written in: which script a character belongs to,
// how many letters of which scripts a word has, which scripts a model
// writes, and letters a model gives for another script's that look the same
// written as that script has them. The look-alike letters of different
// scripts are look_alike_letters.hpp's; the choice among a line's readings
// line_readings.hpp's.

#include <unicode/umachine.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

enum class WritingScript {
  none,  // digits, punctuation, marks and symbols common to all scripts
  latin,
  cyrillic,
  greek,
  arabic,
  hebrew,
  devanagari,
  han,
  kana,
  hangul,
  other,
};

WritingScript writingScriptOf(UChar32 c);

// How many letters the text has, and how many of them are in one of the
// scripts; how many digits (number characters) it has.
std::size_t lettersOf(std::string_view text);
std::size_t digitsOf(std::string_view text);
std::size_t lettersInScripts(std::string_view text, const std::vector<WritingScript>& scripts);

// The script most of the word's letters are written in; none for a word
// without letters.
WritingScript mainScriptOf(std::string_view word);

// The scripts a model (by the name of its traineddata file) writes: the
// Japanese model Han and kana, the Korean one Hangul and Han.
std::vector<WritingScript> scriptsOfModel(std::string_view model);

// The line with the Persian yeh and keheh (ی ک), which the Arabic script
// model gives for the Arabic yeh and kaf (ي ك), written as Arabic's where
// they look the same (not at the end of a word) in a line of Arabic: one
// with letters only Arabic has (ة ى ي ك) and none only Persian has (پ چ ژ
// گ).
std::string withArabicLettersOfArabic(std::string_view line);

}  // namespace pavisk
