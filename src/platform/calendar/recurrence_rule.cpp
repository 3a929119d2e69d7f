/*
 * Turns the text of an RRULE into a RecurrenceRule and walks the rule's occurrences in ascending
 * order, as wall-clock seconds with no zone applied. Parsing leaves the number lists sorted and
 * free of duplicates, and the walk relies on that to produce times in order. A Walker settles its
 * day filters and times of day when built. Its run then goes period by period for daily and
 * coarser rules, or day by day for finer ones. Both ways pass their candidates through one
 * function, which applies the start, COUNT and the range, while a step counter bounds the work.
 */
#include "platform/calendar/recurrence_rule.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>

#include "support/civil_days.hpp"

namespace pavisk::calendar_detail {
namespace {

// The walk ends with the year 9999, the last a DATE value can name.
constexpr int64_t kLastDay = daysFromCivil(9999, 12, 31);
// How often the walk asks the clock, in steps.
constexpr int64_t kStepsPerClockCheck = 4096;

// The index is the weekday number, Monday being 0. It is compared with what weekdayFromDays
// returns, so the order here must stay in step with that function.
constexpr std::array<std::string_view, 7> kWeekdays = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

bool iequals(std::string_view a, std::string_view b) {
  return ics::upperAscii(a) == ics::upperAscii(b);
}

std::optional<int> weekdayNamed(std::string_view text) {
  for (size_t i = 0; i < kWeekdays.size(); ++i) {
    if (iequals(text, kWeekdays[i])) {
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

// A signed decimal of at most 18 digits.
std::optional<int64_t> readInteger(std::string_view text) {
  // The sign is not counted as a digit, so a lone "-" has none and is refused, as is empty text
  // before its first character is read. Eighteen digits fit an int64_t, so neither the conversion
  // nor a later negation can overflow.
  size_t digits = text.size() - (text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1);
  if (digits == 0 || digits > 18) {
    return std::nullopt;
  }
  // std::from_chars accepts a leading minus but not a plus.
  if (text[0] == '+') {
    text.remove_prefix(1);
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Empty pieces are kept, so "1,,2" gives three and the empty one then fails to read as a number.
// The result holds at least one piece, and the views point into the caller's text.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return out;
    }
    text.remove_prefix(at + 1);
  }
}

// A list of numbers each in [low, high], and (when `negative`) in
// [-high, -low] too.
bool readNumbers(std::string_view text, int low, int high, bool negative, std::vector<int>& out) {
  out.clear();
  for (std::string_view item : splitOn(text, ',')) {
    std::optional<int64_t> v = readInteger(item);
    if (!v) {
      return false;
    }
    int64_t magnitude = *v < 0 ? -*v : *v;
    if (magnitude < low || magnitude > high || (*v < 0 && !negative)) {
      return false;
    }
    out.push_back(static_cast<int>(*v));
  }
  // Sorted order matters later: the binary search over allowed times and the ascending order of
  // the candidates depend on it. A duplicate left in would give the same time twice and use up
  // COUNT.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

bool readWeekdays(std::string_view text, std::vector<WeekdayNumber>& out) {
  out.clear();
  for (std::string_view item : splitOn(text, ',')) {
    if (item.size() < 2) {
      return false;
    }
    std::optional<int> weekday = weekdayNamed(item.substr(item.size() - 2));
    if (!weekday) {
      return false;
    }
    // The last two characters name the weekday and what precedes them is the ordinal: "-1FR" gives
    // weekday 4 with ordinal -1. Ordinal 0 stands for a plain "FR", which is why a written 0 is
    // refused below.
    WeekdayNumber w{*weekday, 0};
    std::string_view ordinal = item.substr(0, item.size() - 2);
    if (!ordinal.empty()) {
      std::optional<int64_t> n = readInteger(ordinal);
      if (!n || *n == 0 || *n > 53 || *n < -53) {
        return false;
      }
      w.ordinal = static_cast<int>(*n);
    }
    out.push_back(w);
  }
  return true;
}

std::optional<Frequency> frequencyNamed(std::string_view text) {
  static constexpr std::pair<std::string_view, Frequency> kNames[] = {
      {"SECONDLY", Frequency::secondly}, {"MINUTELY", Frequency::minutely},
      {"HOURLY", Frequency::hourly},     {"DAILY", Frequency::daily},
      {"WEEKLY", Frequency::weekly},     {"MONTHLY", Frequency::monthly},
      {"YEARLY", Frequency::yearly}};
  for (const auto& [name, f] : kNames) {
    if (iequals(text, name)) {
      return f;
    }
  }
  return std::nullopt;
}

// Reads one NAME=VALUE part into `rule`; false when the value is malformed.
bool readPart(std::string_view name, std::string_view value, RecurrenceRule& rule,
              bool& hasFrequency) {
  // A part that appears twice overwrites what the first one set, lists included.
  std::string key = ics::upperAscii(name);
  if (key == "FREQ") {
    std::optional<Frequency> f = frequencyNamed(value);
    hasFrequency = f.has_value();
    rule.frequency = f.value_or(Frequency::daily);
    return hasFrequency;
  }
  // Zero must be refused: the walk advances by the interval and takes remainders by it.
  if (key == "INTERVAL" || key == "COUNT") {
    std::optional<int64_t> v = readInteger(value);
    if (!v || *v < 1) {
      return false;
    }
    if (key == "COUNT") {
      rule.count = *v;
    } else {
      rule.interval = *v;
    }
    return true;
  }
  // Only parsed here. The walk does not read this field; its caller passes the end as wall seconds
  // in the `until` argument.
  if (key == "UNTIL") {
    rule.until = ics::parseWallTime(value);
    return rule.until.has_value();
  }
  if (key == "WKST") {
    std::optional<int> w = weekdayNamed(value);
    rule.weekStart = w.value_or(0);
    return w.has_value();
  }
  if (key == "BYDAY") {
    return readWeekdays(value, rule.byDay);
  }
  struct NumberPart {
    std::string_view key;
    std::vector<int> RecurrenceRule::*list;
    int low;
    int high;
    bool negative;
  };
  // The bounds apply to the magnitude, so a low of 1 refuses 0 and the last column admits counting
  // from the end. BYSECOND may be 60, for a leap second, but the walk drops that value.
  static constexpr NumberPart kParts[] = {
      {"BYSECOND", &RecurrenceRule::bySecond, 0, 60, false},
      {"BYMINUTE", &RecurrenceRule::byMinute, 0, 59, false},
      {"BYHOUR", &RecurrenceRule::byHour, 0, 23, false},
      {"BYMONTHDAY", &RecurrenceRule::byMonthDay, 1, 31, true},
      {"BYYEARDAY", &RecurrenceRule::byYearDay, 1, 366, true},
      {"BYWEEKNO", &RecurrenceRule::byWeekNo, 1, 53, true},
      {"BYMONTH", &RecurrenceRule::byMonth, 1, 12, false},
      {"BYSETPOS", &RecurrenceRule::bySetPos, 1, 366, true},
  };
  for (const NumberPart& part : kParts) {
    if (key == part.key) {
      return readNumbers(value, part.low, part.high, part.negative, rule.*part.list);
    }
  }
  return true;  // a part of a later extension: ignored
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

Civil civilOf(int64_t days) {
  Civil c{};
  civilFromDays(days, c.year, c.month, c.day);
  return c;
}

// The first day of week 1 of `year`: the week (starting on `weekStart`) that
// holds at least four of the year's days.
int64_t firstWeekStart(int64_t year, int weekStart) {
  // The offset is how far 1 January lies into its week. Beyond 3, at most three days of that week
  // belong to the year, so week 1 is the next one. With weeks starting on Monday, 1 January 2021
  // is a Friday, offset 4, and week 1 starts on 4 January; in 2020 the offset is 2 and it starts
  // on 30 December 2019.
  int64_t jan1 = daysFromCivil(year, 1, 1);
  int64_t offset = floorMod(weekdayFromDays(jan1) - weekStart, 7);
  return jan1 - offset + (offset > 3 ? 7 : 0);
}

// Everything the walk decides once: the filters with the defaults the
// series' start gives, and the times of day.
class Walker {
 public:
  Walker(const RecurrenceRule& rule, const ics::WallTime& start, const WalkLimits& limits,
         const std::function<bool(WallSeconds)>* emit)
      : rule_(rule), limits_(limits), emit_(emit) {
    allDay_ = start.isDate;
    frequency_ = rule.frequency;
    interval_ = rule.interval;
    if (allDay_ && frequency_ < Frequency::daily) {
      // A day has no hours: a finer rule gives each of its days.
      frequency_ = Frequency::daily;
      // The interval counted hours, minutes or seconds and means nothing in days: an hourly rule
      // with INTERVAL=6 on an all-day series gives every day, not every sixth.
      interval_ = 1;
    }
    start_ = wallSecondsOf(start);
    // Floor division keeps a start before 1970 on its own day, where plain division would round
    // towards zero onto the next.
    startDay_ = floorDiv(start_, kSecondsPerDay);
    startCivil_ = civilOf(startDay_);
    byMonth_ = rule.byMonth;
    byMonthDay_ = rule.byMonthDay;
    byDay_ = rule.byDay;
    // BYMONTH is left out on purpose, as it does not name a day. A yearly rule with BYMONTH=3,9
    // that starts on 15 June gives 15 March and 15 September.
    bool dayRules = !rule.byWeekNo.empty() || !rule.byYearDay.empty() || !rule.byMonthDay.empty() ||
                    !rule.byDay.empty();
    if (!dayRules) {
      // The start gives the day: the same date every year, day of the month
      // every month, weekday every week.
      if (frequency_ == Frequency::yearly) {
        if (byMonth_.empty()) {
          byMonth_ = {static_cast<int>(startCivil_.month)};
        }
        byMonthDay_ = {static_cast<int>(startCivil_.day)};
      } else if (frequency_ == Frequency::monthly) {
        // A start on the 31st gives nothing in shorter months: the day is matched against real
        // dates, not moved to the month's last.
        byMonthDay_ = {static_cast<int>(startCivil_.day)};
      } else if (frequency_ == Frequency::weekly) {
        byDay_ = {WeekdayNumber{weekdayFromDays(startDay_), 0}};
      }
    }
    for (int m : byMonth_) {
      months_.set(static_cast<size_t>(m));
    }
    // Negative values are stored by magnitude in a set of their own, so -1 is bit 1 of the set
    // counted from the end. Year days and weeks below work the same way.
    for (int d : byMonthDay_) {
      (d > 0 ? monthDays_ : monthDaysFromEnd_).set(static_cast<size_t>(d > 0 ? d : -d));
    }
    for (int d : rule.byYearDay) {
      (d > 0 ? yearDays_ : yearDaysFromEnd_).set(static_cast<size_t>(d > 0 ? d : -d));
    }
    for (int w : rule.byWeekNo) {
      (w > 0 ? weeks_ : weeksFromEnd_).set(static_cast<size_t>(w > 0 ? w : -w));
    }
    // Ordinals count within the month (monthly, or yearly with BYMONTH) or
    // the year; with other frequencies and with BYWEEKNO they do not apply.
    ordinals_ = (frequency_ == Frequency::monthly || frequency_ == Frequency::yearly) &&
                rule.byWeekNo.empty();
    // The month filled in above from the start cannot disturb this test: that happens only without
    // BYDAY, and then there are no ordinals to count.
    ordinalsInMonth_ = frequency_ == Frequency::monthly || !byMonth_.empty();
    for (const WeekdayNumber& w : byDay_) {
      // Where ordinals do not apply the number is dropped, so "2MO" in a weekly rule means every
      // Monday.
      if (w.ordinal == 0 || !ordinals_) {
        everyWeekday_[static_cast<size_t>(w.weekday)] = true;
      } else {
        ordinalWeekdays_.push_back(w);
      }
    }
    auto timeList = [&](const std::vector<int>& given, int fromStart, int high) {
      std::vector<int> out;
      for (int v : given) {
        // Drops second 60, which has no place of its own in a day counted as 86400 seconds.
        if (v <= high) {
          out.push_back(v);
        }
      }
      if (given.empty()) {
        out.push_back(fromStart);
      }
      return out;
    };
    int64_t startSecond = floorMod(start_, kSecondsPerDay);
    int startHour = static_cast<int>(startSecond / 3600);
    int startMinute = static_cast<int>(startSecond / 60 % 60);
    int startSec = static_cast<int>(startSecond % 60);
    if (allDay_) {
      // A date has one time, midnight; BYHOUR, BYMINUTE and BYSECOND are ignored for it.
      hours_ = minutes_ = seconds_ = {0};
    } else {
      hours_ = timeList(rule.byHour, startHour, 23);
      minutes_ = timeList(rule.byMinute, startMinute, 59);
      seconds_ = timeList(rule.bySecond, startSec, 59);
    }
    // Only walkFine reads the allowed lists, and run does not choose it for these frequencies.
    if (frequency_ >= Frequency::daily) {
      return;
    }
    // The hours, minutes and seconds a finer frequency walks through: those
    // the rule names, else all.
    auto allowed = [](const std::vector<int>& given, int count) {
      std::vector<int> out;
      for (int v = 0; v < count; ++v) {
        if (given.empty() || std::binary_search(given.begin(), given.end(), v)) {
          out.push_back(v);
        }
      }
      return out;
    };
    allowedHours_ = allowed(rule.byHour, 24);
    allowedMinutes_ = allowed(rule.byMinute, 60);
    allowedSeconds_ = allowed(rule.bySecond, 60);
  }

  // A day must pass each filter that is set, while within one filter a single match is enough.
  // Neither the interval nor the start is looked at, so canEverOccur can ask about days of its own
  // choosing.
  bool dayMatches(int64_t day) const {
    Civil c = civilOf(day);
    if (months_.any() && !months_.test(c.month)) {
      return false;
    }
    if (monthDays_.any() || monthDaysFromEnd_.any()) {
      // The month's last day has distance 1: 28 February 2023 gives 28 - 28 + 1 = 1 and so matches
      // BYMONTHDAY=-1.
      int fromEnd = daysInMonth(c.year, c.month) - static_cast<int>(c.day) + 1;
      if (!monthDays_.test(c.day) && !monthDaysFromEnd_.test(static_cast<size_t>(fromEnd))) {
        return false;
      }
    }
    if (yearDays_.any() || yearDaysFromEnd_.any()) {
      int64_t yearDay = day - daysFromCivil(c.year, 1, 1) + 1;
      int64_t fromEnd = (isLeapYear(c.year) ? 366 : 365) - yearDay + 1;
      if (!yearDays_.test(static_cast<size_t>(yearDay)) &&
          !yearDaysFromEnd_.test(static_cast<size_t>(fromEnd))) {
        return false;
      }
    }
    if (weeks_.any() || weeksFromEnd_.any()) {
      // Days around New Year may belong to a week of the neighbouring year. With Monday weeks, 1
      // January 2021 precedes that year's week 1, so it counts in 2020, whose week 1 starts on 30
      // December 2019: 368 / 7 + 1 = week 53. That year has 53 weeks, so BYWEEKNO=-1 matches too.
      int64_t weekYear = c.year;
      if (day >= firstWeekStart(c.year + 1, rule_.weekStart)) {
        ++weekYear;
      } else if (day < firstWeekStart(c.year, rule_.weekStart)) {
        --weekYear;
      }
      int64_t first = firstWeekStart(weekYear, rule_.weekStart);
      int64_t week = (day - first) / 7 + 1;
      int64_t weeks = (firstWeekStart(weekYear + 1, rule_.weekStart) - first) / 7;
      if (!weeks_.test(static_cast<size_t>(week)) &&
          !weeksFromEnd_.test(static_cast<size_t>(weeks - week + 1))) {
        return false;
      }
    }
    if (!byDay_.empty() && !weekdayMatches(day, c)) {
      return false;
    }
    return true;
  }

  // Both ends of the range, and `until`, are inclusive. Counters and end state are not reset, so a
  // Walker is good for one run.
  WalkEnd run(std::optional<WallSeconds> until, WallSeconds from, WallSeconds to) {
    until_ = until;
    from_ = from;
    to_ = std::min(to, kLastDay * kSecondsPerDay + kSecondsPerDay - 1);
    if (until_) {
      to_ = std::min(to_, *until_);
    }
    if (to_ < start_ || to_ < from_) {
      return WalkEnd::complete;
    }
    switch (frequency_) {
      case Frequency::secondly:
      case Frequency::minutely:
      case Frequency::hourly:
        walkFine();
        break;
      default:
        walkPeriods();
        break;
    }
    return end_;
  }

 private:
  bool weekdayMatches(int64_t day, const Civil& c) const {
    int weekday = weekdayFromDays(day);
    if (everyWeekday_[static_cast<size_t>(weekday)]) {
      return true;
    }
    if (ordinalWeekdays_.empty()) {
      return false;
    }
    int64_t first =
        ordinalsInMonth_ ? daysFromCivil(c.year, c.month, 1) : daysFromCivil(c.year, 1, 1);
    int64_t last =
        ordinalsInMonth_ ? first + daysInMonth(c.year, c.month) - 1 : daysFromCivil(c.year, 12, 31);
    // Counts same weekdays from each end of the month or year. Friday 24 January 2025 gives nth =
    // 23 / 7 + 1 = 4 and nthFromEnd = -(7 / 7 + 1) = -2, so both 4FR and -2FR match it.
    int64_t nth = (day - first) / 7 + 1;
    int64_t nthFromEnd = -((last - day) / 7 + 1);
    return std::any_of(
        ordinalWeekdays_.begin(), ordinalWeekdays_.end(), [&](const WeekdayNumber& w) {
          return w.weekday == weekday && (w.ordinal == nth || w.ordinal == nthFromEnd);
        });
  }

  // One candidate examined; false once a limit is reached.
  bool step(int64_t n = 1) {
    // Once the walk has ended each further call fails too, so the nested loops can simply return.
    if (end_ != WalkEnd::complete || finished_) {
      return false;
    }
    steps_ += n;
    if (steps_ > limits_.maxSteps) {
      end_ = WalkEnd::steps;
      return false;
    }
    // The clock is first asked after 4096 steps, so a short walk never pays for it.
    if (steps_ >= nextClockCheck_) {
      nextClockCheck_ = steps_ + kStepsPerClockCheck;
      if (limits_.outOfTime && limits_.outOfTime()) {
        end_ = WalkEnd::time;
        return false;
      }
    }
    return true;
  }

  // One occurrence of the rule (in order); false once the walk is over.
  bool take(WallSeconds w) {
    // Candidates must arrive in ascending order, because the first one past the range ends the
    // whole walk.
    if (!step()) {
      return false;
    }
    if (w < start_) {
      return true;  // not the rule's: before the series starts
    }
    // COUNT runs from the start of the series, so `produced_` includes occurrences before the
    // range. Ending here is a normal end: `end_` stays complete.
    if (w > to_ || (rule_.count && produced_ >= *rule_.count)) {
      finished_ = true;
      return false;
    }
    ++produced_;
    if (w >= from_) {
      // Tested before emitting, so a series with exactly the permitted number of occurrences still
      // ends as complete; only one more makes it a cut.
      if (emitted_ >= limits_.maxOccurrences) {
        end_ = WalkEnd::occurrences;
        return false;
      }
      // A candidate that `emit` turns down still used up one of COUNT, but does not use up the
      // limit on occurrences.
      if ((*emit_)(w)) {
        ++emitted_;
      }
    }
    return true;
  }

  // The candidates at `base` + each of `offsets` (sorted), BYSETPOS applied.
  bool takeSet(WallSeconds base, const std::vector<int64_t>& offsets) {
    if (rule_.bySetPos.empty()) {
      for (int64_t o : offsets) {
        if (!take(base + o)) {
          return false;
        }
      }
      return true;
    }
    return takePositions(static_cast<int64_t>(offsets.size()),
                         [&](int64_t i) { return base + offsets[static_cast<size_t>(i)]; });
  }

  template <typename At>
  bool takePositions(int64_t size, const At& at) {
    // Positions count from 1, or from the end when negative: in a set of 4, -1 gives index 3.
    // Positions outside the set are skipped. Duplicates must go, since 1 and -1 meet in a set of
    // one. Candidates before the series' start still hold their places, because `take` drops them
    // only after the selection.
    std::vector<int64_t> indices;
    for (int p : rule_.bySetPos) {
      int64_t i = p > 0 ? p - 1 : size + p;
      if (i >= 0 && i < size) {
        indices.push_back(i);
      }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int64_t i : indices) {
      if (!take(at(i))) {
        return false;
      }
    }
    return true;
  }

  // ---- yearly, monthly, weekly, daily: period by period ----------------

  int64_t weekStartOf(int64_t day) const {
    // The remainder is floored because the difference may be negative: a Monday with weeks
    // starting on Sunday gives 0 - 6, floored to 1 day back.
    return day - floorMod(weekdayFromDays(day) - rule_.weekStart, 7);
  }

  // Period 0 is the one that holds the start, and the interval counts from it.
  int64_t periodOf(int64_t day) const {
    Civil c = civilOf(day);
    switch (frequency_) {
      case Frequency::yearly:
        return c.year - startCivil_.year;
      case Frequency::monthly:
        return (c.year * 12 + c.month) - (startCivil_.year * 12 + startCivil_.month);
      case Frequency::weekly:
        // Counting from week starts makes WKST matter for longer intervals. For a start on
        // Wednesday 1 January 2025, Sunday 5 January is in period 0 with Monday weeks but in
        // period 1 with Sunday weeks, which INTERVAL=2 skips.
        return (weekStartOf(day) - weekStartOf(startDay_)) / 7;
      default:
        return day - startDay_;
    }
  }

  // The first and last day of period `p`; absent past the year 9999.
  std::optional<std::pair<int64_t, int64_t>> periodDays(int64_t p) const {
    // An interval may have 18 digits; stopping here keeps the sums and products below within
    // int64_t.
    if (p > kLastDay) {
      return std::nullopt;  // no period is shorter than a day
    }
    switch (frequency_) {
      case Frequency::yearly: {
        int64_t year = startCivil_.year + p;
        if (year > 9999) {
          return std::nullopt;
        }
        return std::pair{daysFromCivil(year, 1, 1), daysFromCivil(year, 12, 31)};
      }
      case Frequency::monthly: {
        // Months are counted from zero so that division splits them: November 2024 and p = 3 give
        // 2024 * 12 + 13, which is February 2025.
        int64_t index = startCivil_.year * 12 + (startCivil_.month - 1) + p;
        int64_t year = floorDiv(index, 12);
        if (year > 9999) {
          return std::nullopt;
        }
        auto month = static_cast<unsigned>(floorMod(index, 12) + 1);
        int64_t first = daysFromCivil(year, month, 1);
        return std::pair{first, first + daysInMonth(year, month) - 1};
      }
      case Frequency::weekly: {
        int64_t first = weekStartOf(startDay_) + 7 * p;
        return first > kLastDay ? std::nullopt : std::optional(std::pair{first, first + 6});
      }
      default: {
        int64_t day = startDay_ + p;
        return day > kLastDay ? std::nullopt : std::optional(std::pair{day, day});
      }
    }
  }

  // Reads `i` as a number with hours, minutes and seconds as its digits, seconds changing fastest,
  // so rising indices give rising times. With hours 9 and 14, minutes 0 and 30 and one second
  // value, index 3 is 14:30.
  int64_t timeAt(int64_t i) const {
    auto m = static_cast<int64_t>(minutes_.size());
    auto s = static_cast<int64_t>(seconds_.size());
    return hours_[static_cast<size_t>(i / (m * s))] * 3600LL +
           minutes_[static_cast<size_t>(i / s % m)] * 60LL + seconds_[static_cast<size_t>(i % s)];
  }

  void walkPeriods() {
    const auto times = static_cast<int64_t>(hours_.size() * minutes_.size() * seconds_.size());
    const int64_t firstTime = timeAt(0);
    const int64_t lastTime = timeAt(times - 1);
    int64_t p = 0;
    // Without COUNT the walk can jump close to the range. The period is rounded down to a multiple
    // of the interval to stay in phase: ten days after the start with INTERVAL=3, it begins at
    // period 9. With COUNT it must begin at 0, or the earlier occurrences would go uncounted.
    if (!rule_.count) {
      int64_t fromDay = std::max(startDay_, floorDiv(from_, kSecondsPerDay));
      p = floorDiv(periodOf(fromDay), interval_) * interval_;
    }
    std::vector<int64_t> days;
    for (;; p += interval_) {
      std::optional<std::pair<int64_t, int64_t>> span = periodDays(p);
      if (!span || span->first * kSecondsPerDay > to_ || !step()) {
        return;
      }
      days.clear();
      for (int64_t d = span->first; d <= span->second; ++d) {
        if (!step()) {
          return;
        }
        if (dayMatches(d)) {
          days.push_back(d);
        }
      }
      auto n = static_cast<int64_t>(days.size());
      // A period without a matching day is passed over and uses up nothing of COUNT, as with a
      // yearly 29 February in a common year.
      if (n == 0) {
        continue;
      }
      if (!rule_.bySetPos.empty()) {
        // The set is all matching days times all times of day, addressed by index rather than
        // built. With 2 times a day, index 3 is the second time of the second day.
        if (!takePositions(n * times, [&](int64_t i) {
              return days[static_cast<size_t>(i / times)] * kSecondsPerDay + timeAt(i % times);
            })) {
          return;
        }
        continue;
      }
      for (int64_t d : days) {
        // One step then stands for all the day's times, up to 86400 of them. A day that straddles
        // the start, or on which COUNT would run out, must go through `take` one time after
        // another.
        WallSeconds dayFirst = d * kSecondsPerDay + firstTime;
        WallSeconds dayLast = d * kSecondsPerDay + lastTime;
        // A whole day before the range is only counted (for COUNT).
        if (dayLast < from_ && dayFirst >= start_ &&
            (!rule_.count || produced_ + times <= *rule_.count)) {
          if (!step()) {
            return;
          }
          produced_ += times;
          continue;
        }
        for (int64_t i = 0; i < times; ++i) {
          if (!take(d * kSecondsPerDay + timeAt(i))) {
            return;
          }
        }
      }
    }
  }

  // ---- hourly, minutely, secondly: day by day --------------------------

  bool onGrid(int64_t index, int64_t startIndex) const {
    // Indices count hours, minutes or seconds since 1970, not within a day, so the grid runs on
    // across midnight: every 5 hours from 09:00 gives 14:00, 19:00 and then 00:00.
    return index >= startIndex && (index - startIndex) % interval_ == 0;
  }

  void walkFine() {
    std::vector<int64_t> hourSet;  // offsets within an hour (hourly)
    for (int m : minutes_) {
      for (int s : seconds_) {
        hourSet.push_back(m * 60LL + s);
      }
    }
    std::vector<int64_t> minuteSet(seconds_.begin(), seconds_.end());  // minutely
    const int64_t startHour = floorDiv(start_, 3600);
    const int64_t startMinute = floorDiv(start_, 60);
    int64_t day = startDay_;
    // No rounding to the interval is needed, since the grid is tested against the start itself.
    // COUNT again needs the walk from the beginning.
    if (!rule_.count) {
      day = std::max(day, floorDiv(from_, kSecondsPerDay));
    }
    for (; day <= kLastDay && day * kSecondsPerDay <= to_; ++day) {
      if (!step()) {
        return;
      }
      if (!dayMatches(day)) {
        continue;
      }
      for (int h : allowedHours_) {
        int64_t hour = day * 24 + h;
        if (!step()) {
          return;
        }
        if (frequency_ == Frequency::hourly) {
          if (onGrid(hour, startHour) && !takeSet(hour * 3600, hourSet)) {
            return;
          }
          continue;
        }
        // Hours that ended before the start are passed over without spending steps on their
        // minutes.
        if ((hour + 1) * 3600 <= start_) {
          continue;
        }
        for (int m : allowedMinutes_) {
          int64_t minute = hour * 60 + m;
          if (!step()) {
            return;
          }
          if (frequency_ == Frequency::minutely) {
            if (onGrid(minute, startMinute) && !takeSet(minute * 60, minuteSet)) {
              return;
            }
          } else if (!takeSeconds(minute * 60)) {
            return;
          }
        }
      }
    }
  }

  // The seconds of one minute on a secondly rule's grid.
  bool takeSeconds(WallSeconds base) {
    if (base + 59 < start_) {
      return true;
    }
    // Each second is a set of its own with one member, so only positions 1 and -1 can select it.
    bool kept = rule_.bySetPos.empty() || std::any_of(rule_.bySetPos.begin(), rule_.bySetPos.end(),
                                                      [](int p) { return p == 1 || p == -1; });
    if (!kept) {
      return true;
    }
    if (allowedSeconds_.size() < 60) {
      for (int s : allowedSeconds_) {
        if (onGrid(base + s, start_) && !take(base + s)) {
          return false;
        }
      }
      return true;
    }
    // Goes straight to the minute's first second on the grid. For a start at 12:00:50 and an
    // interval of 45, the minute 12:01 gives floorMod(-10, 45) = 35, that is 12:01:35. In the
    // start's own minute the first hit is 12:00:05, hence the test against the start.
    for (int64_t s = floorMod(start_ - base, interval_); s < 60; s += interval_) {
      if (base + s >= start_ && !take(base + s)) {
        return false;
      }
    }
    return true;
  }

  // Held by reference, so the rule must outlive the walker.
  const RecurrenceRule& rule_;
  const WalkLimits& limits_;
  const std::function<bool(WallSeconds)>* emit_;
  bool allDay_ = false;
  // These may differ from the rule's own for an all-day series, so the walk must read them and not
  // `rule_`.
  Frequency frequency_ = Frequency::daily;
  int64_t interval_ = 1;
  WallSeconds start_ = 0;
  int64_t startDay_ = 0;
  Civil startCivil_{};

  std::vector<int> byMonth_;
  std::vector<int> byMonthDay_;
  std::vector<WeekdayNumber> byDay_;
  // The bitsets are one larger than their highest value, as they are indexed by the value itself;
  // bit 0 stays unset.
  std::bitset<13> months_;
  std::bitset<32> monthDays_;
  std::bitset<32> monthDaysFromEnd_;
  std::bitset<367> yearDays_;
  std::bitset<367> yearDaysFromEnd_;
  std::bitset<54> weeks_;
  std::bitset<54> weeksFromEnd_;
  bool ordinals_ = false;
  bool ordinalsInMonth_ = false;
  std::array<bool, 7> everyWeekday_{};
  std::vector<WeekdayNumber> ordinalWeekdays_;
  std::vector<int> hours_;
  std::vector<int> minutes_;
  std::vector<int> seconds_;
  std::vector<int> allowedHours_;
  std::vector<int> allowedMinutes_;
  std::vector<int> allowedSeconds_;

  std::optional<WallSeconds> until_;
  WallSeconds from_ = 0;
  WallSeconds to_ = 0;
  int64_t steps_ = 0;
  int64_t nextClockCheck_ = kStepsPerClockCheck;
  int64_t produced_ = 0;
  int64_t emitted_ = 0;
  bool finished_ = false;
  WalkEnd end_ = WalkEnd::complete;
};

}  // namespace

std::optional<RecurrenceRule> parseRecurrenceRule(std::string_view text, std::string* error) {
  RecurrenceRule rule;
  bool hasFrequency = false;
  // Empty parts are skipped, so a trailing semicolon does no harm. An unknown name is accepted but
  // still needs a value, and one malformed value refuses the whole rule.
  for (std::string_view part : splitOn(text, ';')) {
    if (part.empty()) {
      continue;
    }
    size_t eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? "" : part.substr(eq + 1);
    if (eq == std::string_view::npos || value.empty() ||
        !readPart(name, value, rule, hasFrequency)) {
      if (error != nullptr) {
        *error = "unreadable RRULE \"" + std::string(text) + "\"";
      }
      return std::nullopt;
    }
  }
  // The flag is needed because `rule.frequency` holds some value even when the text named none.
  if (!hasFrequency) {
    if (error != nullptr) {
      *error = "RRULE without FREQ \"" + std::string(text) + "\"";
    }
    return std::nullopt;
  }
  return rule;
}

WallSeconds wallSecondsOf(const ics::WallTime& w) {
  ics::WallTime counted = w;
  // Counts a leap second as the second before it, so 23:59:60 stays on its day instead of becoming
  // the next midnight.
  counted.second = std::min(w.second, 59);
  return ics::wallSeconds(counted);
}

ics::WallTime wallTimeAt(WallSeconds seconds, bool isDate) {
  return ics::wallTimeOfSeconds(seconds, isDate);
}

// A rough figure for a day the rule matches: every 15 minutes with BYSECOND=0,30 gives 1440 / 15 *
// 2 = 192. Day filters and BYSETPOS are not considered, nor, for finer frequencies, the BY lists
// that only restrict them. For daily and coarser rules the interval plays no part.
double occurrencesPerDay(const RecurrenceRule& rule) {
  auto count = [](const std::vector<int>& values) {
    return values.empty() ? 1.0 : static_cast<double>(values.size());
  };
  double interval = static_cast<double>(rule.interval);
  switch (rule.frequency) {
    case Frequency::secondly:
      return 86400.0 / interval;
    case Frequency::minutely:
      return 1440.0 / interval * count(rule.bySecond);
    case Frequency::hourly:
      return 24.0 / interval * count(rule.byMinute) * count(rule.bySecond);
    default:
      return count(rule.byHour) * count(rule.byMinute) * count(rule.bySecond);
  }
}

bool canEverOccur(const RecurrenceRule& rule, const ics::WallTime& start) {
  if (!start.isDate && !rule.bySecond.empty() &&
      std::all_of(rule.bySecond.begin(), rule.bySecond.end(), [](int s) { return s > 59; })) {
    return false;  // a leap second only
  }
  // Every combination of leap year and weekday of the first of January
  // appears within 28 years that hold no century.
  Walker walker(rule, start, WalkLimits{}, nullptr);
  // Tries at most 10227 days, and a rule for 30 February goes through them all. INTERVAL, COUNT,
  // UNTIL and BYSETPOS are not looked at, so true means only that some day passes the filters, not
  // that an occurrence exists.
  const int64_t first = daysFromCivil(2000, 1, 1);
  const int64_t last = daysFromCivil(2027, 12, 31);
  for (int64_t d = first; d <= last; ++d) {
    if (walker.dayMatches(d)) {
      return true;
    }
  }
  return false;
}

WalkEnd walkOccurrences(const RecurrenceRule& rule, const ics::WallTime& start,
                        std::optional<WallSeconds> until, WallSeconds from, WallSeconds to,
                        const WalkLimits& limits, const std::function<bool(WallSeconds)>& emit) {
  Walker walker(rule, start, limits, &emit);
  return walker.run(until, from, to);
}

}  // namespace pavisk::calendar_detail
