#pragma once

// A calendar store that passes everything to another one and records the
// access requests and reads into a journal. A gate can hold the first read of
// open reminders (or of what changed since a count, with which the item
// store brings the readings it keeps up to date) after it has read, to
// finish a refresh late.

#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "fakes/fake_desktop.hpp"
#include "fakes/forwarding_calendar_store.hpp"

namespace pavisk::testing {

class RecordingCalendarStore final : public ForwardingCalendarStore {
 public:
  RecordingCalendarStore(std::shared_ptr<CalendarStore> inner, Journal& journal)
      : ForwardingCalendarStore(std::move(inner)), journal_(journal) {}

  // The next read of incomplete reminders or of changes waits, after
  // reading, until open().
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

  AccessResponse requestFullAccess(EntityType type) override {
    journal_.add("calendar.requestAccess");
    return ForwardingCalendarStore::requestFullAccess(type);
  }
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& calendars) const override {
    journal_.add("calendar.read");
    auto result = ForwardingCalendarStore::incompleteReminders(dueEnd, calendars);
    waitIfHeld();
    return result;
  }
  std::optional<CalendarChanges> changesSince(std::uint64_t count) const override {
    auto result = ForwardingCalendarStore::changesSince(count);
    waitIfHeld();
    return result;
  }

 private:
  void waitIfHeld() const {
    std::unique_lock lock(mutex_);
    if (hold_) {
      hold_ = false;
      changed_.wait(lock, [&] { return open_; });
    }
  }

  Journal& journal_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool hold_ = false;
  bool open_ = true;
};

}  // namespace pavisk::testing
