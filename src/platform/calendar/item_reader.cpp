/*
 * Turns the components of a parsed calendar file into reminder and event items. readItems drives
 * the work: groupByUid gathers the components that share a UID, and each group goes to
 * readReminder or readEvent according to the kind of its master. A time is first read as a TimeRef
 * (wall clock and zone) and then made an instant, with the caller's floating zone standing in
 * where the value names none. For an event the start comes first, then the recurrence, then the
 * overrides, because exceptions are interpreted through the series' start and zone. Failures
 * travel back as an absent result plus an error text, and readItems drops the items concerned
 * while keeping the others.
 */
#include "platform/calendar/item_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace pavisk::calendar_detail {
namespace {

using ics::Component;
using ics::Property;
using ics::TimeRef;
using ics::WallTime;

// A missing property and an unreadable one both come back absent, so a caller that must tell them
// apart has to look the property up itself.
std::optional<Date> instantOf(const Component& calendar, const Component& c, std::string_view name,
                              const ics::Zone* floating) {
  if (const Property* p = c.find(name)) {
    if (std::optional<TimeRef> t = ics::readTime(*p, calendar)) {
      return ics::toInstant(*t, floating);
    }
  }
  return std::nullopt;
}

// A DURATION value ("P2W", "-PT15M", "P1DT2H30M"): its sign, its whole days
// (a week is seven) and its seconds. Absent when it is not one, or when it is
// longer than any calendar can use (a thousand years; files carry such values
// to test readers), so that nothing computed from it overflows: an event
// never ends before it starts because its length wrapped around.
struct DurationParts {
  // Kept apart from the two amounts, which stay non-negative, so that a caller can apply it to the
  // days and to the seconds separately.
  int sign = 1;
  int64_t days = 0;
  int64_t seconds = 0;
};

// Walks the text once, number then unit: "P1DT2H30M" gives sign 1, 1 day and 2 * 3600 + 30 * 60 =
// 9000 seconds.
std::optional<DurationParts> readDuration(std::string_view text) {
  // 31,622,400,000 seconds, which is 366,000 days: a day count that passes still fits an int where
  // callers narrow it. The first factor is 64-bit because the product does not fit in 32.
  constexpr int64_t kMostSeconds = int64_t{1000} * 366 * 86400;
  DurationParts d;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    d.sign = text[i] == '-' ? -1 : 1;
    ++i;
  }
  if (i >= text.size() || (text[i] != 'P' && text[i] != 'p')) {
    return std::nullopt;
  }
  ++i;
  bool inTime = false;
  bool any = false;
  std::string_view order = "WDHMS";  // each unit once, in this order
  // Index in `order` of the first unit still allowed. Searching from here refuses repeats and
  // wrong order: after the D of "P1D2W" it is 2, so the W at index 0 is not found.
  size_t next = 0;
  while (i < text.size()) {
    if (text[i] == 'T' || text[i] == 't') {
      if (inTime) {
        return std::nullopt;
      }
      inTime = true;
      // Skips W and D, leaving H, M and S as the units that may follow the T.
      next = 2;
      ++i;
      continue;
    }
    int64_t n = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // At most twelve digits, so that even a count of weeks turned into seconds (below 10^12 *
      // 604,800) fits in 64 bits before the limit below is tested.
      if (++digits > 12) {
        return std::nullopt;
      }
      n = n * 10 + (text[i] - '0');
      ++i;
    }
    // Refuses a unit without a number ("PD") and a number without a unit ("P15").
    if (digits == 0 || i >= text.size()) {
      return std::nullopt;
    }
    char unit = static_cast<char>(text[i] >= 'a' ? text[i] - 'a' + 'A' : text[i]);
    size_t at = order.find(unit, next);
    // Indexes 2 and up are the time units. "P5M" is refused here, since its M stands before any T
    // and would otherwise count as five minutes.
    if (at == std::string_view::npos || (inTime != (at >= 2))) {
      return std::nullopt;
    }
    next = at + 1;
    ++i;
    any = true;
    switch (unit) {
      case 'W':
        d.days += n * 7;
        break;
      case 'D':
        d.days += n;
        break;
      case 'H':
        d.seconds += n * 3600;
        break;
      case 'M':
        d.seconds += n * 60;
        break;
      default:
        d.seconds += n;
        break;
    }
    // Tested after each unit, not once at the end, so the running totals are small again before
    // the next amount is added.
    if (d.days * 86400 + d.seconds > kMostSeconds) {
      return std::nullopt;
    }
  }
  // "P" and "PT" name no amount and are not read as a duration of zero.
  if (!any) {
    return std::nullopt;
  }
  return d;
}

// Counts a day as exactly 86,400 seconds: "-PT15M" gives -900 and "P1D" gives 86400. Code that
// must move a date on the wall takes the parts from readDuration instead.
std::optional<double> durationSeconds(std::string_view text) {
  std::optional<DurationParts> d = readDuration(text);
  if (!d) {
    return std::nullopt;
  }
  return static_cast<double>(d->sign * (d->days * 86400 + d->seconds));
}

// The duration is needed for alarms set relative to the event's end; readAlarm turns those into
// offsets from the start.
std::vector<CalendarAlarm> readAlarms(const Component& calendar, const Component& c, bool isEvent,
                                      double eventDuration) {
  std::vector<CalendarAlarm> out;
  for (const Component& child : c.children) {
    if (child.name == "VALARM") {
      out.push_back(readAlarm(calendar, child, isEvent, eventDuration));
    }
  }
  return out;
}

// Fills the caller's fields by reference, so reminders, masters and overrides share it. The last
// two arguments have the same type and the modification date comes first: swapping them would
// still compile.
bool readCommon(const Component& calendar, const Component& c, const ics::Zone* floating,
                std::string& title, std::optional<std::string>& url,
                std::optional<std::string>& notes, std::optional<Date>& lastModified,
                std::optional<Date>& created) {
  // A missing SUMMARY becomes an empty title, while missing notes stay absent.
  title = textOf(c, "SUMMARY").value_or("");
  if (const Property* p = c.find("URL")) {
    url = urlValue(p->value);
  }
  notes = textOf(c, "DESCRIPTION");
  lastModified = instantOf(calendar, c, "LAST-MODIFIED", floating);
  created = instantOf(calendar, c, "CREATED", floating);
  // Some programs (khal) write no CREATED line. The stamp every component
  // carries is when its information was last written: for a file nobody
  // edited since, when the item was made, and never older than that.
  if (!created)
    created = instantOf(calendar, c, "DTSTAMP", floating);
  return true;
}

// Fails just for an unreadable due time. A reminder without one is valid and leaves dueInstant
// absent.
std::optional<ParsedItem> readReminder(const Component& calendar, const Component& todo,
                                       const ics::Zone* floating, std::string* error) {
  ParsedItem item;
  // Makes the item's record a reminder before anything is written to it; `r` refers into the item,
  // so the record must not be replaced while it is in use.
  ReminderRecord& r = item.record.emplace<ReminderRecord>();
  readCommon(calendar, todo, floating, r.title, r.url, r.notes, r.lastModified, r.creationDate);
  std::string dueProblem;
  std::optional<TimeRef> due = readDueTime(calendar, todo, &dueProblem);
  // An absent `due` can mean "none given" or "unreadable"; the text tells which.
  if (!dueProblem.empty()) {
    *error = dueProblem;
    return std::nullopt;
  }
  if (due) {
    r.dueDateComponents = dueComponents(*due);
    // Read with the file's own zone definition when the TZID is not an IANA id.
    item.dueInstant = ics::toInstant(*due, floating);
  }
  if (const Property* p = todo.find("PRIORITY")) {
    // Text that is no number gives 0, the standard's value for an undefined priority.
    r.priority = std::atoi(p->value.c_str());
  }
  std::string status = todo.find("STATUS") ? ics::upperAscii(todo.find("STATUS")->value) : "";
  std::optional<Date> completedAt = instantOf(calendar, todo, "COMPLETED", floating);
  // A STATUS outranks the COMPLETED date: with NEEDS-ACTION and a COMPLETED line the reminder is
  // not marked done, though its completion date is still kept below. The date decides when there
  // is no STATUS or an empty one.
  if (status == "COMPLETED" || status == "CANCELLED") {
    r.completed = true;
  } else if (status.empty()) {
    r.completed = completedAt.has_value();
  }
  r.completionDate = completedAt;
  r.alarms = readAlarms(calendar, todo, false, 0);
  r.hasRecurrenceRules = std::any_of(todo.properties.begin(), todo.properties.end(),
                                     [](const Property& p) { return isRecurrenceRule(p); });
  return item;
}

// An exception's time (EXDATE, RECURRENCE-ID) as the series means it, as
// other programs write them: a floating value in the series' own zone; for an
// all-day series, the day a timed value names (a UTC midnight its own date,
// else the date it falls on in the floating zone).
Date seriesInstant(const TimeRef& t, const ParsedItem& series, const ics::Zone* floating) {
  // In an all-day series, 20240310T000000Z means 10 March. Converting it to a zone west of UTC
  // first would give 9 March and miss the occurrence.
  if (series.startWall.isDate && !t.wall.isDate) {
    WallTime day = t.wall;
    if (!(t.wall.isUtc && t.wall.hour == 0 && t.wall.minute == 0 && t.wall.second == 0)) {
      day = ics::fromInstant(ics::toInstant(t, floating), floating, true);
    }
    // Drops the clock time and marks the value as a date, so the result is the instant an all-day
    // value for that day would give.
    day = WallTime{day.year, day.month, day.day, 0, 0, 0, true, false};
    return ics::toInstant(day, nullptr, floating);
  }
  // With a series at 09:00 in its own zone, an exception written as a plain 09:00 must name the
  // same instant. Read in the floating zone it would match no occurrence whenever the two zones
  // differ.
  if (!t.wall.isDate && !t.wall.isUtc && t.zone == nullptr && series.zone != nullptr) {
    return ics::toInstant(t.wall, series.zone, floating);
  }
  return ics::toInstant(t, floating);
}

// One integer per day that sorts in date order: 10 March 2024 becomes 20240310.
int dayKey(const WallTime& w) {
  return w.year * 10000 + w.month * 100 + w.day;
}

// An override of one occurrence (a VEVENT with RECURRENCE-ID); absent when its
// dates cannot be read.
std::optional<EventRecord> readOverride(const Component& calendar, const Component& o,
                                        const ParsedItem& series, const ics::Zone* floating) {
  const Property* rid = o.find("RECURRENCE-ID");
  std::optional<TimeRef> ridTime = rid ? ics::readTime(*rid, calendar) : std::nullopt;
  // Without a readable RECURRENCE-ID there is no telling which occurrence is replaced. readEvent
  // skips such an override and keeps the series.
  if (!ridTime) {
    return std::nullopt;
  }
  EventRecord occ;
  readCommon(calendar, o, floating, occ.title, occ.url, occ.notes, occ.lastModified,
             occ.creationDate);
  // The reason is dropped, because an unreadable override does not make the item fail.
  std::string ignored;
  std::optional<EventTimes> ot = readEventTimes(calendar, o, floating, &ignored);
  if (!ot) {
    return std::nullopt;
  }
  occ.startDate = ot->start;
  occ.endDate = ot->end;
  occ.allDay = ot->allDay;
  occ.timeZone = ot->zoneName;
  occ.location = textOf(o, "LOCATION");
  // Uses the override's own length, which may differ from the series', for alarms tied to its end.
  occ.alarms = readAlarms(calendar, o, true, ot->durationSeconds);
  // Taken from the series, so the master's recurrence must have been read before its overrides.
  occ.recurrenceRules = series.event().recurrenceRules;
  occ.hasRecurrenceRules = series.repeating;
  // The start the series had planned, not the new one: an occurrence moved from 09:00 to 10:30 has
  // 09:00 here and 10:30 in startDate.
  occ.occurrenceDate = seriesInstant(*ridTime, series, floating);
  if (!occ.creationDate) {
    occ.creationDate = series.event().creationDate;
  }
  return occ;
}

// The series' rules and extra and excluded dates.
bool readRecurrence(const Component& calendar, const Component& master, const ics::Zone* floating,
                    ParsedItem& item, std::string* error) {
  EventRecord& e = item.event();
  for (const Property* p : master.findAll("RRULE")) {
    if (!isRecurrenceRule(*p)) {
      continue;  // an empty rule ("RRULE:", some exports have it): a single event
    }
    // The record keeps the rule as it was written; the copy without spaces goes to the parser
    // alone.
    e.recurrenceRules.push_back(p->value);
    // Some programs write spaces after the commas of a list ("MO, TU").
    std::string text = p->value;
    std::erase(text, ' ');
    std::optional<RecurrenceRule> rule = parseRecurrenceRule(text, error);
    // One unreadable rule fails the whole event, so a series is not returned with part of its
    // rules.
    if (!rule) {
      return false;
    }
    item.rules.push_back(SeriesRule{p->value, std::move(*rule), std::nullopt});
  }
  // This already takes the start of each period. The loop below goes over the same properties
  // again to record how long the periods last.
  item.rdates = readTimeList(calendar, master, "RDATE", floating);
  for (const Property* p : master.findAll("RDATE")) {
    if (ics::upperAscii(p->parameter("VALUE").value_or("")) != "PERIOD") {
      continue;
    }
    std::string_view v = p->value;
    while (!v.empty()) {
      size_t comma = v.find(',');
      std::string_view period = v.substr(0, comma);
      size_t slash = period.find('/');
      if (slash != std::string_view::npos) {
        std::string_view end = period.substr(slash + 1);
        std::optional<TimeRef> s = ics::readTimeText(period.substr(0, slash), *p, calendar);
        // A period ends with a time or with a duration, and a duration is recognised by its P.
        std::optional<TimeRef> e = end.find('P') == std::string_view::npos
                                       ? ics::readTimeText(end, *p, calendar)
                                       : std::nullopt;
        // "20240310T090000Z/20240310T100000Z" gives 3600 and "20240310T090000Z/PT1H30M" gives
        // 5400. An end that is neither leaves the length absent.
        std::optional<double> length =
            e && s ? std::optional<double>(
                         ics::toInstant(*e, floating).secondsSince(ics::toInstant(*s, floating)))
                   : durationSeconds(end);
        // A period with an unreadable or negative length gets no entry here, but its start remains
        // among the rdates.
        if (s && length && *length >= 0) {
          item.periodLengths.emplace_back(ics::toInstant(*s, floating), *length);
        }
      }
      if (comma == std::string_view::npos) {
        break;
      }
      v.remove_prefix(comma + 1);
    }
  }
  std::sort(item.periodLengths.begin(), item.periodLengths.end());
  for (const TimeRef& t : readTimeRefs(calendar, master, "EXDATE")) {
    // Depends on startWall, which readEvent sets before calling. A date in a timed series names no
    // single instant, so it is kept as a day key rather than as midnight, which would match no
    // 09:00 occurrence.
    if (t.wall.isDate && !item.startWall.isDate) {
      item.excludedDays.push_back(dayKey(t.wall));  // the whole day of a timed series
    } else {
      item.exdates.push_back(seriesInstant(t, item, floating));
    }
  }
  // The properties may list dates in any order; the item holds these lists ascending, with
  // duplicates kept.
  std::sort(item.rdates.begin(), item.rdates.end());
  std::sort(item.exdates.begin(), item.exdates.end());
  std::sort(item.excludedDays.begin(), item.excludedDays.end());
  // Extra dates alone make an event repeating, so hasRecurrenceRules can be true while
  // recurrenceRules is empty. Exclusions alone do not.
  item.repeating = !item.rules.empty() || !item.rdates.empty();
  e.hasRecurrenceRules = item.repeating;
  return true;
}

// An unreadable time or rule of the master fails the item, while an unreadable override is
// skipped.
std::optional<ParsedItem> readEvent(const Component& calendar, const Component& master,
                                    const std::vector<const Component*>& overrides,
                                    const ics::Zone* floating, std::string* error) {
  ParsedItem item;
  EventRecord& e = item.event();
  readCommon(calendar, master, floating, e.title, e.url, e.notes, e.lastModified, e.creationDate);
  std::optional<EventTimes> times = readEventTimes(calendar, master, floating, error);
  if (!times) {
    return std::nullopt;
  }
  e.startDate = times->start;
  e.endDate = times->end;
  e.allDay = times->allDay;
  e.timeZone = times->zoneName;
  std::optional<std::string> location = textOf(master, "LOCATION");
  e.location = location;
  e.alarms = readAlarms(calendar, master, true, times->durationSeconds);
  // Set before readRecurrence and readOverride run: both interpret exceptions through this start
  // and the zone below.
  item.startWall = times->startRef.wall;
  item.zone = times->allDay ? nullptr : times->startRef.zone;
  // groupByUid has then taken the first override as master and removed it from the list. A lone
  // override is a single event; with two, one is left in `overrides` and the item counts as
  // repeating.
  if (master.find("RECURRENCE-ID") != nullptr) {
    // Only overrides in the file (the series lives elsewhere): each is an
    // occurrence of its own; a rule they carry is the series', not theirs.
    item.repeating = !overrides.empty();
    e.hasRecurrenceRules = item.repeating;
  } else if (!readRecurrence(calendar, master, floating, item, error)) {
    return std::nullopt;
  }
  if (item.repeating && item.zone != nullptr) {
    item.zoneOwner = times->startRef.zoneOwner;
  }
  item.durationSeconds = times->durationSeconds;
  item.durationDays = times->durationDays;
  for (const Component* o : overrides) {
    if (std::optional<EventRecord> occ = readOverride(calendar, *o, item, floating)) {
      // Not null here: readOverride returns nothing for a component without this property.
      const Property* rid = o->find("RECURRENCE-ID");
      if (ics::upperAscii(rid->parameter("RANGE").value_or("")) == "THISANDFUTURE") {
        Date from = *occ->occurrenceDate;
        // Keeps the shift from the planned start and the new length. An occurrence moved from
        // 09:00 to 10:30 that lasts an hour gives 5400 and 3600. The record is copied because the
        // line after this block moves it away.
        item.futureOverrides.push_back(
            ParsedItem::FutureOverride{from, *occ, occ->startDate.secondsSince(from),
                                       occ->endDate.secondsSince(occ->startDate)});
      }
      item.overrides.push_back(std::move(*occ));
      // Read back from the stored override, since `occ` has just been moved from.
      item.overrideDates.push_back(*item.overrides.back().occurrenceDate);
    }
  }
  // Sorted by itself while `overrides` stays in file order, so an index in one list does not fit
  // the other.
  std::sort(item.overrideDates.begin(), item.overrideDates.end());
  std::sort(item.futureOverrides.begin(), item.futureOverrides.end(),
            [](const auto& a, const auto& b) { return a.from < b.from; });
  return item;
}

// The VTODO and VEVENT components of one UID: the master (the first without
// RECURRENCE-ID, else the first of all) and the overrides.
struct UidGroup {
  std::string uid;
  // Points into the calendar's children, as the overrides do, so a group is valid while that
  // component stays in place and unchanged.
  const Component* master = nullptr;
  std::vector<const Component*> overrides;
};

// The file's items by UID, in the file's order.
std::vector<UidGroup> groupByUid(const Component& calendar, const std::string& fileStem) {
  // The map sorts by UID; this list remembers the order in which the UIDs first appeared.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const Component*>> groups;
  const std::vector<std::string> uids = itemUids(calendar, fileStem);
  for (size_t i = 0; i < calendar.children.size(); ++i) {
    const Component& child = calendar.children[i];
    if (child.name != "VTODO" && child.name != "VEVENT") {
      continue;
    }
    // itemUids returns one entry per child, so the same index serves both lists.
    const std::string& key = uids[i];
    if (!groups.contains(key)) {
      order.push_back(key);
    }
    groups[key].push_back(&child);
  }
  std::vector<UidGroup> out;
  for (const std::string& uid : order) {
    UidGroup g;
    g.uid = uid;
    for (const Component* c : groups[uid]) {
      if (c->find("RECURRENCE-ID") != nullptr) {
        // On equal revisions the later component wins: with sequences 2, 3 and 3 the third becomes
        // the master.
        g.overrides.push_back(c);
      } else if (g.master == nullptr || supersedes(*c, *g.master)) {
        g.master = c;  // of several revisions, the newest
      }
    }
    if (g.master == nullptr) {  // only overrides: read the first as the item
      // Each group has at least one component, so without a master the overrides cannot be empty.
      g.master = g.overrides.front();
      g.overrides.erase(g.overrides.begin());
    }
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace

// A value of nothing but spaces and tabs does not count as a rule, both for reminders and for
// events.
bool isRecurrenceRule(const Property& p) {
  return p.name == "RRULE" && p.value.find_first_not_of(" \t") != std::string::npos;
}

// Percent-encodes control characters and leaves the rest alone: a line feed becomes "%0A", so the
// result holds no line breaks. Bytes of 0x80 and up, as in UTF-8 text, pass unchanged.
std::optional<std::string> urlValue(const std::optional<std::string>& url) {
  if (!url) {
    return std::nullopt;
  }
  std::string out;
  for (char ch : *url) {
    // Where char is signed, bytes of 0x80 and up would be negative and pass for control characters
    // in the test below.
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// Absent means there is no such property; a property with an empty value gives an empty string.
std::optional<std::string> textOf(const Component& c, std::string_view name) {
  if (const Property* p = c.find(name)) {
    return ics::unescapeText(p->value);
  }
  return std::nullopt;
}

// An alarm whose trigger is missing or unreadable is still returned, with neither time filled in
// from it.
CalendarAlarm readAlarm(const Component& calendar, const Component& alarm, bool isEvent,
                        double eventDuration) {
  CalendarAlarm a;
  if (const Property* trigger = alarm.find("TRIGGER")) {
    std::optional<std::string> valueType = trigger->parameter("VALUE");
    // A trigger that reads as a date and time counts as absolute even without the VALUE parameter;
    // otherwise it would be tried as a duration and lost.
    bool absolute = (valueType && ics::upperAscii(*valueType) == "DATE-TIME") ||
                    ics::parseWallTime(trigger->value).has_value();
    if (absolute) {
      if (std::optional<TimeRef> t = ics::readTime(*trigger, calendar)) {
        // The standard requires UTC for absolute triggers, so a value without a zone is read as
        // UTC and not in the user's zone.
        a.absoluteDate = ics::toInstant(*t, ics::utcZone());
      }
    } else if (std::optional<double> secs = durationSeconds(trigger->value)) {
      a.relativeOffset = *secs;
      std::optional<std::string> related = trigger->parameter("RELATED");
      if (isEvent && related && ics::upperAscii(*related) == "END") {
        // Offsets count from the start: 15 minutes before the end of a one-hour event is -900 +
        // 3600 = 2700. Reminders do not get here, as they have no duration to add.
        a.relativeOffset += eventDuration;
      }
    }
  }
  if (const Property* p = alarm.find(kProximityProperty)) {
    std::string v = ics::upperAscii(p->value);
    a.proximity = v == "ENTER"   ? AlarmProximity::enter
                  : v == "LEAVE" ? AlarmProximity::leave
                                 : AlarmProximity::none;
  }
  return a;
}

WallTime dueWallTime(const DueDateComponents& due) {
  WallTime w;
  w.year = due.year;
  w.month = due.month;
  w.day = due.day;
  // The hour decides between a date and a time; without it any minute or second is ignored.
  if (!due.hour) {
    w.isDate = true;
  } else {
    w.hour = *due.hour;
    w.minute = due.minute.value_or(0);
    w.second = due.second.value_or(0);
  }
  return w;
}

// Has three outcomes: a time, nothing with `error` untouched (no due date), or nothing with
// `error` set (unreadable). The caller must pass in an empty string to tell the last two apart.
std::optional<TimeRef> readDueTime(const Component& calendar, const Component& todo,
                                   std::string* error) {
  if (const Property* p = todo.find("DUE")) {
    std::optional<TimeRef> t = ics::readTime(*p, calendar);
    if (!t) {
      *error = "unreadable DUE \"" + p->value + "\"";
    }
    return t;
  }
  // Without DUE, a start and a duration name the due time.
  const Property* start = todo.find("DTSTART");
  const Property* length = todo.find("DURATION");
  if (start == nullptr || length == nullptr) {
    return std::nullopt;
  }
  std::optional<TimeRef> t = ics::readTime(*start, calendar);
  std::optional<DurationParts> d = readDuration(length->value);
  if (!t || !d) {
    *error = "unreadable DTSTART \"" + start->value + "\" or DURATION \"" + length->value + "\"";
    return std::nullopt;
  }
  // Days and weeks move the date on the wall; hours, minutes and seconds are
  // exact, so they cross a clock change as elapsed time.
  t->wall = ics::addDays(t->wall, d->sign * static_cast<int>(d->days));
  double seconds = d->sign * static_cast<double>(d->seconds);
  // A start that is just a date has no clock to move, so it takes the days and ignores the time
  // part.
  if (seconds != 0 && !t->wall.isDate) {
    // A floating start is calculated in UTC, which has no clock changes, so this is plain wall
    // arithmetic: 10 March 09:00 plus "P1DT2H" is 11 March 11:00.
    const ics::Zone* zone = t->wall.isUtc || t->zone == nullptr ? ics::utcZone() : t->zone;
    bool isUtc = t->wall.isUtc;
    t->wall = ics::fromInstant(ics::toInstant(t->wall, zone, zone).adding(seconds), zone);
    // Puts back the form the start was written in; a floating start calculated through UTC must
    // stay floating.
    t->wall.isUtc = isUtc;
  }
  return t;
}

std::optional<DueDateComponents> readDue(const Component& calendar, const Component& todo,
                                         std::string* error) {
  std::optional<TimeRef> t = readDueTime(calendar, todo, error);
  if (!t) {
    return std::nullopt;
  }
  return dueComponents(*t);
}

DueDateComponents dueComponents(const TimeRef& due) {
  DueDateComponents d;
  d.year = due.wall.year;
  d.month = due.wall.month;
  d.day = due.wall.day;
  if (!due.wall.isDate) {
    d.hour = due.wall.hour;
    d.minute = due.wall.minute;
    // Whole minutes leave the second absent, and dueWallTime reads an absent second as 0, so the
    // time survives the round trip.
    if (due.wall.second != 0) {
      d.second = due.wall.second;
    }
    if (due.zone != nullptr) {
      d.timeZone = due.zoneName;
    }
  }
  return d;
}

// Needs a readable DTSTART. The end comes from DTEND if there is one, then from DURATION, then
// from a default.
std::optional<EventTimes> readEventTimes(const Component& calendar, const Component& c,
                                         const ics::Zone* floating, std::string* error) {
  const Property* ds = c.find("DTSTART");
  if (ds == nullptr) {
    *error = "VEVENT without DTSTART";
    return std::nullopt;
  }
  std::optional<TimeRef> start = ics::readTime(*ds, calendar);
  if (!start) {
    *error = "unreadable DTSTART \"" + ds->value + "\"";
    return std::nullopt;
  }
  EventTimes t;
  t.startRef = *start;
  t.allDay = start->wall.isDate;
  t.start = ics::toInstant(*start, floating);
  if (!t.allDay && start->zone != nullptr) {
    t.zoneName = start->zoneName;
  }
  if (const Property* de = c.find("DTEND")) {
    std::optional<TimeRef> end = ics::readTime(*de, calendar);
    if (!end) {
      *error = "unreadable DTEND \"" + de->value + "\"";
      return std::nullopt;
    }
    if (t.allDay) {
      WallTime endDate = end->wall;
      // The start decides the form: if it is a date, a timed DTEND counts for its day alone.
      endDate.isDate = true;
      t.end = ics::toInstant(endDate, nullptr, floating);
      if (t.end <= t.start) {
        // An end on the start day: one day, as calendar programs show it.
        t.end = ics::toInstant(ics::addDays(start->wall, 1), nullptr, floating);
      }
    } else if (start->zone == nullptr && !start->wall.isUtc) {
      // A floating start: the end's wall time is read the same way, or a
      // zoned end could come before the start.
      WallTime endWall = end->wall;
      // Drops a UTC mark as well: a floating start at 09:00 with an end of 10:00 UTC becomes a
      // one-hour event in any reader's zone.
      endWall.isUtc = false;
      t.end = ics::toInstant(endWall, nullptr, floating);
    } else if (end->zone == nullptr && !end->wall.isUtc) {
      // A floating end of a zoned start: its wall time is in the start's
      // zone, or the event's length would depend on the reader's zone.
      WallTime endWall = end->wall;
      endWall.isUtc = start->wall.isUtc;
      t.end = ics::toInstant(endWall, start->wall.isUtc ? ics::utcZone() : start->zone, floating);
    } else {
      t.end = ics::toInstant(*end, floating);
    }
  } else if (const Property* du = c.find("DURATION")) {
    std::optional<double> secs = durationSeconds(du->value);
    if (!secs) {
      *error = "unreadable DURATION \"" + du->value + "\"";
      return std::nullopt;
    }
    if (t.allDay) {
      // Whole days are added on the wall and the remainder is cut off: 36 hours gives one day.
      // Adding seconds instead would miss midnight across a clock change.
      t.end = ics::toInstant(ics::addDays(start->wall, static_cast<int>(*secs / 86400)), nullptr,
                             floating);
    } else {
      t.end = t.start.adding(*secs);
    }
  } else {
    // With neither end nor duration, an all-day event lasts its one day and a timed event has no
    // length.
    t.end = t.allDay ? ics::toInstant(ics::addDays(start->wall, 1), nullptr, floating) : t.start;
  }
  t.durationSeconds = t.end.secondsSince(t.start);
  // Rounded because a day with a clock change has 23 or 25 hours: 82800 / 86400 is 0.96 and must
  // still count as 1.
  t.durationDays = static_cast<int>(std::lround(t.durationSeconds / 86400.0));
  return t;
}

// Reads each property of that name and each value in its comma-separated list. Unreadable values
// are skipped without an error.
std::vector<TimeRef> readTimeRefs(const Component& calendar, const Component& c,
                                  std::string_view name) {
  std::vector<TimeRef> out;
  for (const Property* p : c.findAll(name)) {
    std::string_view v = p->value;
    while (!v.empty()) {
      size_t comma = v.find(',');
      // Without a comma the position is npos, and substr then takes all that is left; the same
      // holds for the slash below.
      std::string_view item = v.substr(0, comma);
      size_t slash = item.find('/');  // a PERIOD: its start
      if (std::optional<TimeRef> t = ics::readTimeText(item.substr(0, slash), *p, calendar)) {
        out.push_back(std::move(*t));
      }
      if (comma == std::string_view::npos) {
        break;
      }
      v.remove_prefix(comma + 1);
    }
  }
  return out;
}

// Reads each value in its own zone, or in `floating` if it has none. Exclusions do not come this
// way, because they need the series' zone (see seriesInstant).
std::vector<Date> readTimeList(const Component& calendar, const Component& c, std::string_view name,
                               const ics::Zone* floating) {
  std::vector<Date> out;
  for (const TimeRef& t : readTimeRefs(calendar, c, name)) {
    out.push_back(ics::toInstant(t, floating));
  }
  return out;
}

std::optional<Date> dueInstant(const DueDateComponents& due, const ics::Zone* floatingZone) {
  if (due.year < 1 || due.month < 1 || due.month > 12 || due.day < 1 || due.day > 31) {
    return std::nullopt;
  }
  const ics::Zone* zone = nullptr;
  // The zone matters for a timed value alone; a date is read in the floating zone even if a zone
  // is named.
  if (due.hour && due.timeZone) {
    zone = ics::zoneNamed(*due.timeZone);
  }
  return ics::toInstant(dueWallTime(due), zone, floatingZone);
}

// The result runs parallel to the children, with an empty string for those that are neither VTODO
// nor VEVENT. UIDs found in the file are collected first, so that an invented one cannot clash
// with one further down.
std::vector<std::string> itemUids(const Component& calendar, const std::string& fileStem) {
  std::vector<std::string> out(calendar.children.size());
  std::set<std::string> taken;
  bool anyWithout = false;
  for (size_t i = 0; i < calendar.children.size(); ++i) {
    const Component& child = calendar.children[i];
    if (child.name != "VTODO" && child.name != "VEVENT") {
      continue;
    }
    if (const Property* uid = child.find("UID"); uid != nullptr && !uid->value.empty()) {
      out[i] = uid->value;
      taken.insert(uid->value);
    } else {
      anyWithout = true;
    }
  }
  if (!anyWithout) {
    return out;
  }
  bool stemGiven = false;
  size_t position = 0;
  for (size_t i = 0; i < calendar.children.size(); ++i) {
    const Component& child = calendar.children[i];
    if (child.name != "VTODO" && child.name != "VEVENT") {
      continue;
    }
    // Counts the items that have a UID too. In a file "tasks" whose second and third items lack
    // one, the second is named "tasks" and the third "tasks#3". Such names depend on the order of
    // the items.
    ++position;
    if (!out[i].empty()) {
      continue;
    }
    std::string key = fileStem;
    if (stemGiven || taken.contains(key)) {
      key = fileStem + "#" + std::to_string(position);
      // If the file itself uses "tasks#3" as a UID, the name grows to "tasks#3#3", and so on until
      // it is free.
      while (taken.contains(key)) {
        key += "#" + std::to_string(position);
      }
    }
    stemGiven = stemGiven || key == fileStem;
    taken.insert(key);
    out[i] = std::move(key);
  }
  return out;
}

// A returned list does not mean all went well: `error` is also set when some items were left out,
// so callers should look at both.
std::optional<std::vector<ParsedItem>> readItems(const Component& calendar,
                                                 const ics::Zone* floatingZone,
                                                 const std::string& fileStem, std::string* error) {
  std::vector<UidGroup> groups = groupByUid(calendar, fileStem);
  if (groups.empty()) {
    *error = "no VTODO or VEVENT";
    return std::nullopt;
  }
  std::vector<ParsedItem> items;
  size_t unreadable = 0;
  for (const UidGroup& g : groups) {
    std::string problem;
    // The master's kind decides for the whole group; overrides are passed on for events alone.
    std::optional<ParsedItem> item =
        g.master->name == "VTODO"
            ? readReminder(calendar, *g.master, floatingZone, &problem)
            : readEvent(calendar, *g.master, g.overrides, floatingZone, &problem);
    // An unreadable item is left out; the file's other items are read.
    if (!item) {
      // Keeps the first problem and counts the rest, for the summary below.
      if (unreadable++ == 0) {
        *error = g.uid + ": " + problem;
      }
      continue;
    }
    item->uid = g.uid;
    // Both kinds of record have this field, so one visitor serves reminders and events.
    std::visit([&](auto& record) { record.externalIdentifier = g.uid; }, item->record);
    items.push_back(std::move(*item));
  }
  if (unreadable > 1) {
    *error = std::to_string(unreadable) + " items left out, the first " + *error;
  } else if (unreadable == 1) {
    *error = "an item left out, " + *error;
  }
  // Nothing could be read; `error` already holds the reason from above.
  if (items.empty()) {
    return std::nullopt;
  }
  return items;
}

int sequenceOf(const Component& c) {
  const Property* p = c.find("SEQUENCE");
  if (p == nullptr) {
    return 0;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(p->value.data(), p->value.data() + p->value.size(), value);
  // The whole value must be a number that fits an int: "3a", an empty value and an overflow all
  // count as 0, like a missing SEQUENCE.
  return ec == std::errc() && end == p->value.data() + p->value.size() ? value : 0;
}

// Equal numbers count as superseding, so the arguments must be given in file order; groupByUid
// relies on this to prefer the last of equal revisions.
bool supersedes(const Component& later, const Component& earlier) {
  return sequenceOf(later) >= sequenceOf(earlier);
}

}  // namespace pavisk::calendar_detail
