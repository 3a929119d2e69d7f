/*
 * Runs a pass periodically, one at a time, through a handshake between a waiting thread and the
 * main loop. The two share a PostedPass: the main loop sets done, a stop sets cancelled, and its
 * mutex orders them.
 */
#include "app/clock_loop.hpp"

#include <condition_variable>
#include <mutex>

namespace pavisk {
namespace {

// A pass handed to the main loop, and whether it has run (or was skipped).
struct PostedPass {
  std::mutex mutex;
  std::condition_variable_any finished;
  bool done = false;
  bool cancelled = false;
};

}  // namespace

ClockLoop::ClockLoop(Clock& clock, MainLoop& loop, double period, bool passFirst,
                     std::function<void()> pass)
    : clock_(clock), loop_(loop), period_(period), passFirst_(passFirst), pass_(std::move(pass)) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ClockLoop::~ClockLoop() {
  stop();
}

void ClockLoop::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void ClockLoop::run(std::stop_token stop) {
  if (!passFirst_)
    clock_.waitFor(period_, stop);
  while (!stop.stop_requested()) {
    auto posted = std::make_shared<PostedPass>();
    // Captures copies, not this, because the posted function may still be queued after the
    // ClockLoop is gone.
    loop_.post([posted, pass = pass_] {
      {
        std::lock_guard lock(posted->mutex);
        if (posted->cancelled)
          return;
      }
      // Runs unlocked, so a pass that itself calls stop() does not deadlock: the waiting thread
      // can retake the mutex and exit.
      pass();
      std::lock_guard lock(posted->mutex);
      posted->done = true;
      posted->finished.notify_all();
    });
    {
      std::unique_lock lock(posted->mutex);
      // False only when a stop came before done.
      if (!posted->finished.wait(lock, stop, [&] { return posted->done; })) {
        posted->cancelled = true;
        return;
      }
    }
    clock_.waitFor(period_, stop);
  }
}

}  // namespace pavisk
