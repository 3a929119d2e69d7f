#pragma once

// One item of a calendar file (the components that share a UID) as the
// store's index keeps it: the record read from the file, and what expanding a
// repeating event needs.

#include <libical/ical.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar/ics_time.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

struct ParsedItem {
  std::string uid;
  bool isReminder = false;
  ReminderRecord reminder;  // identifier and calendar are set by the store
  EventRecord event;        // the master (or the single event)
  std::optional<Date> dueInstant;

  // Recurrence of an event.
  bool repeating = false;
  std::vector<std::shared_ptr<const icalrecurrencetype>> rules;
  ics::WallTime startWall;
  const ics::Zone* zone = nullptr;  // null: floating or all-day
  double durationSeconds = 0;
  int durationDays = 0;
  std::vector<Date> exdates;
  std::vector<Date> rdates;
  std::vector<EventRecord> overrides;  // occurrenceDate = their RECURRENCE-ID

  // The rules' occurrence starts by block of time, filled by
  // expandOccurrences as ranges are asked for. Callers serialise access (the
  // store's lock).
  mutable std::map<int64_t, std::vector<Date>> ruleStartsByBlock;
};

}  // namespace pavisk::calendar_detail
