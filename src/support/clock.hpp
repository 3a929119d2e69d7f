#pragma once

#include <chrono>
#include <stop_token>

#include "support/date.hpp"

namespace pavisk {

// The source of "now" and of waiting. Services take a Clock so that tests can
// move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date now() const = 0;
  // Blocks until `deadline` (wall time) or until a stop is requested. Returns
  // true when the deadline was reached (or is NaN), false when stopped.
  virtual bool waitUntil(Date deadline, std::stop_token stop) = 0;
  bool waitFor(double seconds, std::stop_token stop) {
    return waitUntil(now().adding(seconds), std::move(stop));
  }
};

// The system clock. Waits keep counting while the machine is suspended: a
// deadline that passed during a suspend is noticed at most a second after
// resume.
class SystemClock final : public Clock {
 public:
  Date now() const override;
  bool waitUntil(Date deadline, std::stop_token stop) override;
  // The shared instance.
  static SystemClock& shared();
};

}  // namespace pavisk
