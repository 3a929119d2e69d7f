// What the item store changes in items that are there: a reminder completed
// or opened again, an item renamed or retitled, moved to another date (an
// event keeping its length, a reminder its alarm), updated as a whole or
// moved to another list or calendar, deleted (an event whole or one
// occurrence), and put back where it was deleted from: the calendar store's
// own copy, else made anew through the creating of event_kit_store.cpp. Every
// date is refused before anything is written when the calendar files cannot
// hold its year.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/core_log.hpp"
#include "core/sync/event_kit_store.hpp"
#include "core/sync/event_kit_store_internal.hpp"

namespace pavisk {

namespace {

// Seconds. movedEvent holds a timed event's own length to at least this, so one of 5 minutes (300)
// comes out 900 long; an end given by the new date is not held to it.
constexpr double kMinimumEventSeconds = 900;

// An alarm fixed to an instant does not follow its item when the item moves, so whoever changes a
// due date here must also replace the alarm.
CalendarAlarm absoluteAlarm(Date date) {
  CalendarAlarm alarm;
  alarm.absoluteDate = date;
  return alarm;
}

}  // namespace

// For reminders only: an event's identifier gives notFound just as an unknown one does. The stored
// record is copied and saved with one flag changed, so its due date, alarms and notes go back as
// they were read.
PavItem EventKitStore::setCompleted(const std::string& id, bool done) {
  const auto found = ek_->calendarItem(id);
  const auto* stored = asReminder(found);
  if (!stored)
    throw ItemStoreError::notFound();
  ReminderRecord reminder = *stored;
  reminder.completed = done;
  return readBack(ek_->saveReminder(reminder));
}

// One lookup serves both kinds, and the record found decides which save is used. Nothing but the
// title changes on the copy.
PavItem EventKitStore::rename(const std::string& id, const std::string& title) {
  const auto found = calendarItem(id);
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    reminder.title = title;
    return readBack(ek_->saveReminder(reminder));
  }
  if (const auto* stored = asEvent(found)) {
    EventRecord event = *stored;
    event.title = title;
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }
  throw ItemStoreError::notFound();
}

PavItem EventKitStore::retitle(const std::string& id, const std::string& title,
                               const std::optional<std::string>& detail) {
  const auto found = calendarItem(id);
  // The blank PavItem serves only to read the tags out of the old notes; notes() then joins them
  // to the new detail. The old detail is dropped, so an absent detail leaves the tags alone.
  auto newNotes = [&](const std::optional<std::string>& oldNotes) {
    PavItem reader;
    reader.notes = oldNotes;
    return notes(detail, reader.noteTags());
  };
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    reminder.title = title;
    reminder.notes = newNotes(reminder.notes);
    return readBack(ek_->saveReminder(reminder));
  }
  if (const auto* stored = asEvent(found)) {
    EventRecord event = *stored;
    event.title = title;
    event.notes = newNotes(event.notes);
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }
  throw ItemStoreError::notFound();
}

EventKitStore::EventTimes EventKitStore::movedEvent(Date start, Date end, bool allDay,
                                                    const ResolvedDate& date,
                                                    const Calendar& calendar) {
  const double length = end.secondsSince(start);
  if (date.hasTime) {
    // A meeting from 10:00 to 10:05 moved to 15:00 ends at 15:15, one from 10:00 to 12:00 ends at
    // 17:00, and an all-day event gets the default length, since its length in days means nothing
    // at a time of day.
    Date newEnd =
        date.start.adding(allDay ? kDefaultEventSeconds : std::max(length, kMinimumEventSeconds));
    if (date.end)
      newEnd = *date.end;
    return EventTimes{date.start, newEnd, false};
  }
  if (allDay) {
    // Whole calendar days, so that the event still ends at midnight when a
    // clock change falls inside it.
    const int64_t days = calendar.daysBetween(start, end);
    // What the end has beyond whole days is carried over. From 1 May 00:00 to 2 May 23:59:59 is 1
    // day and 86399 seconds; moved to 10 May, the event ends 86399 seconds after 11 May 00:00, at
    // 11 May 23:59:59.
    const auto oldDaysEnd = calendar.addingDays(start, days);
    const auto newDaysEnd = calendar.addingDays(date.start, days);
    if (oldDaysEnd && newDaysEnd)
      return EventTimes{date.start, newDaysEnd->adding(end.secondsSince(*oldDaysEnd)), true};
    // Reached only when the calendar cannot add the days to one of the two starts; the length in
    // seconds is then the best that is left.
    return EventTimes{date.start, date.start.adding(length), true};
  }
  const DateComponents time = calendar.components(start);
  // The hour and minute are kept and the seconds dropped: 14:30:20 to 15:30:20 becomes 14:30:00 to
  // 15:30:00 on the new day. The length is not raised to the minimum here. If the day cannot take
  // that time, the start is the date as given.
  const Date newStart =
      calendar.settingTime(date.start, time.hour, time.minute, 0).value_or(date.start);
  return EventTimes{newStart, newStart.adding(length), false};
}

PavItem EventKitStore::reschedule(const std::string& id, const ResolvedDate& date) {
  const auto found = calendarItem(id);
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    // Read before the alarms are cleared below, because it helps decide whether a new one is due.
    const bool hadAlarms = reminder.hasAlarms();
    requireFileYear(date.start, "The due date");
    reminder.dueDateComponents = components(date.start, date.hasTime);
    // The old alarms belong to the old due date, so they go even when the new date has no time and
    // no alarm replaces them.
    reminder.alarms.clear();
    if (date.hasTime) {
      const auto list = lists_.calendarOf(reminder.calendarIdentifier);
      const ItemKind kindNow = mapping_.reminderKind(reminder, list ? list->title : "", config());
      if (hadAlarms || kindNow == ItemKind::reminder) {
        reminder.alarms.push_back(dueAlarm(date.start));
      }
    }
    return readBack(ek_->saveReminder(reminder));
  }

  const auto* stored = asEvent(found);
  if (!stored)
    throw ItemStoreError::notFound();
  EventRecord event = *stored;
  const EventTimes moved =
      movedEvent(event.startDate, event.endDate, event.allDay, date, calendar_);
  // An all-day event that gains a time needs a zone, and gets the one create would give it. This
  // must come before event.allDay is overwritten below, since it compares the old flag with the
  // new.
  if (event.allDay && !moved.allDay && !event.timeZone)
    event.timeZone = calendar_.zoneId();
  event.startDate = moved.start;
  event.endDate = moved.end;
  event.allDay = moved.allDay;
  requireFileYears(event);
  return item(ek_->saveEvent(event, EventSpan::thisEvent));
}

// The date goes out to due-date components and back, which is what drops the seconds. If the
// components give no date, the alarm falls back to the due date itself.
CalendarAlarm EventKitStore::dueAlarm(Date due) const {
  return absoluteAlarm(mapping_.dueDate(components(due, true)).value_or(due));
}

void EventKitStore::requireFileYear(Date date, const std::string& what) const {
  const int year = calendar_.components(date).year;
  // The first and last years are themselves allowed. The finite check stands apart because a year
  // worked out from an infinite or NaN date tells nothing.
  if (!std::isfinite(date.secondsSince1970()) || year < kFirstCalendarFileYear ||
      year > kLastCalendarFileYear) {
    throw CalendarStoreError(CalendarStoreErrorCode::invalidArgument, calendarFileYearsText(what));
  }
}

void EventKitStore::requireFileYears(const EventRecord& event) const {
  requireFileYear(event.startDate, "The start date");
  requireFileYear(event.endDate, "The end date");
}

// An absent answer is no error to update: the item then keeps the calendar or list it is in while
// its other changes are still saved.
std::optional<CalendarInfo> EventKitStore::moveTarget(const std::optional<std::string>& listID,
                                                      EntityType type) const {
  auto calendar = lists_.findCalendar(listID);
  // A list of the other entity type is as unknown as a missing one.
  if (!calendar || !calendar->allowsContentModifications || calendar->entityType != type) {
    return std::nullopt;
  }
  return calendar;
}

// Writes the snapshot's fields over the stored record. Fields not assigned here, such as the url,
// stay as stored, as do an event's alarms.
PavItem EventKitStore::update(const PavItem& p, std::optional<Date> occurrenceStart) {
  if (p.kind == ItemKind::event) {
    EventRecord event = this->event(p.id, occurrenceStart);
    event.title = p.title;
    event.notes = p.notes;
    event.location = p.location;
    // Kept before the flag is overwritten: only an event that turns from all-day to timed is given
    // a zone. One that was timed already keeps its zone, or its lack of one.
    const bool wasAllDay = event.allDay;
    event.allDay = p.allDay;
    if (p.allDay) {
      event.timeZone.reset();
    } else if (wasAllDay && !event.timeZone) {
      event.timeZone = calendar_.zoneId();
    }
    // Both dates are checked before they are dereferenced, and the throw comes before the save, so
    // the stored event is untouched.
    if (!p.start || !p.end) {
      throw CalendarStoreError(CalendarStoreErrorCode::invalidArgument,
                               "An event needs a start and an end date.");
    }
    event.startDate = *p.start;
    event.endDate = *p.end;
    requireFileYears(event);
    if (auto target = moveTarget(p.listID, EntityType::event)) {
      event.calendarIdentifier = target->identifier;
    }
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }

  const auto found = ek_->calendarItem(p.id);
  const auto* stored = asReminder(found);
  if (!stored)
    throw ItemStoreError::notFound();
  ReminderRecord reminder = *stored;
  // The stored record as an item, so that its due date compares with the snapshot's in the same
  // form.
  const PavItem earlier = readBack(reminder);
  reminder.title = p.title;
  reminder.notes = p.notes;
  reminder.priority = rawValue(p.priority);
  reminder.completed = p.completed;
  // The due date and alarms are rebuilt only when the due date or its having a time differs.
  // Without this test, a mere change of title would replace the user's own alarms with one at the
  // due time.
  if (p.due != earlier.due || p.dueHasTime != earlier.dueHasTime) {
    if (p.due)
      requireFileYear(*p.due, "The due date");
    reminder.dueDateComponents =
        p.due ? std::optional<DueDateComponents>(components(*p.due, p.dueHasTime)) : std::nullopt;
    reminder.alarms.clear();
    if (p.due && p.dueHasTime && (p.kind == ItemKind::reminder || earlier.hasAlarms)) {
      reminder.alarms.push_back(dueAlarm(*p.due));
    }
  }
  if (auto target = moveTarget(p.listID, EntityType::reminder)) {
    reminder.calendarIdentifier = target->identifier;
  }
  return readBack(ek_->saveReminder(reminder));
}

EventRecord EventKitStore::event(const std::string& id, std::optional<Date> occurrenceStart) const {
  if (!occurrenceStart) {
    const auto found = calendarItem(id);
    if (const auto* event = asEvent(found))
      return *event;
    throw ItemStoreError::notFound();
  }
  const Date s = *occurrenceStart;
  // The range also brings in longer events that merely overlap these two seconds, so the
  // identifier and the start are both checked. A start 0.4 seconds off matches; one a full second
  // off does not.
  for (auto& event : ek_->events(s.adding(-1), s.adding(1), std::nullopt)) {
    if (event.identifier == id && std::fabs(event.startDate.secondsSince(s)) < 1)
      return event;
  }
  throw ItemStoreError::notFound();
}

std::optional<PavItem> EventKitStore::item(const std::string& id,
                                           std::optional<Date> occurrenceStart) {
  // Reminders are answered first and ignore occurrenceStart. For an event only notFound turns into
  // an absent answer; other errors go on to the caller.
  const auto found = ek_->calendarItem(id);
  if (const auto* reminder = asReminder(found))
    return readBack(*reminder);
  try {
    return item(event(id, occurrenceStart));
  } catch (const ItemStoreError& error) {
    if (error.code() == ItemStoreError::Code::notFound)
      return std::nullopt;
    throw;
  }
}

void EventKitStore::deleteItem(const std::string& id) {
  const auto found = calendarItem(id);
  if (asReminder(found)) {
    ek_->removeReminder(id);
  } else if (const auto* event = asEvent(found)) {
    ek_->removeEvent(*event, EventSpan::thisEvent);
  } else {
    throw ItemStoreError::notFound();
  }
}

// A reminder has no occurrences, so the start is ignored for it. For an event, event() finds the
// very occurrence to remove and throws notFound before anything is removed.
void EventKitStore::deleteItem(const std::string& id, std::optional<Date> occurrenceStart) {
  if (asReminder(ek_->calendarItem(id))) {
    ek_->removeReminder(id);
    return;
  }
  ek_->removeEvent(event(id, occurrenceStart), EventSpan::thisEvent);
}

namespace {

// "“Lunch” can't go back to “Home”: that calendar is gone.": why an item
// cannot be put back where it was.
std::string cantGoBackText(const PavItem& snapshot, const std::string& why) {
  // The list's name if the snapshot has one, else its identifier.
  const std::string where =
      !snapshot.listName.empty() ? snapshot.listName : snapshot.listID.value_or("");
  return "\u201C" + snapshot.title + "\u201D can't go back to \u201C" + where + "\u201D: that " +
         (snapshot.isEvent() ? "calendar" : "list") + " " + why + ".";
}

}  // namespace

// Tries the least intrusive way first: the item already there, then the calendar store's own copy,
// and only then a new item through recreate. The home is checked before either of the last two, so
// a list that is gone or read-only stops both.
PavItem EventKitStore::restore(const PavItem& snapshot) {
  const bool isEvent = snapshot.isEvent();
  if (isEvent ? !eventsAuthorized() : !remindersAuthorized())
    throw lists_.accessDenied(isEvent ? "Calendars" : "Reminders");
  // Back already: a restore tried again after its first try failed late,
  // or the item came back from elsewhere. (One occurrence of a repeating
  // event is restored below, as an event of its own.)
  if (!snapshot.recurring.value_or(false)) {
    // The kind must match too: an item of the other kind under this identifier is not the one
    // deleted.
    if (auto current = item(snapshot.id); current && current->isEvent() == isEvent)
      return *current;
  }
  // It goes back to the calendar or list it was deleted from, or nowhere
  // (a list of the other kind, which it cannot have come from, counts as
  // none: the default takes it).
  std::optional<CalendarInfo> home;
  if (snapshot.listID && !snapshot.listID->empty()) {
    home = lists_.calendarOf(*snapshot.listID);
    if (!home)
      throw ItemStoreError::unsupported(cantGoBackText(snapshot, "is gone"));
    if ((home->entityType == EntityType::event) != isEvent)
      home.reset();
    else if (!home->allowsContentModifications)
      throw ItemStoreError::unsupported(cantGoBackText(snapshot, "is read-only"));
  }
  // The calendar store's own copy of what it removed: the same file.
  try {
    // No copy kept is not a failure: control falls through to recreate. An error, though, ends the
    // restore here, and nothing is made anew.
    if (const auto back = ek_->restoreRemovedItem(snapshot.id)) {
      if (const auto* reminder = std::get_if<ReminderRecord>(&*back))
        return readBack(*reminder);
      return item(std::get<EventRecord>(*back));
    }
  } catch (const CalendarStoreError& error) {
    switch (error.code()) {
      case CalendarStoreErrorCode::notFound:
        throw ItemStoreError::unsupported(cantGoBackText(snapshot, "is gone"));
      case CalendarStoreErrorCode::readOnly:
        throw ItemStoreError::unsupported(cantGoBackText(snapshot, "is read-only"));
      case CalendarStoreErrorCode::accessDenied:
        throw lists_.accessDenied(isEvent ? "Calendars" : "Reminders");
      default:
        throw ItemStoreError::unsupported("\u201C" + snapshot.title +
                                          "\u201D couldn't be put back: " + error.what());
    }
  }
  return recreate(snapshot, home);
}

// Works in steps, since a capture cannot carry everything: create makes the item, update writes
// the rest of the snapshot over it, such as the exact notes and the completed flag, and the alarms
// are saved last.
PavItem EventKitStore::recreate(const PavItem& snapshot, const std::optional<CalendarInfo>& home) {
  CaptureGuess guess;
  guess.kind = snapshot.kind;
  guess.title = snapshot.title;
  guess.tags = snapshot.noteTags();
  guess.priority = snapshot.priority;
  guess.confidence = 1.0;
  guess.url = snapshot.url;
  guess.source = CaptureGuess::Source::rules;
  guess.detail = snapshot.detail();
  guess.location = snapshot.location;

  ResolvedCapture capture{guess, std::nullopt};
  if (snapshot.isEvent()) {
    if (snapshot.start) {
      // The third value is hasTime, hence the negation. An event snapshot without a start leaves
      // the date absent, and create then refuses it.
      capture.date = ResolvedDate{*snapshot.start, snapshot.end, !snapshot.allDay, ""};
    }
  } else if (snapshot.due) {
    capture.date = ResolvedDate{*snapshot.due, std::nullopt, snapshot.dueHasTime, ""};
  }

  // Outside the try on purpose: if this throws there is no created item to remove.
  const PavItem created = create(capture, home);
  PavItem updated;
  try {
    // The snapshot takes on the new item's identity, so that update finds the new item and not the
    // deleted one. The start passed along picks out the event just made; a reminder does not use
    // it.
    PavItem copy = snapshot;
    copy.id = created.id;
    copy.externalID = created.externalID;
    updated = update(copy, created.start);

    // These replace whatever alarm create or update set. A list that is present but empty
    // therefore clears the alarms, while an absent one leaves them.
    if (snapshot.alarmDates) {
      std::vector<CalendarAlarm> alarms;
      for (const Date& date : *snapshot.alarmDates)
        alarms.push_back(absoluteAlarm(date));
      const auto found = ek_->calendarItem(updated.id);
      if (const auto* stored = asReminder(found)) {
        ReminderRecord reminder = *stored;
        reminder.alarms = alarms;
        ek_->saveReminder(reminder);
      } else if (const auto* stored = asEvent(found)) {
        EventRecord event = *stored;
        event.alarms = alarms;
        ek_->saveEvent(event, EventSpan::thisEvent);
      }
    }
  } catch (...) {
    // Leave no half-restored copy behind: the caller sees the failure and may
    // try again, which would otherwise make a duplicate.
    try {
      // A failure to clean up is only logged, so that the rethrow below still carries the error
      // that stopped the restore.
      deleteItem(created.id);
    } catch (const std::exception& error) {
      CoreLog::record("remove half-restored item", CoreLog::pipeline(), error);
    }
    throw;
  }

  try {
    // Read again because the alarms were saved after updated was made. The restore has succeeded
    // by now, so a failed read is logged and the slightly older item returned instead of an error.
    if (auto fresh = item(updated.id))
      return *fresh;
  } catch (const std::exception& error) {
    CoreLog::record("read restored item", CoreLog::pipeline(), error);
  }
  return updated;
}

}  // namespace pavisk
