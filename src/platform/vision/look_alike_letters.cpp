#include "platform/vision/look_alike_letters.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "support/text.hpp"

namespace pavisk {

namespace {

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


// The Katakana block, with the length mark ー.
bool isKatakanaOrLengthMark(UChar32 c) {
  return c >= 0x30A0 && c <= 0x30FF;
}

}  // namespace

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

bool hasLetterWithoutLatinTwin(std::string_view word) {
  const std::vector<UChar32> characters = text::codePoints(word);
  return std::any_of(characters.begin(), characters.end(), [](UChar32 c) {
    const WritingScript script = writingScriptOf(c);
    return text::isLetter(c) && script != WritingScript::latin && script != WritingScript::none &&
           !lookAlikeOf(kLatinLookAlikes, c);
  });
}

bool caseToldByHeightOnly(UChar32 letter) {
  // No "й", "ё", "у", "ф", "ц", "щ", "д": their small letters reach above
  // or below the others.
  static constexpr std::u32string_view kSmallLetters =
      U"вгжзиклмнопстхшъыьэюя"
      U"cosvwxz"
      U"ο";
  return kSmallLetters.find(static_cast<char32_t>(u_tolower(letter))) !=
         std::u32string_view::npos;
}

}  // namespace pavisk
