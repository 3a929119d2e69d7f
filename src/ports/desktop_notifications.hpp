#pragma once

// Notifications on the user's desktop: the service that shows the alarms of
// the items as notices with buttons. The Linux implementation talks to the
// notification service on the session bus; tests of the alarm logic use a
// fake.
//
// Every operation returns at once: its answer comes later through the
// function it was given, on a thread of the implementation, within the
// implementation's call timeout. A caller never waits on the service, so a
// slow or hung service never holds up its queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pavisk {

// One notice as the user sees it. Title and body are plain text (the
// implementation escapes them where the service would read markup).
struct DesktopNotice {
  std::string title;
  std::string body;
  // The buttons, in order: a key the action reports and the label shown.
  std::vector<std::pair<std::string, std::string>> actions;

  bool operator==(const DesktopNotice&) const = default;
};

// What came of showing a notice: the service's identifier for it, or why it
// was not shown.
struct NoticeOutcome {
  std::optional<std::uint32_t> id;
  std::string error;  // empty when shown

  bool shown() const { return id.has_value(); }
};

class DesktopNotifications {
 public:
  using Answer = std::function<void(bool answered)>;
  using Shown = std::function<void(const NoticeOutcome& outcome)>;
  // The user chose the action with this key on the notice with this identifier.
  using ActionHandler = std::function<void(std::uint32_t id, const std::string& key)>;
  // The notice with this identifier went away (dismissed, expired or closed).
  using ClosedHandler = std::function<void(std::uint32_t id)>;

  virtual ~DesktopNotifications() = default;

  // Asks whether a notification service answers now; `answer` is called once.
  virtual void probe(Answer answer) = 0;
  // Shows the notice; `shown` is called once, with the identifier or the reason.
  virtual void notify(const DesktopNotice& notice, Shown shown) = 0;
  // Replaces the functions told of the user's actions and of closed notices
  // (empty ones: nobody is told). When this returns, the previous functions
  // are no longer running and are never called again.
  virtual void setHandlers(ActionHandler onAction, ClosedHandler onClosed) = 0;
};

}  // namespace pavisk
