// The folder read again (VdirIndex::scan): its layout, its accounts and
// collections listed with each folder watched before it is listed, the
// collections' settings loaded again, item files lying beside the
// collections told of once a run, and the item files that went, came or
// changed brought up to date, their stats and reads shared among a few
// threads. How one file's entry is read and its items entered is
// vdir_index_entries.cpp's; what a layout is, vdir_layout's.

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;

namespace {

// Whether the passed-over item file at `path` is told of for the first time
// in this process: once a run, however often a store reads its folder, and
// whichever store (a folder that went and came back is opened anew).
bool firstNoticeOf(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  return told.insert(path).second;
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

}  // namespace pavisk::calendar_detail
