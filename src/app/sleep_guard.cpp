/*
 * Decides anew at each update() whether to hold the block, so a power change counts from the next
 * call.
 */
#include "app/sleep_guard.hpp"

namespace pavisk {

void SleepGuard::update(bool enabled) {
  if (!enabled) {
    release();
    return;
  }
  if (power_) {
    if (const auto type = power_->providingType(); type && *type != "AC Power") {
      release();
      return;
    }
  }
  if (held_ || !inhibitor_)
    return;
  held_ = inhibitor_->inhibit(kReason);
}

}  // namespace pavisk
