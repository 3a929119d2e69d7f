/*
 * Chooses the settings page's texts and visible parts from the arguments alone, keeping no state,
 * so the caller stores the values and asks again after a change.
 */
#include "ui/presenters/general_page.hpp"

#include "ui/presenters/handle_list.hpp"

namespace pavisk::ui {

std::string_view askThresholdText(double threshold) {
  // Exact comparison works because the menu offers these same literals; a stored 0.89 reads "When
  // unsure".
  if (threshold == 0.9)
    return "Often";
  if (threshold == 0.0)
    return "Never";
  return "When unsure";
}

std::string_view menuBarCountText(MenuBarCount count) {
  switch (count) {
    case MenuBarCount::dueAndOverdue:
      return "Due and overdue";
    case MenuBarCount::all:
      return "Everything";
    case MenuBarCount::none:
      return "Off";
  }
  return "Off";
}

HandleRowFace handleRowFace(std::string_view handle) {
  // This one test drives symbol, tint and kind together, so they can't disagree. Any handle
  // without "@" is shown as a phone number.
  const bool mail = isAppleID(handle);
  return {mail ? "at" : "phone.fill", mail ? "blue" : "green",
          mail ? "E-mail address" : "Phone number", "Stop listening to " + std::string(handle),
          "Remove " + std::string(handle)};
}

bool showsAddButton(std::string_view draft) {
  return draft.find_first_not_of(" \t") != std::string_view::npos;
}

bool showsHandleEditor(bool adding, bool hasHandles) {
  return adding || !hasHandles;
}

SettingsTab tabOnOpening(SettingsTab stored, bool hasIssues) {
  // Only the returned tab differs; the stored choice is left for the caller to keep.
  return hasIssues ? SettingsTab::general : stored;
}

SettingsTab tabOnStatusClick(SettingsTab current, bool hasIssues) {
  return hasIssues ? SettingsTab::general : current;
}

std::optional<std::string> versionText(std::optional<std::string_view> version) {
  // An empty version counts as none, so the name never stands alone with a trailing space.
  if (!version || version->empty())
    return std::nullopt;
  return "Quenbo " + std::string(*version);
}

}  // namespace pavisk::ui
