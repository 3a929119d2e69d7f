#pragma once

// When each item alerts and what its alert says. Given the user's open
// reminders and upcoming events, the alert settings and the stored snoozes,
// the planner makes the schedule of one time window; given one planned
// alert, it writes the line that goes into the self-chat. The alert service
// fetches what the planner reads and sends what it writes.
//
// Pure and thread-safe: every function reads only its arguments.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/alert_settings.hpp"
#include "model/pav_item.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

// One scheduled alert.
struct PlannedAlert {
  std::string itemID;    // the item's identifier (a snooze's item identifier)
  Date fireAt;           // when the alert is due
  PavItem item;          // the item as it was when the plan was made
  bool snoozed = false;  // comes from a snooze, not from the item's own dates

  bool operator==(const PlannedAlert&) const = default;
};

// An extra fire time the user asked for: the item's identifier and the instant.
using AlertSnooze = std::pair<std::string, Date>;

class AlertPlanner {
 public:
  AlertPlanner() = delete;

  // The instants at which the item alerts, in order. Items with alarms of
  // their own are left to the system's notifications in mode `unalarmed`;
  // otherwise their alarms are the fire times. Without alarms an event
  // alerts the lead time before its start and any other kind at its due
  // time. All-day events, date-only due dates and undated items never alert.
  // The mode `off` is not looked at here.
  static std::vector<Date> fireTimes(const PavItem& item, const AlertSettings& settings);

  // The alerts of the window from `from` (left out) to `to` (included),
  // sorted by fire time with equal times in the order they were made: the
  // open items' fire times in the order given (one alert per item and
  // instant), then the snoozes whose item is among `items` (completed or
  // not), each its own alert. Empty in mode `off`.
  static std::vector<PlannedAlert> plan(const std::vector<PavItem>& items,
                                        const AlertSettings& settings,
                                        const std::vector<AlertSnooze>& snoozes, Date from,
                                        Date to);
  // The same over items held elsewhere.
  static std::vector<PlannedAlert> plan(const std::vector<const PavItem*>& items,
                                        const AlertSettings& settings,
                                        const std::vector<AlertSnooze>& snoozes, Date from,
                                        Date to);

  // A whole number of minutes (1 or more) as "45 min", "2h" or "1h 30m".
  static std::string duration(std::int64_t minutes);

  // The alert's line: "📅 Standup · in 1h 30m, 10:30 AM · Work" for an event,
  // "⏰ Call the bank · due 3:00 PM · Errands" for anything else. The list
  // name is left out when it is empty or among `quietLists`. A reminder's
  // line names its own due time even when a snooze fired the alert.
  static std::string line(const PlannedAlert& alert, Date now,
                          const std::set<std::string>& quietLists, const Calendar& calendar);
};

}  // namespace pavisk
