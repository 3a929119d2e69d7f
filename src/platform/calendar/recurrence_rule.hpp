#pragma once

// The rule of a repeating event (an RRULE value) as a plain record, and the
// walk through its occurrences in the event's wall time.
//
// The walk costs in proportion to what it examines near the asked range: it
// starts at the period that holds the range's start (at the series' start only
// when COUNT makes the earlier occurrences count), finds each period's days by
// their filters and each day's times by arithmetic, picks BYSETPOS positions
// by index, and stops at the range's end. Limits on the candidates it examines,
// on the occurrences it gives and on its time end it early, saying why.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar/ics_time.hpp"

namespace pavisk::calendar_detail {

enum class Frequency { secondly, minutely, hourly, daily, weekly, monthly, yearly };

// A BYDAY entry: a weekday (0 Monday ... 6 Sunday), every one of them in the
// period (ordinal 0) or the nth (negative: counted from the period's end).
struct WeekdayNumber {
  int weekday = 0;
  int ordinal = 0;
  bool operator==(const WeekdayNumber&) const = default;
};

struct RecurrenceRule {
  Frequency frequency = Frequency::daily;
  int64_t interval = 1;
  std::optional<int64_t> count;
  std::optional<ics::WallTime> until;  // as written: a date, a UTC or a floating time
  std::vector<int> bySecond;
  std::vector<int> byMinute;
  std::vector<int> byHour;
  std::vector<WeekdayNumber> byDay;
  std::vector<int> byMonthDay;
  std::vector<int> byYearDay;
  std::vector<int> byWeekNo;
  std::vector<int> byMonth;
  std::vector<int> bySetPos;
  int weekStart = 0;  // WKST, Monday by default
  bool operator==(const RecurrenceRule&) const = default;
};

// Reads an RRULE value; absent with `error` set when it is not a rule (no
// FREQ, an unknown frequency, a value out of range). Unknown parts are
// ignored.
std::optional<RecurrenceRule> parseRecurrenceRule(std::string_view text, std::string* error);

// A wall time as seconds since 1970-01-01 00:00 on the same wall clock, and
// back.
using WallSeconds = int64_t;
WallSeconds wallSecondsOf(const ics::WallTime& wall);
ics::WallTime wallTimeAt(WallSeconds seconds, bool isDate);

// About how many occurrences the rule gives on a day it occurs (a day's
// times, or the finer frequency's steps), to tell the rules that give
// plenty from those that give a few.
double occurrencesPerDay(const RecurrenceRule& rule);

// False when no day can pass the rule's day filters (BYMONTH with BYMONTHDAY
// 30 in February and the like): the rule never gives an occurrence.
bool canEverOccur(const RecurrenceRule& rule, const ics::WallTime& start);

struct WalkLimits {
  int64_t maxSteps = 1000000;       // candidate periods, days, hours and minutes examined
  int64_t maxOccurrences = 100000;  // occurrences given that `emit` counted
  // Asked every few thousand steps; true ends the walk.
  std::function<bool()> outOfTime;
};

enum class WalkEnd {
  complete,     // every occurrence up to the range's end was given
  occurrences,  // maxOccurrences were counted
  steps,        // maxSteps were examined
  time,         // outOfTime said so
};

// Gives `emit`, in order, the wall time of each occurrence of `rule` for a
// series that starts at `start` whose wall time lies in [from, to]; `emit`
// says whether it counts towards maxOccurrences (those outside the span the
// caller wants, near its ends, do not). Times before `start` are not the
// rule's; COUNT and `until` (UNTIL as a wall time in the series' zone) end the
// series.
WalkEnd walkOccurrences(const RecurrenceRule& rule, const ics::WallTime& start,
                        std::optional<WallSeconds> until, WallSeconds from, WallSeconds to,
                        const WalkLimits& limits, const std::function<bool(WallSeconds)>& emit);

}  // namespace pavisk::calendar_detail
