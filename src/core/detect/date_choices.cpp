// The calendar of the date reader and its rules for the ambiguous cases:
// which day a weekday, a date without its year or "the 3rd" is, what hour a
// day without a time or a part of the day gives, the small hours of
// "tonight", the weekend said during it; and the instant (and a range's
// length) of a day with its time (settle). The words are read in
// date_phrase.cpp, date_days.cpp and date_clock.cpp, which ask here what
// they denote.
//
// Choices for the ambiguous cases:
// - A weekday named on that same weekday ("friday" on a Friday, also with
//   "this" or "on") is today, unless it comes with a time that has already
//   passed today: then it is the same weekday a week on ("monday at 9am" on a
//   Monday at 10:52 is next Monday, "this friday at 9am" on a Friday evening
//   next Friday), so that naming a weekday never gives a moment in the past.
//   Without a time it stays today, which has not passed. "next friday" is the
//   Friday of the next Monday-to-Sunday week: on a Thursday that is eight
//   days on, on a Saturday six. "last friday" is the latest Friday before
//   today. The weekend is its Saturday at 10:00 ("next weekend": next
//   Saturday) and the end of the week its Friday, as those weekdays are.
// - "next week" is the Monday of the next Monday-to-Sunday week, and a
//   weekday said with it ("friday next week", "next week tuesday", "friday
//   of next week") is that weekday of that week, as "next friday" is.
//   "friday week" and "a week on friday" are a week after the Friday that
//   "friday" alone names (on a Tuesday, both are the Friday of next week;
//   "monday week" said on a Tuesday is the Monday after next).
// - "in 3 days" and "in 2 weeks" are that many days (seven a week) after
//   today, as the resolver's relative durations count them, and take a
//   time said with them ("in 2 days at 9am").
// - A month and day without a year ("March 14", "3/14") that has already
//   passed this year is next year's; today's date is today, also with a time
//   that has passed (as "today at 9am" is: the user named the day, and a year
//   on is not what anyone means). "the 3rd" is the next 3rd, this month's
//   when it is today or later, likewise; so is "3rd" without "the" ("on
//   22nd", "22nd dentist"), but an ordinal that counts the noun after it
//   ("the 3rd floor", "the 2nd round interview", "10th anniversary") or
//   follows "her", "our", "my"… ("her 3rd birthday") is no day, unless a
//   weekday stands before it ("Mon 21st"). A day that does not
//   exist ("Feb 30", "4/31") is no date; "Feb 29" without a year is the next
//   one that exists; "the 31st" is the next month that has one.
// - A phrase naming a day without a time gives noon of that day (hasTime
//   false). "tonight" is this evening and the night after it, whatever the
//   hour now (at 1 am it is the evening of the day that has just begun), and
//   so is a day's night ("tomorrow night", or "at 9 at night" on today):
//   alone it is 20:00; a bare hour from 6 to 11 is that hour in the evening
//   ("tonight at 9"), one from 12 to 5 the small hours after the midnight
//   that ends the day ("feed baby tonight at 2", "friday night at 1" is
//   Saturday 1:00, "tonight at 12:30"); with its half written, an hour from
//   6 to 11 in the morning is still the evening ("tonight at 9am"), and
//   "tonight at 2am", "tonight at 12am" and "tonight at 12pm" are after that
//   midnight.
// - Said during a weekend, "weekend" and "this weekend" are that weekend:
//   its Saturday at 10:00 while that is to come, then its Sunday at 10:00,
//   and on the Sunday after 10:00 the Sunday itself, without a time.
// - A time without a day is on the day of `now`, even when it has passed.
// - "h:mm" without am/pm is read on the 24-hour clock, except that a one-digit
//   hour from 1 to 7 ("3:30") is afternoon. A bare hour after "at" has the
//   same halves of the day (1-7 and 12 afternoon, 8-11 morning), and a bare
//   range of single digits joined by "-" ("3-5", "mon 2 - 4") is afternoon;
//   reading "3:30" as 03:30 would put "at 3" and "at 3:30" twelve hours apart
//   and send "at 3:30" to the small hours of the next day. A two-digit hour
//   ("07:30") is read as written. "h.mm" is read as "h:mm" ("at 6.30" is
//   18:30, "9.30pm" 21:30), but without am or pm only after "at" or beside
//   a day ("6.30 tomorrow"), and never right after a currency sign: "costs
//   9.30" and "£9.30" are amounts.
// - A bare number is otherwise never a time on its own ("at 13", "at 5%",
//   "9-10"), only with a part of the day (below); in a range it takes its
//   am/pm from the other end ("3-5pm" is 15:00 to 17:00, "11-1pm" is 11:00
//   to 13:00, "at 9-11" 9:00 to 11:00). A range whose end is not after its
//   start ends on the next day ("10pm-2am").
// - A part of the day without a clock time is its hour: morning 9:00,
//   afternoon 14:00, evening 18:00 ("tomorrow morning", "in the evening"). A
//   clock time with it wins; when the clock does not say its half of the
//   day (no am or pm, not "07:30" nor "18:30", not "noon") it is in the
//   part's half: morning before noon, afternoon and evening after it
//   ("tomorrow morning at 6:30" is 6:30, "tuesday evening at 8:15" 20:15,
//   "at 8 next friday evening" 20:00, "at 8 evening" 20:00; 12 stays
//   noon). With a part, a range of bare hours ("tomorrow morning 9-11") is a
//   time too. A comma between them does not part them ("at 8, in the
//   evening", "saturday, 8 in the evening"). A part word right before "at"
//   and its time ("parents evening at 6:30") goes with the time but stays
//   out of the phrase, unless a day and a comma come before it ("drinks
//   tomorrow, evening at 8"): it may as well name the thing. A part word
//   on its own, with neither a day nor "in the" nor a time, is a bare
//   phrase, taken only when no firm phrase is found in the whole text:
//   "morning run tomorrow at 6am" is tomorrow at 6:00; "call mom in the
//   morning" is 9:00 today, and "tomorrow call mum in the morning"
//   tomorrow at 9:00. "at night" is the evening and the night after it, as
//   "tonight" is ("sunday take the bins out at night": Sunday 20:00). A
//   part of the day that agrees with a clock time read apart from it goes
//   into the date ("tomorrow at 7pm call mum in the evening"); one that
//   does not stays a word of the text. A day with "'s" is that day
//   ("tomorrow's standup at 9").
// - Bare shorthand gives way likewise: "eod report friday at 3pm" is Friday
//   at 15:00 and "book the weekend getaway by friday" Friday, their
//   shorthand left as words; beside a day or time in its own phrase it
//   joins ("friday noon", "weekend at 3", "eod fri"), and said after "at",
//   "by", "@", "this", "next", "last" or "on" it is firm ("tomorrow call mum
//   at noon", "this weekend paint the fence at 3").
// - Month names must come with a day ("the may ball", "the march", "in
//   March" hold none). The short weekdays that are also English words
//   ("sun", "sat", "wed") are days only where a date reads them as one:
//   after "on", "this", "next" or "last", beside another date word ("sat
//   9-10", "3pm sat", "sat next week") or at the end of the text ("dentist
//   sat"); elsewhere, and always right after "the" or a part of the day,
//   they are words ("sun cream and hat", "sat nav update", "in the evening
//   sun"). Read alone at the end of the text, one is a bare word that joins
//   no date from afar ("at 3 gym sat" is 15:00 today, "gym sat" left in
//   the text). The other short weekdays are no word ("mon", "tue", "tues",
//   "thu", "thurs", "weds", "fri"): they are days wherever they stand
//   ("thurs dentist 3pm", "mon standup 9am"), but inside a word ("c'mon").
// - A bare hour without "at" is a time only right before its part of the
//   day, and only as one of the part's hours: 5 to 11 in the morning and
//   the evening, 12 to 5 in the afternoon ("8 in the evening" is 20:00,
//   "take 2 in the morning" holds no time), or right after it, or after
//   "tonight" or a day's night ("tomorrow morning 7", "tonight 10" is
//   22:00), where nothing it may count follows it: at the end of the text,
//   before a mark or before a word such as "with", "and" or "then"
//   ("tomorrow evening 8 people" is 18:00, people counted). A bare hour
//   after "by" is a time only in a phrase with a day ("friday by 5"); "by
//   5pm" is one anywhere.

#include <optional>

#include "core/detect/date_reader.hpp"
#include "support/civil_days.hpp"
#include "support/date.hpp"

namespace pavisk::date_reading {
namespace {

int Reader::partHour(DayPart part) {
  switch (part) {
    case DayPart::morning:
      return 9;
    case DayPart::afternoon:
      return 14;
    case DayPart::evening:
      return 18;
    case DayPart::none:
      break;
  }
  return 12;
}

const CivilDate& Reader::today() const {
  if (!today_) {
    const DateComponents c = cal_.components(now_);
    today_ = CivilDate{c.year, c.month, c.day};
    todayWeekday_ = c.weekday >= 1 && c.weekday <= 7 ? c.weekday : cal_.weekday(now_);
  }
  return *today_;
}

int Reader::todayWeekday() const {
  today();
  return todayWeekday_;
}

// Days of the years where the calendar's day arithmetic is that of plain
// year/month/day integers (see Calendar::hasRegularDays) are counted on
// integers; any other day goes through the calendar.
bool Reader::regular(const CivilDate& d) const {
  if (d.year < Calendar::kRegularDaysFirstYear || d.year > Calendar::kRegularDaysLastYear)
    return false;
  if (regularZone_ < 0)
    regularZone_ = cal_.hasRegularDays() ? 1 : 0;
  return regularZone_ == 1;
}

// Noon of the civil date, when that date exists.
std::optional<Date> Reader::noon(const CivilDate& d) const {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.year < 1 || d.year > 9999) {
    return std::nullopt;
  }
  if (regular(d)) {
    if (!isCivilDate(d.year, d.month, d.day))
      return std::nullopt;
    return cal_.date(d.year, d.month, d.day, 12, 0, 0);
  }
  std::optional<Date> r = cal_.date(d.year, d.month, d.day, 12, 0, 0);
  if (!r)
    return std::nullopt;
  DateComponents c = cal_.components(*r);
  if (c.year != d.year || c.month != d.month || c.day != d.day)
    return std::nullopt;
  return r;
}

bool Reader::exists(const CivilDate& d) const {
  if (regular(d))
    return isCivilDate(d.year, d.month, d.day);
  return noon(d).has_value();
}

std::optional<CivilDate> Reader::addDays(const CivilDate& d, int64_t n) const {
  if (regular(d) && n > -100000 && n < 100000) {
    if (!isCivilDate(d.year, d.month, d.day))
      return std::nullopt;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(
        daysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) + n,
        year, month, day);
    const CivilDate moved{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
    if (regular(moved))
      return moved;
  }
  std::optional<Date> base = noon(d);
  if (!base)
    return std::nullopt;
  std::optional<Date> moved = cal_.addingDays(*base, n);
  if (!moved)
    return std::nullopt;
  DateComponents c = cal_.components(*moved);
  return CivilDate{c.year, c.month, c.day};
}

std::optional<CivilDate> Reader::fromToday(int64_t n) const {
  return addDays(today(), n);
}

bool Reader::beforeToday(int month, int day) const {
  return month < today().month || (month == today().month && day < today().day);
}

// A month and day without a year: this year's unless it has passed.
std::optional<CivilDate> Reader::upcoming(int month, int day) const {
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  int year = beforeToday(month, day) ? today().year + 1 : today().year;
  // Only Feb 29 can be missing from a year; look a few years on for it.
  for (int k = 0; k < 9; ++k) {
    CivilDate c{year + k, month, day};
    if (exists(c))
      return c;
    if (!(month == 2 && day == 29))
      break;
  }
  return std::nullopt;
}

int Reader::daysToNextMonday() const {
  int d = (2 - todayWeekday() + 7) % 7;
  return d == 0 ? 7 : d;
}

std::optional<CivilDate> Reader::weekdayDate(int wd, int modifier) const {
  int delta = 0;
  switch (modifier) {
    case 2:
      delta = daysToNextMonday() + (wd + 5) % 7;
      break;
    case 3:
      delta = -((todayWeekday() - wd + 7) % 7);
      if (delta == 0)
        delta = -7;
      break;
    default:
      delta = (wd - todayWeekday() + 7) % 7;
      break;
  }
  return fromToday(delta);
}

// The next day of the month numbered `day`, from today on.
std::optional<CivilDate> Reader::nextDayOfMonth(int day) const {
  int year = today().year;
  int month = today().month;
  if (day < today().day) {
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  for (int k = 0; k < 13; ++k) {
    CivilDate c{year, month, day};
    if (exists(c))
      return c;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return std::nullopt;
}

std::optional<Date> Reader::wallTime(const CivilDate& day, int hour, int minute) const {
  if (!exists(day))
    return std::nullopt;
  return cal_.date(day.year, day.month, day.day, hour, minute, 0);
}

// The date of a day, a clock time (or none) and a part of the day (or
// none); its range is left for the caller.
std::optional<DetectedDate> Reader::settle(const DayReading& day, const TimeReading* tm,
                                           DayPart part) const {
  DetectedDate out;
  out.namesDay = day.named;
  TimeReading ownTime;
  if (!tm && part != DayPart::none && !day.tonight) {
    // A part of the day without a clock time: its hour.
    ownTime.hour = partHour(part);
    tm = &ownTime;
  } else if (!tm && part == DayPart::none && day.ownHour >= 0) {
    // A day's word with an hour of its own ("weekend").
    ownTime.hour = day.ownHour;
    tm = &ownTime;
  }
  if (!tm) {
    if (day.tonight) {
      out.date = wallTime(day.date, 20, 0);
      out.hasTime = true;
      out.dayPart = part;
    } else {
      out.date = noon(day.date);
    }
    if (!out.date)
      return std::nullopt;
    return out;
  }
  if (!timed(day.date, day, *tm, out))
    return std::nullopt;
  if (day.weekly && *out.date < now_) {
    // A weekday named on that day, at a time that has passed: next week's.
    const std::optional<CivilDate> later = addDays(day.date, 7);
    if (!later || !timed(*later, day, *tm, out))
      return std::nullopt;
  }
  if (day.weekendNow && *out.date < now_) {
    // The weekend said during it, at a moment that has passed: on a
    // Saturday its Sunday; on the Sunday the day itself, without the
    // weekend's own hour.
    if (todayWeekday() == 7) {
      const std::optional<CivilDate> sunday = addDays(day.date, 1);
      if (!sunday || !timed(*sunday, day, *tm, out))
        return std::nullopt;
    } else if (tm == &ownTime) {
      out.date = noon(day.date);
      out.hasTime = false;
      if (!out.date)
        return std::nullopt;
      return out;
    }
  }
  out.dayPart = part;
  return out;
}

// The instant (and the range's length) of a time on the civil date `on`;
// false when the calendar has no such day.
bool Reader::timed(const CivilDate& on, const DayReading& day, const TimeReading& tm,
                   DetectedDate& out) const {
  CivilDate d = on;
  int hour = tm.hour;
  int endHour = tm.endHour;
  if (day.tonight && !tm.halfWritten) {
    // Tonight is this evening and the night after it: a bare hour from 6
    // to 11 is the evening ("tonight at 9"), one from 12 to 5 the small
    // hours after the midnight that ends the day ("feed baby tonight at
    // 2", "friday night at 1"), whatever half a bare hour takes elsewhere.
    const int start = hour % 12;
    const int end = endHour % 12;
    if (start >= 6) {
      hour = start + 12;
      endHour = end + 12 > hour || (end + 12 == hour && tm.endMinute > tm.minute) ? end + 12 : end;
    } else {
      auto n = addDays(d, 1);
      if (!n)
        return false;
      d = *n;
      hour = start;
      endHour = end;
    }
  } else if (day.tonight) {
    // Written with its half of the day: "tonight at 9am" is the evening;
    // a time before 6 in the morning, "tonight at 12am" and "tonight at
    // 12pm" are after the midnight that ends today.
    if (hour >= 6 && hour < 12) {
      hour += 12;
      if (tm.hasEnd && endHour < 12 && endHour >= 1)
        endHour += 12;
    } else if (hour < 6 || hour == 12) {
      auto n = addDays(d, 1);
      if (!n)
        return false;
      d = *n;
      if (hour == 12) {
        hour = 0;
        if (tm.hasEnd && endHour >= 12)
          endHour -= 12;
      }
    }
  }
  out.date = wallTime(d, hour, tm.minute);
  out.hasTime = true;
  out.duration.reset();
  if (!out.date)
    return false;
  if (tm.hasEnd) {
    CivilDate endDay = d;
    if (endHour * 60 + tm.endMinute <= hour * 60 + tm.minute) {
      auto n = addDays(d, 1);
      if (!n)
        return false;
      endDay = *n;
    }
    std::optional<Date> end = wallTime(endDay, endHour, tm.endMinute);
    if (end && end->secondsSince(*out.date) > 0) {
      out.duration = end->secondsSince(*out.date);
    }
  }
  return true;
}

}  // namespace
}  // namespace pavisk::date_reading
