/*
 * Judges from words already read, their confidences and two word lists whether they are plain
 * Latin text or may be something else. unknownLatinWord() and unfamiliarName() are the tests that
 * foreignLookingWord() and readsAsPlainLatin() both build on, while the last two functions weigh
 * confidence by character count. Without a Latin list the list tests answer false.
 */
#include "platform/vision/latin_words.hpp"

#include <unicode/uchar.h>

#include <string>

#include "platform/vision/look_alike_letters.hpp"
#include "support/text.hpp"

namespace pavisk {

bool unknownLatinWord(const WordReading& word, const LatinWordLists& lists) {
  if (lists.latin == nullptr)
    return false;
  const std::size_t letters = lettersOf(word.text);
  return digitsOf(word.text) == 0 && letters >= 2 &&
         lettersInScripts(word.text, {WritingScript::latin}) == letters &&
         !lists.latin->knows(word.text);
}

bool unfamiliarName(const WordReading& word, bool first, const LatinWordLists& lists) {
  if (first || lists.latin == nullptr || lists.english == nullptr)
    return false;
  const std::vector<UChar32> characters = text::codePoints(word.text);
  const std::size_t letters = lettersOf(word.text);
  return !characters.empty() && u_isupper(characters.front()) && letters >= 2 &&
         letters == characters.size() &&
         lettersInScripts(word.text, {WritingScript::latin}) == letters &&
         lists.latin->knows(word.text) && !lists.english->knows(word.text);
}

// Whether the word, as the first model read it, may be another script's
bool foreignLookingWord(const WordReading& word, bool first, const LatinWordLists& lists) {
  if (lists.latin == nullptr)
    return false;
  if (unknownLatinWord(word, lists) || unfamiliarName(word, first, lists))
    return true;
  const std::size_t digits = digitsOf(word.text);
  // With letters, a word is suspect only if the Latin list does not know it; without letters, only
  // if it has two or more digits read at low confidence.
  if (lettersOf(word.text) > 0)
    return (digits > 0 || hasLookAlikeSigns(word.text)) && !lists.latin->knows(word.text);
  return digits >= 2 && word.confidence < kPlainWordConfidence;
}

bool readsAsPlainLatin(const std::vector<WordReading>& words, const LatinWordLists& lists) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const WordReading& word = words[i];
    if (word.confidence < kPlainWordConfidence || hasLookAlikeSigns(word.text) ||
        unknownLatinWord(word, lists) || unfamiliarName(word, i == 0, lists))
      return false;
  }
  // An empty list of words also ends here and counts as plain.
  return true;
}

double meanCharacterConfidence(const std::vector<WordReading>& words) {
  double sum = 0;
  std::size_t characters = 0;
  for (const WordReading& word : words) {
    const std::size_t count = text::codePoints(word.text).size();
    // Longer words weigh more: four characters at 0.9 and one at 0.4 give (3.6 + 0.4) / 5 = 0.8.
    sum += word.confidence * static_cast<double>(count);
    characters += count;
  }
  return characters == 0 ? 0 : sum / static_cast<double>(characters);
}

bool readsHardly(const std::vector<WordReading>& words, bool wholly) {
  std::size_t characters = 0;
  std::size_t unreadable = 0;
  for (const WordReading& word : words) {
    const std::size_t count = text::codePoints(word.text).size();
    characters += count;
    if (word.confidence < kUnreadableWordConfidence)
      unreadable += count;
  }
  // The first term rules out empty input. Unless `wholly` is set, a third of the characters is
  // enough, provided it reaches kUnreadableCharacters: 4 of 12 is a third (12 >= 12), 4 of 13 is
  // not (12 < 13).
  return unreadable > 0 &&
         (unreadable == characters ||
          (!wholly && unreadable >= kUnreadableCharacters && 3 * unreadable >= characters));
}

}  // namespace pavisk
