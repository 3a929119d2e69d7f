#pragma once

// The way an item's own alarm (a VALARM of its calendar file) reaches the
// user: a notification on the desktop, or, where no notification service
// answers, an alert in the self-chat.

#include <optional>
#include <string_view>

namespace pavisk {

enum class AlarmPath {
  desktop,  // the notification service of the session bus shows it
  chat,     // the alert service sends it into the self-chat
};

// "desktop", "chat": the word the app database keeps.
std::string_view rawValue(AlarmPath path);
// What the status text calls the path: "desktop notifications", "chat
// alerts (no notification service)".
std::string_view label(AlarmPath path);
// The path whose word equals the text exactly; absent otherwise.
std::optional<AlarmPath> alarmPathFromRawValue(std::string_view raw);

}  // namespace pavisk
