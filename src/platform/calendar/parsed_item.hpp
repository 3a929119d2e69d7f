#pragma once

// One item of a calendar file (the components that share a UID) as the
// store's index keeps it: the record read from the file, and what expanding a
// repeating event needs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/recurrence_rule.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// One RRULE of a series, with what its first expansion found out about it.
// Callers serialise access (the store's lock).
struct SeriesRule {
  std::string text;
  RecurrenceRule rule;
  mutable std::optional<bool> canOccur;
};

struct ParsedItem {
  std::string uid;
  // The record of its kind: a reminder, or an event's master (or the single
  // event). Identifier and calendar are set by the store.
  std::variant<EventRecord, ReminderRecord> record;
  std::optional<Date> dueInstant;

  bool isReminder() const { return std::holds_alternative<ReminderRecord>(record); }
  // The record; only of its kind.
  const ReminderRecord& reminder() const { return std::get<ReminderRecord>(record); }
  ReminderRecord& reminder() { return std::get<ReminderRecord>(record); }
  const EventRecord& event() const { return std::get<EventRecord>(record); }
  EventRecord& event() { return std::get<EventRecord>(record); }

  // Recurrence of an event.
  bool repeating = false;
  std::vector<SeriesRule> rules;
  ics::WallTime startWall;
  const ics::Zone* zone = nullptr;  // null: floating or all-day
  // Keeps `zone` alive when it is the file's own definition.
  std::shared_ptr<const void> zoneOwner;
  double durationSeconds = 0;
  int durationDays = 0;
  std::vector<Date> exdates;  // sorted
  std::vector<Date> rdates;   // sorted
  // RDATE periods: their starts and lengths, sorted by start; such an
  // occurrence lasts its period instead of the series' length.
  std::vector<std::pair<Date, double>> periodLengths;
  std::vector<EventRecord> overrides;  // occurrenceDate = their RECURRENCE-ID
  std::vector<Date> overrideDates;     // theirs, sorted
  // Days a DATE exclusion of a timed series takes out whole, as
  // year * 10000 + month * 100 + day in the series' zone; sorted.
  std::vector<int> excludedDays;
  // Overrides with RANGE=THISANDFUTURE: every later occurrence takes their
  // content, moved as they moved theirs. Sorted by `from`.
  struct FutureOverride {
    Date from;           // the occurrence they replace first
    EventRecord record;  // their content
    double shift = 0;    // their start minus `from`
    double length = 0;   // their length
  };
  std::vector<FutureOverride> futureOverrides;

  // Set once an expansion of this item was cut short and logged, so that
  // the cut is logged once. Callers serialise access (the store's lock).
  mutable bool cutLogged = false;
};

}  // namespace pavisk::calendar_detail
