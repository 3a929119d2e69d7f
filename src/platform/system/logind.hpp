#pragma once

// The session services of logind over the system D-Bus: an idle-sleep
// inhibitor, the session's lock state and the resume-from-suspend signal.
// Where no system bus or logind is reachable, the inhibitor gives nothing,
// the screen counts as unlocked and no wake is reported.

#include <functional>
#include <memory>
#include <string>

#include "ports/desktop.hpp"

namespace pavisk {

class LogindIdleInhibitor final : public IdleInhibitor {
 public:
  // logind's "Inhibit" with what "idle", who "Quenbo", mode "block"; the
  // block lasts while the returned object holds the descriptor logind gave.
  std::unique_ptr<IdleInhibition> inhibit(const std::string& reason) override;
};

class LogindSession final : public SessionState {
 public:
  // The "LockedHint" of the caller's session.
  bool screenLocked() const override;
};

class LogindWakeNotices final : public WakeNotices {
 public:
  // Listens for "PrepareForSleep" with false (the machine has resumed) on a
  // thread of its own.
  std::shared_ptr<void> observe(std::function<void()> onWake) override;
};

}  // namespace pavisk
