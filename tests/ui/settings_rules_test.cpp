// The rules of the popover card, the first-run gate, the setup checklist and
// the General page.

#include <gtest/gtest.h>

#include "ui/presenters/general_page.hpp"
#include "ui/presenters/popover_card.hpp"
#include "ui/presenters/setup_checklist.hpp"

namespace pavisk::ui {
namespace {

// Starts with every check passing, then marks the given ones as failed, so each check has an
// entry. An empty argument means full health. A check that never ran is a missing entry instead,
// which a test gets by erasing it or by using an empty map.
AppModel::HealthMap failing(std::vector<Check> failed) {
  AppModel::HealthMap health;
  for (Check check : allChecks())
    health[check] = true;
  for (Check check : failed)
    health[check] = false;
  return health;
}

TEST(PopoverCard, ExactlyOneFaceShowsAtEveryAngle) {
  struct Row {
    double angle;
    double frontTurn;
    bool frontShows;
    double backTurn;
  };
  // The front is turned by the angle itself and the back by the angle less 180: at 45 that is 45
  // and -135. The switch falls exactly at 90, where the back already shows, while at 89.9 the
  // front still does.
  const Row table[] = {
      {0, 0, true, -180},    {45, 45, true, -135},   {89.9, 89.9, true, -90.1},
      {90, 90, false, -90},  {135, 135, false, -45}, {180, 180, false, 0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.angle);
    EXPECT_EQ(faceShowing(row.angle, false), row.frontShows);
    EXPECT_EQ(faceShowing(row.angle, true), !row.frontShows);
    EXPECT_DOUBLE_EQ(faceTurn(row.angle, false), row.frontTurn);
    EXPECT_DOUBLE_EQ(faceTurn(row.angle, true), row.backTurn);
  }
  // An interrupted turn passes back over the edge the same way.
  for (double angle = 180; angle >= 0; angle -= 0.5)
    EXPECT_NE(faceShowing(angle, false), faceShowing(angle, true)) << angle;
  // The two resting angles are the ends of the table, 180 with the back showing and 0 with the
  // front.
  EXPECT_EQ(cardAngle(true), 180);
  EXPECT_EQ(cardAngle(false), 0);
}

TEST(PopoverCard, TheWalkthroughStandsInFrontOnlyWhileDueAndSetupIsIncomplete) {
  struct Row {
    bool onboarded;
    AppModel::HealthMap health;
    FrontFace front;
  };
  // Once onboarding is done the main face shows whatever the health map holds, even an empty one.
  // Before that, the health decides.
  const Row table[] = {
      // Before any check ran, a missing entry fails.
      {false, {}, FrontFace::walkthrough},
      {false, failing({Check::reminders}), FrontFace::walkthrough},
      // The on-device model is optional.
      {false, failing({Check::intelligence}), FrontFace::main},
      {true, failing({Check::chatDB, Check::selfChat}), FrontFace::main},
      {true, {}, FrontFace::main},
  };
  for (const Row& row : table)
    EXPECT_EQ(frontFace(row.onboarded, setupComplete(row.health)), row.front);
  // The property carries the flag as text, not as a boolean.
  EXPECT_EQ(onboardingCompletedProperties(false),
            (std::map<std::string, std::string>{{"healthy", "false"}}));
  EXPECT_EQ(onboardingCompletedProperties(true),
            (std::map<std::string, std::string>{{"healthy", "true"}}));
}

// The second path has a space on purpose: the addresses expected below must carry it as %20.
const SetupFolders kFolders{"/home/me/.local/share/Pavisk/Messages",
                            "/home/me/my calendars"};

TEST(SetupChecklist, FixButtonOfEachCheck) {
  // The two folders open in the file manager, where the file or folder
  // whose permissions to fix is; nothing names a system settings pane.
  const std::pair<Check, FixButton> table[] = {
      {Check::chatDB,
       {"Fix", FixAction::openFolder, "file:///home/me/.local/share/Pavisk/Messages"}},
      {Check::selfChat, {"Settings", FixAction::showSettings, ""}},
      {Check::messages, {"Allow", FixAction::askAutomation, ""}},
      {Check::reminders, {"Fix", FixAction::openFolder, "file:///home/me/my%20calendars"}},
      {Check::calendars, {"Fix", FixAction::openFolder, "file:///home/me/my%20calendars"}},
      {Check::intelligence, {"Fix", FixAction::checkAgain, ""}},
  };
  for (const auto& [check, button] : table)
    EXPECT_EQ(fixButton(check, kFolders), button) << rawValue(check);
  // Goes through every check rather than the table, so a check added later without a button fails
  // here.
  for (Check check : allChecks()) {
    const auto button = fixButton(check, kFolders);
    // Has to hold before the button is dereferenced on the next line.
    ASSERT_TRUE(button);
    EXPECT_EQ(button->url.find("x-apple"), std::string::npos) << rawValue(check);
  }
}

TEST(SetupChecklist, RowsFollowTheFixedOrderAndTheModelOnlyJoinsOthers) {
  // The optional model alone does not bring up the checklist, just as full health does not.
  EXPECT_FALSE(showsSetupChecklist(failing({Check::intelligence})));
  EXPECT_FALSE(showsSetupChecklist(failing({})));
  // A check that never ran is listed.
  AppModel::HealthMap health = failing({Check::intelligence, Check::reminders});
  // Erasing differs from marking as failed: the map now has no answer for this check.
  health.erase(Check::chatDB);
  ASSERT_TRUE(showsSetupChecklist(health));
  // Only the reminders check is given a note, so the other rows must come out without one.
  const auto rows =
      checklistRows(health, {{Check::reminders, "Allow access in Settings."}}, kFolders);
  // The three rows are the erased check, the reminders and the model. The order is fixed: the
  // model was named first when the map was built and still comes last.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].check, Check::chatDB);
  EXPECT_EQ(rows[0].label, "Read messages (chat.db)");
  EXPECT_FALSE(rows[0].note);
  EXPECT_EQ(rows[1].check, Check::reminders);
  EXPECT_EQ(rows[1].mark, "exclamationmark.circle.fill");
  EXPECT_TRUE(rows[1].warning);
  EXPECT_EQ(rows[1].note, "Allow access in Settings.");
  EXPECT_EQ(rows[2].label, "Quenbo AI");
  // The optional check gets a milder mark and no warning, unlike the failed check in the row above
  // it.
  EXPECT_EQ(rows[2].mark, "minus.circle");
  EXPECT_FALSE(rows[2].warning);
  ASSERT_TRUE(rows[2].fix);
  EXPECT_EQ(rows[2].fix->label, "Fix");
  EXPECT_EQ(rows[1].fix, fixButton(Check::reminders, kFolders));
}

TEST(GeneralPage, PickerTexts) {
  // The texts belong to exact values, not to ranges: 0.91 does not read "Often" although 0.9 does,
  // and both 0.7 and 0.91 get the text of 0.8.
  const std::pair<double, std::string_view> thresholds[] = {
      {0.9, "Often"}, {0.8, "When unsure"}, {0.0, "Never"}, {0.7, "When unsure"}, {0.91, "When unsure"}};
  for (const auto& [value, text] : thresholds)
    EXPECT_EQ(askThresholdText(value), text) << value;
  EXPECT_EQ(menuBarCountText(MenuBarCount::dueAndOverdue), "Due and overdue");
  EXPECT_EQ(menuBarCountText(MenuBarCount::all), "Everything");
  EXPECT_EQ(menuBarCountText(MenuBarCount::none), "Off");
}

TEST(GeneralPage, HandleRowsAndTheEditor) {
  EXPECT_EQ(handleRowFace("me@example.com"),
            (HandleRowFace{"at", "blue", "E-mail address", "Stop listening to me@example.com",
                           "Remove me@example.com"}));
  EXPECT_EQ(handleRowFace("+1 555 123 4567").symbol, "phone.fill");
  EXPECT_EQ(handleRowFace("+1 555 123 4567").kind, "Phone number");
  // Spaces and tabs alone do not bring up the button, but a lone comma does, with or without
  // spaces around it. The button's rule is thus about blank text and not about whether the draft
  // holds a usable handle.
  const std::pair<std::string_view, bool> drafts[] = {
      {"", false}, {"  \t ", false}, {",", true}, {" , ", true}, {"+1 555", true}};
  for (const auto& [draft, shows] : drafts)
    EXPECT_EQ(showsAddButton(draft), shows) << "'" << draft << "'";
  // Of the three combinations tried, only false with true hides the editor.
  EXPECT_TRUE(showsHandleEditor(false, false));
  EXPECT_TRUE(showsHandleEditor(true, true));
  EXPECT_FALSE(showsHandleEditor(false, true));
}

TEST(GeneralPage, SettingsFaceTabsAndFooter) {
  // With the flag set, opening goes to General from another tab; without it the tab stays. A click
  // on the status line follows the same rule.
  EXPECT_EQ(tabOnOpening(SettingsTab::alerts, true), SettingsTab::general);
  EXPECT_EQ(tabOnOpening(SettingsTab::lists, false), SettingsTab::lists);
  EXPECT_EQ(tabOnStatusClick(SettingsTab::activity, true), SettingsTab::general);
  EXPECT_EQ(tabOnStatusClick(SettingsTab::activity, false), SettingsTab::activity);
  EXPECT_EQ(versionText("0.1.0"), "Quenbo 0.1.0");
  // A missing version and an empty one both give no text, so the footer never shows a name with no
  // number after it.
  EXPECT_EQ(versionText(std::nullopt), std::nullopt);
  EXPECT_EQ(versionText(""), std::nullopt);
}

}  // namespace
}  // namespace pavisk::ui
