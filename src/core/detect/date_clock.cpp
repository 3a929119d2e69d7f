// The clock times of a date phrase: "7pm", "9:30", "at 6", "by 5pm", "@
// 11am", ranges ("3-5pm", "9am to 10:30am"), the words that stand for a
// time ("noon", "midnight", "eod"), a bare hour right before its part of
// the day ("8 in the evening"); and how a part of the day gives a bare hour
// its half. Which hour a bare number is on its own, and the small hours of
// the night, are among the choices of date_choices.cpp; how a time goes with
// a day, in date_phrase.cpp.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/detect/date_reader.hpp"

namespace pavisk::date_reading {
namespace {

// "am", "pm", "a.m.", "p.m.", "a.m", "p.m" at token i.
std::optional<std::pair<size_t, bool>> Reader::meridiem(size_t i) const {
  if (i >= t_.size() || t_[i].kind != TokenKind::word)
    return std::nullopt;
  const std::string_view w = t_[i].lower;
  if (w == "am" || w == "pm")
    return std::make_pair(i + 1, w == "pm");
  if ((w == "a" || w == "p") && isPunct(i + 1, '.') && glued(i + 1) && isWord(i + 2, "m") &&
      glued(i + 2)) {
    size_t next = i + 3;
    if (isPunct(next, '.') && glued(next))
      ++next;
    return std::make_pair(next, w == "p");
  }
  return std::nullopt;
}

std::optional<ClockEnd> Reader::clockEnd(size_t i) const {
  if (i < t_.size() && t_[i].kind == TokenKind::word)
    return clockWord(i);
  if (!isNumber(i) || t_[i].digits > 2)
    return std::nullopt;
  ClockEnd e;
  e.hour = static_cast<int>(t_[i].value);
  e.digits = t_[i].digits;
  size_t j = i + 1;
  if (isPunct(j, ':') && glued(j) && isNumber(j + 1) && glued(j + 1) && t_[j + 1].digits == 2) {
    e.colon = true;
    e.minute = static_cast<int>(t_[j + 1].value);
    if (e.minute > 59 || e.hour > 23)
      return std::nullopt;
    j += 2;
  } else if (isPunct(j, '.') && glued(j) && isNumber(j + 1) && glued(j + 1) &&
             t_[j + 1].digits == 2 && !afterCurrency(i)) {
    // "9.30pm", "at 6.30": minutes after a full stop, read as after a
    // colon; "£9.30" is an amount.
    e.colon = true;
    e.dot = true;
    e.minute = static_cast<int>(t_[j + 1].value);
    if (e.minute > 59 || e.hour > 23)
      return std::nullopt;
    j += 2;
  }
  if (auto m = meridiem(j)) {
    if (e.hour < 1 || e.hour > 12)
      return std::nullopt;
    e.meridiem = true;
    e.pm = m->second;
    j = m->first;
  }
  e.next = j;
  return e;
}

// "noon" (12:00), "midnight" (the last minute of the day) and "eod"
// (17:00): words that stand for a clock time.
std::optional<ClockEnd> Reader::clockWord(size_t i) const {
  const std::string_view w = t_[i].lower;
  if (!t_[i].opens || (w[0] != 'n' && w[0] != 'm' && w[0] != 'e'))
    return std::nullopt;
  ClockEnd e;
  if (w == "noon") {
    e.hour = 12;
  } else if (w == "midnight") {
    e.hour = 11;
    e.minute = 59;
  } else if (w == "eod") {
    e.hour = 5;
  } else {
    return std::nullopt;
  }
  e.meridiem = true;
  e.pm = true;
  e.word = true;
  e.next = i + 1;
  return e;
}

// Whether the number at i is glued to a currency sign before it ("£9.30",
// "$7.15").
bool Reader::afterCurrency(size_t i) const {
  if (i == 0 || !glued(i))
    return false;
  const Token& sign = t_[i - 1];
  return (sign.kind == TokenKind::punct || sign.kind == TokenKind::other) &&
         (sign.ch == '$' || sign.ch == 0x00A3 || sign.ch == 0x20AC || sign.ch == 0x00A5);
}

// The hour on the 24-hour clock of an end that stands on its own.
int Reader::alone(const ClockEnd& e) {
  if (e.meridiem)
    return e.hour % 12 + (e.pm ? 12 : 0);
  if (e.digits == 1 && e.hour >= 1 && e.hour <= 7)
    return e.hour + 12;
  return e.hour;
}

bool Reader::isRangeWord(size_t i) const {
  return isWord(i, "to") || isWord(i, "until") || isWord(i, "till") || isWord(i, "til");
}

// An end written on the 24-hour clock: "07:30", "18:30", "0:15".
bool Reader::twentyFourHour(const ClockEnd& e) {
  return e.hour == 0 || e.hour > 12 || (e.digits == 2 && e.hour < 10);
}

// The clock times at i, also bare hours. An hour from 1 to 12 after "at"
// or "@" (`afterAt` when the caller took the "at") is afternoon from 1 to
// 7 and at 12, morning from 8 to 11; so is the start of a range of such
// hours after "at", whose end is the first such hour after it. Two single
// digits joined by "-", the first from 1 to 7 and the second from 1 to 8
// ("3-5"), are afternoon hours. Other bare hours (a range "9-11", an hour
// after "at" followed by a number, "%", "/" or ":") are a time only with a
// part of the day.
Few<TimeReading> Reader::times(size_t i, bool afterAt) const {
  Few<TimeReading> out;
  size_t j = i;
  bool from = false;
  bool by = false;
  if ((isWord(j, "at") && hasGap(j + 1)) || (isPunct(j, '@'))) {
    afterAt = true;
    ++j;
  } else if (isWord(j, "by") && hasGap(j + 1)) {
    afterAt = true;
    by = true;
    ++j;
  } else if (isWord(j, "from") && hasGap(j + 1)) {
    from = true;
    ++j;
  }
  std::optional<ClockEnd> a = clockEnd(j);
  if (!a)
    return out;
  // A range.
  size_t k = a->next;
  bool sep = false;
  bool hyphen = false;
  if (isPunct(k, '-') || isPunct(k, 0x2013) || isPunct(k, 0x2014)) {
    sep = true;
    hyphen = isPunct(k, '-');
    ++k;
  } else if (isRangeWord(k) && hasGap(k) && hasGap(k + 1)) {
    sep = true;
    ++k;
  }
  if (sep) {
    std::optional<ClockEnd> b = clockEnd(k);
    if (b && (a->hour <= 12 || a->colon) && (b->hour <= 12 || b->colon)) {
      const bool bare = !a->full() && !b->full();
      if (!bare || (a->hour >= 1 && b->hour >= 1)) {
        const bool digits =
            hyphen && !afterAt && a->digits == 1 && a->hour <= 7 && b->digits == 1 && b->hour <= 8;
        TimeReading r;
        if (bare && digits) {
          ClockEnd pm = *b;
          pm.meridiem = true;
          pm.pm = true;
          r = range(*a, pm);
        } else {
          r = range(*a, *b);
        }
        r.needsPart = bare && !afterAt && !digits;
        r.needsDay = bare && by;
        r.halfWritten = a->meridiem || b->meridiem || twentyFourHour(*a) || twentyFourHour(*b);
        r.bare = a->word && b->word && !afterAt && !from;
        out.add(r);
      }
    }
  }
  // A clock with a full stop and no am or pm ("6.30") is one after "at"
  // or beside a day.
  const bool dotted = a->dot && !a->meridiem;
  if (!from && (a->full() || dotted || (afterAt && a->hour >= 1 && a->hour <= 12))) {
    TimeReading r;
    r.next = a->next;
    r.hour = alone(*a);
    r.minute = a->minute;
    // A number after it may be a count ("at 5 6"), but not a day of the
    // month ("at 9 22nd").
    const auto countFollows = [&] {
      const std::optional<DayNumber> day = dayNumber(a->next);
      return !(day && day->ordinal);
    };
    r.needsPart = !a->full() && ((isNumber(a->next) && countFollows()) || isPunct(a->next, '%') ||
                                 isPunct(a->next, '/') || isPunct(a->next, ':'));
    r.needsDay = (by && !a->full()) || (dotted && !afterAt);
    r.halfWritten = a->meridiem || twentyFourHour(*a);
    r.bare = a->word && !afterAt;
    out.add(r);
  } else if (!from && !afterAt && !a->word && a->hour >= 1 && a->hour <= 12 &&
             partMayFollow(a->next) && inThePartAfter(a->next, DayPart::none).next != a->next) {
    // A bare hour right before its part of the day: "8 in the evening",
    // "saturday, 8 in the evening".
    TimeReading r;
    r.next = a->next;
    r.hour = alone(*a);
    r.needsPart = true;
    r.loose = true;
    out.add(r);
  }
  return out;
}

// A bare hour right after its part of the day, or after "tonight" or a
// day's night ("tomorrow morning 7", "friday evening 8", "tonight 10"), at
// token j, where nothing it may count follows it (endsBareHour: "tomorrow
// evening 8 people" counts people). After a part it is a time as one of
// the part's hours only (withPart); after "tonight", as "tonight at 10"
// is.
std::optional<TimeReading> Reader::hourAfterPart(size_t j, bool tonight) const {
  if (!hasGap(j) || !isNumber(j) || t_[j].digits > 2 || t_[j].value < 1 || t_[j].value > 12 ||
      !endsBareHour(j + 1)) {
    return std::nullopt;
  }
  ClockEnd e;
  e.hour = static_cast<int>(t_[j].value);
  e.digits = t_[j].digits;
  TimeReading r;
  r.next = j + 1;
  r.hour = alone(e);
  r.needsPart = !tonight;
  r.loose = !tonight;
  return r;
}

// Whether a bare hour ends at token i: at the end of the text, before a
// mark that ends it ("tonight 10, then bed", "tomorrow morning 7!"), or
// before a word that no number counts ("with", "and", "then", "sharp",
// "o'clock"…).
bool Reader::endsBareHour(size_t i) const {
  if (i >= t_.size())
    return true;
  const Token& t = t_[i];
  if (t.kind == TokenKind::number)
    return false;
  if (t.kind == TokenKind::word) {
    if (!t.gap)
      return false;
    static constexpr std::array<std::string_view, 16> kFree = {
        "and", "at",     "by",  "for",   "in",   "o",    "oclock", "on",
        "or",  "please", "pls", "sharp", "then", "till", "until",  "with"};
    static_assert(std::is_sorted(kFree.begin(), kFree.end()));
    if (!std::binary_search(kFree.begin(), kFree.end(), std::string_view(t.lower)))
      return false;
    // "o" only of "o'clock".
    return t.lower != "o" ||
           (i + 2 < t_.size() && glued(i + 1) && glued(i + 2) && isWord(i + 2, "clock") &&
            (isPunct(i + 1, '\'') ||
             (t_[i + 1].kind == TokenKind::other && t_[i + 1].ch == 0x2019)));
  }
  if (t.kind == TokenKind::punct && (t.ch == '-' || t.ch == 0x2013 || t.ch == 0x2014 ||
                                     t.ch == ':' || t.ch == '/' || t.ch == '%')) {
    return false;
  }
  return cleanEnd(i);
}

// A time as it goes with a part of the day (none: no part). One that does
// not say its half of the day takes the part's: morning before noon,
// afternoon and evening after it ("tomorrow morning at 6:30" is 6:30,
// "tuesday evening at 8" 20:00); noon stays.
std::optional<TimeReading> Reader::withPart(TimeReading tm, DayPart part) {
  if (part == DayPart::none)
    return tm.needsPart ? std::nullopt : std::optional<TimeReading>(tm);
  if (tm.loose) {
    // Only the hours people give the part: 5 to 11 in the morning or the
    // evening, 12 to 5 in the afternoon ("take 2 in the morning" is a
    // count, not a time).
    const int h = tm.hour % 12;
    const bool fits = part == DayPart::afternoon ? h <= 5 : h >= 5;
    if (!fits)
      return std::nullopt;
  }
  if (tm.halfWritten)
    return tm;
  int shift = 0;
  if (part == DayPart::morning && tm.hour > 12)
    shift = -12;
  else if (part != DayPart::morning && tm.hour >= 1 && tm.hour < 12)
    shift = 12;
  tm.hour += shift;
  tm.endHour = (tm.endHour + shift + 24) % 24;
  return tm;
}

// Whether a clock time read apart from a part of the day (after withPart)
// lies in it: a bare hour has taken the part's half and always does, one
// that says its own half does when it is in the morning before noon, in
// the afternoon from noon to 18:00, in the evening from 17:00, at night
// from 18:00 to 6:00.
bool Reader::agrees(const TimeReading& tm, DayPart part, bool night) {
  if (!tm.halfWritten)
    return true;
  const int h = tm.hour;
  if (night)
    return h >= 18 || h < 6;
  switch (part) {
    case DayPart::morning:
      return h < 12;
    case DayPart::afternoon:
      return h >= 12 && h < 18;
    case DayPart::evening:
      return h >= 17;
    case DayPart::none:
      break;
  }
  return true;
}

TimeReading Reader::range(const ClockEnd& a, const ClockEnd& b) {
  TimeReading r;
  r.next = b.next;
  r.hasEnd = true;
  r.minute = a.minute;
  r.endMinute = b.minute;
  auto mins = [](int h, int m) { return h * 60 + m; };
  if (a.meridiem && b.meridiem) {
    r.hour = alone(a);
    r.endHour = alone(b);
  } else if (!a.meridiem && (b.meridiem || b.colon)) {
    // The end is known; the start takes its half of the day if that puts it
    // before the end, else the other half.
    r.endHour = alone(b);
    if (a.hour > 12 || (a.colon && a.hour == 0)) {
      r.hour = a.hour;
    } else {
      bool pm = r.endHour >= 12;
      int same = a.hour % 12 + (pm ? 12 : 0);
      int other = a.hour % 12 + (pm ? 0 : 12);
      if (mins(same, a.minute) < mins(r.endHour, b.minute)) {
        r.hour = same;
      } else if (mins(other, a.minute) < mins(r.endHour, b.minute)) {
        r.hour = other;
      } else {
        r.hour = same;
      }
    }
  } else {
    // The start is known; the end is the first such hour after it.
    r.hour = alone(a);
    if (b.hour > 12 || (b.colon && b.hour == 0)) {
      r.endHour = b.hour;
    } else {
      int low = b.hour % 12;
      if (mins(low, b.minute) > mins(r.hour, a.minute)) {
        r.endHour = low;
      } else if (mins(low + 12, b.minute) > mins(r.hour, a.minute)) {
        r.endHour = low + 12;
      } else {
        r.endHour = low;
      }
    }
  }
  return r;
}

}  // namespace
}  // namespace pavisk::date_reading
