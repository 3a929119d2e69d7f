#pragma once

// Which items raise alerts in the self-chat. The "alerts" command sets it and
// the alert settings store it as its word under "alert_mode".

#include <optional>
#include <string_view>

namespace pavisk {

enum class AlertMode {
  unalarmed,  // items without an alarm of their own
  all,        // every item
  off,        // none
};

// "unalarmed", "all", "off".
std::string_view rawValue(AlertMode mode);
// The mode whose word equals the text exactly; absent otherwise.
std::optional<AlertMode> alertModeFromRawValue(std::string_view raw);

}  // namespace pavisk
