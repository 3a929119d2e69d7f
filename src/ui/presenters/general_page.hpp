#pragma once

// The General settings page and the frame of the settings face: the texts of
// its pickers, the face of a handle row, when the inline editor offers its
// button, which tab the settings face shows, and the footer's version.
// Plain rules, no Qt.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_model.hpp"
#include "ui/presenters/settings_tabs.hpp"

namespace pavisk::ui {

// "Ask before saving": the choices in menu order, and the text of any stored
// threshold (exactly 0.9 is "Often", exactly 0 is "Never", anything else
// "When unsure", so a value outside the menu still reads as something).
inline constexpr std::array<double, 3> kAskThresholdOptions = {0.9, 0.8, 0.0};
std::string_view askThresholdText(double threshold);

// "Tray icon count": "Due and overdue", "Everything", "Off".
inline constexpr std::array<MenuBarCount, 3> kMenuBarCountOptions = {
    MenuBarCount::dueAndOverdue, MenuBarCount::all, MenuBarCount::none};
std::string_view menuBarCountText(MenuBarCount count);

// One row of the handle list.
struct HandleRowFace {
  std::string_view symbol;  // "at" or "phone.fill"
  std::string_view tint;    // "blue" or "green"
  std::string_view kind;    // "E-mail address" or "Phone number"
  std::string removeHelp;   // "Stop listening to …"
  std::string removeName;   // "Remove …"
  bool operator==(const HandleRowFace&) const = default;
};
HandleRowFace handleRowFace(std::string_view handle);

// The inline editor shows "Add" while the draft holds more than spaces and
// tabs (a draft of commas still shows it, though adding it saves nothing).
bool showsAddButton(std::string_view draft);
// The editor stands in place of the add row while adding or without handles.
bool showsHandleEditor(bool adding, bool hasHandles);

// The tab the settings face lands on when it is turned to: General while
// something needs attention, the stored tab otherwise.
SettingsTab tabOnOpening(SettingsTab stored, bool hasIssues);
// A click on the status line selects General only when there are issues.
SettingsTab tabOnStatusClick(SettingsTab current, bool hasIssues);

// "Quenbo 1.2": the footer's version; absent without a version.
std::optional<std::string> versionText(std::optional<std::string_view> version);

}  // namespace pavisk::ui
