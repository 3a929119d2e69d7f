#pragma once

// An item store held in memory, for tests of the code that reads and changes
// items. Reminders (any kind but event) and events live in one list; access
// to each can be withdrawn, and then reads answer empty as the real store
// does. The reading operations keep the item-store contract the real store
// keeps (tests/core/sync/item_store_contract_test.cpp runs the same cases on
// both). The writing operations follow the real store's rules where callers
// see them: new items go to the list of their kind ("Reminders", "Todos",
// "Tasks", events to "Calendar") with "new-<n>" identifiers, tags travel in
// the notes, events need a date, a missing item is notFound, and a new date
// for an event keeps its length as the real store keeps it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "core/sync/item_store.hpp"
#include "core/sync/record_mapping.hpp"

namespace pavisk::testing {

class FakeItemStore final : public ItemStore {
 public:
  bool reminderAccess = true;
  bool eventAccess = true;
  // Makes item(id) fail as a store that cannot be read.
  bool failLookups = false;
  // Called with the identifier at every item(id) before it answers, so that
  // a test can hold a reader there.
  std::function<void(const std::string&)> onLookup;
  // Events returned by events(from:to:) besides the stored ones, for
  // identifiers that a reminder holds too.
  std::vector<PavItem> extraEvents;
  // Day arithmetic of rescheduled events (keeping a timed event's clock time).
  Calendar calendar = Calendar::utc();
  // When set, every write stamps lastModified (and a new item createdAt).
  const Clock* clock = nullptr;
  // When set, every write fails with this text (as a store that refuses).
  std::optional<std::string> failWrites;
  // When set, incompleteReminders and events fail with this text (as a
  // store that cannot be read).
  std::optional<std::string> failReads;
  // Completed reminders returned by completedReminders besides the stored
  // ones, as a store may hand back (one without a completion time, say).
  std::vector<PavItem> extraCompleted;
  // When set, restore() puts an item back under its own identifier, as the
  // real store puts back the very file it removed (an item that is there
  // already is taken as restored); otherwise it makes a new item.
  bool restoresInPlace = false;
  // When set, a day (a due without a time, an all-day event's start and
  // end) is kept as the date it falls on in `calendar`, as the calendar
  // files write it, and read as midnight of that date in `calendar`; a
  // restore in place puts back the item as it was removed, as the real
  // store puts back its copy of the file. readIn() changes the zone the
  // items are read in, as a start of the program in another zone does.
  bool keepsDays = false;

  // Reads every item (those removed included) in `zone` from now on: a day
  // is the same date, at midnight of `zone`; an instant stays.
  void readIn(const Calendar& zone) {
    const auto moved = [&](std::optional<Date>& day) {
      if (!day)
        return;
      const DateComponents c = calendar.components(*day);
      day = zone.date(c.year, c.month, c.day).value_or(*day);
    };
    for (auto* kept : {&items_, &removed_}) {
      for (auto& [id, item] : *kept) {
        if (item.isEvent() && item.allDay) {
          moved(item.start);
          moved(item.end);
        } else if (!item.isEvent() && !item.dueHasTime) {
          moved(item.due);
        }
      }
    }
    calendar = zone;
  }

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

  // Its members are changed directly by tests, so the fake cannot tell when
  // its items changed: every reading is a new count, and nothing is ever
  // taken as unchanged. A benchmark that fills the store and then only reads
  // it may set a fixed count instead.
  std::optional<std::uint64_t> fixedChangeCount;
  std::uint64_t changeCount() override {
    return fixedChangeCount ? *fixedChangeCount : ++readings_;
  }

  // Why reads come back empty for want of access: the error a write gives.
  std::optional<ItemStoreError> readRefusal(bool reminders, bool events) override {
    if (reminders && !reminderAccess)
      return ItemStoreError::accessDenied("Reminders");
    if (events && !eventAccess)
      return ItemStoreError::accessDenied("Calendars");
    return std::nullopt;
  }

  std::optional<PavItem> item(const std::string& id) override {
    if (onLookup)
      onLookup(id);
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
    reading();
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
    reading();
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

  PavItem create(const ResolvedCapture& capture) override {
    writing();
    const CaptureGuess& guess = capture.guess;
    if (guess.kind == ItemKind::bookmark)
      throw ItemStoreError::unsupported("Bookmarks aren't stored in EventKit.");
    if (guess.kind == ItemKind::note)
      throw ItemStoreError::unsupported("Notes aren't stored in EventKit.");
    PavItem item;
    item.id = "new-" + std::to_string(++created_);
    item.externalID = "ext-" + item.id;
    item.kind = guess.kind;
    item.title = guess.title;
    item.priority = guess.priority;
    item.url = guess.url;
    item.location = guess.location;
    item.notes = RecordMapping::notes(guess.detail, guess.tags);
    if (guess.kind == ItemKind::event) {
      if (!eventAccess)
        throw ItemStoreError::accessDenied("Calendars");
      if (!capture.date)
        throw ItemStoreError::unsupported("An event needs a date.");
      const ResolvedDate& date = *capture.date;
      item.listName = "Calendar";
      item.start = date.start;
      item.allDay = !date.hasTime;
      item.end = date.end.value_or(date.start.adding(date.hasTime ? 3600 : 24 * 3600));
    } else {
      if (!reminderAccess)
        throw ItemStoreError::accessDenied("Reminders");
      item.listName = guess.kind == ItemKind::todo   ? "Todos"
                      : guess.kind == ItemKind::task ? "Tasks"
                                                     : "Reminders";
      if (capture.date) {
        item.due = capture.date->start;
        item.dueHasTime = capture.date->hasTime;
        item.hasAlarms = guess.kind == ItemKind::reminder && capture.date->hasTime;
      }
    }
    if (clock)
      item.createdAt = clock->now();
    return saved(item);
  }
  // Completed reminders (not events) completed at or after `since`, newest
  // completion first, then the extra ones; at most `limit`. Never fails.
  std::vector<PavItem> completedReminders(Date since, std::size_t limit) override {
    std::vector<PavItem> result;
    if (!reminderAccess)
      return result;
    for (const auto& [id, item] : items_) {
      if (!item.isEvent() && item.completed && item.completedAt && *item.completedAt >= since)
        result.push_back(item);
    }
    std::stable_sort(result.begin(), result.end(), [](const PavItem& a, const PavItem& b) {
      return *a.completedAt > *b.completedAt;
    });
    result.insert(result.end(), extraCompleted.begin(), extraCompleted.end());
    if (result.size() > limit)
      result.resize(limit);
    return result;
  }
  PavItem setCompleted(const std::string& id, bool done) override {
    writing();
    PavItem item = stored(id);
    if (item.isEvent())
      throw ItemStoreError::notFound();
    item.completed = done;
    item.completedAt = done && clock ? std::optional<Date>(clock->now()) : std::nullopt;
    return saved(item);
  }
  PavItem reschedule(const std::string& id, const ResolvedDate& date) override {
    writing();
    PavItem item = stored(id);
    if (!item.isEvent()) {
      item.due = date.start;
      item.dueHasTime = date.hasTime;
      return saved(item);
    }
    const Date oldStart = item.start.value_or(date.start);
    const double length = item.end ? item.end->secondsSince(oldStart) : 0;
    if (date.hasTime) {
      const bool wasAllDay = item.allDay;
      item.allDay = false;
      item.start = date.start;
      item.end =
          date.end ? *date.end : date.start.adding(wasAllDay ? 3600 : std::max(length, 900.0));
    } else if (item.allDay) {
      item.start = date.start;
      item.end = date.start.adding(length);
    } else {
      const DateComponents time = calendar.components(oldStart);
      item.start = calendar.settingTime(date.start, time.hour, time.minute).value_or(date.start);
      item.end = item.start->adding(length);
    }
    return saved(item);
  }
  PavItem rename(const std::string& id, const std::string& title) override {
    writing();
    PavItem item = stored(id);
    item.title = title;
    return saved(item);
  }
  void deleteItem(const std::string& id) override {
    writing();
    removed_[id] = stored(id);
    items_.erase(id);
  }
  PavItem update(const PavItem& changed, std::optional<Date>) override {
    writing();
    PavItem item = stored(changed.id);
    item.title = changed.title;
    item.notes = changed.notes;
    if (item.isEvent()) {
      item.location = changed.location;
      item.allDay = changed.allDay;
      item.start = changed.start;
      item.end = changed.end;
    } else {
      item.priority = changed.priority;
      item.completed = changed.completed;
      item.due = changed.due;
      item.dueHasTime = changed.dueHasTime;
    }
    return saved(item);
  }
  void deleteItem(const std::string& id, std::optional<Date>) override { deleteItem(id); }
  PavItem restore(const PavItem& snapshot) override {
    writing();
    if (restoresInPlace) {
      if (const auto there = items_.find(snapshot.id); there != items_.end())
        return there->second;
      if (const auto kept = removed_.find(snapshot.id); keepsDays && kept != removed_.end())
        return saved(kept->second);
      return saved(snapshot);
    }
    PavItem item = snapshot;
    item.id = "new-" + std::to_string(++created_);
    item.externalID = "ext-" + item.id;
    return saved(item);
  }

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
  void writing() const {
    if (failWrites)
      throw std::runtime_error(*failWrites);
  }
  void reading() const {
    if (failReads)
      throw std::runtime_error(*failReads);
  }
  PavItem stored(const std::string& id) const {
    const auto found = items_.find(id);
    if (found == items_.end())
      throw ItemStoreError::notFound();
    return found->second;
  }
  PavItem saved(PavItem item) {
    if (clock)
      item.lastModified = clock->now();
    if (keepsDays) {
      const auto asDay = [&](std::optional<Date>& day) {
        if (day)
          day = calendar.startOfDay(*day);
      };
      if (item.isEvent() && item.allDay) {
        asDay(item.start);
        asDay(item.end);
      } else if (!item.isEvent() && !item.dueHasTime) {
        asDay(item.due);
      }
    }
    items_[item.id] = item;
    return item;
  }
  [[noreturn]] static void unused(const char* operation) {
    throw std::logic_error(std::string("FakeItemStore does not implement ") + operation);
  }
  std::map<std::string, PavItem> items_;
  std::map<std::string, PavItem> removed_;  // as deleted, by identifier
  int created_ = 0;
  // Shared by every fake, so that copies and moves stay simple.
  static inline std::atomic<std::uint64_t> readings_{0};
};

}  // namespace pavisk::testing
