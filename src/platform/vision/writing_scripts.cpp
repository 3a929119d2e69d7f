/*
 * Tells scripts apart character by character with ICU, and builds letter counts, a word's main
 * script and a respelling of Arabic lines on that. Text is decoded to code points first, so counts
 * are of characters, not bytes. The list scriptsOfModel gives for a model has the form
 * lettersInScripts takes, so a reading can be measured against what its model writes. Nothing is
 * kept between calls.
 */
#include "platform/vision/writing_scripts.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include "support/text.hpp"

namespace pavisk {

WritingScript writingScriptOf(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  // ICU reports an error for a value outside the Unicode range; it counts as other rather than as
  // none.
  if (U_FAILURE(status))
    return WritingScript::other;
  switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
      return WritingScript::none;
    case USCRIPT_LATIN:
      return WritingScript::latin;
    case USCRIPT_CYRILLIC:
      return WritingScript::cyrillic;
    case USCRIPT_GREEK:
      return WritingScript::greek;
    case USCRIPT_ARABIC:
      return WritingScript::arabic;
    case USCRIPT_HEBREW:
      return WritingScript::hebrew;
    case USCRIPT_DEVANAGARI:
      return WritingScript::devanagari;
    case USCRIPT_HAN:
      return WritingScript::han;
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
      return WritingScript::kana;
    case USCRIPT_HANGUL:
      return WritingScript::hangul;
    default:
      return WritingScript::other;
  }
}

std::size_t lettersOf(std::string_view text) {
  std::size_t letters = 0;
  for (const UChar32 c : text::codePoints(text))
    letters += text::isLetter(c) ? 1 : 0;
  return letters;
}

std::size_t digitsOf(std::string_view text) {
  std::size_t digits = 0;
  for (const UChar32 c : text::codePoints(text))
    digits += text::isNumber(c) ? 1 : 0;
  return digits;
}

std::size_t lettersInScripts(std::string_view text, const std::vector<WritingScript>& scripts) {
  std::size_t letters = 0;
  for (const UChar32 c : text::codePoints(text)) {
    if (text::isLetter(c) &&
        std::find(scripts.begin(), scripts.end(), writingScriptOf(c)) != scripts.end())
      ++letters;
  }
  return letters;
}

// Counts letters per script and takes the largest count. On a tie the script declared first in
// WritingScript wins, as max_element returns the first maximum: two Latin and two Cyrillic letters
// give latin.
WritingScript mainScriptOf(std::string_view word) {
  // The enum values are the indexes, so `other` has to stay the last one for the array to hold
  // them all.
  std::array<std::size_t, static_cast<std::size_t>(WritingScript::other) + 1> counts{};
  for (const UChar32 c : text::codePoints(word)) {
    if (text::isLetter(c))
      ++counts[static_cast<std::size_t>(writingScriptOf(c))];
  }
  // Some letters, such as the micro sign, belong to no single script; they must not outvote the
  // letters that do.
  counts[static_cast<std::size_t>(WritingScript::none)] = 0;
  const auto most = std::max_element(counts.begin(), counts.end());
  return *most == 0 ? WritingScript::none
                    : static_cast<WritingScript>(std::distance(counts.begin(), most));
}

std::vector<WritingScript> scriptsOfModel(std::string_view model) {
  if (model == "Latin" || model == "eng")
    return {WritingScript::latin};
  if (model == "Cyrillic")
    return {WritingScript::cyrillic};
  if (model == "Greek")
    return {WritingScript::greek};
  if (model == "Arabic")
    return {WritingScript::arabic};
  if (model == "Hebrew")
    return {WritingScript::hebrew};
  if (model == "Devanagari")
    return {WritingScript::devanagari};
  if (model == "HanS" || model == "HanT")
    return {WritingScript::han};
  if (model == "Japanese")
    return {WritingScript::han, WritingScript::kana};
  if (model == "Hangul")
    return {WritingScript::hangul, WritingScript::han};
  // An unknown name gives an empty list, with which lettersInScripts counts 0.
  return {};
}

std::string withArabicLettersOfArabic(std::string_view line) {
  std::vector<UChar32> characters = text::codePoints(line);
  const auto has = [&](std::initializer_list<UChar32> letters) {
    return std::any_of(characters.begin(), characters.end(), [&](UChar32 c) {
      return std::find(letters.begin(), letters.end(), c) != letters.end();
    });
  };
  // ة ى ي ك are Arabic's, پ چ ژ گ Persian's.
  if (!has({0x0629, 0x0649, 0x064A, 0x0643}) || has({0x067E, 0x0686, 0x0698, 0x06AF}))
    return std::string(line);
  bool changed = false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    // A letter ends its word at the end of the line or before anything but an Arabic letter. In a
    // line that also has ة, یک becomes يک: the yeh has a letter after it, the keheh has none.
    const bool last = i + 1 == characters.size() ||
                      writingScriptOf(characters[i + 1]) != WritingScript::arabic ||
                      !text::isLetter(characters[i + 1]);
    if (last)
      continue;
    if (characters[i] == 0x06CC) {
      characters[i] = 0x064A;
      changed = true;
    } else if (characters[i] == 0x06A9) {
      characters[i] = 0x0643;
      changed = true;
    }
  }
  if (!changed)
    return std::string(line);
  std::string result;
  for (const UChar32 c : characters)
    result += text::fromCodePoint(c);
  return result;
}

}  // namespace pavisk
