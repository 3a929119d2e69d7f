#pragma once

// Which of Qt's display platforms the popover program tries, in order, when
// the user named none (QT_QPA_PLATFORM): the one the session asks for, then
// the other display, and last drawing offscreen, so that a display that
// cannot be opened (a stale DISPLAY, a missing platform plugin) leaves the
// program running without windows instead of ending it.

#include <functional>
#include <optional>
#include <string>

namespace pavisk::ui {

// None when QT_QPA_PLATFORM names the platform: that choice stands.
std::optional<std::string> platformsToTry(
    const std::function<const char*(const char*)>& getEnvironment);

// The platform every list above ends with.
inline constexpr const char* kNoDisplayPlatform = "offscreen";

}  // namespace pavisk::ui
