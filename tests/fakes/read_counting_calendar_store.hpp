#pragma once

// A calendar store that passes everything to another one and counts the
// readings that go through its items: the open reminders without a bound,
// the completed reminders and the events of a range (whole readings), and
// every reading of the open reminders, with a bound or without. The tests
// of the item store's kept readings and of the plans made from them tell
// with it whether a reading was brought up to date or read again.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "fakes/forwarding_calendar_store.hpp"

namespace pavisk::testing {

class ReadCountingCalendarStore final : public ForwardingCalendarStore {
 public:
  using ForwardingCalendarStore::ForwardingCalendarStore;

  int wholeReads() const { return wholeReads_; }
  int openReminderReads() const { return openReminderReads_; }

  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& calendars) const override {
    ++openReminderReads_;
    if (!dueEnd)
      ++wholeReads_;
    return ForwardingCalendarStore::incompleteReminders(dueEnd, calendars);
  }
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date> start, std::optional<Date> end,
      const std::optional<std::vector<std::string>>& calendars) const override {
    ++wholeReads_;
    return ForwardingCalendarStore::completedReminders(start, end, calendars);
  }
  std::vector<EventRecord> events(
      Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const override {
    ++wholeReads_;
    return ForwardingCalendarStore::events(start, end, calendars);
  }

 private:
  mutable std::atomic<int> wholeReads_{0};
  mutable std::atomic<int> openReminderReads_{0};
};

}  // namespace pavisk::testing
