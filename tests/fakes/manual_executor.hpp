#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "support/serial_queue.hpp"

namespace pavisk::testing {

// An executor that runs posted work only when the test says so, on the test's
// own thread: the stand-in for the main loop.
class ManualExecutor final : public Executor {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }

  // Runs posted work, including work posted meanwhile, until none is left;
  // returns how many items ran.
  int runAll() {
    int count = 0;
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(mutex_);
        if (work_.empty())
          return count;
        next = std::move(work_.front());
        work_.pop_front();
      }
      next();
      ++count;
    }
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return work_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

}  // namespace pavisk::testing
