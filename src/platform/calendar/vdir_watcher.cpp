/*
 * Turns inotify events into a summary of what changed and runs one thread that refreshes the
 * store, tells the observers once changes go quiet and takes the deferred save. The thread sleeps
 * in poll() on the inotify descriptor and on an eventfd that signalChange() and stop() write to.
 * It does not read inotify events itself: the refresh callback has to drain them through
 * collectChanges(), or poll() returns again at once. The maps of watched folders rely on the
 * caller's lock, while the observers have a mutex of their own.
 */
#include "platform/calendar/vdir_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

#include "support/core_log.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {

namespace {

SaveSchedule::Clock::duration scheduleSpan(double seconds) {
  return std::chrono::duration_cast<SaveSchedule::Clock::duration>(
      std::chrono::duration<double>(std::max(seconds, 0.0)));
}

}  // namespace

SaveSchedule::SaveSchedule(double quietSpell, double longestWait)
    : quietSpell_(scheduleSpan(quietSpell)), longestWait_(scheduleSpan(longestWait)) {}

void SaveSchedule::changed(Clock::time_point at) {
  if (!firstUnsaved_) {
    firstUnsaved_ = at;
  }
  lastChange_ = at;
}

std::optional<SaveSchedule::Clock::time_point> SaveSchedule::due() const {
  if (!firstUnsaved_) {
    return std::nullopt;
  }
  // With a quiet spell of 2 s and a longest wait of 10 s, a lone change at 0 s is due at 2 s;
  // changes at 0, 1.5, 3 and so on up to 9 s are due at min(11, 10) = 10 s. lastChange_ is set
  // whenever firstUnsaved_ is.
  return std::min(*lastChange_ + quietSpell_, *firstUnsaved_ + longestWait_);
}

void SaveSchedule::saving() {
  firstUnsaved_.reset();
  lastChange_.reset();
}

VdirWatcher::VdirWatcher(std::filesystem::path root, double notificationDelay)
    : root_(std::move(root)), notificationDelay_(notificationDelay) {
  // Non-blocking, so that collectChanges() can read until the queue is empty without hanging while
  // the store's lock is held.
  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0) {
    CoreLog::record("Watching the calendar folder", calendarStoreLog(), "inotify is not available");
  }
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

VdirWatcher::~VdirWatcher() {
  // The thread polls both descriptors, so it must have ended before they are closed.
  stop();
  if (inotifyFd_ >= 0) {
    ::close(inotifyFd_);
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
  }
}

void VdirWatcher::watch(const std::string& rel) {
  if (inotifyFd_ < 0 || watchedPaths_.contains(rel)) {
    return;
  }
  std::filesystem::path path = rel.empty() ? root_ : root_ / rel;
  uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  int wd = inotify_add_watch(inotifyFd_, path.c_str(), mask);
  // A folder that could not be watched is not recorded, so a later call tries it again.
  if (wd >= 0) {
    watchDirs_[wd] = rel;
    watchedPaths_.insert(rel);
  }
}

// What one event says changed.
void VdirWatcher::noteEvent(const inotify_event& ev, FolderChanges& changes) {
  // Tested before the lookup: an overflow event belongs to no watch (its wd is -1) and would be
  // dropped there.
  if ((ev.mask & IN_Q_OVERFLOW) != 0) {
    changes.rescan = true;
    return;
  }
  auto dir = watchDirs_.find(ev.wd);
  if (dir == watchDirs_.end()) {
    return;
  }
  if ((ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
    // IN_IGNORED is the last event of a watch. Forgetting the path here lets watch() add a folder
    // that was deleted and made again.
    if ((ev.mask & IN_IGNORED) != 0) {
      watchedPaths_.erase(dir->second);
      watchDirs_.erase(dir);
    }
    changes.rescan = true;
    return;
  }
  std::string name = ev.len > 0 ? std::string(ev.name) : std::string();
  // "" has depth 0, "work" 1 and "work/home" 2. With collections at depth 2, "work" is an account
  // and its events mean a rescan; at depth 1 it is itself a collection.
  size_t depth =
      dir->second.empty()
          ? 0
          : 1 + static_cast<size_t>(std::count(dir->second.begin(), dir->second.end(), '/'));
  if (depth < collectionDepth_) {
    // The root or an account: folders or the settings file changed.
    if (!name.empty() && name.front() == '.' && name != kHiddenSettingsFileName) {
      return;
    }
    changes.rescan = true;
  } else if (isItemFileName(name)) {
    std::string rel = dir->second + "/" + name;
    // A file just made empty by open() is still being written: its
    // close follows. (A link made to a finished file is not empty.)
    if ((ev.mask & IN_CREATE) != 0) {
      // A file that is already gone again has no state and is still noted.
      std::optional<FileState> created = statFile(root_ / rel);
      if (created && created->size == 0) {
        return;
      }
    }
    changes.files.insert(std::move(rel));
  } else if (name == "displayname" || name == "color") {
    changes.collectionFiles = true;
  }
}

FolderChanges VdirWatcher::collectChanges() {
  FolderChanges changes;
  if (inotifyFd_ < 0) {
    return changes;
  }
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = ::read(inotifyFd_, buf, sizeof buf);
    if (n <= 0) {
      break;
    }
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      // Each record is a fixed header followed by `len` bytes of padded name, so the step covers
      // both. read() returns whole records only.
      p += sizeof(inotify_event) + ev->len;
      noteEvent(*ev, changes);
    }
  }
  return changes;
}

void VdirWatcher::wake() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

void VdirWatcher::signalChange() {
  // Set before the wake-up, so that the woken thread finds it.
  changePending_.store(true);
  wake();
}

void VdirWatcher::start(std::function<bool()> refresh, std::function<void()> save,
                        SaveSchedule saveSchedule) {
  // The thread uses these without a lock, so they are in place before it starts.
  refresh_ = std::move(refresh);
  save_ = std::move(save);
  saveSchedule_ = saveSchedule;
  thread_ = std::thread([this] { run(); });
}

void VdirWatcher::stop() {
  // Set before the wake-up, or the thread could look too early and go back to sleep. A second call
  // finds nothing to join.
  stopping_.store(true);
  wake();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void VdirWatcher::run() {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::time_point kNever = Clock::time_point::max();
  const auto delay = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(notificationDelay_, 0.0)));
  // When the observers are told, once changes stay quiet until then.
  Clock::time_point notifyAt = kNever;
  while (!stopping_.load()) {
    // The next deadline: the observers' notice, or the deferred save.
    Clock::time_point next = notifyAt;
    const std::optional<Clock::time_point> saveDue =
        save_ ? saveSchedule_.due() : std::optional<Clock::time_point>();
    if (saveDue) {
      next = std::min(next, *saveDue);
    }
    int timeout = -1;
    if (next != kNever) {
      // The cast drops fractions, so 1 ms is added: 2.4 ms left waits 3 ms instead of waking early
      // and spinning. An overdue deadline gives 0; with no deadline the timeout stays -1 and
      // poll() waits for an event.
      timeout = static_cast<int>(std::clamp<int64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1,
          0, std::numeric_limits<int>::max()));
    }
    if (wakeFd_ < 0) {
      // Without the wake-up descriptor, look at `stopping_` now and then.
      timeout = timeout < 0 ? 100 : std::min(timeout, 100);
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    int n = ::poll(fds, inotifyFd_ >= 0 ? 2 : 1, timeout);
    if (stopping_.load()) {
      break;
    }
    if (n > 0) {
      // Emptied before changePending_ is taken: a signal arriving after this leaves the eventfd
      // readable, so the next round sees it.
      if ((fds[0].revents & POLLIN) != 0) {
        uint64_t value = 0;
        [[maybe_unused]] ssize_t r = ::read(wakeFd_, &value, sizeof value);
      }
      bool changed = refresh_();
      // The exchange stands first so that it runs even when `changed` is true; otherwise the flag
      // would stay set and bring a second notice.
      if (changePending_.exchange(false) || changed) {
        const Clock::time_point now = Clock::now();
        // Each change moves the notice on: with a delay of 0.5 s, changes at 0 and 0.3 s are told
        // at 0.8 s.
        notifyAt = now + delay;
        saveSchedule_.changed(now);
      }
    }
    if (n == 0 && notifyAt != kNever && Clock::now() >= notifyAt) {
      notifyAt = kNever;
      notifyObservers();
    }
    // Looked at after events too: while changes keep coming, the schedule's
    // longest wait still brings the save.
    if (save_) {
      const std::optional<Clock::time_point> due = saveSchedule_.due();
      if (due && Clock::now() >= *due) {
        saveSchedule_.saving();
        save_();
      }
    }
  }
}

// Calls each handler still registered when its turn comes, without the
// store's locks (a handler may call the store or remove itself).
void VdirWatcher::notifyObservers() {
  std::lock_guard dispatch(dispatchMutex_);
  std::vector<StoreObserverToken> tokens;
  {
    std::lock_guard lock(observerMutex_);
    for (const auto& [token, handler] : observers_) {
      tokens.push_back(token);
    }
  }
  for (StoreObserverToken token : tokens) {
    std::function<void()> handler;
    {
      std::lock_guard lock(observerMutex_);
      auto it = observers_.find(token);
      if (it == observers_.end()) {
        continue;
      }
      // Copied, because a handler that removes itself destroys the one in the map while it is
      // running.
      handler = it->second;
    }
    // An exception leaving the thread's function would end the program.
    try {
      handler();
    } catch (const std::exception& e) {
      CoreLog::record("Calendar store-changed handler", calendarStoreLog(), e);
    }
  }
}

StoreObserverToken VdirWatcher::addObserver(std::function<void()> handler) {
  std::lock_guard lock(observerMutex_);
  StoreObserverToken token = nextToken_++;
  observers_[token] = std::move(handler);
  return token;
}

void VdirWatcher::removeObserver(StoreObserverToken token) {
  {
    // Released before the wait below: notifyObservers() takes dispatchMutex_ first and this one
    // second, so holding both here in the opposite order could deadlock.
    std::lock_guard lock(observerMutex_);
    observers_.erase(token);
  }
  // A handler running on the watcher thread may still use what the caller is
  // about to destroy: wait for it, unless the caller is that handler.
  if (std::this_thread::get_id() != thread_.get_id()) {
    std::lock_guard wait(dispatchMutex_);
  }
}

}  // namespace pavisk::calendar_detail
