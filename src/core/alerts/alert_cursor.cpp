/*
 * Keeps a progress instant both in memory and in a settings row, and reads a planned item again to
 * judge whether it is still due. Both save methods set the memory value before they touch the
 * store, so read still returns the newest instant after a failed write. Store exceptions end here
 * in the log.
 */
#include "core/alerts/alert_cursor.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"
#include "support/core_log.hpp"

namespace pavisk {

std::optional<Date> AlertCursor::read() {
  std::optional<Date> stored;
  try {
    stored = store_.dateSetting(key_);
    stored_ = stored;
  } catch (...) {
    logAlertFailure("read " + name_);
  }
  if (!stored || !remembered_)
    return stored ? stored : remembered_;
  return std::max(*stored, *remembered_);
}

void AlertCursor::save(Date cursor) {
  remembered_ = cursor;
  write(cursor);
}

void AlertCursor::saveWhenPassing(Date cursor, const std::vector<PlannedAlert>& planned) {
  remembered_ = cursor;
  // Compared with the row, not with memory: a failed write leaves stored_ behind, so a later call
  // still sees the planned alert in between and tries again. With 9:00 stored and an alert at
  // 9:30, 9:20 writes nothing and 9:30 does.
  const bool matters = !stored_ || cursor < *stored_ ||
                       std::any_of(planned.begin(), planned.end(), [&](const PlannedAlert& alert) {
                         return *stored_ < alert.fireAt && alert.fireAt <= cursor;
                       });
  if (matters)
    write(cursor);
}

void AlertCursor::write(Date cursor) {
  try {
    store_.setDateSetting(key_, cursor);
    stored_ = cursor;
  } catch (...) {
    logAlertFailure("save " + name_);
  }
}

Date AlertCursor::justBefore(Date date) {
  // Schedule windows leave out their start, so a cursor at exactly 9:00 would pass over an alert
  // at 9:00. The next lower double lets it in.
  return Date::fromSecondsSince1970(
      std::nextafter(date.secondsSince1970(), -std::numeric_limits<double>::infinity()));
}

Recheck recheck(ItemStore& items, const PlannedAlert& alert, const std::function<bool()>& hasAccess,
                std::string_view operation) {
  // Events are not read again: the planned copy stands until the next rebuild.
  if (alert.item.isEvent())
    return Recheck::due;
  std::optional<PavItem> item;
  try {
    item = items.item(alert.itemID);
  } catch (...) {
    logAlertFailure(operation);
    return Recheck::unknown;
  }
  if (!item) {
    // Without access every item reads as gone; it may well still be there.
    return hasAccess && !hasAccess() ? Recheck::unknown : Recheck::skip;
  }
  return item->completed ? Recheck::skip : Recheck::due;
}

std::pair<std::string, double> firingKey(const PlannedAlert& alert) {
  return {alert.itemID, alert.fireAt.secondsSince1970()};
}

void logAlertFailure(std::string_view operation) {
  CoreLog::record(operation, CoreLog::alerts(), std::current_exception());
}

}  // namespace pavisk
