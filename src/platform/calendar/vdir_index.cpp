#include "platform/calendar/vdir_index.hpp"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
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

// Whether the passed-over item file at `path` is told of for the first time
// in this process: once a run, however often a store reads its folder, and
// whichever store (a folder that went and came back is opened anew).
bool firstNoticeOf(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  return told.insert(path).second;
}

int64_t wallClockNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Runs work(0) ... work(count - 1) on this thread and, once there are
// enough items to be worth a thread, on up to three more. `inOrder`, when
// given, runs on this thread for each item in turn as soon as its work is
// done (this thread works on other items while it waits). A failure is
// thrown here once all have ended.
void shareAmongFolderThreads(size_t count, size_t perThread, const std::function<void(size_t)>& work,
                             const std::function<void(size_t)>& inOrder = {}) {
  constexpr size_t kMostFolderThreads = 4;
  std::atomic<size_t> next{0};
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]());
  std::mutex failureMutex;
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  // Every item taken is done (a failure included), so that nobody waits
  // for one that is not.
  auto doOne = [&](size_t i) {
    try {
      work(i);
    } catch (...) {
      std::lock_guard lock(failureMutex);
      if (!failure) {
        failure = std::current_exception();
      }
      failed = true;
    }
    done[i].store(true, std::memory_order_release);
    done[i].notify_one();
  };
  auto run = [&] {
    for (size_t i = next++; i < count; i = next++) {
      doOne(i);
    }
  };
  size_t threads = std::min({size_t{std::max(1u, std::thread::hardware_concurrency())},
                             kMostFolderThreads, count / perThread + 1});
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads: the others share the work
    }
  }
  std::exception_ptr here;
  try {
    for (size_t taken = 0; taken < count && !failed;) {
      if (done[taken].load(std::memory_order_acquire)) {
        if (inOrder) {
          inOrder(taken);
        }
        ++taken;
      } else if (size_t i = next++; i < count) {
        doOne(i);
      } else {
        done[taken].wait(false, std::memory_order_acquire);
      }
    }
  } catch (...) {
    here = std::current_exception();
  }
  for (std::thread& helper : helpers) {
    helper.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (here) {
    std::rethrow_exception(here);
  }
}

// The item files of a collection with their states, looked up through the
// open folder (a large folder's on a few threads).
void listItemFiles(const fs::path& root, const std::string& collection,
                   std::vector<std::pair<std::string, FileState>>& out) {
  constexpr size_t kStatsPerFolderThread = 512;
  DIR* d = ::opendir((root / collection).c_str());
  if (d == nullptr) {
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (isItemFileName(name)) {
      names.push_back(std::move(name));
    }
  }
  std::vector<std::optional<FileState>> states(names.size());
  const int fd = ::dirfd(d);
  try {
    shareAmongFolderThreads(names.size(), kStatsPerFolderThread,
                            [&](size_t i) { states[i] = statFileAt(fd, names[i].c_str()); });
  } catch (...) {
    ::closedir(d);
    throw;
  }
  ::closedir(d);
  const std::string prefix = collection + "/";
  for (size_t i = 0; i < names.size(); ++i) {
    if (states[i]) {
      out.emplace_back(prefix + names[i], *states[i]);
    }
  }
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
  const TreeLayout layout = treeLayout(root_, settings.accountNames(), layoutWhenUnclear_);
  changed = layout != layout_;
  layout_ = layout;
  auto scanCollection = [&](const std::string& account, const std::string& id) {
    seenCollections.insert(id);
    IndexedCollection& c = collections_[id];
    c.account = account;
    changed = reloadCollection(settings, id, c) || changed;
    watchFolder(id);
    listItemFiles(root_, id, seenFiles);
  };
  noteFilesBesideCollections("");
  if (layout == TreeLayout::collections) {
    AccountSettings root = settings.account(kRootAccount);
    if (root.title == kRootAccount) {
      // Titled after the folder, as the user named it ("calendars/" too).
      const fs::path normal = root_.lexically_normal();
      root.title = normal.filename().string();
      if (root.title.empty()) {
        root.title = normal.parent_path().filename().string();
      }
    }
    accounts[kRootAccount] = root;
    for (const std::string& col : subfolders(root_)) {
      scanCollection(kRootAccount, col);
    }
    return changed;
  }
  for (const std::string& account : subfolders(root_)) {
    accounts[account] = settings.account(account);
    watchFolder(account);
    noteFilesBesideCollections(account);
    for (const std::string& col : subfolders(root_ / account)) {
      scanCollection(account, account + "/" + col);
    }
  }
  return changed;
}

void VdirIndex::noteFilesBesideCollections(const std::string& dir) {
  for (const std::string& name : itemFilesIn(root_ / dir)) {
    const std::string rel = dir.empty() ? name : dir + "/" + name;
    if (firstNoticeOf((root_ / rel).string())) {
      calendarStoreLog().notice("The calendar file " + (root_ / rel).string() +
                                " is passed over: it lies beside the calendars, not in one");
    }
  }
}

bool VdirIndex::scan(const CalendarSettings& settings,
                     const std::function<void(const std::string&)>& watchFolder,
                     const std::function<void()>& beforeFiles) {
  std::map<std::string, AccountSettings> newAccounts;
  std::set<std::string> seenCollections;
  SeenFiles seenFiles;
  bool changed = scanFolders(settings, watchFolder, newAccounts, seenCollections, seenFiles);
  std::sort(seenFiles.begin(), seenFiles.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (beforeFiles) {
    beforeFiles();
  }
  changed = changed || newAccounts.size() != accounts_.size();
  accounts_ = std::move(newAccounts);
  // Both lists are in path order: one walk finds the entries whose files
  // went and the files that are new or changed, which are read together.
  std::vector<std::string> gone;
  std::vector<const SeenFiles::value_type*> toRead;
  auto entry = files_.begin();
  for (const auto& file : seenFiles) {
    for (; entry != files_.end() && entry->first < file.first; ++entry) {
      gone.push_back(entry->first);
    }
    if (entry == files_.end() || entry->first != file.first) {
      toRead.push_back(&file);
      continue;
    }
    if (entry->second.state != file.second) {
      toRead.push_back(&file);
    } else if (logLoadedProblems_) {
      logProblem(entry->first, entry->second);  // as reading it would have
    }
    ++entry;
  }
  for (; entry != files_.end(); ++entry) {
    gone.push_back(entry->first);
  }
  logLoadedProblems_ = false;
  for (const std::string& rel : gone) {
    changed = refreshFile(rel) || changed;
  }
  for (auto it = collections_.begin(); it != collections_.end();) {
    if (!seenCollections.contains(it->first)) {
      it = collections_.erase(it);
      changed = true;
      touchedAll_ = true;
    } else {
      ++it;
    }
  }
  // Reading and parsing is most of a first start's time: a few threads
  // share it once there are enough files to be worth a thread, and each
  // file's items enter the index, in order, as soon as it is read.
  constexpr size_t kReadsPerFolderThread = 64;
  std::vector<FileRead> reads(toRead.size());
  shareAmongFolderThreads(
      toRead.size(), kReadsPerFolderThread,
      [&](size_t i) { reads[i] = readFile(toRead[i]->first, toRead[i]->second); },
      [&](size_t i) {
        changed = refreshFileAs(toRead[i]->first, toRead[i]->second, {}, &reads[i]) || changed;
        reads[i] = FileRead{};
      });
  if (checkingIds_ && idsMayDiffer_) {
    // A UID that more than one item has was among what changed: which of
    // them is known by the UID alone is decided as a full read decides it.
    renumber();
  }
  checkingIds_ = false;
  idsMayDiffer_ = false;
  return changed;
}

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
