/*
 * Hands each call, with its arguments unchanged, to one wrapped store and returns that store's
 * result. It adds no state, locking or caching, so results, exceptions and thread behaviour are
 * those of the wrapped store. A subclass overrides just the calls it wants to watch or hold, and
 * the rest go straight through. Calls that the wrapped store makes on itself do not come back
 * through this object, so a subclass sees only what arrives from outside.
 */
#pragma once

// A calendar store that passes every call to another one: the base of test
// stores that watch or hold some of the calls on their way.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/calendar_store.hpp"

namespace pavisk::testing {

class ForwardingCalendarStore : public CalendarStore {
 public:
  // The store must not be null, since no method checks before using it. Ownership is shared, so a
  // test can keep its own pointer and look at the wrapped store directly.
  explicit ForwardingCalendarStore(std::shared_ptr<CalendarStore> inner)
      : inner_(std::move(inner)) {}

  AuthorizationStatus authorizationStatus(EntityType type) const override {
    return inner_->authorizationStatus(type);
  }
  AccessResponse requestFullAccess(EntityType type) override {
    return inner_->requestFullAccess(type);
  }
  std::vector<CalendarSource> sources() const override { return inner_->sources(); }
  std::vector<CalendarInfo> calendars(EntityType type) const override {
    return inner_->calendars(type);
  }
  std::optional<CalendarInfo> calendar(const std::string& id) const override {
    return inner_->calendar(id);
  }
  std::optional<CalendarInfo> defaultCalendarForNewReminders() const override {
    return inner_->defaultCalendarForNewReminders();
  }
  std::optional<CalendarInfo> defaultCalendarForNewEvents() const override {
    return inner_->defaultCalendarForNewEvents();
  }
  std::vector<CalendarInfo> emptyCalendars() const override { return inner_->emptyCalendars(); }
  CalendarInfo saveCalendar(const CalendarInfo& c) override { return inner_->saveCalendar(c); }
  std::optional<CalendarItem> calendarItem(const std::string& id) const override {
    return inner_->calendarItem(id);
  }
  ReminderRecord saveReminder(const ReminderRecord& r) override { return inner_->saveReminder(r); }
  EventRecord saveEvent(const EventRecord& e, EventSpan span) override {
    return inner_->saveEvent(e, span);
  }
  void removeReminder(const std::string& id) override { inner_->removeReminder(id); }
  void removeEvent(const EventRecord& e, EventSpan span) override { inner_->removeEvent(e, span); }
  std::optional<CalendarItem> restoreRemovedItem(const std::string& id) override {
    return inner_->restoreRemovedItem(id);
  }
  std::string location() const override { return inner_->location(); }
  std::optional<std::string> missingPlace() const override { return inner_->missingPlace(); }
  std::uint64_t arrivals() const override { return inner_->arrivals(); }
  // An absent calendar list and an empty one reach the wrapped store as different values; nothing
  // here merges the two.
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& calendars) const override {
    return inner_->incompleteReminders(dueEnd, calendars);
  }
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date> start, std::optional<Date> end,
      const std::optional<std::vector<std::string>>& calendars) const override {
    return inner_->completedReminders(start, end, calendars);
  }
  std::vector<EventRecord> events(
      Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const override {
    return inner_->events(start, end, calendars);
  }
  std::vector<EventRecord> eventsOf(const std::vector<std::string>& identifiers, Date start,
                                    Date end) const override {
    return inner_->eventsOf(identifiers, start, end);
  }
  // The count belongs to the wrapped store, and changesSince gives it back to that same store. A
  // subclass that alters one of the two must keep the other in step.
  std::uint64_t changeCount() const override { return inner_->changeCount(); }
  std::optional<CalendarChanges> changesSince(std::uint64_t count) const override {
    return inner_->changesSince(count);
  }
  // The handler is registered with the wrapped store itself, and the token is that store's own. No
  // list of tokens is kept here, so the caller has to remove its handler; destroying this object
  // does not do it.
  StoreObserverToken addStoreChangedObserver(std::function<void()> handler) override {
    return inner_->addStoreChangedObserver(std::move(handler));
  }
  void removeStoreChangedObserver(StoreObserverToken token) override {
    inner_->removeStoreChangedObserver(token);
  }

 private:
  // Private, so an override in a subclass passes a call on through the base version, as in
  // ForwardingCalendarStore::saveEvent(e, span). Calling plain saveEvent there would recurse.
  std::shared_ptr<CalendarStore> inner_;
};

}  // namespace pavisk::testing
