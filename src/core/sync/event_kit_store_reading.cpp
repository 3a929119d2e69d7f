// What the item store reads: one item by its identifier (a repeating event
// as its first occurrence), the open reminders (with a due bound or not),
// the events of a range, answered from the events of a span of days kept
// around it, and the completed reminders with their count and completion
// dates. The readings kept are shared and never changed; bringing them up
// to date when the calendar store changes is event_kit_store_changes.cpp's.

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/core_log.hpp"
#include "core/sync/event_kit_store.hpp"
#include "core/sync/event_kit_store_internal.hpp"

namespace pavisk {

namespace {

std::vector<std::string> identifiers(const std::vector<CalendarInfo>& calendars) {
  std::vector<std::string> ids;
  ids.reserve(calendars.size());
  for (const auto& calendar : calendars)
    ids.push_back(calendar.identifier);
  return ids;
}

// Whether the records or items come in strictly ascending identifier order.
template <typename T, typename IdOf>
bool identifiersAscend(const std::vector<T>& list, IdOf idOf) {
  return std::adjacent_find(list.begin(), list.end(), [&](const T& a, const T& b) {
           return !(idOf(a) < idOf(b));
         }) == list.end();
}

// The kept open reminder with that identifier, when they are in identifier order.
const PavItem* keptOpenReminder(const std::vector<PavItem>& items, const std::string& id) {
  auto found = std::lower_bound(items.begin(), items.end(), id,
                                [](const PavItem& item, const std::string& wanted) {
                                  return item.id < wanted;
                                });
  return found != items.end() && found->id == id ? &*found : nullptr;
}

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

}  // namespace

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

// As the calendar store answers a range (the kept events are cut by it too).
bool ItemStore::eventOverlaps(const PavItem& event, Date from, Date to) {
  const Date start = event.start.value_or(Date::distantPast());
  const Date end = event.end.value_or(start);
  return start < to && (end > from || (start >= from && end <= start));
}

}  // namespace pavisk
