#pragma once

// A few threads that run posted work side by side, for work that mostly
// waits (a download, another actor's answer) and must not take the thread of
// anything that has to stay responsive. Threads are started only when work
// arrives and none is free, up to the pool's limit; past it, work waits in
// arrival order for the first thread that is done. Unlike a SerialQueue, the
// pool keeps no order between pieces of work that run at the same time.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/serial_queue.hpp"

namespace pavisk {

class WorkerPool final : public Executor {
 public:
  // `name` shows in log lines and as the threads' name (first 15 bytes);
  // `maxThreads` is at least 1.
  WorkerPool(std::string name, std::size_t maxThreads);
  // Runs what was already posted, then joins the threads; work posted after
  // that is dropped. Must not run on one of the pool's own threads.
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> work) override;

  // How many threads have been started so far.
  std::size_t threadCount() const;

 private:
  void run();

  std::string name_;
  std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::size_t busy_ = 0;  // threads running a piece of work
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pavisk
