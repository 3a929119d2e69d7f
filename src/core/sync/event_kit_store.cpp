#include "core/sync/event_kit_store.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>
#include <variant>

#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr double kDefaultEventSeconds = 3600;
constexpr double kMinimumEventSeconds = 900;

std::vector<std::string> identifiers(const std::vector<CalendarInfo>& calendars) {
  std::vector<std::string> ids;
  ids.reserve(calendars.size());
  for (const auto& calendar : calendars)
    ids.push_back(calendar.identifier);
  return ids;
}

CalendarAlarm absoluteAlarm(Date date) {
  CalendarAlarm alarm;
  alarm.absoluteDate = date;
  return alarm;
}

const ReminderRecord* asReminder(const std::optional<CalendarItem>& item) {
  return item ? std::get_if<ReminderRecord>(&*item) : nullptr;
}

const EventRecord* asEvent(const std::optional<CalendarItem>& item) {
  return item ? std::get_if<EventRecord>(&*item) : nullptr;
}

// The calendar of that identifier among those read for a query.
const CalendarInfo* calendarAmong(const std::vector<CalendarInfo>& calendars,
                                  const std::string& identifier) {
  for (const CalendarInfo& calendar : calendars) {
    if (calendar.identifier == identifier)
      return &calendar;
  }
  return nullptr;
}

}  // namespace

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

// --- reading ----------------------------------------------------------------

std::optional<CalendarItem> EventKitStore::calendarItem(const std::string& id) const {
  auto found = ek_->calendarItem(id);
  const EventRecord* series = asEvent(found);
  if (!series || !series->hasRecurrenceRules || series->occurrenceDate)
    return found;
  // A repeating event named by its identifier alone stands for its first
  // occurrence: saving or removing "this event" must not reach the rest of the
  // series. When the first occurrence has been moved or removed, the series
  // record is all there is to go by.
  const Date start = series->startDate;
  std::optional<std::vector<std::string>> calendars;
  if (!series->calendarIdentifier.empty())
    calendars = std::vector<std::string>{series->calendarIdentifier};
  for (auto& occurrence : ek_->events(start.adding(-1), start.adding(1), calendars)) {
    if (occurrence.identifier == id && occurrence.occurrenceDate &&
        std::fabs(occurrence.startDate.secondsSince(start)) < 1) {
      return CalendarItem{std::move(occurrence)};
    }
  }
  return found;
}

std::optional<PavItem> EventKitStore::item(const std::string& id) {
  const auto found = calendarItem(id);
  if (const auto* reminder = asReminder(found))
    return readBack(*reminder);
  if (const auto* event = asEvent(found))
    return item(*event);
  return std::nullopt;
}

namespace {

// Whether the records or items come in strictly ascending identifier order.
template <typename T, typename IdOf>
bool identifiersAscend(const std::vector<T>& list, IdOf idOf) {
  return std::adjacent_find(list.begin(), list.end(), [&](const T& a, const T& b) {
           return !(idOf(a) < idOf(b));
         }) == list.end();
}

const std::string& identifierOfItem(const PavItem& item) { return item.id; }
const std::string& identifierOfReminder(const ReminderRecord& reminder) {
  return reminder.identifier;
}

// The identifiers of every item the changes name, in order.
std::vector<std::string> changedIdentifiers(const CalendarChanges& changes) {
  std::vector<std::string> ids = changes.removed;
  for (const CalendarItem& item : changes.changed)
    ids.push_back(std::visit([](const auto& record) { return record.identifier; }, item));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// `kept` without the entries of the identifiers in `changed` (in order),
// with `fresh` put in among them by `before` (both lists in that order).
template <typename T, typename IdOf, typename Before>
std::vector<T> patchedEntries(const std::vector<T>& kept, const std::vector<std::string>& changed,
                              std::vector<T> fresh, IdOf idOf, Before before) {
  std::vector<T> out;
  out.reserve(kept.size() + fresh.size());
  auto next = fresh.begin();
  for (const T& entry : kept) {
    if (std::binary_search(changed.begin(), changed.end(), idOf(entry)))
      continue;
    for (; next != fresh.end() && before(*next, entry); ++next)
      out.push_back(std::move(*next));
    out.push_back(entry);
  }
  for (; next != fresh.end(); ++next)
    out.push_back(std::move(*next));
  return out;
}

// Whether patching `kept` would leave it as it is: nothing fresh to put in,
// and none of its entries among the identifiers in `changed` (in order).
template <typename T, typename IdOf>
bool untouchedBy(const std::vector<T>& kept, const std::vector<std::string>& changed,
                 const std::vector<T>& fresh, IdOf idOf) {
  return fresh.empty() && std::none_of(kept.begin(), kept.end(), [&](const T& entry) {
           return std::binary_search(changed.begin(), changed.end(), idOf(entry));
         });
}

// The kept open reminder with that identifier, when they are in identifier order.
const PavItem* keptOpenReminder(const std::vector<PavItem>& items, const std::string& id) {
  auto found = std::lower_bound(items.begin(), items.end(), id,
                                [](const PavItem& item, const std::string& wanted) {
                                  return item.id < wanted;
                                });
  return found != items.end() && found->id == id ? &*found : nullptr;
}

}  // namespace

template <typename T, typename Patch>
typename EventKitStore::Kept<T>::Reading EventKitStore::keptReading(Kept<T>& kept,
                                                                    const Stamp& now,
                                                                    Patch&& patch) {
  if (auto value = kept.at(now))
    return {now, std::move(value)};
  const typename Kept<T>::Reading last = kept.last();
  if (!last.value || last.stamp.config != now.config || last.stamp.store > now.store)
    return {};
  const std::optional<CalendarChanges> changes = ek_->changesSince(last.stamp.store);
  if (!changes)
    return {};
  std::shared_ptr<const T> patched = patch(last.value, *changes);
  if (!patched)
    return {};
  const Stamp reached{changes->changeCount, now.config};
  // A change while patching leaves nothing kept.
  if (stamp() == reached)
    kept.keep(reached, patched);
  return {reached, std::move(patched)};
}

std::vector<PavItem> EventKitStore::incompleteReminders(std::optional<Date> dueBefore) {
  if (!dueBefore)
    return *sharedOpenReminders();
  const Stamp before = stamp();
  const auto kept = keptOpenReminders(before);
  // A bound is applied by the calendar store to its own due instants, so a
  // bounded reading asks the store; the items kept at the same count stand
  // for its records.
  std::vector<PavItem> items = readOpenReminders(dueBefore, kept.value.get());
  if (!kept.value || stamp() == kept.stamp)
    return items;
  // Changed while reading: the kept items may be older than the records.
  return readOpenReminders(dueBefore);
}

ItemStore::SharedItems EventKitStore::sharedOpenReminders() {
  const Stamp before = stamp();
  std::shared_ptr<const OpenReminders> open = keptOpenReminders(before).value;
  if (!open) {
    auto read = std::make_shared<OpenReminders>();
    read->items = readOpenReminders(std::nullopt);
    read->byIdentifier =
        remindersAuthorized() && identifiersAscend(read->items, identifierOfItem);
    // A change during the reading leaves nothing kept.
    if (stamp() == before)
      openReminders_.keep(before, read);
    open = std::move(read);
  }
  // Shares the reading's ownership: the list lives as long as a reader holds it.
  return SharedItems(open, &open->items);
}

EventKitStore::Kept<EventKitStore::OpenReminders>::Reading EventKitStore::keptOpenReminders(
    const Stamp& now) {
  return keptReading(openReminders_, now,
                     [this](const std::shared_ptr<const OpenReminders>& open,
                            const CalendarChanges& changes) {
                       return patchedOpenReminders(open, changes);
                     });
}

std::vector<PavItem> EventKitStore::readOpenReminders(std::optional<Date> dueBefore,
                                                      const OpenReminders* kept) {
  if (!remindersAuthorized())
    return {};
  const auto lists = watchedReminderLists();
  if (lists.empty())
    return {};
  const SourceConfig copy = config();
  std::vector<PavItem> items;
  for (const auto& reminder : ek_->incompleteReminders(dueBefore, identifiers(lists))) {
    if (kept && kept->byIdentifier) {
      if (const PavItem* p = keptOpenReminder(kept->items, reminder.identifier)) {
        if (!dueBefore || ItemStore::dueBefore(*p, *dueBefore))
          items.push_back(*p);
        continue;
      }
    }
    const CalendarInfo* list = calendarAmong(lists, reminder.calendarIdentifier);
    PavItem p = list ? mapping_.item(reminder, copy, list) : item(reminder, copy);
    if (dueBefore && !ItemStore::dueBefore(p, *dueBefore))
      continue;
    items.push_back(std::move(p));
  }
  return items;
}

std::shared_ptr<const EventKitStore::OpenReminders> EventKitStore::patchedOpenReminders(
    const std::shared_ptr<const OpenReminders>& kept, const CalendarChanges& changes) {
  if (!kept->byIdentifier || !remindersAuthorized())
    return nullptr;
  const std::vector<std::string> changed = changedIdentifiers(changes);
  std::vector<PavItem> fresh = changedOpenReminders(changes);
  // Only other items changed: the kept reading serves as it is.
  if (untouchedBy(kept->items, changed, fresh, identifierOfItem))
    return kept;
  auto patched = std::make_shared<OpenReminders>();
  patched->items = patchedEntries(kept->items, changed, std::move(fresh), identifierOfItem,
                                  [](const PavItem& a, const PavItem& b) { return a.id < b.id; });
  patched->byIdentifier = true;
  return patched;
}

namespace {

// The span of the kept events: from two days before the query that reads
// it to 36 days after, which holds the views' fortnight, the change
// tracker's month and the alarms' and alerts' windows.
constexpr double kEventWindowBefore = 2 * 86400.0;
constexpr double kEventWindowAfter = 36 * 86400.0;
// A query of up to two days that the kept events do not hold is read by
// itself (the engine's day lists right after a change the kept events could
// not follow, or a day far off): the wider reading is left to the next
// wider query. Only when no events are kept yet does it read the span.
constexpr double kNarrowEventQuery = 2 * 86400.0;

std::vector<PavItem> eventsWithin(const std::vector<PavItem>& events, Date from, Date to) {
  std::vector<PavItem> found;
  for (const PavItem& event : events) {
    if (ItemStore::eventOverlaps(event, from, to))
      found.push_back(event);
  }
  return found;
}

// The order of a window's events that changed ones are put back in by.
bool eventComesBefore(const PavItem& a, const PavItem& b) {
  const Date startA = a.start.value_or(Date::distantPast());
  const Date startB = b.start.value_or(Date::distantPast());
  if (startA != startB)
    return startA < startB;
  return a.id < b.id;
}

bool eventRecordComesBefore(const EventRecord& a, const EventRecord& b) {
  if (a.startDate != b.startDate)
    return a.startDate < b.startDate;
  return a.identifier < b.identifier;
}

}  // namespace

std::vector<PavItem> EventKitStore::events(Date from, Date to) {
  return eventsWithin(*sharedEvents(from, to), from, to);
}

ItemStore::SharedItems EventKitStore::sharedEvents(Date from, Date to) {
  const Stamp before = stamp();
  const auto covers = [&](const EventWindow& window) {
    return window.from <= from && to <= window.to;
  };
  const auto kept = keptReading(eventWindow_, before,
                                [&](const std::shared_ptr<const EventWindow>& window,
                                    const CalendarChanges& changes) {
                                  return covers(*window) ? patchedWindow(window, changes)
                                                         : nullptr;
                                });
  if (kept.value && covers(*kept.value))
    return SharedItems(kept.value, &kept.value->events);
  const double span = to.secondsSince(from);
  if ((span <= kNarrowEventQuery && eventWindow_.last().value) || span > kEventWindowAfter)
    return std::make_shared<const std::vector<PavItem>>(readEvents(from, to));
  auto window = std::make_shared<EventWindow>();
  window->from = from.adding(-kEventWindowBefore);
  window->to = from.adding(kEventWindowAfter);
  window->events = readEvents(window->from, window->to);
  window->patchable = eventsAuthorized() &&
                      std::is_sorted(window->events.begin(), window->events.end(),
                                     eventComesBefore);
  // Every event that overlaps the range overlaps the window around it, in
  // the order of the window's (by start).
  if (stamp() == before)
    eventWindow_.keep(before, window);
  return SharedItems(window, &window->events);
}

std::vector<PavItem> EventKitStore::changedOpenReminders(const CalendarChanges& changes) {
  const auto lists = watchedReminderLists();
  const SourceConfig copy = config();
  std::vector<PavItem> fresh;
  for (const CalendarItem& changed : changes.changed) {
    const auto* reminder = std::get_if<ReminderRecord>(&changed);
    if (!reminder || reminder->completed)
      continue;
    if (const CalendarInfo* list = calendarAmong(lists, reminder->calendarIdentifier))
      fresh.push_back(mapping_.item(*reminder, copy, list));
  }
  return fresh;
}

std::vector<PavItem> EventKitStore::changedEvents(const CalendarChanges& changes, Date from,
                                                  Date to) {
  const auto calendars = watchedEventCalendars();
  std::vector<std::string> ids;
  for (const CalendarItem& changed : changes.changed) {
    const auto* event = std::get_if<EventRecord>(&changed);
    if (event && calendarAmong(calendars, event->calendarIdentifier))
      ids.push_back(event->identifier);
  }
  std::vector<PavItem> fresh;
  if (!ids.empty()) {
    auto records = ek_->eventsOf(ids, from, to);
    std::stable_sort(records.begin(), records.end(), eventRecordComesBefore);
    for (const EventRecord& event : records) {
      if (const CalendarInfo* calendar = calendarAmong(calendars, event.calendarIdentifier))
        fresh.push_back(mapping_.item(event, calendar));
    }
  }
  return fresh;
}

std::shared_ptr<const EventKitStore::EventWindow> EventKitStore::patchedWindow(
    const std::shared_ptr<const EventWindow>& kept, const CalendarChanges& changes) {
  if (!kept->patchable || !eventsAuthorized())
    return nullptr;
  const std::vector<std::string> changed = changedIdentifiers(changes);
  std::vector<PavItem> fresh = changedEvents(changes, kept->from, kept->to);
  // Only other items changed: the kept reading serves as it is.
  if (untouchedBy(kept->events, changed, fresh, identifierOfItem))
    return kept;
  auto patched = std::make_shared<EventWindow>();
  patched->from = kept->from;
  patched->to = kept->to;
  patched->events =
      patchedEntries(kept->events, changed, std::move(fresh), identifierOfItem, eventComesBefore);
  patched->patchable = true;
  return patched;
}

std::optional<ItemStore::ChangeMark> EventKitStore::changeMark() {
  if (!remindersAuthorized() || !eventsAuthorized())
    return std::nullopt;
  const Stamp now = stamp();
  return ChangeMark{now.store, now.config};
}

std::optional<ItemStore::ItemChanges> EventKitStore::changesSince(const ChangeMark& mark, Date from,
                                                                  Date to) {
  if (mark.setup != lists_.configChanges() || !remindersAuthorized() || !eventsAuthorized())
    return std::nullopt;
  const std::optional<CalendarChanges> changes = ek_->changesSince(mark.items);
  if (!changes)
    return std::nullopt;
  ItemChanges out;
  out.reached = ChangeMark{changes->changeCount, mark.setup};
  out.ids = changedIdentifiers(*changes);
  out.ids.erase(std::unique(out.ids.begin(), out.ids.end()), out.ids.end());
  out.openReminders = changedOpenReminders(*changes);
  // As a query answered from a wider span of kept events is narrowed.
  out.events = eventsWithin(changedEvents(*changes, from, to), from, to);
  // The lists and calendars changed while reading: they may have been
  // read under either choice.
  if (lists_.configChanges() != mark.setup)
    return std::nullopt;
  return out;
}

std::vector<PavItem> EventKitStore::readEvents(Date from, Date to) {
  if (!eventsAuthorized())
    return {};
  const auto calendars = watchedEventCalendars();
  if (calendars.empty())
    return {};
  auto records = ek_->events(from, to, identifiers(calendars));
  const auto byStart = [](const EventRecord& a, const EventRecord& b) {
    return a.startDate < b.startDate;
  };
  // The calendar store gives them by start already: records are large to move.
  if (!std::is_sorted(records.begin(), records.end(), byStart))
    std::stable_sort(records.begin(), records.end(), byStart);
  std::vector<PavItem> items;
  items.reserve(records.size());
  for (const auto& event : records) {
    const CalendarInfo* calendar = calendarAmong(calendars, event.calendarIdentifier);
    items.push_back(calendar ? mapping_.item(event, calendar) : item(event));
  }
  return items;
}

std::shared_ptr<const EventKitStore::CompletedRecords> EventKitStore::completedRecords() {
  const Stamp before = stamp();
  const auto kept = keptReading(completed_, before,
                                [this](const std::shared_ptr<const CompletedRecords>& completed,
                                       const CalendarChanges& changes) {
                                  return patchedCompleted(completed, changes);
                                });
  if (kept.value)
    return kept.value;
  auto read = std::make_shared<CompletedRecords>();
  if (remindersAuthorized()) {
    const auto lists = watchedReminderLists();
    if (!lists.empty()) {
      read->records = ek_->completedReminders(std::nullopt, std::nullopt, identifiers(lists));
      read->byIdentifier = identifiersAscend(read->records, identifierOfReminder);
    }
  }
  if (stamp() == before)
    completed_.keep(before, read);
  return read;
}

std::shared_ptr<const EventKitStore::CompletedRecords> EventKitStore::patchedCompleted(
    const std::shared_ptr<const CompletedRecords>& kept, const CalendarChanges& changes) {
  if (!kept->byIdentifier || !remindersAuthorized())
    return nullptr;
  const auto lists = watchedReminderLists();
  std::vector<ReminderRecord> fresh;
  for (const CalendarItem& changed : changes.changed) {
    const auto* reminder = std::get_if<ReminderRecord>(&changed);
    if (reminder && reminder->completed && calendarAmong(lists, reminder->calendarIdentifier))
      fresh.push_back(*reminder);
  }
  const std::vector<std::string> changed = changedIdentifiers(changes);
  // Only other items changed: the kept reading serves as it is.
  if (untouchedBy(kept->records, changed, fresh, identifierOfReminder))
    return kept;
  auto patched = std::make_shared<CompletedRecords>();
  patched->records =
      patchedEntries(kept->records, changed, std::move(fresh), identifierOfReminder,
                     [](const ReminderRecord& a, const ReminderRecord& b) {
                       return a.identifier < b.identifier;
                     });
  patched->byIdentifier = true;
  return patched;
}

namespace {

// As the calendar store answers a completion range: only reminders with a
// completion date inside [since, until).
bool completedWithin(const ReminderRecord& reminder, Date since, std::optional<Date> until) {
  return reminder.completionDate && *reminder.completionDate >= since &&
         (!until || *reminder.completionDate < *until);
}

}  // namespace

std::vector<PavItem> EventKitStore::completedReminders(Date since, std::size_t limit) {
  try {
    const auto all = completedRecords();
    std::vector<const ReminderRecord*> records;
    for (const ReminderRecord& reminder : all->records) {
      if (completedWithin(reminder, since, std::nullopt))
        records.push_back(&reminder);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const ReminderRecord* a, const ReminderRecord* b) {
                       return a->completionDate.value_or(Date::distantPast()) >
                              b->completionDate.value_or(Date::distantPast());
                     });
    if (records.size() > limit)
      records.resize(limit);
    const SourceConfig copy = config();
    std::vector<PavItem> items;
    items.reserve(records.size());
    for (const ReminderRecord* reminder : records)
      items.push_back(item(*reminder, copy));
    return items;
  } catch (const std::exception& error) {
    CoreLog::record("fetch completed reminders", CoreLog::pipeline(), error);
    return {};
  }
}

std::size_t EventKitStore::completedCount(Date since) {
  try {
    const auto all = completedRecords();
    return static_cast<std::size_t>(
        std::count_if(all->records.begin(), all->records.end(), [&](const ReminderRecord& reminder) {
          return completedWithin(reminder, since, std::nullopt);
        }));
  } catch (const std::exception& error) {
    CoreLog::record("count completed reminders", CoreLog::pipeline(), error);
    return 0;
  }
}

std::vector<Date> EventKitStore::completionDates(Date since, Date until) {
  try {
    std::vector<Date> dates;
    const auto all = completedRecords();  // held while it is read
    for (const ReminderRecord& reminder : all->records) {
      if (completedWithin(reminder, since, until))
        dates.push_back(*reminder.completionDate);
    }
    std::sort(dates.begin(), dates.end(), std::greater<>());
    return dates;
  } catch (const std::exception& error) {
    CoreLog::record("fetch completion dates", CoreLog::pipeline(), error);
    return {};
  }
}

// --- changing ---------------------------------------------------------------

PavItem EventKitStore::setCompleted(const std::string& id, bool done) {
  const auto found = ek_->calendarItem(id);
  const auto* stored = asReminder(found);
  if (!stored)
    throw ItemStoreError::notFound();
  ReminderRecord reminder = *stored;
  reminder.completed = done;
  return readBack(ek_->saveReminder(reminder));
}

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
    const auto oldDaysEnd = calendar.addingDays(start, days);
    const auto newDaysEnd = calendar.addingDays(date.start, days);
    if (oldDaysEnd && newDaysEnd)
      return EventTimes{date.start, newDaysEnd->adding(end.secondsSince(*oldDaysEnd)), true};
    return EventTimes{date.start, date.start.adding(length), true};
  }
  const DateComponents time = calendar.components(start);
  const Date newStart =
      calendar.settingTime(date.start, time.hour, time.minute, 0).value_or(date.start);
  return EventTimes{newStart, newStart.adding(length), false};
}

PavItem EventKitStore::reschedule(const std::string& id, const ResolvedDate& date) {
  const auto found = calendarItem(id);
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    const bool hadAlarms = reminder.hasAlarms();
    requireFileYear(date.start, "The due date");
    reminder.dueDateComponents = components(date.start, date.hasTime);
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
  if (event.allDay && !moved.allDay && !event.timeZone)
    event.timeZone = calendar_.zoneId();
  event.startDate = moved.start;
  event.endDate = moved.end;
  event.allDay = moved.allDay;
  requireFileYears(event);
  return item(ek_->saveEvent(event, EventSpan::thisEvent));
}

CalendarAlarm EventKitStore::dueAlarm(Date due) const {
  return absoluteAlarm(mapping_.dueDate(components(due, true)).value_or(due));
}

void EventKitStore::requireFileYear(Date date, const std::string& what) const {
  const int year = calendar_.components(date).year;
  if (!std::isfinite(date.secondsSince1970()) || year < kFirstCalendarFileYear ||
      year > kLastCalendarFileYear) {
    throw CalendarStoreError(CalendarStoreErrorCode::invalidArgument, calendarFileYearsText(what));
  }
}

void EventKitStore::requireFileYears(const EventRecord& event) const {
  requireFileYear(event.startDate, "The start date");
  requireFileYear(event.endDate, "The end date");
}

std::optional<CalendarInfo> EventKitStore::moveTarget(const std::optional<std::string>& listID,
                                                      EntityType type) const {
  auto calendar = lists_.findCalendar(listID);
  // A list of the other entity type is as unknown as a missing one.
  if (!calendar || !calendar->allowsContentModifications || calendar->entityType != type) {
    return std::nullopt;
  }
  return calendar;
}

PavItem EventKitStore::update(const PavItem& p, std::optional<Date> occurrenceStart) {
  if (p.kind == ItemKind::event) {
    EventRecord event = this->event(p.id, occurrenceStart);
    event.title = p.title;
    event.notes = p.notes;
    event.location = p.location;
    const bool wasAllDay = event.allDay;
    event.allDay = p.allDay;
    if (p.allDay) {
      event.timeZone.reset();
    } else if (wasAllDay && !event.timeZone) {
      event.timeZone = calendar_.zoneId();
    }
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
  const PavItem earlier = readBack(reminder);
  reminder.title = p.title;
  reminder.notes = p.notes;
  reminder.priority = rawValue(p.priority);
  reminder.completed = p.completed;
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
  for (auto& event : ek_->events(s.adding(-1), s.adding(1), std::nullopt)) {
    if (event.identifier == id && std::fabs(event.startDate.secondsSince(s)) < 1)
      return event;
  }
  throw ItemStoreError::notFound();
}

std::optional<PavItem> EventKitStore::item(const std::string& id,
                                           std::optional<Date> occurrenceStart) {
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
  const std::string where =
      !snapshot.listName.empty() ? snapshot.listName : snapshot.listID.value_or("");
  return "\u201C" + snapshot.title + "\u201D can't go back to \u201C" + where + "\u201D: that " +
         (snapshot.isEvent() ? "calendar" : "list") + " " + why + ".";
}

}  // namespace

PavItem EventKitStore::restore(const PavItem& snapshot) {
  const bool isEvent = snapshot.isEvent();
  if (isEvent ? !eventsAuthorized() : !remindersAuthorized())
    throw lists_.accessDenied(isEvent ? "Calendars" : "Reminders");
  // Back already: a restore tried again after its first try failed late,
  // or the item came back from elsewhere. (One occurrence of a repeating
  // event is restored below, as an event of its own.)
  if (!snapshot.recurring.value_or(false)) {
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
      capture.date = ResolvedDate{*snapshot.start, snapshot.end, !snapshot.allDay, ""};
    }
  } else if (snapshot.due) {
    capture.date = ResolvedDate{*snapshot.due, std::nullopt, snapshot.dueHasTime, ""};
  }

  const PavItem created = create(capture, home);
  PavItem updated;
  try {
    PavItem copy = snapshot;
    copy.id = created.id;
    copy.externalID = created.externalID;
    updated = update(copy, created.start);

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
      deleteItem(created.id);
    } catch (const std::exception& error) {
      CoreLog::record("remove half-restored item", CoreLog::pipeline(), error);
    }
    throw;
  }

  try {
    if (auto fresh = item(updated.id))
      return *fresh;
  } catch (const std::exception& error) {
    CoreLog::record("read restored item", CoreLog::pipeline(), error);
  }
  return updated;
}

// As the calendar store answers a range (the kept events are cut by it too).
bool ItemStore::eventOverlaps(const PavItem& event, Date from, Date to) {
  const Date start = event.start.value_or(Date::distantPast());
  const Date end = event.end.value_or(start);
  return start < to && (end > from || (start >= from && end <= start));
}

}  // namespace pavisk
