#pragma once

// The desktop services the application uses beside its data: the power
// source, the idle inhibitor that keeps the machine awake, the screen-lock
// state, wake-from-suspend notices, launch at login and opening addresses.
// The Linux implementations talk to logind over D-Bus, read
// /sys/class/power_supply, write an XDG autostart file and run xdg-open;
// tests use fakes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pavisk {

// What currently powers the machine.
class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // "AC Power" on mains, another name (such as "Battery Power") otherwise;
  // absent when the machine reports no power supply at all.
  virtual std::optional<std::string> providingType() const = 0;
};

// A held block of automatic idle sleep; releasing it is destroying it.
class IdleInhibition {
 public:
  virtual ~IdleInhibition() = default;
};

class IdleInhibitor {
 public:
  virtual ~IdleInhibitor() = default;
  // Takes a block of idle sleep under `reason`; null when it cannot be taken.
  virtual std::unique_ptr<IdleInhibition> inhibit(const std::string& reason) = 0;
};

// The state of the user's session.
class SessionState {
 public:
  virtual ~SessionState() = default;
  // True when the session's screen is locked; false when that is unknown.
  virtual bool screenLocked() const = 0;
};

// Tells when the machine has woken from suspend.
class WakeNotices {
 public:
  virtual ~WakeNotices() = default;
  // Calls `onWake` (on a thread of the implementation's) after each resume
  // until the returned object is destroyed. Null when nobody can tell.
  virtual std::shared_ptr<void> observe(std::function<void()> onWake) = 0;
};

// The program's entry among the programs started at login.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() const = 0;
  // Throws std::runtime_error with the system's message on failure.
  virtual void setEnabled(bool enabled) = 0;
};

// Hands an address or a file to the user's default application.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Returns at once; whether the address opened is not known here.
  virtual void open(const std::string& address) = 0;
  // Opens the address and tells whether it went to a program that shows
  // it: false when nothing here can show it (no display, no opener) or the
  // opener said it failed. Waits a few seconds at most for the opener's
  // answer; one still busy by then counts as showing it.
  virtual bool tryOpen(const std::string& address) {
    open(address);
    return true;
  }
};

}  // namespace pavisk
