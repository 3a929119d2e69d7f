/*
 * Converts alert modes to their stored words and back through one constexpr table, so both
 * directions share the same spelling.
 */
#include "core/model/alert_mode.hpp"

#include "core/support/name_table.hpp"

namespace pavisk {

namespace {

constexpr auto kModes = nameTable<AlertMode>(
    {{AlertMode::unalarmed, "unalarmed"}, {AlertMode::all, "all"}, {AlertMode::off, "off"}});

}  // namespace

std::string_view rawValue(AlertMode mode) {
  return kModes.name(mode);
}

std::optional<AlertMode> alertModeFromRawValue(std::string_view raw) {
  return kModes.value(raw);
}

}  // namespace pavisk
