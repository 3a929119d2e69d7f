/*
 * Checks how the setup state is boiled down to one status line, a flag for issues and the rows of
 * the issues card. The tests start from a state in which only the optional model is missing, which
 * counts as no issue, and change one or two things in it. Failing checks take precedence over
 * waiting replies, and these over the listening text.
 */
#include "ui/presenters/settings_status.hpp"

#include <gtest/gtest.h>

namespace pavisk::ui {
namespace {

AppModel::HealthMap allHealthy() {
  AppModel::HealthMap health;
  for (Check check : allChecks())
    health[check] = true;
  return health;
}

// The baseline has a running listener, an empty outbox and no send error. The failing model check
// is there so that each test also shows it raises no issue.
SetupState healthyExceptAI() {
  SetupState state;
  state.health = allHealthy();
  state.health[Check::intelligence] = false;
  state.listenerRunning = true;
  return state;
}

TEST(SettingsStatus, StatusLineTable) {
  struct Row {
    std::string name;
    // Applied to a new copy of the baseline, so rows do not affect one another.
    std::function<void(SetupState&)> change;
    bool ai;
    std::string text;
    bool issues;
  };
  // A stopped listener changes the text but is not an issue. The flag for the model matters only
  // while the line has no problem to report, where it picks the second half of the text.
  const std::vector<Row> rows = {
      {"healthy, no model", [](SetupState&) {}, false, "Listening \u00B7 Rules mode", false},
      {"healthy, model", [](SetupState&) {}, true, "Listening \u00B7 Quenbo AI", false},
      {"not listening", [](SetupState& s) { s.listenerRunning = false; }, false,
       "Not listening \u00B7 Rules mode", false},
      {"one failing", [](SetupState& s) { s.health[Check::chatDB] = false; }, true,
       "1 thing to fix", true},
      {"two failing",
       [](SetupState& s) {
         s.health[Check::chatDB] = false;
         s.health[Check::calendars] = false;
       },
       true, "2 things to fix", true},
      {"never run counts as failing", [](SetupState& s) { s.health.erase(Check::selfChat); }, true,
       "1 thing to fix", true},
      {"checks win over outbox",
       [](SetupState& s) {
         // One failed check and three queued replies give "1 thing to fix": the count covers
         // checks, not replies.
         s.health[Check::messages] = false;
         s.outboxQueued = 3;
       },
       true, "1 thing to fix", true},
      {"queued", [](SetupState& s) { s.outboxQueued = 1; }, true, "Replies waiting to send", true},
      {"send error only", [](SetupState& s) { s.sendError = "timed out"; }, true,
       "Replies waiting to send", true},
      // A reply pause holds the replies in the outbox: they wait to be sent.
      {"paused",
       [](SetupState& s) {
         // The pause has no text of its own, neither here nor where a failing check outranks it.
         s.outboxQueued = 2;
         s.sendError = "Paused replies: too many in a minute (possible loop).";
       },
       true, "Replies waiting to send", true},
      {"checks win over the pause",
       [](SetupState& s) {
         s.health[Check::reminders] = false;
         s.outboxQueued = 2;
         s.sendError = "Paused replies: too many in a minute (possible loop).";
       },
       true, "1 thing to fix", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetupState state = healthyExceptAI();
    row.change(state);
    EXPECT_EQ(statusLineText(state, row.ai), row.text);
    EXPECT_EQ(hasSettingsIssues(state), row.issues);
  }
}

TEST(SettingsStatus, ProblemsKeepCheckOrderAndNeverListTheModel) {
  AppModel::HealthMap health;  // nothing has run
  // With an empty map all checks count as failing, yet only five are listed because the model is
  // left out.
  EXPECT_EQ(settingsProblems(health),
            (std::vector<Check>{Check::chatDB, Check::selfChat, Check::messages, Check::reminders,
                                Check::calendars}));
  EXPECT_TRUE(settingsProblems(healthyExceptAI().health).empty());
}

TEST(SettingsStatus, NoIssuesNoRows) {
  EXPECT_TRUE(issueRows(healthyExceptAI()).empty());
}

TEST(SettingsStatus, OutboxRowTable) {
  struct Row {
    int queued;
    std::optional<std::string> error;
    std::string title;
    IssueAction action;
  };
  // Queued replies and an error share one row: with 4 queued, the count is the title and the error
  // the note. With an error but an empty queue there is nothing to send, so the row has no action.
  const Row rows[] = {
      {1, std::nullopt, "1 reply waiting to send", IssueAction::sendNow},
      {2, std::nullopt, "2 replies waiting to send", IssueAction::sendNow},
      {0, "Messages is not running", "A reply couldn't be sent", IssueAction::none},
      {4, "Messages is not running", "4 replies waiting to send", IssueAction::sendNow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    SetupState state = healthyExceptAI();
    state.outboxQueued = row.queued;
    state.sendError = row.error;
    auto issues = issueRows(state);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].title, row.title);
    EXPECT_EQ(issues[0].note, row.error);
    EXPECT_EQ(issues[0].action, row.action);
    // The outbox row is the card's first, so it has no divider.
    EXPECT_FALSE(issues[0].dividerAbove);
  }
}

TEST(SettingsStatus, CheckRowsFollowTheOutboxRowWithDividersAndNotes) {
  SetupState state = healthyExceptAI();
  state.outboxQueued = 2;
  state.health[Check::selfChat] = false;
  // This check has no entry and no note. It must still get a row, with an empty note.
  state.health.erase(Check::reminders);
  state.healthNote[Check::selfChat] = "No chat with +977 9800000000 yet";
  auto rows = issueRows(state);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].action, IssueAction::sendNow);
  EXPECT_EQ(rows[1], (IssueRow{"Self-chat found", "No chat with +977 9800000000 yet",
                               IssueAction::fix, Check::selfChat, true}));
  EXPECT_EQ(rows[2],
            (IssueRow{"Reminders access", std::nullopt, IssueAction::fix, Check::reminders, true}));

  // With the queue empty the outbox row goes, and the self-chat row moves up to first place and
  // loses its divider.
  state.outboxQueued = 0;
  rows = issueRows(state);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].dividerAbove) << "the card's first row has no divider";
  EXPECT_TRUE(rows[1].dividerAbove);
}

}  // namespace
}  // namespace pavisk::ui
