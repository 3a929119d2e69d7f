#include "core/support/calendar.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>

#include "core/support/text.hpp"

namespace pavisk {

namespace {

constexpr double kMillis = 1000.0;

std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone* zone) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: weeks start on Sunday with a minimal first week of one
  // day, and no locale-specific calendar system sneaks in.
  auto cal = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale("en_US"), status);
  if (U_FAILURE(status))
    return nullptr;
  cal->setLenient(true);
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

}  // namespace

Calendar::Calendar(std::unique_ptr<icu::Calendar> base, std::string zoneId)
    : base_(std::move(base)), zoneId_(std::move(zoneId)) {}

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

Calendar::Calendar(const Calendar& other) : base_(other.base_->clone()), zoneId_(other.zoneId_) {}

Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) {
    base_.reset(other.base_->clone());
    zoneId_ = other.zoneId_;
  }
  return *this;
}

Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

std::unique_ptr<icu::Calendar> Calendar::icuCalendar() const {
  return std::unique_ptr<icu::Calendar>(base_->clone());
}

const icu::TimeZone& Calendar::icuTimeZone() const {
  return base_->getTimeZone();
}

int32_t Calendar::utcOffsetSeconds(Date date) const {
  auto cal = icuCalendar();
  if (!setDate(*cal, date))
    return 0;
  return (field(*cal, UCAL_ZONE_OFFSET) + field(*cal, UCAL_DST_OFFSET)) / 1000;
}

DateComponents Calendar::components(Date date) const {
  auto cal = icuCalendar();
  DateComponents c;
  if (!setDate(*cal, date))
    return c;
  c.year = field(*cal, UCAL_EXTENDED_YEAR);
  c.month = field(*cal, UCAL_MONTH) + 1;
  c.day = field(*cal, UCAL_DATE);
  c.hour = field(*cal, UCAL_HOUR_OF_DAY);
  c.minute = field(*cal, UCAL_MINUTE);
  c.second = field(*cal, UCAL_SECOND);
  c.weekday = field(*cal, UCAL_DAY_OF_WEEK);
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
  auto cal = icuCalendar();
  cal->clear();
  cal->set(UCAL_EXTENDED_YEAR, year);
  cal->set(UCAL_MONTH, month - 1);
  cal->set(UCAL_DATE, day);
  cal->set(UCAL_HOUR_OF_DAY, hour);
  cal->set(UCAL_MINUTE, minute);
  cal->set(UCAL_SECOND, second);
  cal->set(UCAL_MILLISECOND, 0);
  return readDate(*cal);
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
  return date(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

Date Calendar::startOfDay(Date d) const {
  auto start = settingTime(d, 0, 0, 0);
  return start ? *start : d;
}

std::optional<Date> Calendar::settingTime(Date d, int hour, int minute, int second) const {
  auto cal = icuCalendar();
  if (!setDate(*cal, d))
    return std::nullopt;
  return date(field(*cal, UCAL_EXTENDED_YEAR), field(*cal, UCAL_MONTH) + 1, field(*cal, UCAL_DATE),
              hour, minute, second);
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
  auto cal = icuCalendar();
  if (!setDate(*cal, d))
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  cal->add(f, static_cast<int32_t>(amount), status);
  if (U_FAILURE(status))
    return std::nullopt;
  auto result = readDate(*cal);
  if (!result || *result < Date::distantPast() || *result > Date::distantFuture())
    return std::nullopt;
  return result;
}

int64_t Calendar::daysBetween(Date from, Date to) const {
  // The local Julian day numbers of the two wall dates: the result does not
  // depend on the length of the days in between, and it follows the
  // calendar's own change from Julian to Gregorian rules in 1582.
  auto dayNumber = [this](Date d) -> std::optional<int64_t> {
    auto cal = icuCalendar();
    if (!setDate(*cal, d))
      return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t day = cal->get(UCAL_JULIAN_DAY, status);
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
