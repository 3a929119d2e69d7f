#include "support/serial_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/core_log.hpp"
#include "fakes/manual_executor.hpp"

namespace pavisk {
namespace {

TEST(SerialQueue, RunsWorkOneAtATimeInArrivalOrder) {
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  {
    SerialQueue queue("test.order");
    // Posted from several threads at once; each thread's items keep their order
    // and no two items ever run together.
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          queue.post([&, t, i] {
            if (running.fetch_add(1) != 0)
              overlap.fetch_add(1);
            order.push_back(t * 1000 + i);
            running.fetch_sub(1);
          });
        }
      });
    }
    for (auto& p : posters)
      p.join();
  }  // the destructor runs what was posted, then joins
  ASSERT_EQ(order.size(), 200u);
  EXPECT_EQ(overlap.load(), 0);
  std::vector<int> last(4, -1);
  for (int v : order) {
    EXPECT_GT(v % 1000, last[v / 1000]) << "items of one poster ran out of order";
    last[v / 1000] = v % 1000;
  }
}

TEST(SerialQueue, SubmitCarriesResultsAndExceptions) {
  SerialQueue queue("test.submit");
  EXPECT_EQ(queue.submit([] { return 41 + 1; }).get(), 42);
  auto failing =
      queue.submit([]() -> int { throw std::runtime_error("That item no longer exists."); });
  try {
    failing.get();
    FAIL() << "the exception did not travel with the result";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "That item no longer exists.");
  }
  // The queue keeps working after a failed item.
  EXPECT_TRUE(queue.submit([&] { return queue.isCurrent(); }).get());
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, CallWaitsFromOutsideAndRunsAtOnceInside) {
  SerialQueue queue("test.call");
  EXPECT_EQ(queue.call([&] { return queue.isCurrent(); }), true);
  // From an entry of the queue the call runs in place instead of waiting
  // for the entry itself to end.
  EXPECT_EQ(queue.submit([&] { return queue.call([] { return 7; }); }).get(), 7);
  EXPECT_THROW(queue.call([]() -> int { throw std::runtime_error("gone"); }), std::runtime_error);
}

// An entry on the queue's thread that waits at a gate until the test opens it.
class HeldEntry {
 public:
  explicit HeldEntry(SerialQueue& queue) {
    queue.post([this] {
      started_.set_value();
      gate_.get_future().wait();
    });
    started_.get_future().wait();
  }
  void open() { gate_.set_value(); }

 private:
  std::promise<void> started_;
  std::promise<void> gate_;
};

TEST(SerialQueue, ATurnIsGivenOnlyToACallerOfAnIdleQueue) {
  SerialQueue queue("test.turn");
  {
    auto turn = queue.tryTurn();
    ASSERT_TRUE(turn) << "an idle queue";
    EXPECT_TRUE(queue.isCurrent());
    std::thread other([&] { EXPECT_FALSE(queue.tryTurn()) << "a turn is held"; });
    other.join();
  }
  EXPECT_FALSE(queue.isCurrent()) << "the turn ended";

  HeldEntry running(queue);
  EXPECT_FALSE(queue.tryTurn()) << "an entry runs on the queue";
  std::vector<int> order;
  queue.post([&] { order.push_back(1); });
  running.open();
  auto later = queue.submit([&] {
    order.push_back(2);
    return queue.tryTurn().has_value();
  });
  EXPECT_FALSE(later.get()) << "the queue's own entry is running";
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, CallRunsOnTheCallersThreadWhenIdleElseInItsPlaceOnTheQueue) {
  SerialQueue queue("test.turns");
  const auto caller = std::this_thread::get_id();
  std::vector<std::string> order;
  // Idle: the work runs here; what is posted meanwhile waits for it and runs
  // on the queue's thread afterwards.
  std::atomic<bool> inCall{false};
  std::atomic<bool> postedRanDuringCall{false};
  std::thread::id postedRanOn;
  const auto ranOn = queue.call([&] {
    inCall = true;
    queue.post([&] {
      postedRanDuringCall = inCall.load();
      postedRanOn = std::this_thread::get_id();
      order.push_back("posted during the call");
    });
    order.push_back("call");
    EXPECT_TRUE(queue.isCurrent());
    // An entry calling its own queue runs the work in place.
    EXPECT_EQ(queue.call([] { return 7; }), 7);
    inCall = false;
    return std::this_thread::get_id();
  });
  EXPECT_EQ(ranOn, caller);
  queue.submit([] {}).get();
  EXPECT_FALSE(postedRanDuringCall);
  EXPECT_NE(postedRanOn, caller);

  // Busy: the call waits for the entry running and the work queued before it.
  HeldEntry running(queue);
  queue.post([&] { order.push_back("queued before"); });
  std::thread calling([&] { queue.call([&] { order.push_back("call while busy"); }); });
  running.open();
  calling.join();
  EXPECT_EQ(order, (std::vector<std::string>{"call", "posted during the call", "queued before",
                                             "call while busy"}));
  EXPECT_THROW(queue.call([]() -> int { throw std::runtime_error("gone"); }), std::runtime_error);
  EXPECT_EQ(queue.call([] { return 8; }), 8) << "a turn that threw has ended";
}

TEST(SerialQueue, CallbackIsPostedToTheCallersExecutor) {
  testing::ManualExecutor main;
  SerialQueue queue("test.callback");
  std::thread::id ranOn;
  std::string outcome;
  queue.submit([] { return std::string("saved"); }, main,
               [&](std::future<std::string> result) {
                 ranOn = std::this_thread::get_id();
                 outcome = result.get();
               });
  queue.submit([]() -> std::string { throw std::runtime_error("refused"); }, main,
               [&](std::future<std::string> result) {
                 try {
                   result.get();
                 } catch (const std::exception& e) {
                   outcome += std::string(" then ") + e.what();
                 }
               });
  queue.submit([] {}).get();  // both items have run on the queue
  while (main.pending() < 2)
    queue.submit([] {}).get();
  EXPECT_EQ(main.runAll(), 2);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(outcome, "saved then refused");
}

TEST(SerialQueue, AThrowingPostIsLoggedAndTheQueueGoesOn) {
  ScopedLogCapture log;
  SerialQueue queue("test.post");
  queue.post([] { throw std::runtime_error("disk full"); });
  EXPECT_EQ(queue.submit([] { return 7; }).get(), 7);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("test.post failed: disk full"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace pavisk
