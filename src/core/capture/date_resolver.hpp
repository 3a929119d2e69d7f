#pragma once

// Turns a date or time phrase as people type it ("tmrw at 3", "in 2h",
// "fri 4pm", "3-5", "end of week") into a ResolvedDate.
//
// Every phrase is read by the date detector, which reads the words of a
// phrase together, shorthand included (core/detect/date_detector.hpp): a
// count of time ("in 2h", "10m", "in 3 days") too, which is counted from now
// here. All positions and lengths count UTF-16 code units.
//
// Every operation is pure, thread-safe and total: any text gives a result or
// absent.

#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/resolved_date.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/regex.hpp"

namespace pavisk {

// A relative duration: exactly one of minute, hour or day is set (weeks are
// given in days).
struct DateDuration {
  std::optional<int64_t> minute;
  std::optional<int64_t> hour;
  std::optional<int64_t> day;
  bool operator==(const DateDuration&) const = default;
};

class DateResolver {
 public:
  DateResolver() = delete;

  // The whole text is taken as the phrase (the detector still finds the first
  // date inside it). A relative duration counts only when the trimmed text
  // is that duration.
  static std::optional<ResolvedDate> resolve(std::string_view text, Date now,
                                             const Calendar& calendar);
  // Looks for a count of time said with "in" anywhere in a longer text
  // first (findCountOfTime; one of days joins a time the detector reads
  // with it, "in 2 days at 9am"), then falls back to `resolve` of the whole
  // text.
  static std::optional<ResolvedDate> find(std::string_view text, Date now,
                                          const Calendar& calendar);
  // The whole text as a count of time (readCountOfTime): "in 2h", "30 min",
  // "3d", "in 2 weeks" (14 days); absent for anything else and for counts
  // that do not fit a signed 64-bit integer.
  static std::optional<DateDuration> duration(std::string_view text);
  // `from` plus the duration in `calendar` (days keep the wall time); absent
  // when the calendar cannot add it.
  static std::optional<Date> adding(const DateDuration& duration, Date from,
                                    const Calendar& calendar);

  // `find`, with where the date's words stand in the text, in UTF-16 units.
  // A day, a clock time and a part of the day that stand apart ("7pm
  // pilates thursday", "at 8 dinner monday, in the evening") make one date
  // of two or three pieces, and its matchedText is their words joined by a
  // space ("7pm thursday"), which reads as the same date.
  struct Found {
    ResolvedDate date;
    // From the start of the first piece to the end of the last.
    Utf16Range range;
    // The pieces, in the order of the text: one to three.
    std::vector<Utf16Range> pieces;
  };
  static std::optional<Found> findWhere(std::string_view text, Date now, const Calendar& calendar);
  // The same on text already in UTF-16.
  static std::optional<Found> findWhereUnicode(const icu::UnicodeString& text, Date now,
                                               const Calendar& calendar);

  // `text` (the text `found` was found in) without the date's words: every
  // piece leaves, and nothing else but the white space before a piece that
  // a punctuation mark follows, so that no blank is left before a comma
  // ("water the fern in 1 min, remind me": "water the fern, remind me").
  static icu::UnicodeString withoutDate(const icu::UnicodeString& text, const Found& found);
  static std::string withoutDate(std::string_view text, const Found& found);
};

}  // namespace pavisk
