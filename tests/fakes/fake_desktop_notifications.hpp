#pragma once

// A desktop that shows notices at once, or has no service, or refuses them,
// recording what it was asked. Answers come on the caller's thread; the
// user's actions come when a test invokes them.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ports/desktop_notifications.hpp"

namespace pavisk::testing {

class FakeDesktopNotifications final : public DesktopNotifications {
 public:
  // Whether a service answers at all, and whether it shows notices.
  bool answering = true;
  bool refusing = false;

  void probe(Answer answer) override { answer(answering); }

  void notify(const DesktopNotice& notice, Shown shown) override {
    NoticeOutcome outcome;
    {
      std::lock_guard lock(mutex_);
      if (!answering) {
        outcome.error = "no session bus";
      } else if (refusing) {
        outcome.error = "org.freedesktop.Notifications.Error.Refused: turned off";
      } else {
        notices_.push_back(notice);
        outcome.id = static_cast<std::uint32_t>(notices_.size());
      }
    }
    shown(outcome);
  }

  void setHandlers(ActionHandler onAction, ClosedHandler onClosed) override {
    std::lock_guard lock(mutex_);
    onAction_ = std::move(onAction);
    onClosed_ = std::move(onClosed);
  }

  // The notices shown, in order; notice n has the id n (from 1).
  std::vector<DesktopNotice> notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }

  // The user chose `key` on notice `id`, which then closes.
  void invoke(std::uint32_t id, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (onAction_)
      onAction_(id, key);
    if (onClosed_)
      onClosed_(id);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<DesktopNotice> notices_;
  ActionHandler onAction_;
  ClosedHandler onClosed_;
};

}  // namespace pavisk::testing
