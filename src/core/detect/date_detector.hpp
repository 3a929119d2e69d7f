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
//   after "at". A bare number is never a time alone.
// - The choices for ambiguous phrases ("friday" on a Friday, "next friday",
//   a passed date without a year) are listed at the top of date_detector.cpp.
// - `duration` is present only for a range ("3-5pm", "9am to 10:30am"): the
//   seconds from the start to the end, always above 0.

#include <unicode/unistr.h>

#include <optional>
#include <string_view>

#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/regex.hpp"

namespace pavisk {

struct DetectedDate {
  Utf16Range range;
  std::optional<Date> date;
  std::optional<double> duration;
  bool hasTime = false;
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
