#pragma once

// Watches the calendar folder for other programs' changes (inotify) and tells
// the store-changed observers, after a quiet period, of every change: those
// found on disk and the store's own saves.
//
// A thread waits for folder events and for signalled changes; on each it runs
// the store's refresh, and once nothing has changed for the quiet period it
// calls the observers (on that thread, without the store's lock). A save the
// store defers (its index file) runs on that thread too, when a SaveSchedule
// says it is due.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "ports/calendar_store.hpp"

struct inotify_event;

namespace pavisk::calendar_detail {

// What the folder's events say changed since the last look.
struct FolderChanges {
  // Folders, the settings file, or events lost: read the whole folder again.
  bool rescan = false;
  // A collection's displayname or color file.
  bool collectionFiles = false;
  // Item files, by relative path.
  std::set<std::string> files;
};

// When a deferred save is due: once changes have been quiet for the quiet
// spell, and at the latest the longest wait after the first change not saved
// yet, so that a long busy spell still saves now and then.
class SaveSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  // In seconds; negative counts as zero.
  SaveSchedule(double quietSpell, double longestWait);

  // A change at `at`.
  void changed(Clock::time_point at);
  // When the save is due; absent when nothing changed since the last save.
  std::optional<Clock::time_point> due() const;
  // The save is taken now: changes from here on wait for the next one.
  void saving();

 private:
  Clock::duration quietSpell_;
  Clock::duration longestWait_;
  std::optional<Clock::time_point> firstUnsaved_;
  std::optional<Clock::time_point> lastChange_;
};

class VdirWatcher {
 public:
  // Without inotify (logged), nothing is watched and every refresh reads the
  // whole folder.
  VdirWatcher(std::filesystem::path root, double notificationDelay);
  ~VdirWatcher();
  VdirWatcher(const VdirWatcher&) = delete;
  VdirWatcher& operator=(const VdirWatcher&) = delete;

  bool watching() const { return inotifyFd_ >= 0; }

  // Under the store's lock: watches a folder (relative path, "" for the
  // root) once, and reads the events that have arrived.
  void watch(const std::string& rel);
  // Under the store's lock: how deep the collections lie (vdir_layout.hpp);
  // what happens above them makes the folder be read again.
  void setCollectionDepth(size_t depth) { collectionDepth_ = depth; }
  FolderChanges collectChanges();

  // Starts the thread; `refresh` takes the store's lock, applies what
  // changed on disk and returns true when the index changed. `save`, when
  // given, runs on the thread when `saveSchedule` says it is due (after the
  // observers were told of the changes that were quiet long enough by then).
  void start(std::function<bool()> refresh, std::function<void()> save = {},
             SaveSchedule saveSchedule = SaveSchedule(0, 0));
  // Ends the thread; it runs no handler after this returns.
  void stop();
  // A change the observers are to hear of (our own save, or one a reader's
  // refresh found).
  void signalChange();

  StoreObserverToken addObserver(std::function<void()> handler);
  // Once this returns, the handler does not run (unless the caller is the
  // handler itself).
  void removeObserver(StoreObserverToken token);

 private:
  void noteEvent(const inotify_event& ev, FolderChanges& changes);
  void wake();
  void run();
  void notifyObservers();

  std::filesystem::path root_;
  double notificationDelay_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;
  std::unordered_map<int, std::string> watchDirs_;
  size_t collectionDepth_ = 2;
  std::set<std::string> watchedPaths_;

  std::function<bool()> refresh_;
  std::function<void()> save_;
  SaveSchedule saveSchedule_{0, 0};
  std::atomic<bool> changePending_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  std::mutex observerMutex_;
  std::map<StoreObserverToken, std::function<void()>> observers_;
  StoreObserverToken nextToken_ = 1;
  // Held while handlers run, so that a removal can wait for a running one.
  std::mutex dispatchMutex_;
};

}  // namespace pavisk::calendar_detail
