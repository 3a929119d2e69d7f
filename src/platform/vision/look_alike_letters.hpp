#pragma once

// Letters of one script that look like letters of another: a model reads
// the letters of another script as the look-alike letters of its own, and
// often with confidence (the Latin model reads "Борис" as "Bopnc" and "μαμά"
// as "papá", the Cyrillic one "lemons" as "Іетопѕ"). Holds the tables of
// such letters, a word written in its own script's letters, and the tests
// of whether two readings are look-alikes or twins of each other. Which
// script a character is in is writing_scripts.hpp's; the choice among a
// line's readings line_readings.hpp's.

#include <optional>
#include <string>
#include <string_view>

#include "platform/vision/writing_scripts.hpp"

namespace pavisk {

// The word with its letters in its own script: the script of its letters
// that have no look-alike in another script (of all its letters when it
// has none of those). A model writes look-alike code points of other
// scripts inside a word (a Latin "o" in a Cyrillic word, the micro sign for
// the Greek "μ"); and Greek is written as it is today, with the accent and
// the diaeresis only (the Greek model, which knows the older spelling too,
// sets breathings that are not in the picture, "Ῥαντεβού").
std::string inItsOwnScript(std::string_view word);

// The line with the Han characters that look like katakana (一 for ー, 卜
// for ト, 口 for ロ …) written as katakana where they stand next to
// katakana.
std::string withKatakanaForLookAlikes(std::string_view line);

// Whether two words of different scripts are what models make of one
// another's letters, letter for letter (as the Latin model reads "Сахар" as
// "Caxap" and "μαμά" as "papá", the Cyrillic one "τα" as "та"): the two
// readings then agree on the shapes and differ only in the script.
bool areLookAlikes(std::string_view first, std::string_view second);

// Whether a word as the Latin model read it shows signs of letters of
// another script read as Latin look-alikes: a capital after a small letter
// inside the word ("paTb", "NBaH"), a digit among its letters ("3a6paTb"),
// a symbol beside a letter ("®pon" for "Фрол"), or a letter that the Latin
// model gives for foreign shapes and Latin text seldom holds ("ð", "þ",
// "ı" …).
bool hasLookAlikeSigns(std::string_view latinWord);

// Whether the word is written in letters: it has letters, and no digit or
// sign (a symbol such as "®" or "€") among them; punctuation may stand
// around them or between them ("(car),", "Luigi's", "Санкт-Петербург").
// A model that reads a word's letters as digits or signs ("3axa3aTb",
// "ті1к", "®pon") reads it wrong: such a reading never stands where another
// reads letters.
bool isWordOfLetters(std::string_view word);

// Whether two words are the same letters in two scripts, letter for letter
// of the same shape ("Pay" and "Рау"): nothing in the picture tells them
// apart.
bool areTwins(std::string_view first, std::string_view second);

// The word written in the script with the letters of the same shapes, when
// it has such a letter for each of its letters of other scripts.
std::optional<std::string> twinIn(std::string_view word, WritingScript script);

// Whether the word has a letter of another script than Latin that no Latin
// letter looks like ("г", "л", "з", "я", "ь" of "Егор", "Олег", "Казань").
bool hasLetterWithoutLatinTwin(std::string_view word);

// Whether the letter's capital is its small letter made taller, of the same
// shape and with nothing above or below the small letters' height ("и" and
// "И", "т" and "Т", "о" and "О", "c" and "C"): in a type of one width, only
// its height tells which of the two it is.
bool caseToldByHeightOnly(UChar32 letter);

}  // namespace pavisk
