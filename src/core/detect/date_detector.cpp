// Date detection: a small hand-written reader of English calendar language,
// and the only reader of date phrases in the program.
//
// The text is split into tokens (runs of letters, runs of ASCII digits, single
// other characters), each knowing whether white space precedes it, and read
// through a sliding window of tokens. At every token, from the left, the
// reader tries the phrase grammar below, and there the longest reading that
// ends cleanly (not glued to a following letter or digit, nor to "/", ":",
// "." or "," and a digit) is taken, and the reader goes on after it.
//
// A message has one date, made of its firm phrases: those whose form marks
// them as a date. A phrase is firm when it writes a day or a clock time
// ("friday", "the 22nd", "7pm", "at 6"), when it says a word that stands
// for a day or a time (marked * below) or a part of the day with a word
// that introduces a date ("at noon", "by eod", "@ midnight", "this
// weekend", "by the end of the week", "in the morning", "at night"), or
// when two date words stand side by side in it ("sat 10am", "noon
// friday"). The first firm phrase is the date, and every later one within
// a message's reach that brings what the date still lacks and nothing it
// has joins it (a day, a clock time, a part of the day: "7pm pilates
// thursday", "tomorrow call mum at noon", "in the evening call mum
// tomorrow", "tomorrow at 7 call mum in the evening"): a date has at most
// three pieces. A phrase that brings a second day, a second clock time or
// a second part of the day is passed over whole and stays words of the
// text; so the first of each is kept. A part of the day read apart from a
// clock time gives it its half where the clock does not say its own; said
// without its day, it and a clock that says its own half join only where
// they agree, and otherwise the first of them is kept ("tomorrow at 7am
// call mum in the evening" keeps its part in the text, "in the evening
// call mum at 7am" its time). A bare word that may as
// well be an ordinary word ("noon", "midnight", "eod", "weekend",
// "morning", a short weekday such as "sat" that is read as a day only for
// standing at the end of the text) is a phrase of its own that joins
// nothing from afar (it may as well name the thing: "eod report", "morning
// run", "noon lunch") and is taken only when the text holds no firm phrase.
//
//   phrase := day [part] [","] ["at" | "@" | "by"] time [outPart]   "friday at 4pm",
//                              "tomorrow 3-5pm", "monday morning at 8:30", "next monday by 5pm"
//           | day "," part [","] ["at" | "@" | "by"] time    "tomorrow, evening at 8"
//           | time [outPart] [[","] day [part]]             "3pm tomorrow", "at 5pm on friday",
//                                                           "at 7 in the morning"
//           | inPart [","] ["at" | "@"] time [[","] day [part]]   "in the morning at 6"
//           | day [part] | time                             "tomorrow morning"
//           | part
//   part   := inPart | morning | afternoon | evening | night (after a day)
//   inPart := "in" "the" (morning | afternoon | evening) | "at" "night"
//   outPart := [","] (inPart | morning | afternoon | evening)   (after a time)
//   day    := ["on"] ( today | tonight | tomorrow | tmrw | tmr | tmrow | 2moro | yesterday
//                    | ["the"] day after tomorrow | ["the"] day before yesterday
//                    | next week | "this" (morning | afternoon | evening)
//                    | ["this" | "next" | "last"] weekday [[","] date]
//                    | ["this" | "next" | "last"] weekend*
//                    | ["by"] ["the"] end of ["the"] week*
//                    | date ) ["'s"]                     "tomorrow's standup"
//   date   := month ["."] dd[th] [[","] yyyy] | ["the"] dd[th] ["of"] month [[","] yyyy]
//           | m/d | m/d/yy | m/d/yyyy | yyyy-mm-dd | "the" ddth
//   time   := ["at" | "@" | "by"] clock
//           | ["from"] end ("-" | "–" | "—" | to | until | till | til) end
//   clock  := h[:mm] am/pm (also "a.m.", "p.m.", with or without a space) | h:mm
//           | noon* | midnight* | eod* | h (after "at", or two single digits joined by "-")
//           | h (after "by", in a phrase with a day) | h (right before its part of the day,
//             one of the part's hours: "8 in the evening", "7 morning")
//
// Choices for the ambiguous cases:
// - A weekday named on that same weekday ("friday" on a Friday, also with
//   "this" or "on") is today, unless it comes with a time that has already
//   passed today: then it is the same weekday a week on ("monday at 9am" on a
//   Monday at 10:52 is next Monday, "this friday at 9am" on a Friday evening
//   next Friday), so that naming a weekday never gives a moment in the past.
//   Without a time it stays today, which has not passed. "next friday" is the
//   Friday of the next Monday-to-Sunday week: on a Thursday that is eight
//   days on, on a Saturday six. "last friday" is the latest Friday before
//   today. The weekend is its Saturday at 10:00 ("next weekend": next
//   Saturday) and the end of the week its Friday, as those weekdays are.
// - "next week" is the Monday of the next Monday-to-Sunday week.
// - A month and day without a year ("March 14", "3/14") that has already
//   passed this year is next year's; today's date is today, also with a time
//   that has passed (as "today at 9am" is: the user named the day, and a year
//   on is not what anyone means). "the 3rd" is the next 3rd, this month's
//   when it is today or later, likewise. A day that does not
//   exist ("Feb 30", "4/31") is no date; "Feb 29" without a year is the next
//   one that exists; "the 31st" is the next month that has one.
// - A phrase naming a day without a time gives noon of that day (hasTime
//   false). "tonight" is this evening and the night after it, whatever the
//   hour now (at 1 am it is the evening of the day that has just begun), and
//   so is a day's night ("tomorrow night", or "at 9 at night" on today):
//   alone it is 20:00; a bare hour from 6 to 11 is that hour in the evening
//   ("tonight at 9"), one from 12 to 5 the small hours after the midnight
//   that ends the day ("feed baby tonight at 2", "friday night at 1" is
//   Saturday 1:00, "tonight at 12:30"); with its half written, an hour from
//   6 to 11 in the morning is still the evening ("tonight at 9am"), and
//   "tonight at 2am", "tonight at 12am" and "tonight at 12pm" are after that
//   midnight.
// - Said during a weekend, "weekend" and "this weekend" are that weekend:
//   its Saturday at 10:00 while that is to come, then its Sunday at 10:00,
//   and on the Sunday after 10:00 the Sunday itself, without a time.
// - A time without a day is on the day of `now`, even when it has passed.
// - "h:mm" without am/pm is read on the 24-hour clock, except that a one-digit
//   hour from 1 to 7 ("3:30") is afternoon. A bare hour after "at" has the
//   same halves of the day (1-7 and 12 afternoon, 8-11 morning), and a bare
//   range of single digits joined by "-" ("3-5", "mon 2 - 4") is afternoon;
//   reading "3:30" as 03:30 would put "at 3" and "at 3:30" twelve hours apart
//   and send "at 3:30" to the small hours of the next day. A two-digit hour
//   ("07:30") is read as written.
// - A bare number is otherwise never a time on its own ("at 13", "at 5%",
//   "9-10"), only with a part of the day (below); in a range it takes its
//   am/pm from the other end ("3-5pm" is 15:00 to 17:00, "11-1pm" is 11:00
//   to 13:00, "at 9-11" 9:00 to 11:00). A range whose end is not after its
//   start ends on the next day ("10pm-2am").
// - A part of the day without a clock time is its hour: morning 9:00,
//   afternoon 14:00, evening 18:00 ("tomorrow morning", "in the evening"). A
//   clock time with it wins; when the clock does not say its half of the
//   day (no am or pm, not "07:30" nor "18:30", not "noon") it is in the
//   part's half: morning before noon, afternoon and evening after it
//   ("tomorrow morning at 6:30" is 6:30, "tuesday evening at 8:15" 20:15,
//   "at 8 next friday evening" 20:00, "at 8 evening" 20:00; 12 stays
//   noon). With a part, a range of bare hours ("tomorrow morning 9-11") is a
//   time too. A comma between them does not part them ("at 8, in the
//   evening", "saturday, 8 in the evening"). A part word right before "at"
//   and its time ("parents evening at 6:30") goes with the time but stays
//   out of the phrase, unless a day and a comma come before it ("drinks
//   tomorrow, evening at 8"): it may as well name the thing. A part word
//   on its own, with neither a day nor "in the" nor a time, is a bare
//   phrase, taken only when no firm phrase is found in the whole text:
//   "morning run tomorrow at 6am" is tomorrow at 6:00; "call mom in the
//   morning" is 9:00 today, and "tomorrow call mum in the morning"
//   tomorrow at 9:00. "at night" is the evening and the night after it, as
//   "tonight" is ("sunday take the bins out at night": Sunday 20:00). A
//   part of the day that agrees with a clock time read apart from it goes
//   into the date ("tomorrow at 7pm call mum in the evening"); one that
//   does not stays a word of the text. A day with "'s" is that day
//   ("tomorrow's standup at 9").
// - Bare shorthand gives way likewise: "eod report friday at 3pm" is Friday
//   at 15:00 and "book the weekend getaway by friday" Friday, their
//   shorthand left as words; beside a day or time in its own phrase it
//   joins ("friday noon", "weekend at 3", "eod fri"), and said after "at",
//   "by", "@", "this", "next", "last" or "on" it is firm ("tomorrow call mum
//   at noon", "this weekend paint the fence at 3").
// - Month abbreviations must come with a day. The short weekdays that are
//   also words ("sun", "sat", "mon", "wed", "weds", "thurs") are days only
//   where a date reads them as one: after "on", "this", "next" or "last",
//   beside another date word ("physio weds 3pm", "sat 9-10", "3pm sat") or
//   at the end of the text ("dentist sat"); elsewhere, and always right
//   after "the" or a part of the day, they are words ("sun cream and hat",
//   "sat nav update", "in the evening sun"). Read alone at the end of the
//   text, one is a bare word that joins no date from afar ("at 3 gym sat"
//   is 15:00 today, "gym sat" left in the text).
// - A bare hour without "at" is a time only right before its part of the
//   day, and only as one of the part's hours: 5 to 11 in the morning and
//   the evening, 12 to 5 in the afternoon ("8 in the evening" is 20:00,
//   "take 2 in the morning" holds no time). A bare hour after "by" is a time
//   only in a phrase with a day ("friday by 5"); "by 5pm" is one anywhere.

#include "core/detect/date_detector.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/text.hpp"

namespace pavisk {
namespace {

enum class TokenKind { word, number, punct, other };

struct Token {
  TokenKind kind;
  int32_t start = 0;
  int32_t end = 0;
  bool gap = false;    // white space (or the start of the text) before it
  std::string lower;   // words: ASCII lower case; empty when not all ASCII
  bool opens = false;  // words: one a phrase can start with
  int64_t value = -1;  // numbers: the value, -1 when longer than nine digits
  int digits = 0;      // numbers: count of digits
  UChar32 ch = 0;      // punct: the character
};

bool isAsciiDigit(UChar32 c) {
  return c >= '0' && c <= '9';
}

bool isDateSpace(UChar32 c) {
  if (c < 0x80)
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(c) || c == 0x85 || u_charType(c) == U_SPACE_SEPARATOR;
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
  static constexpr std::array<std::string_view, 67> kWords = {
      "afternoon", "apr",      "april",     "at",        "aug",     "august",  "by",
      "day",       "dec",      "december",  "end",       "eod",     "evening", "feb",
      "february",  "fri",      "friday",    "from",      "in",      "jan",     "january",
      "jul",       "july",     "jun",       "june",      "last",    "mar",     "march",
      "may",       "midnight", "mon",       "monday",    "morning", "next",    "noon",
      "nov",       "november", "oct",       "october",   "on",      "sat",     "saturday",
      "sep",       "sept",     "september", "sun",       "sunday",  "the",     "this",
      "thu",       "thur",     "thurs",     "thursday",  "tmr",     "tmrow",   "tmrw",
      "today",     "tomorrow", "tonight",   "tue",       "tues",    "tuesday", "wed",
      "wednesday", "weds",     "weekend",   "yesterday",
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

// Reads the text one token at a time, so that a date near the start of a
// long message costs no more than the date itself.
class Tokenizer {
 public:
  explicit Tokenizer(const icu::UnicodeString& s) : p_(s.getBuffer()), n_(s.length()) {}

  // The next token; false at the end of the text.
  bool next(Token& t) {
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
      if (gap_ && c >= 0x300 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0)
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

 private:
  const char16_t* p_;
  int32_t n_;
  int32_t i_ = 0;
  bool gap_ = true;  // the start of the text counts as white space
};

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct DayReading {
  size_t next = 0;
  CivilDate date;
  // "tonight", or a day's night ("tomorrow night"): the evening and the
  // night after it.
  bool tonight = false;
  // Named by a weekday alone ("monday", "this monday", "on monday"): when
  // that is today and its time has passed, the same weekday a week on.
  bool weekly = false;
  // False for the day of `now` that a phrase without a day is on.
  bool named = true;
  // Said with a word that may as well be an ordinary word: "weekend", or a
  // short weekday that is also a word ("sat"), without "on", "this", "next"
  // or "last" before it. Alone in its phrase it is the date only when the
  // text holds no other, and joins none from afar.
  bool bare = false;
  // The hour the day's word gives when no time or part of the day comes
  // with it ("weekend": 10:00); -1 for none.
  int ownHour = -1;
  // The weekend, said during a weekend: that weekend's days.
  bool weekendNow = false;
};

struct TimeReading {
  size_t next = 0;
  int hour = 0;  // 0-23
  int minute = 0;
  bool hasEnd = false;
  int endHour = 0;
  int endMinute = 0;
  // Bare hours that are a time only with a part of the day beside them: a
  // range that is neither after "at" nor two single digits joined by "-"
  // ("9-11"), or an hour after "at" followed by a number, "%", "/" or ":".
  bool needsPart = false;
  // Says its half of the day: am or pm, the 24-hour clock ("07:30",
  // "18:30"), or a word ("noon").
  bool halfWritten = false;
  // Said with a word that stands for a time ("noon", "midnight", "eod")
  // without "at", "@" or "by" before it: a word that may as well be an
  // ordinary word, like a bare day (DayReading::bare).
  bool bare = false;
  // A bare hour after "by": a time only in a phrase with a day ("friday by
  // 5"), as "by 3" alone is as often a count.
  bool needsDay = false;
  // A bare hour without "at" ("8 in the evening"): a time only beside a
  // part of the day whose hours it fits.
  bool loose = false;
};

// One end of a time range, or a single clock time.
struct ClockEnd {
  size_t next = 0;
  int hour = 0;  // as written
  int minute = 0;
  bool colon = false;
  bool meridiem = false;
  bool pm = false;
  int digits = 0;
  // "noon", "midnight", "eod": a word for a clock time.
  bool word = false;
  bool full() const { return colon || meridiem; }
};

template <typename T, size_t N = 4>
struct Few {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  // Only the items added are made: the readers make many of these and add
  // little to most.
  alignas(T) unsigned char storage[N * sizeof(T)];
  size_t count = 0;
  void add(const T& t) {
    if (count < N)
      new (storage + sizeof(T) * count++) T(t);
  }
  const T* begin() const {
    return count == 0 ? nullptr : std::launder(reinterpret_cast<const T*>(storage));
  }
  const T* end() const { return begin() + count; }
  T* begin() { return count == 0 ? nullptr : std::launder(reinterpret_cast<T*>(storage)); }
  T* end() { return begin() + count; }
};

// Whether two words of a few letters are the same: compared letter by
// letter once their lengths agree, without a call to compare memory, as the
// reader compares words many times over for each token.
bool sameDateWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k])
      return false;
  }
  return true;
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

// 1 = Sunday ... 7 = Saturday; 0 when not a weekday. `weak` marks
// abbreviations that are also ordinary words.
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
                                                  {"mon", 2, true},
                                                  {"tue", 3, false},
                                                  {"tues", 3, false},
                                                  {"wed", 4, true},
                                                  {"weds", 4, true},
                                                  {"thu", 5, false},
                                                  {"thur", 5, false},
                                                  {"thurs", 5, true},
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

// A phrase read at some token, and whether its form marks it as a date.
struct PhraseReading {
  DetectedDate date;
  // The phrase writes a day or a clock time ("friday", "7pm", "at 6"), says
  // a word that stands for one or a part of the day with a word that
  // introduces a date ("at noon", "by eod", "this weekend", "in the
  // morning", "at night"), or holds two date words side by side ("sat
  // 10am", "weekend morning"). Such a phrase makes the message's date or
  // joins it wherever it stands; one that is a bare word that may as well
  // be an ordinary word ("noon", "weekend", "morning", "sat") is the date
  // only when the text holds no firm phrase.
  bool firm = false;
  // The token after the phrase.
  size_t next = 0;
  // What the date was made of, for a day and a clock time that stand apart
  // to be joined: the day (not `named` for a phrase of a time alone), the
  // clock time the phrase gives, if any, in its part's half of the day, and
  // the part of the day.
  DayReading day;
  std::optional<TimeReading> clock;
  DayPart part = DayPart::none;
};

class Reader {
 public:
  // `holdsEnd`: whether `tokens` (a window over the text) reaches the end of
  // the text; the reader looks at it as the window moves on.
  Reader(const std::vector<Token>& tokens, const bool& holdsEnd, Date now, const Calendar& calendar)
      : t_(tokens), holdsEnd_(holdsEnd), cal_(calendar), now_(now) {}

  // Whether the date read so far has a part of the day (or a night).
  static bool hasPart(const PhraseReading& r) { return r.part != DayPart::none || r.day.tonight; }

  // Whether the date has all it can be given: its day, its clock time and
  // its part of the day.
  static bool whole(const PhraseReading& r) {
    return r.day.named && r.clock.has_value() && hasPart(r);
  }

  // Whether only a part of the day can still join the date: a phrase that
  // starts with "in the" or "at night" (markedPartAt).
  static bool lacksOnlyPart(const PhraseReading& r) {
    return r.day.named && r.clock.has_value() && !hasPart(r);
  }

  // Whether a part of the day said with "in the" or "at" starts at token i.
  bool markedPartAt(size_t i) const {
    const auto p = dayPart(i);
    return p && p->marked;
  }

  // Joins the firm phrase `later` to the date read so far (`date`, the
  // first firm phrase and what joined it) when it brings what the date
  // lacks and nothing it has: a day, a clock time, a part of the day, or
  // several of them. A second day, a second clock time or a second part of
  // the day stays words of the text. A part of the day read apart from a
  // clock time gives it its half when the clock does not say its own
  // ("tomorrow at 8 call mum in the evening" is 20:00); a part said
  // without its day and a clock that says its half join only where they
  // agree, whichever comes first ("tomorrow at 7pm call mum in the
  // evening"). The night of either goes with the day ("tonight … at 2").
  // False, leaving `date` as it was, when it does not join.
  bool join(PhraseReading& date, const PhraseReading& later) const {
    if (!later.firm)
      return false;
    const bool bringsDay = later.day.named;
    const bool bringsClock = later.clock.has_value();
    const bool bringsPart = hasPart(later);
    if ((bringsDay && date.day.named) || (bringsClock && date.clock) ||
        (bringsPart && hasPart(date)) || (!bringsDay && !bringsClock && !bringsPart)) {
      return false;
    }
    DayReading day = bringsDay ? later.day : date.day;
    day.tonight = date.day.tonight || later.day.tonight;
    const DayPart part = later.part != DayPart::none ? later.part : date.part;
    std::optional<TimeReading> clock = bringsClock ? later.clock : date.clock;
    // The phrase that holds the part of the day read apart from the clock
    // time, if any. A part said without its day meets a clock time that
    // says its own half only where they agree, whichever comes first: "in
    // the evening call mum at 7am" keeps 7am in the text, as "at 7am call
    // mum in the evening" keeps the evening.
    const PhraseReading& partPhrase = bringsClock ? date : later;
    const DayPart apart = partPhrase.part;
    if (clock && apart != DayPart::none) {
      clock = withPart(*clock, apart);
      if (!clock)
        return false;
      if (!partPhrase.day.named && !agrees(*clock, apart, partPhrase.day.tonight))
        return false;
    }
    std::optional<DetectedDate> both = settle(day, clock ? &*clock : nullptr, part);
    if (!both)
      return false;
    both->pieces = date.date.pieces;
    both->pieces.add(later.date.range);
    both->range = {date.date.range.location, later.date.range.end() - date.date.range.location};
    date.date = std::move(*both);
    date.day = day;
    date.clock = clock;
    date.part = part;
    date.next = later.next;
    return true;
  }

  // Whether bare phrases are still wanted: once the text has given one, or
  // a firm one, only a firm phrase can replace or join it, and no bare one
  // is worked out.
  void wantStandIn(bool wanted) { wantStandIn_ = wanted; }

  // Whether a phrase may start at token i: a word that opens one, a number
  // or "@", not glued to the word or number before it. A quick test the
  // caller makes before `at`, which most tokens fail.
  bool canStart(size_t i) const {
    if (i >= t_.size())
      return false;
    const Token& t = t_[i];
    if (t.kind == TokenKind::other)
      return false;
    if (t.kind == TokenKind::word && !t.opens)
      return false;
    if (t.kind == TokenKind::punct && t.ch != '@')
      return false;
    if (i == 0 || t.gap)
      return true;
    const Token& prev = t_[i - 1];
    if (prev.kind == TokenKind::word || prev.kind == TokenKind::number)
      return false;
    // Not the middle of "1/3/14", "2.5pm" or "10:15:00".
    if (t.kind == TokenKind::number && prev.kind == TokenKind::punct && i >= 2 && !prev.gap &&
        t_[i - 2].kind == TokenKind::number &&
        (prev.ch == '/' || prev.ch == '.' || prev.ch == ':' || prev.ch == ',')) {
      return false;
    }
    return true;
  }

  // The phrase that starts at token i, where canStart holds: a firm one
  // when one starts there, else a bare one.
  std::optional<PhraseReading> at(size_t i) const {
    const Few<DayReading> daysHere = days(i);
    const std::optional<PartReading> p = dayPart(i);
    // Where no day and no part of the day starts, only a time can: most
    // tokens that may start a phrase are told so without more.
    if (daysHere.count == 0 && !p)
      return timeFirst(i, i, partBeforeAt(i));
    std::optional<PhraseReading> found;
    // Keeps the first reading, and a firm one over it; true once a firm one
    // is in.
    const auto take = [&found](std::optional<PhraseReading> r) {
      if (r && (!found || (r->firm && !found->firm)))
        found = std::move(r);
      return found && found->firm;
    };
    // A day first, then perhaps its part of the day and a time.
    for (const DayReading& d : daysHere) {
      if (take(afterDay(i, d)))
        return found;
    }
    // A time first, then perhaps a day.
    if (take(timeFirst(i, i, partBeforeAt(i))))
      return found;
    if (p) {
      // "in the morning at 6", "in the evening tomorrow", "in the afternoon
      // on friday at 3", "at night on friday".
      if (p->marked) {
        size_t j = p->next;
        if (isPunct(j, ','))
          ++j;
        if (take(timeFirst(i, j, p->part, p->night)))
          return found;
        for (const DayReading& d : days(j, true)) {
          if (d.tonight)
            continue;
          if (take(afterDay(i, d, p->part, p->night)))
            return found;
        }
      }
      // A part of the day on its own ("morning", "in the evening", "at
      // night"): its hour today.
      if (!found && cleanEnd(p->next)) {
        DayReading onToday = sameDay(p->next);
        onToday.tonight = p->night;
        take(build(i, p->next, onToday, nullptr, p->part, p->marked));
      }
    }
    return found;
  }

 private:
  // The day of `now`, for a phrase that names none.
  DayReading sameDay(size_t next) const {
    DayReading d{next, today()};
    d.named = false;
    return d;
  }

  // "night" at i after a day ("tomorrow night", "friday night"): the day
  // becomes its evening and the night after it.
  bool nightAfter(size_t i, const DayReading& d) const {
    return !d.tonight && isWord(i, "night") && hasGap(i) && cleanEnd(i + 1);
  }

  // A day read at `first`, then perhaps its part of the day and a time.
  // `before`: the part of the day said before the day ("in the evening
  // tomorrow"), which then stands for the one after it; `night`: it was
  // "at night".
  std::optional<PhraseReading> afterDay(size_t first, const DayReading& d,
                                        DayPart before = DayPart::none, bool night = false) const {
    size_t j = d.next;
    DayPart part = before;
    DayReading day = d;
    day.tonight = d.tonight || night;
    // A part of the day after a comma goes with the day only when a clock
    // time follows it ("tomorrow, evening at 8").
    bool partAfterComma = false;
    if (!d.tonight && part == DayPart::none) {
      if (const auto p = dayPart(j); p && cleanEnd(p->next)) {
        part = p->part;
        day.tonight = p->night;
        j = p->next;
      } else if (nightAfter(j, d)) {
        day.tonight = true;
        part = DayPart::evening;
        ++j;
      } else if (const auto q = isPunct(j, ',') && hasGap(j + 1) ? dayPart(j + 1) : std::nullopt;
                 q && cleanEnd(q->next)) {
        part = q->part;
        day.tonight = q->night;
        j = q->next;
        partAfterComma = true;
      }
    }
    if (auto r = timeAfterDay(first, j, day, part))
      return r;
    if (partAfterComma) {
      if (auto r = timeAfterDay(first, d.next, d, DayPart::none))
        return r;
    } else if (part != DayPart::none) {
      if (auto r = build(first, j, day, nullptr, part))
        return r;
    }
    if (cleanEnd(d.next)) {
      if (auto r = build(first, d.next, d, nullptr, DayPart::none))
        return r;
    }
    return std::nullopt;
  }

  // The clock time after a day and its part (the token `j` on), perhaps
  // after a comma and "at", "@" or "by", then perhaps its own part of the
  // day or "at night".
  std::optional<PhraseReading> timeAfterDay(size_t first, size_t j, const DayReading& day,
                                            DayPart part) const {
    size_t k = j;
    if (isPunct(k, ','))
      ++k;
    bool saidAt = false;
    if (((isWord(k, "at") || isWord(k, "by")) && hasGap(k + 1)) || isPunct(k, '@')) {
      saidAt = true;
      ++k;
    }
    std::optional<PhraseReading> found;
    for (const TimeReading& tm : times(k, saidAt)) {
      if (!cleanEnd(tm.next))
        continue;
      const PartReading after = inThePartAfter(tm.next, part);
      // A bare hour without "at" is a time with the part right after it
      // only: "tomorrow evening 8 people" counts people.
      if (tm.loose && after.next == tm.next)
        continue;
      const std::optional<TimeReading> t = withPart(tm, after.part);
      if (!t)
        continue;
      DayReading atNight = day;
      atNight.tonight = day.tonight || after.night;
      if (auto r = build(first, after.next, atNight, &*t, after.part)) {
        // A bare word for a time ("weekend noon") gives way to a firm time
        // that follows.
        if (r->firm)
          return r;
        if (!found)
          found = std::move(r);
      }
    }
    return found;
  }

  // A time read at `at` (the phrase starting at `first`), then perhaps "in
  // the" and its part of the day (or "at night"), then perhaps a day and its
  // part. `part` is the part of the day said before the time, `night`
  // whether that was "at night".
  std::optional<PhraseReading> timeFirst(size_t first, size_t at, DayPart part,
                                         bool night = false) const {
    // Most tokens start no time: told before a reading is made ready.
    const Few<TimeReading> clocks = times(at);
    if (clocks.count == 0)
      return std::nullopt;
    std::optional<PhraseReading> found;
    const auto take = [&found](std::optional<PhraseReading> r) {
      if (r && (!found || (r->firm && !found->firm)))
        found = std::move(r);
      return found && found->firm;
    };
    for (const TimeReading& tm : clocks) {
      PartReading timePart = inThePartAfter(tm.next, part);
      timePart.night = timePart.night || night;
      if (tm.loose && timePart.next == tm.next)
        continue;
      size_t j = timePart.next;
      if (isPunct(j, ','))
        ++j;
      for (const DayReading& d : days(j, true)) {
        if (!cleanEnd(d.next))
          continue;
        DayReading day = d;
        day.tonight = d.tonight || timePart.night;
        PartReading dayAndPart{d.next, timePart.part, false, false};
        if (!day.tonight) {
          if (const auto p = dayPart(d.next); p && cleanEnd(p->next)) {
            dayAndPart.next = p->next;
            day.tonight = p->night;
            if (dayAndPart.part == DayPart::none)
              dayAndPart.part = p->part;
          } else if (nightAfter(d.next, d)) {
            day.tonight = true;
            dayAndPart.next = d.next + 1;
            if (dayAndPart.part == DayPart::none)
              dayAndPart.part = DayPart::evening;
          }
        }
        const std::optional<TimeReading> t = withPart(tm, dayAndPart.part);
        if (!t)
          continue;
        if (take(build(first, dayAndPart.next, day, &*t, dayAndPart.part)))
          return found;
      }
      const std::optional<TimeReading> t = withPart(tm, timePart.part);
      if (t && !t->needsDay && cleanEnd(timePart.next)) {
        DayReading onToday = sameDay(timePart.next);
        onToday.tonight = timePart.night;
        if (take(build(first, timePart.next, onToday, &*t, timePart.part)))
          return found;
      }
    }
    return found;
  }

  // --- parts of the day ---------------------------------------------------
  struct PartReading {
    size_t next = 0;
    DayPart part = DayPart::none;
    // Said with "in the" or "at" ("in the morning", "at night"): words that
    // read as a date only.
    bool marked = false;
    // "at night": the evening and the night after it.
    bool night = false;
  };

  DayPart partWord(size_t i) const {
    if (i >= t_.size() || t_[i].kind != TokenKind::word)
      return DayPart::none;
    const std::string_view w = t_[i].lower;
    if (w == "morning")
      return DayPart::morning;
    if (w == "afternoon")
      return DayPart::afternoon;
    if (w == "evening")
      return DayPart::evening;
    return DayPart::none;
  }

  // "morning", "afternoon", "evening", also after "in the", and "at night".
  std::optional<PartReading> dayPart(size_t i) const {
    if (i >= t_.size() || t_[i].kind != TokenKind::word)
      return std::nullopt;
    size_t j = i;
    bool inThe = false;
    if (isWord(j, "in") && hasGap(j + 1) && isWord(j + 1, "the") && hasGap(j + 2)) {
      j += 2;
      inThe = true;
    } else if (isWord(j, "at") && hasGap(j + 1) && isWord(j + 1, "night")) {
      return PartReading{j + 2, DayPart::evening, true, true};
    }
    const DayPart part = partWord(j);
    if (part == DayPart::none)
      return std::nullopt;
    return PartReading{j + 1, part, inThe, false};
  }

  // Whether a word that may start a part of the day ("in", "at", "morning"…)
  // stands at i, perhaps after a comma: a quick test before inThePartAfter.
  bool partMayFollow(size_t i) const {
    const size_t j = isPunct(i, ',') ? i + 1 : i;
    return j < t_.size() && t_[j].kind == TokenKind::word && t_[j].opens;
  }

  // After a time: its part of the day at `i`, perhaps after a comma ("at 8
  // evening", "8 in the evening", "at 8, in the evening", "at 2 at night")
  // when it ends cleanly, taking its part where `part` is none; else
  // nothing read at `i`.
  PartReading inThePartAfter(size_t i, DayPart part) const {
    const size_t j = isPunct(i, ',') ? i + 1 : i;
    if (const auto p = dayPart(j); p && hasGap(j) && cleanEnd(p->next))
      return {p->next, part == DayPart::none ? p->part : part, p->marked, p->night};
    return {i, part, false, false};
  }

  // The part word right before the "at" or "@" at `i` ("evening at 6:30pm",
  // "morning, at 6"): the time goes with it, though the word may as well
  // name the thing and stays out of the phrase.
  DayPart partBeforeAt(size_t i) const {
    if (i == 0 || !(isWord(i, "at") || isPunct(i, '@')))
      return DayPart::none;
    size_t k = i - 1;
    if (isPunct(k, ',') && k > 0)
      --k;
    return partWord(k);
  }

  static int partHour(DayPart part) {
    switch (part) {
      case DayPart::morning:
        return 9;
      case DayPart::afternoon:
        return 14;
      case DayPart::evening:
        return 18;
      case DayPart::none:
        break;
    }
    return 12;
  }

  // --- token tests ------------------------------------------------------
  bool isWord(size_t i, std::string_view w) const {
    return i < t_.size() && t_[i].kind == TokenKind::word && sameDateWord(t_[i].lower, w);
  }
  bool isPunct(size_t i, UChar32 c) const {
    return i < t_.size() && t_[i].kind == TokenKind::punct && t_[i].ch == c;
  }
  bool isNumber(size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::number; }
  bool glued(size_t i) const { return i < t_.size() && !t_[i].gap; }
  bool hasGap(size_t i) const { return i < t_.size() && t_[i].gap; }

  bool cleanEnd(size_t i) const {
    if (i >= t_.size() || t_[i].gap)
      return true;
    const Token& t = t_[i];
    if (t.kind == TokenKind::word || t.kind == TokenKind::number)
      return false;
    if (t.kind == TokenKind::punct && (t.ch == '/' || t.ch == ':' || t.ch == '.' || t.ch == ',') &&
        glued(i + 1) && t_[i + 1].kind == TokenKind::number) {
      return false;
    }
    // Not the start of a host name such as "monday.com".
    if (t.kind == TokenKind::punct && t.ch == '.' && glued(i + 1) &&
        t_[i + 1].kind == TokenKind::word) {
      return false;
    }
    return true;
  }

  // --- calendar ---------------------------------------------------------
  const CivilDate& today() const {
    if (!today_) {
      const DateComponents c = cal_.components(now_);
      today_ = CivilDate{c.year, c.month, c.day};
      todayWeekday_ = c.weekday >= 1 && c.weekday <= 7 ? c.weekday : cal_.weekday(now_);
    }
    return *today_;
  }
  int todayWeekday() const {
    today();
    return todayWeekday_;
  }

  // Days of the years where the calendar's day arithmetic is that of plain
  // year/month/day integers (see Calendar::hasRegularDays) are counted on
  // integers; any other day goes through the calendar.
  bool regular(const CivilDate& d) const {
    if (d.year < Calendar::kRegularDaysFirstYear || d.year > Calendar::kRegularDaysLastYear)
      return false;
    if (regularZone_ < 0)
      regularZone_ = cal_.hasRegularDays() ? 1 : 0;
    return regularZone_ == 1;
  }

  // Noon of the civil date, when that date exists.
  std::optional<Date> noon(const CivilDate& d) const {
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.year < 1 || d.year > 9999) {
      return std::nullopt;
    }
    if (regular(d)) {
      if (!isCivilDate(d.year, d.month, d.day))
        return std::nullopt;
      return cal_.date(d.year, d.month, d.day, 12, 0, 0);
    }
    std::optional<Date> r = cal_.date(d.year, d.month, d.day, 12, 0, 0);
    if (!r)
      return std::nullopt;
    DateComponents c = cal_.components(*r);
    if (c.year != d.year || c.month != d.month || c.day != d.day)
      return std::nullopt;
    return r;
  }
  bool exists(const CivilDate& d) const {
    if (regular(d))
      return isCivilDate(d.year, d.month, d.day);
    return noon(d).has_value();
  }

  std::optional<CivilDate> addDays(const CivilDate& d, int64_t n) const {
    if (regular(d) && n > -100000 && n < 100000) {
      if (!isCivilDate(d.year, d.month, d.day))
        return std::nullopt;
      int64_t year = 0;
      unsigned month = 0;
      unsigned day = 0;
      civilFromDays(
          daysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) + n,
          year, month, day);
      const CivilDate moved{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
      if (regular(moved))
        return moved;
    }
    std::optional<Date> base = noon(d);
    if (!base)
      return std::nullopt;
    std::optional<Date> moved = cal_.addingDays(*base, n);
    if (!moved)
      return std::nullopt;
    DateComponents c = cal_.components(*moved);
    return CivilDate{c.year, c.month, c.day};
  }

  std::optional<CivilDate> fromToday(int64_t n) const { return addDays(today(), n); }

  bool beforeToday(int month, int day) const {
    return month < today().month || (month == today().month && day < today().day);
  }

  // A month and day without a year: this year's unless it has passed.
  std::optional<CivilDate> upcoming(int month, int day) const {
    if (month < 1 || month > 12 || day < 1 || day > 31)
      return std::nullopt;
    int year = beforeToday(month, day) ? today().year + 1 : today().year;
    // Only Feb 29 can be missing from a year; look a few years on for it.
    for (int k = 0; k < 9; ++k) {
      CivilDate c{year + k, month, day};
      if (exists(c))
        return c;
      if (!(month == 2 && day == 29))
        break;
    }
    return std::nullopt;
  }

  // --- days -------------------------------------------------------------
  // The days at i, perhaps after "on", each perhaps with "'s" ("tomorrow's
  // standup"). `beside`: right after another date word ("3pm sat").
  Few<DayReading> days(size_t i, bool beside = false) const {
    const bool on = isWord(i, "on") && hasGap(i + 1);
    Few<DayReading> out = dayCore(on ? i + 1 : i, on, beside);
    for (DayReading& d : out)
      d.next = afterPossessive(d.next);
    return out;
  }

  // The token after "'s" (or "’s") glued to the end of a day at i, or i.
  size_t afterPossessive(size_t i) const {
    if (i + 1 < t_.size() && glued(i) && glued(i + 1) && isWord(i + 1, "s") && cleanEnd(i + 2) &&
        ((t_[i].kind == TokenKind::punct && t_[i].ch == '\'') ||
         (t_[i].kind == TokenKind::other && t_[i].ch == 0x2019))) {
      return i + 2;
    }
    return i;
  }

  // Whether a date word stands at i, perhaps after a comma: a number ("sat
  // 10am", "mon 3-5"), a clock time after "at", "@" or "by", a part of the
  // day, "night", a word for a clock time or a date ("sat, march 20"; not a
  // month alone: "sat may be late").
  bool dateWordAt(size_t i) const {
    const size_t j = isPunct(i, ',') ? i + 1 : i;
    if (j >= t_.size())
      return false;
    if (isNumber(j))
      return true;
    if ((isWord(j, "at") || isWord(j, "by") || isPunct(j, '@')) && isNumber(j + 1))
      return true;
    if (partWord(j) != DayPart::none || isWord(j, "night") || isWord(j, "noon") ||
        isWord(j, "midnight") || isWord(j, "eod")) {
      return true;
    }
    if (isWord(j, "in") && isWord(j + 1, "the") && partWord(j + 2) != DayPart::none)
      return true;
    return explicitDate(j).count > 0;
  }

  // Whether only marks and signs follow from i to the end of the text.
  bool endsText(size_t i) const {
    for (size_t j = i; j < t_.size(); ++j) {
      if (t_[j].kind == TokenKind::word || t_[j].kind == TokenKind::number)
        return false;
    }
    return holdsEnd_;
  }

  Few<DayReading> dayCore(size_t i, bool strong, bool beside) const {
    Few<DayReading> out;
    if (i >= t_.size())
      return out;
    const Token& t = t_[i];
    // "2moro": a digit and a word.
    if (t.kind == TokenKind::number && t.value == 2 && t.digits == 1 && isWord(i + 1, "moro") &&
        glued(i + 1)) {
      if (auto d = fromToday(1))
        out.add({i + 2, *d});
      return out;
    }
    if (t.kind == TokenKind::word) {
      const std::string_view w = t.lower;
      const char first = w.empty() ? '\0' : w.front();
      if (first == 't' || first == 'y') {
        if (w == "today" || w == "tonight") {
          out.add({i + 1, today(), w == "tonight"});
          return out;
        }
        if (w == "tomorrow" || w == "yesterday" || w == "tmrw" || w == "tmr" || w == "tmrow") {
          if (auto d = fromToday(w == "yesterday" ? -1 : 1))
            out.add({i + 1, *d});
          return out;
        }
        // "this morning": today, its part of the day read after it.
        if (w == "this" && partWord(i + 1) != DayPart::none && hasGap(i + 1)) {
          out.add({i + 1, today()});
          return out;
        }
      }
      // "end of the week", "by the end of week": Friday, in words that read
      // as a date only.
      if (const auto next =
              first == 'b' || first == 't' || first == 'e' ? endOfWeek(i) : std::nullopt) {
        if (auto d = weekdayDate(6, 0))
          out.add({*next, *d, false, true});
        return out;
      }
      size_t j = i;
      if (w == "the")
        ++j;
      if (isWord(j, "day") && isWord(j + 1, "after") && isWord(j + 2, "tomorrow")) {
        if (auto d = fromToday(2))
          out.add({j + 3, *d});
        return out;
      }
      if (isWord(j, "day") && isWord(j + 1, "before") && isWord(j + 2, "yesterday")) {
        if (auto d = fromToday(-2))
          out.add({j + 3, *d});
        return out;
      }
      if (w == "next" && isWord(i + 1, "week")) {
        if (auto d = fromToday(daysToNextMonday()))
          out.add({i + 2, *d});
        return out;
      }
      // A weekday or the weekend, perhaps with a modifier, a weekday perhaps
      // followed by its date.
      {
        size_t k = i;
        int modifier = 0;  // 1 this, 2 next, 3 last
        if (w == "this")
          modifier = 1;
        if (w == "next")
          modifier = 2;
        if (w == "last")
          modifier = 3;
        if (modifier != 0)
          ++k;
        bool weak = false;
        int wd =
            (k < t_.size() && t_[k].kind == TokenKind::word) ? weekdayNumber(t_[k].lower, weak) : 0;
        const bool weekend = wd == 0 && isWord(k, "weekend");
        if (weekend)
          wd = 7;
        size_t after = k + 1;
        // An abbreviation may end with a full stop: "Fri.".
        if (wd != 0 && !weekend && t_[k].lower.size() <= 5 && isPunct(after, '.') && glued(after))
          ++after;
        // An abbreviation that is also a word ("sun", "sat", "mon", "weds")
        // is a day only where a date reads it as one: after "on", "this",
        // "next" or "last", beside another date word ("sat 10am", "3pm
        // sat") or at the end of the text ("dentist sat"); never after "the"
        // or a part of the day ("the sun", "the evening sun"), nor inside a
        // word ("c'mon").
        if (wd != 0 && weak && modifier == 0 && !strong) {
          if (k > 0 &&
              (isWord(k - 1, "the") || partWord(k - 1) != DayPart::none || insideWord(k))) {
            return out;
          }
          if (!beside && !dateWordAt(after) && !endsText(after))
            return out;
        }
        if (wd != 0) {
          if (modifier == 0 && !weekend) {
            size_t m = after;
            if (isPunct(m, ','))
              ++m;
            for (const DayReading& d : explicitDate(m))
              out.add(d);
          }
          // Said during a weekend, "weekend" and "this weekend" are that
          // weekend, from today.
          const bool weekendNow =
              weekend && modifier <= 1 && (todayWeekday() == 7 || todayWeekday() == 1);
          if (auto d = weekendNow ? std::optional<CivilDate>(today()) : weekdayDate(wd, modifier)) {
            DayReading day{after, *d, false, modifier <= 1 && !weekendNow};
            // "weekend" and the short weekdays that are also words, without
            // "on", "this", "next" or "last", may as well be ordinary words.
            day.bare = (weak || weekend) && modifier == 0 && !strong;
            if (weekend) {
              // The weekend is its Saturday, at 10:00 unless a time or a
              // part of the day comes with it.
              day.ownHour = 10;
              day.weekendNow = weekendNow;
            }
            out.add(day);
          }
          return out;
        }
      }
    }
    for (const DayReading& d : explicitDate(i))
      out.add(d);
    return out;
  }

  // The word at k is the end of a word joined by an apostrophe ("c'mon",
  // "c\u2019mon").
  bool insideWord(size_t k) const {
    if (k < 2 || !glued(k) || !glued(k - 1) || t_[k - 2].kind != TokenKind::word)
      return false;
    const Token& mark = t_[k - 1];
    return (mark.kind == TokenKind::punct && mark.ch == '\'') ||
           (mark.kind == TokenKind::other && mark.ch == 0x2019);
  }

  // "end of week", "end of the week", after "by", "the" or both: the token
  // after "week".
  std::optional<size_t> endOfWeek(size_t i) const {
    size_t j = i;
    if (isWord(j, "by") && hasGap(j + 1))
      ++j;
    if (isWord(j, "the") && hasGap(j + 1))
      ++j;
    if (!(isWord(j, "end") && hasGap(j + 1) && isWord(j + 1, "of") && hasGap(j + 2)))
      return std::nullopt;
    j += 2;
    if (isWord(j, "the") && hasGap(j + 1))
      ++j;
    if (!isWord(j, "week"))
      return std::nullopt;
    return j + 1;
  }

  int daysToNextMonday() const {
    int d = (2 - todayWeekday() + 7) % 7;
    return d == 0 ? 7 : d;
  }

  std::optional<CivilDate> weekdayDate(int wd, int modifier) const {
    int delta = 0;
    switch (modifier) {
      case 2:
        delta = daysToNextMonday() + (wd + 5) % 7;
        break;
      case 3:
        delta = -((todayWeekday() - wd + 7) % 7);
        if (delta == 0)
          delta = -7;
        break;
      default:
        delta = (wd - todayWeekday() + 7) % 7;
        break;
    }
    return fromToday(delta);
  }

  // A day of the month: 1-2 digits from 1 to 31, with an optional ordinal
  // suffix glued to it.
  struct DayNumber {
    size_t next = 0;
    int day = 0;
    bool ordinal = false;
  };
  std::optional<DayNumber> dayNumber(size_t i) const {
    if (!isNumber(i) || t_[i].digits > 2 || t_[i].value < 1 || t_[i].value > 31) {
      return std::nullopt;
    }
    DayNumber d{i + 1, static_cast<int>(t_[i].value), false};
    if (glued(i + 1) && t_[i + 1].kind == TokenKind::word) {
      const std::string& s = t_[i + 1].lower;
      if (s == "st" || s == "nd" || s == "rd" || s == "th") {
        d.next = i + 2;
        d.ordinal = true;
      }
    }
    return d;
  }

  // A four-digit year after an optional comma.
  std::optional<std::pair<size_t, int>> yearAfter(size_t i) const {
    size_t j = i;
    if (isPunct(j, ','))
      ++j;
    if (j == i && !hasGap(j))
      return std::nullopt;
    if (isNumber(j) && t_[j].digits == 4 && t_[j].value >= 1900 && t_[j].value <= 2199 &&
        (j != i || hasGap(j))) {
      return std::make_pair(j + 1, static_cast<int>(t_[j].value));
    }
    return std::nullopt;
  }

  std::optional<std::pair<size_t, int>> month(size_t i) const {
    if (i >= t_.size() || t_[i].kind != TokenKind::word)
      return std::nullopt;
    bool abbreviated = false;
    int m = monthNumber(t_[i].lower, abbreviated);
    if (m == 0)
      return std::nullopt;
    size_t next = i + 1;
    if (abbreviated && isPunct(next, '.') && glued(next))
      ++next;
    return std::make_pair(next, m);
  }

  void addMonthDay(Few<DayReading>& out, size_t afterDay, int m, int day) const {
    if (auto y = yearAfter(afterDay)) {
      CivilDate c{y->second, m, day};
      if (exists(c))
        out.add({y->first, c});
    }
    if (auto c = upcoming(m, day))
      out.add({afterDay, *c});
  }

  Few<DayReading> explicitDate(size_t i) const {
    Few<DayReading> out;
    if (i >= t_.size())
      return out;
    // Month first: "March 14", "Mar. 14th, 2027".
    if (auto m = month(i)) {
      if (hasGap(m->first)) {
        if (auto d = dayNumber(m->first))
          addMonthDay(out, d->next, m->second, d->day);
      }
      return out;
    }
    // Day first: "14 March", "the 14th of March".
    size_t j = i;
    bool the = false;
    if (isWord(j, "the") && hasGap(j + 1)) {
      the = true;
      ++j;
    }
    if (auto d = dayNumber(j)) {
      size_t k = d->next;
      if (d->ordinal && hasGap(k) && isWord(k, "of"))
        ++k;
      if ((!the || d->ordinal) && hasGap(k)) {
        if (auto m = month(k)) {
          addMonthDay(out, m->first, m->second, d->day);
          return out;
        }
      }
      if (the && d->ordinal) {
        if (auto c = nextDayOfMonth(d->day))
          out.add({d->next, *c});
        return out;
      }
    }
    if (the)
      return out;
    // Numbers: "3/14", "3/14/27", "3/14/2027", "2027-03-14".
    if (isNumber(i)) {
      const Token& a = t_[i];
      if (a.digits == 4 && isPunct(i + 1, '-') && glued(i + 1) && isNumber(i + 2) && glued(i + 2) &&
          t_[i + 2].digits == 2 && isPunct(i + 3, '-') && glued(i + 3) && isNumber(i + 4) &&
          glued(i + 4) && t_[i + 4].digits == 2) {
        CivilDate c{static_cast<int>(a.value), static_cast<int>(t_[i + 2].value),
                    static_cast<int>(t_[i + 4].value)};
        if (exists(c))
          out.add({i + 5, c});
        return out;
      }
      if (a.digits <= 2 && isPunct(i + 1, '/') && glued(i + 1) && isNumber(i + 2) && glued(i + 2) &&
          t_[i + 2].digits <= 2) {
        int m = static_cast<int>(a.value);
        int d = static_cast<int>(t_[i + 2].value);
        if (isPunct(i + 3, '/') && glued(i + 3) && isNumber(i + 4) && glued(i + 4)) {
          const Token& y = t_[i + 4];
          int year = -1;
          if (y.digits == 4)
            year = static_cast<int>(y.value);
          if (y.digits == 2)
            year = 2000 + static_cast<int>(y.value);
          if (year >= 1000) {
            CivilDate c{year, m, d};
            if (exists(c))
              out.add({i + 5, c});
          }
          return out;
        }
        if (auto c = upcoming(m, d))
          out.add({i + 3, *c});
      }
    }
    return out;
  }

  // The next day of the month numbered `day`, from today on.
  std::optional<CivilDate> nextDayOfMonth(int day) const {
    int year = today().year;
    int month = today().month;
    if (day < today().day) {
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    for (int k = 0; k < 13; ++k) {
      CivilDate c{year, month, day};
      if (exists(c))
        return c;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    return std::nullopt;
  }

  // --- times ------------------------------------------------------------
  // "am", "pm", "a.m.", "p.m.", "a.m", "p.m" at token i.
  std::optional<std::pair<size_t, bool>> meridiem(size_t i) const {
    if (i >= t_.size() || t_[i].kind != TokenKind::word)
      return std::nullopt;
    const std::string_view w = t_[i].lower;
    if (w == "am" || w == "pm")
      return std::make_pair(i + 1, w == "pm");
    if ((w == "a" || w == "p") && isPunct(i + 1, '.') && glued(i + 1) && isWord(i + 2, "m") &&
        glued(i + 2)) {
      size_t next = i + 3;
      if (isPunct(next, '.') && glued(next))
        ++next;
      return std::make_pair(next, w == "p");
    }
    return std::nullopt;
  }

  std::optional<ClockEnd> clockEnd(size_t i) const {
    if (i < t_.size() && t_[i].kind == TokenKind::word)
      return clockWord(i);
    if (!isNumber(i) || t_[i].digits > 2)
      return std::nullopt;
    ClockEnd e;
    e.hour = static_cast<int>(t_[i].value);
    e.digits = t_[i].digits;
    size_t j = i + 1;
    if (isPunct(j, ':') && glued(j) && isNumber(j + 1) && glued(j + 1) && t_[j + 1].digits == 2) {
      e.colon = true;
      e.minute = static_cast<int>(t_[j + 1].value);
      if (e.minute > 59 || e.hour > 23)
        return std::nullopt;
      j += 2;
    }
    if (auto m = meridiem(j)) {
      if (e.hour < 1 || e.hour > 12)
        return std::nullopt;
      e.meridiem = true;
      e.pm = m->second;
      j = m->first;
    }
    e.next = j;
    return e;
  }

  // "noon" (12:00), "midnight" (the last minute of the day) and "eod"
  // (17:00): words that stand for a clock time.
  std::optional<ClockEnd> clockWord(size_t i) const {
    const std::string_view w = t_[i].lower;
    if (!t_[i].opens || (w[0] != 'n' && w[0] != 'm' && w[0] != 'e'))
      return std::nullopt;
    ClockEnd e;
    if (w == "noon") {
      e.hour = 12;
    } else if (w == "midnight") {
      e.hour = 11;
      e.minute = 59;
    } else if (w == "eod") {
      e.hour = 5;
    } else {
      return std::nullopt;
    }
    e.meridiem = true;
    e.pm = true;
    e.word = true;
    e.next = i + 1;
    return e;
  }

  // The hour on the 24-hour clock of an end that stands on its own.
  static int alone(const ClockEnd& e) {
    if (e.meridiem)
      return e.hour % 12 + (e.pm ? 12 : 0);
    if (e.digits == 1 && e.hour >= 1 && e.hour <= 7)
      return e.hour + 12;
    return e.hour;
  }

  bool isRangeWord(size_t i) const {
    return isWord(i, "to") || isWord(i, "until") || isWord(i, "till") || isWord(i, "til");
  }

  // An end written on the 24-hour clock: "07:30", "18:30", "0:15".
  static bool twentyFourHour(const ClockEnd& e) {
    return e.hour == 0 || e.hour > 12 || (e.digits == 2 && e.hour < 10);
  }

  // The clock times at i, also bare hours. An hour from 1 to 12 after "at"
  // or "@" (`afterAt` when the caller took the "at") is afternoon from 1 to
  // 7 and at 12, morning from 8 to 11; so is the start of a range of such
  // hours after "at", whose end is the first such hour after it. Two single
  // digits joined by "-", the first from 1 to 7 and the second from 1 to 8
  // ("3-5"), are afternoon hours. Other bare hours (a range "9-11", an hour
  // after "at" followed by a number, "%", "/" or ":") are a time only with a
  // part of the day.
  Few<TimeReading> times(size_t i, bool afterAt = false) const {
    Few<TimeReading> out;
    size_t j = i;
    bool from = false;
    bool by = false;
    if ((isWord(j, "at") && hasGap(j + 1)) || (isPunct(j, '@'))) {
      afterAt = true;
      ++j;
    } else if (isWord(j, "by") && hasGap(j + 1)) {
      afterAt = true;
      by = true;
      ++j;
    } else if (isWord(j, "from") && hasGap(j + 1)) {
      from = true;
      ++j;
    }
    std::optional<ClockEnd> a = clockEnd(j);
    if (!a)
      return out;
    // A range.
    size_t k = a->next;
    bool sep = false;
    bool hyphen = false;
    if (isPunct(k, '-') || isPunct(k, 0x2013) || isPunct(k, 0x2014)) {
      sep = true;
      hyphen = isPunct(k, '-');
      ++k;
    } else if (isRangeWord(k) && hasGap(k) && hasGap(k + 1)) {
      sep = true;
      ++k;
    }
    if (sep) {
      std::optional<ClockEnd> b = clockEnd(k);
      if (b && (a->hour <= 12 || a->colon) && (b->hour <= 12 || b->colon)) {
        const bool bare = !a->full() && !b->full();
        if (!bare || (a->hour >= 1 && b->hour >= 1)) {
          const bool digits = hyphen && !afterAt && a->digits == 1 && a->hour <= 7 &&
                              b->digits == 1 && b->hour <= 8;
          TimeReading r;
          if (bare && digits) {
            ClockEnd pm = *b;
            pm.meridiem = true;
            pm.pm = true;
            r = range(*a, pm);
          } else {
            r = range(*a, *b);
          }
          r.needsPart = bare && !afterAt && !digits;
          r.needsDay = bare && by;
          r.halfWritten = a->meridiem || b->meridiem || twentyFourHour(*a) || twentyFourHour(*b);
          r.bare = a->word && b->word && !afterAt && !from;
          out.add(r);
        }
      }
    }
    if (!from && (a->full() || (afterAt && a->hour >= 1 && a->hour <= 12))) {
      TimeReading r;
      r.next = a->next;
      r.hour = alone(*a);
      r.minute = a->minute;
      r.needsPart = !a->full() && (isNumber(a->next) || isPunct(a->next, '%') ||
                                   isPunct(a->next, '/') || isPunct(a->next, ':'));
      r.needsDay = by && !a->full();
      r.halfWritten = a->meridiem || twentyFourHour(*a);
      r.bare = a->word && !afterAt;
      out.add(r);
    } else if (!from && !afterAt && !a->word && a->hour >= 1 && a->hour <= 12 &&
               partMayFollow(a->next) && inThePartAfter(a->next, DayPart::none).next != a->next) {
      // A bare hour right before its part of the day: "8 in the evening",
      // "saturday, 8 in the evening".
      TimeReading r;
      r.next = a->next;
      r.hour = alone(*a);
      r.needsPart = true;
      r.loose = true;
      out.add(r);
    }
    return out;
  }

  // A time as it goes with a part of the day (none: no part). One that does
  // not say its half of the day takes the part's: morning before noon,
  // afternoon and evening after it ("tomorrow morning at 6:30" is 6:30,
  // "tuesday evening at 8" 20:00); noon stays.
  static std::optional<TimeReading> withPart(TimeReading tm, DayPart part) {
    if (part == DayPart::none)
      return tm.needsPart ? std::nullopt : std::optional<TimeReading>(tm);
    if (tm.loose) {
      // Only the hours people give the part: 5 to 11 in the morning or the
      // evening, 12 to 5 in the afternoon ("take 2 in the morning" is a
      // count, not a time).
      const int h = tm.hour % 12;
      const bool fits = part == DayPart::afternoon ? h <= 5 : h >= 5;
      if (!fits)
        return std::nullopt;
    }
    if (tm.halfWritten)
      return tm;
    int shift = 0;
    if (part == DayPart::morning && tm.hour > 12)
      shift = -12;
    else if (part != DayPart::morning && tm.hour >= 1 && tm.hour < 12)
      shift = 12;
    tm.hour += shift;
    tm.endHour = (tm.endHour + shift + 24) % 24;
    return tm;
  }

  // Whether a clock time read apart from a part of the day (after withPart)
  // lies in it: a bare hour has taken the part's half and always does, one
  // that says its own half does when it is in the morning before noon, in
  // the afternoon from noon to 18:00, in the evening from 17:00, at night
  // from 18:00 to 6:00.
  static bool agrees(const TimeReading& tm, DayPart part, bool night) {
    if (!tm.halfWritten)
      return true;
    const int h = tm.hour;
    if (night)
      return h >= 18 || h < 6;
    switch (part) {
      case DayPart::morning:
        return h < 12;
      case DayPart::afternoon:
        return h >= 12 && h < 18;
      case DayPart::evening:
        return h >= 17;
      case DayPart::none:
        break;
    }
    return true;
  }

  static TimeReading range(const ClockEnd& a, const ClockEnd& b) {
    TimeReading r;
    r.next = b.next;
    r.hasEnd = true;
    r.minute = a.minute;
    r.endMinute = b.minute;
    auto mins = [](int h, int m) { return h * 60 + m; };
    if (a.meridiem && b.meridiem) {
      r.hour = alone(a);
      r.endHour = alone(b);
    } else if (!a.meridiem && (b.meridiem || b.colon)) {
      // The end is known; the start takes its half of the day if that puts it
      // before the end, else the other half.
      r.endHour = alone(b);
      if (a.hour > 12 || (a.colon && a.hour == 0)) {
        r.hour = a.hour;
      } else {
        bool pm = r.endHour >= 12;
        int same = a.hour % 12 + (pm ? 12 : 0);
        int other = a.hour % 12 + (pm ? 0 : 12);
        if (mins(same, a.minute) < mins(r.endHour, b.minute)) {
          r.hour = same;
        } else if (mins(other, a.minute) < mins(r.endHour, b.minute)) {
          r.hour = other;
        } else {
          r.hour = same;
        }
      }
    } else {
      // The start is known; the end is the first such hour after it.
      r.hour = alone(a);
      if (b.hour > 12 || (b.colon && b.hour == 0)) {
        r.endHour = b.hour;
      } else {
        int low = b.hour % 12;
        if (mins(low, b.minute) > mins(r.hour, a.minute)) {
          r.endHour = low;
        } else if (mins(low + 12, b.minute) > mins(r.hour, a.minute)) {
          r.endHour = low + 12;
        } else {
          r.endHour = low;
        }
      }
    }
    return r;
  }

  // --- result -----------------------------------------------------------
  std::optional<Date> wallTime(const CivilDate& day, int hour, int minute) const {
    if (!exists(day))
      return std::nullopt;
    return cal_.date(day.year, day.month, day.day, hour, minute, 0);
  }

  // The phrase from token `first` up to `next`: its date (settle) and what
  // it was made of. `partMarked`: its part of the day was said with "in
  // the" or "at" ("in the morning", "at night").
  std::optional<PhraseReading> build(size_t first, size_t next, const DayReading& day,
                                     const TimeReading* tm, DayPart part,
                                     bool partMarked = false) const {
    // Firm when one of its date words is (PhraseReading::firm), or when two
    // of them stand side by side.
    const bool hasPart = part != DayPart::none || day.tonight;
    const int words = int{day.named} + int{tm != nullptr} + int{hasPart};
    const bool firm =
        (day.named && !day.bare) || (tm && !tm->bare) || (hasPart && partMarked) || words >= 2;
    if (!firm && !wantStandIn_)
      return std::nullopt;
    PhraseReading reading;
    reading.firm = firm;
    std::optional<DetectedDate> date = settle(day, tm, part);
    if (!date)
      return std::nullopt;
    reading.date = std::move(*date);
    reading.date.range = {t_[first].start, t_[next - 1].end - t_[first].start};
    reading.next = next;
    reading.day = day;
    if (tm)
      reading.clock = *tm;
    reading.part = part;
    return reading;
  }

  // The date of a day, a clock time (or none) and a part of the day (or
  // none); its range is left for the caller.
  std::optional<DetectedDate> settle(const DayReading& day, const TimeReading* tm,
                                     DayPart part) const {
    DetectedDate out;
    out.namesDay = day.named;
    TimeReading ownTime;
    if (!tm && part != DayPart::none && !day.tonight) {
      // A part of the day without a clock time: its hour.
      ownTime.hour = partHour(part);
      tm = &ownTime;
    } else if (!tm && part == DayPart::none && day.ownHour >= 0) {
      // A day's word with an hour of its own ("weekend").
      ownTime.hour = day.ownHour;
      tm = &ownTime;
    }
    if (!tm) {
      if (day.tonight) {
        out.date = wallTime(day.date, 20, 0);
        out.hasTime = true;
        out.dayPart = part;
      } else {
        out.date = noon(day.date);
      }
      if (!out.date)
        return std::nullopt;
      return out;
    }
    if (!timed(day.date, day, *tm, out))
      return std::nullopt;
    if (day.weekly && *out.date < now_) {
      // A weekday named on that day, at a time that has passed: next week's.
      const std::optional<CivilDate> later = addDays(day.date, 7);
      if (!later || !timed(*later, day, *tm, out))
        return std::nullopt;
    }
    if (day.weekendNow && *out.date < now_) {
      // The weekend said during it, at a moment that has passed: on a
      // Saturday its Sunday; on the Sunday the day itself, without the
      // weekend's own hour.
      if (todayWeekday() == 7) {
        const std::optional<CivilDate> sunday = addDays(day.date, 1);
        if (!sunday || !timed(*sunday, day, *tm, out))
          return std::nullopt;
      } else if (tm == &ownTime) {
        out.date = noon(day.date);
        out.hasTime = false;
        if (!out.date)
          return std::nullopt;
        return out;
      }
    }
    out.dayPart = part;
    return out;
  }

  // The instant (and the range's length) of a time on the civil date `on`;
  // false when the calendar has no such day.
  bool timed(const CivilDate& on, const DayReading& day, const TimeReading& tm,
             DetectedDate& out) const {
    CivilDate d = on;
    int hour = tm.hour;
    int endHour = tm.endHour;
    if (day.tonight && !tm.halfWritten) {
      // Tonight is this evening and the night after it: a bare hour from 6
      // to 11 is the evening ("tonight at 9"), one from 12 to 5 the small
      // hours after the midnight that ends the day ("feed baby tonight at
      // 2", "friday night at 1"), whatever half a bare hour takes elsewhere.
      const int start = hour % 12;
      const int end = endHour % 12;
      if (start >= 6) {
        hour = start + 12;
        endHour =
            end + 12 > hour || (end + 12 == hour && tm.endMinute > tm.minute) ? end + 12 : end;
      } else {
        auto n = addDays(d, 1);
        if (!n)
          return false;
        d = *n;
        hour = start;
        endHour = end;
      }
    } else if (day.tonight) {
      // Written with its half of the day: "tonight at 9am" is the evening;
      // a time before 6 in the morning, "tonight at 12am" and "tonight at
      // 12pm" are after the midnight that ends today.
      if (hour >= 6 && hour < 12) {
        hour += 12;
        if (tm.hasEnd && endHour < 12 && endHour >= 1)
          endHour += 12;
      } else if (hour < 6 || hour == 12) {
        auto n = addDays(d, 1);
        if (!n)
          return false;
        d = *n;
        if (hour == 12) {
          hour = 0;
          if (tm.hasEnd && endHour >= 12)
            endHour -= 12;
        }
      }
    }
    out.date = wallTime(d, hour, tm.minute);
    out.hasTime = true;
    out.duration.reset();
    if (!out.date)
      return false;
    if (tm.hasEnd) {
      CivilDate endDay = d;
      if (endHour * 60 + tm.endMinute <= hour * 60 + tm.minute) {
        auto n = addDays(d, 1);
        if (!n)
          return false;
        endDay = *n;
      }
      std::optional<Date> end = wallTime(endDay, endHour, tm.endMinute);
      if (end && end->secondsSince(*out.date) > 0) {
        out.duration = end->secondsSince(*out.date);
      }
    }
    return true;
  }

  const std::vector<Token>& t_;
  const bool& holdsEnd_;
  const Calendar& cal_;
  Date now_;
  // Today, worked out on first use: most messages name no date at all.
  mutable std::optional<CivilDate> today_;
  mutable int todayWeekday_ = 1;
  // Calendar::hasRegularDays: -1 until asked.
  mutable int regularZone_ = -1;
  bool wantStandIn_ = true;
};

}  // namespace

std::optional<DetectedDate> detectFirstDate(std::string_view text, Date now,
                                            const Calendar& calendar) {
  return detectFirstDateUnicode(text::toUnicode(text), now, calendar);
}

std::optional<DetectedDate> detectFirstDateUnicode(const icu::UnicodeString& text, Date now,
                                                   const Calendar& calendar) {
  // The reader looks at most this many tokens past the one a phrase starts
  // at (the longest phrase, "on the 14th of March, 2027 at 10:30 a.m. - 11:30
  // a.m.", spans about thirty), and one or two before it.
  constexpr size_t kLookahead = 64;
  constexpr size_t kBehind = 2;
  constexpr size_t kWindow = 1024;
  // A day and a clock time are joined when the later one starts within this
  // many tokens after the end of the first (about thirty words): a message's
  // reach, not a long text's.
  constexpr size_t kJoinReach = 64;
  try {
    if (text.isBogus())
      return std::nullopt;
    Tokenizer tokenizer(text);
    std::vector<Token> tokens;
    tokens.reserve(std::min<size_t>(kWindow, static_cast<size_t>(text.length()) + 1));
    bool atEnd = false;
    auto fill = [&] {
      Token t;
      while (!atEnd && tokens.size() < kWindow) {
        if (tokenizer.next(t))
          tokens.push_back(std::move(t));
        else
          atEnd = true;
      }
    };
    fill();
    Reader reader(tokens, atEnd, now, calendar);
    // The first bare phrase, for a text that holds no firm one.
    std::optional<DetectedDate> standIn;
    // The first firm phrase, and every later one that brought what it
    // lacked: the date.
    std::optional<PhraseReading> first;
    size_t dropped = 0;  // the tokens the window has moved past
    size_t reach = 0;    // no phrase that joins the first starts at this token or later
    size_t i = 0;
    while (i < tokens.size()) {
      if (!atEnd && i + kLookahead >= tokens.size()) {
        // Slide the window: keep the tokens a reading may look back at.
        const size_t drop = i - kBehind;
        tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(drop));
        i -= drop;
        dropped += drop;
        fill();
        continue;
      }
      if (first && dropped + i >= reach)
        break;
      if (!reader.canStart(i)) {
        ++i;
        continue;
      }
      // A date with its day and its clock time can only be joined by a part
      // of the day said with "in the" or "at": other words are passed over
      // without a reading.
      if (first && Reader::lacksOnlyPart(*first) && !reader.markedPartAt(i)) {
        ++i;
        continue;
      }
      std::optional<PhraseReading> r = reader.at(i);
      if (!r) {
        ++i;
        continue;
      }
      if (!r->firm) {
        standIn = std::move(r->date);
        reader.wantStandIn(false);
        ++i;
        continue;
      }
      if (!first) {
        first = std::move(r);
        first->date.pieces.add(first->date.range);
        if (Reader::whole(*first))
          break;
        reader.wantStandIn(false);
        i = first->next;
        reach = dropped + i + kJoinReach;
        continue;
      }
      // A phrase that brings a second day, time or part of the day stays
      // words of the text, all of it.
      const size_t next = r->next;
      if (reader.join(*first, *r) && Reader::whole(*first))
        break;
      i = next;
    }
    if (first)
      return std::move(first->date);
    if (standIn)
      standIn->pieces.add(standIn->range);
    return standIn;
  } catch (...) {
    // Detection is best effort: an allocation failure means no date.
  }
  return std::nullopt;
}

}  // namespace pavisk
