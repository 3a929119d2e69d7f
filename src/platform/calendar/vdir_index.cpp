#include "platform/calendar/vdir_index.hpp"

// The index made, and what it answers of itself: an item by its identifier,
// the item of a UID in a file, a collection as the store shows it, and the
// items touched since the last asking, noted as items are added and dropped
// (vdir_index_entries.cpp). Reading the folder, each file's entry and the
// index file are in the files beside it that vdir_index.hpp lists.

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;

VdirIndex::VdirIndex(fs::path root, const ics::Zone* floatingZone)
    : root_(std::move(root)), floatingZone_(floatingZone) {}

namespace {

// Beyond this many items touched between two changes of the store, a
// reader reads afresh rather than item by item.
constexpr size_t kMostTouchedItems = 1024;

}  // namespace

void VdirIndex::touchItem(const std::string& id) {
  if (touchedAll_) {
    return;
  }
  touched_.insert(id);
  if (touched_.size() > kMostTouchedItems) {
    touchedAll_ = true;
    touched_.clear();
  }
}

void VdirIndex::touchCollectionCount(const IndexedCollection& c, EntityType kind, size_t before,
                                     size_t after) {
  // A collection's first item, or its last, of a kind may change its type
  // (when it has none of its own), and, of the kind other than its type,
  // whether it is among the calendars of that kind too.
  if ((before == 0) != (after == 0) && c.settings.entityType != kind) {
    touchedAll_ = true;
    touched_.clear();
  }
}

std::optional<std::set<std::string>> VdirIndex::takeTouchedItems() {
  std::optional<std::set<std::string>> touched;
  if (!touchedAll_) {
    touched = std::move(touched_);
  }
  touched_.clear();
  touchedAll_ = false;
  return touched;
}

const IndexedItem* VdirIndex::item(const std::string& id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

std::optional<std::string> VdirIndex::itemIn(const std::string& rel, const std::string& uid) const {
  auto f = files_.find(rel);
  if (f != files_.end()) {
    for (ItemAt it : f->second.ids) {
      if (it->second.data.uid == uid) {
        return it->first;
      }
    }
  }
  return std::nullopt;
}

std::optional<CalendarInfo> VdirIndex::calendarInfo(const std::string& id) const {
  auto it = collections_.find(id);
  if (it == collections_.end()) {
    return std::nullopt;
  }
  const IndexedCollection& c = it->second;
  CalendarInfo info;
  info.identifier = id;
  info.title = c.settings.title;
  auto account = accounts_.find(c.account);
  SourceType sourceType = account != accounts_.end() ? account->second.type : SourceType::local;
  info.type = c.settings.type.value_or(calendarTypeFor(sourceType));
  info.color = c.settings.color;
  bool readOnly = c.settings.readOnlySet ? c.settings.readOnly
                                         : info.type == CalendarType::subscription ||
                                               info.type == CalendarType::birthday;
  info.allowsContentModifications = !readOnly;
  info.sourceIdentifier = c.account;
  info.entityType = c.settings.entityType.value_or(
      c.reminders > 0 && c.events == 0 ? EntityType::reminder : EntityType::event);
  return info;
}

}  // namespace pavisk::calendar_detail
