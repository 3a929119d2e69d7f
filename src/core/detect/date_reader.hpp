#pragma once

// The date reader: what it makes of the tokens at one place of a text (a
// phrase: a day, a clock time, a part of the day, or several of them side by
// side), and how a later phrase joins the date of an earlier one.
//
// One class, Reader, in files by what they do, so that a new form is added in
// one place:
// - date_phrase.cpp: the grammar of one phrase, which puts a day, a clock
//   time and a part of the day together (with the grammar at its head), and
//   the parts of the day;
// - date_days.cpp: the days a phrase can name ("friday", "tomorrow", "the
//   22nd", "March 14", "3/14", "in 3 days"), and the count of time ("3
//   days", "in 2h") that "in 3 days" and the resolver's durations are read
//   from;
// - date_clock.cpp: the clock times ("7pm", "at 6", "9:30", "3-5pm",
//   "noon") and how a part of the day gives a bare hour its half;
// - date_choices.cpp: the calendar, and the rules for the ambiguous cases
//   (which Friday, which 3rd, the small hours of "tonight"), with their list
//   at its head;
// - date_detector.cpp: a message's one date, made of its phrases wherever
//   they stand (join).
// The tokens and the words the reader knows are in date_tokens.hpp. The
// token tests every file uses many times for each token are here, inline.
//
// The parts are compiled as one translation unit: date_detector.cpp includes
// them (src/CMakeLists.txt leaves them out of the library's sources), and the
// reader lives in an unnamed namespace, as it did when it was one file, so
// that the compiler sees the whole reader and knows every call of each of its
// functions; the small helpers that most tokens go through (days, dayNumber,
// month, partWord, withPart…) are declared inline, as they were when written
// inside the class, and are inlined into their callers as they were.
// Compiled apart, with the reader's functions visible to the whole library,
// detect_bench read its hostile texts 10-30 % slower. So this header and
// date_tokens.hpp are included by the reader's parts and by no other file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/detect/date_detector.hpp"
#include "core/detect/date_tokens.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk::date_reading {
namespace {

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
  // Its minutes after a full stop ("9.30"; `colon` is set too): without
  // am or pm, a clock only after "at" or beside a day, as a number with a
  // full stop may as well be an amount ("costs 9.30").
  bool dot = false;
  bool full() const { return (colon && !dot) || meridiem; }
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

  // A later firm phrase joined to the date read so far (date_detector.cpp).
  bool join(PhraseReading& date, const PhraseReading& later) const;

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
    // "a" opens "a week on friday" only.
    if (t.kind == TokenKind::word && t.lower.size() == 1 && !isWord(i + 1, "week"))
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

  // The phrase at a token (date_phrase.cpp).
  bool markedPartAt(size_t i) const;
  std::optional<PhraseReading> at(size_t i) const;

 private:
  // --- the grammar of one phrase (date_phrase.cpp) ---------------------
  // A part of the day read at some token.
  struct PartReading {
    size_t next = 0;
    DayPart part = DayPart::none;
    // Said with "in the" or "at" ("in the morning", "at night"): words that
    // read as a date only.
    bool marked = false;
    // "at night": the evening and the night after it.
    bool night = false;
  };
  inline DayReading sameDay(size_t next) const;
  inline bool nightAfter(size_t i, const DayReading& d) const;
  std::optional<PhraseReading> afterDay(size_t first, const DayReading& d,
                                        DayPart before = DayPart::none, bool night = false) const;
  std::optional<PhraseReading> timeAfterDay(size_t first, size_t j, const DayReading& day,
                                            DayPart part) const;
  std::optional<PhraseReading> timeFirst(size_t first, size_t at, DayPart part,
                                         bool night = false) const;
  inline DayPart partWord(size_t i) const;
  std::optional<PartReading> dayPart(size_t i) const;
  bool partMayFollow(size_t i) const;
  inline PartReading inThePartAfter(size_t i, DayPart part) const;
  inline DayPart partBeforeAt(size_t i) const;
  std::optional<PhraseReading> build(size_t first, size_t next, const DayReading& day,
                                     const TimeReading* tm, DayPart part,
                                     bool partMarked = false) const;

  // --- days (date_days.cpp) ----------------------------------------------
  inline Few<DayReading> days(size_t i, bool beside = false) const;
  inline size_t afterPossessive(size_t i) const;
  bool dateWordAt(size_t i) const;
  bool endsText(size_t i) const;
  Few<DayReading> dayCore(size_t i, bool strong, bool beside) const;
  bool insideWord(size_t k) const;
  std::optional<size_t> endOfWeek(size_t i) const;
  std::optional<DayReading> inDays(size_t i) const;
  size_t afterWeekdayWord(size_t k) const;
  std::optional<DayReading> weekdayOfNextWeek(int wd, size_t after) const;
  bool countsNounAfter(size_t first, size_t next) const;
  // A day of the month: 1-2 digits from 1 to 31, with an optional ordinal
  // suffix glued to it.
  struct DayNumber {
    size_t next = 0;
    int day = 0;
    bool ordinal = false;
  };
  inline std::optional<DayNumber> dayNumber(size_t i) const;
  std::optional<std::pair<size_t, int>> yearAfter(size_t i) const;
  inline std::optional<std::pair<size_t, int>> month(size_t i) const;
  void addMonthDay(Few<DayReading>& out, size_t afterDay, int m, int day) const;
  Few<DayReading> explicitDate(size_t i, bool afterWeekday = false) const;

  // --- clock times (date_clock.cpp) --------------------------------------
  std::optional<std::pair<size_t, bool>> meridiem(size_t i) const;
  std::optional<ClockEnd> clockEnd(size_t i) const;
  std::optional<ClockEnd> clockWord(size_t i) const;
  bool afterCurrency(size_t i) const;
  static inline int alone(const ClockEnd& e);
  inline bool isRangeWord(size_t i) const;
  static inline bool twentyFourHour(const ClockEnd& e);
  Few<TimeReading> times(size_t i, bool afterAt = false) const;
  static inline std::optional<TimeReading> withPart(TimeReading tm, DayPart part);
  std::optional<TimeReading> hourAfterPart(size_t j, bool tonight) const;
  bool endsBareHour(size_t i) const;
  static bool agrees(const TimeReading& tm, DayPart part, bool night);
  static TimeReading range(const ClockEnd& a, const ClockEnd& b);

  // --- the calendar and the ambiguous cases (date_choices.cpp) -----------
  static int partHour(DayPart part);
  const CivilDate& today() const;
  int todayWeekday() const;
  bool regular(const CivilDate& d) const;
  std::optional<Date> noon(const CivilDate& d) const;
  bool exists(const CivilDate& d) const;
  std::optional<CivilDate> addDays(const CivilDate& d, int64_t n) const;
  std::optional<CivilDate> fromToday(int64_t n) const;
  bool beforeToday(int month, int day) const;
  std::optional<CivilDate> upcoming(int month, int day) const;
  int daysToNextMonday() const;
  std::optional<CivilDate> weekdayDate(int wd, int modifier) const;
  std::optional<CivilDate> nextDayOfMonth(int day) const;
  std::optional<Date> wallTime(const CivilDate& day, int hour, int minute) const;
  std::optional<DetectedDate> settle(const DayReading& day, const TimeReading* tm,
                                     DayPart part) const;
  bool timed(const CivilDate& on, const DayReading& day, const TimeReading& tm,
             DetectedDate& out) const;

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
}  // namespace pavisk::date_reading
