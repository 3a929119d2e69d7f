#pragma once

// The Gregorian calendar in one explicit time zone, with the Gregorian rules
// before 1582 too (proleptic, as the dates of ISO 8601 and iCalendar are). All day arithmetic is
// done in wall time of that zone, so it follows daylight-saving changes.
// Nothing here reads the process time zone, except Calendar::current().
//
// Each thread works on its own copy of the ICU calendar, made once per
// calendar (copies of a Calendar share it), so an operation costs no clone.

#include <unicode/uversion.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/date.hpp"

U_NAMESPACE_BEGIN
class Calendar;
class TimeZone;
U_NAMESPACE_END

namespace pavisk {

namespace calendar_detail {
struct WorkingCopy;
}

struct DateComponents {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;   // 0-23
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday (ignored when building a date)
  bool operator==(const DateComponents&) const = default;
};

// Makes an ICU calendar of the Gregorian kind (a formatter's too) count with
// the Gregorian rules before 1582 as well, instead of ICU's default change
// from the Julian rules on 1582-10-15. Other calendar systems are left alone.
void useGregorianRulesThroughout(icu::Calendar& calendar);

enum class CalendarUnit { year, month, weekOfYear, day, hour, minute, second };

class Calendar {
 public:
  // A calendar in the IANA zone `zoneId`; absent when the zone is unknown
  // (ICU would otherwise silently use GMT).
  static std::optional<Calendar> inZone(std::string_view zoneId);
  // The calendar in UTC.
  static Calendar utc();
  // The user's current calendar: the host's time zone (TZ, /etc/localtime).
  // The only place that reads the process time zone.
  static Calendar current();

  Calendar(const Calendar& other);
  Calendar& operator=(const Calendar& other);
  Calendar(Calendar&&) noexcept;
  Calendar& operator=(Calendar&&) noexcept;
  ~Calendar();

  const std::string& zoneId() const { return zoneId_; }
  // Offset from UTC at `date`, in seconds.
  int32_t utcOffsetSeconds(Date date) const;

  DateComponents components(Date date) const;
  // The instant of the given wall time. A wall time that happens twice takes
  // the first; one that is skipped takes the next valid time. Absent when the
  // components are out of range.
  std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0) const;
  std::optional<Date> date(const DateComponents& c) const;

  // 00:00 of the day of `date` (or the first instant of the day when midnight
  // is skipped).
  Date startOfDay(Date date) const;
  // The same day at hour:minute:second (first of repeated times, next valid for
  // skipped ones); absent when it cannot be formed.
  std::optional<Date> settingTime(Date date, int hour, int minute, int second = 0) const;
  // Adds `amount` of `unit` keeping the wall time where the unit is a day or
  // larger. Absent when the amount does not fit ICU's 32-bit field arithmetic
  // or the result falls outside the supported range.
  std::optional<Date> adding(Date date, CalendarUnit unit, int64_t amount) const;
  std::optional<Date> addingDays(Date date, int64_t days) const {
    return adding(date, CalendarUnit::day, days);
  }
  // Whole calendar days from the day of `from` to the day of `to`; 0 when
  // either is not a finite instant.
  int64_t daysBetween(Date from, Date to) const;
  // 1 = Sunday ... 7 = Saturday.
  int weekday(Date date) const;
  // False when either is not a finite instant.
  bool isSameDay(Date a, Date b) const;

  // Whether days from 1900 to 2199 can be counted on year/month/day integers
  // (isCivilDate, daysFromCivil) with the results this calendar's own day
  // arithmetic gives: every such day has a noon in the zone, and the zone
  // never moves its clocks by six hours or more at once (as when a zone
  // crosses the date line and skips or repeats a day).
  bool hasRegularDays() const;
  static constexpr int kRegularDaysFirstYear = 1900;
  static constexpr int kRegularDaysLastYear = 2199;

  // The ICU calendar, for formatters. A fresh clone owned by the caller.
  std::unique_ptr<icu::Calendar> icuCalendar() const;
  const icu::TimeZone& icuTimeZone() const;

 private:
  explicit Calendar(std::unique_ptr<icu::Calendar> base, std::string zoneId);
  // This thread's working copy of base_ (every operation sets it fully
  // before reading it) and what it knows of the zone's offsets.
  calendar_detail::WorkingCopy& working() const;

  std::unique_ptr<icu::Calendar> base_;
  std::string zoneId_;
  // Names the rules of base_ for the working copies: equal for copies, new
  // for every calendar built from a zone.
  uint64_t identity_ = 0;
  // hasRegularDays: -1 until known, then 0 or 1.
  mutable std::atomic<int8_t> regularDays_{-1};
};

}  // namespace pavisk
