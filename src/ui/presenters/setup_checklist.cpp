/*
 * Turns failing checks into the rows of the setup section, each with its mark, note and fix
 * button. checklistRows does not decide whether the section stands: with the on-device model alone
 * failing it still returns a row, while showsSetupChecklist says false.
 */
#include "ui/presenters/setup_checklist.hpp"

#include "support/url.hpp"
#include "ui/presenters/settings_status.hpp"

namespace pavisk::ui {

std::optional<FixButton> fixButton(Check check, const SetupFolders& folders) {
  switch (check) {
    case Check::selfChat:
      return FixButton{"Settings", FixAction::showSettings, {}};
    case Check::messages:
      return FixButton{"Allow", FixAction::askAutomation, {}};
    case Check::chatDB:
      return FixButton{"Fix", FixAction::openFolder, fileURL(folders.messages.string())};
    case Check::reminders:
    case Check::calendars:
      return FixButton{"Fix", FixAction::openFolder, fileURL(folders.calendars.string())};
    case Check::intelligence:
      return FixButton{"Fix", FixAction::checkAgain, {}};
  }
  // Each check named above has returned by now; this covers a value outside them.
  return std::nullopt;
}

bool showsSetupChecklist(const AppModel::HealthMap& health) {
  return !settingsProblems(health).empty();
}

std::vector<ChecklistRow> checklistRows(const AppModel::HealthMap& health,
                                        const AppModel::NoteMap& notes,
                                        const SetupFolders& folders) {
  std::vector<ChecklistRow> rows;
  for (Check check : allChecks()) {
    if (isHealthy(health, check))
      continue;
    // The on-device model is optional, so its row carries no warning, yet it keeps its fix button.
    const bool model = check == Check::intelligence;
    const auto note = notes.find(check);
    rows.push_back({check, rawValue(check), model ? "minus.circle" : "exclamationmark.circle.fill",
                    !model, note == notes.end() ? std::nullopt : std::optional(note->second),
                    fixButton(check, folders)});
  }
  return rows;
}

}  // namespace pavisk::ui
