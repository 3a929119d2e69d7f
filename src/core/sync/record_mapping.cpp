/*
 * Turns calendar-store records into PavItems in two stages: one template fills what reminders and
 * events share, then the item() overload for the record type adds kind, dates and alarms. The
 * overloads without a list argument look the list up and delegate to those that take one, so both
 * routes build the item the same way. The only state kept between calls is the calendar that
 * dueDate() caches per thread; the lists and the user's calendar are held by reference.
 */
#include "core/sync/record_mapping.hpp"

#include <algorithm>
#include <utility>

#include "support/text.hpp"

namespace pavisk {

namespace {

std::optional<std::string> nonEmpty(const std::string& text) {
  if (text.empty())
    return std::nullopt;
  return text;
}

// A smaller number is more urgent: 4 is still high, 5 medium, 6 already low. 0, negative numbers
// and anything above 9 give none.
Priority priorityFromNumber(int number) {
  if (number >= 1 && number <= 4)
    return Priority::high;
  if (number == 5)
    return Priority::medium;
  if (number >= 6 && number <= 9)
    return Priority::low;
  return Priority::none;
}

// The fields every stored item maps alike, reminder or event.
template <typename Record>
PavItem commonFields(const Record& record, const CalendarInfo* list) {
  PavItem p;
  p.id = record.identifier;
  p.externalID = nonEmpty(record.externalIdentifier);
  p.title = record.title;
  // Without a list the name is an empty text but the identifier is absent, so listID is the field
  // that tells whether a list was known.
  p.listName = list ? list->title : "";
  p.listID = list ? std::optional<std::string>(list->identifier) : std::nullopt;
  if (record.url)
    p.url = Url::parse(*record.url);
  p.notes = record.notes;
  p.hasAlarms = record.hasAlarms();
  p.recurring = record.hasRecurrenceRules;
  p.lastModified = record.lastModified;
  p.createdAt = record.creationDate;
  return p;
}

}  // namespace

RecordMapping::RecordMapping(const CalendarLists& lists, const Calendar& calendar)
    : lists_(lists), calendar_(calendar) {}

DueDateComponents RecordMapping::components(Date date, bool withTime) const {
  const DateComponents c = calendar_.components(date);
  DueDateComponents due;
  due.year = c.year;
  due.month = c.month;
  due.day = c.day;
  // Hour stays unset for a date alone, rather than 0, because item() takes the presence of an hour
  // as the sign of a due time.
  if (withTime) {
    due.hour = c.hour;
    due.minute = c.minute;
    due.timeZone = calendar_.zoneId();
  }
  return due;
}

// Both parts are trimmed and a blank one is dropped, so no stray separator is left. The detail "
// Buy milk" with the tags home and shop gives "Buy milk", a blank line, then "#home #shop"; the
// tags alone give just the tag line.
std::optional<std::string> RecordMapping::notes(const std::optional<std::string>& detail,
                                                const std::vector<std::string>& tags) {
  std::vector<std::string> parts;
  if (detail) {
    std::string trimmed = text::trimWhitespaceAndNewlines(*detail);
    if (!trimmed.empty())
      parts.push_back(std::move(trimmed));
  }
  if (!tags.empty()) {
    std::string line;
    for (const auto& tag : tags) {
      if (!line.empty())
        line += ' ';
      line += '#';
      line += tag;
    }
    std::string trimmed = text::trimWhitespaceAndNewlines(line);
    if (!trimmed.empty())
      parts.push_back(std::move(trimmed));
  }
  if (parts.empty())
    return std::nullopt;
  std::string joined = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i)
    joined += "\n\n" + parts[i];
  return joined;
}

std::optional<Date> RecordMapping::dueDate(const DueDateComponents& c) const {
  // A coarse range check on the single fields: a day 31 in a 30-day month passes it and is left to
  // the calendar's date().
  if (c.year < 1 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31)
    return std::nullopt;
  // The calendar of the zone named last on this thread is kept: making one
  // is costly, and a folder's items mostly share one zone.
  thread_local std::optional<std::pair<std::string, std::optional<Calendar>>> zoned;
  // A change of zone name replaces the cached entry. A name that yields no calendar is cached as
  // well, so repeating it does not repeat the lookup.
  if (c.timeZone && (!zoned || zoned->first != *c.timeZone)) {
    zoned.emplace(*c.timeZone,
                  *c.timeZone == "UTC" ? Calendar::utc() : Calendar::inZone(*c.timeZone));
  }
  // zoned is dereferenced only when these components name a zone, and the block above has filled
  // it by then. If that zone has no calendar, the user's calendar is used instead.
  const Calendar& in = c.timeZone && zoned->second ? *zoned->second : calendar_;
  return in.date(c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                 c.second.value_or(0));
}

ItemKind RecordMapping::reminderKind(const ReminderRecord& reminder, const std::string& listTitle,
                                     const SourceConfig& config) const {
  if (text::equalsIgnoringCase(listTitle, config.todoList))
    return ItemKind::todo;
  if (text::equalsIgnoringCase(listTitle, config.taskList))
    return ItemKind::task;
  if (reminder.dueDateComponents && reminder.dueDateComponents->hour)
    return ItemKind::reminder;
  if (reminder.hasAlarms())
    return ItemKind::reminder;
  return ItemKind::todo;
}

PavItem RecordMapping::item(const ReminderRecord& reminder, const SourceConfig& config) const {
  const auto list = lists_.calendarOf(reminder.calendarIdentifier);
  // The pointer refers to the local copy of the lookup result and is valid only during this call;
  // the mapping copies what it needs from it.
  return item(reminder, config, list ? &*list : nullptr);
}

PavItem RecordMapping::item(const ReminderRecord& reminder, const SourceConfig& config,
                            const CalendarInfo* list) const {
  PavItem p = commonFields(reminder, list);
  p.kind = reminderKind(reminder, p.listName, config);
  if (reminder.dueDateComponents) {
    // Must come before the alarmDates() call below, which counts offset alarms from p.due.
    p.due = dueDate(*reminder.dueDateComponents);
    p.dueHasTime = reminder.dueDateComponents->hour.has_value();
  }
  p.completed = reminder.completed;
  p.completedAt = reminder.completionDate;
  p.priority = priorityFromNumber(reminder.priority);
  p.alarmDates = alarmDates(reminder.alarms, p.due);
  return p;
}

PavItem RecordMapping::item(const EventRecord& event) const {
  const auto calendar = lists_.calendarOf(event.calendarIdentifier);
  return item(event, calendar ? &*calendar : nullptr);
}

PavItem RecordMapping::item(const EventRecord& event, const CalendarInfo* list) const {
  PavItem p = commonFields(event, list);
  p.kind = ItemKind::event;
  p.start = event.startDate;
  p.end = event.endDate;
  p.allDay = event.allDay;
  p.alarmDates = alarmDates(event.alarms, event.startDate);
  // A location of blanks alone is left absent; any other is stored as it is, with its outer
  // blanks.
  if (event.location && !text::trimWhitespaceAndNewlines(*event.location).empty()) {
    p.location = event.location;
  }
  return p;
}

// An absolute date wins over the offset. With no date to count from, offset alarms are left out,
// so a reminder without a due date can have alarms and still give an empty result. Equal dates are
// kept.
std::vector<Date> RecordMapping::alarmDates(const std::vector<CalendarAlarm>& alarms,
                                            std::optional<Date> relativeTo) {
  std::vector<Date> dates;
  for (const auto& alarm : alarms) {
    if (alarm.proximity != AlarmProximity::none)
      continue;
    if (alarm.absoluteDate) {
      dates.push_back(*alarm.absoluteDate);
    } else if (relativeTo) {
      dates.push_back(relativeTo->adding(alarm.relativeOffset));
    }
  }
  std::sort(dates.begin(), dates.end());
  return dates;
}

PavItem RecordMapping::readBack(const ReminderRecord& saved) const {
  // Holding one copy means that the whole mapping works with the same list titles.
  const SourceConfig copy = lists_.config();
  return item(saved, copy);
}

}  // namespace pavisk
