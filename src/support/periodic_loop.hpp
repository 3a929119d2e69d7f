#pragma once

// A task that runs again and again with a pause between runs, waiting on the
// injected clock so that tests move time by hand instead of sleeping.

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "support/clock.hpp"

namespace pavisk {

class PeriodicLoop {
 public:
  // `firstWait` seconds before the first run (0: run at once), then `interval`
  // seconds after the end of each run. `work` runs on the loop's own thread;
  // an exception it throws is logged as "<name> failed: …" and the loop goes on.
  PeriodicLoop(std::string name, Clock& clock, double interval, double firstWait,
               std::function<void()> work);
  ~PeriodicLoop();  // stops and joins
  PeriodicLoop(const PeriodicLoop&) = delete;
  PeriodicLoop& operator=(const PeriodicLoop&) = delete;

  // Starting a running loop does nothing.
  void start();
  // Returns when the current run (if any) has finished; the loop can start again.
  void stop();
  bool isRunning() const;

 private:
  void run(std::stop_token stop);

  std::string name_;
  Clock& clock_;
  double interval_;
  double firstWait_;
  std::function<void()> work_;
  mutable std::mutex mutex_;
  std::jthread thread_;
};

}  // namespace pavisk
