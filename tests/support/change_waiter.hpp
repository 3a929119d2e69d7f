#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ports/calendar_store.hpp"
#include "support/eventually.hpp"

namespace pavisk::testing {

// Counts a calendar store's store-changed notifications; waits for the next
// one as an event (the timeout only bounds a failing test).
class ChangeWaiter {
 public:
  explicit ChangeWaiter(CalendarStore& store) : store_(store) {
    token_ = store_.addStoreChangedObserver([this] {
      std::lock_guard lock(mutex_);
      ++count_;
      cv_.notify_all();
    });
  }
  ~ChangeWaiter() { store_.removeStoreChangedObserver(token_); }
  ChangeWaiter(const ChangeWaiter&) = delete;
  ChangeWaiter& operator=(const ChangeWaiter&) = delete;

  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // True when the count passes `seen` before the timeout.
  bool waitBeyond(int seen, std::chrono::seconds timeout = kPatience) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return count_ > seen; });
  }

 private:
  CalendarStore& store_;
  StoreObserverToken token_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace pavisk::testing
