// What the store learns of changes and tells of them: the folder read again
// as the watcher finds it changed (only the files that changed, or the whole
// folder when it cannot tell), each change counted with the items it touched
// (changeCount, changesSince), and the store-changed observers, whom the
// watcher calls. The operations that change something count their own
// change (Impl::CountChange); what is read is the index's (vdir_index) and
// when it is looked at is the watcher's (vdir_watcher).

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/calendar/vdir_calendar_store_impl.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk {

// Counts one change, with the items the index saw touched since the last
// one; `itemsOnly` false when the change may reach beyond its items
// (calendars, accounts, access, the folder read whole).
void VdirCalendarStore::Impl::countChangeLocked(bool itemsOnly) {
  std::optional<std::set<std::string>> touched = index.takeTouchedItems();
  ++appliedChanges;
  changeLog.record(appliedChanges, itemsOnly ? std::move(touched) : std::nullopt);
}

// ---- the folder ------------------------------------------------------------

// Reads the settings and the whole folder again. True when the index changed.
bool VdirCalendarStore::Impl::rescanLocked() {
  settings.load();
  bool changed = index.scan(settings, [this](const std::string& rel) { watcher.watch(rel); });
  followLayoutLocked();
  return changed;
}

// What depends on the layout the last scan found: where the watcher looks
// for items, and the name a new settings file gets.
void VdirCalendarStore::Impl::followLayoutLocked() {
  const calendar_detail::TreeLayout layout = index.layout();
  watcher.setCollectionDepth(calendar_detail::collectionDepth(layout));
  settings.hideNewFile(layout == calendar_detail::TreeLayout::collections);
}

bool VdirCalendarStore::Impl::holdsCollections() const {
  return index.layout() == calendar_detail::TreeLayout::collections;
}

// Applies what changed on disk. True when the index changed.
bool VdirCalendarStore::Impl::refreshLocked() {
  calendar_detail::FolderChanges changes = watcher.collectChanges();
  const bool wholesale = !watcher.watching() || changes.rescan;
  if (!wholesale && !changes.collectionFiles && changes.files.empty()) {
    return false;
  }
  CountChange counted(*this, !wholesale && !changes.collectionFiles);
  if (wholesale) {
    return rescanLocked();
  }
  bool changed = false;
  if (changes.collectionFiles) {
    changed = index.reloadCollections(settings);
  }
  return index.refreshFiles(changes.files) || changed;
}

// A refresh from a reader: index changes found here are other programs'
// changes, reported through the watcher.
void VdirCalendarStore::Impl::refreshForReadLocked() const {
  auto* self = const_cast<Impl*>(this);
  if (self->refreshLocked()) {
    self->watcher.signalChange();
  }
}

// ---- observers --------------------------------------------------------------

std::uint64_t VdirCalendarStore::changeCount() const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  return impl_->appliedChanges;
}

std::optional<CalendarChanges> VdirCalendarStore::changesSince(std::uint64_t changeCount) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::optional<std::set<std::string>> touched =
      impl_->changeLog.touchedSince(changeCount, impl_->appliedChanges);
  if (!touched) {
    return std::nullopt;
  }
  CalendarChanges changes;
  changes.changeCount = impl_->appliedChanges;
  for (const std::string& id : *touched) {
    const IndexedItem* item = impl_->index.item(id);
    const EntityType type =
        item != nullptr && item->data.isReminder() ? EntityType::reminder : EntityType::event;
    if (item == nullptr || !impl_->access.canRead(type)) {
      changes.removed.push_back(id);
    } else if (item->data.isReminder()) {
      changes.changed.emplace_back(item->data.reminder());
    } else {
      changes.changed.emplace_back(item->data.event());
    }
  }
  return changes;
}

StoreObserverToken VdirCalendarStore::addStoreChangedObserver(std::function<void()> handler) {
  return impl_->watcher.addObserver(std::move(handler));
}

void VdirCalendarStore::removeStoreChangedObserver(StoreObserverToken token) {
  impl_->watcher.removeObserver(token);
}

}  // namespace pavisk
