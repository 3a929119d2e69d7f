// The tokens of the date reader and the words it knows (see
// date_tokens.hpp).

#include "core/detect/date_tokens.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <vector>

namespace pavisk::date_reading {
namespace {

bool isAsciiDigit(UChar32 c) {
  return c >= '0' && c <= '9';
}

bool isDateSpace(UChar32 c) {
  if (c < 0x80)
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(c) || c == 0x85 || u_charType(c) == U_SPACE_SEPARATOR;
}

// A combining mark, which on white space belongs to the white space.
bool isMarkOnSpace(UChar32 c) {
  return c >= 0x300 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// An ASCII letter in lower case; the caller knows it is a letter.
char asciiLower(UChar32 c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool isDateWordCharacter(UChar32 c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// The words a phrase can start with (see the grammar above): any other word
// is passed over at once.
bool opensPhrase(std::string_view w) {
  static constexpr std::array<std::string_view, 68> kWords = {
      "a",        "afternoon", "apr",      "april",     "at",        "aug",     "august",
      "by",       "day",       "dec",      "december",  "end",       "eod",     "evening",
      "feb",      "february",  "fri",      "friday",    "from",      "in",      "jan",
      "january",  "jul",       "july",     "jun",       "june",      "last",    "mar",
      "march",    "may",       "midnight", "mon",       "monday",    "morning", "next",
      "noon",     "nov",       "november", "oct",       "october",   "on",      "sat",
      "saturday", "sep",       "sept",     "september", "sun",       "sunday",  "the",
      "this",     "thu",       "thur",     "thurs",     "thursday",  "tmr",     "tmrow",
      "tmrw",     "today",     "tomorrow", "tonight",   "tue",       "tues",    "tuesday",
      "wed",      "wednesday", "weds",     "weekend",   "yesterday",
  };
  // Looked up among the words of its first letter: every token of a text
  // that is a word asks.
  static const auto kByLetter = [] {
    std::array<std::vector<std::string_view>, 26> byLetter;
    for (const std::string_view k : kWords)
      byLetter[static_cast<size_t>(k.front() - 'a')].push_back(k);
    return byLetter;
  }();
  if (w.empty() || w.front() < 'a' || w.front() > 'z')
    return false;
  const auto& words = kByLetter[static_cast<size_t>(w.front() - 'a')];
  return std::find(words.begin(), words.end(), w) != words.end();
}

// The letters other than ASCII ones that fold to ASCII letters: the long s,
// the Kelvin sign, the sharp s and the Latin ligatures.
bool foldsToAscii(UChar32 c) {
  return c == 0x017F || c == 0x212A || c == 0x00DF || c == 0x1E9E || (c >= 0xFB00 && c <= 0xFB06);
}

// The word folded to lower case (full case folding), when that gives ASCII
// letters only; else empty.
std::string foldedToAscii(const char16_t* word, int32_t length) {
  icu::UnicodeString folded(word, length);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  for (int32_t k = 0; k < folded.length(); ++k) {
    const char16_t c = folded.charAt(k);
    if (c < u'a' || c > u'z' || out.size() >= 16)
      return "";
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool Tokenizer::next(Token& t) {
  int32_t& i = i_;
  const char16_t* p = p_;
  const int32_t n = n_;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U16_NEXT(p, i, n, c);
    if (isDateSpace(c)) {
      gap_ = true;
      continue;
    }
    // A combining mark on white space belongs to the white space.
    if (gap_ && isMarkOnSpace(c))
      continue;
    t = Token{};
    t.start = start;
    t.gap = gap_;
    gap_ = false;
    if (isAsciiDigit(c)) {
      t.kind = TokenKind::number;
      int64_t v = c - '0';
      int digits = 1;
      while (i < n && isAsciiDigit(p[i])) {
        if (digits < 10)
          v = v * 10 + (p[i] - '0');
        ++digits;
        ++i;
      }
      t.digits = digits;
      t.value = digits > 9 ? -1 : v;
    } else if (isDateWordCharacter(c)) {
      t.kind = TokenKind::word;
      bool ascii = c < 0x80;
      bool foldable = ascii || foldsToAscii(c);
      if (ascii)
        t.lower.push_back(asciiLower(c));
      int32_t j = i;
      while (j < n) {
        int32_t k = j;
        UChar32 d;
        U16_NEXT(p, k, n, d);
        if (!isDateWordCharacter(d))
          break;
        if (d >= 0x80) {
          ascii = false;
          foldable = foldable && foldsToAscii(d);
        }
        if (ascii && t.lower.size() < 16)
          t.lower.push_back(asciiLower(d));
        j = k;
      }
      i = j;
      // Long words never name a date; a word with other letters does only
      // when it folds to ASCII letters ("\u017Fat", "\u212Aey"), as a
      // case-insensitive match reads it.
      if (i - start > 16 || (!ascii && !foldable))
        t.lower.clear();
      else if (!ascii)
        t.lower = foldedToAscii(p + start, i - start);
      t.opens = !t.lower.empty() && opensPhrase(t.lower);
    } else if (c < 0x80) {
      t.kind = TokenKind::punct;
      t.ch = c;
    } else if (c == 0x2013 || c == 0x2014) {
      t.kind = TokenKind::punct;
      t.ch = c;
    } else {
      t.kind = TokenKind::other;
      t.ch = c;
    }
    t.end = i;
    return true;
  }
  return false;
}

int monthNumber(const std::string& w, bool& abbreviated) {
  // Most words the reader asks about are no month: told by their length and
  // first letter before the names are compared.
  if (w.size() < 3 || std::string_view("adfjmnos").find(w.front()) == std::string_view::npos)
    return 0;
  static constexpr std::array<std::string_view, 12> full = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  static constexpr std::array<std::string_view, 12> shortNames = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int m = 0; m < 12; ++m) {
    if (sameDateWord(w, full[m])) {
      abbreviated = false;
      return m + 1;
    }
    if (sameDateWord(w, shortNames[m])) {
      abbreviated = m != 4;
      return m + 1;
    }
  }
  if (w == "sept") {
    abbreviated = true;
    return 9;
  }
  return 0;
}

int weekdayNumber(const std::string& w, bool& weak) {
  struct Name {
    std::string_view text;
    int day;
    bool weak;
  };
  static constexpr std::array<Name, 18> names = {{{"sunday", 1, false},
                                                  {"monday", 2, false},
                                                  {"tuesday", 3, false},
                                                  {"wednesday", 4, false},
                                                  {"thursday", 5, false},
                                                  {"friday", 6, false},
                                                  {"saturday", 7, false},
                                                  {"sun", 1, true},
                                                  {"mon", 2, false},
                                                  {"tue", 3, false},
                                                  {"tues", 3, false},
                                                  {"wed", 4, true},
                                                  {"weds", 4, false},
                                                  {"thu", 5, false},
                                                  {"thur", 5, false},
                                                  {"thurs", 5, false},
                                                  {"fri", 6, false},
                                                  {"sat", 7, true}}};
  for (const auto& n : names) {
    if (sameDateWord(w, n.text)) {
      weak = n.weak;
      return n.day;
    }
  }
  return 0;
}

bool countedByOrdinal(std::string_view w) {
  // Things that come in a row, one after another: floors, rounds, drafts,
  // anniversaries, episodes, doses… A day of the month is said beside the
  // thing it is for ("22nd dentist"), which an ordinal does not count.
  static constexpr std::array<std::string_view, 92> kCounted = {
      "aid",        "anniversary", "attempt", "ave",         "avenue",     "baby",      "base",
      "batch",      "birthday",    "booster", "chapter",     "child",      "class",     "coat",
      "course",     "cousin",      "date",    "day",         "degree",     "dose",      "draft",
      "edition",    "episode",     "exam",    "floor",       "form",       "game",      "gear",
      "generation", "go",          "grade",   "grader",      "half",       "hand",      "heat",
      "hole",       "house",       "innings", "installment", "instalment", "interview", "issue",
      "jab",        "lap",         "leg",     "lesson",      "level",      "match",     "month",
      "opinion",    "option",      "page",    "paragraph",   "part",       "payment",   "period",
      "person",     "place",       "point",   "prize",       "quarter",    "race",      "reading",
      "reminder",   "rep",         "round",   "row",         "season",     "seat",      "semester",
      "session",    "set",         "shift",   "shot",        "song",       "stage",     "step",
      "storey",     "story",       "street",  "term",        "test",       "time",      "trimester",
      "try",        "verse",       "version", "visit",       "volume",     "week",      "wheel",
      "year",
  };
  static_assert(std::is_sorted(kCounted.begin(), kCounted.end()));
  return std::binary_search(kCounted.begin(), kCounted.end(), w);
}

bool countsWithOrdinal(std::string_view w) {
  static constexpr std::array<std::string_view, 8> kWords = {"every", "her", "his",   "its",
                                                             "my",    "our", "their", "your"};
  static_assert(std::is_sorted(kWords.begin(), kWords.end()));
  return std::binary_search(kWords.begin(), kWords.end(), w);
}

}  // namespace
}  // namespace pavisk::date_reading
