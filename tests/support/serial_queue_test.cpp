#include "support/serial_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
