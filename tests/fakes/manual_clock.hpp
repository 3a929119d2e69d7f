#pragma once

#include <condition_variable>
#include <mutex>

#include "core/support/clock.hpp"

namespace pavisk::testing {

// A clock that moves only when the test moves it. waitUntil returns as soon
// as the clock has been advanced to the deadline (or a stop is requested).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date::fromSecondsSinceReference(800000000)) : now_(start) {}

  Date now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void set(Date date) {
    {
      std::lock_guard lock(mutex_);
      now_ = date;
    }
    changed_.notify_all();
  }

  void advance(double seconds) {
    {
      std::lock_guard lock(mutex_);
      now_ = now_.adding(seconds);
    }
    changed_.notify_all();
  }

  bool waitUntil(Date deadline, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    return now_ >= deadline;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  Date now_;
};

}  // namespace pavisk::testing
