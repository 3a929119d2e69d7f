/*
 * Asks logind over sd-bus, each use on a system bus connection of its own, so no connection is
 * shared between threads. An inhibition outlives its connection because it hangs on a duplicated
 * file descriptor. Wake notices need a connection that stays open, so a listener holds one on its
 * own thread until it is destroyed.
 */
#include "platform/system/logind.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <stop_token>
#include <thread>

namespace pavisk {
namespace {

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindManagerPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// The system bus, closed with the object; null when it cannot be reached.
struct Bus {
  sd_bus* bus = nullptr;
  Bus() {
    if (sd_bus_open_system(&bus) < 0)
      bus = nullptr;
  }
  ~Bus() {
    if (bus)
      sd_bus_flush_close_unref(bus);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
};

class FdInhibition final : public IdleInhibition {
 public:
  // Takes ownership of the descriptor; logind lifts the block once it is closed, so nothing else
  // may close it.
  explicit FdInhibition(int fd) : fd_(fd) {}
  ~FdInhibition() override { ::close(fd_); }

 private:
  int fd_;
};

class WakeListener {
 public:
  explicit WakeListener(std::function<void()> onWake)
      : onWake_(std::move(onWake)), thread_([this](std::stop_token stop) { run(stop); }) {}

 private:
  static int onSignal(sd_bus_message* message, void* self, sd_bus_error*) {
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) >= 0 && !sleeping)
      static_cast<WakeListener*>(self)->onWake_();
    return 0;
  }

  void run(std::stop_token stop) {
    Bus bus;
    // Without a bus the thread just ends; the caller still holds a valid object, which never
    // reports a wake.
    if (!bus.bus)
      return;
    if (sd_bus_match_signal(bus.bus, nullptr, kLogindService, kLogindManagerPath, kLogindManager, "PrepareForSleep",
                            &WakeListener::onSignal, this) < 0)
      return;
    while (!stop.stop_requested()) {
      int processed = sd_bus_process(bus.bus, nullptr);
      if (processed < 0)
        return;
      if (processed > 0)
        continue;
      // Half a second at most, so that a stop is noticed soon.
      if (sd_bus_wait(bus.bus, 500000) < 0)
        return;
    }
  }

  // Declared before the thread, so it exists when run() starts and is destroyed only after the
  // jthread has stopped and joined.
  std::function<void()> onWake_;
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<IdleInhibition> LogindIdleInhibitor::inhibit(const std::string& reason) {
  Bus bus;
  if (!bus.bus)
    return nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int result = sd_bus_call_method(bus.bus, kLogindService, kLogindManagerPath, kLogindManager, "Inhibit", &error,
                                  &reply, "ssss", "idle", "Quenbo", reason.c_str(), "block");
  sd_bus_error_free(&error);
  if (result < 0)
    return nullptr;
  int fd = -1;
  std::unique_ptr<IdleInhibition> held;
  if (sd_bus_message_read(reply, "h", &fd) >= 0) {
    // The descriptor belongs to the message: keep a copy of our own.
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own >= 0)
      held = std::make_unique<FdInhibition>(own);
  }
  // Has to follow the copying: this closes the message's descriptor, and the copy keeps the block
  // alive.
  sd_bus_message_unref(reply);
  return held;
}

bool LogindSession::screenLocked() const {
  Bus bus;
  if (!bus.bus)
    return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int locked = 0;
  int result = sd_bus_get_property_trivial(
      bus.bus, kLogindService, "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
      "LockedHint", &error, 'b', &locked);
  sd_bus_error_free(&error);
  return result >= 0 && locked;
}

// The shared_ptr remembers how to delete a WakeListener, so dropping the last copy stops and joins
// the thread, which can take half a second. It must not be dropped inside `onWake`, which runs on
// that thread.
std::shared_ptr<void> LogindWakeNotices::observe(std::function<void()> onWake) {
  return std::make_shared<WakeListener>(std::move(onWake));
}

}  // namespace pavisk
