#pragma once

// Keeps the machine from falling asleep on its own while the program listens
// for messages, when the user wants that and the machine runs on mains power.
// At most one block is held; it is not renewed. Main actor only.

#include <memory>

#include "ports/desktop.hpp"

namespace pavisk {

class SleepGuard {
 public:
  static constexpr const char* kReason = "Quenbo is listening for messages";

  // Either may be null: no power answer counts as mains power, no inhibitor
  // takes nothing.
  SleepGuard(std::shared_ptr<PowerSource> power, std::shared_ptr<IdleInhibitor> inhibitor)
      : power_(std::move(power)), inhibitor_(std::move(inhibitor)) {}

  // Disabled or on another source than mains: releases the block. Enabled on
  // mains (or when the power source is unknown): takes one unless held.
  void update(bool enabled);
  bool active() const { return held_ != nullptr; }

 private:
  void release() { held_.reset(); }

  std::shared_ptr<PowerSource> power_;
  std::shared_ptr<IdleInhibitor> inhibitor_;
  std::unique_ptr<IdleInhibition> held_;
};

}  // namespace pavisk
