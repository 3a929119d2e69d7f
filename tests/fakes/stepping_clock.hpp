#pragma once

#include <functional>
#include <utility>

#include "support/clock.hpp"

namespace pavisk::testing {

// A clock for code that polls on one thread: a wait never blocks, it moves
// time straight to its deadline and then runs the test's hook, so the test
// decides what happens between two polls (a file grows, a stop is requested).
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(Date start = Date::fromSecondsSinceReference(800000000))
      : start_(start), now_(start) {}

  Date now() const override { return now_; }

  bool waitUntil(Date deadline, std::stop_token stop) override {
    ++waits_;
    if (stop.stop_requested()) {
      // A stopped wait returns at once, but time still moves a little, as it
      // does between two real calls: code that polls on after a stop reaches
      // its deadline instead of spinning forever.
      now_ = now_.adding(0.001);
      return false;
    }
    if (deadline > now_)
      now_ = deadline;
    if (onWait_)
      onWait_(now_.secondsSince(start_));
    return !stop.stop_requested();
  }

  // Runs after every wait with the seconds since the clock's start.
  void onWait(std::function<void(double)> hook) { onWait_ = std::move(hook); }
  // Seconds since the clock's start.
  double elapsed() const { return now_.secondsSince(start_); }
  // Every wait, stopped ones included.
  int waits() const { return waits_; }

 private:
  Date start_;
  Date now_;
  int waits_ = 0;
  std::function<void(double)> onWait_;
};

}  // namespace pavisk::testing
