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
#include <memory>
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
  // Why a reading of reminders (`reminders`) and of events (`events`) would
  // come back empty for want of access, not because there is nothing: the
  // accessDenied error a write would give; absent when both can be read.
  virtual std::optional<ItemStoreError> readRefusal(bool reminders, bool events) {
    (void)reminders;
    (void)events;
    return std::nullopt;
  }
  // Whether events() of [from, to) holds the event: it starts before the
  // range's end and ends after its start; one without length when it starts
  // inside it.
  static bool eventOverlaps(const PavItem& event, Date from, Date to);
  // Whether an open reminder counts as due before `bound` in a list taken
  // from sharedOpenReminders(): it has a due date, and that date is before
  // the bound.
  static bool dueBefore(const PavItem& reminder, Date bound) {
    return reminder.due && *reminder.due < bound;
  }

  // A list of items its readers share rather than copy. It is made whole and
  // never changed after it is handed out: when the items change, the store
  // makes a new list, and a reader on any thread may keep the one it has
  // for as long as it likes. The list lives as long as a pointer to it:
  // hold one while reading (`for (x : *store.sharedEvents(...))` reads a
  // list already gone).
  using SharedItems = std::shared_ptr<const std::vector<PavItem>>;
  // The open reminders, todos and tasks of the watched lists, as
  // incompleteReminders(std::nullopt) gives them. Never null.
  virtual SharedItems sharedOpenReminders() {
    return std::make_shared<const std::vector<PavItem>>(incompleteReminders(std::nullopt));
  }
  // A list that holds the events of events(from, to), in that order, and
  // possibly events of a wider span around the range among them (the list
  // is by start): the range's own are those for which
  // eventOverlaps(event, from, to) holds. Never null.
  virtual SharedItems sharedEvents(Date from, Date to) {
    return std::make_shared<const std::vector<PavItem>>(events(from, to));
  }
  // Readings by pointer into a shared list, in the list's order (the
  // pointers live as long as the list): the events of a list from
  // sharedEvents(from, to) that events(from, to) gives, and the reminders of
  // a list from sharedOpenReminders() that are due before `bound`.
  static std::vector<const PavItem*> eventsInRange(const std::vector<PavItem>& list, Date from,
                                                   Date to) {
    std::vector<const PavItem*> found;
    for (const PavItem& event : list)
      if (eventOverlaps(event, from, to))
        found.push_back(&event);
    return found;
  }
  static std::vector<const PavItem*> remindersDueBefore(const std::vector<PavItem>& list,
                                                        Date bound) {
    std::vector<const PavItem*> found;
    for (const PavItem& reminder : list)
      if (dueBefore(reminder, bound))
        found.push_back(&reminder);
    return found;
  }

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

  // A point in the store's history that changesSince can start from: the
  // count of its items' changes and the count of the choice of lists and
  // calendars, as the store tells them.
  struct ChangeMark {
    std::uint64_t items = 0;
    std::uint64_t setup = 0;
    bool operator==(const ChangeMark&) const = default;
  };
  // What changed since a mark, as the reading operations would answer now.
  struct ItemChanges {
    // The mark the changes lead up to.
    ChangeMark reached;
    // Every identifier added, changed or removed since, sorted, each once.
    std::vector<std::string> ids;
    // Of those, the open reminders, todos and tasks of the watched lists, as
    // incompleteReminders(std::nullopt) gives them, in identifier order.
    std::vector<PavItem> openReminders;
    // Of those, the events of [from, to), as events(from, to) gives them:
    // by start, then identifier.
    std::vector<PavItem> events;
  };
  // The mark of the store as it is now, read before a full reading; absent
  // when the store cannot tell its changes (or has no full access).
  virtual std::optional<ChangeMark> changeMark() { return std::nullopt; }
  // The changes since `mark`; absent when the store cannot tell them (the
  // lists, calendars or access changed, or too much happened since): the
  // caller then reads everything again.
  virtual std::optional<ItemChanges> changesSince(const ChangeMark& /*mark*/, Date /*from*/,
                                                  Date /*to*/) {
    return std::nullopt;
  }
};

}  // namespace pavisk
