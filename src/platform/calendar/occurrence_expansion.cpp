#include "platform/calendar/occurrence_expansion.hpp"

#include <algorithm>
#include <cmath>

namespace pavisk::calendar_detail {
namespace {

using ics::WallTime;

// What one expansion may cost: the steps of a rule's walk through one span,
// and the blocks of rule starts kept with an item (a wider span is computed
// without the cache).
constexpr int kMaxRuleSteps = 200000;
constexpr double kBlockSeconds = 32 * 86400.0;
constexpr int64_t kMaxCachedBlocks = 48;

// The rule with UNTIL in the event's wall time, as libical's iterator wants it.
icalrecurrencetype ruleInWallTime(icalrecurrencetype rule, const ParsedItem& item,
                                  const ics::Zone* floatingZone) {
  const bool allDay = item.startWall.isDate;
  if (!icaltime_is_null_time(rule.until) && !rule.until.is_date &&
      rule.until.zone == icaltimezone_get_utc_timezone() && !allDay) {
    // UNTIL is in UTC; the iterator works in the event's wall time.
    Date untilInstant =
        ics::toInstant(WallTime{rule.until.year, rule.until.month, rule.until.day, rule.until.hour,
                                rule.until.minute, rule.until.second, false, true},
                       nullptr, floatingZone);
    WallTime w = ics::fromInstant(untilInstant, item.zone ? item.zone : floatingZone);
    rule.until.year = w.year;
    rule.until.month = w.month;
    rule.until.day = w.day;
    rule.until.hour = w.hour;
    rule.until.minute = w.minute;
    rule.until.second = w.second;
    rule.until.zone = nullptr;
  } else if (!icaltime_is_null_time(rule.until)) {
    rule.until.zone = nullptr;
    if (allDay && !rule.until.is_date) {
      rule.until.is_date = 1;
    }
  }
  return rule;
}

// No occurrence of a rule starts after UNTIL: true when the series ended
// before `from`.
bool endedBefore(const icalrecurrencetype& rule, const ParsedItem& item, Date from,
                 const ics::Zone* floatingZone) {
  if (icaltime_is_null_time(rule.until)) {
    return false;
  }
  WallTime untilWall{rule.until.year,   rule.until.month,  rule.until.day,          rule.until.hour,
                     rule.until.minute, rule.until.second, rule.until.is_date != 0, false};
  Date untilInstant = ics::toInstant(untilWall, item.zone, floatingZone);
  return untilInstant.adding(86400.0 * 2) < from;
}

icaltimetype wallStartOf(const ParsedItem& item) {
  icaltimetype dtstart = icaltime_null_time();
  dtstart.year = item.startWall.year;
  dtstart.month = item.startWall.month;
  dtstart.day = item.startWall.day;
  dtstart.hour = item.startWall.hour;
  dtstart.minute = item.startWall.minute;
  dtstart.second = item.startWall.second;
  dtstart.is_date = item.startWall.isDate ? 1 : 0;
  return dtstart;
}

// Walks one rule from its start (or close to `from`) and appends the starts
// in [from, to).
void appendStartsOfRule(const icalrecurrencetype& rule, const ParsedItem& item, Date from, Date to,
                        const ics::Zone* floatingZone, std::vector<Date>& starts) {
  const bool allDay = item.startWall.isDate;
  icaltimetype dtstart = wallStartOf(item);
  icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
  if (it == nullptr) {
    return;
  }
  if (rule.count == 0 && item.event.startDate < from) {
    // Jump close to the span instead of walking from the first occurrence.
    WallTime w = ics::fromInstant(from, item.zone ? item.zone : floatingZone, allDay);
    icaltimetype jump = dtstart;
    jump.year = w.year;
    jump.month = w.month;
    jump.day = w.day;
    jump.hour = 0;
    jump.minute = 0;
    jump.second = 0;
    icalrecur_iterator_set_start(it, jump);
  }
  for (int step = 0; step < kMaxRuleSteps; ++step) {
    icaltimetype t = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(t)) {
      break;
    }
    WallTime w{t.year, t.month, t.day, t.hour, t.minute, t.second, allDay, false};
    Date s = ics::toInstant(w, item.zone, floatingZone);
    if (s >= to) {
      break;
    }
    if (s >= from) {
      starts.push_back(s);
    }
  }
  icalrecur_iterator_free(it);
}

// Appends the starts in [from, to) of the occurrences the RRULEs give
// (DTSTART and RDATEs aside).
void appendRuleStarts(const ParsedItem& item, Date from, Date to, const ics::Zone* floatingZone,
                      std::vector<Date>& starts) {
  // No occurrence of a rule starts before DTSTART: a series that starts at
  // or after the end of the span has none of its rule's in it.
  if (item.event.startDate >= to) {
    return;
  }
  for (const auto& rulePtr : item.rules) {
    icalrecurrencetype rule = ruleInWallTime(*rulePtr, item, floatingZone);
    if (endedBefore(rule, item, from, floatingZone)) {
      continue;
    }
    appendStartsOfRule(rule, item, from, to, floatingZone, starts);
  }
}

// The rules' starts in [from, to). They are computed per block of time and
// kept with the item (which is replaced when its file changes), so that
// repeated queries of nearby ranges do not run the rules again.
void appendCachedRuleStarts(const ParsedItem& item, Date from, Date to,
                            const ics::Zone* floatingZone, std::vector<Date>& starts) {
  auto blockOf = [&](Date d) {
    return static_cast<int64_t>(std::floor(d.secondsSince1970() / kBlockSeconds));
  };
  const int64_t first = blockOf(from);
  const int64_t last = blockOf(to);
  if (last - first > kMaxCachedBlocks) {
    appendRuleStarts(item, from, to, floatingZone, starts);
    return;
  }
  if (item.ruleStartsByBlock.size() > static_cast<size_t>(kMaxCachedBlocks)) {
    item.ruleStartsByBlock.clear();
  }
  for (int64_t block = first; block <= last; ++block) {
    auto cached = item.ruleStartsByBlock.find(block);
    if (cached == item.ruleStartsByBlock.end()) {
      std::vector<Date> found;
      appendRuleStarts(item, Date::fromSecondsSince1970(static_cast<double>(block) * kBlockSeconds),
                       Date::fromSecondsSince1970(static_cast<double>(block + 1) * kBlockSeconds),
                       floatingZone, found);
      cached = item.ruleStartsByBlock.emplace(block, std::move(found)).first;
    }
    for (Date s : cached->second) {
      if (s >= from && s < to) {
        starts.push_back(s);
      }
    }
  }
}

bool isExcluded(const ParsedItem& item, Date start) {
  return std::find(item.exdates.begin(), item.exdates.end(), start) != item.exdates.end();
}

}  // namespace

void expandOccurrences(const ParsedItem& item, Date from, Date to, const ics::Zone* floatingZone,
                       std::vector<EventRecord>& out) {
  auto overlaps = [&](Date s, Date e) { return s < to && (e > from || (s >= from && e <= s)); };
  if (!item.repeating) {
    if (overlaps(item.event.startDate, item.event.endDate)) {
      out.push_back(item.event);
    }
    return;
  }
  bool allDay = item.startWall.isDate;
  std::vector<Date> starts;
  // Occurrences that start before `to` and may end after `from`.
  Date searchFrom = from.adding(-std::max(item.durationSeconds, 0.0) - 86400.0 * 2);
  if (!item.rules.empty()) {
    appendCachedRuleStarts(item, searchFrom, to, floatingZone, starts);
  }
  // DTSTART itself is always an occurrence; RDATEs add more.
  starts.push_back(item.event.startDate);
  for (Date r : item.rdates) {
    starts.push_back(r);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (Date s : starts) {
    bool overridden = std::any_of(item.overrides.begin(), item.overrides.end(),
                                  [&](const EventRecord& o) { return o.occurrenceDate == s; });
    if (isExcluded(item, s) || overridden) {
      continue;
    }
    Date e = allDay ? ics::toInstant(
                          ics::addDays(ics::fromInstant(s, floatingZone, true), item.durationDays),
                          nullptr, floatingZone)
                    : s.adding(item.durationSeconds);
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
    if (isExcluded(item, *o.occurrenceDate) || !overlaps(o.startDate, o.endDate)) {
      continue;
    }
    EventRecord occ = o;
    occ.identifier = item.event.identifier;
    occ.calendarIdentifier = item.event.calendarIdentifier;
    occ.externalIdentifier = item.event.externalIdentifier;
    out.push_back(std::move(occ));
  }
}

}  // namespace pavisk::calendar_detail
