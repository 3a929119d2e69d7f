/*
 * Pins the settings tabs: their order in the bar, their raw values, titles and icons, and the way
 * a stored text is turned back into a tab.
 */
#include "ui/presenters/settings_tabs.hpp"

#include <gtest/gtest.h>

namespace pavisk::ui {
namespace {

TEST(SettingsTabs, BarOrderTitlesAndIcons) {
  struct Row {
    SettingsTab tab;
    std::string_view raw, title, icon;
  };
  const Row rows[] = {
      {SettingsTab::general, "general", "General", "gearshape.fill"},
      {SettingsTab::alerts, "alerts", "Alerts", "bell.fill"},
      {SettingsTab::lists, "lists", "Lists", "checklist"},
      {SettingsTab::activity, "activity", "Activity", "clock.fill"},
  };
  // Equal sizes are required before the loop, which indexes both lists together.
  ASSERT_EQ(kAllSettingsTabs.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].raw);
    EXPECT_EQ(kAllSettingsTabs[i], rows[i].tab);
    EXPECT_EQ(rawValue(rows[i].tab), rows[i].raw);
    EXPECT_EQ(title(rows[i].tab), rows[i].title);
    EXPECT_EQ(icon(rows[i].tab), rows[i].icon);
    EXPECT_EQ(settingsTabFromRawValue(rows[i].raw), rows[i].tab);
  }
}

TEST(SettingsTabs, OnlyTheExactRawValueNamesATabAndStoredFallsBackToGeneral) {
  // Titles, other letter case and surrounding spaces are all refused. The strict lookup answers
  // with nothing, while the stored form falls back to General.
  for (std::string_view text : {"General", "", " lists", "lists ", "ALERTS", "settings"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(settingsTabFromRawValue(text), std::nullopt);
    EXPECT_EQ(storedSettingsTab(text), SettingsTab::general);
  }
  // A value that was never stored takes the same fallback.
  EXPECT_EQ(storedSettingsTab(std::nullopt), SettingsTab::general);
  EXPECT_EQ(storedSettingsTab("activity"), SettingsTab::activity);
}

}  // namespace
}  // namespace pavisk::ui
