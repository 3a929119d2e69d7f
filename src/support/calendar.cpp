#include "support/calendar.hpp"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr double kMillis = 1000.0;

// The earliest instant ICU's calendars take (its MIN_MILLIS, some 5.8
// million years ago).
constexpr double kEarliestCalendarMillis = -184303902528000000.0;

std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone* zone) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: weeks start on Sunday with a minimal first week of one
  // day, and no locale-specific calendar system sneaks in.
  auto cal = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale("en_US"), status);
  if (U_FAILURE(status))
    return nullptr;
  cal->setLenient(true);
  useGregorianRulesThroughout(*cal);
  cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  return cal;
}

bool setDate(icu::Calendar& cal, Date date) {
  UErrorCode status = U_ZERO_ERROR;
  const double ms = date.secondsSince1970() * kMillis;
  if (!std::isfinite(ms))
    return false;
  cal.setTime(ms, status);
  return U_SUCCESS(status);
}

std::optional<Date> readDate(const icu::Calendar& cal) {
  UErrorCode status = U_ZERO_ERROR;
  const UDate ms = cal.getTime(status);
  if (U_FAILURE(status))
    return std::nullopt;
  return Date::fromSecondsSince1970(ms / kMillis);
}

int field(const icu::Calendar& cal, UCalendarDateFields f) {
  UErrorCode status = U_ZERO_ERROR;
  const int v = cal.get(f, status);
  return U_SUCCESS(status) ? v : 0;
}

// Between these instants every wall time in any zone lies in the years 1900
// to 2199, where ICU's calendar is the plain Gregorian one. There the
// conversions below redo on integers what ICU's calendar does (its
// computeFields and computeTime), asking the zone only for its offsets;
// anything else goes through the calendar itself.
constexpr double kDayMillis = 86'400'000.0;
const double kPlainFirstMillis = static_cast<double>(daysFromCivil(1900, 1, 2)) * kDayMillis;
const double kPlainEndMillis = static_cast<double>(daysFromCivil(2199, 12, 31)) * kDayMillis;
// Further than this from the ends of a span of one offset, a wall time is
// neither skipped nor repeated: no zone is more than a day away from UTC.
constexpr double kSpanMargin = 3 * kDayMillis;

bool isPlain(double ms) {
  return ms >= kPlainFirstMillis && ms < kPlainEndMillis;
}

}  // namespace

void useGregorianRulesThroughout(icu::Calendar& calendar) {
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(&calendar)) {
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setGregorianChange(kEarliestCalendarMillis, status);
  }
}

namespace calendar_detail {

// The instants [from, to) between two transitions of the zone, and its offset
// from UTC there.
struct OffsetSpan {
  double from = 0;
  double to = 0;
  int32_t offset = 0;
  bool known = false;
  bool holds(double ms) const { return known && ms >= from && ms < to; }
};

// A thread's working copy of a calendar, and the spans of the zone's offset
// it met last: a few, since a list of dates on both sides of a change of the
// clocks, each compared with now, would otherwise look up a span every time.
struct WorkingCopy {
  static constexpr std::size_t kSpans = 4;
  uint64_t identity = 0;
  std::unique_ptr<icu::Calendar> calendar;
  std::array<OffsetSpan, kSpans> spans;
  std::size_t nextSpan = 0;  // the one replaced next
};

}  // namespace calendar_detail

namespace {

using calendar_detail::OffsetSpan;
using calendar_detail::WorkingCopy;

constexpr std::size_t kWorkingCopies = 4;
thread_local std::array<WorkingCopy, kWorkingCopies> workingCopies;
thread_local std::size_t nextWorkingCopy = 0;

// The zone's offset (raw plus daylight saving) at the instant, in ms; the
// span around it is kept for the next instants. ICU's zones set up their
// transition rules lazily, which is not safe to do from several threads on
// one zone: only the thread's own copy is asked.
std::optional<int32_t> offsetAt(WorkingCopy& copy, double ms) {
  const icu::TimeZone& zone = copy.calendar->getTimeZone();
  for (const OffsetSpan& span : copy.spans) {
    if (span.holds(ms))
      return span.offset;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0;
  int32_t dst = 0;
  zone.getOffset(ms, false, raw, dst, status);
  if (U_FAILURE(status))
    return std::nullopt;
  if (const auto* rules = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
    OffsetSpan span{-std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity(), raw + dst, true};
    icu::TimeZoneTransition transition;
    if (rules->getPreviousTransition(ms, true, transition))
      span.from = transition.getTime();
    if (rules->getNextTransition(ms, false, transition))
      span.to = transition.getTime();
    if (span.holds(ms)) {
      copy.spans[copy.nextSpan] = span;
      copy.nextSpan = (copy.nextSpan + 1) % WorkingCopy::kSpans;
    }
  }
  return raw + dst;
}

// The wall time of the instant `ms` in the zone; absent outside the plain
// years or when the zone cannot say.
std::optional<DateComponents> plainComponents(WorkingCopy& copy, double ms) {
  if (!isPlain(ms))
    return std::nullopt;
  const auto offset = offsetAt(copy, ms);
  if (!offset)
    return std::nullopt;
  const double local = ms + *offset;
  const auto days = static_cast<int32_t>(std::floor(local / kDayMillis));
  auto millisInDay = static_cast<int32_t>(local - days * kDayMillis);
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civilFromDays(days, year, month, day);
  DateComponents c;
  c.year = static_cast<int>(year);
  c.month = static_cast<int>(month);
  c.day = static_cast<int>(day);
  millisInDay /= 1000;
  c.second = millisInDay % 60;
  millisInDay /= 60;
  c.minute = millisInDay % 60;
  c.hour = millisInDay / 60;
  // 1970-01-01 was a Thursday (5).
  c.weekday = ((days % 7) + 7 + 4) % 7 + 1;
  return c;
}

// The instant of a wall time in the zone, with the calendar's choices: the
// first of a repeated time. Absent outside the plain years, for fields out of
// their ranges and for a skipped time, which the calendar itself moves on.
std::optional<double> plainInstant(WorkingCopy& copy, int year, int month, int day, int hour,
                                   int minute, int second) {
  if (year < 1900 || year > 2199 || !isCivilDate(year, month, day) || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const double wall = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month),
                                                        static_cast<unsigned>(day))) *
                          kDayMillis +
                      ((hour * 60 + minute) * 60 + second) * 1000.0;
  // Well inside a known span the wall time has its one instant there.
  for (const OffsetSpan& span : copy.spans) {
    if (!span.known)
      continue;
    const double t = wall - span.offset;
    if (t >= span.from + kSpanMargin && t < span.to - kSpanMargin)
      return t;
  }
  const auto* rules = dynamic_cast<const icu::BasicTimeZone*>(&copy.calendar->getTimeZone());
  if (rules == nullptr)
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0;
  int32_t dst = 0;
  rules->getOffsetFromLocal(wall, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  if (U_FAILURE(status))
    return std::nullopt;
  const int32_t offset = raw + dst;
  const double t = wall - offset;
  const auto actual = offsetAt(copy, t);
  if (!actual || *actual != offset)
    return std::nullopt;
  return t;
}

std::atomic<uint64_t> nextIdentity{1};

// Whether no transition of the zone between 1900 and 2199 moves its clocks by
// six hours or more. Smaller changes cannot move the noon of a day to another
// day nor make adding days to a noon land on another day than counted.
bool zoneHasRegularDays(const icu::TimeZone& zone) {
  const auto* rules = dynamic_cast<const icu::BasicTimeZone*>(&zone);
  if (rules == nullptr)
    return false;
  constexpr double kDayMillis = 86'400'000.0;
  // A few days beyond both ends, for offsets either way.
  UDate t =
      static_cast<double>(daysFromCivil(Calendar::kRegularDaysFirstYear, 1, 1) - 3) * kDayMillis;
  const UDate end =
      static_cast<double>(daysFromCivil(Calendar::kRegularDaysLastYear + 1, 1, 1) + 3) * kDayMillis;
  constexpr int32_t kLimit = 6 * 3600 * 1000;
  icu::TimeZoneTransition transition;
  while (rules->getNextTransition(t, false, transition) && transition.getTime() < end) {
    const icu::TimeZoneRule* from = transition.getFrom();
    const icu::TimeZoneRule* to = transition.getTo();
    if (from == nullptr || to == nullptr)
      return false;
    const int32_t before = from->getRawOffset() + from->getDSTSavings();
    const int32_t after = to->getRawOffset() + to->getDSTSavings();
    if (std::abs(after - before) >= kLimit)
      return false;
    t = transition.getTime();
  }
  return true;
}

}  // namespace

Calendar::Calendar(std::unique_ptr<icu::Calendar> base, std::string zoneId)
    : base_(std::move(base)), zoneId_(std::move(zoneId)), identity_(nextIdentity++) {}

calendar_detail::WorkingCopy& Calendar::working() const {
  for (WorkingCopy& copy : workingCopies) {
    if (copy.identity == identity_)
      return copy;
  }
  WorkingCopy& copy = workingCopies[nextWorkingCopy];
  nextWorkingCopy = (nextWorkingCopy + 1) % kWorkingCopies;
  copy.calendar.reset(base_->clone());
  copy.identity = identity_;
  copy.spans = {};
  copy.nextSpan = 0;
  return copy;
}

bool Calendar::hasRegularDays() const {
  int8_t known = regularDays_.load(std::memory_order_relaxed);
  if (known < 0) {
    // Worked out once per zone for the whole program.
    static std::mutex mutex;
    static std::map<std::string, bool, std::less<>> byZone;
    std::lock_guard lock(mutex);
    auto it = byZone.find(zoneId_);
    if (it == byZone.end()) {
      // A copy of its own: other threads may use the zone meanwhile.
      const std::unique_ptr<icu::TimeZone> zone(base_->getTimeZone().clone());
      it = byZone.emplace(zoneId_, zone && zoneHasRegularDays(*zone)).first;
    }
    known = it->second ? 1 : 0;
    regularDays_.store(known, std::memory_order_relaxed);
  }
  return known == 1;
}

std::optional<Calendar> Calendar::inZone(std::string_view zoneId) {
  const icu::UnicodeString id = text::toUnicode(zoneId);
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // An unknown id comes back as the "Etc/Unknown" zone (behaving like GMT);
  // asking for that zone by name is no better.
  if (!zone || *zone == icu::TimeZone::getUnknown())
    return std::nullopt;
  icu::UnicodeString resolved;
  zone->getID(resolved);
  if (resolved != id || resolved == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
    return std::nullopt;
  auto cal = makeCalendar(zone.release());
  if (!cal)
    return std::nullopt;
  return Calendar(std::move(cal), std::string(zoneId));
}

Calendar Calendar::utc() {
  return *inZone("UTC");
}

Calendar Calendar::current() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  if (zone)
    zone->getID(id);
  if (!zone || *zone == icu::TimeZone::getUnknown())
    return utc();
  auto cal = makeCalendar(zone.release());
  if (!cal)
    return utc();
  return Calendar(std::move(cal), text::toUtf8(id));
}

Calendar::Calendar(const Calendar& other)
    : base_(other.base_->clone()),
      zoneId_(other.zoneId_),
      identity_(other.identity_),
      regularDays_(other.regularDays_.load(std::memory_order_relaxed)) {}

Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) {
    base_.reset(other.base_->clone());
    zoneId_ = other.zoneId_;
    identity_ = other.identity_;
    regularDays_.store(other.regularDays_.load(std::memory_order_relaxed),
                       std::memory_order_relaxed);
  }
  return *this;
}

Calendar::Calendar(Calendar&& other) noexcept
    : base_(std::move(other.base_)),
      zoneId_(std::move(other.zoneId_)),
      identity_(other.identity_),
      regularDays_(other.regularDays_.load(std::memory_order_relaxed)) {}

Calendar& Calendar::operator=(Calendar&& other) noexcept {
  base_ = std::move(other.base_);
  zoneId_ = std::move(other.zoneId_);
  identity_ = other.identity_;
  regularDays_.store(other.regularDays_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

Calendar::~Calendar() = default;

std::unique_ptr<icu::Calendar> Calendar::icuCalendar() const {
  return std::unique_ptr<icu::Calendar>(base_->clone());
}

const icu::TimeZone& Calendar::icuTimeZone() const {
  return base_->getTimeZone();
}

int32_t Calendar::utcOffsetSeconds(Date date) const {
  const double ms = date.secondsSince1970() * kMillis;
  if (isPlain(ms)) {
    if (const auto offset = offsetAt(working(), ms))
      return *offset / 1000;
  }
  icu::Calendar& cal = *working().calendar;
  if (!setDate(cal, date))
    return 0;
  return (field(cal, UCAL_ZONE_OFFSET) + field(cal, UCAL_DST_OFFSET)) / 1000;
}

DateComponents Calendar::components(Date date) const {
  if (auto c = plainComponents(working(), date.secondsSince1970() * kMillis))
    return *c;
  icu::Calendar& cal = *working().calendar;
  DateComponents c;
  if (!setDate(cal, date))
    return c;
  c.year = field(cal, UCAL_EXTENDED_YEAR);
  c.month = field(cal, UCAL_MONTH) + 1;
  c.day = field(cal, UCAL_DATE);
  c.hour = field(cal, UCAL_HOUR_OF_DAY);
  c.minute = field(cal, UCAL_MINUTE);
  c.second = field(cal, UCAL_SECOND);
  c.weekday = field(cal, UCAL_DAY_OF_WEEK);
  return c;
}

std::optional<Date> Calendar::date(int year, int month, int day, int hour, int minute,
                                   int second) const {
  // Far outside any date a person types; also keeps ICU's arithmetic in range.
  // ICU adds the day to the day number of the month in 32-bit arithmetic.
  if (year < -100000 || year > 100000 || month < -1200000 || month > 1200000 || day < -10000000 ||
      day > 10000000) {
    return std::nullopt;
  }
  if (auto t = plainInstant(working(), year, month, day, hour, minute, second))
    return Date::fromSecondsSince1970(*t / kMillis);
  icu::Calendar& cal = *working().calendar;
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, year);
  cal.set(UCAL_MONTH, month - 1);
  cal.set(UCAL_DATE, day);
  cal.set(UCAL_HOUR_OF_DAY, hour);
  cal.set(UCAL_MINUTE, minute);
  cal.set(UCAL_SECOND, second);
  cal.set(UCAL_MILLISECOND, 0);
  return readDate(cal);
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
  return date(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

Date Calendar::startOfDay(Date d) const {
  auto start = settingTime(d, 0, 0, 0);
  return start ? *start : d;
}

std::optional<Date> Calendar::settingTime(Date d, int hour, int minute, int second) const {
  if (auto c = plainComponents(working(), d.secondsSince1970() * kMillis))
    return date(c->year, c->month, c->day, hour, minute, second);
  icu::Calendar& cal = *working().calendar;
  if (!setDate(cal, d))
    return std::nullopt;
  // The fields are read before date() sets the same working copy again.
  const int year = field(cal, UCAL_EXTENDED_YEAR);
  const int month = field(cal, UCAL_MONTH) + 1;
  const int day = field(cal, UCAL_DATE);
  return date(year, month, day, hour, minute, second);
}

std::optional<Date> Calendar::adding(Date d, CalendarUnit unit, int64_t amount) const {
  if (amount < std::numeric_limits<int32_t>::min() ||
      amount > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  UCalendarDateFields f = UCAL_DATE;
  switch (unit) {
    case CalendarUnit::year:
      f = UCAL_YEAR;
      break;
    case CalendarUnit::month:
      f = UCAL_MONTH;
      break;
    case CalendarUnit::weekOfYear:
      f = UCAL_WEEK_OF_YEAR;
      break;
    case CalendarUnit::day:
      f = UCAL_DATE;
      break;
    case CalendarUnit::hour:
      f = UCAL_HOUR_OF_DAY;
      break;
    case CalendarUnit::minute:
      f = UCAL_MINUTE;
      break;
    case CalendarUnit::second:
      f = UCAL_SECOND;
      break;
  }
  // Hours and smaller are exact elapsed time; ICU would do the same, but the
  // arithmetic is also cheaper and cannot be thrown off by wall-time options.
  if (unit == CalendarUnit::hour || unit == CalendarUnit::minute || unit == CalendarUnit::second) {
    const double factor = unit == CalendarUnit::hour     ? 3600.0
                          : unit == CalendarUnit::minute ? 60.0
                                                         : 1.0;
    const Date result = d.adding(static_cast<double>(amount) * factor);
    // Written so that a NaN result fails too.
    if (!(result >= Date::distantPast() && result <= Date::distantFuture()))
      return std::nullopt;
    return result;
  }
  // ICU adds years and months to the field in 32-bit arithmetic; any amount
  // beyond these leaves the supported range of about 8000 years anyway.
  const int64_t limit = unit == CalendarUnit::year         ? 10000
                        : unit == CalendarUnit::month      ? 120000
                        : unit == CalendarUnit::weekOfYear ? 520000
                                                           : 3700000;
  if (amount < -limit || amount > limit)
    return std::nullopt;
  icu::Calendar& cal = *working().calendar;
  if (!setDate(cal, d))
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  cal.add(f, static_cast<int32_t>(amount), status);
  if (U_FAILURE(status))
    return std::nullopt;
  auto result = readDate(cal);
  if (!result || *result < Date::distantPast() || *result > Date::distantFuture())
    return std::nullopt;
  return result;
}

int64_t Calendar::daysBetween(Date from, Date to) const {
  // The local Julian day numbers of the two wall dates: the result does not
  // depend on the length of the days in between. In the
  // plain years it is the wall time's whole days since 1970 plus the Julian
  // day of 1970-01-01, as ICU's calendar counts it, from the zone's offset
  // alone.
  auto dayNumber = [this](Date d) -> std::optional<int64_t> {
    constexpr int64_t kJulianDayOf1970 = 2440588;
    const double ms = d.secondsSince1970() * kMillis;
    if (isPlain(ms)) {
      if (const auto offset = offsetAt(working(), ms))
        return static_cast<int64_t>(std::floor((ms + *offset) / kDayMillis)) + kJulianDayOf1970;
    }
    icu::Calendar& cal = *working().calendar;
    if (!setDate(cal, d))
      return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t day = cal.get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status))
      return std::nullopt;
    return day;
  };
  const auto a = dayNumber(from);
  const auto b = dayNumber(to);
  if (!a || !b)
    return 0;
  return *b - *a;
}

int Calendar::weekday(Date d) const {
  return components(d).weekday;
}

bool Calendar::isSameDay(Date a, Date b) const {
  if (!std::isfinite(a.secondsSince1970()) || !std::isfinite(b.secondsSince1970()))
    return false;
  return daysBetween(a, b) == 0;
}

}  // namespace pavisk
