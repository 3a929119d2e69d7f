/*
 * Checks when WorkerPool starts threads, how many pieces run at once, and that posted work
 * outlasts both an exception and the pool's end. Gate lets a test hold pieces of work inside the
 * pool and wait for their progress, so the checks need no sleeps.
 */
#include "support/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/eventually.hpp"

namespace pavisk {
namespace {

// Work that tells when it has started and waits until the test lets it end.
class Gate {
 public:
  // The work captures this, so the gate must outlive the pool's use of it. Waiting releases the
  // mutex, which lets several pieces stand at the gate together.
  std::function<void()> work() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
      ++finished_;
      changed_.notify_all();
    };
  }
  // Waits (up to a generous limit) until `count` pieces have started.
  bool started(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::kPatience, [&] { return started_ >= count; });
  }
  bool finished(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::kPatience, [&] { return finished_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int finished_ = 0;
  bool open_ = false;
};

TEST(WorkerPool, StartsAThreadOnlyWhenWorkArrives) {
  WorkerPool pool("test pool", 4);
  EXPECT_EQ(pool.threadCount(), 0u);
  Gate gate;
  gate.open();
  pool.post(gate.work());
  ASSERT_TRUE(gate.finished(1));
  EXPECT_EQ(pool.threadCount(), 1u);
}

TEST(WorkerPool, RunsWorkSideBySideUpToItsLimitAndKeepsTheRestWaiting) {
  // Declared outside the block so that they are still there while the pool finishes its work at
  // the block's end.
  Gate gate;
  std::mutex mutex;
  std::vector<int> late;
  {
    WorkerPool pool("test pool", 3);
    for (int i = 0; i < 3; ++i)
      pool.post(gate.work());
    // All three wait at once.
    ASSERT_TRUE(gate.started(3));
    // The three threads are held at the gate, so these two pieces stay queued and late stays empty
    // until open().
    for (int i = 1; i <= 2; ++i) {
      pool.post([&, i] {
        std::lock_guard lock(mutex);
        late.push_back(i);
      });
    }
    EXPECT_EQ(pool.threadCount(), 3u);
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(late.empty());
    }
    gate.open();
    // The pool ends after what was posted has run.
  }
  // Two threads may take the late pieces in either order.
  std::sort(late.begin(), late.end());
  EXPECT_EQ(late, (std::vector<int>{1, 2}));
}

TEST(WorkerPool, AFailingPieceOfWorkLeavesThePoolWorking) {
  // With a single thread, an exception that escaped it would end the process or leave nobody to
  // run the second piece.
  WorkerPool pool("test pool", 1);
  pool.post([] { throw std::runtime_error("lost"); });
  Gate gate;
  gate.open();
  pool.post(gate.work());
  EXPECT_TRUE(gate.finished(1));
}

}  // namespace
}  // namespace pavisk
