/*
 * Turns parsed iCalendar components into reminder and event records, writes edited records back
 * into their components, and lists the occurrences of a series in a span of time. Reading starts
 * in readItems(), which groups components by UID and hands events to readEvent(). Writing goes
 * through applyReminder() and applyEvent(), which first read the component with the same helpers
 * and then change what differs, so the rest of the file's content survives. expandOccurrences()
 * works on the items that were read and keeps computed starts in the item's ruleStartsByBlock.
 * Times without a zone, and all-day dates, are placed with the floating zone passed in, so reading
 * and writing must use the same one.
 */
#include "platform/calendar/item_mapping.hpp"

#include <algorithm>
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

// Gives the unescaped value, and nullopt when the property is missing; a property that is present
// but empty gives an empty string, and setText() relies on that difference.
std::optional<std::string> textOf(const Component& c, std::string_view name) {
  if (const Property* p = c.find(name)) {
    return ics::unescapeText(p->value);
  }
  return std::nullopt;
}

// A missing property and an unreadable one both give nullopt, so a caller that must tell them
// apart has to look for the property itself. `calendar` is passed because a TZID may refer to a
// zone defined in the file.
std::optional<Date> instantOf(const Component& calendar, const Component& c, std::string_view name,
                              const ics::Zone* floating) {
  if (const Property* p = c.find(name)) {
    if (std::optional<TimeRef> t = ics::readTime(*p, calendar)) {
      return ics::toInstant(*t, floating);
    }
  }
  return std::nullopt;
}

std::string upperCopy(std::string s) {
  for (char& ch : s) {
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return s;
}

// Parses with libical, which needs a terminated string, hence the copy of the view. "-PT15M" gives
// -900.
std::optional<double> durationSeconds(std::string_view text) {
  std::string s(text);
  icaldurationtype d = icaldurationtype_from_string(s.c_str());
  if (icaldurationtype_is_bad_duration(d)) {
    return std::nullopt;
  }
  return static_cast<double>(icaldurationtype_as_int(d));
}

// Rounds to whole seconds and writes days of 86400 seconds, then hours, minutes and seconds,
// leaving out the parts that are zero. -5400 gives "-PT1H30M", 90000 gives "P1DT1H" and 0 gives
// "PT0S".
std::string formatDuration(double seconds) {
  long long s = std::llround(seconds);
  std::string out = s < 0 ? "-P" : "P";
  s = std::llabs(s);
  long long days = s / 86400;
  s %= 86400;
  if (days > 0) {
    out += std::to_string(days) + "D";
  }
  // Whole days need no time part ("P1D"), but with no days it has to be there, or the result would
  // be a bare "P".
  if (s > 0 || days == 0) {
    out += "T";
    if (s / 3600 > 0) {
      out += std::to_string(s / 3600) + "H";
    }
    if (s % 3600 / 60 > 0) {
      out += std::to_string(s % 3600 / 60) + "M";
    }
    // The remainder is 0 here only when there are no days either, that is for a zero duration,
    // which is written as "0S".
    if (s % 60 > 0 || s == 0) {
      out += std::to_string(s % 60) + "S";
    }
  }
  return out;
}

std::string utcText(Date d) {
  return ics::formatWallTime(ics::fromInstant(d, ics::utcZone()));
}

// Brings a trigger to the form the records use: an instant, or an offset in seconds. For an event
// the offset counts from the start, so one that is relative to the end has the event's length
// added: with 3600 seconds, "-PT15M" from the end becomes 3600 - 900 = 2700. A missing or
// unreadable trigger leaves the alarm's default values.
CalendarAlarm readAlarm(const Component& calendar, const Component& alarm, bool isEvent,
                        double eventDuration) {
  CalendarAlarm a;
  if (const Property* trigger = alarm.find("TRIGGER")) {
    std::optional<std::string> valueType = trigger->parameter("VALUE");
    // A value that itself reads as a date-time counts as absolute even when the VALUE parameter is
    // missing.
    bool absolute = (valueType && upperCopy(*valueType) == "DATE-TIME") ||
                    ics::parseWallTime(trigger->value).has_value();
    if (absolute) {
      if (std::optional<TimeRef> t = ics::readTime(*trigger, calendar)) {
        a.absoluteDate = ics::toInstant(*t, ics::utcZone());
      }
    } else if (std::optional<double> secs = durationSeconds(trigger->value)) {
      a.relativeOffset = *secs;
      std::optional<std::string> related = trigger->parameter("RELATED");
      // Only events are shifted; a reminder's offset is taken relative to its due time as it
      // stands, which matches what makeAlarm() writes.
      if (isEvent && related && upperCopy(*related) == "END") {
        a.relativeOffset += eventDuration;
      }
    }
  }
  if (const Property* p = alarm.find(kProximityProperty)) {
    std::string v = upperCopy(p->value);
    a.proximity = v == "ENTER"   ? AlarmProximity::enter
                  : v == "LEAVE" ? AlarmProximity::leave
                                 : AlarmProximity::none;
  }
  return a;
}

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

// Builds a VALARM that readAlarm() reads back as `a`, offsets being rounded to seconds. An
// absolute date wins over the offset. For an event no RELATED is written, since iCalendar then
// takes the trigger as relative to the start.
Component makeAlarm(const CalendarAlarm& a, const std::string& title, bool isEvent) {
  Component alarm;
  alarm.name = "VALARM";
  alarm.add("ACTION", "DISPLAY");
  alarm.add("DESCRIPTION", ics::escapeText(title.empty() ? "Reminder" : title));
  if (a.absoluteDate) {
    alarm.add("TRIGGER", utcText(*a.absoluteDate)).setParameter("VALUE", "DATE-TIME");
  } else {
    Property& t = alarm.add("TRIGGER", formatDuration(a.relativeOffset));
    if (!isEvent) {
      t.setParameter("RELATED", "END");  // relative to DUE
    }
  }
  if (a.proximity != AlarmProximity::none) {
    alarm.add(kProximityProperty, a.proximity == AlarmProximity::enter ? "ENTER" : "LEAVE");
  }
  return alarm;
}

// Keeps the VALARMs that already say what is wanted (with whatever else they
// carry), removes the others and makes the missing ones. The alarms end up in
// the order of `wanted`, so that the item reads back as it was saved.
void applyAlarms(const Component& calendar, Component& c, const std::vector<CalendarAlarm>& wanted,
                 const std::string& title, bool isEvent, double eventDuration) {
  // Slot i takes the existing VALARM that matches wanted[i]. A filled slot is not matched again,
  // so two equal alarms in `wanted` need two in the file, and a second one that is missing is
  // made.
  std::vector<std::optional<Component>> alarms(wanted.size());
  std::vector<Component> kept;
  for (Component& child : c.children) {
    if (child.name != "VALARM") {
      // Children other than alarms keep their order and end up before the alarms.
      kept.push_back(std::move(child));
      continue;
    }
    CalendarAlarm existing = readAlarm(calendar, child, isEvent, eventDuration);
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (!alarms[i] && wanted[i] == existing) {
        alarms[i] = std::move(child);
        // Needed once the child is moved away: without it, a second equal entry in `wanted` would
        // be given the emptied component.
        break;
      }
    }
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    kept.push_back(alarms[i] ? std::move(*alarms[i]) : makeAlarm(wanted[i], title, isEvent));
  }
  c.children = std::move(kept);
}

// Compares the unescaped text, so a value that is merely escaped in another way is left as the
// file has it, parameters included.
void setText(Component& c, std::string_view name, const std::optional<std::string>& value) {
  std::optional<std::string> current = textOf(c, name);
  if (current == value) {
    return;
  }
  if (!value) {
    c.remove(name);
  } else {
    c.set(name, ics::escapeText(*value));
  }
}

// Like setText(), but for values that are not TEXT and so are neither escaped nor unescaped, such
// as a URL.
void setRaw(Component& c, std::string_view name, const std::optional<std::string>& value) {
  const Property* p = c.find(name);
  if (p == nullptr && !value) {
    return;
  }
  if (p != nullptr && value && p->value == *value) {
    return;
  }
  if (!value) {
    c.remove(name);
  } else {
    c.set(name, *value);
  }
}

// A URL as a property value: written as is, except control characters
// (line breaks above all, which would end the content line and let the rest
// of the text read as properties of its own), which are percent-encoded.
std::optional<std::string> urlValue(const std::optional<std::string>& url) {
  if (!url) {
    return std::nullopt;
  }
  std::string out;
  for (char ch : *url) {
    // Unsigned, so that the bytes of UTF-8 text from 0x80 up do not compare as negative and get
    // encoded as control characters.
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      // The high four bits come first, then the low four: a line feed, 0x0A, becomes "%0A".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// Returns nullopt both without a DUE and with an unreadable one; `error` is set only in the second
// case. A date-only DUE leaves the hour empty, and a floating time leaves the zone empty.
std::optional<DueDateComponents> readDue(const Component& calendar, const Component& todo,
                                         std::string* error) {
  const Property* p = todo.find("DUE");
  if (p == nullptr) {
    return std::nullopt;
  }
  std::optional<TimeRef> t = ics::readTime(*p, calendar);
  if (!t) {
    *error = "unreadable DUE \"" + p->value + "\"";
    return std::nullopt;
  }
  DueDateComponents d;
  d.year = t->wall.year;
  d.month = t->wall.month;
  d.day = t->wall.day;
  if (!t->wall.isDate) {
    d.hour = t->wall.hour;
    d.minute = t->wall.minute;
    if (t->wall.second != 0) {
      d.second = t->wall.second;
    }
    if (t->zone != nullptr) {
      d.timeZone = t->zoneName;
    }
  }
  return d;
}

// A time property in a zone: date, UTC, named zone or floating.
Property makeTime(Component& /*calendar*/, std::string_view name, Date instant, bool isDate,
                  const std::string& zoneName, const ics::Zone* zone,
                  const ics::Zone* floatingZone) {
  Property p;
  p.name = std::string(name);
  if (isDate) {
    // All-day instants are the start of a day in the floating zone, so the date has to be taken in
    // that zone too; in another one it could come out a day off.
    p.value = ics::formatWallTime(ics::fromInstant(instant, floatingZone, true));
    p.setParameter("VALUE", "DATE");
  } else if (zone == ics::utcZone()) {
    p.value = utcText(instant);
  } else if (zone != nullptr) {
    WallTime w = ics::fromInstant(instant, zone);
    // The value is local to the TZID set below, so it must not be marked as UTC as well.
    w.isUtc = false;
    p.value = ics::formatWallTime(w);
    p.setParameter("TZID", zoneName);
  } else {
    // Floating: the wall time in the floating zone, with neither a UTC mark nor a TZID.
    WallTime w = ics::fromInstant(instant, floatingZone);
    w.isUtc = false;
    p.value = ics::formatWallTime(w);
  }
  return p;
}

// Overwrites the first property of that name where it stands, so the order in the file holds, and
// drops later ones of the same name. Without one, the property is appended. The old parameters go
// with the old property.
void replaceProperty(Component& c, Property p) {
  for (Property& existing : c.properties) {
    if (existing.name == p.name) {
      existing = std::move(p);
      // A copy, because erase_if shifts the elements that `existing` refers into while the name is
      // still being compared.
      std::string name = existing.name;
      bool first = true;
      std::erase_if(c.properties, [&](const Property& q) {
        if (q.name != name) {
          return false;
        }
        if (first) {
          first = false;
          return false;
        }
        return true;
      });
      // The erase may have invalidated the loop's iterators, so the loop must not go on.
      return;
    }
  }
  c.properties.push_back(std::move(p));
}

std::optional<ParsedItem> readEvent(const Component& calendar, const Component& master,
                                    const std::vector<const Component*>& overrides,
                                    const ics::Zone* floating, std::string* error);

// Reads the fields reminders and events share. A missing SUMMARY gives an empty title, and the URL
// is taken raw, as setRaw() writes it. The result is true in every case; unreadable dates simply
// stay empty.
bool readCommon(const Component& calendar, const Component& c, const ics::Zone* floating,
                std::string& title, std::optional<std::string>& url,
                std::optional<std::string>& notes, std::optional<Date>& lastModified,
                std::optional<Date>& created) {
  title = textOf(c, "SUMMARY").value_or("");
  if (const Property* p = c.find("URL")) {
    url = p->value;
  }
  notes = textOf(c, "DESCRIPTION");
  lastModified = instantOf(calendar, c, "LAST-MODIFIED", floating);
  created = instantOf(calendar, c, "CREATED", floating);
  return true;
}

// An event's times in the two forms that are needed: instants for comparing, and the start's wall
// time and zone for repeating it. The length is kept in seconds for timed events and in days for
// all-day ones.
struct EventTimes {
  Date start;
  Date end;
  bool allDay = false;
  std::optional<std::string> zoneName;
  TimeRef startRef;
  double durationSeconds = 0;
  int durationDays = 0;
};

// Takes the end from DTEND, else from DURATION. With neither, an all-day event lasts one day and a
// timed one has no length. A property that is present but unreadable fails the whole read instead
// of falling back to the next choice.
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
  // A start without a zone is floating, and zoneName stays empty to say so.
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
      // The end of an all-day event is reduced to its date, even if DTEND carries a time.
      WallTime endDate = end->wall;
      endDate.isDate = true;
      t.end = ics::toInstant(endDate, nullptr, floating);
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
      // Only whole days count: "PT36H" is 129600 seconds, and 129600 / 86400 is cut to 1 day.
      t.end = ics::toInstant(ics::addDays(start->wall, static_cast<int>(*secs / 86400)), nullptr,
                             floating);
    } else {
      t.end = t.start.adding(*secs);
    }
  } else {
    t.end = t.allDay ? ics::toInstant(ics::addDays(start->wall, 1), nullptr, floating) : t.start;
  }
  t.durationSeconds = t.end.secondsSince(t.start);
  // Rounded, because a day on which the clocks change has 23 or 25 hours: 82800 / 86400 is about
  // 0.96 and must still give 1.
  t.durationDays = static_cast<int>(std::lround(t.durationSeconds / 86400.0));
  return t;
}

// Reads the comma-separated times of all properties called `name`. An entry that cannot be read is
// skipped and the others still count. The property is passed along with each entry because its
// parameters apply to the whole list.
std::vector<Date> readTimeList(const Component& calendar, const Component& c, std::string_view name,
                               const ics::Zone* floating) {
  std::vector<Date> out;
  for (const Property* p : c.findAll(name)) {
    std::string_view v = p->value;
    while (!v.empty()) {
      size_t comma = v.find(',');
      std::string_view item = v.substr(0, comma);
      size_t slash = item.find('/');  // a PERIOD: its start
      if (std::optional<TimeRef> t = ics::readTimeText(item.substr(0, slash), *p, calendar)) {
        out.push_back(ics::toInstant(*t, floating));
      }
      if (comma == std::string_view::npos) {
        break;
      }
      v.remove_prefix(comma + 1);
    }
  }
  return out;
}

// Reads the master and then its overrides. An unreadable start, end or RRULE in the master rejects
// the event, while an unreadable override is only left out, so the rest of the series can still be
// shown.
std::optional<ParsedItem> readEvent(const Component& calendar, const Component& master,
                                    const std::vector<const Component*>& overrides,
                                    const ics::Zone* floating, std::string* error) {
  ParsedItem item;
  item.isReminder = false;
  EventRecord& e = item.event;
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
  for (const Property* p : master.findAll("RRULE")) {
    e.recurrenceRules.push_back(p->value);
    auto rule =
        std::make_shared<icalrecurrencetype>(icalrecurrencetype_from_string(p->value.c_str()));
    // This is how libical marks a rule it could not parse. Going on without the rule would turn
    // the series into something else, so the event is refused.
    if (rule->freq == ICAL_NO_RECURRENCE) {
      *error = "unreadable RRULE \"" + p->value + "\"";
      return std::nullopt;
    }
    item.rules.push_back(std::move(rule));
  }
  item.rdates = readTimeList(calendar, master, "RDATE", floating);
  item.exdates = readTimeList(calendar, master, "EXDATE", floating);
  item.repeating = !item.rules.empty() || !item.rdates.empty();
  // Also true for an event that repeats through RDATE alone and has no rule.
  e.hasRecurrenceRules = item.repeating;
  item.startWall = times->startRef.wall;
  // Null for all-day and floating events; expandOccurrences() then works in the floating zone.
  item.zone = times->allDay ? nullptr : times->startRef.zone;
  item.durationSeconds = times->durationSeconds;
  item.durationDays = times->durationDays;
  for (const Component* o : overrides) {
    const Property* rid = o->find("RECURRENCE-ID");
    std::optional<TimeRef> ridTime = rid ? ics::readTime(*rid, calendar) : std::nullopt;
    // Without a readable RECURRENCE-ID there is no telling which occurrence is replaced. This also
    // skips a further component without that property, which readItems() puts among the overrides.
    if (!ridTime) {
      continue;
    }
    EventRecord occ;
    readCommon(calendar, *o, floating, occ.title, occ.url, occ.notes, occ.lastModified,
               occ.creationDate);
    // Takes the override's message, so that a skipped override does not leave an error for an item
    // that reads well.
    std::string ignored;
    std::optional<EventTimes> ot = readEventTimes(calendar, *o, floating, &ignored);
    if (!ot) {
      continue;
    }
    occ.startDate = ot->start;
    occ.endDate = ot->end;
    occ.allDay = ot->allDay;
    occ.timeZone = ot->zoneName;
    occ.location = textOf(*o, "LOCATION");
    occ.alarms = readAlarms(calendar, *o, true, ot->durationSeconds);
    // An override has no rules of its own here; it gets those of the series so that it shows as
    // part of it.
    occ.recurrenceRules = e.recurrenceRules;
    occ.hasRecurrenceRules = item.repeating;
    // The start the occurrence had before it was changed. expandOccurrences() matches it with the
    // computed starts, so it must be the exact instant.
    occ.occurrenceDate = ics::toInstant(*ridTime, floating);
    if (!occ.creationDate) {
      occ.creationDate = e.creationDate;
    }
    item.overrides.push_back(std::move(occ));
  }
  return item;
}

// Goes into nested components too, so that a zone named only inside an alarm is found.
void collectTzids(const Component& c, std::set<std::string>& out) {
  for (const Property& p : c.properties) {
    if (std::optional<std::string> tzid = p.parameter("TZID")) {
      out.insert(*tzid);
    }
  }
  for (const Component& child : c.children) {
    collectTzids(child, out);
  }
}

}  // namespace

// Collects the zones that the items name, takes away those the file already defines, and puts
// definitions for the rest before the other components. A TZID for which no definition can be made
// is left as it is.
void addMissingTimezones(Component& calendar) {
  std::set<std::string> used;
  for (const Component& child : calendar.children) {
    if (child.name != "VTIMEZONE") {
      collectTzids(child, used);
    }
  }
  for (const Component& child : calendar.children) {
    if (child.name == "VTIMEZONE" && child.find("TZID") != nullptr) {
      used.erase(child.find("TZID")->value);
    }
  }
  std::vector<Component> zones;
  for (const std::string& tzid : used) {
    if (std::optional<Component> vtz = ics::vtimezoneFor(tzid)) {
      zones.push_back(std::move(*vtz));
    }
  }
  calendar.children.insert(calendar.children.begin(), std::make_move_iterator(zones.begin()),
                           std::make_move_iterator(zones.end()));
}

// Gives nullopt when the year, month or day is out of range. Without an hour the due date is a
// day, placed in the floating zone, and missing minutes or seconds count as 0. Without a zone name
// the time is floating.
std::optional<Date> dueInstant(const DueDateComponents& due, const ics::Zone* floatingZone) {
  WallTime w;
  w.year = due.year;
  w.month = due.month;
  w.day = due.day;
  if (due.year < 1 || due.month < 1 || due.month > 12 || due.day < 1 || due.day > 31) {
    return std::nullopt;
  }
  const ics::Zone* zone = nullptr;
  if (!due.hour) {
    w.isDate = true;
  } else {
    w.hour = *due.hour;
    w.minute = due.minute.value_or(0);
    w.second = due.second.value_or(0);
    if (due.timeZone) {
      zone = ics::zoneNamed(*due.timeZone);
    }
  }
  return ics::toInstant(w, zone, floatingZone);
}

// Reads the document as a whole or not at all: one unreadable item makes the result nullopt, with
// the reason in `error`, which must not be null. Components without a UID share `fallbackUid` and
// so form one item.
std::optional<std::vector<ParsedItem>> readItems(const Component& calendar,
                                                 const ics::Zone* floatingZone,
                                                 const std::string& fallbackUid,
                                                 std::string* error) {
  // Group the components by UID, keeping the file's order.
  std::vector<std::string> order;
  // The map sorts by UID, so `order` is what remembers the first appearance of each. The pointers
  // refer into `calendar`, which must stay unchanged meanwhile.
  std::map<std::string, std::vector<const Component*>> groups;
  for (const Component& child : calendar.children) {
    if (child.name != "VTODO" && child.name != "VEVENT") {
      continue;
    }
    const Property* uid = child.find("UID");
    std::string key = uid != nullptr && !uid->value.empty() ? uid->value : fallbackUid;
    if (!groups.contains(key)) {
      order.push_back(key);
    }
    groups[key].push_back(&child);
  }
  if (order.empty()) {
    *error = "no VTODO or VEVENT";
    return std::nullopt;
  }
  std::vector<ParsedItem> items;
  for (const std::string& uid : order) {
    const std::vector<const Component*>& comps = groups[uid];
    const Component* master = nullptr;
    std::vector<const Component*> overrides;
    for (const Component* c : comps) {
      // The first component without a RECURRENCE-ID is the master, wherever it stands among the
      // others.
      if (c->find("RECURRENCE-ID") == nullptr && master == nullptr) {
        master = c;
      } else {
        overrides.push_back(c);
      }
    }
    if (master == nullptr) {  // only overrides: read the first as the item
      // A group has at least one component, so without a master there is an override to take. It
      // is removed from the list so that it does not count twice.
      master = overrides.front();
      overrides.erase(overrides.begin());
    }
    if (master->name == "VTODO") {
      ParsedItem item;
      item.isReminder = true;
      ReminderRecord& r = item.reminder;
      readCommon(calendar, *master, floatingZone, r.title, r.url, r.notes, r.lastModified,
                 r.creationDate);
      r.dueDateComponents = readDue(calendar, *master, error);
      // readDue() gives nothing in both cases; the property being there means it was unreadable,
      // and the message is already set.
      if (!r.dueDateComponents && master->find("DUE") != nullptr) {
        return std::nullopt;
      }
      if (r.dueDateComponents) {
        // Read with the file's own zone definition when the TZID is not an IANA id.
        item.dueInstant = instantOf(calendar, *master, "DUE", floatingZone);
      }
      if (const Property* p = master->find("PRIORITY")) {
        r.priority = std::atoi(p->value.c_str());
      }
      std::string status = master->find("STATUS") ? upperCopy(master->find("STATUS")->value) : "";
      std::optional<Date> completedAt = instantOf(calendar, *master, "COMPLETED", floatingZone);
      // A cancelled reminder counts as done. Without a STATUS, a COMPLETED time decides; with any
      // other status that time does not make the reminder completed.
      if (status == "COMPLETED" || status == "CANCELLED") {
        r.completed = true;
      } else if (status.empty()) {
        r.completed = completedAt.has_value();
      }
      // An open reminder may carry the date of an earlier completion in a property of its own,
      // which applyReminder() writes when a reminder is opened again.
      r.completionDate = completedAt
                             ? completedAt
                             : instantOf(calendar, *master, kKeptCompletionProperty, floatingZone);
      r.alarms = readAlarms(calendar, *master, false, 0);
      r.hasRecurrenceRules = master->find("RRULE") != nullptr;
      item.uid = uid;
      r.externalIdentifier = uid;
      items.push_back(std::move(item));
    } else {
      std::optional<ParsedItem> item = readEvent(calendar, *master, overrides, floatingZone, error);
      if (!item) {
        return std::nullopt;
      }
      item->uid = uid;
      item->event.externalIdentifier = uid;
      items.push_back(std::move(*item));
    }
  }
  return items;
}

void applyReminder(Component& calendar, Component& todo, const ReminderRecord& r,
                   const WriteContext& context) {
  setText(todo, "SUMMARY", r.title.empty() ? std::nullopt : std::optional(r.title));
  setText(todo, "DESCRIPTION", r.notes);
  setRaw(todo, "URL", urlValue(r.url));
  int currentPriority = todo.find("PRIORITY") ? std::atoi(todo.find("PRIORITY")->value.c_str()) : 0;
  // The second half removes a "PRIORITY:0" from the file: 0 stands for no priority and is not
  // written.
  if (currentPriority != r.priority || (r.priority == 0 && todo.find("PRIORITY") != nullptr)) {
    if (r.priority == 0) {
      todo.remove("PRIORITY");
    } else {
      todo.set("PRIORITY", std::to_string(r.priority));
    }
  }

  // Completion: compare with what the file says now and write only a change.
  std::string ignored;
  // Wraps the component in a calendar of its own so that completion is read by the same rules as
  // on loading. "x" merely fills in for a missing UID. If the component cannot be read, the
  // completion counts as different and is written anew.
  std::optional<std::vector<ParsedItem>> before = readItems(
      Component{"VCALENDAR", calendar.properties, {todo}}, context.floatingZone, "x", &ignored);
  bool wasCompleted = before && before->front().reminder.completed;
  bool completionDiffers = !before || before->front().reminder.completionDate != r.completionDate;
  if (wasCompleted != r.completed || completionDiffers) {
    if (r.completed) {
      // Ticked off now: the moment of this save, unless the caller gave a
      // date of its own. A date kept from an earlier completion is not one.
      bool tickedNow = !wasCompleted && !completionDiffers;
      // Say the file holds an open reminder with a kept date of Monday. Ticked with Monday still
      // in the record, it gets the time of this save; ticked with Tuesday, it gets Tuesday.
      Date at = tickedNow ? context.now : r.completionDate.value_or(context.now);
      todo.set("STATUS", "COMPLETED");
      // The new value is in UTC, so a parameter left from the old one, such as a TZID, would
      // contradict it.
      todo.set("COMPLETED", utcText(at)).parameters.clear();
      todo.set("PERCENT-COMPLETE", "100");
      todo.remove(kKeptCompletionProperty);
    } else {
      todo.set("STATUS", "NEEDS-ACTION");
      // Must go along with the status: readItems() prefers COMPLETED to the kept date, which would
      // then be hidden.
      todo.remove("COMPLETED");
      todo.remove("PERCENT-COMPLETE");
      if (r.completionDate) {
        todo.set(kKeptCompletionProperty, utcText(*r.completionDate)).parameters.clear();
      } else {
        todo.remove(kKeptCompletionProperty);
      }
    }
  }

  std::optional<DueDateComponents> oldDue = readDue(calendar, todo, &ignored);
  // An unreadable DUE also reads as none and so equals a record without a due date; the second
  // half makes sure it is removed all the same.
  if (oldDue != r.dueDateComponents || (!r.dueDateComponents && todo.find("DUE"))) {
    if (!r.dueDateComponents) {
      todo.remove("DUE");
    } else {
      const DueDateComponents& d = *r.dueDateComponents;
      WallTime w;
      w.year = d.year;
      w.month = d.month;
      w.day = d.day;
      Property p;
      p.name = "DUE";
      if (!d.hour) {
        w.isDate = true;
        p.setParameter("VALUE", "DATE");
      } else {
        w.hour = *d.hour;
        w.minute = d.minute.value_or(0);
        w.second = d.second.value_or(0);
        if (d.timeZone) {
          std::string zone = ics::plainZoneId(*d.timeZone);
          // UTC is written as a mark on the value, not as a TZID, and so needs no zone definition.
          if (zone == "UTC") {
            w.isUtc = true;
          } else {
            p.setParameter("TZID", zone);
          }
        }
      }
      p.value = ics::formatWallTime(w);
      // The whole property is replaced, so a TZID or VALUE of the old due date cannot stay behind
      // on the new value.
      replaceProperty(todo, std::move(p));
    }
  }
  applyAlarms(calendar, todo, r.alarms, r.title, false, 0);
  todo.set("LAST-MODIFIED", utcText(context.now)).parameters.clear();
  todo.set("DTSTAMP", utcText(context.now)).parameters.clear();
}

// Writes `instant` in the form `like` has: a date, UTC, a named zone or floating. EXDATEs made
// this way have the same form as DTSTART. If `like` cannot be read, the result is floating.
Property timePropertyLike(Component& calendar, std::string_view name, Date instant,
                          const Property& like, const WriteContext& context) {
  std::optional<TimeRef> ref = ics::readTime(like, calendar);
  bool isDate = ref && ref->wall.isDate;
  const ics::Zone* zone = ref ? ref->zone : nullptr;
  std::string zoneName = ref ? ref->zoneName : "";
  if (zone != nullptr && zone != ics::utcZone() && like.parameter("TZID")) {
    zoneName = *like.parameter("TZID");  // keep the file's own TZID text
  }
  Property p = makeTime(calendar, name, instant, isDate, zoneName, zone, context.floatingZone);
  return p;
}

void setTimeProperty(Component& calendar, Component& c, std::string_view name, Date instant,
                     const Property& like, const WriteContext& context) {
  replaceProperty(c, timePropertyLike(calendar, name, instant, like, context));
}

// Writes the record into `vevent`. With `series` false, RRULE and EXDATE stay untouched. The times
// are replaced together or not at all, since start, end, zone and all-day state depend on one
// another.
void applyEvent(Component& calendar, Component& vevent, const EventRecord& e, bool series,
                const WriteContext& context) {
  setText(vevent, "SUMMARY", e.title.empty() ? std::nullopt : std::optional(e.title));
  setText(vevent, "DESCRIPTION", e.notes);
  setRaw(vevent, "URL", urlValue(e.url));
  setText(vevent, "LOCATION", e.location);

  std::string ignored;
  std::optional<EventTimes> now = readEventTimes(calendar, vevent, context.floatingZone, &ignored);
  // The zone is compared only for a timed event whose record names one. A record without a zone
  // does not by itself cause the times to be rewritten.
  bool timesDiffer = !now || now->start != e.startDate || now->end != e.endDate ||
                     now->allDay != e.allDay ||
                     (!e.allDay && e.timeZone && now->zoneName != e.timeZone);
  if (timesDiffer) {
    std::string zoneName;
    const ics::Zone* zone = nullptr;
    if (!e.allDay) {
      const Property* oldStart = vevent.find("DTSTART");
      std::optional<std::string> oldTzid = oldStart ? oldStart->parameter("TZID") : std::nullopt;
      if (e.timeZone && oldTzid && now && now->zoneName == *e.timeZone) {
        zoneName = *oldTzid;  // the same zone, perhaps under the file's own TZID
        zone = now->startRef.zone;
      } else if (e.timeZone && ics::zoneNamed(*e.timeZone)) {
        // Reached when the zone is new to the event and known here; the plain identifier is what
        // goes into the file.
        zoneName = ics::plainZoneId(*e.timeZone);
        zone = ics::zoneNamed(zoneName);
      } else if (!e.timeZone && now && !now->allDay && now->startRef.zone == nullptr &&
                 vevent.find("DTSTART")) {
        zone = nullptr;  // floating stays floating
      } else {
        // For a record that names no zone although the event was not floating, for example an
        // all-day event that becomes timed, and for a zone name that is not known.
        zoneName = context.defaultZoneName;
        zone = ics::zoneNamed(zoneName);
      }
    }
    Date end = e.endDate;
    if (e.allDay) {
      // DTEND is exclusive, so an all-day event must end at least one day after it starts. The
      // dates are compared, not the times of day: from 09:00 to 17:00 on 3 May gives the end 4
      // May.
      WallTime s = ics::fromInstant(e.startDate, context.floatingZone, true);
      WallTime en = ics::fromInstant(e.endDate, context.floatingZone, true);
      if (ics::toInstant(en, nullptr, context.floatingZone) <=
          ics::toInstant(s, nullptr, context.floatingZone)) {
        end = ics::toInstant(ics::addDays(s, 1), nullptr, context.floatingZone);
      }
    }
    Date oldStart = now ? now->start : e.startDate;
    replaceProperty(vevent, makeTime(calendar, "DTSTART", e.startDate, e.allDay, zoneName, zone,
                                     context.floatingZone));
    replaceProperty(
        vevent, makeTime(calendar, "DTEND", end, e.allDay, zoneName, zone, context.floatingZone));
    // iCalendar allows either DTEND or DURATION, and DTEND has just been written.
    vevent.remove("DURATION");
    if (series && now && oldStart != e.startDate && vevent.find("EXDATE") != nullptr) {
      // Excluded occurrences move with the series.
      std::vector<Date> excluded = readTimeList(calendar, vevent, "EXDATE", context.floatingZone);
      vevent.remove("EXDATE");
      // expandOccurrences() matches exclusions by exact instant, so they have to follow the start.
      // Moving the series from 09:00 to 10:30 gives 5400 seconds, and an exclusion at 09:00 a week
      // later becomes 10:30.
      double delta = e.startDate.secondsSince(oldStart);
      for (Date d : excluded) {
        // DTSTART is the new one by now, so the exclusions take its zone. It is looked up again in
        // each round because the push_back below may move the properties.
        Property p =
            timePropertyLike(calendar, "EXDATE", d.adding(delta), *vevent.find("DTSTART"), context);
        vevent.properties.push_back(std::move(p));
      }
    }
  }
  if (series) {
    std::vector<std::string> current;
    for (const Property* p : vevent.findAll("RRULE")) {
      current.push_back(p->value);
    }
    // The order counts too; on a difference the whole list is written again.
    if (current != e.recurrenceRules) {
      vevent.remove("RRULE");
      for (const std::string& rule : e.recurrenceRules) {
        vevent.add("RRULE", rule);
      }
    }
  }
  // Existing alarms are read with the new length. If an event grows from 3600 to 7200 seconds, an
  // alarm 900 before the end now reads as 6300, not the recorded 2700, and is replaced by one 2700
  // seconds after the start.
  double duration = e.endDate.secondsSince(e.startDate);
  applyAlarms(calendar, vevent, e.alarms, e.title, true, duration);
  vevent.set("LAST-MODIFIED", utcText(context.now)).parameters.clear();
  vevent.set("DTSTAMP", utcText(context.now)).parameters.clear();
}

// Appends the starts in [from, to) of the occurrences the RRULEs give
// (DTSTART and RDATEs aside).
void appendRuleStarts(const ParsedItem& item, Date from, Date to, const ics::Zone* floatingZone,
                      std::vector<Date>& starts) {
  const bool allDay = item.startWall.isDate;
  // No occurrence of a rule starts before DTSTART: a series that starts at
  // or after the end of the span has none of its rule's in it.
  if (item.event.startDate >= to) {
    return;
  }
  for (const auto& rulePtr : item.rules) {
    // A copy, because UNTIL is rewritten below, while the item's own rule is used again for other
    // spans.
    icalrecurrencetype rule = *rulePtr;
    if (!icaltime_is_null_time(rule.until) && !rule.until.is_date &&
        rule.until.zone == icaltimezone_get_utc_timezone() && !allDay) {
      // UNTIL is in UTC; the iterator works in the event's wall time.
      Date untilInstant = ics::toInstant(
          ics::WallTime{rule.until.year, rule.until.month, rule.until.day, rule.until.hour,
                        rule.until.minute, rule.until.second, false, true},
          nullptr, floatingZone);
      // For an event at 09:00 in Berlin in winter, an UNTIL of 08:00 UTC becomes 09:00, so that
      // day's occurrence still counts. Compared as 08:00 it would be lost.
      ics::WallTime w = ics::fromInstant(untilInstant, item.zone ? item.zone : floatingZone);
      rule.until.year = w.year;
      rule.until.month = w.month;
      rule.until.day = w.day;
      rule.until.hour = w.hour;
      rule.until.minute = w.minute;
      rule.until.second = w.second;
      rule.until.zone = nullptr;
    } else if (!icaltime_is_null_time(rule.until)) {
      rule.until.zone = nullptr;
      // The iterator of an all-day series works with dates, so UNTIL is made one as well.
      if (allDay && !rule.until.is_date) {
        rule.until.is_date = 1;
      }
    }
    if (!icaltime_is_null_time(rule.until)) {
      // Nor after UNTIL: a series that ended before the span is skipped.
      ics::WallTime untilWall{
          rule.until.year,   rule.until.month,  rule.until.day,          rule.until.hour,
          rule.until.minute, rule.until.second, rule.until.is_date != 0, false};
      Date untilInstant = ics::toInstant(untilWall, item.zone, floatingZone);
      // Two days of margin, since an UNTIL that is only a date is placed at the start of its day,
      // while occurrences later that day still belong to the series.
      if (untilInstant.adding(86400.0 * 2) < from) {
        continue;
      }
    }
    // The iterator gets plain wall time without a zone, and its results are converted one by one
    // below. An occurrence at 09:00 thus stays at 09:00 when the clocks change.
    icaltimetype dtstart = icaltime_null_time();
    dtstart.year = item.startWall.year;
    dtstart.month = item.startWall.month;
    dtstart.day = item.startWall.day;
    dtstart.hour = item.startWall.hour;
    dtstart.minute = item.startWall.minute;
    dtstart.second = item.startWall.second;
    dtstart.is_date = allDay ? 1 : 0;
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (it == nullptr) {
      continue;
    }
    // A rule with COUNT has to be walked from its first occurrence, as the count would otherwise
    // start at the wrong one.
    if (rule.count == 0 && item.event.startDate < from) {
      // Jump close to the span instead of walking from the first occurrence.
      ics::WallTime w = ics::fromInstant(from, item.zone ? item.zone : floatingZone, allDay);
      icaltimetype jump = dtstart;
      jump.year = w.year;
      jump.month = w.month;
      jump.day = w.day;
      // Starts at midnight so that no occurrence on the first day is missed; those before `from`
      // are dropped in the loop.
      jump.hour = 0;
      jump.minute = 0;
      jump.second = 0;
      icalrecur_iterator_set_start(it, jump);
    }
    // The limit ends the walk for a rule that would otherwise run on for very long without
    // reaching `to`.
    for (int guard = 0; guard < 200000; ++guard) {
      icaltimetype t = icalrecur_iterator_next(it);
      if (icaltime_is_null_time(t)) {
        break;
      }
      ics::WallTime w{t.year, t.month, t.day, t.hour, t.minute, t.second, allDay, false};
      Date s = ics::toInstant(w, item.zone, floatingZone);
      // The starts come in ascending order, so nothing after this one can lie in the span.
      if (s >= to) {
        break;
      }
      if (s >= from) {
        starts.push_back(s);
      }
    }
    icalrecur_iterator_free(it);
  }
}

// Appends the occurrences that overlap [from, to) to `out`: first the regular ones by start, then
// the changed ones, so the result as a whole is not sorted. Although `item` is const, its
// ruleStartsByBlock is filled here, so calls for one item must not run at the same time. The
// blocks are kept without their zone, so `floatingZone` must stay the same for an item.
void expandOccurrences(const ParsedItem& item, Date from, Date to, const ics::Zone* floatingZone,
                       std::vector<EventRecord>& out) {
  // An event that ends exactly at `from` is out, but one without length that starts there is in.
  auto overlaps = [&](Date s, Date e) { return s < to && (e > from || (s >= from && e <= s)); };
  if (!item.repeating) {
    if (overlaps(item.event.startDate, item.event.endDate)) {
      out.push_back(item.event);
    }
    return;
  }
  bool allDay = item.startWall.isDate;
  auto endOf = [&](const WallTime& w, Date start) {
    if (allDay) {
      // Counted in calendar days, so the end stays at the start of a day even when the clocks
      // change in between.
      return ics::toInstant(ics::addDays(w, item.durationDays), nullptr, floatingZone);
    }
    return start.adding(item.durationSeconds);
  };
  std::vector<Date> starts;
  // Occurrences that start before `to` and may end after `from`.
  Date searchFrom = from.adding(-std::max(item.durationSeconds, 0.0) - 86400.0 * 2);
  if (!item.rules.empty()) {
    // The rules' starts are computed per block of 32 days and kept with the
    // item (which is replaced when its file changes), so that repeated
    // queries of nearby ranges do not run the rules again.
    constexpr double kBlock = 32 * 86400.0;
    auto blockOf = [&](Date d) {
      // Rounds down, not towards zero: the day before 1970 belongs to block -1, whereas a plain
      // cast would put it into block 0.
      return static_cast<int64_t>(std::floor(d.secondsSince1970() / kBlock));
    };
    const int64_t first = blockOf(searchFrom);
    const int64_t last = blockOf(to);
    // From 50 blocks on, about 1600 days, the span is computed directly and not kept.
    if (last - first > 48) {
      appendRuleStarts(item, searchFrom, to, floatingZone, starts);
    } else {
      // Emptied before the loop, not during it. With at most 48 blocks left and 49 added by one
      // query, no more than 97 are held.
      if (item.ruleStartsByBlock.size() > 48) {
        item.ruleStartsByBlock.clear();
      }
      for (int64_t block = first; block <= last; ++block) {
        auto cached = item.ruleStartsByBlock.find(block);
        if (cached == item.ruleStartsByBlock.end()) {
          std::vector<Date> found;
          // The whole block is computed, even where the query covers only part of it, so that it
          // serves later queries; the loop below cuts it to the span.
          appendRuleStarts(item, Date::fromSecondsSince1970(static_cast<double>(block) * kBlock),
                           Date::fromSecondsSince1970(static_cast<double>(block + 1) * kBlock),
                           floatingZone, found);
          cached = item.ruleStartsByBlock.emplace(block, std::move(found)).first;
        }
        for (Date s : cached->second) {
          if (s >= searchFrom && s < to) {
            starts.push_back(s);
          }
        }
      }
    }
  }
  // DTSTART itself is always an occurrence; RDATEs add more.
  starts.push_back(item.event.startDate);
  for (Date r : item.rdates) {
    starts.push_back(r);
  }
  std::sort(starts.begin(), starts.end());
  // The rule usually gives DTSTART too, and an RDATE may repeat a start. unique() drops only
  // neighbours, hence the sort before it.
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (Date s : starts) {
    if (std::find(item.exdates.begin(), item.exdates.end(), s) != item.exdates.end()) {
      continue;
    }
    bool overridden = std::any_of(item.overrides.begin(), item.overrides.end(),
                                  [&](const EventRecord& o) { return o.occurrenceDate == s; });
    // The changed version is added below by its own times: an occurrence moved from Monday to
    // Wednesday appears on Wednesday only.
    if (overridden) {
      continue;
    }
    Date e =
        allDay ? endOf(ics::fromInstant(s, floatingZone, true), s) : s.adding(item.durationSeconds);
    // The search began earlier than `from` to catch long occurrences, so those that ended before
    // the span are dropped here.
    if (!overlaps(s, e)) {
      continue;
    }
    EventRecord occ = item.event;
    occ.startDate = s;
    occ.endDate = e;
    occ.occurrenceDate = s;
    out.push_back(std::move(occ));
  }
  for (const EventRecord& o : item.overrides) {
    // An exclusion also takes out a changed occurrence, matched by its original start and not by
    // the new one.
    if (std::find(item.exdates.begin(), item.exdates.end(), *o.occurrenceDate) !=
        item.exdates.end()) {
      continue;
    }
    // Uses the override's own times, so an occurrence moved into the span is found even if its
    // original start lies outside.
    if (overlaps(o.startDate, o.endDate)) {
      EventRecord occ = o;
      // readEvent() leaves these empty in overrides; with the identifiers of the series the
      // occurrence can be traced back to its item.
      occ.identifier = item.event.identifier;
      occ.calendarIdentifier = item.event.calendarIdentifier;
      occ.externalIdentifier = item.event.externalIdentifier;
      out.push_back(std::move(occ));
    }
  }
}

}  // namespace pavisk::calendar_detail
