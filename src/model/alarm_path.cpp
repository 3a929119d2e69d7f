/*
 * Keeps the stored words and the display texts of the alarm paths in separate tables, so a text
 * shown to the user can be reworded without making stored values unreadable.
 */
#include "model/alarm_path.hpp"

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr auto kPaths =
    nameTable<AlarmPath>({{AlarmPath::desktop, "desktop"}, {AlarmPath::chat, "chat"}});

constexpr auto kLabels =
    nameTable<AlarmPath>({{AlarmPath::desktop, "desktop notifications"},
                          {AlarmPath::chat, "chat alerts (no notification service)"}});

}  // namespace

std::string_view label(AlarmPath path) {
  return kLabels.name(path);
}

std::string_view rawValue(AlarmPath path) {
  return kPaths.name(path);
}

std::optional<AlarmPath> alarmPathFromRawValue(std::string_view raw) {
  return kPaths.value(raw);
}

}  // namespace pavisk
