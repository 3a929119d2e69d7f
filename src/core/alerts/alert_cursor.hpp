#pragma once

// What the alert and the alarm services share in going through their
// schedules: the cursor, the instant up to which planned alerts have been
// dealt with (a settings row, kept in memory as well, so that a database
// that refuses writes never sends the same alerts again and again), and the
// fresh read of a planned item that says whether its alert is still due.
//
// The row is what a later start goes on from. The chat alerts' cursor is
// written at every tick outside quiet hours (save), so that a start goes on
// from the last tick before the stop: what fell due before it was passed over,
// even an item that only appeared while the program was stopped. The
// alarms' cursor is written only when it passes a planned alarm or goes
// back before one (saveWhenPassing): a start that reads an older cursor
// finds nothing planned in between, so it writes nothing while nothing
// happens.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/alerts/alert_planner.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStore;
class ItemStore;

class AlertCursor {
 public:
  // `key` is the settings row; `name` what the log calls it ("alert
  // cursor": "read alert cursor failed: …").
  AlertCursor(AppStore& store, std::string key, std::string name)
      : store_(store), key_(std::move(key)), name_(std::move(name)) {}

  // The later of the stored and the remembered cursor; absent before the
  // first save. A failed read is logged and counts as no stored cursor.
  std::optional<Date> read();
  // Remembers the cursor and stores it; a failed write is logged.
  void save(Date cursor);
  // Remembers the cursor, and stores it when no cursor was stored yet, when
  // it goes back, or when an alert of `planned` lies between the stored
  // cursor and this one; a failed write is logged.
  void saveWhenPassing(Date cursor, const std::vector<PlannedAlert>& planned);

  // The instant just before `date`: a cursor saved there takes an alert at
  // `date` up again at the next tick.
  static Date justBefore(Date date);

 private:
  // Stores the cursor in the settings row; a failed write is logged.
  void write(Date cursor);

  AppStore& store_;
  std::string key_;
  std::string name_;
  std::optional<Date> remembered_;
  // The cursor in the settings row as last read or written.
  std::optional<Date> stored_;
};

// What a fresh read says of a planned alert's item.
enum class Recheck {
  due,     // still there and open (events are not read again: always due)
  skip,    // gone or completed
  unknown  // could not be read (or reads as gone without access): try again later
};
// `hasAccess`, when given, tells an item that is gone from one that cannot
// be read for lack of access. A failed read is logged as `operation`.
Recheck recheck(ItemStore& items, const PlannedAlert& alert, const std::function<bool()>& hasAccess,
                std::string_view operation);

// What tells one firing from another in the sets of alerts already dealt
// with: the item and the instant.
std::pair<std::string, double> firingKey(const PlannedAlert& alert);

// Logs the exception being handled as the alerts' failure to `operation`
// (call it in a catch block).
void logAlertFailure(std::string_view operation);

}  // namespace pavisk
