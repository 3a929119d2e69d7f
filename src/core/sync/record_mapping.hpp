#pragma once

// How the item store reads and writes calendar-store records: a reminder or
// an event becomes a PavItem (its kind, priority, due date and alarms), and
// dates and notes become the fields a record stores.
//
// Notes convention: an item's detail text and its tags travel together in its
// notes, the detail, one blank line, then "#tag" words separated by single
// blanks. notes(detail, tags) is the one writer; PavItem::noteTags() and
// PavItem::detail() read it back.

#include <optional>
#include <string>
#include <vector>

#include "model/pav_item.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "core/sync/calendar_lists.hpp"
#include "core/sync/source_config.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

class RecordMapping {
 public:
  // `calendar` is the user's calendar: dates and due-date components are
  // computed in it. Both must outlive the mapping.
  RecordMapping(const CalendarLists& lists, const Calendar& calendar);

  // Year, month and day (plus hour and minute with time) of the instant in
  // the calendar; the zone only with time (a date alone floats).
  DueDateComponents components(Date date, bool withTime) const;
  // The instant due-date components name, as a reader of the item takes it:
  // in their zone, else (floating or a date alone) in the calendar's.
  std::optional<Date> dueDate(const DueDateComponents& components) const;
  // The detail, a blank line and the tag line; absent when both are empty.
  static std::optional<std::string> notes(const std::optional<std::string>& detail,
                                          const std::vector<std::string>& tags);

  // The reminder mapping, with a copy of the configuration.
  PavItem item(const ReminderRecord& reminder, const SourceConfig& config) const;
  // The reminder mapping with the configuration as it is now.
  PavItem readBack(const ReminderRecord& saved) const;
  // The event mapping.
  PavItem item(const EventRecord& event) const;
  // The same two mappings with the record's list or calendar as the caller
  // read it, or null for none (a reading of many records reads each
  // calendar once).
  PavItem item(const ReminderRecord& reminder, const SourceConfig& config,
               const CalendarInfo* list) const;
  PavItem item(const EventRecord& event, const CalendarInfo* list) const;
  // Absolute dates, and offsets from `relativeTo`, of the alarms without a
  // proximity, earliest first.
  static std::vector<Date> alarmDates(const std::vector<CalendarAlarm>& alarms,
                                      std::optional<Date> relativeTo);
  // The kind rule: the program's todo and task lists make todos and tasks;
  // elsewhere a due time or an alarm makes a reminder, anything else a todo.
  ItemKind reminderKind(const ReminderRecord& reminder, const std::string& listTitle,
                        const SourceConfig& config) const;

 private:
  const CalendarLists& lists_;
  const Calendar& calendar_;
};

}  // namespace pavisk
