#pragma once

// An item store that passes every call to another one but hands out its
// readings only as copies: its shared lists are the interface's own, made
// from the copied readings, so that they hold exactly the open reminders and
// exactly a range's events. What a service makes from a store's kept,
// shared lists (which may hold the events of a wider span) is compared with
// what the same service makes from this.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/sync/item_store.hpp"

namespace pavisk::testing {

class CopyingItemStore final : public ItemStore {
 public:
  explicit CopyingItemStore(ItemStore& inner) : inner_(inner) {}

  PavItem create(const ResolvedCapture& capture) override { return inner_.create(capture); }
  std::optional<PavItem> item(const std::string& id) override { return inner_.item(id); }
  std::vector<PavItem> incompleteReminders(std::optional<Date> dueBefore) override {
    return inner_.incompleteReminders(dueBefore);
  }
  std::vector<PavItem> events(Date from, Date to) override { return inner_.events(from, to); }
  std::vector<PavItem> completedReminders(Date since, std::size_t limit) override {
    return inner_.completedReminders(since, limit);
  }
  PavItem setCompleted(const std::string& id, bool done) override {
    return inner_.setCompleted(id, done);
  }
  PavItem reschedule(const std::string& id, const ResolvedDate& date) override {
    return inner_.reschedule(id, date);
  }
  PavItem rename(const std::string& id, const std::string& title) override {
    return inner_.rename(id, title);
  }
  void deleteItem(const std::string& id) override { inner_.deleteItem(id); }
  std::optional<PavItem> item(const std::string& id,
                              std::optional<Date> occurrenceStart) override {
    return inner_.item(id, occurrenceStart);
  }
  PavItem update(const PavItem& item, std::optional<Date> occurrenceStart) override {
    return inner_.update(item, occurrenceStart);
  }
  void deleteItem(const std::string& id, std::optional<Date> occurrenceStart) override {
    inner_.deleteItem(id, occurrenceStart);
  }
  PavItem restore(const PavItem& item) override { return inner_.restore(item); }
  std::uint64_t changeCount() override { return inner_.changeCount(); }
  std::optional<ChangeMark> changeMark() override { return inner_.changeMark(); }
  std::optional<ItemChanges> changesSince(const ChangeMark& mark, Date from, Date to) override {
    return inner_.changesSince(mark, from, to);
  }

 private:
  ItemStore& inner_;
};

}  // namespace pavisk::testing
