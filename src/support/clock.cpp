#include "support/clock.hpp"

#include <condition_variable>
#include <ctime>
#include <mutex>

namespace pavisk {

Date SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Date::fromSecondsSince1970(static_cast<double>(ts.tv_sec) +
                                    static_cast<double>(ts.tv_nsec) / 1e9);
}

bool SystemClock::waitUntil(Date deadline, std::stop_token stop) {
  // The monotonic clock behind condition variables stops while the machine
  // sleeps. Waiting in slices of at most a second and checking the wall
  // clock after each one notices a deadline that passed during a suspend.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  while (!stop.stop_requested()) {
    const double remaining = deadline.secondsSince(now());
    // A NaN deadline can never be waited for: treat it as reached.
    if (!(remaining > 0))
      return true;
    const auto slice = std::chrono::duration<double>(remaining < 1.0 ? remaining : 1.0);
    wake.wait_for(lock, stop, std::chrono::duration_cast<std::chrono::nanoseconds>(slice),
                  [] { return false; });
  }
  return false;
}

SystemClock& SystemClock::shared() {
  static SystemClock clock;
  return clock;
}

}  // namespace pavisk
