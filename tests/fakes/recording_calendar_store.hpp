#pragma once

// A calendar store that passes everything to another one and records the
// access requests and reads into a journal. A gate can hold the first read of
// open reminders after it has read, to finish a refresh late.

#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "fakes/fake_desktop.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::testing {

class RecordingCalendarStore final : public CalendarStore {
 public:
  RecordingCalendarStore(std::shared_ptr<CalendarStore> inner, Journal& journal)
      : inner_(std::move(inner)), journal_(journal) {}

  // The next read of incomplete reminders waits, after reading, until open().
  void holdNextRead() {
    std::lock_guard lock(mutex_);
    hold_ = true;
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  AuthorizationStatus authorizationStatus(EntityType type) const override {
    return inner_->authorizationStatus(type);
  }
  AccessResponse requestFullAccess(EntityType type) override {
    journal_.add("calendar.requestAccess");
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
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& calendars) const override {
    journal_.add("calendar.read");
    auto result = inner_->incompleteReminders(dueEnd, calendars);
    std::unique_lock lock(mutex_);
    if (hold_) {
      hold_ = false;
      changed_.wait(lock, [&] { return open_; });
    }
    return result;
  }
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date> start, std::optional<Date> end,
      const std::optional<std::vector<std::string>>& calendars) const override {
    return inner_->completedReminders(start, end, calendars);
  }
  std::vector<EventRecord> events(
      Date start, Date end,
      const std::optional<std::vector<std::string>>& calendars) const override {
    return inner_->events(start, end, calendars);
  }
  std::uint64_t changeCount() const override { return inner_->changeCount(); }
  StoreObserverToken addStoreChangedObserver(std::function<void()> handler) override {
    return inner_->addStoreChangedObserver(std::move(handler));
  }
  void removeStoreChangedObserver(StoreObserverToken token) override {
    inner_->removeStoreChangedObserver(token);
  }

 private:
  std::shared_ptr<CalendarStore> inner_;
  Journal& journal_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool hold_ = false;
  bool open_ = true;
};

}  // namespace pavisk::testing
