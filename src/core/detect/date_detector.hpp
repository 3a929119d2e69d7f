#pragma once

// Date detection in free text: the date of a message, where its words stand,
// the instant it denotes and, for a range, its length. This is the one
// reader of date phrases: it reads the words of a phrase together (a day,
// its part of the day, a clock time, and the shorthand people type for them:
// "tmrw", "weekend", "noon", "eod"), and a message has at most one date,
// made of every date word in it wherever they stand.
//
// Conventions the callers rely on:
// - `range` and `pieces` count UTF-16 code units of the given text (invalid
//   UTF-8 bytes count as the U+FFFD each one is read as, like
//   text::toUnicode does).
// - A day, a clock time and a part of the day make one date wherever each
//   stands, whatever words lie between ("7pm pilates thursday", "thursday
//   pick up the kids at 3:30", "tomorrow call mum at noon", "in the evening
//   call mum tomorrow"): the date then has two or three pieces. Its words
//   join from afar when their form marks them as a date: a day or a clock
//   time the text writes, or a word that stands for one or a part of the
//   day said after "at", "by", "@", "in the", "this", "next", "last" or
//   "on" ("at noon", "by eod", "this weekend", "in the morning", "at
//   night"). The first such phrase is the date, and each later one that
//   brings what it still lacks (and nothing it has) joins it; a second day,
//   a second clock time or a second part of the day stays a word of the
//   text ("call mom tomorrow or friday" is tomorrow). A part of the day
//   read apart from a clock time gives it its half unless the clock says
//   its own; said without its day, it and such a clock join only where they
//   agree, whichever comes first. A bare word that
//   may as well be an ordinary word ("noon", "eod", "weekend", "morning", a
//   short weekday alone) joins only the words beside it, and alone is the
//   date only when the text holds nothing firmer ("morning run tomorrow":
//   tomorrow, "morning" left in the text).
// - A phrase that names a day without a clock time ("friday", "tomorrow",
//   "March 14", "3/14", "end of the week") gives 12:00 (noon) of that day in
//   the calendar's zone and `hasTime` false. Noon keeps the day right across
//   daylight-saving changes; callers that want the start of the day take
//   Calendar::startOfDay of it.
// - A phrase with a clock time gives that wall time and `hasTime` true;
//   "tonight" alone is 20:00 of today and counts as a time, as does a day's
//   night ("tomorrow night"); "weekend" is its Saturday at 10:00. A weekday
//   named on that day with a time that has passed is next week's day.
// - A clock time with no day named (`namesDay` false) is on the day of
//   `now`, even when that moment has already passed (moving it is the
//   caller's decision).
// - "h:mm" without am/pm is the 24-hour clock, except a one-digit hour from 1
//   to 7 ("3:30"), which is afternoon. A bare hour after "at" is afternoon
//   from 1 to 7 and at 12, morning from 8 to 11; two single digits joined by
//   "-" ("3-5") are afternoon; other bare numbers are a time only with a
//   part of the day. "noon" is 12:00, "midnight" 23:59, "eod" 17:00.
// - The choices for ambiguous phrases ("friday" on a Friday, "next friday",
//   a passed date without a year) are listed at the top of date_choices.cpp.
// - `duration` is present only for a range ("3-5pm", "9am to 10:30am"): the
//   seconds from the start to the end, always above 0.
// - A part of the day ("morning", "afternoon", "evening", also after "in
//   the") belongs to the phrase after its day ("tomorrow morning", "monday
//   evening at 8:30", "this morning" for today), after its time, with or
//   without "in the" and a comma ("at 8 evening", "8 in the evening", "at
//   8, in the evening"), or, after "in the", before its time ("in the
//   morning at 6") or before its day ("in the evening tomorrow", "in the
//   afternoon on friday"); "night" after a day ("friday night") and "at
//   night" ("at 9 at night", "sunday at night", "read at night") are the
//   evening and the night after it, as "tonight" is. Without
//   a clock time a part gives its hour (9:00, 14:00, 18:00) and `hasTime`
//   true; a clock time in the phrase wins, in the part's half of the day
//   unless it says its own (am, pm, "07:30", "18:30", "noon"), wherever the
//   part stands. `dayPart` names the part that went with the phrase. A part
//   word right before "at" and its time ("parents evening at 6:30") goes
//   with the time but stays out of the phrase, unless a day and a comma
//   stand before it ("drinks tomorrow, evening at 8"). A day with "'s" is
//   that day ("tomorrow's standup at 9").
// - A firm phrase wins over a bare one wherever they stand: "eod report
//   friday at 3pm" is Friday at 15:00, "morning run tomorrow at 6am"
//   tomorrow at 6:00; "call mom in the morning" is 9:00 today.
// - "sun", "sat" and "wed" are days only after "on", "this", "next" or
//   "last", beside another date word ("sat 10am") or at the end of the text
//   ("dentist sat"); elsewhere they are words ("sun cream and hat", "sat nav
//   update"), and always right after "the" or a part of the day ("the sun",
//   "in the evening sun"). The other short weekdays ("mon", "tue", "tues",
//   "thu", "thurs", "weds", "fri") are days wherever they stand.
// - An ordinal is a day of the month with or without "the" ("on 22nd",
//   "Mon 21st", "22nd dentist"), but a word of the text before a noun it
//   counts ("the 3rd floor", "the 2nd round interview").
// - "9.30pm", "at 6.30" and "6.30 tomorrow" are clock times; a bare "9.30"
//   elsewhere ("costs 9.30") is not.
// - A weekday of next week ("friday next week", "next week tuesday",
//   "friday of next week", "friday week", "a week on friday"), "in 3
//   days" and "in 2 weeks" are days that a time joins like any other
//   ("in 2 days at 9am"); a bare hour right after its part of the day or
//   "tonight" is a time ("tomorrow morning 7", "tonight 10").
// - "tonight", a day's night and "at night" with a bare hour from 12 to 5
//   are the small hours after that evening ("feed baby tonight at 2").
// - Said during a weekend, "this weekend" is that weekend (see
//   date_choices.cpp).

#include <unicode/unistr.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/regex.hpp"

namespace pavisk {

// The part of the day a phrase names.
enum class DayPart { none, morning, afternoon, evening };

// The pieces of text a date was read from, in the order of the text: at most
// three. A plain value, so that the reader's many tries cost no allocation.
class DatePieces {
 public:
  void add(Utf16Range piece) {
    if (count_ < ranges_.size())
      ranges_[count_++] = piece;
  }
  const Utf16Range* begin() const { return ranges_.data(); }
  const Utf16Range* end() const { return ranges_.data() + count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const Utf16Range& front() const { return ranges_[0]; }
  const Utf16Range& back() const { return ranges_[count_ - 1]; }
  bool operator==(const DatePieces&) const = default;

 private:
  std::array<Utf16Range, 3> ranges_{};
  std::size_t count_ = 0;
};

struct DetectedDate {
  // From the start of the first piece of the date to the end of the last.
  Utf16Range range;
  // Where the words the date was read from stand, in the order of the text:
  // one piece for a phrase whose words stand together, two or three for a
  // day, a clock time and a part of the day that stand apart ("7pm pilates
  // thursday": "7pm" and "thursday"; "at 8 dinner monday, in the evening":
  // "at 8", "monday" and "in the evening").
  DatePieces pieces;
  std::optional<Date> date;
  std::optional<double> duration;
  bool hasTime = false;
  // The phrase names its day (a weekday, "tomorrow", a date…); false for a
  // time or a part of the day alone, which is on the day of `now`.
  bool namesDay = false;
  DayPart dayPart = DayPart::none;
  bool operator==(const DetectedDate&) const = default;
};

// The unit of a count of time.
enum class TimeUnit { minute, hour, day, week };

// A count of time as people type it: a number and the word of its unit
// (m, min, mins, minute, minutes; h, hr, hrs, hour, hours; d, day, days; w,
// wk, wks, week, weeks), glued to it or apart, in any case ("10m", "2 hrs",
// "3d", "1 Week"), perhaps after "in" ("in 2h", "in 3 days"). Its words are
// read in one place: inside a date, a count of days or weeks said with "in"
// is a day ("in 3 days at 9am"); the resolver counts one from now ("call mum
// in 20 min", "snooze 2h").
struct CountOfTime {
  // The count as written; absent when it does not fit a signed 64-bit
  // integer.
  std::optional<std::int64_t> count;
  TimeUnit unit = TimeUnit::minute;
  // Said after "in".
  bool saidIn = false;
  // Its words, "in" included, in UTF-16 units of the text.
  Utf16Range range;
  bool operator==(const CountOfTime&) const = default;
};

// The whole text, white space around it aside, as a count of time ("2h",
// "in 3 days"); absent for any other text. Total.
std::optional<CountOfTime> readCountOfTime(const icu::UnicodeString& text);
// The first count of time said with "in" in the text ("call mum in 20 min
// please"), where "in" is not glued to a digit before it ("2in 3h") nor the
// unit to a digit after it ("in 2h30"): the first such words, even when
// their count does not fit (then without a count). Total.
std::optional<CountOfTime> findCountOfTime(const icu::UnicodeString& text);

// The first date phrase of `text`, read against `now` in `calendar`; absent
// when there is none. Total: never throws, for any bytes.
std::optional<DetectedDate> detectFirstDate(std::string_view text, Date now,
                                            const Calendar& calendar);
// The same on text already in UTF-16.
std::optional<DetectedDate> detectFirstDateUnicode(const icu::UnicodeString& text, Date now,
                                                   const Calendar& calendar);

}  // namespace pavisk
