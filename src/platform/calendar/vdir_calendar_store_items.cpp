// The items: one read by its identifier, a reminder or event saved (made, or
// edited where it is or moved to another calendar), removed (an event whole
// or some of its occurrences), and put back from the copy kept when it was
// removed whole. Which calendar a save may go to is
// vdir_calendar_store_calendars.cpp's; the files are written by item_editor
// and the copies kept by removed_items.

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/item_components.hpp"
#include "platform/calendar/item_files.hpp"
#include "platform/calendar/vdir_calendar_store_impl.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk {
namespace fs = std::filesystem;

// Reads, saves, removes and puts back single items, keeping the folder's files and the index in
// step under the store's lock. Saves and removals follow one path: take the lock, start counting a
// change, check that writing is allowed, apply the folder's changes, find the item in the index,
// check its calendar, then hand the file work to the editor. References to items point into the
// index, so they are used only until the editor changes it. A whole removal first leaves a copy in
// the removed items, and putting back starts from that copy and drops it once the item is indexed
// again.
const IndexedItem& VdirCalendarStore::Impl::itemLocked(const std::string& id, EntityType t) const {
  const IndexedItem* item = index.item(id);
  if (item == nullptr || item->data.isReminder() != (t == EntityType::reminder)) {
    fail(CalendarStoreErrorCode::notFound,
         std::string(t == EntityType::reminder ? "There is no reminder" : "There is no event") +
             " with identifier " + id + ".");
  }
  return *item;
}

// Keeps a copy of an item about to be removed whole, to put it back as it
// was: its file when it holds this item alone, else the item's own parts.
void VdirCalendarStore::Impl::keepRemovedLocked(const IndexedItem& item) {
  std::optional<std::string> bytes = calendar_detail::readSmallFile(options.root / item.file);
  if (!bytes) {
    return;  // the removal says what is wrong
  }
  std::string problem;
  std::optional<ics::Component> doc = ics::parse(*bytes, &problem);
  // A file that cannot be parsed leaves no copy, yet the removal still goes on; the item then
  // cannot be put back.
  if (!doc) {
    return;
  }
  calendar_detail::nameItems(*doc, calendar_detail::fileStemOf(item.file));
  // Splitting takes this item's parts out of the document, so what is left tells whether the file
  // held others. If none are left, the bytes stay exactly as read from disk; otherwise they are
  // replaced by the item's own parts with the time zones they need.
  ics::Component own = calendar_detail::splitOffItem(*doc, item.data.uid);
  if (calendar_detail::holdsItems(*doc)) {
    calendar_detail::addMissingTimezones(own);
    bytes = ics::serialize(own);
  }
  std::optional<mode_t> mode;
  struct stat st {};
  if (::stat((options.root / item.file).c_str(), &st) == 0) {
    // Keeps the permission bits and drops the file type: a regular file's 0100644 becomes 0644.
    // When stat fails the mode stays empty.
    mode = st.st_mode & 07777;
  }
  removed.keep(
      item.data.isReminder() ? item.data.reminder().identifier : item.data.event().identifier,
      {item.file, item.data.uid,
       item.data.isReminder() ? EntityType::reminder : EntityType::event, std::move(*bytes),
       mode});
}

// The collection an edited item goes to (the one the record names, else
// where it is), once its own collection is found writable.
std::string VdirCalendarStore::Impl::targetCollectionLocked(const IndexedItem& item,
                                                            const std::string& requested,
                                                            EntityType t) const {
  // The item's own calendar is checked even when the item moves elsewhere, since a move also takes
  // it out of there. Only a request naming a different calendar goes through the checks for a
  // target.
  std::string current = collectionOf(item.file);
  requireWritableCollection(current, kRefusedChange);
  return requested.empty() || requested == current
             ? current
             : targetLocked(requested, t, kRefusedMove).identifier;
}

// The index holds paths relative to the root, so the result is joined to it; an unknown identifier
// gives nothing.
std::optional<std::filesystem::path> VdirCalendarStore::fileOf(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const IndexedItem* item = impl_->index.item(id);
  if (item == nullptr) {
    return std::nullopt;
  }
  return impl_->options.root / item->file;
}

// ---- items -----------------------------------------------------------------

std::optional<CalendarItem> VdirCalendarStore::calendarItem(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const IndexedItem* item = impl_->index.item(identifier);
  if (item == nullptr) {
    return std::nullopt;
  }
  // Which access is needed depends on the item's kind, so it can be asked only after the lookup. A
  // refused read looks the same to the caller as a missing item.
  if (item->data.isReminder()) {
    if (!impl_->access.canRead(EntityType::reminder)) {
      return std::nullopt;
    }
    return CalendarItem{item->data.reminder()};
  }
  if (!impl_->access.canRead(EntityType::event)) {
    return std::nullopt;
  }
  return CalendarItem{item->data.event()};
}

ReminderRecord VdirCalendarStore::saveReminder(const ReminderRecord& reminder) {
  std::lock_guard lock(impl_->mutex);
  // Declared after the lock, so it is destroyed first and counts the change while the mutex is
  // still held. An operation that throws, even one refused before touching a file, is counted as
  // possibly reaching beyond its items.
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::reminder);
  return guarded("Could not save the reminder", [&] {
    d.refreshForReadLocked();
    WriteContext context = d.context();
    std::string id;
    // An empty identifier means a new reminder; any other must already be in the index as a
    // reminder, or the save fails as not found.
    if (reminder.identifier.empty()) {
      CalendarInfo target = d.targetLocked(reminder.calendarIdentifier, EntityType::reminder);
      id = d.editor.createReminder(target.identifier, reminder, context);
    } else {
      const IndexedItem& item = d.itemLocked(reminder.identifier, EntityType::reminder);
      std::string targetCol =
          d.targetCollectionLocked(item, reminder.calendarIdentifier, EntityType::reminder);
      id = d.editor.updateReminder(item, targetCol, reminder, context);
    }
    // The record is read back from the index under the identifier the editor returned, so the
    // caller gets what was stored rather than what was passed in.
    return d.index.items().at(id).data.reminder();
  });
}

EventRecord VdirCalendarStore::saveEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::event);
  return guarded("Could not save the event", [&] {
    d.refreshForReadLocked();
    WriteContext context = d.context();
    if (!event.identifier.empty()) {
      const IndexedItem& item = d.itemLocked(event.identifier, EntityType::event);
      std::string targetCol =
          d.targetCollectionLocked(item, event.calendarIdentifier, EntityType::event);
      // An edit returns the editor's own record, as the span decides which part of the event it
      // stands for; a new event is read back from the index below.
      return d.editor.updateEvent(item, targetCol, event, span, context);
    }
    CalendarInfo target = d.targetLocked(event.calendarIdentifier, EntityType::event);
    std::string id = d.editor.createEvent(target.identifier, event, context);
    return d.index.items().at(id).data.event();
  });
}

void VdirCalendarStore::removeReminder(const std::string& identifier) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::reminder);
  guarded("Could not remove the reminder", [&] {
    d.refreshForReadLocked();
    const IndexedItem& item = d.itemLocked(identifier, EntityType::reminder);
    d.requireWritableCollection(collectionOf(item.file), kRefusedDelete);
    // The copy has to be taken before the removal, while the file and the index entry still exist.
    // Should the removal then fail, the copy does no harm: nothing is put back while the
    // identifier is still in the index.
    d.keepRemovedLocked(item);
    d.editor.removeItem(item);
  });
}

void VdirCalendarStore::removeEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::event);
  guarded("Could not remove the event", [&] {
    d.refreshForReadLocked();
    const IndexedItem& item = d.itemLocked(event.identifier, EntityType::event);
    // Without a single occurrence to edit, the event goes whole and a copy is kept. Removing
    // occurrences keeps no copy, so restoreRemovedItem cannot undo it.
    if (!calendar_detail::editsOneOccurrence(item.data, event, span)) {
      d.requireWritableCollection(collectionOf(item.file), kRefusedDelete);
      d.keepRemovedLocked(item);
      d.editor.removeItem(item);
      return;
    }
    d.editor.requireOccurrence(item, *event.occurrenceDate);
    d.requireWritableCollection(collectionOf(item.file), kRefusedDelete);
    d.editor.removeOccurrences(item, *event.occurrenceDate, span, d.context());
  });
}

std::optional<CalendarItem> VdirCalendarStore::restoreRemovedItem(const std::string& identifier) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshForReadLocked();
  std::optional<calendar_detail::RemovedItems::Copy> copy = d.removed.find(identifier);
  // Nothing is put back when no copy is kept, or when the identifier is in the index again, which
  // would make a duplicate.
  if (!copy || d.index.item(identifier) != nullptr) {
    return std::nullopt;
  }
  d.access.requireWrite(copy->kind);
  const std::string col = collectionOf(copy->file);
  std::optional<CalendarInfo> info = d.calendarInfoLocked(col);
  if (!info) {
    fail(CalendarStoreErrorCode::notFound,
         "The calendar " + col + " the item was removed from is gone.");
  }
  d.failIfReadOnlyLocked(info, kRefusedPutBack);
  return guarded("Could not put the item back", [&]() -> std::optional<CalendarItem> {
    std::string rel = copy->file;
    std::string bytes = copy->bytes;
    std::error_code ec;
    // An error while looking counts as the name being taken, so a file that could not be examined
    // is never overwritten.
    if (fs::exists(d.options.root / rel, ec) || ec) {
      // Its file holds other items now: the item goes into a file of its
      // own, named as its UID names it there.
      std::string problem;
      std::optional<ics::Component> doc = ics::parse(bytes, &problem);
      if (!doc) {
        fail(CalendarStoreErrorCode::io, "The kept copy of the item cannot be read (" + problem +
                                             ").");
      }
      // A copy of a whole file holds its original bytes, without the names given while it was
      // being kept, so they are given again. This needs the old file's stem and must come before
      // the path changes.
      calendar_detail::nameItems(*doc, calendar_detail::fileStemOf(rel));
      bytes = ics::serialize(*doc);
      rel = calendar_detail::ItemFiles(d.options.root).newFileName(col, copy->uid);
    }
    // With the permissions its file had, not the private copy's.
    calendar_detail::writeFileAtomically(d.options.root / rel, bytes, copy->mode);
    // The index has to read the new file before the item can be looked up in it. The lookup goes
    // by file and UID because the path may differ from the one the item was removed from.
    d.index.refreshFile(rel);
    d.watcher.signalChange();
    std::optional<std::string> id = d.index.itemIn(rel, copy->uid);
    if (!id) {
      fail(CalendarStoreErrorCode::io, "The item put back in " + rel + " cannot be read.");
    }
    // Forgotten only now, so that a failure in any step above leaves the copy for another try.
    d.removed.forget(identifier);
    const IndexedItem& item = d.index.items().at(*id);
    if (item.data.isReminder()) {
      return CalendarItem{item.data.reminder()};
    }
    return CalendarItem{item.data.event()};
  });
}

}  // namespace pavisk
