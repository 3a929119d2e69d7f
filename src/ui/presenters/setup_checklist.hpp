#pragma once

// The "Finish setup" section of the main face and the fix button each
// failing check offers (also used by the issues card of the settings).
// Plain rules over the model's setup state, no Qt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.hpp"

namespace pavisk::ui {

// The folders the setup checks concern (AppModel::messagesFolder() and
// calendarFolder()), and how the user's shell runs the Messages stand-in.
struct SetupFolders {
  std::filesystem::path messages;   // the Messages database's folder
  std::filesystem::path calendars;  // the calendar folder
  std::string messagesCommand = "quenbo-messages";
  bool operator==(const SetupFolders&) const = default;
};

// What a check's fix button does.
enum class FixAction {
  showSettings,   // "Settings": turns the popover to its settings face
  askAutomation,  // "Allow": looks for the Messages stand-in again
  openFolder,     // "Fix": opens the check's folder in the file manager
  checkAgain,     // "Fix": runs the checks again
};

struct FixButton {
  std::string_view label;
  FixAction action;
  std::string url;  // the folder's file:// address, for openFolder
  bool operator==(const FixButton&) const = default;
};
// The Messages database and the calendars open their folder, where the
// file or folder whose permissions to fix is; the on-device model, which
// nothing here installs, is checked again.
std::optional<FixButton> fixButton(Check check, const SetupFolders& folders);

// The section stands on the main face while a check other than the on-device
// model fails; a check that never ran fails.
bool showsSetupChecklist(const AppModel::HealthMap& health);

struct ChecklistRow {
  Check check;
  std::string_view label;
  std::string_view mark;  // symbol
  bool warning = true;    // orange mark; the secondary style otherwise
  std::optional<std::string> note;
  std::optional<FixButton> fix;
  bool operator==(const ChecklistRow&) const = default;
};
// Every failing check in the fixed order, the on-device model included (with
// its neutral mark) once the section is up for another check.
std::vector<ChecklistRow> checklistRows(const AppModel::HealthMap& health,
                                        const AppModel::NoteMap& notes,
                                        const SetupFolders& folders);

}  // namespace pavisk::ui
