#pragma once

// Dates as text through explicit ICU patterns ("h:mm a", "EEE, MMM d", ...).
// Explicit patterns keep a plain space before AM/PM (the localized styles
// would put U+202F there).

#include <optional>
#include <string>
#include <string_view>

#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

inline constexpr std::string_view kLocaleEnUS = "en_US";
inline constexpr std::string_view kLocaleEnUSPosix = "en_US_POSIX";

// Formats `date` with the pattern in the calendar's time zone and the locale;
// empty for a non-finite or unsupported instant.
std::string formatDate(Date date, std::string_view pattern, const Calendar& calendar,
                       std::string_view locale = kLocaleEnUS);

// Skeletons name the fields of a text without their order or punctuation;
// the locale arranges them ("jmm": "8:00 AM" in en_US, "08:00" in de_DE).
inline constexpr std::string_view kShortTimeSkeleton = "jmm";          // hour and minute
inline constexpr std::string_view kWeekdayDaySkeleton = "EEEEMMMd";    // "Monday, Dec 7"
// The locale's pattern for the fields of `skeleton`, as ICU's pattern
// generator arranges them; empty when it has none. The no-break spaces some
// locales put in (before AM/PM) are plain spaces here, as in the explicit
// patterns.
std::string localPattern(std::string_view skeleton, std::string_view locale = kLocaleEnUS);
// Formats `date` with the locale's pattern for `skeleton`; empty where
// formatDate would be, or when the locale has no such pattern.
std::string formatLocal(Date date, std::string_view skeleton, const Calendar& calendar,
                        std::string_view locale = kLocaleEnUS);

// Parses a whole text written in the pattern; absent when it does not match.
std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
                              const Calendar& calendar, std::string_view locale = kLocaleEnUS);

// The user's locale identifier from LC_ALL, LC_TIME or LANG ("de_DE"), or
// "en_US" when none is set or it is "C"/"POSIX".
std::string userLocale();

// How the locale writes a clock time of hours and minutes ("h:mm a" for
// en_US, "HH:mm" for de_DE), as a pattern for formatDate, with a plain space
// where the locale's data puts a narrow or no-break one.
std::string clockTimePattern(std::string_view locale);

}  // namespace pavisk
