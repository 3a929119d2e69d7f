// The days a date phrase can name: "today", "tomorrow" and its shorthand,
// the day after tomorrow, a weekday with "this", "next" or "last", the
// weekend, the end of the week, "next week", a count of days from today
// ("in 3 days"), and dates written with a month or in numbers ("March 14",
// "the 14th of March", "3/14", "2027-03-14", "the 3rd"); each perhaps after
// "on" and with "'s" after it. Here too is the reading of a count of time
// ("3 days", "in 2h", countAt), which the resolver's durations take as well
// (date_detector.cpp). Which day a weekday, the weekend or a date without
// its year denotes is worked out in date_choices.cpp; how a day goes with a
// time and a part of the day, in date_phrase.cpp.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/detect/date_reader.hpp"

namespace pavisk::date_reading {
namespace {

// The days at i, perhaps after "on", each perhaps with "'s" ("tomorrow's
// standup"). `beside`: right after another date word ("3pm sat").
Few<DayReading> Reader::days(size_t i, bool beside) const {
  const bool on = isWord(i, "on") && hasGap(i + 1);
  Few<DayReading> out = dayCore(on ? i + 1 : i, on, beside);
  for (DayReading& d : out)
    d.next = afterPossessive(d.next);
  return out;
}

// The token after "'s" (or "’s") glued to the end of a day at i, or i.
size_t Reader::afterPossessive(size_t i) const {
  if (i + 1 < t_.size() && glued(i) && glued(i + 1) && isWord(i + 1, "s") && cleanEnd(i + 2) &&
      ((t_[i].kind == TokenKind::punct && t_[i].ch == '\'') ||
       (t_[i].kind == TokenKind::other && t_[i].ch == 0x2019))) {
    return i + 2;
  }
  return i;
}

// Whether a date word stands at i, perhaps after a comma: a number ("sat
// 10am", "mon 3-5"), a clock time after "at", "@" or "by", a part of the
// day, "night", a word for a clock time or a date ("sat, march 20"; not a
// month alone: "sat may be late").
bool Reader::dateWordAt(size_t i) const {
  const size_t j = isPunct(i, ',') ? i + 1 : i;
  if (j >= t_.size())
    return false;
  if (isNumber(j))
    return true;
  if ((isWord(j, "at") || isWord(j, "by") || isPunct(j, '@')) && isNumber(j + 1))
    return true;
  if (partWord(j) != DayPart::none || isWord(j, "night") || isWord(j, "noon") ||
      isWord(j, "midnight") || isWord(j, "eod")) {
    return true;
  }
  if (isWord(j, "in") && isWord(j + 1, "the") && partWord(j + 2) != DayPart::none)
    return true;
  return explicitDate(j).count > 0;
}

// Whether only marks and signs follow from i to the end of the text.
bool Reader::endsText(size_t i) const {
  for (size_t j = i; j < t_.size(); ++j) {
    if (t_[j].kind == TokenKind::word || t_[j].kind == TokenKind::number)
      return false;
  }
  return holdsEnd_;
}

Few<DayReading> Reader::dayCore(size_t i, bool strong, bool beside) const {
  Few<DayReading> out;
  if (i >= t_.size())
    return out;
  const Token& t = t_[i];
  // "2moro": a digit and a word.
  if (t.kind == TokenKind::number && t.value == 2 && t.digits == 1 && isWord(i + 1, "moro") &&
      glued(i + 1)) {
    if (auto d = fromToday(1))
      out.add({i + 2, *d});
    return out;
  }
  if (t.kind == TokenKind::word) {
    const std::string_view w = t.lower;
    const char first = w.empty() ? '\0' : w.front();
    if (first == 't' || first == 'y') {
      if (w == "today" || w == "tonight") {
        out.add({i + 1, today(), w == "tonight"});
        return out;
      }
      if (w == "tomorrow" || w == "yesterday" || w == "tmrw" || w == "tmr" || w == "tmrow") {
        if (auto d = fromToday(w == "yesterday" ? -1 : 1))
          out.add({i + 1, *d});
        return out;
      }
      // "this morning": today, its part of the day read after it.
      if (w == "this" && partWord(i + 1) != DayPart::none && hasGap(i + 1)) {
        out.add({i + 1, today()});
        return out;
      }
    }
    // "end of the week", "by the end of week": Friday, in words that read
    // as a date only.
    if (const auto next =
            first == 'b' || first == 't' || first == 'e' ? endOfWeek(i) : std::nullopt) {
      if (auto d = weekdayDate(6, 0))
        out.add({*next, *d, false, true});
      return out;
    }
    size_t j = i;
    if (w == "the")
      ++j;
    if (isWord(j, "day") && isWord(j + 1, "after") && isWord(j + 2, "tomorrow")) {
      if (auto d = fromToday(2))
        out.add({j + 3, *d});
      return out;
    }
    if (isWord(j, "day") && isWord(j + 1, "before") && isWord(j + 2, "yesterday")) {
      if (auto d = fromToday(-2))
        out.add({j + 3, *d});
      return out;
    }
    if (w == "next" && isWord(i + 1, "week")) {
      // "next week tuesday": that weekday of the next week.
      bool weak = false;
      if (const int wd = hasGap(i + 2) && t_.size() > i + 2 && t_[i + 2].kind == TokenKind::word
                             ? weekdayNumber(t_[i + 2].lower, weak)
                             : 0) {
        if (auto d = weekdayDate(wd, 2))
          out.add({afterWeekdayWord(i + 2), *d});
        return out;
      }
      if (auto d = fromToday(daysToNextMonday()))
        out.add({i + 2, *d});
      return out;
    }
    // "in 3 days", "in 2 weeks".
    if (w == "in") {
      if (const auto d = inDays(i))
        out.add(*d);
      return out;
    }
    // "a week on friday": a week after the coming Friday.
    if (w == "a") {
      bool weak = false;
      if (const int wd = isWord(i + 1, "week") && isWord(i + 2, "on") && hasGap(i + 3) &&
                                 t_.size() > i + 3 && t_[i + 3].kind == TokenKind::word
                             ? weekdayNumber(t_[i + 3].lower, weak)
                             : 0) {
        const std::optional<CivilDate> coming = weekdayDate(wd, 0);
        if (const auto d = coming ? addDays(*coming, 7) : std::nullopt)
          out.add({afterWeekdayWord(i + 3), *d});
      }
      return out;
    }
    // A weekday or the weekend, perhaps with a modifier, a weekday perhaps
    // followed by its date.
    {
      size_t k = i;
      int modifier = 0;  // 1 this, 2 next, 3 last
      if (w == "this")
        modifier = 1;
      if (w == "next")
        modifier = 2;
      if (w == "last")
        modifier = 3;
      if (modifier != 0)
        ++k;
      bool weak = false;
      int wd =
          (k < t_.size() && t_[k].kind == TokenKind::word) ? weekdayNumber(t_[k].lower, weak) : 0;
      const bool weekend = wd == 0 && isWord(k, "weekend");
      if (weekend)
        wd = 7;
      const size_t after = wd != 0 && !weekend ? afterWeekdayWord(k) : k + 1;
      // "friday next week", "friday of next week", "friday week".
      const std::optional<DayReading> ofNextWeek =
          wd != 0 && !weekend && modifier == 0 ? weekdayOfNextWeek(wd, after) : std::nullopt;
      // An abbreviation that is also a word ("sun", "sat", "wed") is a day
      // only where a date reads it as one: after "on", "this", "next" or
      // "last", beside another date word ("sat 10am", "3pm sat", "sat next
      // week") or at the end of the text ("dentist sat"); never after "the"
      // or a part of the day ("the sun", "the evening sun"). No weekday is
      // one inside a word ("c'mon").
      if (wd != 0 && modifier == 0 && !strong && !weekend && k > 0 && insideWord(k))
        return out;
      if (wd != 0 && weak && modifier == 0 && !strong) {
        if (k > 0 && (isWord(k - 1, "the") || partWord(k - 1) != DayPart::none))
          return out;
        if (!beside && !ofNextWeek && !dateWordAt(after) && !endsText(after))
          return out;
      }
      if (ofNextWeek) {
        out.add(*ofNextWeek);
        return out;
      }
      if (wd != 0) {
        if (modifier == 0 && !weekend) {
          size_t m = after;
          if (isPunct(m, ','))
            ++m;
          for (const DayReading& d : explicitDate(m, true))
            out.add(d);
        }
        // Said during a weekend, "weekend" and "this weekend" are that
        // weekend, from today.
        const bool weekendNow =
            weekend && modifier <= 1 && (todayWeekday() == 7 || todayWeekday() == 1);
        if (auto d = weekendNow ? std::optional<CivilDate>(today()) : weekdayDate(wd, modifier)) {
          DayReading day{after, *d, false, modifier <= 1 && !weekendNow};
          // "weekend" and the short weekdays that are also words, without
          // "on", "this", "next" or "last", may as well be ordinary words.
          day.bare = (weak || weekend) && modifier == 0 && !strong;
          if (weekend) {
            // The weekend is its Saturday, at 10:00 unless a time or a
            // part of the day comes with it.
            day.ownHour = 10;
            day.weekendNow = weekendNow;
          }
          out.add(day);
        }
        return out;
      }
    }
  }
  for (const DayReading& d : explicitDate(i))
    out.add(d);
  return out;
}

// The word at k is the end of a word joined by an apostrophe ("c'mon",
// "c\u2019mon").
bool Reader::insideWord(size_t k) const {
  if (k < 2 || !glued(k) || !glued(k - 1) || t_[k - 2].kind != TokenKind::word)
    return false;
  const Token& mark = t_[k - 1];
  return (mark.kind == TokenKind::punct && mark.ch == '\'') ||
         (mark.kind == TokenKind::other && mark.ch == 0x2019);
}

// "end of week", "end of the week", after "by", "the" or both: the token
// after "week".
std::optional<size_t> Reader::endOfWeek(size_t i) const {
  size_t j = i;
  if (isWord(j, "by") && hasGap(j + 1))
    ++j;
  if (isWord(j, "the") && hasGap(j + 1))
    ++j;
  if (!(isWord(j, "end") && hasGap(j + 1) && isWord(j + 1, "of") && hasGap(j + 2)))
    return std::nullopt;
  j += 2;
  if (isWord(j, "the") && hasGap(j + 1))
    ++j;
  if (!isWord(j, "week"))
    return std::nullopt;
  return j + 1;
}

// The unit of time a word names in a count ("3 days", "2h", "10 mins").
std::optional<TimeUnit> timeUnitWord(std::string_view w) {
  struct Name {
    std::string_view text;
    TimeUnit unit;
  };
  static constexpr std::array<Name, 18> names = {{{"m", TimeUnit::minute},
                                                  {"min", TimeUnit::minute},
                                                  {"mins", TimeUnit::minute},
                                                  {"minute", TimeUnit::minute},
                                                  {"minutes", TimeUnit::minute},
                                                  {"h", TimeUnit::hour},
                                                  {"hr", TimeUnit::hour},
                                                  {"hrs", TimeUnit::hour},
                                                  {"hour", TimeUnit::hour},
                                                  {"hours", TimeUnit::hour},
                                                  {"d", TimeUnit::day},
                                                  {"day", TimeUnit::day},
                                                  {"days", TimeUnit::day},
                                                  {"w", TimeUnit::week},
                                                  {"wk", TimeUnit::week},
                                                  {"wks", TimeUnit::week},
                                                  {"week", TimeUnit::week},
                                                  {"weeks", TimeUnit::week}}};
  for (const Name& n : names) {
    if (sameDateWord(w, n.text))
      return n.unit;
  }
  return std::nullopt;
}

// A count of time read at some token (see CountOfTime, date_detector.hpp).
struct CountReading {
  size_t number = 0;  // the token of the count
  size_t next = 0;    // the token after its unit
  TimeUnit unit = TimeUnit::minute;
  bool saidIn = false;
};

// The count of time at token i: a number and the word of its unit right
// after it, glued or apart ("3d", "2 hrs", "10 mins"); or, when token i is
// "in", such a count after it and white space ("in 3 days", "in 2h"). The
// one reading of these words: a date's days take it ("in 3 days", inDays),
// and so does the resolver's duration counted from now (readCountOfTime,
// findCountOfTime in date_detector.cpp). What may follow the unit is left
// to each.
std::optional<CountReading> countAt(const std::vector<Token>& t, size_t i) {
  if (i >= t.size())
    return std::nullopt;
  const bool saidIn = t[i].kind == TokenKind::word && sameDateWord(t[i].lower, "in");
  const size_t number = saidIn ? i + 1 : i;
  if (number + 1 >= t.size() || t[number].kind != TokenKind::number || (saidIn && !t[number].gap) ||
      t[number + 1].kind != TokenKind::word) {
    return std::nullopt;
  }
  const std::optional<TimeUnit> unit = timeUnitWord(t[number + 1].lower);
  if (!unit)
    return std::nullopt;
  return CountReading{number, number + 2, *unit, saidIn};
}

// "in 3 days", "in 1 day", "in 2 weeks", "in 3d", "in 2wks": a count of
// days or weeks (countAt) from today.
std::optional<DayReading> Reader::inDays(size_t i) const {
  const std::optional<CountReading> count = countAt(t_, i);
  if (!count || !count->saidIn || t_[count->number].value < 0 ||
      (count->unit != TimeUnit::day && count->unit != TimeUnit::week)) {
    return std::nullopt;
  }
  const int64_t n = t_[count->number].value;
  const std::optional<CivilDate> d = fromToday(count->unit == TimeUnit::week ? n * 7 : n);
  if (!d)
    return std::nullopt;
  return DayReading{count->next, *d};
}

// The token after a weekday's word at k, and after its full stop where it is
// an abbreviation: "Fri.".
size_t Reader::afterWeekdayWord(size_t k) const {
  if (t_[k].lower.size() <= 5 && isPunct(k + 1, '.') && glued(k + 1))
    return k + 2;
  return k + 1;
}

// The weekday `wd` (its word ending before `after`) of the next
// Monday-to-Sunday week, said after it: "friday next week", "friday of
// next week"; or a week after the coming one: "friday week".
std::optional<DayReading> Reader::weekdayOfNextWeek(int wd, size_t after) const {
  if (!hasGap(after))
    return std::nullopt;
  size_t next = 0;
  std::optional<CivilDate> d;
  if (isWord(after, "week")) {
    next = after + 1;
    const std::optional<CivilDate> coming = weekdayDate(wd, 0);
    d = coming ? addDays(*coming, 7) : std::nullopt;
  } else {
    size_t j = after;
    if (isWord(j, "of") && hasGap(j + 1))
      ++j;
    if (!(isWord(j, "next") && hasGap(j + 1) && isWord(j + 1, "week")))
      return std::nullopt;
    next = j + 2;
    d = weekdayDate(wd, 2);
  }
  if (!d)
    return std::nullopt;
  return DayReading{next, *d};
}

// Whether the ordinal of the phrase that starts at `first` (the ordinal, or
// "the" before it) counts the noun at `next` rather than naming a day of the
// month: "the 3rd floor", "the 2nd round", "3rd-floor office", "our 10th",
// "her 3rd birthday".
bool Reader::countsNounAfter(size_t first, size_t next) const {
  if (first > 0 && t_[first - 1].kind == TokenKind::word && hasGap(first) &&
      countsWithOrdinal(t_[first - 1].lower)) {
    return true;
  }
  size_t noun = next;
  if (isPunct(noun, '-') && glued(noun) && glued(noun + 1))
    ++noun;
  else if (!hasGap(noun))
    return false;
  return noun < t_.size() && t_[noun].kind == TokenKind::word && countedByOrdinal(t_[noun].lower);
}

std::optional<Reader::DayNumber> Reader::dayNumber(size_t i) const {
  if (!isNumber(i) || t_[i].digits > 2 || t_[i].value < 1 || t_[i].value > 31) {
    return std::nullopt;
  }
  DayNumber d{i + 1, static_cast<int>(t_[i].value), false};
  if (glued(i + 1) && t_[i + 1].kind == TokenKind::word) {
    const std::string& s = t_[i + 1].lower;
    if (s == "st" || s == "nd" || s == "rd" || s == "th") {
      d.next = i + 2;
      d.ordinal = true;
    }
  }
  return d;
}

// A four-digit year after an optional comma.
std::optional<std::pair<size_t, int>> Reader::yearAfter(size_t i) const {
  size_t j = i;
  if (isPunct(j, ','))
    ++j;
  if (j == i && !hasGap(j))
    return std::nullopt;
  if (isNumber(j) && t_[j].digits == 4 && t_[j].value >= 1900 && t_[j].value <= 2199 &&
      (j != i || hasGap(j))) {
    return std::make_pair(j + 1, static_cast<int>(t_[j].value));
  }
  return std::nullopt;
}

std::optional<std::pair<size_t, int>> Reader::month(size_t i) const {
  if (i >= t_.size() || t_[i].kind != TokenKind::word)
    return std::nullopt;
  bool abbreviated = false;
  int m = monthNumber(t_[i].lower, abbreviated);
  if (m == 0)
    return std::nullopt;
  size_t next = i + 1;
  if (abbreviated && isPunct(next, '.') && glued(next))
    ++next;
  return std::make_pair(next, m);
}

void Reader::addMonthDay(Few<DayReading>& out, size_t afterDay, int m, int day) const {
  if (auto y = yearAfter(afterDay)) {
    CivilDate c{y->second, m, day};
    if (exists(c))
      out.add({y->first, c});
  }
  if (auto c = upcoming(m, day))
    out.add({afterDay, *c});
}

// `afterWeekday`: right after a weekday ("Mon 21st"), where an ordinal is
// the weekday's date whatever follows it.
Few<DayReading> Reader::explicitDate(size_t i, bool afterWeekday) const {
  Few<DayReading> out;
  if (i >= t_.size())
    return out;
  // Month first: "March 14", "Mar. 14th, 2027".
  if (auto m = month(i)) {
    if (hasGap(m->first)) {
      if (auto d = dayNumber(m->first))
        addMonthDay(out, d->next, m->second, d->day);
    }
    return out;
  }
  // Day first: "14 March", "the 14th of March".
  size_t j = i;
  bool the = false;
  if (isWord(j, "the") && hasGap(j + 1)) {
    the = true;
    ++j;
  }
  if (auto d = dayNumber(j)) {
    size_t k = d->next;
    if (d->ordinal && hasGap(k) && isWord(k, "of"))
      ++k;
    if ((!the || d->ordinal) && hasGap(k)) {
      if (auto m = month(k)) {
        addMonthDay(out, m->first, m->second, d->day);
        return out;
      }
    }
    // An ordinal, with or without "the", is a day of the month ("on the
    // 22nd", "on 22nd", "22nd dentist") unless it counts the noun after it
    // ("the 3rd floor").
    if (d->ordinal) {
      if (afterWeekday || !countsNounAfter(i, d->next)) {
        if (auto c = nextDayOfMonth(d->day))
          out.add({d->next, *c});
      }
      return out;
    }
  }
  if (the)
    return out;
  // Numbers: "3/14", "3/14/27", "3/14/2027", "2027-03-14".
  if (isNumber(i)) {
    const Token& a = t_[i];
    if (a.digits == 4 && isPunct(i + 1, '-') && glued(i + 1) && isNumber(i + 2) && glued(i + 2) &&
        t_[i + 2].digits == 2 && isPunct(i + 3, '-') && glued(i + 3) && isNumber(i + 4) &&
        glued(i + 4) && t_[i + 4].digits == 2) {
      CivilDate c{static_cast<int>(a.value), static_cast<int>(t_[i + 2].value),
                  static_cast<int>(t_[i + 4].value)};
      if (exists(c))
        out.add({i + 5, c});
      return out;
    }
    if (a.digits <= 2 && isPunct(i + 1, '/') && glued(i + 1) && isNumber(i + 2) && glued(i + 2) &&
        t_[i + 2].digits <= 2) {
      int m = static_cast<int>(a.value);
      int d = static_cast<int>(t_[i + 2].value);
      if (isPunct(i + 3, '/') && glued(i + 3) && isNumber(i + 4) && glued(i + 4)) {
        const Token& y = t_[i + 4];
        int year = -1;
        if (y.digits == 4)
          year = static_cast<int>(y.value);
        if (y.digits == 2)
          year = 2000 + static_cast<int>(y.value);
        if (year >= 1000) {
          CivilDate c{year, m, d};
          if (exists(c))
            out.add({i + 5, c});
        }
        return out;
      }
      if (auto c = upcoming(m, d))
        out.add({i + 3, *c});
    }
  }
  return out;
}

}  // namespace
}  // namespace pavisk::date_reading
