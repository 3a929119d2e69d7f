#pragma once

// The words of the first model's reading of a line, the Latin one's: which
// of them it reads plainly, which may be another script's letters read as
// their Latin look-alikes, and how well it reads the line on the whole. Whose
// readings then take part in the line is picture_line_reader.hpp's to say.

#include <cstddef>
#include <vector>

#include "platform/vision/line_readings.hpp"
#include "platform/vision/model_word_list.hpp"

namespace pavisk {

// A word of the first model's reading with less confidence than this (0 to
// 100) makes its line one to look at again.
constexpr float kPlainWordConfidence = 80;
// A word read with less confidence than this is not read at all. A line
// with a third of its characters (three at least) in such words, or all of
// them, is of some script the first model does not read: every model may
// be tried on it; so may a line that the first model reads this poorly on
// the whole (the mean confidence of its characters) when the models of the
// look-alike scripts cannot read it either. In a picture mostly of plain
// Latin lines only a line of nothing but such words is.
constexpr float kUnreadableWordConfidence = 40;
constexpr std::size_t kUnreadableCharacters = 3;
constexpr double kPoorLineConfidence = 60;

// The word lists the first model's readings are looked up in: the Latin
// model's (of many languages), and the English model's, when both are
// installed.
struct LatinWordLists {
  const ModelWordList* latin = nullptr;
  const ModelWordList* english = nullptr;
};

// Whether the word, as the first model read it, is a word of Latin letters
// (two or more, and no digits) that the model's word list does not know:
// the first model reads "Борис" as "Bopnc", with confidence.
bool unknownLatinWord(const WordReading& word, const LatinWordLists& lists);

// Whether the word, as the first model read it, is a name (a capital first)
// of Latin letters that the Latin model's list knows and the English one
// does not: the Latin model reads "Егор" and "Олег" as "Erop" and "Oner",
// words of some language written in Latin letters. In the middle of a line
// only: every line's first word has a capital.
bool unfamiliarName(const WordReading& word, bool first, const LatinWordLists& lists);

// Whether the word, as the first model read it, may be another script's
// word read as Latin look-alikes and digits: a word of Latin letters its
// word list does not know (unknownLatinWord), or a name the English list
// does not know (unfamiliarName); one with letters and signs of look-alikes
// or digits ("Ka3aHb", "30a") that list does not know; or a number the
// model is unsure of ("304" for "Зоя").
bool foreignLookingWord(const WordReading& word, bool first, const LatinWordLists& lists);

// Whether the first model's reading of a line may stand without another
// look: every word read with confidence, without signs of another script's
// letters read as Latin look-alikes, known to the first model's word list
// when it is a word of Latin letters, and no name the English list does not
// know.
bool readsAsPlainLatin(const std::vector<WordReading>& words, const LatinWordLists& lists);

// How sure the reading is of the line's characters, on average.
double meanCharacterConfidence(const std::vector<WordReading>& words);

// Whether the words hardly read the line: all their characters are in words
// read with hardly any confidence, or, unless `wholly`, a third of them
// (three at least).
bool readsHardly(const std::vector<WordReading>& words, bool wholly);

}  // namespace pavisk
