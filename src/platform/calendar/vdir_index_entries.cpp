// Each item file's entry: the file read (what can be read of it, and what
// was left out described and logged), its items given their identifiers
// (from the UID, or from the UID and the path for a second file with it)
// and entered into the index, dropped again when the file changes or goes,
// and every identifier given anew in path order when a UID more than one
// item has makes it necessary (renumber). Which files are read is
// vdir_index_scan.cpp's; an item's components are read by item_reader.

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "support/core_log.hpp"
#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_reader.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {

namespace {

constexpr uintmax_t kMaxItemFileSize = 16 * 1024 * 1024;

// How long after its modification a file must have been read for its entry
// to go into an index file; well beyond any file system's timestamp
// granularity.
constexpr int64_t kSettledAfterNs = 2'000'000'000;

int64_t wallClockNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

void VdirIndex::renumber() {
  touchedAll_ = true;
  uidOwners_.clear();
  sharedUids_.clear();
  // Each file's items in the file's order, out of the index.
  std::vector<std::vector<ParsedItem>> itemsOf;
  itemsOf.reserve(files_.size());
  for (auto& [rel, entry] : files_) {
    std::vector<ParsedItem>& items = itemsOf.emplace_back();
    auto id = entry.ids.begin();
    auto unindexed = entry.unindexed.begin();
    while (id != entry.ids.end() || unindexed != entry.unindexed.end()) {
      if (unindexed != entry.unindexed.end() &&
          (unindexed->first == items.size() || id == entry.ids.end())) {
        items.push_back(std::move((unindexed++)->second));
      } else {
        items.push_back(std::move((*id++)->second.data));
      }
    }
    entry.ids.clear();
    entry.unindexed.clear();
  }
  items_.clear();
  for (auto& [id, c] : collections_) {
    c.reminders = 0;
    c.events = 0;
  }
  auto items = itemsOf.begin();
  for (auto& [rel, entry] : files_) {
    addItems(rel, entry, *items++, {});
  }
}

void VdirIndex::dropFileItems(const std::string& rel, FileEntry& entry) {
  ++version_;
  auto col = collections_.find(collectionOf(rel));
  for (ItemAt it : entry.ids) {
    const std::string& uid = it->second.data.uid;
    if (checkingIds_ && sharedUids_.contains(uid)) {
      idsMayDiffer_ = true;
    }
    auto owner = uidOwners_.find(uid);
    if (owner != uidOwners_.end() && owner->data() == uid.data()) {
      uidOwners_.erase(owner);
    }
    if (col != collections_.end()) {
      const bool reminder = it->second.data.isReminder();
      size_t& count = reminder ? col->second.reminders : col->second.events;
      touchCollectionCount(col->second, reminder ? EntityType::reminder : EntityType::event, count,
                           count - 1);
      --count;
    }
    touchItem(it->first);
    items_.erase(it);
  }
  entry.ids.clear();
}

// The items of one file (absent, with `error`, when it cannot be read as
// items) and, with keepRecords(), its record for an index file.
VdirIndex::FileRead VdirIndex::readFile(const std::string& rel, const FileState& state) const {
  FileRead read;
  std::string& error = read.error;
  if (state.size > kMaxItemFileSize) {
    error = "the file is larger than 16 MB";
  } else if (std::optional<std::string> text = readSmallFile(root_ / rel); !text) {
    error = "cannot be read";
  } else {
    // What can be read is read; what was left out is described in `error`.
    ics::TolerantParse parsed = ics::parseTolerant(
        *text, [](std::string_view id) { return ics::zoneNamed(id) != nullptr; });
    if (!parsed.calendar) {
      error = parsed.firstProblem;
    } else {
      read.items = readItems(*parsed.calendar, floatingZone_, fileStemOf(rel), &error);
      if (parsed.skipped > 0) {
        std::string parts = parsed.skipped == 1
                                ? "an unreadable part"
                                : std::to_string(parsed.skipped) + " unreadable parts";
        error = parts + " left out, the first: " + parsed.firstProblem +
                (error.empty() ? "" : "; " + error);
      }
    }
  }
  std::vector<const ParsedItem*> items;
  if (read.items) {
    for (const ParsedItem& item : *read.items) {
      items.push_back(&item);
    }
  }
  read.keepable = std::all_of(items.begin(), items.end(),
                              [](const ParsedItem* item) { return canKeepItem(*item); });
  if (keepRecords_ && read.keepable) {
    read.record = encodeIndexFileRecord(rel, state, !read.items, error, items);
  }
  return read;
}

// Gives the file's items their identifiers and adds them to the index.
void VdirIndex::addItems(const std::string& rel, FileEntry& entry, std::vector<ParsedItem>& parsed,
                         const std::map<std::string, std::string>& keepIds) {
  ++version_;
  std::string colId = collectionOf(rel);
  IndexedCollection& col = collections_[colId];
  for (ParsedItem& p : parsed) {
    std::string id;
    bool owns = false;
    const bool owned = uidOwners_.contains(p.uid);
    if (owned) {
      sharedUids_.insert(p.uid);
      idsMayDiffer_ = idsMayDiffer_ || checkingIds_;
    } else if (checkingIds_ && sharedUids_.contains(p.uid)) {
      idsMayDiffer_ = true;
    }
    auto kept = keepIds.find(p.uid);
    if (kept != keepIds.end() && !items_.contains(kept->second)) {
      id = kept->second;
      owns = !owned && id == identifierFor(p.uid);
    } else if (!owned) {
      id = identifierFor(p.uid);
      owns = true;
    } else {
      id = identifierFor(p.uid + "\n" + rel);
    }
    auto at = items_.lower_bound(id);
    if (at != items_.end() && at->first == id) {
      // The same UID twice in one file.
      entry.unindexed.emplace_back(entry.ids.size() + entry.unindexed.size(), std::move(p));
      continue;
    }
    std::visit(
        [&](auto& record) {
          record.identifier = id;
          record.calendarIdentifier = colId;
        },
        p.record);
    for (EventRecord& o : p.overrides) {
      o.identifier = id;
      o.calendarIdentifier = colId;
    }
    size_t& count = p.isReminder() ? col.reminders : col.events;
    touchCollectionCount(col, p.isReminder() ? EntityType::reminder : EntityType::event, count,
                         count + 1);
    ++count;
    touchItem(id);
    ItemAt added = items_.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(std::move(id)),
                                       std::forward_as_tuple(IndexedItem{std::move(p), rel}));
    if (owns) {
      uidOwners_.insert(added->second.data.uid);  // a view of the item's own UID
    }
    entry.ids.push_back(added);
  }
}

bool VdirIndex::refreshFile(const std::string& rel,
                            const std::map<std::string, std::string>& keepIds) {
  return refreshFileAs(rel, statFile(root_ / rel), keepIds);
}

bool VdirIndex::refreshFileAs(const std::string& rel, const std::optional<FileState>& state,
                              const std::map<std::string, std::string>& keepIds, FileRead* read) {
  auto it = files_.find(rel);
  if (!state) {
    if (it == files_.end()) {
      return false;
    }
    keepableChanges_ += it->second.record.buffer ? 1 : 0;
    dropFileItems(rel, it->second);
    files_.erase(it);
    return true;
  }
  if (it != files_.end() && it->second.state == *state) {
    return false;
  }
  if (!collections_.contains(collectionOf(rel))) {
    return false;  // not inside a known collection (yet)
  }
  // A scan comes in order: a new file mostly goes last.
  FileEntry& entry = it != files_.end() ? it->second
                                        : files_.emplace_hint(files_.end(), rel, FileEntry{})->second;
  dropFileItems(rel, entry);
  FileRead readHere;
  if (read == nullptr) {
    readHere = readFile(rel, *state);
    read = &readHere;
  }
  keepableChanges_ += read->keepable ? 1 : 0;
  entry.state = *state;
  entry.bad = !read->items;
  entry.unindexed.clear();
  entry.settled = wallClockNs() - state->mtimeNs > kSettledAfterNs;
  entry.problem = read->error;
  entry.record = {};
  if (read->record) {
    auto buffer = std::make_shared<const std::string>(std::move(*read->record));
    entry.record = IndexFileRecord{buffer, *buffer};
  }
  logProblem(rel, entry);
  if (!entry.bad) {
    addItems(rel, entry, *read->items, keepIds);
  }
  return true;
}

void VdirIndex::logProblem(const std::string& rel, const FileEntry& entry) {
  if (entry.bad) {
    CoreLog::record("Reading calendar file " + rel, calendarStoreLog(), entry.problem);
  } else if (!entry.problem.empty()) {
    CoreLog::record("Reading all of calendar file " + rel, calendarStoreLog(), entry.problem);
  }
}

bool VdirIndex::refreshFiles(const std::set<std::string>& rels) {
  std::vector<std::string> ordered(rels.begin(), rels.end());
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const std::string& rel) { return !statFile(root_ / rel); });
  bool changed = false;
  for (const std::string& rel : ordered) {
    changed = refreshFile(rel) || changed;
  }
  return changed;
}

}  // namespace pavisk::calendar_detail
