#pragma once

// A periodic task of the main actor: a thread of its own waits on the clock
// (which keeps counting through suspend) and posts each pass to the main
// loop, then waits for the pass to finish before the next pause. Destroying
// the loop stops it; a pass that was posted but has not run yet is skipped.

#include <functional>
#include <memory>
#include <thread>

#include "app/main_loop.hpp"
#include "support/clock.hpp"

namespace pavisk {

class ClockLoop {
 public:
  // `passFirst`: the first pass runs at once, else after the first pause.
  ClockLoop(Clock& clock, MainLoop& loop, double period, bool passFirst,
            std::function<void()> pass);
  ~ClockLoop();
  ClockLoop(const ClockLoop&) = delete;
  ClockLoop& operator=(const ClockLoop&) = delete;

  void stop();

 private:
  void run(std::stop_token stop);

  Clock& clock_;
  MainLoop& loop_;
  double period_;
  bool passFirst_;
  std::function<void()> pass_;
  std::jthread thread_;
};

}  // namespace pavisk
