/*
 * Turns the health map and the outbox state into what the summary line, the issue flag and the
 * card say. settingsProblems and outboxNeedsAttention are the tests behind all three, so they
 * agree on whether something is wrong. In the line failing checks outrank the outbox, while the
 * card lists both.
 */
#include "ui/presenters/settings_status.hpp"

namespace pavisk::ui {

bool isHealthy(const AppModel::HealthMap& health, Check check) {
  auto it = health.find(check);
  return it != health.end() && it->second;
}

std::vector<Check> settingsProblems(const AppModel::HealthMap& health) {
  std::vector<Check> problems;
  for (Check check : allChecks())
    if (check != Check::intelligence && !isHealthy(health, check))
      problems.push_back(check);
  return problems;
}

namespace {
bool outboxNeedsAttention(const SetupState& state) {
  return state.outboxQueued >= 1 || state.sendError.has_value();
}
}  // namespace

bool hasSettingsIssues(const SetupState& state) {
  return !settingsProblems(state.health).empty() || outboxNeedsAttention(state);
}

std::string statusLineText(const SetupState& state, bool aiAvailable) {
  auto problems = settingsProblems(state.health);
  if (!problems.empty()) {
    const auto n = problems.size();
    return std::to_string(n) + " thing" + (n == 1 ? "" : "s") + " to fix";
  }
  if (outboxNeedsAttention(state))
    return "Replies waiting to send";
  return std::string(state.listenerRunning ? "Listening" : "Not listening") + " \u00B7 " +
         (aiAvailable ? "Quenbo AI" : "Rules mode");
}

std::vector<IssueRow> issueRows(const SetupState& state) {
  std::vector<IssueRow> rows;
  if (outboxNeedsAttention(state)) {
    IssueRow row;
    // A queue and an error share one row: with 3 queued the title is "3 replies waiting to send"
    // and the error becomes its note. With an error alone there is no queue to send, so the action
    // stays none.
    if (state.outboxQueued >= 1) {
      row.title = std::to_string(state.outboxQueued) + " repl" +
                  (state.outboxQueued == 1 ? "y" : "ies") + " waiting to send";
      row.action = IssueAction::sendNow;
    } else {
      row.title = "A reply couldn't be sent";
    }
    row.note = state.sendError;
    rows.push_back(std::move(row));
  }
  for (Check check : settingsProblems(state.health)) {
    IssueRow row;
    row.title = std::string(rawValue(check));
    if (auto it = state.healthNote.find(check); it != state.healthNote.end())
      row.note = it->second;
    row.action = IssueAction::fix;
    row.check = check;
    // Set before the row is added, so the first row of the card has no divider.
    row.dividerAbove = !rows.empty();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace pavisk::ui
