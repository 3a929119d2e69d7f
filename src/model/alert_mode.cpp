/*
 * Gives each alert mode a stored word and a separate display label; reading back uses the table of
 * words alone, so a label such as "All items" is not recognised as a mode.
 */
#include "model/alert_mode.hpp"

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr auto kModes = nameTable<AlertMode>(
    {{AlertMode::unalarmed, "unalarmed"}, {AlertMode::all, "all"}, {AlertMode::off, "off"}});

constexpr auto kLabels = nameTable<AlertMode>({{AlertMode::unalarmed, "Without calendar alarms"},
                                               {AlertMode::all, "All items"},
                                               {AlertMode::off, "Off"}});

}  // namespace

std::string_view rawValue(AlertMode mode) {
  return kModes.name(mode);
}

std::string_view label(AlertMode mode) {
  return kLabels.name(mode);
}

std::optional<AlertMode> alertModeFromRawValue(std::string_view raw) {
  return kModes.value(raw);
}

}  // namespace pavisk
