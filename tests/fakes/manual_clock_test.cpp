#include "fakes/manual_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pavisk::testing {
namespace {

TEST(ManualClockTest, AwaitingWaitersByADeadlineCountsOnlyWaitsThatTheMoveWouldEnd) {
  const Date start = Date::fromSecondsSince1970(1000);
  ManualClock clock(start);
  std::atomic<int> woken{0};
  // One thread waits 1 s, then until 3 s; another until 10 s.
  std::thread near([&] {
    clock.waitUntil(start.adding(1), {});
    ++woken;
    clock.waitUntil(start.adding(3), {});
  });
  std::thread far([&] { clock.waitUntil(start.adding(10), {}); });

  clock.awaitWaitersBy(1, start.adding(1));
  clock.awaitWaitersBy(2, start.adding(10));
  clock.advance(1);
  // The wait that the move ended does not count, though its thread may not
  // have run since: only the next wait it takes.
  clock.awaitWaitersBy(1, start.adding(3));
  EXPECT_EQ(woken, 1);
  clock.awaitWaitersBy(2, start.adding(10));
  clock.advance(9);
  near.join();
  far.join();
}

}  // namespace
}  // namespace pavisk::testing
