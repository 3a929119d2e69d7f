#pragma once

// The main actor's executor when there is no display: work posted from any
// thread runs one item at a time, in arrival order, on the thread that runs
// the loop. An operation of the main actor that waits for another actor
// (await) keeps running posted work meanwhile, so that an actor that needs
// the main actor to answer it (the engines' status hook) is never left
// waiting; this is the one place where main-actor work interleaves.
//
// Timers are not the loop's business: periodic work and delays wait on the
// injected Clock on threads of their own and post their passes here.
//
// With stopOnSignals(), SIGTERM and SIGINT end run().
//
// Another event loop (Qt's, with a display) can drive the same loop: it
// watches the two descriptors, calls takeWakeups() when one is readable and
// then runs the posted work; setWaiter() makes an await wait in that event
// loop instead of in poll, so that its events keep being handled meanwhile.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "support/serial_queue.hpp"

namespace pavisk {

class MainLoop final : public Executor {
 public:
  MainLoop();
  ~MainLoop() override;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Any thread.
  void post(std::function<void()> work) override;

  // Blocks SIGTERM and SIGINT for the whole process (call it before any
  // thread starts) and makes their arrival end run(). Returns false when the
  // signals cannot be watched.
  bool stopOnSignals();

  // Runs posted work until quit() or a stop signal; returns the signal's
  // number, or 0 after quit().
  int run();
  // Ends run() and every runUntil() once the current item returns. Any thread.
  void quit();
  bool quitting() const { return quitting_; }

  // Runs posted work until `done()` holds or the loop quits; true when done.
  bool runUntil(const std::function<bool()>& done);
  // Runs what is posted until nothing is left; returns how many items ran.
  int runPending();

  // For a driving event loop: the descriptors that become readable when work
  // is posted or quit() is called (wake) and when a stop signal arrives
  // (signal, -1 before stopOnSignals()).
  int wakeDescriptor() const { return wakeFd_; }
  int signalDescriptor() const { return signalFd_; }
  // Consumes what made the descriptors readable; a stop signal makes the
  // loop quit. Never blocks.
  void takeWakeups();
  // True when no posted work waits.
  bool idle();
  // Replaces the sleep between items: `waiter` must return once something
  // happened (work posted, quit, a signal, or an event of the driving loop).
  // Set it before the loop runs.
  void setWaiter(std::function<void()> waiter) { waiter_ = std::move(waiter); }
  // The signal that stopped the loop, or 0.
  int stopSignal() const { return signal_; }

  // Waits for `future` while running posted work; returns its result or
  // rethrows its exception. When the loop quits meanwhile the future is still
  // waited for (the actors finish what they started).
  template <typename T>
  T await(std::future<T> future) {
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      std::atomic<bool> ready{false};
      std::thread waiter([&] {
        future.wait();
        ready = true;
        post([] {});
      });
      runUntil([&] { return ready.load(); });
      waiter.join();
    }
    return future.get();
  }

  // From a thread other than the loop's: runs `work` on the loop and returns
  // its result; `fallback` when the loop quits before it ran.
  template <typename T>
  T call(std::function<T()> work, T fallback) {
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto future = task->get_future();
    post([task] { (*task)(); });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (quitting_)
        return fallback;
    }
    try {
      return future.get();
    } catch (...) {
      return fallback;
    }
  }

 private:
  std::optional<std::function<void()>> next();
  // Sleeps until work is posted, a signal arrives or quit() is called.
  void wait();

  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  std::atomic<bool> quitting_{false};
  int signal_ = 0;
  int wakeFd_ = -1;
  int signalFd_ = -1;
  std::function<void()> waiter_;
};

}  // namespace pavisk
