#pragma once

// What the item store's files share and nobody else needs. EventKitStore
// (event_kit_store.hpp) keeps its item operations in these files, by what
// they do:
//
//   event_kit_store.cpp          the store put together and new items made
//   event_kit_store_reading.cpp  one item read, and the readings the store
//                                keeps: the open reminders, the events of a
//                                span of days, the completed reminders
//   event_kit_store_changes.cpp  the kept readings brought up to date with
//                                the items the calendar store says changed,
//                                and the changes told to callers
//   event_kit_store_edits.cpp    items completed, renamed, rescheduled,
//                                updated, deleted and put back
//
// The lists and calendars are CalendarLists', and records become items by
// RecordMapping.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/sync/event_kit_store.hpp"

namespace pavisk {

// For the store's files alone, as the header is.
namespace {

constexpr double kDefaultEventSeconds = 3600;

inline const ReminderRecord* asReminder(const std::optional<CalendarItem>& item) {
  return item ? std::get_if<ReminderRecord>(&*item) : nullptr;
}

inline const EventRecord* asEvent(const std::optional<CalendarItem>& item) {
  return item ? std::get_if<EventRecord>(&*item) : nullptr;
}

// The calendar of that identifier among those read for a query.
inline const CalendarInfo* calendarAmong(const std::vector<CalendarInfo>& calendars,
                                         const std::string& identifier) {
  for (const CalendarInfo& calendar : calendars) {
    if (calendar.identifier == identifier)
      return &calendar;
  }
  return nullptr;
}

inline const std::string& identifierOfItem(const PavItem& item) { return item.id; }
inline const std::string& identifierOfReminder(const ReminderRecord& reminder) {
  return reminder.identifier;
}

inline std::vector<PavItem> eventsWithin(const std::vector<PavItem>& events, Date from, Date to) {
  std::vector<PavItem> found;
  for (const PavItem& event : events) {
    if (ItemStore::eventOverlaps(event, from, to))
      found.push_back(event);
  }
  return found;
}

// The order of a window's events that changed ones are put back in by.
inline bool eventComesBefore(const PavItem& a, const PavItem& b) {
  const Date startA = a.start.value_or(Date::distantPast());
  const Date startB = b.start.value_or(Date::distantPast());
  if (startA != startB)
    return startA < startB;
  return a.id < b.id;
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

}  // namespace pavisk
