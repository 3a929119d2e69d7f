#pragma once

#include "core/support/date.hpp"

namespace pavisk::testing::stores {

// An instant `seconds` after a fixed moment in November 2023, for table rows
// that only care about order and distance.
inline Date at(double seconds) {
  return Date::fromSecondsSince1970(1'700'000'000 + seconds);
}

}  // namespace pavisk::testing::stores
