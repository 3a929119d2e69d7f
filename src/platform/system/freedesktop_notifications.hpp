#pragma once

// Desktop notifications through the notification service of the session
// bus (the name "org.freedesktop.Notifications"), with sd-bus.
//
// One thread of its own holds the one bus connection: every call goes out
// from it asynchronously with a bounded timeout, and its answer comes back
// on that thread, so nothing a caller runs ever waits on the bus. The
// service's signals (an action chosen, a notice closed) arrive on the same
// connection, which is the one the notices were sent from: services send
// them to their sender only. The connection is made at the first call and
// made again at the next call after it was lost (the bus or its daemon
// gone); without a bus every call answers at once that nothing was shown.
//
// Titles are sent as they are (the summary is never markup); bodies are
// escaped when the service says it reads markup in them ("body-markup").
// A signal counts only when it comes from the connection that answered the
// notice's call, so a notice id of a service that has since been replaced
// (and counts from 1 again) is never mistaken for one of ours.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ports/desktop_notifications.hpp"

namespace pavisk {

class FreedesktopNotifications final : public DesktopNotifications {
 public:
  struct Options {
    // The bus address ("unix:path=…"); the user's session bus when absent
    // (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus).
    std::optional<std::string> address;
    // How long one call may take before it counts as unanswered.
    std::chrono::milliseconds callTimeout{5000};
    // The application name the service shows.
    std::string appName = "Quenbo";
  };

  FreedesktopNotifications();
  explicit FreedesktopNotifications(Options options);
  // Answers the calls still waiting that nothing was shown, then closes the
  // connection and joins the thread.
  ~FreedesktopNotifications() override;
  FreedesktopNotifications(const FreedesktopNotifications&) = delete;
  FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

  // Asks the service for its capabilities.
  void probe(Answer answer) override;
  void notify(const DesktopNotice& notice, Shown shown) override;
  void setHandlers(ActionHandler onAction, ClosedHandler onClosed) override;

  // The text with "&", "<" and ">" written as entities.
  static std::string escapedMarkup(const std::string& text);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace pavisk
