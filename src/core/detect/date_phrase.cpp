// The grammar of one date phrase: what the reader makes of the tokens at one
// place of a text, putting a day, a clock time and a part of the day
// together; and the parts of the day ("morning", "in the evening", "at
// night").
//
// The text is split into tokens (runs of letters, runs of ASCII digits, single
// other characters), each knowing whether white space precedes it, and read
// through a sliding window of tokens. At every token, from the left, the
// reader tries the phrase grammar below, and there the longest reading that
// ends cleanly (not glued to a following letter or digit, nor to "/", ":",
// "." or "," and a digit) is taken, and the reader goes on after it.
//
// The days are read in date_days.cpp and the clock times in date_clock.cpp;
// what a reading denotes (settle, and the choices for ambiguous cases) is
// worked out in date_choices.cpp; which phrases of a message make its one
// date, in date_detector.cpp. A word that stands for a day or a time or a
// part of the day (marked * below) is firm only with a word that introduces
// a date, or beside another date word (see date_detector.cpp).
//
//   phrase := day [part] [","] ["at" | "@" | "by"] time [outPart]   "friday at 4pm",
//                              "tomorrow 3-5pm", "monday morning at 8:30", "next monday by 5pm"
//           | day part h | day night h | tonight h     "tomorrow morning 7", "tonight 10": a
//                              bare hour right after its part, one of the part's hours, where
//                              nothing it may count follows ("tomorrow evening 8 people")
//           | day "," part [","] ["at" | "@" | "by"] time    "tomorrow, evening at 8"
//           | time [outPart] [[","] day [part]]             "3pm tomorrow", "at 5pm on friday",
//                                                           "at 7 in the morning"
//           | inPart [","] ["at" | "@"] time [[","] day [part]]   "in the morning at 6"
//           | day [part] | time                             "tomorrow morning"
//           | part
//   part   := inPart | morning | afternoon | evening | night (after a day)
//   inPart := "in" "the" (morning | afternoon | evening) | "at" "night"
//   outPart := [","] (inPart | morning | afternoon | evening)   (after a time)
//   day    := ["on"] ( today | tonight | tomorrow | tmrw | tmr | tmrow | 2moro | yesterday
//                    | ["the"] day after tomorrow | ["the"] day before yesterday
//                    | next week [weekday] | "this" (morning | afternoon | evening)
//                    | ["this" | "next" | "last"] weekday [[","] date]
//                    | weekday ["of"] next week | weekday week | "a" week on weekday
//                    | in N (d | day | days | w | wk | wks | week | weeks)
//                    | ["this" | "next" | "last"] weekend*
//                    | ["by"] ["the"] end of ["the"] week*
//                    | date ) ["'s"]                     "tomorrow's standup"
//   date   := month ["."] dd[th] [[","] yyyy] | ["the"] dd[th] ["of"] month [[","] yyyy]
//           | m/d | m/d/yy | m/d/yyyy | yyyy-mm-dd
//           | ["the"] ddth   (not before a noun it counts, "the 3rd floor", nor after "her",
//                          "our"…, unless a weekday stands before it: "Mon 21st")
//   time   := ["at" | "@" | "by"] clock
//           | ["from"] end ("-" | "–" | "—" | to | until | till | til) end
//   clock  := h[:mm] am/pm (also "a.m.", "p.m.", with or without a space) | h:mm
//           | h.mm am/pm | h.mm (after "at", or beside a day; not after "£", "$"…)
//           | noon* | midnight* | eod* | h (after "at", or two single digits joined by "-")
//           | h (after "by", in a phrase with a day) | h (right before its part of the day,
//             one of the part's hours: "8 in the evening", "7 morning")

#include <optional>
#include <utility>

#include "core/detect/date_reader.hpp"

namespace pavisk::date_reading {
namespace {

// Whether a part of the day said with "in the" or "at" starts at token i.
bool Reader::markedPartAt(size_t i) const {
  const auto p = dayPart(i);
  return p && p->marked;
}

// The phrase that starts at token i, where canStart holds: a firm one
// when one starts there, else a bare one.
std::optional<PhraseReading> Reader::at(size_t i) const {
  const Few<DayReading> daysHere = days(i);
  const std::optional<PartReading> p = dayPart(i);
  // Where no day and no part of the day starts, only a time can: most
  // tokens that may start a phrase are told so without more.
  if (daysHere.count == 0 && !p)
    return timeFirst(i, i, partBeforeAt(i));
  std::optional<PhraseReading> found;
  // Keeps the first reading, and a firm one over it; true once a firm one
  // is in.
  const auto take = [&found](std::optional<PhraseReading> r) {
    if (r && (!found || (r->firm && !found->firm)))
      found = std::move(r);
    return found && found->firm;
  };
  // A day first, then perhaps its part of the day and a time.
  for (const DayReading& d : daysHere) {
    if (take(afterDay(i, d)))
      return found;
  }
  // A time first, then perhaps a day.
  if (take(timeFirst(i, i, partBeforeAt(i))))
    return found;
  if (p) {
    // "in the morning at 6", "in the evening tomorrow", "in the afternoon
    // on friday at 3", "at night on friday".
    if (p->marked) {
      size_t j = p->next;
      if (isPunct(j, ','))
        ++j;
      if (take(timeFirst(i, j, p->part, p->night)))
        return found;
      for (const DayReading& d : days(j, true)) {
        if (d.tonight)
          continue;
        if (take(afterDay(i, d, p->part, p->night)))
          return found;
      }
    }
    // A part of the day on its own ("morning", "in the evening", "at
    // night"): its hour today.
    if (!found && cleanEnd(p->next)) {
      DayReading onToday = sameDay(p->next);
      onToday.tonight = p->night;
      take(build(i, p->next, onToday, nullptr, p->part, p->marked));
    }
  }
  return found;
}

// The day of `now`, for a phrase that names none.
DayReading Reader::sameDay(size_t next) const {
  DayReading d{next, today()};
  d.named = false;
  return d;
}

// "night" at i after a day ("tomorrow night", "friday night"): the day
// becomes its evening and the night after it.
bool Reader::nightAfter(size_t i, const DayReading& d) const {
  return !d.tonight && isWord(i, "night") && hasGap(i) && cleanEnd(i + 1);
}

// A day read at `first`, then perhaps its part of the day and a time.
// `before`: the part of the day said before the day ("in the evening
// tomorrow"), which then stands for the one after it; `night`: it was
// "at night".
std::optional<PhraseReading> Reader::afterDay(size_t first, const DayReading& d, DayPart before,
                                              bool night) const {
  size_t j = d.next;
  DayPart part = before;
  DayReading day = d;
  day.tonight = d.tonight || night;
  // A part of the day after a comma goes with the day only when a clock
  // time follows it ("tomorrow, evening at 8").
  bool partAfterComma = false;
  if (!d.tonight && part == DayPart::none) {
    if (const auto p = dayPart(j); p && cleanEnd(p->next)) {
      part = p->part;
      day.tonight = p->night;
      j = p->next;
    } else if (nightAfter(j, d)) {
      day.tonight = true;
      part = DayPart::evening;
      ++j;
    } else if (const auto q = isPunct(j, ',') && hasGap(j + 1) ? dayPart(j + 1) : std::nullopt;
               q && cleanEnd(q->next)) {
      part = q->part;
      day.tonight = q->night;
      j = q->next;
      partAfterComma = true;
    }
  }
  if (auto r = timeAfterDay(first, j, day, part))
    return r;
  if (partAfterComma) {
    if (auto r = timeAfterDay(first, d.next, d, DayPart::none))
      return r;
  } else if (part != DayPart::none) {
    if (auto r = build(first, j, day, nullptr, part))
      return r;
  }
  if (cleanEnd(d.next)) {
    if (auto r = build(first, d.next, d, nullptr, DayPart::none))
      return r;
  }
  return std::nullopt;
}

// The clock time after a day and its part (the token `j` on), perhaps
// after a comma and "at", "@" or "by", then perhaps its own part of the
// day or "at night".
std::optional<PhraseReading> Reader::timeAfterDay(size_t first, size_t j, const DayReading& day,
                                                  DayPart part) const {
  // A bare hour right after its part of the day or the night: "tomorrow
  // morning 7", "tonight 10".
  if (part != DayPart::none || day.tonight) {
    if (const std::optional<TimeReading> tm = hourAfterPart(j, day.tonight)) {
      if (const std::optional<TimeReading> t = withPart(*tm, part)) {
        if (auto r = build(first, t->next, day, &*t, part))
          return r;
      }
    }
  }
  size_t k = j;
  if (isPunct(k, ','))
    ++k;
  bool saidAt = false;
  if (((isWord(k, "at") || isWord(k, "by")) && hasGap(k + 1)) || isPunct(k, '@')) {
    saidAt = true;
    ++k;
  }
  std::optional<PhraseReading> found;
  for (const TimeReading& tm : times(k, saidAt)) {
    if (!cleanEnd(tm.next))
      continue;
    const PartReading after = inThePartAfter(tm.next, part);
    // A bare hour without "at" is a time with the part right after it
    // only: "tomorrow evening 8 people" counts people.
    if (tm.loose && after.next == tm.next)
      continue;
    const std::optional<TimeReading> t = withPart(tm, after.part);
    if (!t)
      continue;
    DayReading atNight = day;
    atNight.tonight = day.tonight || after.night;
    if (auto r = build(first, after.next, atNight, &*t, after.part)) {
      // A bare word for a time ("weekend noon") gives way to a firm time
      // that follows.
      if (r->firm)
        return r;
      if (!found)
        found = std::move(r);
    }
  }
  return found;
}

// A time read at `at` (the phrase starting at `first`), then perhaps "in
// the" and its part of the day (or "at night"), then perhaps a day and its
// part. `part` is the part of the day said before the time, `night`
// whether that was "at night".
std::optional<PhraseReading> Reader::timeFirst(size_t first, size_t at, DayPart part,
                                               bool night) const {
  // Most tokens start no time: told before a reading is made ready.
  const Few<TimeReading> clocks = times(at);
  if (clocks.count == 0)
    return std::nullopt;
  std::optional<PhraseReading> found;
  const auto take = [&found](std::optional<PhraseReading> r) {
    if (r && (!found || (r->firm && !found->firm)))
      found = std::move(r);
    return found && found->firm;
  };
  for (const TimeReading& tm : clocks) {
    PartReading timePart = inThePartAfter(tm.next, part);
    timePart.night = timePart.night || night;
    if (tm.loose && timePart.next == tm.next)
      continue;
    size_t j = timePart.next;
    if (isPunct(j, ','))
      ++j;
    for (const DayReading& d : days(j, true)) {
      if (!cleanEnd(d.next))
        continue;
      DayReading day = d;
      day.tonight = d.tonight || timePart.night;
      PartReading dayAndPart{d.next, timePart.part, false, false};
      if (!day.tonight) {
        if (const auto p = dayPart(d.next); p && cleanEnd(p->next)) {
          dayAndPart.next = p->next;
          day.tonight = p->night;
          if (dayAndPart.part == DayPart::none)
            dayAndPart.part = p->part;
        } else if (nightAfter(d.next, d)) {
          day.tonight = true;
          dayAndPart.next = d.next + 1;
          if (dayAndPart.part == DayPart::none)
            dayAndPart.part = DayPart::evening;
        }
      }
      const std::optional<TimeReading> t = withPart(tm, dayAndPart.part);
      if (!t)
        continue;
      if (take(build(first, dayAndPart.next, day, &*t, dayAndPart.part)))
        return found;
    }
    const std::optional<TimeReading> t = withPart(tm, timePart.part);
    if (t && !t->needsDay && cleanEnd(timePart.next)) {
      DayReading onToday = sameDay(timePart.next);
      onToday.tonight = timePart.night;
      if (take(build(first, timePart.next, onToday, &*t, timePart.part)))
        return found;
    }
  }
  return found;
}

DayPart Reader::partWord(size_t i) const {
  if (i >= t_.size() || t_[i].kind != TokenKind::word)
    return DayPart::none;
  const std::string_view w = t_[i].lower;
  if (w == "morning")
    return DayPart::morning;
  if (w == "afternoon")
    return DayPart::afternoon;
  if (w == "evening")
    return DayPart::evening;
  return DayPart::none;
}

// "morning", "afternoon", "evening", also after "in the", and "at night".
std::optional<Reader::PartReading> Reader::dayPart(size_t i) const {
  if (i >= t_.size() || t_[i].kind != TokenKind::word)
    return std::nullopt;
  size_t j = i;
  bool inThe = false;
  if (isWord(j, "in") && hasGap(j + 1) && isWord(j + 1, "the") && hasGap(j + 2)) {
    j += 2;
    inThe = true;
  } else if (isWord(j, "at") && hasGap(j + 1) && isWord(j + 1, "night")) {
    return PartReading{j + 2, DayPart::evening, true, true};
  }
  const DayPart part = partWord(j);
  if (part == DayPart::none)
    return std::nullopt;
  return PartReading{j + 1, part, inThe, false};
}

// Whether a word that may start a part of the day ("in", "at", "morning"…)
// stands at i, perhaps after a comma: a quick test before inThePartAfter.
bool Reader::partMayFollow(size_t i) const {
  const size_t j = isPunct(i, ',') ? i + 1 : i;
  return j < t_.size() && t_[j].kind == TokenKind::word && t_[j].opens;
}

// After a time: its part of the day at `i`, perhaps after a comma ("at 8
// evening", "8 in the evening", "at 8, in the evening", "at 2 at night")
// when it ends cleanly, taking its part where `part` is none; else
// nothing read at `i`.
Reader::PartReading Reader::inThePartAfter(size_t i, DayPart part) const {
  const size_t j = isPunct(i, ',') ? i + 1 : i;
  if (const auto p = dayPart(j); p && hasGap(j) && cleanEnd(p->next))
    return {p->next, part == DayPart::none ? p->part : part, p->marked, p->night};
  return {i, part, false, false};
}

// The part word right before the "at" or "@" at `i` ("evening at 6:30pm",
// "morning, at 6"): the time goes with it, though the word may as well
// name the thing and stays out of the phrase.
DayPart Reader::partBeforeAt(size_t i) const {
  if (i == 0 || !(isWord(i, "at") || isPunct(i, '@')))
    return DayPart::none;
  size_t k = i - 1;
  if (isPunct(k, ',') && k > 0)
    --k;
  return partWord(k);
}

// The phrase from token `first` up to `next`: its date (settle) and what
// it was made of. `partMarked`: its part of the day was said with "in
// the" or "at" ("in the morning", "at night").
std::optional<PhraseReading> Reader::build(size_t first, size_t next, const DayReading& day,
                                           const TimeReading* tm, DayPart part,
                                           bool partMarked) const {
  // Firm when one of its date words is (PhraseReading::firm), or when two
  // of them stand side by side.
  const bool hasPart = part != DayPart::none || day.tonight;
  const int words = int{day.named} + int{tm != nullptr} + int{hasPart};
  const bool firm =
      (day.named && !day.bare) || (tm && !tm->bare) || (hasPart && partMarked) || words >= 2;
  if (!firm && !wantStandIn_)
    return std::nullopt;
  PhraseReading reading;
  reading.firm = firm;
  std::optional<DetectedDate> date = settle(day, tm, part);
  if (!date)
    return std::nullopt;
  reading.date = std::move(*date);
  reading.date.range = {t_[first].start, t_[next - 1].end - t_[first].start};
  reading.next = next;
  reading.day = day;
  if (tm)
    reading.clock = *tm;
  reading.part = part;
  return reading;
}

}  // namespace
}  // namespace pavisk::date_reading
