#include "platform/calendar/occurrence_expansion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/civil_days.hpp"

namespace pavisk::calendar_detail {
namespace {

using ics::WallTime;

// The instants a wall time may name: the years 1 to 9999.
constexpr double kEarliest = -62135596800.0;
constexpr double kLatest = 253402300799.0;

// The instants of a series' wall times: plain arithmetic from the start of
// their day (worked out once per query and zone) when the day has no clock
// change, a conversion of their own when it has.
class WallClock {
 public:
  WallClock(DayStarts& days, const ics::Zone* zone, const ics::Zone* floatingZone, bool allDay)
      : days_(days), zone_(allDay || zone == nullptr ? floatingZone : zone), allDay_(allDay) {}

  Date operator()(WallSeconds w) {
    int64_t day = floorDiv(w, kSecondsPerDay);
    DayStarts::Day d = days_.at(zone_, day);
    if (allDay_ || d.hours24) {
      return Date::fromSecondsSince1970(d.start + static_cast<double>(w - day * kSecondsPerDay));
    }
    return ics::toInstant(wallTimeAt(w, false), zone_, zone_);
  }

 private:
  DayStarts& days_;
  const ics::Zone* zone_;
  bool allDay_;
};

// The wall time of an instant in a series' zone: exact where no clock
// changes within a day of it, widened by `margin` where one does (a wall time
// there may name an instant an hour or two away).
constexpr int64_t kClockChangeMargin = 2 * 3600;
WallSeconds wallOf(Date d, const ics::Zone* zone, int64_t margin, DayStarts& days) {
  Date clamped = Date::fromSecondsSince1970(std::clamp(d.secondsSince1970(), kEarliest, kLatest));
  WallSeconds wall = wallSecondsOf(ics::fromInstant(clamped, zone));
  int64_t day = floorDiv(wall, kSecondsPerDay);
  bool quiet = days.at(zone, day - 1).hours24 && days.at(zone, day).hours24 &&
               days.at(zone, day + 1).hours24;
  return quiet ? wall : wall + margin;
}

// UNTIL as a wall time of the series: a UTC time in the series' zone, a
// date (or the date of anything, for all-day series) at its midnight, a
// floating time as it is.
std::optional<WallSeconds> untilWall(const RecurrenceRule& rule, const ParsedItem& item,
                                     const ics::Zone* floatingZone) {
  if (!rule.until) {
    return std::nullopt;
  }
  WallTime until = *rule.until;
  if (item.startWall.isDate) {
    until.isDate = true;
    return wallSecondsOf(until);
  }
  if (until.isUtc) {
    Date instant = ics::toInstant(until, ics::utcZone(), floatingZone);
    return wallSecondsOf(ics::fromInstant(instant, item.zone ? item.zone : floatingZone));
  }
  return wallSecondsOf(until);
}

bool sortedContains(const std::vector<Date>& sorted, Date d) {
  return std::binary_search(sorted.begin(), sorted.end(), d);
}

ExpansionCut cutOf(WalkEnd end) {
  switch (end) {
    case WalkEnd::complete:
      return ExpansionCut::none;
    case WalkEnd::occurrences:
      return ExpansionCut::occurrences;
    case WalkEnd::steps:
      return ExpansionCut::steps;
    case WalkEnd::time:
      return ExpansionCut::time;
  }
  return ExpansionCut::none;
}

// Appends the starts in [from, to) of the occurrences the RRULEs give; those
// that reach into [shownFrom, to) count towards the series' limit.
ExpansionCut appendRuleStarts(const ParsedItem& item, Date from, Date shownFrom, Date to,
                              const ics::Zone* floatingZone, ExpansionBudget& budget,
                              std::vector<Date>& starts, ExpansionReport& report) {
  // No occurrence of a rule starts before DTSTART.
  if (item.event().startDate >= to) {
    return ExpansionCut::none;
  }
  const EventExpansionLimits& limits = budget.limits();
  const bool allDay = item.startWall.isDate;
  const ics::Zone* zone = item.zone != nullptr && !allDay ? item.zone : floatingZone;
  WallClock instantOf(budget.dayStarts(), item.zone, floatingZone, allDay);
  const WallSeconds fromWall = wallOf(from, zone, -kClockChangeMargin, budget.dayStarts());
  const WallSeconds toWall = wallOf(to, zone, kClockChangeMargin, budget.dayStarts());
  // The series' time counts from the first look at the clock (a walk looks
  // every few thousand steps, and a series every few rules): a quick series
  // costs no look at all.
  std::optional<double> seriesStart;
  auto seriesOutOfTime = [&] {
    double now = budget.now();
    if (!seriesStart) {
      seriesStart = now;
    }
    return now >= budget.deadline() || now - *seriesStart >= limits.secondsPerSeries;
  };
  int64_t given = 0;
  for (size_t i = 0; i < item.rules.size(); ++i) {
    const SeriesRule& r = item.rules[i];
    if (i % 16 == 15 && seriesOutOfTime()) {
      return budget.now() >= budget.deadline() ? ExpansionCut::queryTime : ExpansionCut::time;
    }
    if (!r.canOccur) {
      r.canOccur = canEverOccur(r.rule, item.startWall);
      if (!*r.canOccur) {
        report.neverRules.push_back(r.text);
      }
    }
    if (!*r.canOccur) {
      continue;
    }
    WalkLimits walk;
    walk.maxSteps = limits.stepsPerSeries;
    walk.maxOccurrences = std::max<int64_t>(0, budget.seriesCap() - given);
    walk.outOfTime = seriesOutOfTime;
    WalkEnd end =
        walkOccurrences(r.rule, item.startWall, untilWall(r.rule, item, floatingZone), fromWall,
                        toWall, walk, [&](WallSeconds w) {
                          Date s = instantOf(w);
                          if (s < from || s >= to) {
                            return false;
                          }
                          starts.push_back(s);
                          if (s < shownFrom && s.adding(item.durationSeconds) <= shownFrom) {
                            return false;
                          }
                          ++given;
                          return true;
                        });
    if (end == WalkEnd::occurrences && budget.seriesCap() < limits.occurrencesPerSeries) {
      return ExpansionCut::query;  // its share of the query's
    }
    if (end == WalkEnd::time && budget.now() >= budget.deadline()) {
      return ExpansionCut::queryTime;
    }
    if (end != WalkEnd::complete) {
      return cutOf(end);
    }
  }
  return ExpansionCut::none;
}

}  // namespace

ExpansionBudget::ExpansionBudget(const EventExpansionLimits& limits, std::function<double()> clock)
    : limits_(limits),
      clock_(std::move(clock)),
      deadline_(clock_() + limits.secondsPerQuery),
      eventsLeft_(limits.occurrencesPerQuery),
      seriesCap_(limits.occurrencesPerSeries) {}

void ExpansionBudget::shareAmong(size_t series) {
  int64_t share = series == 0 ? eventsLeft_ : eventsLeft_ / static_cast<int64_t>(series);
  seriesCap_ = std::min(limits_.occurrencesPerSeries, std::max<int64_t>(1, share));
}

DayStarts::Day DayStarts::at(const ics::Zone* zone, int64_t day) {
  auto found = days_.find({zone, day});
  if (found != days_.end()) {
    return found->second;
  }
  auto startOf = [&](int64_t d) {
    return ics::toInstant(wallTimeAt(d * kSecondsPerDay, false), zone, zone).secondsSince1970();
  };
  double start = startOf(day);
  Day d{start, startOf(day + 1) - start == static_cast<double>(kSecondsPerDay)};
  days_.emplace(std::pair{zone, day}, d);
  return d;
}

void ExpansionBudget::startTiming() {
  deadline_ = clock_() + limits_.secondsPerQuery;
  outOfTime_ = false;
  calls_ = 0;
}

bool ExpansionBudget::outOfTime() {
  // The clock is asked every few calls: asking costs time too.
  if (!outOfTime_ && ++calls_ % 8 == 1 && clock_() >= deadline_) {
    outOfTime_ = true;
  }
  return outOfTime_;
}

bool ExpansionBudget::takeEvent() {
  if (eventsLeft_ <= 0) {
    return false;
  }
  --eventsLeft_;
  return true;
}

std::string describeCut(ExpansionCut cut, const EventExpansionLimits& limits) {
  switch (cut) {
    case ExpansionCut::none:
      return "not cut";
    case ExpansionCut::occurrences:
      return "more than " + std::to_string(limits.occurrencesPerSeries) + " occurrences";
    case ExpansionCut::steps:
      return "its rule examined more than " + std::to_string(limits.stepsPerSeries) + " candidates";
    case ExpansionCut::time:
      return "it took longer than one series may";
    case ExpansionCut::query:
      return "the query may give " + std::to_string(limits.occurrencesPerQuery) + " events in all";
    case ExpansionCut::queryTime:
      return "the query took as long as it may";
  }
  return "cut";
}

ExpansionReport expandOccurrences(const ParsedItem& item, Date from, Date to,
                                  const ics::Zone* floatingZone, ExpansionBudget& budget,
                                  std::vector<EventRecord>& out) {
  ExpansionReport report;
  auto overlaps = [&](Date s, Date e) { return s < to && (e > from || (s >= from && e <= s)); };
  auto give = [&](EventRecord record) {
    if (!budget.takeEvent()) {
      report.cut = ExpansionCut::query;
      return false;
    }
    out.push_back(std::move(record));
    return true;
  };
  if (!item.repeating) {
    if (overlaps(item.event().startDate, item.event().endDate)) {
      give(item.event());
    }
    return report;
  }
  const bool allDay = item.startWall.isDate;
  // Occurrences that start before `to` and may end after `from` (an all-day
  // one's length varies by the hour a clock change takes or gives).
  Date searchFrom = from.adding(-std::max(item.durationSeconds, 0.0) - (allDay ? 7200.0 : 0.0));
  if (item.event().startDate >= to && item.overrides.empty() &&
      (item.rdates.empty() || item.rdates.front() >= to)) {
    return report;  // nothing starts in time
  }
  std::vector<Date> starts;
  if (!item.rules.empty()) {
    if (budget.outOfTime()) {
      report.cut = ExpansionCut::queryTime;
    } else if (budget.eventsLeft() <= 0) {
      report.cut = ExpansionCut::query;
    } else {
      report.cut =
          appendRuleStarts(item, searchFrom, from, to, floatingZone, budget, starts, report);
    }
  }
  // DTSTART itself is always an occurrence; RDATEs add more.
  const bool startInSpan = item.event().startDate >= searchFrom && item.event().startDate < to;
  auto firstRdate = std::lower_bound(item.rdates.begin(), item.rdates.end(), searchFrom);
  auto endRdate = std::lower_bound(item.rdates.begin(), item.rdates.end(), to);
  if (starts.empty() && !startInSpan && firstRdate == endRdate && item.overrides.empty()) {
    return report;
  }
  if (startInSpan) {
    starts.push_back(item.event().startDate);
  }
  starts.insert(starts.end(), firstRdate, endRdate);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  WallClock dayOf(budget.dayStarts(), nullptr, floatingZone, true);
  const ics::Zone* seriesZone = item.zone != nullptr ? item.zone : floatingZone;
  for (const Date original : starts) {
    Date s = original;
    if (sortedContains(item.exdates, s) || sortedContains(item.overrideDates, s)) {
      continue;
    }
    if (!item.excludedDays.empty()) {
      ics::WallTime w = ics::fromInstant(s, seriesZone);
      if (std::binary_search(item.excludedDays.begin(), item.excludedDays.end(),
                             w.year * 10000 + w.month * 100 + w.day)) {
        continue;
      }
    }
    Date e = s.adding(item.durationSeconds);
    auto period = std::lower_bound(item.periodLengths.begin(), item.periodLengths.end(),
                                   std::pair<Date, double>{s, -1.0});
    if (period != item.periodLengths.end() && period->first == s) {
      e = s.adding(period->second);
    } else if (allDay) {
      WallSeconds day = wallSecondsOf(ics::fromInstant(s, floatingZone, true));
      e = dayOf(day + item.durationDays * kSecondsPerDay);
    }
    EventRecord occ = item.event();
    // A later occurrence of an override for this and future ones takes its
    // content, moved as the override moved its own.
    auto future = std::upper_bound(item.futureOverrides.begin(), item.futureOverrides.end(), s,
                                   [](Date d, const auto& f) { return d < f.from; });
    if (future != item.futureOverrides.begin()) {
      const ParsedItem::FutureOverride& f = *std::prev(future);
      occ = f.record;
      occ.identifier = item.event().identifier;
      occ.calendarIdentifier = item.event().calendarIdentifier;
      occ.externalIdentifier = item.event().externalIdentifier;
      e = s.adding(f.shift + f.length);
      s = s.adding(f.shift);
    }
    if (!overlaps(s, e)) {
      continue;
    }
    occ.startDate = s;
    occ.endDate = e;
    occ.occurrenceDate = original;
    if (!give(std::move(occ))) {
      return report;
    }
  }
  for (const EventRecord& o : item.overrides) {
    if (sortedContains(item.exdates, *o.occurrenceDate) || !overlaps(o.startDate, o.endDate)) {
      continue;
    }
    EventRecord occ = o;
    occ.identifier = item.event().identifier;
    occ.calendarIdentifier = item.event().calendarIdentifier;
    occ.externalIdentifier = item.event().externalIdentifier;
    if (!give(std::move(occ))) {
      return report;
    }
  }
  return report;
}

}  // namespace pavisk::calendar_detail
