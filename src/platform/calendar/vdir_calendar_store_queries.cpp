// The store's queries: the open reminders (those due before a bound found
// through the open reminders arranged by their due instants, kept up to date
// item by item), the completed ones, and the events of a span of time
// (event_query arranges and expands them). Each reads the index after the
// folder's changes are applied (vdir_calendar_store_changes.cpp); reading
// one item is vdir_calendar_store_items.cpp's.

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/calendar/vdir_calendar_store_impl.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk {

bool VdirCalendarStore::Impl::isOpenWithDue(const IndexedItem& item) {
  return item.data.isReminder() && !item.data.reminder().completed &&
         item.data.dueInstant.has_value();
}

bool VdirCalendarStore::Impl::dueFirst(const OpenByDue& a, const OpenByDue& b) {
  return a.due < b.due || (!(b.due < a.due) && a.id < b.id);
}

// Whether the index changed since a reading was arranged at `at`; then
// `touched` is what the changes since touched, when every change of the
// index since is counted and the log still tells them item by item, and
// `at` moves to now.
bool VdirCalendarStore::Impl::changedSinceLocked(ArrangedAt& at,
                                                 std::optional<std::set<std::string>>& touched) {
  if (at.version == index.version()) {
    return false;
  }
  touched.reset();
  if (at.version && !index.touchesUntaken()) {
    touched = changeLog.touchedSince(at.changes, appliedChanges);
  }
  at.version = index.version();
  at.changes = appliedChanges;
  return true;
}

void VdirCalendarStore::Impl::arrangeEventsLocked() {
  std::optional<std::set<std::string>> touched;
  if (changedSinceLocked(eventsAt, touched)) {
    eventQuery.arrange(touched);
  }
}

void VdirCalendarStore::Impl::arrangeOpenByDueLocked() {
  std::optional<std::set<std::string>> touched;
  if (!changedSinceLocked(openByDueAt, touched)) {
    return;
  }
  if (!touched) {
    openByDue.clear();
    for (const auto& [id, item] : index.items()) {
      if (isOpenWithDue(item)) {
        openByDue.push_back(OpenByDue{*item.data.dueInstant, id, &item});
      }
    }
    std::sort(openByDue.begin(), openByDue.end(), dueFirst);
    return;
  }
  // A touched item's entry may point to an item that is gone: it is found
  // by its identifier alone.
  std::erase_if(openByDue, [&](const OpenByDue& entry) { return touched->contains(entry.id); });
  for (const std::string& id : *touched) {
    const IndexedItem* item = index.item(id);
    if (item != nullptr && isOpenWithDue(*item)) {
      OpenByDue entry{*item->data.dueInstant, id, item};
      auto at = std::upper_bound(openByDue.begin(), openByDue.end(), entry, dueFirst);
      openByDue.insert(at, std::move(entry));
    }
  }
}

// The open reminders due before `dueEnd`, in identifier order.
std::vector<ReminderRecord> VdirCalendarStore::Impl::openRemindersDueBeforeLocked(
    Date dueEnd, const std::optional<std::vector<std::string>>& calendars) {
  arrangeOpenByDueLocked();
  const auto end = std::lower_bound(
      openByDue.begin(), openByDue.end(), dueEnd,
      [](const OpenByDue& entry, Date bound) { return entry.due < bound; });
  std::vector<const ReminderRecord*> due;
  for (auto it = openByDue.begin(); it != end; ++it) {
    const ReminderRecord& r = it->item->data.reminder();
    if (inCalendars(calendars, r.calendarIdentifier)) {
      due.push_back(&r);
    }
  }
  std::sort(due.begin(), due.end(), [](const ReminderRecord* a, const ReminderRecord* b) {
    return a->identifier < b->identifier;
  });
  std::vector<ReminderRecord> out;
  out.reserve(due.size());
  for (const ReminderRecord* r : due) {
    out.push_back(*r);
  }
  return out;
}

// ---- queries ---------------------------------------------------------------

std::vector<ReminderRecord> VdirCalendarStore::incompleteReminders(
    std::optional<Date> dueEnd, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  if (dueEnd) {
    return impl_->openRemindersDueBeforeLocked(*dueEnd, calendars);
  }
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    const ParsedItem& p = item.data;
    if (p.isReminder() && !p.reminder().completed &&
        inCalendars(calendars, p.reminder().calendarIdentifier)) {
      out.push_back(p.reminder());
    }
  }
  return out;
}

std::vector<ReminderRecord> VdirCalendarStore::completedReminders(
    std::optional<Date> completionStart, std::optional<Date> completionEnd,
    const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    if (!item.data.isReminder()) {
      continue;
    }
    const ReminderRecord& r = item.data.reminder();
    if (!r.completed || !inCalendars(calendars, r.calendarIdentifier)) {
      continue;
    }
    if ((completionStart || completionEnd) && !r.completionDate) {
      continue;
    }
    if ((completionStart && *r.completionDate < *completionStart) ||
        (completionEnd && *r.completionDate >= *completionEnd)) {
      continue;
    }
    out.push_back(r);
  }
  return out;
}

std::vector<EventRecord> VdirCalendarStore::events(
    Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  impl_->arrangeEventsLocked();
  ExpansionBudget budget = impl_->newBudget();
  return impl_->eventQuery.events(start, end, calendars, impl_->floatingZone, budget);
}

std::vector<EventRecord> VdirCalendarStore::eventsOf(const std::vector<std::string>& identifiers,
                                                     Date start, Date end) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  impl_->arrangeEventsLocked();
  ExpansionBudget budget = impl_->newBudget();
  return impl_->eventQuery.eventsOf(identifiers, start, end, impl_->floatingZone, budget);
}

}  // namespace pavisk
