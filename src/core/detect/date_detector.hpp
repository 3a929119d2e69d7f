#pragma once

// Date detection in free text: the first date or time phrase of a message,
// where it stands, the instant it denotes and, for a range, its length.
//
// Conventions the callers rely on:
// - `range` counts UTF-16 code units of the given text (invalid UTF-8 bytes
//   count as the U+FFFD each one is read as, like text::toUnicode does).
// - A phrase that names a day without a clock time ("friday", "tomorrow",
//   "March 14", "3/14") gives 12:00 (noon) of that day in the calendar's zone
//   and `hasTime` false. Noon keeps the day right across daylight-saving
//   changes; callers that want the start of the day take
//   Calendar::startOfDay of it.
// - A phrase with a clock time gives that wall time and `hasTime` true;
//   "tonight" alone is 20:00 of today and counts as a time. A weekday named
//   on that day with a time that has passed is next week's day.
// - A clock time with no day named is on the day of `now`, even when that
//   moment has already passed (moving it is the caller's decision).
// - "h:mm" without am/pm is the 24-hour clock, except a one-digit hour from 1
//   to 7 ("3:30"), which is afternoon, as the resolver reads a bare hour
//   after "at". A bare number is never a time alone (but see the parts of
//   the day below).
// - The choices for ambiguous phrases ("friday" on a Friday, "next friday",
//   a passed date without a year) are listed at the top of date_detector.cpp.
// - `duration` is present only for a range ("3-5pm", "9am to 10:30am"): the
//   seconds from the start to the end, always above 0.
// - A part of the day ("morning", "afternoon", "evening", also after "in
//   the") belongs to the phrase after its day ("tomorrow morning", "monday
//   evening at 8:30") or, after "in the", before or after its time ("in the
//   morning at 6", "at 7 in the morning") or before its day ("in the evening
//   tomorrow", "in the afternoon on friday"). Without a clock time it gives its
//   hour (9:00, 14:00, 18:00) and `hasTime` true; a clock time in the phrase
//   wins, in the part's half of the day unless it says its own (am, pm,
//   "07:30", "18:30"); with a part, a bare hour after "at" is a time too.
//   `dayPart` names the part that went with the phrase. A part word right
//   before "at" and its time ("parents evening at 6:30") goes with the time
//   but stays out of the phrase. A part word on its own ("call mom in the
//   morning") is a phrase only when the text holds no other: next to
//   another date it is an ordinary word ("morning run tomorrow at 6am").

#include <unicode/unistr.h>

#include <optional>
#include <string_view>

#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/regex.hpp"

namespace pavisk {

// The part of the day a phrase names.
enum class DayPart { none, morning, afternoon, evening };

struct DetectedDate {
  Utf16Range range;
  std::optional<Date> date;
  std::optional<double> duration;
  bool hasTime = false;
  DayPart dayPart = DayPart::none;
  bool operator==(const DetectedDate&) const = default;
};

// The first date phrase of `text`, read against `now` in `calendar`; absent
// when there is none. Total: never throws, for any bytes.
std::optional<DetectedDate> detectFirstDate(std::string_view text, Date now,
                                            const Calendar& calendar);
// The same on text already in UTF-16.
std::optional<DetectedDate> detectFirstDateUnicode(const icu::UnicodeString& text, Date now,
                                                   const Calendar& calendar);

}  // namespace pavisk
