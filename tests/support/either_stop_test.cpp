/*
 * Checks that EitherStop joins two stop tokens into one that reports a stop once either source has
 * asked for it. Each table row makes requests before or after the joined object is built, then
 * reads its token.
 */
#include "support/either_stop.hpp"

#include <gtest/gtest.h>

#include <stop_token>

namespace pavisk {
namespace {

TEST(EitherStopTest, IsStoppedWhenEitherTokenIsBeforeOrAfterItIsMade) {
  struct EitherStopCase {
    const char* name;
    bool firstBefore, secondBefore, firstAfter, secondAfter;
    bool stopped;
  };
  const EitherStopCase cases[] = {
      {"neither", false, false, false, false, false},
      {"the first, before", true, false, false, false, true},
      {"the second, before", false, true, false, false, true},
      {"the first, after", false, false, true, false, true},
      {"the second, after", false, false, false, true, true},
  };
  for (const EitherStopCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::stop_source first;
    std::stop_source second;
    if (c.firstBefore)
      first.request_stop();
    if (c.secondBefore)
      second.request_stop();
    // Built between the two pairs of requests: the earlier ones must be noticed during
    // construction, the later ones must reach an object that already exists.
    const EitherStop either(first.get_token(), second.get_token());
    if (c.firstAfter)
      first.request_stop();
    if (c.secondAfter)
      second.request_stop();
    EXPECT_EQ(either.token().stop_requested(), c.stopped);
  }
  // A token without a source never stops it.
  std::stop_source only;
  // A default-made token has no stop state and can never be stopped, so the second token alone
  // decides.
  const EitherStop either(std::stop_token{}, only.get_token());
  EXPECT_FALSE(either.token().stop_requested());
  only.request_stop();
  EXPECT_TRUE(either.token().stop_requested());
}

}  // namespace
}  // namespace pavisk
