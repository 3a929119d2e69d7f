#pragma once

// The four settings pages: their stored form, titles and symbols, shared by
// the popover's settings face and the Settings window. Plain rules, no Qt.

#include <array>
#include <optional>
#include <string_view>

namespace pavisk::ui {

enum class SettingsTab { general, alerts, lists, activity };

// The tabs in the order the bar shows them.
inline constexpr std::array<SettingsTab, 4> kAllSettingsTabs = {
    SettingsTab::general, SettingsTab::alerts, SettingsTab::lists, SettingsTab::activity};

// The user-defaults key of the selected tab.
inline constexpr std::string_view kSettingsTabKey = "settings.tab";

// "general", "alerts", "lists", "activity": the stored form.
std::string_view rawValue(SettingsTab tab);
// The tab whose raw value equals the text exactly (case-sensitive); absent otherwise.
std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw);
// A stored selection read back: an unknown or missing text gives general.
SettingsTab storedSettingsTab(std::optional<std::string_view> raw);

std::string_view title(SettingsTab tab);  // "General", ...
std::string_view icon(SettingsTab tab);   // "gearshape.fill", ...

}  // namespace pavisk::ui
