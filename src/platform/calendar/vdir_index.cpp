#include "platform/calendar/vdir_index.hpp"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <tuple>

#include "support/core_log.hpp"
#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_reader.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;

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

// The item files of a collection with their states, looked up through the
// open folder.
void listItemFiles(const fs::path& root, const std::string& collection,
                   std::vector<std::pair<std::string, FileState>>& out) {
  DIR* d = ::opendir((root / collection).c_str());
  if (d == nullptr) {
    return;
  }
  std::string rel = collection + "/";
  const size_t base = rel.size();
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!isItemFileName(name)) {
      continue;
    }
    if (std::optional<FileState> state = statFileAt(::dirfd(d), e->d_name)) {
      rel.resize(base);
      rel += name;
      out.emplace_back(rel, *state);
    }
  }
  ::closedir(d);
}

}  // namespace

VdirIndex::VdirIndex(fs::path root, const ics::Zone* floatingZone)
    : root_(std::move(root)), floatingZone_(floatingZone) {}

bool VdirIndex::reloadCollection(const CalendarSettings& settings, const std::string& id,
                                 IndexedCollection& c) {
  CollectionSettings before = c.settings;
  c.settings = settings.collection(id);
  return before.title != c.settings.title || before.color != c.settings.color;
}

bool VdirIndex::reloadCollections(const CalendarSettings& settings) {
  bool changed = false;
  for (auto& [id, c] : collections_) {
    changed = reloadCollection(settings, id, c) || changed;
  }
  return changed;
}

// Lists the accounts, collections and item files, watching each folder before
// it is listed. True when a collection's title or colour changed.
bool VdirIndex::scanFolders(const CalendarSettings& settings,
                            const std::function<void(const std::string&)>& watchFolder,
                            std::map<std::string, AccountSettings>& accounts,
                            std::set<std::string>& seenCollections, SeenFiles& seenFiles) {
  bool changed = false;
  watchFolder("");
  for (const std::string& account : subfolders(root_)) {
    accounts[account] = settings.account(account);
    watchFolder(account);
    for (const std::string& col : subfolders(root_ / account)) {
      std::string id = account + "/" + col;
      seenCollections.insert(id);
      IndexedCollection& c = collections_[id];
      c.account = account;
      changed = reloadCollection(settings, id, c) || changed;
      watchFolder(id);
      listItemFiles(root_, id, seenFiles);
    }
  }
  return changed;
}

bool VdirIndex::scan(const CalendarSettings& settings,
                     const std::function<void(const std::string&)>& watchFolder,
                     const std::function<void()>& beforeFiles) {
  std::map<std::string, AccountSettings> newAccounts;
  std::set<std::string> seenCollections;
  SeenFiles seenFiles;
  bool changed = scanFolders(settings, watchFolder, newAccounts, seenCollections, seenFiles);
  if (beforeFiles) {
    beforeFiles();
  }
  std::sort(seenFiles.begin(), seenFiles.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  auto seen = [&](const std::string& rel) {
    auto at = std::lower_bound(seenFiles.begin(), seenFiles.end(), rel,
                               [](const auto& f, const std::string& r) { return f.first < r; });
    return at != seenFiles.end() && at->first == rel;
  };
  changed = changed || newAccounts.size() != accounts_.size();
  accounts_ = std::move(newAccounts);
  for (auto it = files_.begin(); it != files_.end();) {
    std::string rel = it->first;
    ++it;
    if (!seen(rel)) {
      changed = refreshFile(rel) || changed;
    }
  }
  for (auto it = collections_.begin(); it != collections_.end();) {
    if (!seenCollections.contains(it->first)) {
      it = collections_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  for (const auto& [rel, state] : seenFiles) {
    changed = refreshFileAs(rel, state, {}) || changed;
  }
  return changed;
}

void VdirIndex::dropFileItems(const std::string& rel, FileEntry& entry) {
  ++version_;
  for (const std::string& id : entry.ids) {
    auto it = items_.find(id);
    if (it == items_.end()) {
      continue;
    }
    auto owner = uidOwner_.find(it->second.data.uid);
    if (owner != uidOwner_.end() && owner->second == id) {
      uidOwner_.erase(owner);
    }
    auto col = collections_.find(collectionOf(rel));
    if (col != collections_.end()) {
      (it->second.data.isReminder ? col->second.reminders : col->second.events)--;
    }
    items_.erase(it);
  }
  entry.ids.clear();
}

// The items of one file; absent with `error` when it cannot be read as items.
std::optional<std::vector<ParsedItem>> VdirIndex::readFile(const std::string& rel,
                                                           const FileState& state,
                                                           std::string& error) const {
  if (state.size > kMaxItemFileSize) {
    error = "the file is larger than 16 MB";
    return std::nullopt;
  }
  std::optional<std::string> text = readSmallFile(root_ / rel);
  if (!text) {
    error = "cannot be read";
    return std::nullopt;
  }
  // What can be read is read; what was left out is described in `error`.
  ics::TolerantParse read =
      ics::parseTolerant(*text, [](std::string_view id) { return ics::zoneNamed(id) != nullptr; });
  if (!read.calendar) {
    error = read.firstProblem;
    return std::nullopt;
  }
  std::optional<std::vector<ParsedItem>> items =
      readItems(*read.calendar, floatingZone_, fileStemOf(rel), &error);
  if (read.skipped > 0) {
    std::string parts = read.skipped == 1 ? "an unreadable part"
                                          : std::to_string(read.skipped) + " unreadable parts";
    error =
        parts + " left out, the first: " + read.firstProblem + (error.empty() ? "" : "; " + error);
  }
  return items;
}

// Gives the file's items their identifiers and adds them to the index.
void VdirIndex::addItems(const std::string& rel, FileEntry& entry, std::vector<ParsedItem>& parsed,
                         const std::map<std::string, std::string>& keepIds) {
  ++version_;
  std::string colId = collectionOf(rel);
  IndexedCollection& col = collections_[colId];
  for (ParsedItem& p : parsed) {
    std::string id;
    auto owner = uidOwner_.find(p.uid);
    auto kept = keepIds.find(p.uid);
    if (kept != keepIds.end() && !items_.contains(kept->second)) {
      id = kept->second;
      if (owner == uidOwner_.end() && id == identifierFor(p.uid)) {
        uidOwner_[p.uid] = id;
      }
    } else if (owner == uidOwner_.end()) {
      id = identifierFor(p.uid);
      uidOwner_[p.uid] = id;
    } else {
      id = identifierFor(p.uid + "\n" + rel);
    }
    auto at = items_.lower_bound(id);
    if (at != items_.end() && at->first == id) {
      // The same UID twice in one file.
      entry.unindexed.emplace_back(entry.ids.size() + entry.unindexed.size(), std::move(p));
      continue;
    }
    p.reminder.identifier = id;
    p.reminder.calendarIdentifier = colId;
    p.event.identifier = id;
    p.event.calendarIdentifier = colId;
    for (EventRecord& o : p.overrides) {
      o.identifier = id;
      o.calendarIdentifier = colId;
    }
    (p.isReminder ? col.reminders : col.events)++;
    items_.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(id),
                        std::forward_as_tuple(std::move(p), rel));
    entry.ids.push_back(id);
  }
}

bool VdirIndex::refreshFile(const std::string& rel,
                            const std::map<std::string, std::string>& keepIds) {
  return refreshFileAs(rel, statFile(root_ / rel), keepIds);
}

bool VdirIndex::refreshFileAs(const std::string& rel, const std::optional<FileState>& state,
                              const std::map<std::string, std::string>& keepIds) {
  auto it = files_.find(rel);
  if (!state) {
    if (it == files_.end()) {
      return false;
    }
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
  entry.state = *state;
  entry.bad = false;
  entry.unindexed.clear();
  std::string error;
  std::optional<std::vector<ParsedItem>> parsed;
  if (CachedFile* cached = takeSeed(rel, *state)) {
    entry.settled = true;
    error = std::move(cached->problem);
    if (!cached->bad) {
      parsed = std::move(cached->items);
    }
  } else {
    entry.settled = wallClockNs() - state->mtimeNs > kSettledAfterNs;
    parsed = readFile(rel, *state, error);
    if (seeding_ && (!parsed || std::all_of(parsed->begin(), parsed->end(), canKeepItem))) {
      ++unseededReads_;
    }
  }
  entry.problem = error;
  if (!parsed) {
    entry.bad = true;
    CoreLog::record("Reading calendar file " + rel, calendarStoreLog(), error);
    return true;
  }
  if (!error.empty()) {
    CoreLog::record("Reading all of calendar file " + rel, calendarStoreLog(), error);
  }
  addItems(rel, entry, *parsed, keepIds);
  return true;
}

CachedFile* VdirIndex::takeSeed(const std::string& rel, const FileState& state) {
  if (!seeding_) {
    return nullptr;
  }
  // A scan asks for the files in the seed's order.
  size_t at = seedNext_;
  if (at >= seed_.size() || seed_[at].rel != rel) {
    auto it = std::lower_bound(seed_.begin(), seed_.end(), rel,
                               [](const CachedFile& f, const std::string& r) { return f.rel < r; });
    if (it == seed_.end() || it->rel != rel) {
      return nullptr;
    }
    at = static_cast<size_t>(it - seed_.begin());
  }
  seedNext_ = at + 1;
  CachedFile& cached = seed_[at];
  if (cached.state != state) {
    return nullptr;
  }
  cached.state = FileState{};  // taken: matches no file
  ++seedUsed_;
  return &cached;
}

void VdirIndex::seed(CachedFiles files) {
  size_t items = 0;
  for (const CachedFile& file : files) {
    items += file.items.size();
  }
  uidOwner_.reserve(uidOwner_.size() + items);
  seed_ = std::move(files);
  seedNext_ = 0;
  seedUsed_ = 0;
  seeding_ = true;
  unseededReads_ = 0;
}

bool VdirIndex::finishSeed() {
  bool exact = seeding_ && seedUsed_ == seed_.size() && unseededReads_ == 0;
  seed_.clear();
  seed_.shrink_to_fit();
  seeding_ = false;
  unseededReads_ = 0;
  return exact;
}

void VdirIndex::encodeFiles(IndexFileEncoder& encoder) const {
  std::vector<const ParsedItem*> items;
  for (const auto& [rel, entry] : files_) {
    if (!entry.settled) {
      continue;
    }
    items.clear();
    auto unindexed = entry.unindexed.begin();
    auto id = entry.ids.begin();
    while (id != entry.ids.end() || unindexed != entry.unindexed.end()) {
      if (unindexed != entry.unindexed.end() && unindexed->first == items.size()) {
        items.push_back(&(unindexed++)->second);
      } else if (id != entry.ids.end()) {
        items.push_back(&items_.at(*id++).data);
      } else {
        items.push_back(&(unindexed++)->second);
      }
    }
    encoder.addFile(rel, entry.state, entry.bad, entry.problem, items);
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

const IndexedItem* VdirIndex::item(const std::string& id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

std::optional<std::string> VdirIndex::itemIn(const std::string& rel, const std::string& uid) const {
  auto f = files_.find(rel);
  if (f != files_.end()) {
    for (const std::string& id : f->second.ids) {
      if (items_.at(id).data.uid == uid) {
        return id;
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
