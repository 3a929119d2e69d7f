#include "platform/calendar/item_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/calendar/item_reader.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/recurrence_rule.hpp"

namespace pavisk::calendar_detail {
namespace {

using ics::Component;
using ics::Property;
using ics::TimeRef;
using ics::WallTime;

std::string formatDuration(double seconds) {
  long long s = std::llround(seconds);
  std::string out = s < 0 ? "-P" : "P";
  s = std::llabs(s);
  long long days = s / 86400;
  s %= 86400;
  if (days > 0) {
    out += std::to_string(days) + "D";
  }
  if (s > 0 || days == 0) {
    out += "T";
    if (s / 3600 > 0) {
      out += std::to_string(s / 3600) + "H";
    }
    if (s % 3600 / 60 > 0) {
      out += std::to_string(s % 3600 / 60) + "M";
    }
    if (s % 60 > 0 || s == 0) {
      out += std::to_string(s % 60) + "S";
    }
  }
  return out;
}

Component makeAlarm(const CalendarAlarm& a, const std::string& title, bool isEvent) {
  Component alarm;
  alarm.name = "VALARM";
  alarm.add("ACTION", "DISPLAY");
  alarm.add("DESCRIPTION", ics::escapeText(title.empty() ? "Reminder" : title));
  if (a.absoluteDate) {
    alarm.add("TRIGGER", ics::formatUtc(*a.absoluteDate)).setParameter("VALUE", "DATE-TIME");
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
  std::vector<std::optional<Component>> alarms(wanted.size());
  std::vector<Component> kept;
  for (Component& child : c.children) {
    if (child.name != "VALARM") {
      kept.push_back(std::move(child));
      continue;
    }
    CalendarAlarm existing = readAlarm(calendar, child, isEvent, eventDuration);
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (!alarms[i] && wanted[i] == existing) {
        alarms[i] = std::move(child);
        break;
      }
    }
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    kept.push_back(alarms[i] ? std::move(*alarms[i]) : makeAlarm(wanted[i], title, isEvent));
  }
  c.children = std::move(kept);
}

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

// The fields reminders and events share.
void applyCommon(Component& c, const std::string& title, const std::optional<std::string>& notes,
                 const std::optional<std::string>& url) {
  setText(c, "SUMMARY", title.empty() ? std::nullopt : std::optional(title));
  setText(c, "DESCRIPTION", notes);
  setRaw(c, "URL", urlValue(url));
}

void stampModified(Component& c, Date now) {
  // Without a CREATED line (khal writes none) the item's creation is read
  // from its stamp, which is about to become now: keep it as CREATED, so
  // that an edit does not make an old item look new.
  if (!c.find("CREATED")) {
    if (const Property* stamp = c.find("DTSTAMP")) {
      std::vector<ics::Parameter> parameters = stamp->parameters;
      c.set("CREATED", stamp->value).parameters = std::move(parameters);
    }
  }
  c.set("LAST-MODIFIED", ics::formatUtc(now)).parameters.clear();
  c.set("DTSTAMP", ics::formatUtc(now)).parameters.clear();
}

// A time property in a zone: date, UTC, named zone or floating.
Property makeTime(std::string_view name, Date instant, bool isDate, const std::string& zoneName,
                  const ics::Zone* zone, const ics::Zone* floatingZone) {
  Property p;
  p.name = std::string(name);
  if (isDate) {
    p.value = ics::formatWallTime(ics::fromInstant(instant, floatingZone, true));
    p.setParameter("VALUE", "DATE");
  } else if (zone == ics::utcZone()) {
    p.value = ics::formatUtc(instant);
  } else if (zone != nullptr) {
    WallTime w = ics::fromInstant(instant, zone);
    w.isUtc = false;
    p.value = ics::formatWallTime(w);
    p.setParameter("TZID", zoneName);
  } else {
    WallTime w = ics::fromInstant(instant, floatingZone);
    w.isUtc = false;
    p.value = ics::formatWallTime(w);
  }
  return p;
}

void replaceProperty(Component& c, Property p) {
  for (Property& existing : c.properties) {
    if (existing.name == p.name) {
      existing = std::move(p);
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
      return;
    }
  }
  c.properties.push_back(std::move(p));
}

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

void applyPriority(Component& todo, int priority) {
  int currentPriority = todo.find("PRIORITY") ? std::atoi(todo.find("PRIORITY")->value.c_str()) : 0;
  if (currentPriority != priority || (priority == 0 && todo.find("PRIORITY") != nullptr)) {
    if (priority == 0) {
      todo.remove("PRIORITY");
    } else {
      todo.set("PRIORITY", std::to_string(priority));
    }
  }
}

// The todo as the file holds it now, read alone.
std::optional<std::vector<ParsedItem>> readTodoAlone(const Component& calendar,
                                                     const Component& todo,
                                                     const WriteContext& context) {
  std::string ignored;
  return readItems(Component{"VCALENDAR", calendar.properties, {todo}}, context.floatingZone, "x",
                   &ignored);
}

bool completedInFile(const Component& calendar, const Component& todo,
                     const WriteContext& context) {
  std::optional<std::vector<ParsedItem>> now = readTodoAlone(calendar, todo, context);
  return now && now->front().reminder().completed;
}

// Completion: compare with what the file says now and write only a change.
void applyCompletion(Component& calendar, Component& todo, const ReminderRecord& r,
                     const WriteContext& context) {
  std::optional<std::vector<ParsedItem>> before = readTodoAlone(calendar, todo, context);
  bool wasCompleted = before && before->front().reminder().completed;
  bool completionDiffers = !before || before->front().reminder().completionDate != r.completionDate;
  // An open reminder keeps no completion date (earlier versions kept one).
  todo.remove(kKeptCompletionProperty);
  if (wasCompleted == r.completed && (!completionDiffers || !r.completed)) {
    return;
  }
  if (r.completed) {
    // Ticked off now: the moment of this save, unless the caller gave a
    // date of its own. A date kept from an earlier completion is not one.
    bool tickedNow = !wasCompleted && !completionDiffers;
    Date at = tickedNow ? context.now : r.completionDate.value_or(context.now);
    todo.set("STATUS", "COMPLETED");
    todo.set("COMPLETED", ics::formatUtc(at)).parameters.clear();
    todo.set("PERCENT-COMPLETE", "100");
  } else {
    // Reopened: nothing of the completion stays, so that every program reads
    // it as open and with no date of being done.
    todo.set("STATUS", "NEEDS-ACTION");
    todo.remove("COMPLETED");
    todo.remove("PERCENT-COMPLETE");
  }
}

bool repeatsByRule(const Component& todo) {
  return std::any_of(todo.properties.begin(), todo.properties.end(),
                     [](const Property& p) { return isRecurrenceRule(p); });
}

// Moves a time property of a repeating todo, keeping its form (date, UTC,
// zone, floating) and parameters: by whole days on its own wall clock when
// `byDays`, else by the elapsed time.
void moveTodoTime(Component& calendar, Component& todo, std::string_view name, double seconds,
                  bool byDays, const WriteContext& context) {
  Property* p = todo.find(name);
  std::optional<TimeRef> t = p ? ics::readTime(*p, calendar) : std::nullopt;
  if (!t) {
    return;
  }
  if (byDays) {
    t->wall = ics::addDays(t->wall, static_cast<int>(std::lround(seconds / 86400.0)));
    p->value = ics::formatWallTime(t->wall);
    return;
  }
  Date moved = ics::toInstant(*t, context.floatingZone).adding(seconds);
  p->value = timePropertyLike(calendar, name, moved, *p, context).value;
}

void applyDue(Component& calendar, Component& todo, const std::optional<DueDateComponents>& due,
              const WriteContext& context) {
  std::string ignored;
  std::optional<DueDateComponents> oldDue = readDue(calendar, todo, &ignored);
  // A repeating todo's start moves with its due: it is where its series
  // starts, and a start after the due is no todo at all.
  const Property* oldDueProperty = todo.find("DUE");
  std::optional<Date> oldDueAt;
  std::optional<TimeRef> oldDueRef =
      oldDueProperty ? ics::readTime(*oldDueProperty, calendar) : std::nullopt;
  if (oldDueRef && repeatsByRule(todo)) {
    oldDueAt = ics::toInstant(*oldDueRef, context.floatingZone);
  }
  if (oldDue == due && (due || !todo.find("DUE"))) {
    return;
  }
  // A due written or removed replaces a DURATION that named it: DUE and
  // DURATION together are not allowed, and a DURATION left alone would keep
  // the old due.
  todo.remove("DURATION");
  if (!due) {
    todo.remove("DUE");
    return;
  }
  WallTime w = dueWallTime(*due);
  Property p;
  p.name = "DUE";
  if (w.isDate) {
    p.setParameter("VALUE", "DATE");
  } else if (due->timeZone) {
    std::string zone = ics::plainZoneId(*due->timeZone);
    if (zone == "UTC") {
      w.isUtc = true;
    } else {
      p.setParameter("TZID", zone);
    }
  }
  p.value = ics::formatWallTime(w);
  replaceProperty(todo, std::move(p));
  const Property* start = todo.find("DTSTART");
  std::optional<TimeRef> newDueRef = ics::readTime(*todo.find("DUE"), calendar);
  std::optional<TimeRef> startRef = start ? ics::readTime(*start, calendar) : std::nullopt;
  if (oldDueAt && newDueRef && startRef) {
    double moved = ics::toInstant(*newDueRef, context.floatingZone).secondsSince(*oldDueAt);
    moveTodoTime(calendar, todo, "DTSTART", moved, startRef->wall.isDate, context);
  }
}

// How far ahead the next occurrence of a repeating todo is looked for, in
// widening spans (years), and how many of its rule's instants (excluded ones
// too) one span may give.
constexpr double kNextOccurrenceSpans[] = {2.0, 100.0, 10000.0};
constexpr int64_t kNextOccurrenceInstants = 2000;

// The start of the next occurrence of a repeating todo's series after
// `item`'s own start; absent when it has none.
std::optional<Date> nextSeriesStart(const ParsedItem& item, const WriteContext& context) {
  EventExpansionLimits limits;
  limits.occurrencesPerSeries = kNextOccurrenceInstants;
  limits.occurrencesPerQuery = kNextOccurrenceInstants;
  // One series, for one save: time is no reason to end it short.
  limits.secondsPerSeries = 1.0;
  limits.secondsPerQuery = 1.0;
  std::function<double()> clock = context.expansionClock;
  if (!clock) {
    clock = [] { return 0.0; };
  }
  const Date from = item.event().startDate;
  for (double years : kNextOccurrenceSpans) {
    ExpansionBudget budget(limits, clock);
    std::vector<EventRecord> occurrences;
    expandOccurrences(item, from.adding(1), from.adding(years * 365.25 * 86400), context.floatingZone,
                      budget, occurrences);
    std::optional<Date> next;
    for (const EventRecord& o : occurrences) {
      if (o.startDate > from && (!next || o.startDate < *next)) {
        next = o.startDate;
      }
    }
    if (next) {
      return next;
    }
  }
  return std::nullopt;
}

// A rule's COUNT once its series starts at `next`: less the instants it gave
// before; the rule goes when it has none left.
void countFromNextStart(Component& todo, const ParsedItem& item, Date next,
                        const WriteContext& context) {
  const bool allDay = item.startWall.isDate;
  const ics::Zone* zone = item.zone != nullptr && !allDay ? item.zone : context.floatingZone;
  const WallSeconds startWall = wallSecondsOf(item.startWall);
  const WallSeconds nextWall = wallSecondsOf(ics::fromInstant(next, zone, allDay));
  std::vector<Property> kept;
  for (Property& p : todo.properties) {
    std::string text = p.value;
    std::erase(text, ' ');
    std::string ignored;
    std::optional<RecurrenceRule> rule =
        isRecurrenceRule(p) ? parseRecurrenceRule(text, &ignored) : std::nullopt;
    if (!rule || !rule->count) {
      kept.push_back(std::move(p));
      continue;
    }
    int64_t given = 0;
    walkOccurrences(*rule, item.startWall, std::nullopt, startWall, nextWall - 1, WalkLimits{},
                    [&](WallSeconds) {
                      ++given;
                      return true;
                    });
    const int64_t left = *rule->count - given;
    if (left <= 0) {
      continue;
    }
    std::string value;
    size_t begin = 0;
    while (begin <= p.value.size()) {
      size_t end = std::min(p.value.find(';', begin), p.value.size());
      std::string part = p.value.substr(begin, end - begin);
      if (ics::upperAscii(part).rfind("COUNT=", 0) == 0) {
        part = part.substr(0, 6) + std::to_string(left);
      }
      value += (value.empty() ? "" : ";") + part;
      begin = end + 1;
    }
    p.value = value;
    kept.push_back(std::move(p));
  }
  todo.properties = std::move(kept);
}

// Moves the absolute times of a todo's alarms by `seconds`.
void moveAbsoluteAlarms(Component& todo, double seconds, const WriteContext& context) {
  for (Component& alarm : todo.children) {
    Property* trigger = alarm.name == "VALARM" ? alarm.find("TRIGGER") : nullptr;
    if (trigger == nullptr ||
        ics::upperAscii(trigger->parameter("VALUE").value_or("")) != "DATE-TIME") {
      continue;
    }
    if (std::optional<WallTime> w = ics::parseWallTime(trigger->value); w && w->isUtc) {
      trigger->value = ics::formatUtc(
          ics::toInstant(*w, ics::utcZone(), context.floatingZone).adding(seconds));
    }
  }
}

// A repeating todo ticked off: its start and due (and its alarms' times)
// move to the next occurrence of its series after the current one, keeping
// their distance; false, with nothing changed, when there is none.
bool advanceRepeatingTodo(Component& calendar, Component& todo, const WriteContext& context) {
  if (!repeatsByRule(todo)) {
    return false;
  }
  const Property* anchor = todo.find("DTSTART") ? todo.find("DTSTART") : todo.find("DUE");
  if (anchor == nullptr) {
    return false;
  }
  // The series as an event starting where the todo does: the store's own
  // expansion then gives its occurrences.
  Component series;
  series.name = "VEVENT";
  Property start = *anchor;
  start.name = "DTSTART";
  series.properties.push_back(std::move(start));
  for (const Property& p : todo.properties) {
    if (p.name == "RRULE" || p.name == "RDATE" || p.name == "EXDATE") {
      series.properties.push_back(p);
    }
  }
  Component wrapper{"VCALENDAR", calendar.properties, {}};
  for (const Component& child : calendar.children) {
    if (child.name == "VTIMEZONE") {
      wrapper.children.push_back(child);
    }
  }
  wrapper.children.push_back(std::move(series));
  std::string problem;
  std::optional<std::vector<ParsedItem>> items =
      readItems(wrapper, context.floatingZone, "series", &problem);
  if (!items || items->size() != 1 || !items->front().repeating) {
    return false;
  }
  const ParsedItem& item = items->front();
  std::optional<Date> next = nextSeriesStart(item, context);
  if (!next) {
    return false;
  }
  const double moved = next->secondsSince(item.event().startDate);
  const bool byDays = item.startWall.isDate;
  countFromNextStart(todo, item, *next, context);
  moveTodoTime(calendar, todo, "DTSTART", moved, byDays, context);
  moveTodoTime(calendar, todo, "DUE", moved, byDays, context);
  moveAbsoluteAlarms(todo, moved, context);
  return true;
}

// The zone of an event's new times: its own zone kept (under the file's TZID
// text), a named zone, floating kept floating, else the default zone.
void chooseEventZone(const Component& vevent, const EventRecord& e,
                     const std::optional<EventTimes>& now, const WriteContext& context,
                     std::string& zoneName, const ics::Zone*& zone) {
  const Property* oldStart = vevent.find("DTSTART");
  std::optional<std::string> oldTzid = oldStart ? oldStart->parameter("TZID") : std::nullopt;
  if (e.timeZone && oldTzid && now && now->zoneName == *e.timeZone) {
    zoneName = *oldTzid;  // the same zone, perhaps under the file's own TZID
    zone = now->startRef.zone;
  } else if (e.timeZone && ics::zoneNamed(*e.timeZone)) {
    zoneName = ics::plainZoneId(*e.timeZone);
    zone = ics::zoneNamed(zoneName);
  } else if (!e.timeZone && now && !now->allDay && now->startRef.zone == nullptr &&
             vevent.find("DTSTART")) {
    zone = nullptr;  // floating stays floating
  } else {
    zoneName = context.defaultZoneName;
    zone = ics::zoneNamed(zoneName);
  }
}

// The dates that belong to a series move with its start: its excluded and
// extra occurrences, and the RECURRENCE-IDs of its overrides, which would
// otherwise name no occurrence (and their days would show twice). Dates of an
// all-day series move by whole days, others by the elapsed time.
void moveSeriesDates(Component& calendar, Component& vevent, Date oldStart, Date newStart,
                     const WriteContext& context) {
  const Property like = *vevent.find("DTSTART");
  std::optional<TimeRef> startRef = ics::readTime(like, calendar);
  const bool allDay = startRef && startRef->wall.isDate;
  const ics::Zone* floating = context.floatingZone;
  const double days = std::round(newStart.secondsSince(oldStart) / 86400.0);
  auto moved = [&](Date d) {
    if (!allDay) {
      return d.adding(newStart.secondsSince(oldStart));
    }
    WallTime day = ics::addDays(ics::fromInstant(d, floating, true), static_cast<int>(days));
    return ics::toInstant(day, nullptr, floating);
  };
  // PERIOD values ("start/end" or "start/duration") move their start and a
  // written end, in UTC.
  auto movedPeriods = [&](const Property& p) {
    Property out;
    out.name = p.name;
    out.setParameter("VALUE", "PERIOD");
    std::string_view v = p.value;
    while (!v.empty()) {
      size_t comma = v.find(',');
      std::string_view period = v.substr(0, comma);
      size_t slash = period.find('/');
      std::string_view end = slash == std::string_view::npos ? "" : period.substr(slash + 1);
      if (std::optional<TimeRef> t = ics::readTimeText(period.substr(0, slash), p, calendar)) {
        std::string text = ics::formatUtc(moved(ics::toInstant(*t, floating)));
        std::optional<TimeRef> e = end.empty() || end.find('P') != std::string_view::npos
                                       ? std::nullopt
                                       : ics::readTimeText(end, p, calendar);
        text += e ? "/" + ics::formatUtc(moved(ics::toInstant(*e, floating)))
                  : (end.empty() ? "" : "/" + std::string(end));
        out.value += (out.value.empty() ? "" : ",") + text;
      }
      if (comma == std::string_view::npos) {
        break;
      }
      v.remove_prefix(comma + 1);
    }
    return out;
  };
  for (std::string_view name : {"EXDATE", "RDATE"}) {
    std::vector<Property> rewritten;
    for (const Property* p : vevent.findAll(name)) {
      if (ics::upperAscii(p->parameter("VALUE").value_or("")) == "PERIOD") {
        rewritten.push_back(movedPeriods(*p));
        continue;
      }
      Component one;
      one.properties.push_back(*p);
      for (Date d : readTimeList(calendar, one, name, floating)) {
        rewritten.push_back(timePropertyLike(calendar, name, moved(d), like, context));
      }
    }
    if (rewritten.empty()) {
      continue;
    }
    vevent.remove(name);
    for (Property& p : rewritten) {
      vevent.properties.push_back(std::move(p));
    }
  }
  const Property* uid = vevent.find("UID");
  if (uid == nullptr) {
    return;
  }
  for (Component& c : calendar.children) {
    Property* rid = c.find("RECURRENCE-ID");
    const Property* cuid = c.find("UID");
    if (&c == &vevent || rid == nullptr || cuid == nullptr || cuid->value != uid->value ||
        c.name != vevent.name) {
      continue;
    }
    std::optional<TimeRef> t = ics::readTime(*rid, calendar);
    if (!t) {
      continue;
    }
    Property next = timePropertyLike(calendar, "RECURRENCE-ID", moved(ics::toInstant(*t, floating)),
                                     like, context);
    if (std::optional<std::string> range = rid->parameter("RANGE")) {
      next.setParameter("RANGE", *range);
    }
    *rid = std::move(next);
  }
}

void applyEventTimes(Component& calendar, Component& vevent, const EventRecord& e, bool series,
                     const WriteContext& context) {
  std::string ignored;
  std::optional<EventTimes> now = readEventTimes(calendar, vevent, context.floatingZone, &ignored);
  bool timesDiffer = !now || now->start != e.startDate || now->end != e.endDate ||
                     now->allDay != e.allDay ||
                     (!e.allDay && e.timeZone && now->zoneName != e.timeZone);
  if (!timesDiffer) {
    return;
  }
  std::string zoneName;
  const ics::Zone* zone = nullptr;
  if (!e.allDay) {
    chooseEventZone(vevent, e, now, context, zoneName, zone);
  }
  Date end = e.endDate;
  if (e.allDay) {
    WallTime s = ics::fromInstant(e.startDate, context.floatingZone, true);
    WallTime en = ics::fromInstant(e.endDate, context.floatingZone, true);
    if (ics::toInstant(en, nullptr, context.floatingZone) <=
        ics::toInstant(s, nullptr, context.floatingZone)) {
      end = ics::toInstant(ics::addDays(s, 1), nullptr, context.floatingZone);
    }
  }
  Date oldStart = now ? now->start : e.startDate;
  // Within the hour a clock change repeats, a wall time in the zone names the
  // first of its two instants: an end (or the start of a single event) in
  // the second one is written in UTC, or a one-hour event at 1:30 on the
  // night clocks go back would end as it starts. A repeating event keeps its start
  // in the zone, which its later occurrences follow.
  const auto exactly = [&](Property p, Date instant) {
    if (zone != nullptr && zone != ics::utcZone() && !e.allDay) {
      const std::optional<TimeRef> written = ics::readTime(p, calendar);
      if (written && std::floor(ics::toInstant(*written, context.floatingZone).secondsSince1970()) !=
                         std::floor(instant.secondsSince1970())) {
        return makeTime(p.name, instant, false, "", ics::utcZone(), context.floatingZone);
      }
    }
    return p;
  };
  Property start = makeTime("DTSTART", e.startDate, e.allDay, zoneName, zone, context.floatingZone);
  const bool repeats = vevent.find("RRULE") != nullptr || vevent.find("RDATE") != nullptr;
  replaceProperty(vevent, repeats ? std::move(start) : exactly(std::move(start), e.startDate));
  replaceProperty(vevent,
                  exactly(makeTime("DTEND", end, e.allDay, zoneName, zone, context.floatingZone), end));
  vevent.remove("DURATION");
  if (series && now && oldStart != e.startDate) {
    moveSeriesDates(calendar, vevent, oldStart, e.startDate, context);
  }
}

// The rules; an empty RRULE, which repeats nothing, stays as it is.
void applyRules(Component& vevent, const std::vector<std::string>& rules) {
  std::vector<std::string> current;
  for (const Property* p : vevent.findAll("RRULE")) {
    if (isRecurrenceRule(*p)) {
      current.push_back(p->value);
    }
  }
  if (current != rules) {
    std::erase_if(vevent.properties, [](const Property& p) { return isRecurrenceRule(p); });
    for (const std::string& rule : rules) {
      vevent.add("RRULE", rule);
    }
  }
}

}  // namespace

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

void applyReminder(Component& calendar, Component& todo, const ReminderRecord& r,
                   const WriteContext& context) {
  applyCommon(todo, r.title, r.notes, r.url);
  applyPriority(todo, r.priority);
  applyDue(calendar, todo, r.dueDateComponents, context);
  applyAlarms(calendar, todo, r.alarms, r.title, false, 0);
  if (r.completed && !completedInFile(calendar, todo, context) &&
      advanceRepeatingTodo(calendar, todo, context)) {
    todo.remove(kKeptCompletionProperty);
  } else {
    applyCompletion(calendar, todo, r, context);
  }
  stampModified(todo, context.now);
}

Property timePropertyLike(Component& calendar, std::string_view name, Date instant,
                          const Property& like, const WriteContext& context) {
  std::optional<TimeRef> ref = ics::readTime(like, calendar);
  bool isDate = ref && ref->wall.isDate;
  const ics::Zone* zone = ref ? ref->zone : nullptr;
  std::string zoneName = ref ? ref->zoneName : "";
  if (zone != nullptr && zone != ics::utcZone() && like.parameter("TZID")) {
    zoneName = *like.parameter("TZID");  // keep the file's own TZID text
  }
  return makeTime(name, instant, isDate, zoneName, zone, context.floatingZone);
}

void setTimeProperty(Component& calendar, Component& c, std::string_view name, Date instant,
                     const Property& like, const WriteContext& context) {
  replaceProperty(c, timePropertyLike(calendar, name, instant, like, context));
}

void applyEvent(Component& calendar, Component& vevent, const EventRecord& e, bool series,
                const WriteContext& context) {
  applyCommon(vevent, e.title, e.notes, e.url);
  setText(vevent, "LOCATION", e.location);
  applyEventTimes(calendar, vevent, e, series, context);
  if (series) {
    applyRules(vevent, e.recurrenceRules);
  }
  double duration = e.endDate.secondsSince(e.startDate);
  applyAlarms(calendar, vevent, e.alarms, e.title, true, duration);
  stampModified(vevent, context.now);
}

}  // namespace pavisk::calendar_detail
