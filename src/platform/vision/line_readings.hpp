#pragma once

// One line of a picture as several text models read it, and the line made of
// those readings: how well each reads it, and the choice among them. Nothing
// here runs a model; TextRecognizer reads, this chooses. Which script a
// letter is in is writing_scripts.hpp's, and which letters of different
// scripts look alike look_alike_letters.hpp's.
//
// A model reads the letters of another script as the look-alike letters of
// its own, and often with confidence: the Latin model reads "Борис" as
// "Bopnc" and "μαμά" as "papá", the Cyrillic one "lemons" as "Іетопѕ". So
// no reading is taken on its model's word alone. The choice is made word by
// word, on the evidence of the line's main script, the word lists of the
// scripts (a list knows "Борис" and "lemons", none "Bopnc" or "Іетопѕ"),
// and the models' confidence, with look-alike letters weighed as such.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vision/writing_scripts.hpp"

namespace pavisk {

// A character of a word as a model boxed it: the character and its box's
// height in the picture.
struct CharacterBox {
  std::string text;
  int height = 0;
};

// One word as a model read it: its text, the model's confidence in it (0 to
// 100), its left and right edges in the picture, and whether the reading
// has a space before it.
struct WordReading {
  std::string text;
  float confidence = 0;
  int left = 0;
  int right = 0;
  bool spaceBefore = true;
  // The word's characters as the model boxed them, each with its box's
  // height in the picture.
  std::vector<CharacterBox> characters;
};

// A line as one model read it, its words in reading order.
struct ModelReading {
  std::string model;
  std::vector<WordReading> words;
};

// How well a reading reads the line between `lineLeft` and `lineRight`: the
// mean confidence of its characters, those of a word counting for the share
// of its letters in the model's scripts, and less when its words span less
// than three quarters of the line. Against another reading of the line,
// the words without letters where that one has none either (digits,
// punctuation) are left out: they tell nothing of the script.
double readingScore(const ModelReading& reading, int lineLeft, int lineRight,
                    const ModelReading* against = nullptr);

// Whether the reading's words span at least kCoveredLineShare of the line
// (a reading that spans less has left part of the line out, or read a word
// of it on its own).
bool coversLine(const ModelReading& reading, int lineLeft, int lineRight);

// Whether a reading reads its line in its model's scripts with confidence:
// most of its letters are in words read with confidence, in those scripts.
bool readsWithConfidence(const ModelReading& reading);

// What the word lists say of a word written in a script: that the list of
// the script knows it, that it does not, or nothing (no list for the
// script).
using WordListLookup = std::function<std::optional<bool>(WritingScript, std::string_view)>;

// What the word lists say of a word as a model read it: nothing when its
// letters are not all in the model's scripts, or when it was hardly read
// (a list of many languages holds many short words, and a model reads
// noise as one; a word of five letters or more is seldom noise, and counts
// when it is read with some confidence).
std::optional<bool> listedReading(const WordReading& word, std::string_view model,
                                  const WordListLookup& wordLists);

// The line made of the readings (the first one the first model's, the
// Latin one's). The reading that stands first is the first one, unless
// another one of the whole line with letters of its model's scripts reads
// the line clearly better (readingScore, each against the other), and so on
// with the next ones; a reading of part of the line (a word read on its
// own) never does. Its words are the line's places, and so is each word the
// first reading read with confidence, in its script, where it has none (no
// word read of the line is left out); at each, the words of the other
// readings that cover the same stretch (one word of each that overlap by
// more than half of each) with two letters or more, all in their model's
// scripts, read with confidence or known to their script's list (only the
// latter for a reading of part of the line), compete with its own. The
// word in the line's main script stands, unless another stands instead:
//
// - twins, the same letters in two scripts letter for letter of the same
//   shape ("Pay" and "Рау"), keep the line's main script, unless only the
//   other script's list knows its word; and so does a word of another
//   script that stands of such letters only (the Cyrillic model's "Рау"
//   where the Latin one read "pPay"): it is written in the line's script;
// - a word in `pictureScript` that its list knows stands against one of
//   another script that its list does not know, read by another model than
//   the first, however surely ("ИТОГО", not the Greek model's "ΜΤΟΓΟ"), in
//   whichever script the line is taken to be;
// - a word the Latin model reads plainly (with confidence, in Latin letters
//   without signs of look-alikes) stands in a Cyrillic or Greek line unless
//   the line's word is far surer, where its letters are no look-alikes of
//   that word's ("Puma", not "Рита"), though not where it is no name (a
//   capital first, after the line's first word) and the line's word is one
//   its list knows, read at least as surely ("до", not "do"); and,
//   whatever its letters, where
//   neither that word's list nor the Latin list knows its word, unless the
//   line's word is surer ("Kinopoisk", not "Кіпороіѕк"; "νοίκι", not
//   "voíkt");
// - otherwise the other word stands instead when it is clearly surer,
//   where both scripts have word lists each word counting
//   kListedWordWeight more when its list knows it and as much less when
//   it does not (listedReading): by a wide margin when the two are
//   look-alikes of each other ("Bopnc" and "Борис", "Anna" and "Аппа"), by
//   a small one otherwise, and by any when it is the first reading's (the
//   Latin model reads other scripts' letters as their look-alikes, so
//   letters it reads that are not are Latin), or when the standing word is
//   the Latin model's and shows signs of look-alike letters ("NBaH");
//   between two words neither of which is in the line's script (a Greek
//   name the Cyrillic model reads too), the surer one, by any margin;
// - and a word of the Latin model that its list does not know (or that
//   `unfamiliarName` says is a name the English list does not know: "Erop"
//   and "Oner", words of some Latin-script language) gives way to another
//   model's word of two letters or more that its list does not reject (that
//   it knows, for such a name) and that reads letters where it reads digits
//   ("30a", "Ka3aHb" for "Зоя", "Казань"), or has letters no Latin letter
//   looks like ("г", "л", "з", "я", "ь"). A word the Latin model's list
//   knows, an English one, keeps its letters ("recipe", whatever the
//   Cyrillic model makes of it).
//
// Words read on their own take part only in lines of Latin, Cyrillic or
// Greek. A name's "'s" read as "'5" or "'6" is written "'s". A letter whose
// capital has the shape of its small letter (caseToldByHeightOnly), in a
// word of letters, is written in the case its height tells, against the
// digits its reading read where they tell it ("ИТОГО", not "итого" or
// "ИТого", beside "538.40"). The line's main
// script is the script of most of the words (of two letters or more, or Han
// characters and kana) that stand whichever script the line is taken to be in
// ("back" and "баск" stand in the line's script, "Игорь" and "lunch" in
// any), names (a capital first, after the line's first word) only when no
// other word stands so; when only names do, a word other than a name that
// stands in the first reading's script, the line taken to be in it, makes
// the line that script's ("Pay Борис back" is English); and when no word
// decides, the line is in `pictureScript`, the script of the picture's
// other lines, where it is given and a reading in it takes part (a
// receipt's "ИТОГО", which the Greek model reads "ΜΤΟΓΟ" more surely than
// the Cyrillic one reads it, among Russian lines), else in the script of
// the reading that stands first. The places are
// those of a reading of the line in its main script, where there is one; a
// word of signs only that lies within another reading's word standing at
// another place is a piece of it, and left out. Readings by the Han models
// (simplified and traditional Chinese, Japanese), which read the same
// characters, are not mixed: only the best of them takes part, or the one
// of `hanModel` when that one is given and has read the line.
struct ChosenLine {
  std::string text;                // the words, with the spaces their readings have
  std::string model;               // the model of the reading chosen
  std::vector<WordReading> words;  // the words of the line
  // The models whose words stand in the line, that of the reading chosen
  // first.
  std::vector<std::string> models;
};
ChosenLine chosenLine(const std::vector<ModelReading>& readings, int lineLeft, int lineRight,
                      std::string_view hanModel = {}, const WordListLookup& wordLists = {},
                      const std::function<bool(std::string_view)>& unfamiliarName = {},
                      WritingScript pictureScript = WritingScript::none);

// The line with its amounts whole: a model reads the wide gaps of a
// monospaced receipt's digits as spaces, and its decimal point as other
// signs. Digits around a decimal point or a thousands separator are one
// amount ("14. 40", "14 .40", "1, 249.00"), a currency sign is one with
// the amount after it ("$ 12.50"), and in an amount after a currency sign
// a colon or a dash before its last two digits is its decimal point
// ("$12:50", "$1,362-42"), as is a colon between digits that make no
// clock time ("2:95").
std::string withAmountsWhole(std::string_view line);

}  // namespace pavisk
