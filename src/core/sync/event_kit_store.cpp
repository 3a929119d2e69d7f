// The item store put together over the calendar store, its lists and its
// mapping, and new items made: an event in its calendar, a reminder, todo or
// task in its list, with the detail and tags in the notes and the alarm of a
// reminder due at a time. Reading is event_kit_store_reading.cpp's, and
// changing what is there event_kit_store_edits.cpp's (which also puts back
// what was deleted, through the items made here).

#include "core/sync/event_kit_store.hpp"

#include <optional>
#include <string>
#include <utility>

#include "support/text.hpp"
#include "core/sync/event_kit_store_internal.hpp"

namespace pavisk {

EventKitStore::EventKitStore(std::shared_ptr<CalendarStore> ek, SourceConfig config,
                             Calendar calendar)
    : ek_(std::move(ek)),
      calendar_(std::move(calendar)),
      lists_(*ek_, std::move(config)),
      mapping_(lists_, calendar_) {}

// --- creating ---------------------------------------------------------------

PavItem EventKitStore::create(const ResolvedCapture& capture) {
  return create(capture, std::nullopt);
}

PavItem EventKitStore::create(const ResolvedCapture& capture,
                              const std::optional<CalendarInfo>& target) {
  const CaptureGuess& guess = capture.guess;
  const ItemKind kind = guess.kind;
  if (kind == ItemKind::bookmark || kind == ItemKind::note) {
    throw ItemStoreError::unsupported(text::uppercasingFirst(rawValue(kind)) +
                                      "s aren't stored in EventKit.");
  }
  const std::optional<std::string> url =
      guess.url ? std::optional<std::string>(guess.url->absoluteString()) : std::nullopt;

  if (kind == ItemKind::event) {
    if (!eventsAuthorized())
      throw lists_.accessDenied("Calendars");
    if (!capture.date)
      throw ItemStoreError::unsupported("An event needs a date.");
    const ResolvedDate& date = *capture.date;
    requireFileYear(date.start, "The start date");
    if (date.end)
      requireFileYear(*date.end, "The end date");
    EventRecord event;
    event.title = guess.title;
    event.calendarIdentifier = target ? target->identifier : eventCalendar().identifier;
    event.startDate = date.start;
    if (date.hasTime) {
      event.endDate = date.end.value_or(date.start.adding(kDefaultEventSeconds));
      event.timeZone = calendar_.zoneId();
    } else {
      event.allDay = true;
      event.endDate =
          date.end ? *date.end
                   : calendar_.addingDays(date.start, 1).value_or(date.start.adding(24 * 3600));
    }
    event.location = guess.location;
    event.url = url;
    event.notes = notes(guess.detail, guess.tags);
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }

  if (!remindersAuthorized())
    throw lists_.accessDenied("Reminders");
  if (capture.date)
    requireFileYear(capture.date->start, "The due date");
  ReminderRecord reminder;
  reminder.title = guess.title;
  reminder.calendarIdentifier = target ? target->identifier : reminderList(kind).identifier;
  if (capture.date) {
    reminder.dueDateComponents = components(capture.date->start, capture.date->hasTime);
    if (kind == ItemKind::reminder && capture.date->hasTime) {
      reminder.alarms.push_back(dueAlarm(capture.date->start));
    }
  }
  reminder.priority = rawValue(guess.priority);
  reminder.url = url;
  reminder.notes = notes(guess.detail, guess.tags);
  return readBack(ek_->saveReminder(reminder));
}

}  // namespace pavisk
