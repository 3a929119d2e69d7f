#pragma once

// An item store held in memory, for tests of the code that reads and changes
// items. Reminders (any kind but event) and events live in one list; access
// to each can be withdrawn, and then reads answer empty as the real store
// does. Operations the tests do not need fail loudly. The reading operations
// keep the item-store contract the real store keeps
// (tests/core/sync/item_store_contract_test.cpp runs the same cases on both).

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sync/item_store.hpp"

namespace pavisk::testing {

class FakeItemStore final : public ItemStore {
 public:
  bool reminderAccess = true;
  bool eventAccess = true;
  // Makes item(id) fail as a store that cannot be read.
  bool failLookups = false;
  // Events returned by events(from:to:) besides the stored ones, for
  // identifiers that a reminder holds too.
  std::vector<PavItem> extraEvents;

  bool hasFullAccess() const { return reminderAccess && eventAccess; }

  void put(const PavItem& item) { items_[item.id] = item; }
  void remove(const std::string& id) { items_.erase(id); }
  PavItem& at(const std::string& id) { return items_.at(id); }
  // Gives an item a new identifier (as a store does after a sync).
  void reidentify(const std::string& from, const std::string& to) {
    PavItem item = items_.at(from);
    items_.erase(from);
    item.id = to;
    items_[to] = item;
  }

  std::optional<PavItem> item(const std::string& id) override {
    if (failLookups)
      throw std::runtime_error("the store is unavailable");
    const auto found = items_.find(id);
    if (found == items_.end())
      return std::nullopt;
    if (!(found->second.isEvent() ? eventAccess : reminderAccess))
      return std::nullopt;
    return found->second;
  }
  std::optional<PavItem> item(const std::string& id, std::optional<Date>) override {
    return item(id);
  }
  std::vector<PavItem> incompleteReminders(std::optional<Date> dueBefore) override {
    std::vector<PavItem> result;
    if (!reminderAccess)
      return result;
    for (const auto& [id, item] : items_) {
      if (item.isEvent() || item.completed)
        continue;
      if (dueBefore && !(item.due && *item.due < *dueBefore))
        continue;
      result.push_back(item);
    }
    return result;
  }
  std::vector<PavItem> events(Date from, Date to) override {
    std::vector<PavItem> result;
    if (!eventAccess)
      return result;
    for (const auto& [id, item] : items_) {
      if (item.isEvent() && overlaps(item, from, to))
        result.push_back(item);
    }
    for (const auto& item : extraEvents) {
      if (overlaps(item, from, to))
        result.push_back(item);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const PavItem& a, const PavItem& b) { return *a.start < *b.start; });
    return result;
  }

  PavItem create(const ResolvedCapture&) override { unused("create"); }
  std::vector<PavItem> completedReminders(Date, std::size_t) override {
    unused("completedReminders");
  }
  PavItem setCompleted(const std::string&, bool) override { unused("setCompleted"); }
  PavItem reschedule(const std::string&, const ResolvedDate&) override { unused("reschedule"); }
  PavItem rename(const std::string&, const std::string&) override { unused("rename"); }
  void deleteItem(const std::string&) override { unused("deleteItem"); }
  PavItem update(const PavItem&, std::optional<Date>) override { unused("update"); }
  void deleteItem(const std::string&, std::optional<Date>) override { unused("deleteItem"); }
  PavItem restore(const PavItem&) override { unused("restore"); }

 private:
  // As the calendar stores answer: an event that has begun and not yet ended
  // at `from` counts; one that ends exactly then does not.
  static bool overlaps(const PavItem& event, Date from, Date to) {
    if (!event.start)
      return false;
    const Date start = *event.start;
    const Date end = event.end.value_or(start);
    return start < to && (end > from || (start >= from && end <= start));
  }
  [[noreturn]] static void unused(const char* operation) {
    throw std::logic_error(std::string("FakeItemStore does not implement ") + operation);
  }
  std::map<std::string, PavItem> items_;
};

}  // namespace pavisk::testing
