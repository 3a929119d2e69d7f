#pragma once

// Watches the calendar folder for other programs' changes (inotify) and tells
// the store-changed observers, after a quiet period, of every change: those
// found on disk and the store's own saves.
//
// A thread waits for folder events and for signalled changes; on each it runs
// the store's refresh, and once nothing has changed for the quiet period it
// calls the observers (on that thread, without the store's lock).

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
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
  FolderChanges collectChanges();

  // Starts the thread; `refresh` takes the store's lock, applies what
  // changed on disk and returns true when the index changed. `settled`, when
  // given, runs on the thread once changes have been quiet for the quiet
  // period, before the observers are told.
  void start(std::function<bool()> refresh, std::function<void()> settled = {});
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
  std::set<std::string> watchedPaths_;

  std::function<bool()> refresh_;
  std::function<void()> settled_;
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
