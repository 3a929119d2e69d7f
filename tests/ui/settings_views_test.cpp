// The settings views, the setup checklist and the walkthrough as drawn: keys,
// clicks and typing on the real QML, against a fixed source that records
// every call.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include "qt_test_app.hpp"
#include "support/dates.hpp"
#include "ui/popover_controller.hpp"
#include "ui/settings_controller.hpp"
#include "ui/settings_view.hpp"

namespace pavisk::ui {
namespace {

using testing::newYork;
using testing::nyTime;

using qt_test::findItem;
using qt_test::qtWarnings;
using qt_test::testApplication;

// A ticker the test fires by hand.
struct ManualTicker : Ticker {
  double* seconds;
  std::function<void()>* tick;
  bool* running;
  void start(double s, std::function<void()> t) override {
    *seconds = s;
    *tick = std::move(t);
    *running = true;
  }
  void stop() override { *running = false; }
};

class SettingsViews : public ::testing::Test {
 protected:
  SettingsViews() : source(nyTime(2026, 12, 10, 9), newYork()) {
    testApplication();
    qtWarnings().clear();
    for (Check check : allChecks())
      source.settings.health[check] = true;
    source.settings.handles = {"+1 555 123 4567"};
    source.settings.handle = "+1 555 123 4567";
    source.settings.sourceConfig.todoList = "Todos";
    source.settings.sourceConfig.taskList = "Tasks";
  }
  ~SettingsViews() override {
    for (const std::string& warning : qtWarnings())
      ADD_FAILURE() << "Qt warned: " << warning;
  }

  std::unique_ptr<SettingsController> controller() {
    auto ticker = std::make_unique<ManualTicker>();
    ticker->seconds = &pollSeconds;
    ticker->tick = &pollTick;
    ticker->running = &polling;
    return std::make_unique<SettingsController>(source, std::move(ticker));
  }

  static void show(QQuickView& view) {
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  }

  // Clicks the middle of the item of that name.
  static void click(QQuickView& view, const QString& name) {
    QQuickItem* item = findItem(view.contentItem(), name);
    ASSERT_TRUE(item) << name.toStdString();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
  }

  // Opens the chip's menu with a click and chooses the entry at `index`.
  static void pick(QQuickView& view, const QString& chip, int index) {
    click(view, chip);
    const QString name = chip + "-" + QString::number(index);
    QQuickItem* entry = nullptr;
    // The menu comes up in the window's next frames.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      entry = findItem(view.contentItem(), name);
      return entry && entry->isVisible();
    }));
    ASSERT_TRUE(entry) << name.toStdString();
    // Down to the entry and Return, as with the keyboard on an open menu.
    for (int i = 0; i <= index; ++i)
      QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Return);
  }

  // Gives the field of that name the keyboard and types into it.
  static void type(QQuickView& view, const QString& name, const QString& text, bool clear) {
    QQuickItem* field = findItem(view.contentItem(), name);
    ASSERT_TRUE(field) << name.toStdString();
    field->forceActiveFocus();
    if (clear)
      QMetaObject::invokeMethod(field, "selectAll");
    for (QChar c : text)
      QTest::keyClick(&view, c.toLatin1());
  }

  FixedSource source;
  double pollSeconds = 0;
  std::function<void()> pollTick;
  bool polling = false;
};

TEST_F(SettingsViews, EscOnTheSettingsFaceTurnsBackToTheMainFace) {
  PopoverController popover(source);
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  view->rootObject()->setProperty("animated", false);
  show(*view);
  QQuickItem* front = findItem(view->rootObject(), "cardFront");
  QQuickItem* back = findItem(view->rootObject(), "cardBack");
  ASSERT_TRUE(front && back);
  EXPECT_TRUE(front->isVisible());
  EXPECT_FALSE(back->isVisible());

  popover.settingsController()->open();
  EXPECT_TRUE(source.settings.showingSettings);
  EXPECT_FALSE(front->isVisible());
  EXPECT_FALSE(front->isEnabled());
  EXPECT_TRUE(back->isVisible());

  // While the handle editor is open, Esc closes the editor and clears it.
  click(*view, "addHandleRow");
  type(*view, "handleDraft", "+1", false);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_TRUE(source.settings.showingSettings);
  QQuickItem* draft = findItem(view->rootObject(), "handleDraft");
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->property("text").toString().isEmpty());
  EXPECT_FALSE(draft->isVisible());

  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(source.settings.showingSettings);
  EXPECT_TRUE(front->isVisible());
  EXPECT_FALSE(back->isVisible());
  EXPECT_TRUE(source.settingsCalls.empty());
}

TEST_F(SettingsViews, ClosingThePopoverClearsTicksAndTurnsBackToTheFront) {
  PopoverController popover(source);
  SettingsController& settings = *popover.settingsController();
  settings.open();
  settings.popoverClosed();
  EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"clearCheckedOff"});
  EXPECT_FALSE(source.settings.showingSettings);
  EXPECT_EQ(settings.cardAngle(), 0);
}

TEST_F(SettingsViews, FixButtonsAndStepActionsReachTheRightOperation) {
  const std::string fullDisk(*settingsURL(Check::chatDB));
  const std::string ai(*settingsURL(Check::intelligence));
  struct Row {
    std::function<void(SettingsController&)> press;
    std::vector<std::string> calls;
    bool turnsToSettings;
  };
  const Row table[] = {
      {[](SettingsController& s) { s.fix("Self-chat found"); }, {}, true},
      {[](SettingsController& s) { s.fix("Send through Messages (Automation)"); },
       {"requestAutomation"}, false},
      {[](SettingsController& s) { s.fix("Read messages (Full Disk Access)"); },
       {"openAddress " + fullDisk}, false},
      {[](SettingsController& s) { s.fix("no such check"); }, {}, false},
      {[](SettingsController& s) { s.openStepAction(0); }, {}, false},
      {[](SettingsController& s) { s.openStepAction(1); }, {"openAddress " + fullDisk}, false},
      {[](SettingsController& s) { s.openStepAction(2); }, {"retry"}, false},
      {[](SettingsController& s) { s.openStepAction(3); }, {"requestAutomation"}, false},
      {[](SettingsController& s) { s.openStepAction(4); }, {"openAddress " + ai}, false},
      {[](SettingsController& s) { s.sendNow(); }, {"drainOutbox"}, false},
      {[](SettingsController& s) { s.checkAgain(); }, {"retry"}, false},
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(i);
    source.settingsCalls.clear();
    source.settings.showingSettings = false;
    auto settings = controller();
    table[i].press(*settings);
    EXPECT_EQ(source.settingsCalls, table[i].calls);
    EXPECT_EQ(source.settings.showingSettings, table[i].turnsToSettings);
  }
}

TEST_F(SettingsViews, OpeningWithIssuesLandsOnGeneralAndWithoutKeepsTheTab) {
  source.preferences["settings.tab"] = "alerts";
  source.settings.health[Check::reminders] = false;
  PopoverController popover(source);
  SettingsController& settings = *popover.settingsController();
  EXPECT_EQ(settings.tab().toStdString(), "alerts");
  settings.open();
  EXPECT_EQ(settings.tab().toStdString(), "general");
  EXPECT_EQ(source.preferences["settings.tab"], "general");
  settings.back();

  source.settings.health[Check::reminders] = true;
  settings.setTab("lists");
  settings.open();
  EXPECT_EQ(settings.tab().toStdString(), "lists");
  // Every turn reloads the replies flag and the activity.
  EXPECT_EQ(source.pageLoads, 4);
}

TEST_F(SettingsViews, AListFieldCommitsOncePerReturnAndNeverOnTyping) {
  auto settings = controller();
  settings->setTab("lists");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  EXPECT_EQ(view->width(), 440);
  EXPECT_EQ(view->height(), 520);

  type(*view, "todoListField", "Errands", true);
  EXPECT_TRUE(source.savedConfigs.empty());
  QTest::keyClick(view.get(), Qt::Key_Return);
  ASSERT_EQ(source.savedConfigs.size(), 1u);
  EXPECT_EQ(source.savedConfigs[0].todoList, "Errands");

  type(*view, "todoListField", "Chores", true);
  QTest::keyClick(view.get(), Qt::Key_Return);
  ASSERT_EQ(source.savedConfigs.size(), 2u);
  EXPECT_EQ(source.savedConfigs[1].todoList, "Chores");
  // Return again on the name just saved: nothing new to save.
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(source.savedConfigs.size(), 2u);
}

TEST_F(SettingsViews, EachAlertsChangeSavesOnce) {
  auto settings = controller();
  settings->setTab("alerts");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);

  click(*view, "quietSwitch");
  ASSERT_EQ(source.savedAlerts.size(), 1u);
  ASSERT_TRUE(source.savedAlerts[0].quietHours);
  EXPECT_EQ(source.savedAlerts[0].quietHours->startHour, 23);
  EXPECT_EQ(source.savedAlerts[0].quietHours->endHour, 7);

  click(*view, "digestSwitch");
  ASSERT_EQ(source.savedAlerts.size(), 2u);
  EXPECT_EQ(source.savedAlerts[1].digestTime, (DigestTime{8, 0}));

  // "Everything" from the mode chip's menu.
  pick(*view, "alertModeChip", 1);
  ASSERT_EQ(source.savedAlerts.size(), 3u);
  EXPECT_EQ(source.savedAlerts[2].mode, AlertMode::all);
  // The mode already chosen changes nothing.
  pick(*view, "alertModeChip", 1);
  EXPECT_EQ(source.savedAlerts.size(), 3u);
}

TEST_F(SettingsViews, TheAlertsPageSaysWhichWayAlarmsGoOut) {
  source.settings.alarmPath = AlarmPath::desktop;
  auto settings = controller();
  settings->setTab("alerts");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* line = findItem(view->rootObject(), "alarmPath");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->property("text").toString().toStdString(),
            "Alarms set on your items show as desktop notifications.");
}

TEST_F(SettingsViews, AQuietStartEqualToItsEndSavesNothing) {
  source.settings.alertSettings.quietHours = QuietHours{23, 7};
  auto settings = controller();
  settings->setTab("alerts");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);

  pick(*view, "quietStartChip", 7);
  EXPECT_TRUE(source.savedAlerts.empty());
  EXPECT_EQ(settings->alerts()["startText"].toString().toStdString(), "11 PM");

  pick(*view, "quietStartChip", 22);
  ASSERT_EQ(source.savedAlerts.size(), 1u);
  EXPECT_EQ(source.savedAlerts[0].quietHours, (QuietHours{22, 7}));
}

TEST_F(SettingsViews, SkippingWithFailingChecksRecordsTheEventAndShowsTheMainFace) {
  source.settings.health[Check::chatDB] = false;
  PopoverController popover(source);
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  ASSERT_TRUE(findItem(view->rootObject(), "onboardingFace"));
  EXPECT_EQ(popover.settingsController()->onboarding()["finishLabel"].toString().toStdString(),
            "Skip for now");

  click(*view, "finishButton");
  ASSERT_EQ(source.tracked.size(), 1u);
  EXPECT_EQ(source.tracked[0].first, "Onboarding Completed");
  EXPECT_EQ(source.tracked[0].second, (std::map<std::string, std::string>{{"healthy", "false"}}));
  EXPECT_EQ(source.preferences["onboarded"], "true");
  EXPECT_FALSE(findItem(view->rootObject(), "onboardingFace"));
  // The main face carries what setup still lacks.
  QQuickItem* checklist = findItem(view->rootObject(), "setupChecklist");
  ASSERT_TRUE(checklist);
  EXPECT_TRUE(checklist->isVisible());
}

TEST_F(SettingsViews, CompleteSetupNeverShowsTheWalkthroughAndMarksItDone) {
  PopoverController popover(source);
  EXPECT_EQ(popover.settingsController()->front().toStdString(), "main");
  popover.settingsController()->reload();
  EXPECT_EQ(source.preferences["onboarded"], "true");
  EXPECT_TRUE(source.tracked.empty());
}

TEST_F(SettingsViews, TypingOnlySpacesNeverErasesAStoredValue) {
  source.settings.health[Check::selfChat] = false;
  {
    PopoverController popover(source);
    auto view = makePopoverCardView(popover);
    ASSERT_TRUE(view);
    show(*view);
    type(*view, "onboardingHandle", "   ", true);
    QTest::keyClick(view.get(), Qt::Key_Return);
  }
  {
    auto settings = controller();
    settings->setTab("lists");
    auto view = makeSettingsWindowView(*settings);
    ASSERT_TRUE(view);
    show(*view);
    type(*view, "taskListField", "  ", true);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(findItem(view->contentItem(), "taskListField")->property("text").toString().toStdString(),
              "Tasks");

    settings->setTab("general");
    click(*view, "addHandleRow");
    type(*view, "handleDraft", "   ", false);
    QTest::keyClick(view.get(), Qt::Key_Return);
  }
  EXPECT_TRUE(source.settingsCalls.empty()) << source.settingsCalls[0];
  EXPECT_TRUE(source.savedConfigs.empty());
  EXPECT_EQ(source.settings.handle, "+1 555 123 4567");
}

TEST_F(SettingsViews, TheWalkthroughRechecksEveryTwoSecondsWhileShown) {
  struct Row {
    std::string name;
    std::vector<Check> failing;
    bool listenerRunning;
    std::vector<std::string> handles;
    std::string call;
  };
  const Row table[] = {
      {"nothing granted, no handle", {Check::chatDB, Check::selfChat}, false, {}, "startListener"},
      {"no self-chat for the handle", {Check::selfChat}, false, {"+1 555"}, "startListener"},
      {"no self-chat, no handle", {Check::selfChat}, false, {}, "checkPermissions"},
      {"listening", {Check::reminders}, true, {"+1 555"}, "checkPermissions"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    for (Check check : allChecks())
      source.settings.health[check] = true;
    for (Check check : row.failing)
      source.settings.health[check] = false;
    source.settings.listenerRunning = row.listenerRunning;
    source.settings.handles = row.handles;
    source.settingsCalls.clear();
    auto settings = controller();
    settings->setWalkthroughShown(true);
    EXPECT_TRUE(polling);
    EXPECT_EQ(pollSeconds, 2);
    EXPECT_TRUE(source.settingsCalls.empty());  // the first check waits for the timer
    pollTick();
    pollTick();
    EXPECT_EQ(source.settingsCalls, (std::vector<std::string>{row.call, row.call}));
    settings->setWalkthroughShown(false);
    EXPECT_FALSE(polling);
  }
}

}  // namespace
}  // namespace pavisk::ui
