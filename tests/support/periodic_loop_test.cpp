#include "support/periodic_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "support/core_log.hpp"
#include "fakes/manual_clock.hpp"

namespace pavisk {
namespace {

TEST(PeriodicLoop, WaitsFirstThenRunsEveryIntervalOnTheInjectedClock) {
  testing::ManualClock clock;
  std::atomic<int> runs{0};
  PeriodicLoop loop("test.loop", clock, 20, 300, [&] { runs.fetch_add(1); });
  loop.start();
  loop.start();  // a second start does nothing
  clock.awaitWaiters();
  EXPECT_EQ(runs.load(), 0);
  clock.advance(299);
  clock.advance(1);  // the first wait ends
  for (int expected = 1; expected <= 3; ++expected) {
    // Each run ends by taking the next deadline; time moves only after that.
    while (runs.load() < expected)
      clock.awaitWaiters();
    clock.awaitWaiters();
    EXPECT_EQ(runs.load(), expected);
    clock.advance(20);
  }
  loop.stop();
  EXPECT_FALSE(loop.isRunning());
  EXPECT_GE(runs.load(), 3);
}

TEST(PeriodicLoop, StopEndsAWaitAtOnceAndAFailedRunIsLogged) {
  ScopedLogCapture log;
  testing::ManualClock clock;
  std::atomic<int> runs{0};
  PeriodicLoop loop("alert tick", clock, 3600, 0, [&] {
    runs.fetch_add(1);
    throw std::runtime_error("store locked");
  });
  loop.start();
  clock.awaitWaiters();  // ran once, now waiting an hour
  loop.stop();           // returns without the hour passing
  EXPECT_EQ(runs.load(), 1);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("alert tick failed: store locked"), std::string::npos) << lines[0];
  loop.start();  // it can start again
  clock.awaitWaiters();
  EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace pavisk
