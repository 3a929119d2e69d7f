#pragma once

// The occurrences of events in a span of time: a single event as it is, a
// repeating one expanded from its RRULEs, RDATEs and DTSTART, less its
// EXDATEs, with the overrides of single occurrences in place. What one query
// spends is bounded (expansion_limits.hpp).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/calendar/expansion_limits.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/parsed_item.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// The instants at which days begin in a zone (the floating one for dates and
// floating times), worked out once per query.
class DayStarts {
 public:
  struct Day {
    double start = 0;     // seconds since 1970 of the day's midnight
    bool hours24 = true;  // no clock change that day
  };
  Day at(const ics::Zone* zone, int64_t daysSince1970);

 private:
  std::map<std::pair<const ics::Zone*, int64_t>, Day> days_;
};

// What one query may still spend: its events and its time, measured on a
// steady clock in seconds; and what it has worked out on the way.
class ExpansionBudget {
 public:
  ExpansionBudget(const EventExpansionLimits& limits, std::function<double()> clock);

  const EventExpansionLimits& limits() const { return limits_; }
  double now() const { return clock_(); }
  double deadline() const { return deadline_; }
  // Takes one event of the query's; false when none is left.
  bool takeEvent();
  // Shares what is left fairly among `series` repeating events still to
  // come: the next may give no more than its share (and one at least), so
  // that a few series with rules too rich cannot crowd out the others.
  void shareAmong(size_t series);
  // What the next series may give.
  int64_t seriesCap() const { return seriesCap_; }
  DayStarts& dayStarts() { return dayStarts_; }
  int64_t eventsLeft() const { return eventsLeft_; }
  // The query's time is up (asks the clock every few calls until it is).
  bool outOfTime();
  // The query's time starts now (once the cheap part of its work is done).
  void startTiming();

 private:
  EventExpansionLimits limits_;
  std::function<double()> clock_;
  double deadline_;
  int64_t eventsLeft_;
  int64_t seriesCap_;
  bool outOfTime_ = false;
  int64_t calls_ = 0;
  DayStarts dayStarts_;
};

// Why a series' occurrences stop short of the end of the range.
enum class ExpansionCut {
  none,
  // The series' own limits.
  occurrences,  // it gave as many as one series may
  steps,        // its rule's walk examined as many candidates as it may
  time,         // it took as long as one series may
  // The query's, shared by its series.
  query,      // the query gave as many events as it may (or the series its share)
  queryTime,  // the query's time ran out
};

// Whether a cut comes from the series itself rather than from the query.
inline bool isSeriesCut(ExpansionCut cut) {
  return cut == ExpansionCut::occurrences || cut == ExpansionCut::steps ||
         cut == ExpansionCut::time;
}

// A text for the log: "more than 10000 occurrences" and the like.
std::string describeCut(ExpansionCut cut, const EventExpansionLimits& limits);

struct ExpansionReport {
  ExpansionCut cut = ExpansionCut::none;
  // The rules found now (once per item) to give no occurrence at all.
  std::vector<std::string> neverRules;
};

// Appends the occurrences of an event that overlap [from, to), overrides
// applied, as far as `budget` allows.
ExpansionReport expandOccurrences(const ParsedItem& item, Date from, Date to,
                                  const ics::Zone* floatingZone, ExpansionBudget& budget,
                                  std::vector<EventRecord>& out);

}  // namespace pavisk::calendar_detail
