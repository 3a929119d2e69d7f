#include "platform/vision/line_readings.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>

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

// Pairs of a code point and the one of another script that looks the same.
using LookAlikePair = std::pair<UChar32, UChar32>;

// Cyrillic and Greek letters and their Latin look-alikes.
constexpr std::array<LookAlikePair, 37> kLatinLookAlikes = {{
    {0x0410, 'A'}, {0x0412, 'B'}, {0x0421, 'C'}, {0x0415, 'E'}, {0x041D, 'H'}, {0x041A, 'K'},
    {0x041C, 'M'}, {0x041E, 'O'}, {0x0420, 'P'}, {0x0422, 'T'}, {0x0425, 'X'}, {0x0430, 'a'},
    {0x0441, 'c'}, {0x0435, 'e'}, {0x043E, 'o'}, {0x0440, 'p'}, {0x0445, 'x'}, {0x0443, 'y'},
    {0x0456, 'i'}, {0x0458, 'j'}, {0x0455, 's'}, {0x0391, 'A'}, {0x0392, 'B'}, {0x0395, 'E'},
    {0x0397, 'H'}, {0x0399, 'I'}, {0x039A, 'K'}, {0x039C, 'M'}, {0x039D, 'N'}, {0x039F, 'O'},
    {0x03A1, 'P'}, {0x03A4, 'T'}, {0x03A7, 'X'}, {0x03A5, 'Y'}, {0x0396, 'Z'}, {0x03BF, 'o'},
    {0x0406, 'I'},
}};

// Latin and Greek letters and their Cyrillic look-alikes.
constexpr std::array<LookAlikePair, 28> kCyrillicLookAlikes = {{
    {'A', 0x0410},    {'B', 0x0412},    {'C', 0x0421},    {'E', 0x0415},    {'H', 0x041D},
    {'K', 0x041A},    {'M', 0x041C},    {'O', 0x041E},    {'P', 0x0420},    {'T', 0x0422},
    {'X', 0x0425},    {'a', 0x0430},    {'c', 0x0441},    {'e', 0x0435},    {'o', 0x043E},
    {'p', 0x0440},    {'x', 0x0445},    {'y', 0x0443},    {0x0391, 0x0410}, {0x0392, 0x0412},
    {0x0395, 0x0415}, {0x0397, 0x041D}, {0x039A, 0x041A}, {0x039C, 0x041C}, {0x039F, 0x041E},
    {0x03A1, 0x0420}, {0x03A4, 0x0422}, {0x03BF, 0x043E},
}};

// Latin and Cyrillic letters, and the micro sign, and their Greek
// look-alikes.
constexpr std::array<LookAlikePair, 28> kGreekLookAlikes = {{
    {'A', 0x0391},    {'B', 0x0392},    {'E', 0x0395},    {'H', 0x0397},    {'I', 0x0399},
    {'K', 0x039A},    {'M', 0x039C},    {'N', 0x039D},    {'O', 0x039F},    {'P', 0x03A1},
    {'T', 0x03A4},    {'X', 0x03A7},    {'Y', 0x03A5},    {'Z', 0x0396},    {'o', 0x03BF},
    {0x00B5, 0x03BC}, {0x0410, 0x0391}, {0x0412, 0x0392}, {0x0415, 0x0395}, {0x041D, 0x0397},
    {0x0406, 0x0399}, {0x041A, 0x039A}, {0x041C, 0x039C}, {0x041E, 0x039F}, {0x0420, 0x03A1},
    {0x0422, 0x03A4}, {0x0425, 0x03A7}, {0x043E, 0x03BF},
}};

// Greek as it is written today, with the accent (tonos) and the diaeresis
// only: the Greek model, which knows the older spelling too, gives breathing
// marks that are not in the picture ("Ῥαντεβού" for "Ραντεβού"). Breathings
// and the iota below go; the grave and the circumflex are the accent.
std::string monotonicGreek(const std::vector<UChar32>& characters) {
  icu::UnicodeString word;
  for (const UChar32 c : characters)
    word.append(c);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status))
    return text::toUtf8(word);
  const icu::UnicodeString decomposed = nfd->normalize(word, status);
  icu::UnicodeString monotonic;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (c == 0x0313 || c == 0x0314 || c == 0x0345)
      continue;
    monotonic.append(c == 0x0300 || c == 0x0342 ? UChar32{0x0301} : c);
  }
  const icu::UnicodeString composed = nfc->normalize(monotonic, status);
  return text::toUtf8(U_SUCCESS(status) ? composed : word);
}

// Han characters and the katakana they look like.
constexpr std::array<LookAlikePair, 9> kKatakanaLookAlikes = {{
    {0x4E00, 0x30FC},  // 一 ー
    {0x535C, 0x30C8},  // 卜 ト
    {0x53E3, 0x30ED},  // 口 ロ
    {0x529B, 0x30AB},  // 力 カ
    {0x5DE5, 0x30A8},  // 工 エ
    {0x5915, 0x30BF},  // 夕 タ
    {0x4E8C, 0x30CB},  // 二 ニ
    {0x516B, 0x30CF},  // 八 ハ
    {0x624D, 0x30AA},  // 才 オ
}};

// What the Latin model reads for a small Cyrillic or Greek letter (without
// its accents), in small letters: one of these (a capital read as a Latin
// capital, as "Д" as "A", in small letters too); and the letters a digit
// is read for.
struct LatinReadingOfLetter {
  UChar32 letter;
  const char* latin;
};
constexpr std::array<LatinReadingOfLetter, 65> kLatinReadingsOfLetters = {{
    {0x0430, "a"},  {0x0431, "6b"}, {0x0432, "b"},   {0x0433, "r"},  {0x0434, "ga"},
    {0x0435, "e"},  {0x0436, "x"},  {0x0437, "3"},   {0x0438, "nu"}, {0x043A, "k"},
    {0x043B, "n"},  {0x043C, "m"},  {0x043D, "h"},   {0x043E, "o0"}, {0x043F, "nm"},
    {0x0440, "p"},  {0x0441, "c"},  {0x0442, "t"},   {0x0443, "y"},  {0x0444, "\xC3\xBE"},
    {0x0445, "x"},  {0x0446, "u"},  {0x0447, "4y"},  {0x0448, "w"},  {0x0449, "w"},
    {0x044A, "b"},  {0x044C, "b"},  {0x044D, "3"},   {0x044F, "ra"}, {0x0456, "il"},
    {0x0454, "e"},  {0x0458, "j"},  {0x0455, "s"},   {0x04BB, "h"},  {0x03B1, "a"},
    {0x03B2, "\xC3\x9F" "b"},       {0x03B3, "y"},   {0x03B4, "d6"}, {0x03B5, "e"},
    {0x03B6, "z"},  {0x03B7, "n"},  {0x03B8, "0o"},  {0x03B9, "itl"}, {0x03BA, "k"},
    {0x03BB, "a"},  {0x03BC, "pu"}, {0x03BD, "v"},   {0x03BE, "&"},  {0x03BF, "o0"},
    {0x03C0, "mn"}, {0x03C1, "p"},  {0x03C3, "o"},   {0x03C2, "gsc"}, {0x03C4, "t"},
    {0x03C5, "uv"}, {0x03C6, "gp"}, {0x03C7, "x"},   {0x03C8, "yw"}, {0x03C9, "w"},
    {0x00B5, "pu"}, {0x0451, "e"},  {'1', "li"},   {'0', "o"},   {'5', "s"},
    {'6', "b"},
}};

// What the Latin model reads for a Cyrillic letter as two letters.
struct LatinPairForLetter {
  UChar32 letter;
  const char* latin;
};
constexpr std::array<LatinPairForLetter, 5> kLatinPairsForLetters = {{
    {0x043B, "ji"}, {0x044B, "bi"}, {0x044B, "bl"}, {0x044E, "io"}, {0x044E, "lo"},
}};

// Letters the Latin model gives for the shapes of other scripts that Latin
// text seldom holds.
constexpr std::array<UChar32, 10> kForeignShapeLetters = {
    0x00F0, 0x00FE, 0x0131, 0x0130, 0x011F, 0x015F, 0x0148, 0x0107, 0x00D0, 0x00DE,
};

// Whether the character is a sign: a symbol, neither letter, digit nor
// punctuation ("®", "©", "°", "€").
bool isSignCharacter(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL || type == U_MODIFIER_SYMBOL ||
         type == U_OTHER_SYMBOL;
}

std::optional<UChar32> lookAlikeOf(const auto& pairs, UChar32 c) {
  for (const LookAlikePair& pair : pairs) {
    if (pair.first == c)
      return pair.second;
  }
  return std::nullopt;
}

// The word's letters and digits in small letters, without their accents,
// punctuation and marks left out.
std::vector<UChar32> bareReadingLetters(std::string_view word) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed = text::toUnicode(word);
  if (U_SUCCESS(status))
    decomposed = nfd->normalize(decomposed, status);
  std::vector<UChar32> bare;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (text::isLetter(c) && u_charType(c) != U_NON_SPACING_MARK)
      bare.push_back(c == 0x0131 ? 'i' : u_tolower(c));
    else if (text::isNumber(c))
      bare.push_back(c);
  }
  return bare;
}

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

// The Katakana block, with the length mark ー.
bool isKatakanaOrLengthMark(UChar32 c) {
  return c >= 0x30A0 && c <= 0x30FF;
}

}  // namespace

WritingScript writingScriptOf(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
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

WritingScript mainScriptOf(std::string_view word) {
  std::array<std::size_t, static_cast<std::size_t>(WritingScript::other) + 1> counts{};
  for (const UChar32 c : text::codePoints(word)) {
    if (text::isLetter(c))
      ++counts[static_cast<std::size_t>(writingScriptOf(c))];
  }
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
  return {};
}

std::string inItsOwnScript(std::string_view word) {
  // The script is that of the letters with no look-alike in the other
  // scripts, when the word has such letters.
  std::string distinctive;
  for (const UChar32 c : text::codePoints(word)) {
    if (!lookAlikeOf(kLatinLookAlikes, c) && !lookAlikeOf(kCyrillicLookAlikes, c) &&
        !lookAlikeOf(kGreekLookAlikes, c))
      distinctive += text::fromCodePoint(c);
  }
  const WritingScript script = mainScriptOf(distinctive) != WritingScript::none
                                   ? mainScriptOf(distinctive)
                                   : mainScriptOf(word);
  if (script != WritingScript::latin && script != WritingScript::cyrillic &&
      script != WritingScript::greek)
    return std::string(word);
  std::vector<UChar32> characters = text::codePoints(word);
  bool changed = false;
  for (UChar32& c : characters) {
    std::optional<UChar32> own;
    if (script == WritingScript::latin)
      own = lookAlikeOf(kLatinLookAlikes, c);
    else if (script == WritingScript::cyrillic)
      own = lookAlikeOf(kCyrillicLookAlikes, c);
    else
      own = lookAlikeOf(kGreekLookAlikes, c);
    if (own && writingScriptOf(c) != script) {
      c = *own;
      changed = true;
    }
  }
  if (script == WritingScript::greek)
    return monotonicGreek(characters);
  if (!changed)
    return std::string(word);
  std::string result;
  for (const UChar32 c : characters)
    result += text::fromCodePoint(c);
  return result;
}

std::string withKatakanaForLookAlikes(std::string_view line) {
  std::vector<UChar32> characters = text::codePoints(line);
  bool changed = false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::optional<UChar32> katakana = lookAlikeOf(kKatakanaLookAlikes, characters[i]);
    if (!katakana)
      continue;
    const bool after = i > 0 && isKatakanaOrLengthMark(characters[i - 1]);
    // The length mark only follows a kana; the others stand either side.
    const bool before = *katakana != 0x30FC && i + 1 < characters.size() &&
                        isKatakanaOrLengthMark(characters[i + 1]);
    if (after || before) {
      characters[i] = *katakana;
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

bool areLookAlikes(std::string_view first, std::string_view second) {
  const std::vector<UChar32> a = bareReadingLetters(first);
  const std::vector<UChar32> b = bareReadingLetters(second);
  if (a.empty() || b.empty())
    return false;
  // A letter and the Latin letters it is read as: those of the table, and
  // the small form of the Latin twin of its capital (a "Ν" is read "N").
  const auto readings = [](UChar32 c) {
    std::vector<UChar32> as = {c};
    if (const std::optional<UChar32> twin = lookAlikeOf(kLatinLookAlikes, u_toupper(c)))
      as.push_back(u_tolower(*twin));
    const auto known =
        std::find_if(kLatinReadingsOfLetters.begin(), kLatinReadingsOfLetters.end(),
                     [&](const LatinReadingOfLetter& entry) { return entry.letter == c; });
    if (known != kLatinReadingsOfLetters.end()) {
      const std::vector<UChar32> latin = text::codePoints(known->latin);
      as.insert(as.end(), latin.begin(), latin.end());
    }
    return as;
  };
  const auto alike = [&](UChar32 x, UChar32 y) {
    const std::vector<UChar32> ofX = readings(x);
    const std::vector<UChar32> ofY = readings(y);
    return std::any_of(ofX.begin(), ofX.end(), [&](UChar32 c) {
      return std::find(ofY.begin(), ofY.end(), c) != ofY.end();
    });
  };
  // Whether the letter is read as the two letters.
  const auto readAsPair = [](UChar32 letter, UChar32 p, UChar32 q) {
    return std::any_of(kLatinPairsForLetters.begin(), kLatinPairsForLetters.end(),
                       [&](const LatinPairForLetter& entry) {
                         const std::vector<UChar32> pair = text::codePoints(entry.latin);
                         return entry.letter == letter && pair[0] == p && pair[1] == q;
                       });
  };
  // reached[i][j]: the first i letters of one word are read as the first j
  // of the other, letter for letter or one letter for two.
  std::vector<std::vector<bool>> reached(a.size() + 1, std::vector<bool>(b.size() + 1, false));
  reached[0][0] = true;
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (!reached[i][j])
        continue;
      if (i < a.size() && j < b.size() && alike(a[i], b[j]))
        reached[i + 1][j + 1] = true;
      if (i < a.size() && j + 1 < b.size() && readAsPair(a[i], b[j], b[j + 1]))
        reached[i + 1][j + 2] = true;
      if (i + 1 < a.size() && j < b.size() && readAsPair(b[j], a[i], a[i + 1]))
        reached[i + 2][j + 1] = true;
    }
  }
  return reached[a.size()][b.size()];
}

bool hasLookAlikeSigns(std::string_view latinWord) {
  const std::vector<UChar32> characters = text::codePoints(latinWord);
  const std::size_t letters = lettersOf(latinWord);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const UChar32 c = characters[i];
    if (std::find(kForeignShapeLetters.begin(), kForeignShapeLetters.end(), c) !=
        kForeignShapeLetters.end())
      return true;
    if (i == 0)
      continue;
    const UChar32 before = characters[i - 1];
    if (u_isupper(c) && u_islower(before))
      return true;
    const bool digitBesideLetter = (u_isdigit(c) && text::isLetter(before)) ||
                                   (text::isLetter(c) && u_isdigit(before));
    if (digitBesideLetter && letters >= 3)
      return true;
    if ((isSignCharacter(c) && text::isLetter(before)) ||
        (text::isLetter(c) && isSignCharacter(before)))
      return true;
  }
  return false;
}

bool isWordOfLetters(std::string_view word) {
  const std::vector<UChar32> characters = text::codePoints(word);
  return std::any_of(characters.begin(), characters.end(),
                     [](UChar32 c) { return text::isLetter(c); }) &&
         std::none_of(characters.begin(), characters.end(),
                      [](UChar32 c) { return text::isNumber(c) || isSignCharacter(c); });
}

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
  const double covered = static_cast<double>(std::max(0, right - left)) /
                         std::max(1, lineRight - lineLeft);
  return weighted / static_cast<double>(characters) *
         std::min(1.0, covered / kCoveredLineShare);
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

// Whether two words are the same letters in two scripts, letter for letter
// of the same shape ("Pay" and "Рау"): nothing in the picture tells them
// apart.
bool areTwins(std::string_view first, std::string_view second) {
  const std::vector<UChar32> a = text::codePoints(first);
  const std::vector<UChar32> b = text::codePoints(second);
  if (a.size() != b.size() || a == b)
    return false;
  const auto twins = [](UChar32 x, UChar32 y) {
    const auto in = [&](const auto& pairs) {
      return lookAlikeOf(pairs, x) == y || lookAlikeOf(pairs, y) == x;
    };
    return in(kLatinLookAlikes) || in(kCyrillicLookAlikes) || in(kGreekLookAlikes);
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !twins(a[i], b[i]))
      return false;
  }
  return true;
}

// The word written in the script with the letters of the same shapes, when
// it has such a letter for each of its letters of other scripts.
std::optional<std::string> twinIn(std::string_view word, WritingScript script) {
  std::string written;
  for (const UChar32 c : text::codePoints(word)) {
    std::optional<UChar32> twin = c;
    if (text::isLetter(c) && writingScriptOf(c) != script) {
      twin = script == WritingScript::latin      ? lookAlikeOf(kLatinLookAlikes, c)
             : script == WritingScript::cyrillic ? lookAlikeOf(kCyrillicLookAlikes, c)
             : script == WritingScript::greek    ? lookAlikeOf(kGreekLookAlikes, c)
                                                 : std::nullopt;
    }
    if (!twin)
      return std::nullopt;
    written += text::fromCodePoint(*twin);
  }
  return written;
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

// Whether the word has a letter of another script than Latin that no Latin
// letter looks like ("г", "л", "з", "я", "ь" of "Егор", "Олег", "Казань").
bool hasLetterWithoutLatinTwin(std::string_view word) {
  const std::vector<UChar32> characters = text::codePoints(word);
  return std::any_of(characters.begin(), characters.end(), [](UChar32 c) {
    const WritingScript script = writingScriptOf(c);
    return text::isLetter(c) && script != WritingScript::latin && script != WritingScript::none &&
           !lookAlikeOf(kLatinLookAlikes, c);
  });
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
// words' place in the line.
bool standsInstead(const WordCandidate& other, const WordCandidate& standing, bool evenly,
                   std::size_t place) {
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
  if (readsOtherScriptAsLatin(other, standing))
    return true;
  const auto weight = [&](const WordCandidate& candidate) {
    const float listed = !listsSpeak        ? 0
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

// The word that stands at a place of the line, of the candidates there (the
// first one the word of the reading whose places they are): the one in the
// line's script, unless another stands instead.
const WordCandidate& chosenWord(const std::vector<WordCandidate>& candidates,
                                WritingScript lineScript, std::size_t place) {
  const WordCandidate* standing = &candidates.front();
  for (const WordCandidate& candidate : candidates) {
    if (candidate.script == lineScript) {
      standing = &candidate;
      break;
    }
  }
  for (const WordCandidate& candidate : candidates) {
    if (&candidate != standing && candidate.script != WritingScript::none &&
        standsInstead(candidate, *standing,
                      standing->script != lineScript && candidate.script != lineScript, place))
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
      if (matches != 1 || lettersOf(same->text) < 2)
        continue;
      WordCandidate candidate = candidateOf(*same, r, taking[r]->model, wordLists);
      if (candidate.script != WritingScript::none &&
          ((!partial[r] && same->confidence >= kConfidentWordReading) ||
           candidate.listed == true))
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
WritingScript lineScriptOf(const std::vector<LinePlace>& places, WritingScript otherwise) {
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
      const WordCandidate* chosen = &chosenWord(place, candidate.script, p);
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
  for (const ModelReading* reading : taking) {
    int left = lineRight;
    int right = lineLeft;
    for (const WordReading& word : reading->words) {
      left = std::min(left, word.left);
      right = std::max(right, word.right);
    }
    partial.push_back(right - left < kCoveredLineShare * (lineRight - lineLeft));
  }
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
  const WritingScript lineScript = lineScriptOf(places, otherwise);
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
  std::vector<const WordCandidate*> standing;
  for (std::size_t p = 0; p < places.size(); ++p)
    standing.push_back(&chosenWord(places[p], lineScript, p));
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
    if (!chosen.text.empty() && spaceBefore)
      chosen.text += ' ';
    chosen.text += chosen.words.back().text;
  }
  chosen.text = withArabicLettersOfArabic(withKatakanaForLookAlikes(chosen.text));
  return chosen;
}

}  // namespace pavisk
