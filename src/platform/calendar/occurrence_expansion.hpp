#pragma once

// The occurrences of events in a span of time: a single event as it is, a
// repeating one expanded from its RRULEs, RDATEs and DTSTART, less its
// EXDATEs, with the overrides of single occurrences in place. What one query
// spends is bounded (expansion_limits.hpp).

#include <functional>
#include <string>
#include <vector>

#include "platform/calendar/expansion_limits.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/parsed_item.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// What one query may still spend: its events and its time, measured on a
// steady clock in seconds.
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
  int64_t eventsLeft() const { return eventsLeft_; }
  // The query's time is up (asks the clock until it is).
  bool outOfTime();

 private:
  EventExpansionLimits limits_;
  std::function<double()> clock_;
  double deadline_;
  int64_t eventsLeft_;
  int64_t seriesCap_;
  bool outOfTime_ = false;
};

// Why a series' occurrences stop short of the end of the range.
enum class ExpansionCut {
  none,
  occurrences,  // the series gave as many as one series may
  steps,        // its rule's walk examined as much as it may
  time,         // the series' or the query's time ran out
  query,        // the query had given as many events as it may
};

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
