#include "ui/presenters/display_platform.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pavisk::ui {
namespace {

std::string lowercase(const char* text) {
  std::string out = text ? text : "";
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> platformsToTry(
    const std::function<const char*(const char*)>& getEnvironment) {
  const char* named = getEnvironment("QT_QPA_PLATFORM");
  if (named && *named)
    return std::nullopt;
  // A Wayland session goes first to Wayland, except on GNOME, whose Wayland
  // windows lack the decorations Qt draws; X11 (or XWayland) otherwise.
  const bool waylandSession = lowercase(getEnvironment("XDG_SESSION_TYPE")) == "wayland";
  const bool gnome =
      lowercase(getEnvironment("XDG_CURRENT_DESKTOP")).find("gnome") != std::string::npos ||
      lowercase(getEnvironment("XDG_SESSION_DESKTOP")).find("gnome") != std::string::npos;
  const std::string displays = waylandSession && !gnome ? "wayland;xcb" : "xcb;wayland";
  return displays + ";" + kNoDisplayPlatform;
}

}  // namespace pavisk::ui
