// The undo log of each channel: writing a row for every change, reversing the
// newest one, and the deletes, titles and restores the undo road shares with
// the commands.

#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/commands/entry_fingerprint.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"
#include "support/core_log.hpp"
#include "support/json.hpp"

namespace pavisk {

namespace {

bool isNotFound(const ItemStoreError& error) {
  return error.code() == ItemStoreError::Code::notFound;
}

constexpr const char* kCannotUndo =
    "The last change can't be undone: its undo record could not be saved.";

// The item `current` with what an edit changed (from `before` to `after`)
// as it was before the edit, and every other field as it is.
PavItem editTakenBack(PavItem current, const PavItem& before, const PavItem& after) {
  if (before.title != after.title)
    current.title = before.title;
  if (before.notes != after.notes)
    current.notes = before.notes;
  if (before.priority != after.priority)
    current.priority = before.priority;
  if (before.completed != after.completed)
    current.completed = before.completed;
  if (before.due != after.due || before.dueHasTime != after.dueHasTime) {
    current.due = before.due;
    current.dueHasTime = before.dueHasTime;
  }
  if (before.start != after.start || before.end != after.end || before.allDay != after.allDay) {
    current.start = before.start;
    current.end = before.end;
    current.allDay = before.allDay;
  }
  if (before.location != after.location)
    current.location = before.location;
  if (before.listID != after.listID)
    current.listID = before.listID;
  return current;
}

}  // namespace

std::int64_t Engine::pushUndo(const UndoAction& action, const std::optional<EngineRef>& saved,
                              std::map<std::string, std::string> passed) {
  writeUnrecordedMarkers();
  try {
    const std::string json = encodeUndoAction(action);
    UndoChange change;
    // What a change makes it saves; what else it saves (a link saved again,
    // an edit or a kind fix into an entry) its caller names.
    if (const auto* created = std::get_if<undo::Create>(&action))
      change.saved = created->ref.encode();
    if (saved)
      change.saved = saved->encode();
    for (const EngineRef& entry : entriesOf(action))
      change.left[entry.encode()] = entryState(entry);
    change.passed = std::move(passed);
    return store_.pushUndo(std::string(caseName(action)), json, clock_.now(), channel_, change);
  } catch (const std::exception& error) {
    CoreLog::record("push undo", CoreLog::engine(), error);
    markUnrecorded();
    throw UndoNotRecorded(error.what());
  }
}

std::vector<EngineRef> Engine::entriesOf(const UndoAction& action) {
  const auto ofSnapshot = [](const EngineSnapshot& kept) {
    switch (kept.which) {
      case EngineSnapshot::Case::item:
        return EngineRef::item(kept.item.id);
      case EngineSnapshot::Case::bookmark:
        return EngineRef::bookmark(kept.row);
      case EngineSnapshot::Case::note:
        return EngineRef::note(kept.row);
    }
    return EngineRef::item(kept.item.id);
  };
  std::vector<EngineRef> entries = std::visit(
      [&](const auto& record) -> std::vector<EngineRef> {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, undo::Create>)
          return {record.ref};
        else if constexpr (std::is_same_v<Record, undo::Update>)
          return {EngineRef::item(record.item.id)};
        else if constexpr (std::is_same_v<Record, undo::DashboardUpdate>)
          return {EngineRef::item(record.after.id)};
        else if constexpr (std::is_same_v<Record, undo::UpdateBookmark>)
          return {EngineRef::bookmark(record.bookmark.id)};
        else if constexpr (std::is_same_v<Record, undo::Delete>)
          return {ofSnapshot(record.snapshot)};
        else if constexpr (std::is_same_v<Record, undo::Replace>)
          return {ofSnapshot(record.old), record.newRef};
        else
          return {record.record.ref};
      },
      action);
  if (entries.size() == 2 && entries[0] == entries[1])
    entries.pop_back();
  return entries;
}

std::string Engine::entryState(const EngineRef& ref) {
  try {
    switch (ref.which) {
      case EngineRef::Case::item: {
        const std::optional<PavItem> item = items_.item(ref.id);
        return item ? entryFingerprint(*item, calendar_) : "";
      }
      case EngineRef::Case::bookmark: {
        const std::optional<Bookmark> link = store_.liveBookmark(ref.row);
        return link ? entryFingerprint(*link) : "";
      }
      case EngineRef::Case::note: {
        const std::optional<InboxNote> note = store_.note(ref.row);
        return note ? entryFingerprint(*note) : "";
      }
    }
    return "";
  } catch (const std::exception& error) {
    CoreLog::record("read an entry for its undo row", CoreLog::engine(), error);
    return std::string(kUnknownEntryState);
  }
}

bool Engine::earlierEntryHolds(const EngineRef& ref, const std::string& left) {
  try {
    switch (ref.which) {
      case EngineRef::Case::item: {
        const std::optional<PavItem> item = items_.item(ref.id);
        return item && earlierFingerprintHolds(left, *item, calendar_);
      }
      case EngineRef::Case::bookmark: {
        const std::optional<Bookmark> link = store_.liveBookmark(ref.row);
        return link && earlierFingerprintHolds(left, *link);
      }
      case EngineRef::Case::note: {
        const std::optional<InboxNote> note = store_.note(ref.row);
        return note && earlierFingerprintHolds(left, *note);
      }
    }
  } catch (const std::exception& error) {
    CoreLog::record("read an entry for its undo row", CoreLog::engine(), error);
  }
  return false;
}

namespace {

// Whether an entry in state `now` is in the state a change left (`left`):
// both gone, or both there with what the change made unchanged.
bool entryStateHolds(const std::string& left, const std::string& now) {
  if (left.empty() || now.empty())
    return left == now;
  return fingerprintHolds(left, now);
}

}  // namespace

bool Engine::entryHolds(const std::string& named, const std::string& left,
                        const std::vector<UndoChange>& later) {
  if (left == kUnknownEntryState)
    return false;
  const EngineRef ref = EngineRef::decode(named);
  if (isEarlierFingerprint(left))
    return earlierEntryHolds(ref, left);
  const std::string now = entryState(ref);
  if (now == kUnknownEntryState)
    return false;
  // The states that changes which are no change of what messages saved (an
  // emphasis, the snooze of an alarm) moved the entry on to from a state it
  // holds: taking one of them back by undo leaves it in an earlier one.
  std::vector<std::string> reached{left};
  for (const UndoChange& since : later) {
    const auto from = since.passed.find(named);
    const auto to = since.left.find(named);
    if (from == since.passed.end() || to == since.left.end())
      continue;
    const bool fromReached = std::any_of(reached.begin(), reached.end(), [&](const auto& state) {
      return entryStateHolds(state, from->second);
    });
    if (fromReached)
      reached.push_back(to->second);
  }
  return std::any_of(reached.begin(), reached.end(),
                     [&](const std::string& state) { return entryStateHolds(state, now); });
}

bool Engine::changeStands(std::int64_t rowID, const UndoAction& action) {
  const std::optional<UndoChange> change = store_.undoChange(rowID);
  const std::vector<UndoChange> later = store_.undoChangesAfter(rowID);
  if (!change) {
    // A row of an earlier release: what its change left is not known, so
    // it stands only while nothing recorded since touched its entries
    // (a change that passed over an entry does not count).
    for (const EngineRef& entry : entriesOf(action)) {
      const std::string named = entry.encode();
      for (const UndoChange& since : later) {
        if ((since.left.contains(named) && !since.passed.contains(named)) || since.saved == named)
          return false;
      }
    }
    return true;
  }
  for (const auto& [named, left] : change->left) {
    if (!entryHolds(named, left, later))
      return false;
  }
  for (const UndoChange& since : later) {
    if (since.saved && change->left.contains(*since.saved))
      return false;
  }
  return true;
}

void Engine::markUnrecorded() {
  try {
    store_.pushUndo(std::string(kUnrecordedAction), unrecordedMarkerJSON(), clock_.now(), channel_);
    return;
  } catch (const std::exception& error) {
    CoreLog::record("push undo marker", CoreLog::engine(), error);
  }
  // Kept in memory until the log takes rows again. When even the newest row
  // cannot be read, the marker goes above every row there is.
  std::int64_t above = std::numeric_limits<std::int64_t>::max();
  try {
    const auto newest = store_.undoEntries(channel_, 1);
    above = newest.empty() ? 0 : newest.front().first;
  } catch (const std::exception& error) {
    CoreLog::record("read the newest undo row", CoreLog::engine(), error);
  }
  unrecorded_.push_back(above);
}

void Engine::writeUnrecordedMarkers() {
  if (unrecorded_.empty())
    return;
  try {
    // A row written since stands above the remembered changes: a marker row
    // written now would go above it, so they stay in memory.
    const auto newest = store_.undoEntries(channel_, 1);
    const std::int64_t top = newest.empty() ? 0 : newest.front().first;
    if (top > *std::min_element(unrecorded_.begin(), unrecorded_.end()))
      return;
    while (!unrecorded_.empty()) {
      store_.pushUndo(std::string(kUnrecordedAction), unrecordedMarkerJSON(), clock_.now(),
                      channel_);
      unrecorded_.erase(unrecorded_.begin());
    }
  } catch (const std::exception& error) {
    CoreLog::record("push undo marker", CoreLog::engine(), error);
  }
}

EngineReply Engine::undo() {
  while (true) {
    if (!unrecorded_.empty()) {
      // The newest change without a row comes before every older row.
      const auto newest = store_.undoEntries(channel_, 1);
      if (newest.empty() || newest.front().first <= unrecorded_.back()) {
        unrecorded_.pop_back();
        return textReply(kCannotUndo);
      }
    }
    const auto row = store_.takeUndo(std::nullopt, channel_);
    if (!row)
      return textReply("Nothing to undo.");
    if (isUnrecordedMarker(row->beforeJSON))
      return textReply(kCannotUndo);
    UndoAction action;
    try {
      action = decodeUndoAction(row->beforeJSON);
    } catch (const std::exception& error) {
      // An unreadable row is gone now; the next older one is tried.
      CoreLog::record("read undo row", CoreLog::engine(), error);
      continue;
    }
    try {
      EngineReply reply = performTaken(action, *row);
      changed();
      return reply;
    } catch (const ItemStoreError& error) {
      // The entry the row is about no longer exists: reverse the next change.
      if (!isNotFound(error))
        throw;
    }
  }
}

EngineReply Engine::performTaken(const UndoAction& action, const UndoLogRow& row) {
  try {
    return perform(action);
  } catch (const ItemStoreError& error) {
    if (isNotFound(error))
      throw;  // its entry is gone: the row can never be carried out
    keepTakenRow(row);
    throw;
  } catch (...) {
    keepTakenRow(row);
    throw;
  }
}

void Engine::keepTakenRow(const UndoLogRow& row) {
  try {
    store_.putBackUndo(row);
  } catch (const std::exception& error) {
    CoreLog::record("put back undo row", CoreLog::engine(), error);
  }
}

EngineReply Engine::perform(const UndoAction& action) {
  return std::visit(
      [&](const auto& record) -> EngineReply {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, undo::Create>) {
          const EngineRef& ref = record.ref;
          // A bookmark or note deleted since is still a row: taking its
          // creation back leaves it deleted and answers for it, rather than
          // passing over to an older change.
          const std::string title = titleOf(ref);
          const bool deletedSince = (ref.isBookmark() && !store_.liveBookmark(ref.row)) ||
                                    (ref.isNote() && !store_.note(ref.row));
          if (!deletedSince)  // keeps the time it was deleted at
            deleteEntry(ref, false);
          if (lastCapture_ && lastCapture_->ref == ref)
            lastCapture_.reset();
          return textReply("↩️ Removed " + title + ".");
        } else if constexpr (std::is_same_v<Record, undo::Update>) {
          const PavItem& old = record.item;
          auto current = items_.item(old.id);
          if (!current)
            throw ItemStoreError::notFound();
          if (current->completed != old.completed)
            current = items_.setCompleted(old.id, old.completed);
          if (current->title != old.title)
            current = items_.rename(old.id, old.title);
          if (old.isEvent()) {
            // The event's own start, end and all-day flag, exactly as they
            // were. A new date cannot say this: one without a time keeps the
            // event's time of day, so an all-day event that was given a time
            // would not become all-day again.
            if (old.start && old.end) {
              if (current->start != old.start || current->end != old.end ||
                  current->allDay != old.allDay) {
                PavItem back = *current;
                back.start = old.start;
                back.end = old.end;
                back.allDay = old.allDay;
                items_.update(back, current->start);
              }
            } else if (old.start && current->start != old.start) {
              items_.reschedule(old.id, ResolvedDate{*old.start, old.end, !old.allDay, ""});
            }
          } else if (old.due &&
                     (current->due != old.due || current->dueHasTime != old.dueHasTime)) {
            items_.reschedule(old.id, ResolvedDate{*old.due, std::nullopt, old.dueHasTime, ""});
          }
          return textReply("↩️ " + old.title + " is back as it was.");
        } else if constexpr (std::is_same_v<Record, undo::DashboardUpdate>) {
          // What the edit changed goes back (for an emphasis, the priority);
          // what changed since in the item's other fields stays.
          const auto current = items_.item(record.after.id, record.after.start);
          if (!current)
            throw ItemStoreError::notFound();
          items_.update(editTakenBack(*current, record.before, record.after), record.after.start);
          store_.setTags(record.tags, record.after.id);
          return textReply("↩️ " + record.before.title + " is back as it was.");
        } else if constexpr (std::is_same_v<Record, undo::UpdateBookmark>) {
          store_.restoreBookmarkFields(record.bookmark);
          // The capture that saved the link again is taken back: there is
          // nothing of it left for a kind fix to work on.
          if (lastCapture_ && lastCapture_->savedBefore &&
              lastCapture_->ref == EngineRef::bookmark(record.bookmark.id))
            lastCapture_.reset();
          return textReply("↩️ " + record.bookmark.displayTitle() + " is back as it was.");
        } else if constexpr (std::is_same_v<Record, undo::Delete>) {
          return textReply("↩️ Restored " + restore(record.snapshot) + ".");
        } else if constexpr (std::is_same_v<Record, undo::Replace>) {
          try {
            takeAwayReplacement(record);
          } catch (const ItemStoreError& error) {
            // The new entry is gone already; the old one still comes back,
            // since this row holds its only snapshot.
            if (!isNotFound(error))
              throw;
          }
          // A fix of the kind must not save the removed entry again.
          if (lastCapture_ && lastCapture_->ref == record.newRef)
            lastCapture_.reset();
          const Restored back = restoreReplaced(record);
          relistBack(record, back);
          return textReply("↩️ Restored " + back.title + ".");
        } else {
          static_assert(std::is_same_v<Record, undo::Unmerge>);
          return unmerge(record.record);
        }
      },
      action);
}

EngineSnapshot Engine::snapshot(const EngineRef& ref) {
  switch (ref.which) {
    case EngineRef::Case::item: {
      auto item = items_.item(ref.id);
      if (!item)
        throw ItemStoreError::notFound();
      return EngineSnapshot::ofItem(std::move(*item));
    }
    case EngineRef::Case::bookmark:
      return EngineSnapshot::bookmark(ref.row);
    case EngineRef::Case::note:
      return EngineSnapshot::note(ref.row);
  }
  throw ItemStoreError::notFound();
}

void Engine::deleteEntry(const EngineRef& ref, bool withUndo) {
  const EngineSnapshot kept = snapshot(ref);
  switch (ref.which) {
    case EngineRef::Case::item:
      items_.deleteItem(ref.id);
      break;
    case EngineRef::Case::bookmark:
      store_.deleteBookmark(ref.row, clock_.now());
      break;
    case EngineRef::Case::note:
      store_.deleteNote(ref.row, clock_.now());
      break;
  }
  if (withUndo)
    pushUndo(undo::Delete{kept});  // throws UndoNotRecorded; the entry stays deleted
}

std::string Engine::titleOf(const EngineRef& ref) {
  switch (ref.which) {
    case EngineRef::Case::item: {
      const auto item = items_.item(ref.id);
      if (!item)
        throw ItemStoreError::notFound();
      return item->title;
    }
    case EngineRef::Case::bookmark: {
      const auto bookmark = store_.bookmark(ref.row);
      if (!bookmark)
        throw ItemStoreError::notFound();
      return bookmark->displayTitle();
    }
    case EngineRef::Case::note:
      return "the note";
  }
  throw ItemStoreError::notFound();
}

void Engine::takeAwayReplacement(const undo::Replace& replaced) {
  if (!replaced.savedBefore) {
    deleteEntry(replaced.newRef, false);
    return;
  }
  // A link saved before the edit stays saved, as it was then.
  if (store_.bookmark(replaced.savedBefore->id))
    store_.restoreBookmarkFields(*replaced.savedBefore);
}

Engine::Restored Engine::restoreReplaced(const undo::Replace& replaced) {
  Restored back = restoreEntry(replaced.old);
  // A bookmark's snapshot is its row alone: the row as the change left it
  // (merged into, or kept saved) is written back as it was.
  if (replaced.oldBookmark && back.ref.isBookmark() && store_.bookmark(back.ref.row)) {
    store_.restoreBookmarkFields(*replaced.oldBookmark);
    back.title = replaced.oldBookmark->displayTitle();
  }
  return back;
}

void Engine::relistBack(const undo::Replace& replaced, const Restored& back) {
  ItemKind kind = ItemKind::note;
  switch (replaced.old.which) {
    case EngineSnapshot::Case::item:
      kind = replaced.old.item.kind;
      break;
    case EngineSnapshot::Case::bookmark:
      kind = ItemKind::bookmark;
      break;
    case EngineSnapshot::Case::note:
      break;
  }
  try {
    // An entry the edit made was named by no line before it; a link saved
    // before keeps the lines that named it then.
    const std::optional<std::vector<std::int64_t>> lines =
        replaced.savedBefore ? std::optional(replaced.lines) : std::nullopt;
    store_.relistEntry(replaced.newRef.encode(), lineNaming(back.ref, kind), channel_, lines);
  } catch (const std::exception& error) {
    CoreLog::record("number the restored entry in the last list", CoreLog::engine(), error);
  }
}

std::string Engine::restore(const EngineSnapshot& kept) {
  return restoreEntry(kept).title;
}

Engine::Restored Engine::restoreEntry(const EngineSnapshot& kept) {
  switch (kept.which) {
    case EngineSnapshot::Case::item: {
      const PavItem& old = kept.item;
      const PavItem made = items_.restore(old);
      // Back under its own identifier, its index row and tags are its own
      // still; made anew, it takes them over.
      if (made.id != old.id) {
        store_.recordAppItem(made.id, made.externalID, made.kind, made.title, std::nullopt);
        // Deleting an item leaves its tags under the old identifier.
        const std::vector<std::string> tags = store_.tags(old.id);
        if (!tags.empty())
          store_.setTags(tags, made.id);
      }
      return {old.title, EngineRef::item(made.id)};
    }
    case EngineSnapshot::Case::bookmark: {
      store_.undeleteBookmark(kept.row);
      const auto bookmark = store_.bookmark(kept.row);
      return {bookmark ? bookmark->displayTitle() : "the link", EngineRef::bookmark(kept.row)};
    }
    case EngineSnapshot::Case::note:
      store_.undeleteNote(kept.row);
      return {"the note", EngineRef::note(kept.row)};
  }
  return {"", EngineRef::item("")};
}

}  // namespace pavisk
