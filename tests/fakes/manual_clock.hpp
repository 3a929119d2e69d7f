#pragma once

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

#include "support/clock.hpp"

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
    ++waiting_;
    const auto mine = deadlines_.insert(deadlines_.end(), deadline);
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    deadlines_.erase(mine);
    --waiting_;
    return now_ >= deadline;
  }

  // Blocks until at least `count` threads are waiting on this clock, so that a
  // test advances time only once the code under test has taken its deadline.
  void awaitWaiters(int count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }

  // Blocks until at least `count` threads wait for a deadline that is still
  // ahead and comes no later than `by`: moving the clock to `by` then ends
  // each of those waits. A thread that the last move woke, but that has not
  // run since, is not counted, whatever deadline it waited for: it has yet
  // to take its next one.
  void awaitWaitersBy(int count, Date by) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      const auto ahead = std::count_if(deadlines_.begin(), deadlines_.end(),
                                       [&](Date d) { return d > now_ && d <= by; });
      return ahead >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  Date now_;
  int waiting_ = 0;
  std::list<Date> deadlines_;  // of the waits in progress
};

}  // namespace pavisk::testing
