#pragma once

// What the status line and the issues card say: the failing setup checks,
// whether anything needs the user's attention, the one-line summary and the
// rows of the card. Plain rules over the model's values, no Qt.

#include <optional>
#include <string>
#include <vector>

#include "app/app_model.hpp"

namespace pavisk::ui {

// The model's values these views read.
struct SetupState {
  AppModel::HealthMap health;
  AppModel::NoteMap healthNote;
  bool listenerRunning = false;
  int outboxQueued = 0;
  std::optional<std::string> sendError;
};

// Whether a check passes; a check that has never run does not.
bool isHealthy(const AppModel::HealthMap& health, Check check);

// The failing checks in their fixed order, the optional on-device model left out.
std::vector<Check> settingsProblems(const AppModel::HealthMap& health);
// A failing check, replies waiting to be sent, or a send error.
bool hasSettingsIssues(const SetupState& state);

// "1 thing to fix", "Replies waiting to send" (also while the replies are
// paused: the pause's end is told by the status reply and the dashboard),
// "Listening · Rules mode", ...
// `aiAvailable` is asked of the system at the moment the line is drawn.
std::string statusLineText(const SetupState& state, bool aiAvailable);

// What a row of the issues card offers.
enum class IssueAction { none, sendNow, fix };

struct IssueRow {
  std::string title;
  std::optional<std::string> note;
  IssueAction action = IssueAction::none;
  std::optional<Check> check;  // the failing check of a fix row
  bool dividerAbove = false;
  bool operator==(const IssueRow&) const = default;
};

// The card's rows: the outbox row first when there is one, then one row per
// failing check. Empty when there are no issues.
std::vector<IssueRow> issueRows(const SetupState& state);

}  // namespace pavisk::ui
