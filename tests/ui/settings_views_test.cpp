// The settings views, the setup checklist and the walkthrough as drawn: keys,
// clicks and typing on the real QML, against a fixed source that records
// every call.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "qt_test_app.hpp"
#include "support/dates.hpp"
#include "ui/popover_controller.hpp"
#include "ui/popover_shell.hpp"
#include "ui/settings_controller.hpp"
#include "ui/settings_view.hpp"

namespace pavisk::ui {
namespace {

using testing::newYork;
using testing::nyTime;

using qt_test::drawn;
using qt_test::findItem;
using qt_test::qtWarnings;
using qt_test::testApplication;
using qt_test::textsContaining;

// A ticker the test fires by hand. Every controller here gets one: the
// walkthrough's checks run every two seconds on a real ticker, and a test on a
// busy machine can take longer than that, which would add their calls to the
// ones it counts.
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
    for (const std::string& warning : qt_test::warningsAtTheEnd())
      ADD_FAILURE() << "Qt warned: " << warning;
  }

  std::unique_ptr<ManualTicker> ticker() {
    auto ticker = std::make_unique<ManualTicker>();
    ticker->seconds = &pollSeconds;
    ticker->tick = &pollTick;
    ticker->running = &polling;
    return ticker;
  }
  std::unique_ptr<SettingsController> controller() {
    return std::make_unique<SettingsController>(source, ticker());
  }

  static void show(QQuickView& view) { qt_test::showActive(view); }

  // Clicks the middle of the item of that name, where the window draws it:
  // items made anew (the tab bar's buttons, at every change of tab) are put
  // in place by their row when the window next draws.
  static void click(QQuickView& view, const QString& name) {
    view.grabWindow();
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
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          entry = findItem(view.contentItem(), name);
          return entry && entry->isVisible();
        },
        qt_test::kPatienceMs));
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

  // How many drawn text items read exactly `text` and show.
  static std::size_t shownTexts(QQuickView& view, const QString& text) {
    std::vector<QQuickItem*> found;
    textsContaining(view.contentItem(), text, found);
    std::erase_if(found, [&](QQuickItem* item) {
      return !item->isVisible() || item->height() <= 0 || item->property("text").toString() != text;
    });
    return found.size();
  }

  FixedSource source;
  double pollSeconds = 0;
  std::function<void()> pollTick;
  bool polling = false;
};

TEST_F(SettingsViews, EscOnTheSettingsFaceTurnsBackToTheMainFace) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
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
  popover.settingsController()->setTicker(ticker());
  SettingsController& settings = *popover.settingsController();
  settings.open();
  settings.popoverClosed();
  EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"clearCheckedOff"});
  EXPECT_FALSE(source.settings.showingSettings);
  EXPECT_EQ(settings.cardAngle(), 0);
}

TEST_F(SettingsViews, FixButtonsAndStepActionsReachTheRightOperation) {
  source.settings.folders = {"/data/Messages", "/data/calendars"};
  const std::string messagesFolder = "file:///data/Messages";
  const std::string calendarFolder = "file:///data/calendars";
  struct Row {
    std::function<void(SettingsController&)> press;
    std::vector<std::string> calls;
    bool turnsToSettings;
  };
  const Row table[] = {
      {[](SettingsController& s) { s.fix("Self-chat found"); }, {}, true},
      {[](SettingsController& s) { s.fix("Send through Messages (quenbo-messages)"); },
       {"requestAutomation"}, false},
      {[](SettingsController& s) { s.fix("Read messages (chat.db)"); },
       {"openAddress " + messagesFolder}, false},
      {[](SettingsController& s) { s.fix("Calendar access"); },
       {"openAddress " + calendarFolder}, false},
      {[](SettingsController& s) { s.fix("Quenbo AI"); }, {"checkPermissions"}, false},
      {[](SettingsController& s) { s.fix("no such check"); }, {}, false},
      {[](SettingsController& s) { s.openStepAction(0); }, {}, false},
      {[](SettingsController& s) { s.openStepAction(1); }, {"openAddress " + messagesFolder},
       false},
      {[](SettingsController& s) { s.openStepAction(2); }, {"retry"}, false},
      {[](SettingsController& s) { s.openStepAction(3); }, {"requestAutomation"}, false},
      {[](SettingsController& s) { s.openStepAction(4); }, {"checkPermissions"}, false},
      {[](SettingsController& s) { s.openStepAction(5); }, {}, false},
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
  popover.settingsController()->setTicker(ticker());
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
  // Every turn and every change of tab reloads the replies flag and the
  // activity: at the start, opening (onto General), turning back, Lists, opening.
  EXPECT_EQ(source.pageLoads, 5);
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

// A click on a pill slides its knob and turns its fill on the same spring:
// on its way, the fill is as far from the faint off colour towards the
// accent as the knob is along its way.
TEST_F(SettingsViews, APillsFillTurnsWithItsKnob) {
  auto settings = controller();
  settings->setTab("alerts");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* pill = findItem(view->rootObject(), "quietSwitch");
  ASSERT_TRUE(pill);
  QQuickItem* knob = findItem(pill, "pillKnob");
  ASSERT_TRUE(knob);
  const QColor off = pill->property("color").value<QColor>();
  const QColor on(settings->palette()["accent"].toString());

  qt_test::ManualAnimationTime time;
  click(*view, "quietSwitch");
  time.step(3);
  const double way = (knob->x() - 2) / (pill->width() - knob->width() - 4);
  EXPECT_GT(way, 0.1);
  EXPECT_LT(way, 0.9);
  const QColor fill = pill->property("color").value<QColor>();
  EXPECT_NEAR(fill.redF(), off.redF() + (on.redF() - off.redF()) * way, 0.02);
  EXPECT_NEAR(fill.greenF(), off.greenF() + (on.greenF() - off.greenF()) * way, 0.02);
  EXPECT_NEAR(fill.blueF(), off.blueF() + (on.blueF() - off.blueF()) * way, 0.02);
  EXPECT_NEAR(fill.alphaF(), off.alphaF() + (on.alphaF() - off.alphaF()) * way, 0.02);
  time.step(60);
  EXPECT_EQ(knob->x(), pill->width() - knob->width() - 2);
  EXPECT_EQ(pill->property("color").value<QColor>().name(QColor::HexArgb).toStdString(),
            on.name(QColor::HexArgb).toStdString());
}

// Where a pill's knob is along its way: 0 at the leading end, 1 at the trailing.
double knobWay(QQuickItem* pill) {
  QQuickItem* knob = findItem(pill, "pillKnob");
  return knob ? (knob->x() - 2) / (pill->width() - knob->width() - 4) : -1;
}

// A watch switch of the Lists page slides on the pill's spring when clicked,
// however the page's rows follow the change it makes.
TEST_F(SettingsViews, AListsWatchSwitchSlidesOnItsSpring) {
  source.settings.sources = {{"l1", "Reminders", true, true, "#ff9500"},
                             {"c1", "Work", false, true, "#5856d6"}};
  auto settings = controller();
  settings->setTab("lists");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  QPointer<QQuickItem> pill = findItem(view->contentItem(), "watch-c1");
  ASSERT_TRUE(pill);
  EXPECT_EQ(knobWay(pill), 1);

  qt_test::ManualAnimationTime time;
  click(*view, "watch-c1");
  ASSERT_EQ(source.settingsCalls, std::vector<std::string>{"setWatched c1 off"});
  time.step(3);
  ASSERT_TRUE(pill) << "the clicked switch was made anew";
  EXPECT_GT(knobWay(pill), 0.1);
  EXPECT_LT(knobWay(pill), 0.9);
  time.step(60);
  EXPECT_EQ(knobWay(pill), 0);
  EXPECT_FALSE(pill->property("checked").toBool());
}

// A pill slides for its own click only: a value the model changes later (a
// chat command, a re-read) is drawn at once, in a pill clicked before too.
TEST_F(SettingsViews, APillDrawsAChangeFromOutsideAtOnce) {
  auto settings = controller();
  settings->setTab("alerts");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* pill = findItem(view->rootObject(), "quietSwitch");
  ASSERT_TRUE(pill);

  qt_test::ManualAnimationTime time;
  click(*view, "quietSwitch");
  time.step(60);
  ASSERT_EQ(knobWay(pill), 1);

  // Quiet hours switched off elsewhere: the knob is at the start without a frame of time.
  source.settings.alertSettings.quietHours.reset();
  source.notify();
  QCoreApplication::sendPostedEvents();
  ASSERT_FALSE(pill->property("checked").toBool());
  time.step(0);
  EXPECT_EQ(knobWay(pill), 0);
  // And on again.
  source.settings.alertSettings.quietHours = QuietHours{23, 7};
  source.notify();
  QCoreApplication::sendPostedEvents();
  time.step(0);
  EXPECT_EQ(knobWay(pill), 1);
}

// A row that cannot be used is dimmed, its control drawn at the control's own
// 0.45, and under the pointer it still shows its help, which says why.
TEST_F(SettingsViews, ADisabledRowStillShowsItsHelp) {
  auto settings = controller();
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  ASSERT_FALSE(settings->general()["replies"].toBool());
  QQuickItem* row = findItem(view->contentItem(), "askRow");
  ASSERT_TRUE(row);
  const QString help =
      "Asks before saving when Quenbo AI and the rules disagree (Often: also on close calls like "
      "todo or task). Needs replies on.";
  EXPECT_EQ(shownTexts(*view, help), 0u);

  // The chip as drawn: its own opacity and its ancestors'.
  QQuickItem* chip = findItem(row, "askChip");
  ASSERT_TRUE(chip);
  double drawn = 1;
  for (QQuickItem* item = chip; item; item = item->parentItem())
    drawn *= item->opacity();
  EXPECT_NEAR(drawn, 0.45, 1e-9);

  QTest::mouseMove(view.get(), QPoint(1, 1));
  QTest::mouseMove(view.get(), row->mapToScene(QPointF(60, row->height() / 2)).toPoint());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts(*view, help) == 1; },
                              qt_test::kPatienceMs));
  // Clicking it opens nothing and changes nothing.
  click(*view, "askChip");
  EXPECT_TRUE(source.settingsCalls.empty());
  QTest::mouseMove(view.get(), QPoint(1, 1));
}

// A row's label keeps its full width: a short one leaves the control at the
// trailing end, one too long for the row pushes the control on, at least 8
// after it, rather than running under it.
TEST_F(SettingsViews, ALongRowLabelPushesItsControlOn) {
  auto settings = controller();
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  QQmlComponent component(view->engine());
  component.setData(
      "import QtQuick\n"
      "Column {\n"
      "  id: probe\n"
      "  width: 240\n"
      "  property var colors: ({primary: '#000000', secondary: '#666666', accent: '#007aff', fill: '#ffffff'})\n"
      "  SettingsRow { objectName: 'short'; colors: probe.colors; label: 'Short'; icon: 'power'\n"
      "    PillSwitch { colors: probe.colors } }\n"
      "  SettingsRow { objectName: 'long'; colors: probe.colors; icon: 'power'\n"
      "    label: 'A label far too long to share this narrow row with a switch'\n"
      "    PillSwitch { colors: probe.colors } }\n"
      "}\n",
      QUrl("qrc:/quenbo/qml/RowProbe.qml"));
  std::unique_ptr<QObject> made(component.create());
  ASSERT_TRUE(made) << component.errorString().toStdString();
  auto* column = qobject_cast<QQuickItem*>(made.get());
  column->setParentItem(view->contentItem());
  const auto labelEnd = [&](QQuickItem* row) {
    std::vector<QQuickItem*> texts;
    textsContaining(row, row->property("label").toString(), texts);
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? 0.0 : texts[0]->mapToItem(row, QPointF(texts[0]->width(), 0)).x();
  };
  QQuickItem* shortRow = findItem(column, "short");
  QQuickItem* longRow = findItem(column, "long");
  ASSERT_TRUE(shortRow && longRow);
  QQuickItem* shortControl = findItem(shortRow, "control");
  QQuickItem* longControl = findItem(longRow, "control");
  ASSERT_TRUE(shortControl && longControl);
  EXPECT_DOUBLE_EQ(shortControl->x() + shortControl->width(), 240 - 12);
  const double end = labelEnd(longRow);
  EXPECT_GT(end, 240 - 12 - 32 - 8);  // the label alone needs more than the row leaves it
  EXPECT_DOUBLE_EQ(longControl->x(), end + 8);
}

// An accessibility client reads each settings tab by its title, and only the
// selected one as selected: in the settings face's tab bar and in the
// Settings window's tabs alike.
TEST_F(SettingsViews, OnlyTheSelectedSettingsTabReadsAsSelected) {
  auto settings = controller();
  settings->setTab("lists");
  auto window = makeSettingsWindowView(*settings);
  ASSERT_TRUE(window);
  show(*window);
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto card = makePopoverCardView(popover);
  ASSERT_TRUE(card);
  card->rootObject()->setProperty("animated", false);
  show(*card);
  popover.settingsController()->open();
  popover.settingsController()->setTab("lists");
  const std::pair<QQuickView*, QString> places[] = {{window.get(), "windowTab-"},
                                                    {card.get(), "settingsTab-"}};
  for (const auto& [view, prefix] : places) {
    qt_test::drawNow(*view);
    for (const char* tab : {"general", "alerts", "lists", "activity"}) {
      QQuickItem* button = findItem(view->contentItem(), prefix + tab);
      ASSERT_TRUE(button) << prefix.toStdString() << tab;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
      ASSERT_TRUE(accessible);
      EXPECT_EQ(accessible->text(QAccessible::Name).toLower().toStdString(), tab);
      EXPECT_EQ(bool(accessible->state().selected), std::string_view(tab) == "lists")
          << prefix.toStdString() << tab;
    }
  }
}

// The tab under the pointer stays lit while the model changes: its button
// keeps its identity, and its hover with it.
TEST_F(SettingsViews, AHoveredTabStaysLitThroughModelChanges) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  view->rootObject()->setProperty("animated", false);
  show(*view);
  SettingsController& settings = *popover.settingsController();
  settings.open();
  ASSERT_EQ(settings.tab().toStdString(), "general");
  const auto titleColour = [&] {
    qt_test::drawNow(*view);
    QQuickItem* button = findItem(view->contentItem(), "settingsTab-alerts");
    std::vector<QQuickItem*> texts;
    if (button)
      textsContaining(button, "Alerts", texts);
    return texts.empty() ? QString() : texts[0]->property("color").value<QColor>().name();
  };
  const QString primary = settings.palette()["primary"].toString();
  const QString secondary = settings.palette()["secondary"].toString();
  EXPECT_EQ(titleColour().toStdString(), secondary.toStdString());
  QTest::mouseMove(view.get(), QPoint(1, 1));
  view->grabWindow();
  QQuickItem* button = findItem(view->contentItem(), "settingsTab-alerts");
  ASSERT_TRUE(button);
  QTest::mouseMove(view.get(),
                   button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  EXPECT_EQ(titleColour().toStdString(), primary.toStdString());

  // Something changes in the model (a reply queued, then sent).
  source.settings.outboxQueued = 1;
  source.notify();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(titleColour().toStdString(), primary.toStdString());
  source.settings.outboxQueued = 0;
  source.notify();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(titleColour().toStdString(), primary.toStdString());
  QTest::mouseMove(view.get(), QPoint(1, 1));
  EXPECT_EQ(titleColour().toStdString(), secondary.toStdString());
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
  source.settings.folders = {"/data/Messages", "/data/calendars"};
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  ASSERT_TRUE(findItem(view->rootObject(), "onboardingFace"));
  EXPECT_EQ(popover.settingsController()->onboarding()["finishLabel"].toString().toStdString(),
            "Skip for now");
  // The open card's button opens the Messages database's folder.
  QQuickItem* action = findItem(view->rootObject(), "stepAction-2");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->property("text").toString().toStdString(), "Open Messages folder");
  // The steps scroll within the popover's height: the card is brought into
  // view first.
  QQuickItem* steps = findItem(view->rootObject(), "onboardingSteps");
  ASSERT_TRUE(steps);
  const double top =
      action->mapToItem(steps->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
  steps->setProperty("contentY", std::max(0.0, top - 20));
  click(*view, "stepAction-2");
  EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"openAddress file:///data/Messages"});

  // "Skip for now" is filled gray and labelled in white.
  QQuickItem* finish = findItem(view->rootObject(), "finishButton");
  ASSERT_TRUE(finish);
  const QVariantMap walk = popover.settingsController()->onboarding();
  EXPECT_EQ(finish->property("tint").value<QColor>(), QColor(walk["gray"].toString()));
  EXPECT_FALSE(finish->property("highlighted").toBool());
  const QImage drawn = view->grabWindow();
  const QPointF corner = finish->mapToScene(QPointF(3, finish->height() / 2));
  EXPECT_EQ(drawn.pixelColor(corner.toPoint()), QColor(walk["gray"].toString()));
  click(*view, "finishButton");
  ASSERT_EQ(source.tracked.size(), 1u);
  EXPECT_EQ(source.tracked[0].first, "Onboarding Completed");
  EXPECT_EQ(source.tracked[0].second, (std::map<std::string, std::string>{{"healthy", "false"}}));
  EXPECT_EQ(source.preferences["onboarded"], "true");
  // The walkthrough fades away over the main face.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        qt_test::drawNow(*view);
        return !findItem(view->rootObject(), "onboardingFace");
      },
      qt_test::kPatienceMs));
  // The main face carries what setup still lacks.
  QQuickItem* checklist = findItem(view->rootObject(), "setupChecklist");
  ASSERT_TRUE(checklist);
  EXPECT_TRUE(checklist->isVisible());
}

// The walkthrough's finish button fades the walkthrough out over the main
// face fading in, on a spring (response 0.5 s, damping fraction 1); it takes
// no clicks while it goes. A walkthrough that gives way because setup got
// complete goes at once.
TEST_F(SettingsViews, FinishingTheWalkthroughFadesItIntoTheMainFace) {
  source.settings.health[Check::chatDB] = false;
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* walkthrough = findItem(view->rootObject(), "walkthroughPlace");
  QQuickItem* main = findItem(view->rootObject(), "mainFacePlace");
  ASSERT_TRUE(walkthrough && main);
  ASSERT_TRUE(findItem(view->rootObject(), "onboardingFace"));
  EXPECT_FALSE(findItem(view->rootObject(), "popoverFace"));

  qt_test::ManualAnimationTime time;
  click(*view, "finishButton");
  ASSERT_EQ(popover.settingsController()->front().toStdString(), "main");
  time.step(6);
  ASSERT_TRUE(findItem(view->rootObject(), "onboardingFace"));
  ASSERT_TRUE(findItem(view->rootObject(), "popoverFace"));
  EXPECT_GT(walkthrough->opacity(), 0.05);
  EXPECT_LT(walkthrough->opacity(), 0.95);
  EXPECT_FALSE(walkthrough->isEnabled());
  EXPECT_NEAR(main->opacity() + walkthrough->opacity(), 1, 0.001);
  time.step(120);
  qt_test::drawNow(*view);
  EXPECT_FALSE(findItem(view->rootObject(), "onboardingFace"));
  EXPECT_EQ(main->opacity(), 1);
}

TEST_F(SettingsViews, AWalkthroughLeftBecauseSetupGotCompleteGoesAtOnce) {
  source.settings.health[Check::chatDB] = false;
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  ASSERT_TRUE(findItem(view->rootObject(), "onboardingFace"));
  qt_test::ManualAnimationTime time;
  source.settings.health[Check::chatDB] = true;
  source.notify();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(popover.settingsController()->front().toStdString(), "main");
  qt_test::drawNow(*view);
  EXPECT_FALSE(findItem(view->rootObject(), "onboardingFace"));
  EXPECT_EQ(findItem(view->rootObject(), "mainFacePlace")->opacity(), 1);
}

// Closing the popover on its settings face turns the card back at once, so
// the next opening starts on the front, whatever the time since.
TEST_F(SettingsViews, ClosingThePopoverTurnsTheCardBackAtOnce) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* front = findItem(view->rootObject(), "cardFront");
  QQuickItem* back = findItem(view->rootObject(), "cardBack");
  ASSERT_TRUE(front && back);
  qt_test::ManualAnimationTime time;
  SettingsController& settings = *popover.settingsController();
  settings.open();
  time.step(3);
  EXPECT_GT(view->rootObject()->property("angle").toDouble(), 0);  // turning, with the spring
  EXPECT_LT(view->rootObject()->property("angle").toDouble(), 180);
  time.step(120);
  ASSERT_TRUE(back->isVisible());

  view->hide();
  settings.popoverClosed();
  EXPECT_EQ(view->rootObject()->property("angle").toDouble(), 0);
  show(*view);
  EXPECT_TRUE(front->isVisible());
  EXPECT_FALSE(back->isVisible());
}

TEST_F(SettingsViews, CompleteSetupNeverShowsTheWalkthroughAndMarksItDone) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  EXPECT_EQ(popover.settingsController()->front().toStdString(), "main");
  popover.settingsController()->reload();
  EXPECT_EQ(source.preferences["onboarded"], "true");
  EXPECT_TRUE(source.tracked.empty());
}

TEST_F(SettingsViews, TypingOnlySpacesNeverErasesAStoredValue) {
  source.settings.health[Check::selfChat] = false;
  {
    PopoverController popover(source);
    popover.settingsController()->setTicker(ticker());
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

TEST_F(SettingsViews, TheWalkthroughsRecheckStopsWhenThePopoverCloses) {
  source.settings.health[Check::chatDB] = false;
  source.settings.handles.clear();
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  PopoverShell shell(
      popover, [] { return TrayLabel{}; }, true);
  ASSERT_TRUE(shell.ready());
  // As the program does: a closed popover starts on its front next time.
  QObject::connect(&shell, &PopoverShell::closed, &popover,
                   [&popover] { popover.settingsController()->popoverClosed(); });
  ASSERT_EQ(popover.settingsController()->front().toStdString(), "walkthrough");
  // Made with the program, the popover is not open yet: no re-check.
  EXPECT_FALSE(polling);

  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    source.settingsCalls.clear();
    shell.open(std::nullopt, {100, 100});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window(), qt_test::kPatienceMs));
    ASSERT_TRUE(findItem(shell.window()->rootObject(), "onboardingFace"));
    EXPECT_TRUE(polling);
    pollTick();
    EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"startListener"});

    shell.close();
    EXPECT_FALSE(polling);
    // A tick the timer still had in hand does nothing either.
    pollTick();
    EXPECT_EQ(source.settingsCalls, (std::vector<std::string>{"startListener", "clearCheckedOff"}));
  }
}

TEST_F(SettingsViews, TheWalkthroughIsAsHighAsThePopover) {
  source.settings.health[Check::chatDB] = false;
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* walkthrough = findItem(view->rootObject(), "onboardingFace");
  ASSERT_TRUE(walkthrough);
  EXPECT_EQ(view->rootObject()->height(), popover.height());
  EXPECT_EQ(walkthrough->height(), popover.height());
  popover.setScreenSpace(300);
  EXPECT_EQ(popover.height(), 300);
  EXPECT_EQ(walkthrough->height(), 300);
}

TEST_F(SettingsViews, TheTypedListNameIsSavedWithTheWatchSwitch) {
  source.settings.sources = {{"l1", "Reminders", true, true, "#ff9500"},
                             {"c1", "Work", false, true, "#5856d6"}};
  auto settings = controller();
  settings->setTab("lists");
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);

  // Typed, no Return: nothing is saved, the field keeps the typing.
  type(*view, "todoListField", "Errands", true);
  EXPECT_TRUE(source.savedConfigs.empty());
  EXPECT_EQ(settings->lists()["todoList"].toString().toStdString(), "Errands");

  click(*view, "watch-c1");
  EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"setWatched c1 off"});
  ASSERT_FALSE(source.savedConfigs.empty());
  const SourceConfig& saved = source.savedConfigs.back();
  EXPECT_EQ(saved.todoList, "Errands");
  EXPECT_EQ(saved.taskList, "Tasks");
  EXPECT_TRUE(saved.hiddenIDs && saved.hiddenIDs->count("c1"));
  EXPECT_EQ(
      findItem(view->contentItem(), "todoListField")->property("text").toString().toStdString(),
      "Errands");

  // Leaving a field commits what was typed in it, once.
  const std::size_t before = source.savedConfigs.size();
  type(*view, "taskListField", "Projects", true);
  EXPECT_EQ(source.savedConfigs.size(), before);
  findItem(view->contentItem(), "todoListField")->forceActiveFocus();
  ASSERT_EQ(source.savedConfigs.size(), before + 1);
  EXPECT_EQ(source.savedConfigs.back().taskList, "Projects");
  EXPECT_EQ(source.savedConfigs.back().todoList, "Errands");
  findItem(view->contentItem(), "taskListField")->forceActiveFocus();
  EXPECT_EQ(source.savedConfigs.size(), before + 1);
}

TEST_F(SettingsViews, APageThatComesOnScreenByATabChangeReadsTheDatabaseAnew) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  view->rootObject()->setProperty("animated", false);
  show(*view);
  SettingsController& settings = *popover.settingsController();
  settings.open();
  ASSERT_EQ(settings.tab().toStdString(), "general");
  EXPECT_FALSE(findItem(view->rootObject(), "repliesSwitch")->property("checked").toBool());

  // Meanwhile a message came in, and replies were switched on by a command.
  source.stored.activity = {{9, nyTime(2026, 12, 10, 8, 55), "buy oat milk",
                             "\U0001F4D3 Quenbo: Todo: Buy oat milk.", Activity::Outcome::saved}};
  source.stored.captureReplies = true;
  click(*view, "settingsTab-activity");
  ASSERT_EQ(settings.tab().toStdString(), "activity");
  std::vector<QQuickItem*> rows;
  textsContaining(view->contentItem(), "buy oat milk", rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->isVisible());

  click(*view, "settingsTab-general");
  EXPECT_TRUE(findItem(view->rootObject(), "repliesSwitch")->property("checked").toBool());
}

// How far a page of the settings is drawn: the opacity of the place that
// holds it; -1 when the page is not there (never made, or let go).
double settingsPageShown(QQuickView& view, const QString& tab) {
  qt_test::drawNow(view);
  QQuickItem* page = findItem(view.contentItem(), "page-" + tab);
  return page && page->parentItem() ? page->parentItem()->opacity() : -1;
}

// A tab picked in the settings face's tab bar cross-fades its page with the
// bar's spring: the old page fades out, taking no clicks, over the new one
// fading in, and is let go once faded; the highlight slides meanwhile. A tab
// chosen otherwise (the status line with something to fix) shows at once.
TEST_F(SettingsViews, APickedTabCrossFadesItsPage) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  view->rootObject()->setProperty("animated", false);
  show(*view);
  SettingsController& settings = *popover.settingsController();
  settings.open();
  ASSERT_EQ(settings.tab().toStdString(), "general");
  EXPECT_EQ(settingsPageShown(*view, "general"), 1);
  QQuickItem* highlight = findItem(view->rootObject(), "settingsTabHighlight");
  ASSERT_TRUE(highlight);
  const double atGeneral = highlight->x();

  qt_test::ManualAnimationTime time;
  click(*view, "settingsTab-alerts");
  ASSERT_EQ(settings.tab().toStdString(), "alerts");
  time.step(3);
  const double fadingOut = settingsPageShown(*view, "general");
  const double fadingIn = settingsPageShown(*view, "alerts");
  EXPECT_GT(fadingOut, 0.05);
  EXPECT_LT(fadingOut, 0.95);
  EXPECT_GT(fadingIn, 0.05);
  EXPECT_LT(fadingIn, 0.95);
  EXPECT_FALSE(findItem(view->contentItem(), "page-general")->parentItem()->isEnabled());
  EXPECT_TRUE(findItem(view->contentItem(), "page-alerts")->parentItem()->isEnabled());
  EXPECT_GT(highlight->x(), atGeneral);
  time.step(60);
  EXPECT_EQ(settingsPageShown(*view, "general"), -1);
  EXPECT_EQ(settingsPageShown(*view, "alerts"), 1);
  const double atAlerts = highlight->x();
  EXPECT_GT(atAlerts, atGeneral);

  // Something to fix: the status line's click shows General at once.
  source.settings.health[Check::reminders] = false;
  source.notify();
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(settings.status()["issues"].toBool());
  click(*view, "statusLine");
  ASSERT_EQ(settings.tab().toStdString(), "general");
  EXPECT_EQ(settingsPageShown(*view, "alerts"), -1);
  EXPECT_EQ(settingsPageShown(*view, "general"), 1);
  EXPECT_EQ(highlight->x(), atGeneral);
}

// The Settings window's tabs cross-fade their pages too.
TEST_F(SettingsViews, TheSettingsWindowCrossFadesAPickedTab) {
  auto settings = controller();
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  EXPECT_EQ(settingsPageShown(*view, "general"), 1);
  qt_test::ManualAnimationTime time;
  click(*view, "windowTab-lists");
  ASSERT_EQ(settings->tab().toStdString(), "lists");
  time.step(3);
  EXPECT_GT(settingsPageShown(*view, "general"), 0.05);
  EXPECT_LT(settingsPageShown(*view, "lists"), 0.95);
  time.step(60);
  EXPECT_EQ(settingsPageShown(*view, "general"), -1);
  EXPECT_EQ(settingsPageShown(*view, "lists"), 1);
  // Chosen elsewhere (the popover's face): at once.
  settings->setTab("activity");
  EXPECT_EQ(settingsPageShown(*view, "lists"), -1);
  EXPECT_EQ(settingsPageShown(*view, "activity"), 1);
}

// The Settings window, opened from the tray's menu, shows what the database
// holds each time it opens, not what it held when the popover was made.
TEST_F(SettingsViews, TheSettingsWindowReadsItsPageEachTimeItOpens) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  PopoverShell shell(
      popover, [] { return TrayLabel{}; }, true);
  ASSERT_TRUE(shell.ready());
  const auto repliesShown = [&shell] {
    QQuickItem* pill = findItem(shell.settingsWindow()->rootObject(), "repliesSwitch");
    EXPECT_TRUE(pill);
    return pill && pill->property("checked").toBool();
  };

  // Meanwhile replies were switched on by a chat command.
  source.stored.captureReplies = true;
  shell.openSettingsWindow();
  ASSERT_TRUE(shell.settingsWindow());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.settingsWindow(), qt_test::kPatienceMs));
  EXPECT_TRUE(repliesShown());

  // Closed, switched off by another command, opened again.
  shell.settingsWindow()->hide();
  source.stored.captureReplies = false;
  shell.openSettingsWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.settingsWindow(), qt_test::kPatienceMs));
  EXPECT_FALSE(repliesShown());

  // The Activity page: the message that came in while the window was closed.
  popover.settingsController()->setTab("activity");
  shell.settingsWindow()->hide();
  source.stored.activity = {{9, nyTime(2026, 12, 10, 8, 55), "buy oat milk",
                             "\U0001F4D3 Quenbo: Todo: Buy oat milk.", Activity::Outcome::saved}};
  shell.openSettingsWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.settingsWindow(), qt_test::kPatienceMs));
  std::vector<QQuickItem*> rows;
  textsContaining(shell.settingsWindow()->contentItem(), "buy oat milk", rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->isVisible());
}

// The digest's times, the activity's times and its day titles as the
// locale arranges them.
TEST_F(SettingsViews, TimesAndDayTitlesFollowTheLocale) {
  struct LocaleRow {
    const char* locale;
    const char* digest;
    const char* time;
    const char* day;
  };
  const LocaleRow rows[] = {
      {"en_US", "8:00 AM", "2:05 PM", "Monday, Dec 7"},
      {"en_GB", "08:00", "14:05", "Monday, 7 Dec"},
      {"de_DE", "08:00", "14:05", "Montag, 7. Dez."},
      {"fr_FR", "08:00", "14:05", "lundi 7 d\u00e9c."},
  };
  source.settings.alertSettings.digestTime = DigestTime{8, 0};
  source.stored.activity = {{9, nyTime(2026, 12, 7, 14, 5), "buy oat milk",
                             "\U0001F4D3 Quenbo: Todo: Buy oat milk.", Activity::Outcome::saved}};
  for (const LocaleRow& row : rows) {
    SCOPED_TRACE(row.locale);
    source.settings.locale = row.locale;
    auto settings = controller();
    settings->setTab("alerts");
    auto view = makeSettingsWindowView(*settings);
    ASSERT_TRUE(view);
    show(*view);
    QQuickItem* chip = findItem(view->contentItem(), "digestChip");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("text").toString().toStdString(), row.digest);
    EXPECT_EQ(shownTexts(*view, QString::fromUtf8(row.digest)), 1u);

    settings->setTab("activity");
    EXPECT_EQ(shownTexts(*view, QString::fromUtf8(row.time)), 1u);
    EXPECT_EQ(shownTexts(*view, QString::fromUtf8(row.day)), 1u);
  }
}

// What the user types into the walkthrough's handle field stays while the
// model reports (its refreshes, the checks' answers), and the stored handle
// comes back only when the walkthrough comes on screen again.
TEST_F(SettingsViews, TheWalkthroughKeepsTheTypedHandleUntilItComesBack) {
  source.settings.health[Check::chatDB] = false;
  source.settings.health[Check::selfChat] = false;
  source.settings.health[Check::reminders] = false;
  source.settings.handles.clear();
  source.settings.handle = "";
  PopoverController popover(source);
  SettingsController& settings = *popover.settingsController();
  settings.setTicker(ticker());
  PopoverShell shell(
      popover, [] { return TrayLabel{}; }, true);
  ASSERT_TRUE(shell.ready());
  shell.open(std::nullopt, {100, 100});
  QQuickView& view = *shell.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qt_test::kPatienceMs));
  ASSERT_TRUE(findItem(view.rootObject(), "onboardingFace"));
  const auto field = [&view] {
    QQuickItem* found = findItem(view.rootObject(), "onboardingHandle");
    return found ? found->property("text").toString().toStdString() : std::string("(none)");
  };
  type(view, "onboardingHandle", "+1555", true);
  ASSERT_EQ(field(), "+1555");

  // A notice that changes nothing the walkthrough shows, one that ticks off a
  // step (the cards are made anew), and one with another stored handle; the
  // controller reads the model once after each.
  QSignalSpy told(&settings, &SettingsController::changed);
  const std::function<void()> changes[] = {
      [&] { source.settings.listenerRunning = true; },
      [&] { source.settings.health[Check::reminders] = true; },
      [&] { source.settings.handle = "+44 7700 900123"; },
  };
  for (const auto& change : changes) {
    const qsizetype before = told.count();
    change();
    source.notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > before; }, qt_test::kPatienceMs));
    EXPECT_EQ(field(), "+1555");
  }
  EXPECT_TRUE(settings.onboarding()["steps"].toList()[2].toMap()["done"].toBool());
  EXPECT_TRUE(source.settingsCalls.empty());

  // Closed and opened again: the field starts from the stored handle.
  shell.close();
  shell.open(std::nullopt, {100, 100});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qt_test::kPatienceMs));
  EXPECT_EQ(field(), "+44 7700 900123");
}

const QString kNoListsLine = "Allow Reminders and Calendar access to choose what Quenbo shows.";

// A row's detail shows under its label whenever the row has one, also on the
// popover's settings face, whose page is built while the face is turned
// away: the calendar folder, the hours of quiet and of the digest, the line
// of "No lists yet".
TEST_F(SettingsViews, ADetailShowsOnAPageBuiltWhileTheFaceIsTurnedAway) {
  source.settings.calendarRoot = "/home/me/calendars";
  source.settings.alertSettings.quietHours = QuietHours{22, 6};
  source.settings.alertSettings.digestTime = DigestTime{7, 30};
  struct PageRow {
    const char* tab;
    std::vector<QString> details;
  };
  const PageRow pages[] = {
      {"general", {"/home/me/calendars"}},
      {"alerts", {"10 PM", "6 AM", "7:30 AM"}},
      {"lists", {kNoListsLine}},
  };
  for (const PageRow& page : pages) {
    SCOPED_TRACE(page.tab);
    source.preferences["settings.tab"] = page.tab;
    PopoverController popover(source);
    popover.settingsController()->setTicker(ticker());
    auto view = makePopoverCardView(popover);
    ASSERT_TRUE(view);
    view->rootObject()->setProperty("animated", false);
    show(*view);
    // The page was made with the card, its face turned away.
    ASSERT_TRUE(findItem(view->rootObject(), "settingsFace"));
    popover.settingsController()->open();
    ASSERT_EQ(popover.settingsController()->tab().toStdString(), page.tab);
    view->grabWindow();
    for (const QString& detail : page.details)
      EXPECT_EQ(shownTexts(*view, detail), 1u) << detail.toStdString();
  }
}

// Switching quiet hours or the digest on shows their chips at once, on a
// page shown in the Settings window and on the settings face made turned
// away, as often as they are switched off and on; and the "No lists yet"
// line comes with the lists going away while the page is shown.
TEST_F(SettingsViews, DetailsFollowTheValuesWhileThePageIsShown) {
  struct Host {
    const char* name;
    bool card;
  };
  for (const Host host : {Host{"window", false}, Host{"card", true}}) {
    SCOPED_TRACE(host.name);
    source.settings.alertSettings = AlertSettings{};
    source.settings.sources = {{"l1", "Reminders", true, true, "#ff9500"}};
    source.preferences["settings.tab"] = "alerts";
    PopoverController popover(source);
    popover.settingsController()->setTicker(ticker());
    SettingsController& settings = *popover.settingsController();
    auto view = host.card ? makePopoverCardView(popover) : makeSettingsWindowView(settings);
    ASSERT_TRUE(view);
    view->rootObject()->setProperty("animated", false);
    show(*view);
    if (host.card)
      settings.open();
    ASSERT_EQ(settings.tab().toStdString(), "alerts");
    const auto shows = [&](const QString& text) {
      return QTest::qWaitFor([&] { return shownTexts(*view, text) == 1; }, qt_test::kPatienceMs);
    };
    // The face scrolls its page: the switch is brought into view first.
    const auto press = [&](const QString& name) {
      if (host.card) {
        view->grabWindow();
        qt_test::scrollIntoView(findItem(view->rootObject(), "settingsScroller"),
                                findItem(view->rootObject(), name));
      }
      click(*view, name);
    };
    EXPECT_EQ(shownTexts(*view, "11 PM"), 0u);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      press("quietSwitch");
      EXPECT_TRUE(shows("11 PM"));
      EXPECT_TRUE(shows("7 AM"));
      press("digestSwitch");
      EXPECT_TRUE(shows("8:00 AM"));
      // Off again: the chips go with the values.
      press("quietSwitch");
      press("digestSwitch");
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return shownTexts(*view, "11 PM") + shownTexts(*view, "8:00 AM") == 0; },
          qt_test::kPatienceMs));
    }

    settings.setTab("lists");
    EXPECT_EQ(shownTexts(*view, kNoListsLine), 0u);
    source.settings.sources.clear();
    source.notify();
    EXPECT_TRUE(shows(kNoListsLine));
  }
}

// The walkthrough's cards stay the same items whatever the model reports:
// the handle field keeps the keyboard and what is being typed in it through
// every change, one that ticks off a step among them.
TEST_F(SettingsViews, TypingInTheWalkthroughOutlivesEveryModelChange) {
  for (Check check : {Check::chatDB, Check::selfChat, Check::reminders})
    source.settings.health[check] = false;
  source.settings.handles.clear();
  source.settings.handle = "";
  PopoverController popover(source);
  SettingsController& settings = *popover.settingsController();
  settings.setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  ASSERT_TRUE(findItem(view->rootObject(), "onboardingFace"));
  std::vector<QPointer<QQuickItem>> cards;
  for (int number = 1; number <= 5; ++number)
    cards.emplace_back(findItem(view->rootObject(), "step-" + QString::number(number)));
  QQuickItem* field = findItem(view->rootObject(), "onboardingHandle");
  ASSERT_TRUE(field);
  click(*view, "onboardingHandle");
  ASSERT_TRUE(field->hasActiveFocus());
  for (char c : std::string("+155512"))
    QTest::keyClick(view.get(), c);

  // The Messages database appears (step 2 is done), the listener starts, the
  // checks answer again unchanged; a few more keys after each.
  QSignalSpy told(&settings, &SettingsController::changed);
  struct Change {
    std::function<void()> make;
    std::string keys;
  };
  const Change changes[] = {
      {[&] { source.settings.health[Check::chatDB] = true; }, "34"},
      {[&] { source.settings.listenerRunning = true; }, "5"},
      {[] {}, "6"},
  };
  std::string typed = "+155512";
  for (const Change& change : changes) {
    const qsizetype before = told.count();
    change.make();
    source.notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > before; }, qt_test::kPatienceMs));
    for (char c : change.keys)
      QTest::keyClick(view.get(), c);
    typed += change.keys;
    ASSERT_EQ(findItem(view->rootObject(), "onboardingHandle"), field);
    EXPECT_EQ(field->property("text").toString().toStdString(), typed);
    EXPECT_TRUE(field->hasActiveFocus());
    for (int number = 1; number <= 5; ++number) {
      ASSERT_TRUE(cards[number - 1]) << number;
      EXPECT_EQ(findItem(view->rootObject(), "step-" + QString::number(number)), cards[number - 1]);
    }
  }
  EXPECT_EQ(field->property("text").toString().toStdString(), "+155512345" "6");
  EXPECT_TRUE(settings.onboarding()["steps"].toList()[1].toMap()["done"].toBool());
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"saveHandle +1555123456"});
}

// A card that opens or closes, or whose step is done, moves there with a
// spring: its fill, outline and circle change over the frames that follow,
// and the opening card's text and action come in as the card grows.
TEST_F(SettingsViews, TheWalkthroughsCardsSpringOpenAndShut) {
  for (Check check : {Check::chatDB, Check::selfChat, Check::reminders})
    source.settings.health[check] = false;
  source.settings.handles = {"+1 555"};
  source.settings.handle = "+1 555";
  PopoverController popover(source);
  SettingsController& settings = *popover.settingsController();
  settings.setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* second = findItem(view->rootObject(), "step-2");
  QQuickItem* third = findItem(view->rootObject(), "step-3");
  ASSERT_TRUE(second && third);
  // Step 1 is done, step 2 open.
  EXPECT_EQ(second->property("openness").toDouble(), 1);
  EXPECT_EQ(second->property("doneness").toDouble(), 0);
  EXPECT_EQ(third->property("openness").toDouble(), 0);
  const double closedHeight = third->height();
  ASSERT_GT(second->height(), closedHeight);
  // The primary colour at 0.05 behind an open card, at 0.025 behind the others.
  const auto fill = [](QQuickItem* card) { return card->property("color").value<QColor>().alphaF(); };
  EXPECT_NEAR(fill(second), 0.05, 0.003);
  EXPECT_NEAR(fill(third), 0.025, 0.003);

  qt_test::ManualAnimationTime time;
  QSignalSpy told(&settings, &SettingsController::changed);
  source.settings.health[Check::chatDB] = true;
  source.settings.health[Check::selfChat] = true;
  source.notify();
  ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, qt_test::kPatienceMs));
  // Step 2 done, step 3 open: on their way after a few frames...
  time.step(4);
  const double closing = second->property("openness").toDouble();
  const double done = second->property("doneness").toDouble();
  const double opening = third->property("openness").toDouble();
  EXPECT_GT(closing, 0.05);
  EXPECT_LT(closing, 0.95);
  EXPECT_GT(done, 0.05);
  EXPECT_LT(done, 0.95);
  EXPECT_GT(opening, 0.05);
  EXPECT_LT(opening, 0.95);
  const double growing = third->height();
  EXPECT_GT(growing, closedHeight);
  EXPECT_GT(fill(second), 0.026);
  EXPECT_LT(fill(second), 0.049);
  QQuickItem* action = findItem(third, "stepAction-3");
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->isVisible());
  // ... and at rest within half a second, the opened card as high as an
  // open card.
  time.step(60);
  EXPECT_NEAR(second->property("openness").toDouble(), 0, 0.01);
  EXPECT_NEAR(second->property("doneness").toDouble(), 1, 0.01);
  EXPECT_NEAR(third->property("openness").toDouble(), 1, 0.01);
  EXPECT_EQ(second->height(), closedHeight);
  EXPECT_GT(third->height(), growing);
  EXPECT_NEAR(fill(second), 0.025, 0.003);
  EXPECT_NEAR(fill(third), 0.05, 0.003);
  EXPECT_FALSE(findItem(second, "stepBody")->isVisible());
  EXPECT_TRUE(findItem(third, "stepBody")->isEnabled());
}

TEST_F(SettingsViews, OpeningTheSettingsFaceClosesTheFilterAndClearsIt) {
  PopoverController popover(source);
  popover.settingsController()->setTicker(ticker());
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  view->rootObject()->setProperty("animated", false);
  show(*view);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(popover.filtering());
  for (char c : std::string("milk"))
    QTest::keyClick(view.get(), c);
  ASSERT_EQ(popover.query().toStdString(), "milk");

  popover.settingsController()->open();
  EXPECT_FALSE(popover.filtering());
  EXPECT_TRUE(popover.query().isEmpty());
  popover.settingsController()->back();
  QQuickItem* field = findItem(view->rootObject(), "filterInput");
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->property("text").toString().isEmpty());
  // The field goes with its closing spring.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !field->isVisible(); }, qt_test::kPatienceMs));
}

TEST_F(SettingsViews, ThePillSwitchsDefaultActionSwitchesIt) {
  auto settings = controller();
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  QQuickItem* pill = findItem(view->contentItem(), "repliesSwitch");
  ASSERT_TRUE(pill);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pill);
  ASSERT_TRUE(accessible);
  EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Reply to every capture");
  EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), "Off");
  ASSERT_TRUE(accessible->actionInterface());
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(source.settingsCalls, std::vector<std::string>{"setCaptureReplies on"});
  EXPECT_TRUE(pill->property("checked").toBool());
  EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), "On");

  // A switch in a disabled row keeps its value.
  pill->setEnabled(false);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(source.settingsCalls.size(), 1u);
}

TEST_F(SettingsViews, HandlesAndMessagesThatLookLikeMarkupAreDrawnAsText) {
  source.settings.handles = {"<b>me</b>@example.com"};
  source.settings.handle = "<b>me</b>@example.com";
  source.settings.calendarRoot = "/srv/<u>cal</u>";  // the calendar folder in use
  source.stored.activity = {{9, nyTime(2026, 12, 10, 8, 55), "<h1>Huge</h1>",
                             "\U0001F4D3 Quenbo: <i>Saved</i>", Activity::Outcome::saved}};
  auto settings = controller();
  auto view = makeSettingsWindowView(*settings);
  ASSERT_TRUE(view);
  show(*view);
  struct Case {
    const char* tab;
    QString marker;
  };
  const Case cases[] = {
      {"general", "<b>"}, {"general", "<u>"}, {"activity", "<h1>"}, {"activity", "<i>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + " " + c.marker.toStdString());
    settings->setTab(c.tab);
    std::vector<QQuickItem*> texts;
    textsContaining(view->contentItem(), c.marker, texts);
    ASSERT_FALSE(texts.empty());
    for (QQuickItem* text : texts) {
      EXPECT_TRUE(drawn(text).plain);
      EXPECT_TRUE(drawn(text).asWideAsItsCharacters);
    }
  }
}

}  // namespace
}  // namespace pavisk::ui
