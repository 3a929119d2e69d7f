#pragma once

// The desktop services that are files and programs: the power supplies under
// /sys/class/power_supply, the XDG autostart entry, and xdg-open.

#include <filesystem>
#include <string>

#include "ports/desktop.hpp"

namespace pavisk {

class SysfsPowerSource final : public PowerSource {
 public:
  explicit SysfsPowerSource(std::filesystem::path root = "/sys/class/power_supply")
      : root_(std::move(root)) {}
  // "AC Power" when a mains supply is online, "Battery Power" when supplies
  // exist but none of them is mains online, absent when there are none.
  std::optional<std::string> providingType() const override;

 private:
  std::filesystem::path root_;
};

// The entry "quenbo.desktop" in the autostart folder ($XDG_CONFIG_HOME/autostart,
// default ~/.config/autostart), starting `program` with `arguments`.
class XdgAutostart final : public LoginItem {
 public:
  XdgAutostart(std::filesystem::path entry, std::string command)
      : entry_(std::move(entry)), command_(std::move(command)) {}
  static std::filesystem::path defaultEntry();

  // The entry exists and is not hidden.
  bool isEnabled() const override;
  // Writes or removes the entry.
  void setEnabled(bool enabled) override;

 private:
  std::filesystem::path entry_;
  std::string command_;
};

// Runs "xdg-open" with the address in the background, its standard input,
// output and error /dev/null, which the browser or viewer it starts
// inherits. Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) or
// without xdg-open nothing can show it; tryOpen() waits `answerSeconds` at
// most for xdg-open's exit.
class XdgUrlOpener final : public UrlOpener {
 public:
  explicit XdgUrlOpener(double answerSeconds = 5) : answerSeconds_(answerSeconds) {}
  void open(const std::string& address) override;
  bool tryOpen(const std::string& address) override;

 private:
  double answerSeconds_;
};

}  // namespace pavisk
