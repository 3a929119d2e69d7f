// How the readings the item store keeps follow the calendar store: a kept
// reading is brought up to date with the items the calendar store says
// changed since it was read, its changed entries taken out and the fresh
// ones put in where a new reading would put them, or kept as it is when none
// of its items changed. The same changed items answer the callers that ask
// what changed since a mark (changeMark, changesSince). What is read in the
// first place is event_kit_store_reading.cpp's.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/sync/event_kit_store.hpp"
#include "core/sync/event_kit_store_internal.hpp"

namespace pavisk {

namespace {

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

bool eventRecordComesBefore(const EventRecord& a, const EventRecord& b) {
  if (a.startDate != b.startDate)
    return a.startDate < b.startDate;
  return a.identifier < b.identifier;
}

}  // namespace

EventKitStore::Kept<EventKitStore::OpenReminders>::Reading EventKitStore::keptOpenReminders(
    const Stamp& now) {
  return keptReading(openReminders_, now,
                     [this](const std::shared_ptr<const OpenReminders>& open,
                            const CalendarChanges& changes) {
                       return patchedOpenReminders(open, changes);
                     });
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

}  // namespace pavisk
