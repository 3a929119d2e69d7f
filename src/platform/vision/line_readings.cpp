#include "platform/vision/line_readings.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "platform/vision/look_alike_letters.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// A word read with confidence (0 to 100).
constexpr float kConfidentWordReading = 80;
// Of a reading read with confidence, this share of its letters at least.
constexpr double kConfidentLetterShare = 0.8;
// How much surer another model must be of a stretch of the line than the
// line's model to have its word there: of words that look alike letter for
// letter, and of words that do not.
constexpr float kLookAlikeWordMargin = 25;
constexpr float kOtherWordMargin = 8;
// How much more a word counts against another when its script's word list
// knows it, and less when it does not (where both scripts have lists).
constexpr float kListedWordWeight = 25;
// A word read with less confidence than this is hardly read: what a word
// list says of it counts for nothing (a list of many languages holds many
// short words, and a model reads noise as one).
constexpr float kListedWordConfidence = 40;
// A word of kLongListedWord letters or more counts as read when read with
// this much.
constexpr std::size_t kLongListedWord = 5;
constexpr float kLongListedWordConfidence = 25;
// How much better (readingScore) another reading must read the line than
// the one that stands to stand instead.
constexpr double kBetterReadingMargin = 5;
// Readings whose words cover less of the line than this count for less.
constexpr double kCoveredLineShare = 0.75;
// A letter whose case only its height tells (caseToldByHeightOnly), in a
// word of letters, is a capital when at least kCapitalHeightShare as tall
// as the digits its reading read, and a small letter when
// kLeastSmallHeightShare to kSmallHeightShare as tall (the small letters of
// a type are some three quarters as tall as its digits, its capitals as
// tall). The digits' height is the middle one of kLeastDigitsForHeight
// digits or more, each within kDigitHeightSpread of it: digits of unequal
// heights (a type whose digits stand as high as its small letters, some
// reaching above them or below the line) tell nothing. Nor do boxes that
// are not the characters' own: a word with a box more than
// kTallestCapitalShare as tall as the digits (a letter boxed with a stroke
// of its neighbour or of the line above), or a reading whose point or comma
// is boxed as tall as a small letter (the model gave its characters the
// line's height). And the word's letters whose shape tells their case have
// their say: no letter is made a capital beside a small one of those ("Хлеб"
// stays, whatever the height of its "л"), nor a small letter beside a
// capital one after the first.
constexpr double kCapitalHeightShare = 0.87;
constexpr double kTallestCapitalShare = 1.15;
constexpr double kLeastSmallHeightShare = 0.55;
constexpr double kSmallHeightShare = 0.82;
constexpr std::size_t kLeastDigitsForHeight = 3;
constexpr double kDigitHeightSpread = 0.15;

// How many characters other than white space the word has.
std::size_t readingCharacterCount(std::string_view word) {
  std::size_t characters = 0;
  for (const UChar32 c : text::codePoints(word))
    characters += text::isWhitespaceOrNewline(c) ? 0 : 1;
  return characters;
}

bool isHanScriptModel(std::string_view model) {
  return model == "HanS" || model == "HanT" || model == "Japanese";
}

// The height of the reading's digits, against which its letters' case is
// told (see kCapitalHeightShare); none where it tells nothing.
std::optional<double> digitHeightOf(const ModelReading& reading) {
  std::vector<int> digits;
  for (const WordReading& word : reading.words) {
    for (const CharacterBox& character : word.characters) {
      const std::vector<UChar32> c = text::codePoints(character.text);
      if (c.size() == 1 && u_isdigit(c.front()))
        digits.push_back(character.height);
    }
  }
  if (digits.size() < kLeastDigitsForHeight)
    return std::nullopt;
  std::nth_element(digits.begin(), digits.begin() + digits.size() / 2, digits.end());
  const double height = digits[digits.size() / 2];
  if (std::ranges::any_of(digits, [&](int digit) {
        return std::abs(digit - height) > kDigitHeightSpread * height;
      }))
    return std::nullopt;
  for (const WordReading& word : reading.words) {
    for (const CharacterBox& character : word.characters) {
      if ((character.text == "." || character.text == ",") &&
          character.height >= kLeastSmallHeightShare * height)
        return std::nullopt;
    }
  }
  return height;
}

// The word's text (`text`, the word's letters, perhaps written in another
// script's twins) with each letter whose case only its height tells a
// capital or a small letter as its height says (see kCapitalHeightShare):
// a model reads a monospaced "ИТОГО" as "итого" or "ИТого" now and then.
std::string inCaseOfItsHeight(const WordReading& word, std::string_view text,
                              std::optional<double> digitHeight) {
  std::vector<UChar32> characters = text::codePoints(text);
  if (!digitHeight || characters.size() != word.characters.size() || !isWordOfLetters(text) ||
      std::ranges::any_of(word.characters, [&](const CharacterBox& character) {
        return character.height > kTallestCapitalShare * *digitHeight;
      }))
    return std::string(text);
  bool smallByShape = false;
  bool capitalByShape = false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (text::isLetter(characters[i]) && !caseToldByHeightOnly(characters[i])) {
      smallByShape = smallByShape || u_islower(characters[i]);
      capitalByShape = capitalByShape || (i > 0 && u_isupper(characters[i]));
    }
  }
  bool changed = false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const double height = word.characters[i].height;
    UChar32& c = characters[i];
    if (!caseToldByHeightOnly(c) || text::codePoints(word.characters[i].text).size() != 1)
      continue;
    const double share = height / *digitHeight;
    const UChar32 cased =
        share >= kCapitalHeightShare && !smallByShape ? u_toupper(c)
        : share >= kLeastSmallHeightShare && share <= kSmallHeightShare && !capitalByShape
            ? u_tolower(c)
            : c;
    changed = changed || cased != c;
    c = cased;
  }
  if (!changed)
    return std::string(text);
  std::string cased;
  for (const UChar32 c : characters)
    cased += text::fromCodePoint(c);
  return cased;
}

}  // namespace

double readingScore(const ModelReading& reading, int lineLeft, int lineRight,
                    const ModelReading* against) {
  const std::vector<WritingScript> own = scriptsOfModel(reading.model);
  // Digits and punctuation tell nothing of the script: a word without
  // letters where the other reading has none either is left out.
  const auto tellsNothing = [&](const WordReading& word) {
    if (against == nullptr || lettersOf(word.text) > 0)
      return false;
    bool covered = false;
    for (const WordReading& other : against->words) {
      const int overlap = std::min(word.right, other.right) - std::max(word.left, other.left);
      if (2 * overlap <= word.right - word.left)
        continue;
      if (lettersOf(other.text) > 0)
        return false;
      covered = true;
    }
    return covered;
  };
  double weighted = 0;
  std::size_t characters = 0;
  int left = lineRight;
  int right = lineLeft;
  for (const WordReading& word : reading.words) {
    left = std::min(left, word.left);
    right = std::max(right, word.right);
    if (tellsNothing(word))
      continue;
    const std::size_t count = readingCharacterCount(word.text);
    const std::size_t letters = lettersOf(word.text);
    const double share =
        letters == 0 ? 1.0 : static_cast<double>(lettersInScripts(word.text, own)) / letters;
    weighted += word.confidence * share * static_cast<double>(count);
    characters += count;
  }
  if (characters == 0)
    return 0;
  const double covered =
      static_cast<double>(std::max(0, right - left)) / std::max(1, lineRight - lineLeft);
  return weighted / static_cast<double>(characters) * std::min(1.0, covered / kCoveredLineShare);
}

bool coversLine(const ModelReading& reading, int lineLeft, int lineRight) {
  int left = lineRight;
  int right = lineLeft;
  for (const WordReading& word : reading.words) {
    left = std::min(left, word.left);
    right = std::max(right, word.right);
  }
  return right - left >= kCoveredLineShare * (lineRight - lineLeft);
}

bool readsWithConfidence(const ModelReading& reading) {
  const std::vector<WritingScript> own = scriptsOfModel(reading.model);
  std::size_t letters = 0;
  std::size_t sure = 0;
  for (const WordReading& word : reading.words) {
    letters += lettersOf(word.text);
    if (word.confidence >= kConfidentWordReading)
      sure += lettersInScripts(word.text, own);
  }
  return letters > 0 && static_cast<double>(sure) >= kConfidentLetterShare * letters;
}

std::optional<bool> listedReading(const WordReading& word, std::string_view model,
                                  const WordListLookup& wordLists) {
  const std::size_t letters = lettersOf(word.text);
  const float least =
      letters >= kLongListedWord ? kLongListedWordConfidence : kListedWordConfidence;
  if (!wordLists || letters == 0 || word.confidence < least ||
      lettersInScripts(word.text, scriptsOfModel(model)) != letters)
    return std::nullopt;
  return wordLists(mainScriptOf(word.text), word.text);
}

namespace {

// A word that competes for a place of the line: the word of one reading,
// the script its letters are in (none when they are not all in its model's
// scripts), and what that script's word list says of it.
struct WordCandidate {
  const WordReading* word = nullptr;
  std::size_t reading = 0;  // of the readings taking part; 0 the first model's
  WritingScript script = WritingScript::none;
  std::optional<bool> listed;
  bool unfamiliarName = false;  // of the first reading: see chosenLine
};

// What the word lists say of the words the line's readings hold.
struct LineWordLists {
  const WordListLookup& lookup;
  const std::function<bool(std::string_view)>& unfamiliarName;
};

WordCandidate candidateOf(const WordReading& word, std::size_t reading, const std::string& model,
                          const LineWordLists& lists) {
  const std::size_t letters = lettersOf(word.text);
  const bool own = letters > 0 && lettersInScripts(word.text, scriptsOfModel(model)) == letters;
  return {&word, reading, own ? mainScriptOf(word.text) : WritingScript::none,
          listedReading(word, model, lists.lookup),
          reading == 0 && lists.unfamiliarName && lists.unfamiliarName(word.text)};
}

// The word with the "'s" after a name that a model of another script read
// as "'5" or "'6" ("Ελευθερία'5", "Ηλίας'6") written as "'s".
std::string withPossessiveS(std::string word) {
  const std::vector<UChar32> characters = text::codePoints(word);
  const std::size_t n = characters.size();
  if (n >= 3 && (characters[n - 1] == '5' || characters[n - 1] == '6') &&
      (characters[n - 2] == '\'' || characters[n - 2] == 0x2019) &&
      text::isLetter(characters[n - 3]))
    word.back() = 's';
  return word;
}

// Whether the standing word is the Latin model's reading of another
// script's letters, as the other word reads them: the Latin model's list
// does not know it and the other's list does not reject the other (or it
// is a name the English list does not know and the other's list knows the
// other), and the other reads letters where it reads digits ("30a",
// "Ka3aHb" for "Зоя", "Казань") or has letters that no Latin letter looks
// like ("Erop" for "Егор").
bool readsOtherScriptAsLatin(const WordCandidate& other, const WordCandidate& standing) {
  const bool unknown = standing.listed != true && other.listed != false;
  const bool unfamiliar = standing.unfamiliarName && other.listed == true;
  return standing.reading == 0 && other.reading != 0 && (unknown || unfamiliar) &&
         lettersOf(other.word->text) >= 2 &&
         ((digitsOf(standing.word->text) > 0 && digitsOf(other.word->text) == 0) ||
          hasLetterWithoutLatinTwin(other.word->text));
}

// Whether the candidate is a word of the first (the Latin) model read
// plainly: in Latin letters, with confidence, without signs of another
// script's look-alikes.
bool plainLatinWord(const WordCandidate& candidate) {
  return candidate.reading == 0 && candidate.script == WritingScript::latin &&
         candidate.word->confidence >= kConfidentWordReading &&
         !hasLookAlikeSigns(candidate.word->text);
}

// Whether the word, at a place of the line after its first, begins with a
// capital: a name, which may be written in another script than its line.
bool isNameAt(const WordCandidate& candidate, std::size_t place) {
  const std::vector<UChar32> characters = text::codePoints(candidate.word->text);
  return place > 0 && !characters.empty() && u_isupper(characters.front());
}

// Whether the other word is to stand instead of the standing one (see
// chosenLine): where both scripts have word lists, each word counts
// kListedWordWeight more when its list knows it and as much less when it
// does not. `evenly`: neither is in the line's script, and the surer one
// stands, without the margins that keep the line's script. `place`: the
// words' place in the line. `pictureScript`: the script of the picture's
// lines read so far (none when they have none).
bool standsInstead(const WordCandidate& other, const WordCandidate& standing, bool evenly,
                   std::size_t place, WritingScript pictureScript) {
  // Letters where the other reads digits or signs among them (a name's
  // "'s" read as "'5" is letters).
  const bool otherInLetters = isWordOfLetters(withPossessiveS(other.word->text));
  if (otherInLetters != isWordOfLetters(withPossessiveS(standing.word->text)))
    return otherInLetters;
  const bool listsSpeak = other.listed.has_value() && standing.listed.has_value();
  // Twins keep the standing word's script, unless only the other's list
  // knows its word.
  if (areTwins(standing.word->text, other.word->text))
    return listsSpeak && *other.listed && !*standing.listed;
  // A word of the picture's script that its list knows stands against a
  // word of another script that its list does not know, read by another
  // model than the first: a model reads the look-alikes of its own letters
  // in another script's word, however surely ("ΜΤΟΓΟ", which the Greek model
  // reads with far more confidence in a monospaced "ИТОГО" than the
  // Cyrillic model reads the word). The first model's words are weighed
  // below, Latin brands in other scripts' lines among them.
  const auto knownOfPicture = [&](const WordCandidate& known, const WordCandidate& unknown) {
    return pictureScript != WritingScript::none && known.script == pictureScript &&
           known.listed == true && unknown.script != pictureScript && unknown.listed == false &&
           unknown.reading != 0;
  };
  if (knownOfPicture(standing, other))
    return false;
  if (knownOfPicture(other, standing))
    return true;
  if (readsOtherScriptAsLatin(other, standing))
    return true;
  const auto weight = [&](const WordCandidate& candidate) {
    const float listed = !listsSpeak         ? 0
                         : *candidate.listed ? kListedWordWeight
                                             : -kListedWordWeight;
    return candidate.word->confidence + listed;
  };
  const bool lookAlikes = areLookAlikes(standing.word->text, other.word->text);
  // A word the Latin model reads plainly, with confidence, in Latin letters
  // that are no look-alikes of the standing word's is a Latin word ("Puma",
  // which the Cyrillic model reads "Рита", a word of its own list too): it
  // stands unless the other is far surer; but where it is no name and the
  // standing word is one its list knows, read at least as surely, the
  // standing word stands (an upright italic "до", which the Latin model
  // reads "do", a word of its list too). So is one whose letters are
  // look-alikes of the standing word's, whatever they are, where its list
  // knows the standing word no more than the Latin list knows it
  // ("Kinopoisk", which the Cyrillic model reads "Кіпороіѕк"), unless the
  // standing word is surer ("νοίκι", which the Latin model reads "voíkt").
  if (!evenly && plainLatinWord(other) &&
      (standing.script == WritingScript::cyrillic || standing.script == WritingScript::greek)) {
    if (!lookAlikes) {
      if (!isNameAt(other, place) && standing.listed == true &&
          standing.word->confidence >= other.word->confidence)
        return false;
      return weight(other) + kLookAlikeWordMargin > weight(standing);
    }
    if (standing.listed == false && other.listed != true)
      return weight(other) >= weight(standing);
  }
  const float margin = evenly || (standing.reading == 0 && hasLookAlikeSigns(standing.word->text))
                           ? 0
                       : lookAlikes         ? kLookAlikeWordMargin
                       : other.reading == 0 ? 0
                                            : kOtherWordMargin;
  return weight(other) >= weight(standing) + margin && weight(other) > weight(standing);
}

// Whether the two words, of different readings, are of digits and signs
// only (an amount), which tell nothing of a script: the surer stands.
bool signsOnly(const WordCandidate& other, const WordCandidate& standing) {
  return lettersOf(other.word->text) == 0 && lettersOf(standing.word->text) == 0 &&
         digitsOf(other.word->text) > 0;
}

// The word that stands at a place of the line, of the candidates there (the
// first one the word of the reading whose places they are): the one in the
// line's script, unless another stands instead.
const WordCandidate& chosenWord(const std::vector<WordCandidate>& candidates,
                                WritingScript lineScript, std::size_t place,
                                WritingScript pictureScript) {
  const WordCandidate* standing = &candidates.front();
  for (const WordCandidate& candidate : candidates) {
    if (candidate.script == lineScript) {
      standing = &candidate;
      break;
    }
  }
  for (const WordCandidate& candidate : candidates) {
    if (&candidate != standing &&
        (candidate.script != WritingScript::none || signsOnly(candidate, *standing)) &&
        standsInstead(candidate, *standing,
                      standing->script != lineScript && candidate.script != lineScript, place,
                      pictureScript))
      standing = &candidate;
  }
  return *standing;
}

// Whether two words cover the same stretch of the line: they overlap by more
// than half of each.
bool coverSameStretch(const WordReading& a, const WordReading& b) {
  const int overlap = std::min(a.right, b.right) - std::max(a.left, b.left);
  return 2 * overlap > a.right - a.left && 2 * overlap > b.right - b.left;
}

// The places of the line: the words of the reading `base`, each with the
// words of the other readings that compete with it (see chosenLine); the
// reading's own word first. A word the first reading (that of the whole
// page) read with confidence, in its model's script, where `base` has
// nothing (no word of it overlaps it) is a place of its own, in its order:
// no word read of the line is left out.
using LinePlace = std::vector<WordCandidate>;
std::vector<LinePlace> placesOf(const std::vector<const ModelReading*>& taking, std::size_t base,
                                const std::vector<bool>& partial, const LineWordLists& wordLists) {
  std::vector<std::pair<const WordReading*, std::size_t>> words;  // and their readings
  for (const WordReading& word : taking[base]->words) {
    if (!text::trimWhitespaceAndNewlines(word.text).empty())
      words.emplace_back(&word, base);
  }
  if (base != 0) {
    const std::vector<WritingScript> firstScripts = scriptsOfModel(taking[0]->model);
    for (const WordReading& word : taking[0]->words) {
      const std::size_t letters = lettersOf(word.text);
      if (word.confidence < kConfidentWordReading ||
          lettersInScripts(word.text, firstScripts) != letters ||
          letters + digitsOf(word.text) == 0)
        continue;
      const bool touched = std::any_of(
          taking[base]->words.begin(), taking[base]->words.end(), [&](const WordReading& other) {
            return std::min(word.right, other.right) > std::max(word.left, other.left);
          });
      if (touched)
        continue;
      const auto after = std::find_if(words.begin(), words.end(), [&](const auto& placed) {
        return placed.first->left > word.left;
      });
      words.insert(after, {&word, 0});
    }
  }
  std::vector<LinePlace> places;
  for (const auto& [word, own] : words) {
    LinePlace place = {candidateOf(*word, own, taking[own]->model, wordLists)};
    for (std::size_t r = 0; r < taking.size(); ++r) {
      if (r == own)
        continue;
      const WordReading* same = nullptr;
      int matches = 0;
      for (const WordReading& other : taking[r]->words) {
        if (coverSameStretch(*word, other)) {
          same = &other;
          ++matches;
        }
      }
      if (matches != 1)
        continue;
      WordCandidate candidate = candidateOf(*same, r, taking[r]->model, wordLists);
      // The page's digits and signs, read with confidence, where the line
      // is another reading's: an amount the page read whole at its point
      // ("220.00") competes with what a model of the line's script made of
      // it ("220.80"), where that is one word too (not "2,849." and "00").
      const auto within = std::count_if(
          taking[own]->words.begin(), taking[own]->words.end(), [&](const WordReading& other) {
            const int overlap =
                std::min(same->right, other.right) - std::max(same->left, other.left);
            return 2 * overlap > other.right - other.left;
          });
      if (r == 0 && !partial[r] && same->confidence >= kConfidentWordReading && within == 1 &&
          signsOnly(candidate, place.front())) {
        place.push_back(candidate);
        continue;
      }
      if (lettersOf(same->text) < 2)
        continue;
      if (candidate.script != WritingScript::none &&
          ((!partial[r] && same->confidence >= kConfidentWordReading) || candidate.listed == true))
        place.push_back(candidate);
    }
    places.push_back(std::move(place));
  }
  return places;
}

// The line's main script: the script of most of the words (of two letters
// or more, or Han characters and kana) that stand whichever script the line
// is taken to be in, of most of their letters between scripts with as many.
// Names (isNameAt) count only when no other word stands so. When none but
// names does, a word other than a name that stands in the first reading's
// script, the line taken to be in it, decides for that script: "Pay Борис
// back" is an English line, though "Pay" and "back" stand in Cyrillic
// letters too ("Рау", "баск") when the line is taken to be Cyrillic, and only
// the name stands whichever. `otherwise` when no word decides.
WritingScript lineScriptOf(const std::vector<LinePlace>& places, WritingScript otherwise,
                           WritingScript pictureScript) {
  constexpr std::size_t kScripts = static_cast<std::size_t>(WritingScript::other) + 1;
  using Counts = std::array<std::pair<std::size_t, std::size_t>, kScripts>;  // words, letters
  Counts words{};
  Counts names{};
  // Han characters and kana are words of one letter each (written without
  // spaces, each read as a word of its own).
  const auto counted = [](const WordCandidate& word) {
    const std::size_t letters = lettersInScripts(word.word->text, {word.script});
    const bool unspaced = word.script == WritingScript::han || word.script == WritingScript::kana;
    return letters >= 2 || unspaced ? letters : 0;
  };
  std::optional<WritingScript> firstReadingStands;
  for (std::size_t p = 0; p < places.size(); ++p) {
    const LinePlace& place = places[p];
    const WordCandidate* same = nullptr;
    bool whichever = true;
    for (const WordCandidate& candidate : place) {
      if (candidate.script == WritingScript::none)
        continue;
      const WordCandidate* chosen = &chosenWord(place, candidate.script, p, pictureScript);
      whichever = whichever && (same == nullptr || same == chosen);
      same = chosen;
      if (chosen == &candidate && candidate.reading == 0 && counted(candidate) > 0 &&
          !isNameAt(candidate, p))
        firstReadingStands = candidate.script;
    }
    if (same == nullptr || !whichever || same->script == WritingScript::none)
      continue;
    const std::size_t letters = counted(*same);
    if (letters == 0)
      continue;
    auto& count = (isNameAt(*same, p) ? names : words)[static_cast<std::size_t>(same->script)];
    ++count.first;
    count.second += letters;
  }
  const auto mostOf = [](const Counts& counts) -> std::optional<WritingScript> {
    const auto most = std::max_element(counts.begin(), counts.end());
    if (most->first == 0)
      return std::nullopt;
    return static_cast<WritingScript>(std::distance(counts.begin(), most));
  };
  if (const std::optional<WritingScript> script = mostOf(words))
    return *script;
  if (firstReadingStands)
    return *firstReadingStands;
  return mostOf(names).value_or(otherwise);
}

}  // namespace

ChosenLine chosenLine(const std::vector<ModelReading>& readings, int lineLeft, int lineRight,
                      std::string_view hanModel, const WordListLookup& wordLists,
                      const std::function<bool(std::string_view)>& unfamiliarName,
                      WritingScript pictureScript) {
  const LineWordLists lists{wordLists, unfamiliarName};
  // The readings that take part: of the Han models', the best one.
  std::vector<const ModelReading*> taking;
  const ModelReading* bestHan = nullptr;
  double bestHanScore = -1;
  for (const ModelReading& reading : readings) {
    if (isHanScriptModel(reading.model)) {
      const double score = readingScore(reading, lineLeft, lineRight);
      const bool given = !hanModel.empty() && reading.model == hanModel;
      const bool givenTaken = bestHan != nullptr && !hanModel.empty() && bestHan->model == hanModel;
      if (given || (!givenTaken && score > bestHanScore)) {
        bestHan = &reading;
        bestHanScore = score;
      }
      continue;
    }
    taking.push_back(&reading);
  }
  if (bestHan != nullptr)
    taking.push_back(bestHan);
  ChosenLine chosen;
  if (taking.empty())
    return chosen;
  // Readings of part of the line (a word read on its own) count only with
  // the words their lists know, and give no places.
  std::vector<bool> partial;
  for (const ModelReading* reading : taking)
    partial.push_back(!coversLine(*reading, lineLeft, lineRight));
  // The first reading stands unless another of the whole line, with letters
  // of its own scripts, reads the line better, each judged where the two
  // readings tell something of the script.
  std::size_t base = 0;
  for (std::size_t r = 1; r < taking.size(); ++r) {
    const bool ownLetters =
        std::any_of(taking[r]->words.begin(), taking[r]->words.end(), [&](const WordReading& w) {
          return lettersInScripts(w.text, scriptsOfModel(taking[r]->model)) > 0;
        });
    if (!partial[r] && ownLetters &&
        readingScore(*taking[r], lineLeft, lineRight, taking[base]) >
            readingScore(*taking[base], lineLeft, lineRight, taking[r]) + kBetterReadingMargin)
      base = r;
  }
  const std::vector<WritingScript> baseScripts = scriptsOfModel(taking[base]->model);
  std::vector<LinePlace> places = placesOf(taking, base, partial, lists);
  // The line's places are those of a reading in its main script, where
  // there is one.
  // Where no word decides: the picture's script, where a reading in it takes
  // part, else the first reading's.
  WritingScript otherwise = baseScripts.empty() ? WritingScript::none : baseScripts.front();
  for (std::size_t r = 0; r < taking.size() && pictureScript != WritingScript::none; ++r) {
    const std::vector<WritingScript> scripts = scriptsOfModel(taking[r]->model);
    if (!partial[r] && !scripts.empty() && scripts.front() == pictureScript)
      otherwise = pictureScript;
  }
  const WritingScript lineScript = lineScriptOf(places, otherwise, pictureScript);
  if (std::find(baseScripts.begin(), baseScripts.end(), lineScript) == baseScripts.end()) {
    for (std::size_t r = 0; r < taking.size(); ++r) {
      const std::vector<WritingScript> scripts = scriptsOfModel(taking[r]->model);
      if (!partial[r] && !scripts.empty() && scripts.front() == lineScript) {
        base = r;
        places = placesOf(taking, base, partial, lists);
        break;
      }
    }
  }
  // Words read on their own are shown to the models of the scripts whose
  // letters look like Latin ones: in a line of another script they are
  // what those models make of its characters.
  if (lineScript != WritingScript::latin && lineScript != WritingScript::cyrillic &&
      lineScript != WritingScript::greek) {
    for (LinePlace& place : places) {
      place.erase(std::remove_if(place.begin() + 1, place.end(),
                                 [&](const WordCandidate& c) { return partial[c.reading]; }),
                  place.end());
    }
  }
  chosen.model = taking[base]->model;
  chosen.models = {chosen.model};
  std::vector<std::optional<double>> digitHeights;
  for (const ModelReading* reading : taking)
    digitHeights.push_back(digitHeightOf(*reading));
  std::vector<const WordCandidate*> standing;
  for (std::size_t p = 0; p < places.size(); ++p)
    standing.push_back(&chosenWord(places[p], lineScript, p, pictureScript));
  // A word of signs only that lies within a word of another reading standing
  // at another place is a piece of that word (the Latin model reads the
  // first stroke of "Ευαγγελία" as "]").
  const auto pieceOfAnother = [&](std::size_t p) {
    const WordReading& word = *standing[p]->word;
    if (lettersOf(word.text) + digitsOf(word.text) > 0)
      return false;
    for (std::size_t q = 0; q < standing.size(); ++q) {
      const WordCandidate& other = *standing[q];
      if (q != p && other.reading != standing[p]->reading && other.word->left <= word.left &&
          word.right <= other.word->right)
        return true;
    }
    return false;
  };
  for (std::size_t p = 0; p < places.size(); ++p) {
    if (pieceOfAnother(p))
      continue;
    const bool spaceBefore = places[p].front().word->spaceBefore;
    const WordCandidate& word = *standing[p];
    const std::string& model = taking[word.reading]->model;
    if (std::find(chosen.models.begin(), chosen.models.end(), model) == chosen.models.end())
      chosen.models.push_back(model);
    chosen.words.push_back(*word.word);
    chosen.words.back().spaceBefore = spaceBefore;
    chosen.words.back().text = withPossessiveS(std::move(chosen.words.back().text));
    // A word of twins of the line's script's letters is written in that
    // script, unless only its own script's list knows it.
    if (word.script != lineScript && word.script != WritingScript::none) {
      const std::optional<std::string> twin = twinIn(word.word->text, lineScript);
      const std::optional<bool> twinListed =
          twin && wordLists ? wordLists(lineScript, *twin) : std::nullopt;
      if (twin && !(word.listed == true && twinListed == false))
        chosen.words.back().text = *twin;
    }
    chosen.words.back().text =
        inCaseOfItsHeight(*word.word, chosen.words.back().text, digitHeights[word.reading]);
    if (!chosen.text.empty() && spaceBefore)
      chosen.text += ' ';
    chosen.text += chosen.words.back().text;
  }
  chosen.text = withArabicLettersOfArabic(withKatakanaForLookAlikes(chosen.text));
  return chosen;
}

std::string withAmountsWhole(std::string_view line) {
  // Currency signs as their bytes: the expressions read bytes.
  static const std::string kSign = "(\\$|£|€|¥|₽)";
  static const std::regex kSignApart(kSign + " +(?=\\d)");
  static const std::regex kSeparatorThenSpace("(\\d[.,]) +(\\d{2,3})(?!\\d)");
  static const std::regex kSpaceThenDecimals("(\\d) +([.,]\\d{2})(?!\\d)");
  static const std::regex kNoClockTime("(\\d):([6-9]\\d)(?![\\d:])");
  static const std::regex kOtherDecimalPoint(kSign + "(\\d[\\d,.]*)[:\\-](\\d{2})(?![\\d.,])");
  // Each rule until it changes nothing: its matches do not overlap, and
  // one amount may have two gaps ("2, 849. 00").
  const auto everywhere = [](std::string text, const std::regex& rule, const char* with) {
    for (std::string before; before != text;) {
      before = text;
      text = std::regex_replace(before, rule, with);
    }
    return text;
  };
  std::string whole = everywhere(std::string(line), kSignApart, "$1");
  whole = everywhere(whole, kSeparatorThenSpace, "$1$2");
  whole = everywhere(whole, kSpaceThenDecimals, "$1$2");
  whole = everywhere(whole, kNoClockTime, "$1.$2");
  return everywhere(whole, kOtherDecimalPoint, "$1$2.$3");
}

}  // namespace pavisk
