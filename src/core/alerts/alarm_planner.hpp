#pragma once

// When the items' own alarms (the VALARMs of their calendar files) go off,
// and what their desktop notices say. The alarm service fetches the items
// and fires what this plans; the planner itself reads only its arguments.
//
// An alarm is an item and one instant of its `alarmDates` (relative
// triggers are already resolved against the due date, the start or the end).
// Every alarm of an open item goes off, whatever its kind and whether its
// date has a time: it is the item's own, as the user set it. Completed
// items never alarm. A reminder that was snoozed carries its alarm at the
// new time, so it goes off again there.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alerts/alert_planner.hpp"
#include "model/pav_item.hpp"
#include "ports/desktop_notifications.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

class AlarmPlanner {
 public:
  AlarmPlanner() = delete;

  // How far back an alarm missed while the program was not running still
  // goes off (as a late one).
  static constexpr double maxBacklog = 43200;
  // An alarm that goes off more than this after its time is late.
  static constexpr double lateMark = 120;
  // The keys of the notice's actions.
  static constexpr const char* doneKey = "done";
  static constexpr const char* snoozeKey = "snooze";
  // What "Snooze 1h" asks of the engine.
  static constexpr const char* snoozePhrase = "1h";

  // The alarms of the open items in the window from `from` (left out) to
  // `to` (included), one per item and instant, sorted by instant (equal
  // instants in the order of the items).
  static std::vector<PlannedAlert> plan(const std::vector<PavItem>& items, Date from, Date to);
  // The same over items held elsewhere.
  static std::vector<PlannedAlert> plan(const std::vector<const PavItem*>& items, Date from,
                                        Date to);

  // The planned alarms that go off at `now`: those after the cursor (and at
  // most `maxBacklog` old) up to `now`, less those in `fired` (item and
  // seconds since 1970). Without a cursor (the first run ever) none: what
  // was due before the program first ran never goes off.
  static std::vector<PlannedAlert> due(const std::vector<PlannedAlert>& planned,
                                       std::optional<Date> cursor, Date now,
                                       const std::set<std::pair<std::string, double>>& fired);

  static bool isLate(const PlannedAlert& alarm, Date now) {
    return now.secondsSince(alarm.fireAt) > lateMark;
  }

  // The notice: the item's title; its time and list ("Due 3:00 PM ·
  // Errands", "Starts Tomorrow 9:30 AM · Work", " (late)" at the end of a
  // late one); "Done" (not for events) and "Snooze 1h".
  static DesktopNotice notice(const PlannedAlert& alarm, Date now, const Calendar& calendar);
};

}  // namespace pavisk
