/*
 * Checks the waits of the system clock and of the manual test clock. waitUntil returns true when
 * the deadline is reached and false when a stop is requested first, and the tests tell the two
 * apart by that result. Waits that could block run on a second thread, which is joined or
 * collected before the test ends.
 */
#include "support/clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "fakes/manual_clock.hpp"
#include "support/eventually.hpp"

namespace pavisk {
namespace {

TEST(ClockTest, SystemClockReturnsAtOnceForAPastDeadlineAndStopsOnRequest) {
  SystemClock& clock = SystemClock::shared();
  std::stop_source source;
  EXPECT_TRUE(clock.waitUntil(clock.now().adding(-1), source.get_token()));
  source.request_stop();
  EXPECT_FALSE(clock.waitUntil(clock.now().adding(3600), source.get_token()));
}

TEST(ClockTest, SystemClockWaitEndsWhenStoppedFromAnotherThread) {
  std::stop_source source;
  bool reached = true;
  std::thread waiter([&] {
    reached = SystemClock::shared().waitUntil(SystemClock::shared().now().adding(3600),
                                              source.get_token());
  });
  // The stop may come before the waiter has begun to wait or while it is waiting; both must end
  // the hour-long wait with false.
  source.request_stop();
  waiter.join();
  EXPECT_FALSE(reached);
}

TEST(ClockTest, SystemClockReturnsAtOnceForANanDeadline) {
  std::stop_source source;
  auto waited = std::async(std::launch::async, [&] {
    return SystemClock::shared().waitUntil(Date::fromSecondsSince1970(std::nan("")),
                                           source.get_token());
  });
  // A generous guard only so that a broken wait fails instead of hanging.
  const bool returned = waited.wait_for(testing::kPatience) == std::future_status::ready;
  // This releases a wait that is still blocked; without it, get() below would hang on a failure.
  source.request_stop();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(waited.get());
}

TEST(ClockTest, ManualClockWakesWaitersWhenAdvanced) {
  testing::ManualClock clock(Date::fromSecondsSince1970(1000));
  std::stop_source source;
  bool reached = false;
  // The deadline, 1060, is fixed before the thread starts, so the result is the same whether the
  // waiter begins before, between or after the two advances.
  const Date deadline = clock.now().adding(60);
  std::thread waiter([&] { reached = clock.waitUntil(deadline, source.get_token()); });
  clock.advance(30);
  clock.advance(30);
  waiter.join();
  EXPECT_TRUE(reached);
  EXPECT_EQ(clock.now(), Date::fromSecondsSince1970(1060));
}

}  // namespace
}  // namespace pavisk
