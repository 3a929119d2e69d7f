#include "ui/presenters/setup_checklist.hpp"

#include "ui/presenters/settings_status.hpp"

namespace pavisk::ui {

std::optional<FixButton> fixButton(Check check) {
  if (check == Check::selfChat)
    return FixButton{"Settings", FixAction::showSettings, {}};
  if (check == Check::messages)
    return FixButton{"Allow", FixAction::askAutomation, {}};
  if (const auto url = settingsURL(check))
    return FixButton{"Fix", FixAction::openPane, std::string(*url)};
  return std::nullopt;
}

bool showsSetupChecklist(const AppModel::HealthMap& health) {
  return !settingsProblems(health).empty();
}

std::vector<ChecklistRow> checklistRows(const AppModel::HealthMap& health,
                                        const AppModel::NoteMap& notes) {
  std::vector<ChecklistRow> rows;
  for (Check check : allChecks()) {
    if (isHealthy(health, check))
      continue;
    const bool model = check == Check::intelligence;
    const auto note = notes.find(check);
    rows.push_back({check, rawValue(check), model ? "minus.circle" : "exclamationmark.circle.fill",
                    !model, note == notes.end() ? std::nullopt : std::optional(note->second),
                    fixButton(check)});
  }
  return rows;
}

}  // namespace pavisk::ui
