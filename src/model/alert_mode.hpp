#pragma once

// Which items raise alerts in the self-chat. The "alerts" command sets it and
// the alert settings store it as its word under "alert_mode".

#include <array>
#include <optional>
#include <string_view>

namespace pavisk {

enum class AlertMode {
  unalarmed,  // items without an alarm of their own
  all,        // every item
  off,        // none
};

inline constexpr std::array<AlertMode, 3> kAllAlertModes = {AlertMode::unalarmed, AlertMode::all,
                                                            AlertMode::off};

// "unalarmed", "all", "off".
std::string_view rawValue(AlertMode mode);
// What the settings pane and the status text call the mode: "Without Apple
// alarms", "All items", "Off".
std::string_view label(AlertMode mode);
// The mode whose word equals the text exactly; absent otherwise.
std::optional<AlertMode> alertModeFromRawValue(std::string_view raw);

}  // namespace pavisk
