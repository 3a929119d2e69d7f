/*
 * Keeps each tab's stored text, title and symbol in one table, which the three getters index and
 * settingsTabFromRawValue searches through rawValue.
 */
#include "ui/presenters/settings_tabs.hpp"

namespace pavisk::ui {

namespace {
struct TabFace {
  std::string_view raw;
  std::string_view title;
  std::string_view icon;
};

const TabFace& face(SettingsTab tab) {
  static constexpr std::array<TabFace, 4> kFaces = {{
      {"general", "General", "gearshape.fill"},
      {"alerts", "Alerts", "bell.fill"},
      {"lists", "Lists", "checklist"},
      {"activity", "Activity", "clock.fill"},
  }};
  // The enum value is the index, so the rows must stand in SettingsTab's order, and a new tab
  // needs its row here too.
  return kFaces[static_cast<std::size_t>(tab)];
}
}  // namespace

std::string_view rawValue(SettingsTab tab) {
  return face(tab).raw;
}
std::string_view title(SettingsTab tab) {
  return face(tab).title;
}
std::string_view icon(SettingsTab tab) {
  return face(tab).icon;
}

std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw) {
  for (SettingsTab tab : kAllSettingsTabs)
    if (rawValue(tab) == raw)
      return tab;
  return std::nullopt;
}

SettingsTab storedSettingsTab(std::optional<std::string_view> raw) {
  if (!raw)
    return SettingsTab::general;
  return settingsTabFromRawValue(*raw).value_or(SettingsTab::general);
}

}  // namespace pavisk::ui
