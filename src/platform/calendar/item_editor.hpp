#pragma once

// Saving and removing items in the folder: each edit loads the item's file,
// changes its components, writes it (or moves the item to another
// collection), brings the index up to date and reports the change. Which
// collection an item may go to, and access, are the store's to check first.
// Callers serialise access (the store's lock). Failures throw
// CalendarStoreError with the text the user sees.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/item_files.hpp"
#include "platform/calendar/item_writer.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// Whether an edit of a repeating event touches one occurrence (or this and
// the later ones) rather than the whole series.
bool editsOneOccurrence(const ParsedItem& item, const EventRecord& event, EventSpan span);

class ItemEditor {
 public:
  // `changed` is called after every change on disk; `budget` gives what
  // finding an occurrence may spend; `afterMoveStep` (for tests) hears of
  // each step of a move.
  ItemEditor(std::filesystem::path root, VdirIndex& index, const ics::Zone* floatingZone,
             std::function<void()> changed, std::function<ExpansionBudget()> budget,
             std::function<void(std::string_view)> afterMoveStep = {});

  // New items in `collection`; return their identifiers.
  std::string createReminder(const std::string& collection, const ReminderRecord& r,
                             const WriteContext& context);
  std::string createEvent(const std::string& collection, const EventRecord& e,
                          const WriteContext& context);

  // Edits of an indexed item, moved to `targetCol` when that is not where it
  // is. The reminder's identifier after the save; the event as saved.
  std::string updateReminder(const IndexedItem& item, const std::string& targetCol,
                             const ReminderRecord& r, const WriteContext& context);
  EventRecord updateEvent(const IndexedItem& item, const std::string& targetCol,
                          const EventRecord& e, EventSpan span, const WriteContext& context);

  void removeItem(const IndexedItem& item);
  // Removes one occurrence of a series (thisEvent), or it and the later ones.
  void removeOccurrences(const IndexedItem& item, Date occurrence, EventSpan span,
                         const WriteContext& context);
  // Throws notFound unless the series has an occurrence that starts at
  // `occurrence`.
  void requireOccurrence(const IndexedItem& item, Date occurrence) const;

 private:
  std::string createEvent(const std::string& collection, const EventRecord& e, ics::Component base,
                          const WriteContext& context);
  EventRecord splitSeries(const IndexedItem& item, ics::Component doc, const EventRecord& e,
                          const std::string& targetCol, const WriteContext& context);
  std::string idOf(const std::string& rel, const std::string& uid) const;
  // idOf for a file just made; when the item cannot be read back, the file
  // is removed before the failure goes on.
  std::string idOfNew(const std::string& rel, const std::string& uid);
  void write(const std::string& rel, ics::Component doc);
  std::string commit(std::string rel, const std::string& uid, ics::Component doc,
                     const std::string& targetCol);

  ItemFiles files_;
  VdirIndex& index_;
  const ics::Zone* floatingZone_;
  std::function<void()> changed_;
  std::function<ExpansionBudget()> budget_;
};

}  // namespace pavisk::calendar_detail
