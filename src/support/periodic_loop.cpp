/*
 * Runs a function repeatedly on its own thread. Each wait on the clock gets the thread's stop
 * token, and a false answer ends the loop.
 */
#include "support/periodic_loop.hpp"

#include "support/core_log.hpp"

namespace pavisk {

PeriodicLoop::PeriodicLoop(std::string name, Clock& clock, double interval, double firstWait,
                           std::function<void()> work)
    : name_(std::move(name)),
      clock_(clock),
      interval_(interval),
      firstWait_(firstWait),
      work_(std::move(work)) {}

PeriodicLoop::~PeriodicLoop() {
  stop();
}

void PeriodicLoop::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable())
    return;
  thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void PeriodicLoop::stop() {
  // Taking the thread out leaves thread_ empty, so isRunning() is false while the join is pending.
  // `work_` must not call this: its thread would join itself.
  std::jthread finished;
  {
    std::lock_guard lock(mutex_);
    finished = std::move(thread_);
  }
  // The jthread's destructor requests the stop and joins, outside the lock.
}

bool PeriodicLoop::isRunning() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

void PeriodicLoop::run(std::stop_token stop) {
  if (firstWait_ > 0 && !clock_.waitFor(firstWait_, stop))
    return;
  while (!stop.stop_requested()) {
    // An exception leaving the thread's function would end the whole program through
    // std::terminate.
    try {
      work_();
    } catch (...) {
      CoreLog::record(name_, CoreLog::pipeline(), std::current_exception());
    }
    if (!clock_.waitFor(interval_, stop))
      return;
  }
}

}  // namespace pavisk
