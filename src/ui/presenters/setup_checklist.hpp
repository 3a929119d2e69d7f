#pragma once

// The "Finish setup" section of the main face and the fix button each
// failing check offers (also used by the issues card of the settings).
// Plain rules over the model's setup state, no Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.hpp"

namespace pavisk::ui {

// What a check's fix button does.
enum class FixAction {
  showSettings,   // "Settings": turns the popover to its settings face
  askAutomation,  // "Allow": asks for the permission to send through Messages
  openPane,       // "Fix": opens the check's system settings pane
};

struct FixButton {
  std::string_view label;
  FixAction action;
  std::string url;  // the pane of openPane
  bool operator==(const FixButton&) const = default;
};
// Absent for a check with neither a special action nor a settings pane.
std::optional<FixButton> fixButton(Check check);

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
                                        const AppModel::NoteMap& notes);

}  // namespace pavisk::ui
