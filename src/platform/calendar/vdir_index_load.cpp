// The index filled from an index file, and the records that make one: the
// file's parts loaded on threads of their own, each into an index of its own
// that the first takes in, in path order (the identifiers given anew when a
// UID is in more than one part); the loaded files and items adopted by the
// index that then reads the folder; the settled entries' records. The file's
// format is vdir_index_file's; when it is loaded and written, the store's
// (vdir_calendar_store_index_file.cpp).

#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_index_file.hpp"

namespace pavisk::calendar_detail {

bool VdirIndex::load(std::shared_ptr<const std::string> bytes, const IndexFileKey& key,
                     std::string& problem) {
  std::optional<std::vector<IndexFilePart>> parts = indexFileParts(*bytes, key, problem);
  if (!parts) {
    return false;
  }
  // The later parts on threads of their own, each into an index of its own
  // that this one then takes in, in order.
  std::vector<VdirIndex> later;
  later.reserve(parts->size() - 1);
  for (size_t p = 1; p < parts->size(); ++p) {
    later.emplace_back(root_, floatingZone_);
  }
  std::vector<std::string> problems(parts->size());
  std::vector<char> loaded(parts->size(), 0);
  auto loadPart = [&](size_t p) {
    try {
      loaded[p] = (p == 0 ? *this : later[p - 1]).loadPart(bytes, (*parts)[p], problems[p]);
    } catch (const std::exception& e) {
      problems[p] = e.what();
    }
  };
  std::vector<std::thread> threads;
  size_t started = 1;
  for (; started < parts->size(); ++started) {
    try {
      threads.emplace_back(loadPart, started);
    } catch (const std::system_error&) {
      break;  // the rest on this thread
    }
  }
  loadPart(0);
  for (size_t p = started; p < parts->size(); ++p) {
    loadPart(p);
  }
  for (std::thread& t : threads) {
    t.join();
  }
  bool whole = true;
  for (size_t p = 0; p < parts->size() && whole; ++p) {
    whole = loaded[p] != 0;
    problem = problems[p];
  }
  bool clash = false;
  for (size_t p = 1; p < parts->size() && whole; ++p) {
    whole = absorb(later[p - 1], clash);
    problem = "it is damaged";
  }
  if (!whole) {
    files_.clear();
    items_.clear();
    uidOwners_.clear();
    sharedUids_.clear();
    collections_.clear();
    return false;
  }
  if (clash) {
    renumber();  // before the parts' indexes go: it reads their items
  }
  problem.clear();
  return true;
}

bool VdirIndex::loadPart(const std::shared_ptr<const std::string>& bytes,
                         const IndexFilePart& part, std::string& problem) {
  auto take = [&](CachedFile& file, std::string_view record) {
    auto at = files_.emplace_hint(files_.end(), std::move(file.rel), FileEntry{});
    FileEntry& entry = at->second;
    entry.state = file.state;
    entry.bad = file.bad;
    entry.problem = std::move(file.problem);
    entry.settled = true;
    entry.record = IndexFileRecord{bytes, record};
    if (!file.bad) {
      addItems(at->first, entry, file.items, {});
    }
  };
  return decodeIndexFilePart(part, problem, take);
}

bool VdirIndex::absorb(VdirIndex& later, bool& clash) {
  if (!files_.empty() && !later.files_.empty() &&
      !(std::prev(files_.end())->first < later.files_.begin()->first)) {
    return false;  // the parts are not in path order
  }
  // Identifiers were given as if each part were the whole: the same, unless
  // a UID is in more than one part.
  for (std::string_view uid : later.uidOwners_) {
    clash = clash || uidOwners_.contains(uid);
  }
  uidOwners_.insert(later.uidOwners_.begin(), later.uidOwners_.end());
  sharedUids_.merge(later.sharedUids_);
  // The items' nodes move over, and the entries' iterators with them.
  items_.merge(later.items_);
  clash = clash || !later.items_.empty();
  while (!later.files_.empty()) {
    files_.insert(files_.end(), later.files_.extract(later.files_.begin()));
  }
  for (const auto& [id, counted] : later.collections_) {
    IndexedCollection& c = collections_[id];
    c.reminders += counted.reminders;
    c.events += counted.events;
  }
  ++version_;
  return true;
}

void VdirIndex::adopt(VdirIndex&& loaded) {
  touchedAll_ = true;
  files_ = std::move(loaded.files_);
  items_ = std::move(loaded.items_);
  uidOwners_ = std::move(loaded.uidOwners_);
  sharedUids_ = std::move(loaded.sharedUids_);
  checkingIds_ = true;
  ++version_;
  logLoadedProblems_ = true;
  // The loaded counts of items, in the folder's collections; a collection
  // the folder no longer has goes with the scan, its files first.
  for (const auto& [id, counted] : loaded.collections_) {
    IndexedCollection& c = collections_[id];
    c.reminders += counted.reminders;
    c.events += counted.events;
  }
}

std::vector<IndexFileRecord> VdirIndex::records() const {
  std::vector<IndexFileRecord> out;
  out.reserve(files_.size());
  for (const auto& [rel, entry] : files_) {
    if (entry.settled && entry.record.buffer) {
      out.push_back(entry.record);
    }
  }
  return out;
}

}  // namespace pavisk::calendar_detail
