#pragma once

// The interface to the user's reminders, todos, tasks and events. Every
// operation blocks until the store has answered; callers on several threads
// may call one store at the same time.
//
// Failures are ItemStoreError where noted, otherwise the store's own error,
// passed on unchanged. Every operation that returns a changed or new item
// returns it as the store reads it back after saving.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/vocabulary.hpp"
#include "model/item_store_error.hpp"
#include "model/pav_item.hpp"
#include "model/resolved_date.hpp"
#include "support/date.hpp"

namespace pavisk {

class ItemStore {
 public:
  virtual ~ItemStore() = default;

  // Saves a new reminder, todo, task or event. Bookmarks, notes and events
  // without a date fail with unsupported; missing access with accessDenied;
  // noReminderAccount when the program's list must be made and no account
  // takes it.
  virtual PavItem create(const ResolvedCapture& capture) = 0;
  // The item with that identifier, read afresh; absent when none has it.
  virtual std::optional<PavItem> item(const std::string& id) = 0;
  // Open reminders, todos and tasks of the watched lists; with an instant,
  // only those due before it. No order is promised. Empty without access.
  virtual std::vector<PavItem> incompleteReminders(std::optional<Date> dueBefore) = 0;
  // Events of the watched calendars in the range, by start. Empty without access.
  virtual std::vector<PavItem> events(Date from, Date to) = 0;
  // Reminders completed since the instant, newest completion first, at most
  // `limit`. Never fails: a problem gives an empty list.
  virtual std::vector<PavItem> completedReminders(Date since, std::size_t limit) = 0;
  // Ticks a reminder, todo or task off or on again; notFound for an unknown
  // identifier or an event.
  virtual PavItem setCompleted(const std::string& id, bool done) = 0;
  // Moves the item to the new date; notFound for an unknown identifier.
  virtual PavItem reschedule(const std::string& id, const ResolvedDate& date) = 0;
  // Gives the item a new title; notFound for an unknown identifier.
  virtual PavItem rename(const std::string& id, const std::string& title) = 0;
  // Removes the item; notFound for an unknown identifier.
  virtual void deleteItem(const std::string& id) = 0;
  // Like item(id), but for a repeating event the occurrence that starts at
  // `occurrenceStart`.
  virtual std::optional<PavItem> item(const std::string& id,
                                      std::optional<Date> occurrenceStart) = 0;
  // Writes the record's editable fields onto the stored item (for a repeating
  // event onto one occurrence); notFound when the item no longer exists.
  virtual PavItem update(const PavItem& item, std::optional<Date> occurrenceStart) = 0;
  // Removes the item, or of a repeating event only the occurrence that starts
  // at `occurrenceStart`; notFound when it does not exist.
  virtual void deleteItem(const std::string& id, std::optional<Date> occurrenceStart) = 0;
  // Makes a deleted item again from a record kept before the delete; the new
  // item has a new identifier.
  virtual PavItem restore(const PavItem& item) = 0;

  // A count that grows with every change to what the reading operations
  // answer: items saved, changed or removed (here or by other programs),
  // access and the choice of lists and calendars. A count read after a
  // change differs from every count read before it, so equal counts mean the
  // reads in between saw the same items.
  virtual std::uint64_t changeCount() = 0;
};

}  // namespace pavisk
