#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QQuickItem>
#include <QTest>
#include <functional>

#include "core/messages/reply_outbox.hpp"
#include "qt_test_app.hpp"
#include "support/app_fixture.hpp"
#include "support/dates.hpp"
#include "support/items.hpp"
#include "ui/popover_controller.hpp"
#include "ui/popover_view.hpp"
#include "ui/presenters/entry_tabs.hpp"
#include "ui/qt_text.hpp"
#include "ui/settings_controller.hpp"
#include "ui/settings_view.hpp"
#include "ui/system_appearance.hpp"
#include "ui/today_controller.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;
using testing::newYork;
using testing::nyTime;

using qt_test::findItem;
using qt_test::qtWarnings;
using qt_test::testApplication;

class PopoverFace : public ::testing::Test {
 protected:
  ~PopoverFace() override {
    for (const std::string& warning : qt_test::warningsAtTheEnd())
      ADD_FAILURE() << "Qt warned: " << warning;
  }

  PopoverFace() : source(nyTime(2026, 12, 10, 9), newYork()) {
    testApplication();
    qtWarnings().clear();
    source.rows[EntryTab::reminders] = {{listedItem("r1", ItemKind::reminder, "Call Mom", "")},
                                        {listedItem("r2", ItemKind::reminder, "Pay rent", "")}};
    source.rows[EntryTab::todos] = {{listedItem("t1", ItemKind::todo, "Buy milk", "Todos")}};
  }

  static std::unique_ptr<QQuickView> show(PopoverController& controller) {
    return qt_test::shownPopover(controller);
  }

  FixedSource source;
};

TEST_F(PopoverFace, RendersThreeHundredThirtyWide) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  const QImage grab = view->grabWindow();
  ASSERT_FALSE(grab.isNull());
  EXPECT_EQ(view->width(), 330);
  EXPECT_GE(view->height(), 380);
  // Something beyond the background was drawn.
  const QRgb background = grab.pixel(grab.width() - 2, grab.height() - 2);
  int differing = 0;
  for (int y = 0; y < grab.height(); y += 3) {
    for (int x = 0; x < grab.width(); x += 3)
      differing += grab.pixel(x, y) != background;
  }
  EXPECT_GT(differing, 100);
}

TEST_F(PopoverFace, CtrlDigitsSwitchTabs) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  const char* expected[] = {"today", "events", "reminders", "todos", "tasks", "links", "notes"};
  for (int i = 6; i >= 0; --i) {
    QTest::keyClick(view.get(), static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
    EXPECT_EQ(controller.tab().toStdString(), expected[i]);
  }
  QTest::keyClick(view.get(), Qt::Key_8, Qt::ControlModifier);
  EXPECT_EQ(controller.tab().toStdString(), "today");
}

TEST_F(PopoverFace, CtrlFOpensTheFilterAndEscClearsIt) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(controller.filtering());
  for (char c : std::string("zebra"))
    QTest::keyClick(view.get(), c);
  EXPECT_EQ(controller.query().toStdString(), "zebra");
  EXPECT_EQ(controller.listBody().toStdString(), "noMatches");
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(controller.filtering());
  EXPECT_TRUE(controller.query().isEmpty());
  EXPECT_EQ(controller.listBody().toStdString(), "rows");
}

// The filter field comes with a spring, fading in as it moves down into
// its room, takes the keys at once, and goes the same way.
TEST_F(PopoverFace, TheFilterComesAndGoesWithASpring) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* slot = findItem(view->rootObject(), "filterSlot");
  QQuickItem* field = findItem(view->rootObject(), "filterField");
  ASSERT_TRUE(slot && field);
  EXPECT_FALSE(slot->isVisible());
  EXPECT_EQ(slot->height(), 0);

  qt_test::ManualAnimationTime time;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(controller.filtering());
    EXPECT_TRUE(slot->isVisible());
    for (char c : std::string("milk"))
      QTest::keyClick(view.get(), c);
    EXPECT_EQ(controller.query().toStdString(), "milk");
    time.step(3);
    EXPECT_GT(field->opacity(), 0.1);
    EXPECT_LT(field->opacity(), 0.9);
    EXPECT_GT(slot->height(), 0);
    EXPECT_LT(slot->height(), 26);
    EXPECT_LT(field->y(), 0);  // on its way down
    time.step(60);
    EXPECT_EQ(field->opacity(), 1);
    EXPECT_EQ(slot->height(), 26);
    EXPECT_EQ(field->y(), 0);

    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_FALSE(controller.filtering());
    EXPECT_TRUE(controller.query().isEmpty());
    time.step(3);
    EXPECT_TRUE(slot->isVisible());
    EXPECT_FALSE(slot->isEnabled());
    EXPECT_GT(field->opacity(), 0.1);
    EXPECT_LT(field->opacity(), 0.9);
    time.step(60);
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(slot->height(), 0);
  }
}

TEST_F(PopoverFace, TickingShowsAtOnceAndAFailedTickFallsBack) {
  PopoverController controller(source);
  controller.setTab("reminders");
  controller.toggleRow("i-r1-0.0");
  ASSERT_EQ(source.completionCalls.size(), 1u);
  EXPECT_EQ(source.completionCalls[0], std::make_pair(std::string("r1"), true));
  EXPECT_TRUE(controller.rows()[0].toMap()["done"].toBool());

  // The refreshed item arrives done: the tick is settled and stays done.
  PavItem done = listedItem("r1", ItemKind::reminder, "Call Mom", "");
  done.completed = true;
  source.rows[EntryTab::reminders][0] = {done};
  controller.reload();
  EXPECT_TRUE(controller.rows()[0].toMap()["done"].toBool());

  // A call that fails leaves the row as it really is; the next click asks for
  // the same change again rather than its opposite.
  source.failing = true;
  controller.toggleRow("i-r2-0.0");
  EXPECT_FALSE(controller.rows()[1].toMap()["done"].toBool());
  controller.toggleRow("i-r2-0.0");
  ASSERT_EQ(source.completionCalls.size(), 3u);
  EXPECT_EQ(source.completionCalls[1], std::make_pair(std::string("r2"), true));
  EXPECT_EQ(source.completionCalls[2], std::make_pair(std::string("r2"), true));
}

TEST_F(PopoverFace, ClickingARowsCheckCallsTheModelOnce) {
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* check = findItem(view->rootObject(), "check-i-r2-0.0");
  ASSERT_TRUE(check);
  const QPointF centre = check->mapToScene(QPointF(check->width() / 2, check->height() / 2));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
  ASSERT_EQ(source.completionCalls.size(), 1u);
  EXPECT_EQ(source.completionCalls[0], std::make_pair(std::string("r2"), true));
  EXPECT_TRUE(controller.rows()[1].toMap()["done"].toBool());
}

// One handler takes a row's clicks: a click on its text ticks nothing, a
// secondary click anywhere on it opens its menu.
TEST_F(PopoverFace, ARowsTextTakesNoTickAndASecondaryClickOpensItsMenu) {
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* check = findItem(root, "check-i-r2-0.0");
  ASSERT_TRUE(check);
  const QPoint text = check->mapToScene(QPointF(120, 10)).toPoint();
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, text);
  EXPECT_TRUE(source.completionCalls.empty());
  QObject* menu = root->findChild<QObject*>("rowMenu");
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->property("opened").toBool());
  QTest::mouseClick(view.get(), Qt::RightButton, {}, text);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, qt_test::kPatienceMs));
  EXPECT_EQ(menu->property("rowId").toString().toStdString(), "i-r2-0.0");
  EXPECT_TRUE(source.completionCalls.empty());
}

// A drag that starts on a row scrolls the list and ticks nothing.
TEST_F(PopoverFace, ADragThatStartsOnARowScrollsTheList) {
  for (int i = 0; i < 60; ++i)
    source.rows[EntryTab::todos].push_back({listedItem("m" + std::to_string(i), ItemKind::todo,
                                                       "todo " + std::to_string(i), "Home")});
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* list = findItem(root, "entryList");
  QQuickItem* check = findItem(root, "check-i-m5-0.0");
  ASSERT_TRUE(list && check);
  EXPECT_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble());
  QPoint at = check->mapToScene(QPointF(120, 10)).toPoint();
  QTest::mousePress(view.get(), Qt::LeftButton, {}, at);
  for (int step = 0; step < 20; ++step) {
    at.ry() -= 10;
    QTest::mouseMove(view.get(), at, 16);
  }
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at, 16);
  EXPECT_GT(list->property("contentY").toDouble(), list->property("originY").toDouble() + 100);
  EXPECT_TRUE(source.completionCalls.empty());
}

// A row's tooltip and snooze button are made when the pointer comes to the
// row, not with every row of the list.
TEST_F(PopoverFace, ARowsTooltipAndSnoozeButtonComeWithThePointer) {
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* check = findItem(root, "check-i-r2-0.0");
  ASSERT_TRUE(check);
  // The check's tooltip, as its slot holds it.
  QQuickItem* tipSlot = findItem(check, "checkTip");
  ASSERT_TRUE(tipSlot);
  const auto tip = [&] { return tipSlot->property("item").value<QObject*>(); };
  EXPECT_FALSE(tip());
  EXPECT_FALSE(findItem(root, "snooze-i-r2-0.0"));
  // From outside the list (the pointer may rest where an earlier test left it).
  QTest::mouseMove(view.get(), QPoint(1, 1));
  QTest::mouseMove(view.get(),
                   check->mapToScene(QPointF(check->width() / 2, check->height() / 2)).toPoint());
  ASSERT_TRUE(tip());
  QString expected;
  for (const QVariant& row : controller.rows()) {
    if (row.toMap()["id"] == "i-r2-0.0")
      expected = row.toMap()["checkTooltip"].toString();
  }
  EXPECT_FALSE(expected.isEmpty());
  EXPECT_EQ(tip()->property("text").toString(), expected);
  // Over the row's text: the check's tooltip goes, the snooze button stays.
  QTest::mouseMove(view.get(), check->mapToScene(QPointF(120, 10)).toPoint());
  EXPECT_FALSE(tip());
  QQuickItem* snooze = findItem(root, "snooze-i-r2-0.0");
  ASSERT_TRUE(snooze);
  EXPECT_TRUE(snooze->isVisible());
  QTest::mouseMove(view.get(), QPoint(1, 1));
  EXPECT_FALSE(findItem(root, "snooze-i-r2-0.0"));
}

TEST_F(PopoverFace, TheRowUnderThePointerIsHighlightedAndTheListFadesAtItsEdges) {
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  const auto highlighted = [&] {
    std::vector<QColor> colours;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == "rowHighlight") {
        const QColor colour = item->property("color").value<QColor>();
        if (colour.alpha() > 0)
          colours.push_back(colour);
      }
      for (QQuickItem* child : item->childItems())
        walk(child);
    };
    walk(root);
    return colours;
  };
  EXPECT_TRUE(highlighted().empty());
  QQuickItem* check = findItem(root, "check-i-r2-0.0");
  ASSERT_TRUE(check);
  QTest::mouseMove(view.get(), check->mapToScene(QPointF(120, 10)).toPoint());
  const auto colours = highlighted();
  ASSERT_EQ(colours.size(), 1u);
  // The primary colour at 0.06.
  const QColor primary(controller.palette()["primary"].toString());
  EXPECT_EQ(colours[0].rgb(), primary.rgb());
  EXPECT_NEAR(colours[0].alphaF(), 0.06, 0.005);

  QQuickItem* list = findItem(root, "entryList");
  EXPECT_NEAR(findItem(root, "listFadeTop")->height(), list->height() * 0.03, 0.01);
  EXPECT_NEAR(findItem(root, "listFadeBottom")->height(), list->height() * 0.05, 0.01);
  EXPECT_EQ(findItem(root, "listFadeBottom")
                ->mapToScene(QPointF(0, findItem(root, "listFadeBottom")->height()))
                .y(),
            list->mapToScene(QPointF(0, list->height())).y());

  controller.toggleFilter();
  QObject* tip = root->findChild<QObject*>("closeFilterTip");
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->property("text").toString().toStdString(), "Close filter (Esc)");
}

// An open menu as drawn: the colour just inside its top-left corner (its
// background, clear of the entries' text) and the colour of its first
// entry's text.
struct DrawnMenu {
  QColor background;
  QColor text;
};

DrawnMenu drawnMenu(QQuickView& view, QObject* menu) {
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, qt_test::kPatienceMs));
  auto* background = menu->property("background").value<QQuickItem*>();
  QQuickItem* entry = nullptr;
  QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 0));
  if (!background || !entry)
    return {};
  QColor text;
  for (QQuickItem* part : entry->property("contentItem").value<QQuickItem*>()->childItems()) {
    if (part->property("textFormat").isValid())
      text = part->property("color").value<QColor>();
  }
  const QImage image = view.grabWindow();
  return {image.pixelColor(background->mapToScene(QPointF(4, 4)).toPoint()), text};
}

// Every menu takes the face's colours: the row menus and the tag menu of the
// main face and the choice menus of the settings face, light and dark.
// Under the pointer, a header button's faint circle of the primary colour
// (0.09) comes up and its symbol turns primary, easing out over 0.12 s;
// its click turns the card to the settings face.
TEST_F(PopoverFace, AHeaderButtonLightsUpUnderThePointer) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* gear = findItem(view->rootObject(), "settingsButton");
  ASSERT_TRUE(gear);
  QQuickItem* lit = findItem(gear, "litSymbol");
  ASSERT_TRUE(lit);
  const auto fill = [&] { return gear->property("color").value<QColor>(); };
  EXPECT_EQ(fill().alpha(), 0);
  EXPECT_EQ(lit->opacity(), 0);

  qt_test::ManualAnimationTime time;
  QTest::mouseMove(view.get(), gear->mapToScene(QPointF(13, 13)).toPoint());
  time.step(2);
  EXPECT_GT(fill().alphaF(), 0.01);
  EXPECT_LT(fill().alphaF(), 0.085);
  EXPECT_GT(lit->opacity(), 0.1);
  EXPECT_LT(lit->opacity(), 0.95);
  time.step(10);
  EXPECT_NEAR(fill().alphaF(), 0.09, 0.005);
  EXPECT_EQ(lit->opacity(), 1);
  // The primary colour's own tone (white on dark, black on light).
  const QColor primary(controller.palette()["primary"].toString());
  EXPECT_EQ(fill().lightnessF() > 0.5, primary.lightnessF() > 0.5);

  QTest::mouseClick(view.get(), Qt::LeftButton, {}, gear->mapToScene(QPointF(13, 13)).toPoint());
  EXPECT_TRUE(source.settings.showingSettings);
}

TEST_F(PopoverFace, MenusAreDrawnInTheFacesColoursLightAndDark) {
  source.tags = {"errands", "home"};
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    PopoverController controller(source);
    controller.setDark(dark);
    controller.settingsController()->setDark(dark);
    const QColor raised(controller.palette()["raised"].toString());
    const QColor primary(controller.palette()["primary"].toString());
    const auto expectFaceColours = [&](const DrawnMenu& menu) {
      EXPECT_EQ(menu.background.name().toStdString(), raised.name().toStdString());
      EXPECT_EQ(menu.text.name().toStdString(), primary.name().toStdString());
      EXPECT_EQ(menu.background.lightnessF() < 0.5, dark);
    };

    controller.setTab("reminders");
    auto view = show(controller);
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    {
      SCOPED_TRACE("row menu");
      QMetaObject::invokeMethod(root, "showRowMenu", Q_ARG(QVariant, "i-r1-0.0"),
                                Q_ARG(QVariant, QVariant::fromValue(findItem(root, "check-i-r1-0.0"))),
                                Q_ARG(QVariant, 60), Q_ARG(QVariant, 12));
      QObject* menu = root->findChild<QObject*>("rowMenu");
      ASSERT_TRUE(menu);
      expectFaceColours(drawnMenu(*view, menu));
      QMetaObject::invokeMethod(menu, "close");
    }
    {
      SCOPED_TRACE("tag menu");
      QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
      QQuickItem* tags = findItem(root, "tagMenu");
      ASSERT_TRUE(tags);
      QTest::mouseClick(view.get(), Qt::LeftButton, {},
                        tags->mapToScene(QPointF(tags->width() / 2, tags->height() / 2)).toPoint());
      QObject* menu = root->findChild<QObject*>("tagMenuPopup");
      ASSERT_TRUE(menu);
      expectFaceColours(drawnMenu(*view, menu));
    }

    auto card = makePopoverCardView(controller);
    ASSERT_TRUE(card);
    card->rootObject()->setProperty("animated", false);
    qt_test::showActive(*card);
    controller.settingsController()->open();
    controller.settingsController()->setTab("alerts");
    {
      SCOPED_TRACE("settings choice menu");
      QQuickItem* chip = findItem(card->rootObject(), "alertModeChip");
      ASSERT_TRUE(chip);
      QTest::mouseClick(card.get(), Qt::LeftButton, {},
                        chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
      QObject* menu = card->rootObject()->findChild<QObject*>("alertModeChipMenu");
      ASSERT_TRUE(menu);
      expectFaceColours(drawnMenu(*card, menu));
    }
  }
}

// How many of the pixels of the row title starting with `start` are of a
// saturated colour (the title's text alone is grey).
int colouredPixelsOfTitle(QQuickView& view, const QString& start) {
  std::vector<QQuickItem*> titles;
  qt_test::textsContaining(view.rootObject(), start, titles);
  if (titles.size() != 1)
    return -1;
  EXPECT_TRUE(qt_test::drawn(titles[0]).plain);
  const QImage image = view.grabWindow();
  const QRect area = titles[0]->mapRectToScene(titles[0]->boundingRect()).toAlignedRect();
  int coloured = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      coloured += pixel.hsvSaturationF() > 0.4 && pixel.valueF() > 0.3;
    }
  }
  return coloured;
}

// Emoji in a row's title are drawn from the colour emoji font, in colour.
TEST_F(PopoverFace, EmojiInTitlesAreDrawnInColour) {
  source.rows[EntryTab::todos] = {{listedItem("t1", ItemKind::todo, "Nap 💤 then record 🎙", "Todos")}};
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_GT(colouredPixelsOfTitle(*view, "Nap"), 20);
}

// On a desktop whose font lacks the warning sign (DejaVu Serif here), "⚠️"
// comes from the colour emoji font rather than from another font that draws
// it in one colour.
TEST_F(PopoverFace, AWarningSignTheDesktopFontLacksIsDrawnInColour) {
  struct KeepFont {
    QFont font = QGuiApplication::font();
    ~KeepFont() { QGuiApplication::setFont(font); }
  } keep;
  QGuiApplication::setFont(QFont("DejaVu Serif"));
  source.rows[EntryTab::todos] = {{listedItem("t1", ItemKind::todo, "Late ⚠️ pay the rent", "Todos")}};
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_GT(colouredPixelsOfTitle(*view, "Late"), 20);
}

// The faces take the desktop's appearance at start and follow it when it
// changes while the program runs; the settings faces go with the popover.
TEST_F(PopoverFace, FollowsTheDesktopsAppearance) {
  const QPalette before = QGuiApplication::palette();
  const auto withWindow = [&](QColor window) {
    QPalette palette = before;
    palette.setColor(QPalette::Window, window);
    QGuiApplication::setPalette(palette);
    QCoreApplication::processEvents();
  };
  withWindow(QColor("#323232"));
  PopoverController controller(source);
  {
    SystemAppearance appearance(controller);
    EXPECT_TRUE(controller.dark());
    EXPECT_TRUE(controller.settingsController()->dark());
    EXPECT_EQ(controller.palette()["window"].toString().toStdString(), "#1e1e20");

    withWindow(QColor("#efefef"));
    EXPECT_FALSE(controller.dark());
    EXPECT_FALSE(controller.settingsController()->dark());
    EXPECT_EQ(controller.settingsController()->palette()["window"].toString().toStdString(),
              "#f4f4f6");

    withWindow(QColor("#202020"));
    EXPECT_TRUE(controller.dark());
  }
  // Once it is gone, the controller keeps what it was given.
  withWindow(QColor("#efefef"));
  EXPECT_TRUE(controller.dark());
  QGuiApplication::setPalette(before);
  QCoreApplication::processEvents();
}

TEST_F(PopoverFace, BadInputLeavesItUsable) {
  std::vector<Entry> many;
  for (int i = 0; i < 300; ++i) {
    many.push_back(
        {listedItem("m" + std::to_string(i), ItemKind::todo,
                    std::string(400, 'x') + " \u05e9\u05dc\u05d5\u05dd \U0001F600", "Home")});
  }
  source.rows[EntryTab::todos] = many;
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_EQ(controller.rows().size(), 300);
  EXPECT_LE(view->height(), 580);
  EXPECT_FALSE(view->grabWindow().isNull());
}

// The list fades out at the edges of what shows of it, however far it is
// scrolled.
TEST_F(PopoverFace, TheListFadesAtItsEdgesWhereverItIsScrolled) {
  std::vector<Entry> many;
  for (int i = 0; i < 60; ++i)
    many.push_back({listedItem("m" + std::to_string(i), ItemKind::todo,
                               "Todo " + std::to_string(i), "Home")});
  source.rows[EntryTab::todos] = many;
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* list = findItem(root, "entryList");
  QQuickItem* top = findItem(root, "listFadeTop");
  QQuickItem* bottom = findItem(root, "listFadeBottom");
  ASSERT_TRUE(list && top && bottom);
  for (const double scrolled : {0.0, 400.0}) {
    SCOPED_TRACE(scrolled);
    list->setProperty("contentY", list->property("originY").toDouble() + scrolled);
    qt_test::drawNow(*view);
    EXPECT_EQ(top->mapToScene(QPointF(0, 0)).y(), list->mapToScene(QPointF(0, 0)).y());
    EXPECT_EQ(bottom->mapToScene(QPointF(0, bottom->height())).y(),
              list->mapToScene(QPointF(0, list->height())).y());
  }
}

// The rows of a long list are made as they come into view, not all at once.
TEST_F(PopoverFace, ALongListMakesOnlyTheRowsInView) {
  std::vector<Entry> many;
  for (int i = 0; i < 400; ++i)
    many.push_back({listedItem("m" + std::to_string(i), ItemKind::todo,
                               "todo " + std::to_string(i), "Home")});
  source.rows[EntryTab::todos] = many;
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  const auto made = [&] {
    int count = 0;
    for (int i = 0; i < 400; ++i)
      count += findItem(root, QString("check-i-m%1-0.0").arg(i)) != nullptr;
    return count;
  };
  EXPECT_TRUE(findItem(root, "check-i-m0-0.0"));
  EXPECT_LT(made(), 60);
  // Scrolled to the end, the last rows are there.
  QQuickItem* list = findItem(root, "entryList");
  ASSERT_TRUE(list);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  view->grabWindow();
  EXPECT_TRUE(findItem(root, "check-i-m399-0.0"));
  EXPECT_LT(made(), 60);
}

// Today overview.

class TodayFace : public PopoverFace {
 protected:
  TodayFace() {
    const Date now = nyTime(2026, 12, 10, 9);
    TodayData& today = source.todayLists;
    today.hasAnyEntries = true;
    PavItem rent = listedItem("r9", ItemKind::reminder, "Pay rent", "Reminders");
    rent.due = nyTime(2026, 12, 8, 9);
    PavItem call = listedItem("r8", ItemKind::reminder, "Call the plumber", "Home");
    call.due = nyTime(2026, 12, 9, 17);
    today.overdue = {rent, call};
    today.dueToday = {listedItem("t1", ItemKind::todo, "Buy milk", "Todos")};
    PavItem review = listedItem("e1", ItemKind::event, "Design review", "Work");
    review.start = now.adding(25 * 60);
    review.end = now.adding(85 * 60);
    review.location = "Room 4";
    PavItem lunch = listedItem("e2", ItemKind::event, "Lunch with Mirel", "Personal");
    lunch.start = now.adding(4 * 3600);
    lunch.end = now.adding(5 * 3600);
    today.events = {review, lunch};
    today.nextEvent = review;
    Bookmark link;
    link.id = 1;
    link.url = *Url::parse("https://quiet.example/desks");
    link.title = "Tidy desks";
    link.site = "Quiet";
    link.createdAt = now.adding(-3600);
    today.bookmarks = {link};
    InboxNote note;
    note.id = 2;
    note.text = "The garage code is 5930";
    note.createdAt = now.adding(-600);
    today.notes = {note};
    today.completedToday = 2;
    today.completionDates = {now.adding(-86400), now.adding(-2 * 86400)};
  }

  static TodayController& todayOf(PopoverController& controller) {
    return *qobject_cast<TodayController*>(controller.today());
  }

  static void click(QQuickView& view, QQuickItem* item, double x) {
    const QPointF at = item->mapToScene(QPointF(x, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, at.toPoint());
  }
};

// Turning back to a tab shows its list as it was left, without reading it
// again, unless something changed meanwhile: the lists, the filter, a
// deletion in the Today overview.
TEST_F(TodayFace, ATabShownAgainShowsWhatChangedMeanwhile) {
  source.rows[EntryTab::links] = {{source.todayLists.bookmarks[0]}};
  PopoverController controller(source);
  const auto shown = [&] {
    std::vector<std::string> ids;
    for (const QVariant& row : controller.rows())
      ids.push_back(row.toMap()["id"].toString().toStdString());
    return ids;
  };
  using Ids = std::vector<std::string>;
  controller.setTab("reminders");
  const int read = source.entriesRead[EntryTab::reminders];
  controller.setTab("today");
  controller.setTab("reminders");
  EXPECT_EQ(shown(), (Ids{"i-r1-0.0", "i-r2-0.0"}));
  EXPECT_EQ(source.entriesRead[EntryTab::reminders], read);

  controller.setTab("today");
  source.rows[EntryTab::reminders].push_back(
      {listedItem("r3", ItemKind::reminder, "Water the plants", "")});
  controller.reload();
  controller.setTab("reminders");
  EXPECT_EQ(shown(), (Ids{"i-r1-0.0", "i-r2-0.0", "i-r3-0.0"}));

  controller.setTab("todos");
  controller.setQuery("rent");
  controller.setTab("reminders");
  EXPECT_EQ(shown(), (Ids{"i-r2-0.0"}));
  controller.closeFilter();

  controller.setTab("links");
  EXPECT_EQ(shown(), (Ids{"b-1"}));
  controller.setTab("today");
  controller.rowAction("b-1", "remove");
  controller.setTab("links");
  EXPECT_EQ(shown(), Ids{});
}

// Turning between a long list and a long Today overview keeps the popover
// as high as it is: the list never counts as empty on the way.
TEST_F(TodayFace, TurningBetweenLongTabsKeepsTheHeight) {
  for (int i = 0; i < 30; ++i) {
    PavItem item = listedItem("m" + std::to_string(i), ItemKind::reminder,
                              "Reminder " + std::to_string(i), "");
    item.due = nyTime(2026, 12, 9, 9);
    source.rows[EntryTab::reminders].push_back({item});
    source.todayLists.overdue.push_back(item);
  }
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  qt_test::drawNow(*view);
  const double full = controller.height();
  EXPECT_EQ(full, 580);
  std::vector<double> heights;
  QObject::connect(&controller, &PopoverController::heightChanged, view.get(),
                   [&] { heights.push_back(controller.height()); });
  for (const char* tab : {"today", "reminders", "today"}) {
    controller.setTab(tab);
    qt_test::drawNow(*view);
  }
  for (const double height : heights)
    EXPECT_EQ(height, full);
}

// The settings face is as high as the main face it turns from: the hidden
// face's list keeps its measured content, rows and bodies alike.
TEST_F(TodayFace, TheSettingsFaceKeepsTheMainFacesHeight) {
  for (int i = 0; i < 30; ++i) {
    PavItem item = listedItem("m" + std::to_string(i), ItemKind::reminder,
                              "Reminder " + std::to_string(i), "");
    item.notes = "Bring the receipt";
    source.rows[EntryTab::reminders].push_back({item});
    source.todayLists.overdue.push_back(item);
  }
  for (const char* tab : {"today", "reminders"}) {
    SCOPED_TRACE(tab);
    PopoverController controller(source);
    controller.setTab(tab);
    auto card = makePopoverCardView(controller);
    ASSERT_TRUE(card);
    card->rootObject()->setProperty("animated", false);
    qt_test::showActive(*card);
    qt_test::drawNow(*card);
    const double front = controller.height();
    EXPECT_EQ(front, 580);
    controller.settingsController()->open();
    qt_test::drawNow(*card);
    EXPECT_EQ(controller.height(), front);
    EXPECT_EQ(card->height(), front);
  }
}

TEST_F(TodayFace, ShowsTheOverviewWithItsCardsSectionsAndStickers) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  for (const char* name : {"todayOverview", "daySummary", "overdueSection", "nextEventCard",
                           "calendarSection", "section-todos", "section-links", "section-notes",
                           "row-b-1", "row-n-2", "streakChip"}) {
    QQuickItem* item = findItem(root, name);
    ASSERT_TRUE(item) << name;
    EXPECT_TRUE(item->isVisible()) << name;
  }
  EXPECT_EQ(findItem(root, "countdown")->property("text").toString().toStdString(), "in 25 min");
  EXPECT_EQ(findItem(root, "summaryHeadline")->property("text").toString().toStdString(),
            "Nice start, keep going");
  // The stickers of the section headers are drawn from the resources.
  QQuickItem* bell = findItem(root, "sticker-calendar");
  ASSERT_TRUE(bell);
  EXPECT_EQ(bell->property("status").toInt(), 1);  // Image.Ready
  EXPECT_FALSE(findItem(root, "closingLine")->isVisible());

  // A link opens its address, a note the dashboard (each scrolled into view
  // first: the composer covers the foot of the list).
  QQuickItem* list = findItem(root, "entryList");
  ASSERT_TRUE(list);
  for (const char* name : {"row-b-1", "row-n-2"}) {
    QQuickItem* row = findItem(root, name);
    qt_test::scrollIntoView(list, row);
    click(*view, row, 200);
  }
  EXPECT_EQ(source.opened,
            (std::vector<std::string>{"link https://quiet.example/desks", "note 2"}));
}

TEST_F(TodayFace, CollapsingOverdueIsStoredAndOutlivesTheController) {
  {
    PopoverController controller(source);
    auto view = show(controller);
    ASSERT_TRUE(view);
    QQuickItem* header = findItem(view->rootObject(), "overdueHeader");
    ASSERT_TRUE(header);
    EXPECT_GT(findItem(view->rootObject(), "overdueRows")->height(), 0);
    // The empty space right of the chevron toggles too.
    click(*view, header, header->width() - 10);
    EXPECT_FALSE(todayOf(controller).showOverdue());
    EXPECT_EQ(source.storedShowOverdue, false);
    // The rows fade out, and their room closes, as the section collapses.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return findItem(view->rootObject(), "overdueRows")->height() == 0; },
        qt_test::kPatienceMs));
  }
  PopoverController again(source);
  auto view = show(again);
  ASSERT_TRUE(view);
  EXPECT_FALSE(todayOf(again).showOverdue());
  EXPECT_EQ(findItem(view->rootObject(), "overdueRows")->height(), 0);
  click(*view, findItem(view->rootObject(), "overdueHeader"), 20);
  EXPECT_EQ(source.storedShowOverdue, true);
  // The column places its rows, and takes their height, when the window
  // next draws; the room opens with the fade.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        view->grabWindow();
        return findItem(view->rootObject(), "overdueRows")->height() > 0;
      },
      qt_test::kPatienceMs));
}

// Collapsing fades the overdue rows out over the frames that follow, as
// expanding fades them in: the rows stay, fading, while their room closes.
TEST_F(TodayFace, TheOverdueRowsFadeOutAndIn) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* rows = findItem(view->rootObject(), "overdueRows");
  ASSERT_TRUE(rows);
  view->grabWindow();
  const double full = rows->height();
  ASSERT_GT(full, 0);
  const auto rowShown = [&] {
    QQuickItem* row = findItem(rows, "row-i-r9-0.0");
    return row && row->isVisible();
  };
  ASSERT_TRUE(rowShown());

  qt_test::ManualAnimationTime time;
  QQuickItem* header = findItem(view->rootObject(), "overdueHeader");
  click(*view, header, 20);
  ASSERT_FALSE(todayOf(controller).showOverdue());
  // Still there, fully drawn, as the collapse begins...
  EXPECT_TRUE(rowShown());
  EXPECT_EQ(rows->opacity(), 1);
  // ... half faded, in a room half closed, a few frames on...
  time.step(3);
  EXPECT_TRUE(rowShown());
  EXPECT_GT(rows->opacity(), 0.1);
  EXPECT_LT(rows->opacity(), 0.9);
  EXPECT_GT(rows->height(), 0);
  EXPECT_LT(rows->height(), full);
  // ... and gone once the spring rests.
  time.step(60);
  EXPECT_FALSE(rows->isVisible());
  EXPECT_EQ(rows->height(), 0);
  EXPECT_FALSE(rowShown());

  click(*view, header, 20);
  ASSERT_TRUE(todayOf(controller).showOverdue());
  view->grabWindow();  // the column places the rows made anew
  time.step(3);
  EXPECT_TRUE(rowShown());
  EXPECT_GT(rows->opacity(), 0.1);
  EXPECT_LT(rows->opacity(), 0.9);
  time.step(60);
  view->grabWindow();
  EXPECT_EQ(rows->opacity(), 1);
  EXPECT_EQ(rows->height(), full);
}

// The overdue header's title and symbol are red at 0.85; an untinted
// header's title is the primary colour at 0.75.
TEST_F(TodayFace, TheOverdueHeaderIsAFaintedRed) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* overdue = findItem(view->rootObject(), "overdueHeader");
  ASSERT_TRUE(overdue);
  QQuickItem* title = findItem(overdue, "sectionTitle");
  QQuickItem* symbol = findItem(overdue, "sectionSymbol");
  ASSERT_TRUE(title && symbol);
  const QString red = todayOf(controller).tints()["red"].toString();
  EXPECT_EQ(title->property("color").value<QColor>(), QColor(red));
  EXPECT_NEAR(title->opacity(), 0.85, 1e-6);
  EXPECT_EQ(symbol->property("tint").toString(), red);
  EXPECT_NEAR(symbol->opacity(), 0.85, 1e-6);
  QQuickItem* calendarTitle = findItem(findItem(view->rootObject(), "calendarSection"), "sectionTitle");
  ASSERT_TRUE(calendarTitle);
  EXPECT_NEAR(calendarTitle->opacity(), 0.75, 1e-6);
}

// A change of the day's numbers that comes with a change of the progress
// moves on the card's spring: the old headline fades out as the new one
// blends in, and the done number's digit rolls up into its place.
TEST_F(TodayFace, TheSummaryBlendsItsHeadlineAndRollsItsNumberWithTheProgress) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* headline = findItem(root, "summaryHeadline");
  QQuickItem* leaving = findItem(root, "summaryHeadlineLeaving");
  QQuickItem* number = findItem(root, "summaryDone");
  ASSERT_TRUE(headline && leaving && number);
  const auto digit = [&] { return findItem(number, "rollingDigit"); };
  ASSERT_TRUE(digit());
  EXPECT_EQ(headline->property("text").toString().toStdString(), "Nice start, keep going");
  EXPECT_EQ(digit()->property("text").toString().toStdString(), "2");
  EXPECT_FALSE(leaving->isVisible());

  qt_test::ManualAnimationTime time;
  // Two more ticked off: 4 of 7 done.
  source.todayLists.completedToday = 4;
  controller.reload();
  EXPECT_EQ(headline->property("text").toString().toStdString(), "Almost there");
  EXPECT_EQ(leaving->property("text").toString().toStdString(), "Nice start, keep going");
  ASSERT_EQ(digit()->property("text").toString().toStdString(), "4");
  time.step(6);
  EXPECT_TRUE(leaving->isVisible());
  EXPECT_GT(leaving->opacity(), 0.05);
  EXPECT_LT(leaving->opacity(), 0.95);
  EXPECT_NEAR(headline->opacity() + leaving->opacity(), 1, 0.001);
  EXPECT_GT(digit()->y(), 0);  // still coming up from below
  EXPECT_LT(digit()->y(), number->height());
  time.step(120);
  EXPECT_FALSE(leaving->isVisible());
  EXPECT_EQ(headline->opacity(), 1);
  EXPECT_EQ(digit()->y(), 0);
  EXPECT_EQ(digit()->opacity(), 1);

  // Twice as many due and done: the share stays, so the number changes at once.
  PavItem more = source.todayLists.overdue[0];
  more.id = "r7";
  source.todayLists.overdue.push_back(more);
  more.id = "r6";
  source.todayLists.overdue.push_back(more);
  source.todayLists.dueToday.push_back(listedItem("t2", ItemKind::todo, "Buy eggs", "Todos"));
  source.todayLists.completedToday = 8;
  controller.reload();
  ASSERT_EQ(findItem(root, "summaryCounts")->property("text").toString().toStdString(),
            "8 of 14 done");
  ASSERT_TRUE(digit());
  EXPECT_EQ(digit()->property("text").toString().toStdString(), "8");
  EXPECT_EQ(digit()->y(), 0);
  EXPECT_EQ(digit()->opacity(), 1);
}

// On a clear day the first item due changes the headline but not the
// progress: the new headline shows at once.
TEST_F(TodayFace, AHeadlineThatComesWithoutProgressShowsAtOnce) {
  source.todayLists.overdue.clear();
  const std::vector<PavItem> due = source.todayLists.dueToday;
  source.todayLists.dueToday.clear();
  source.todayLists.completedToday = 0;
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* headline = findItem(view->rootObject(), "summaryHeadline");
  QQuickItem* leaving = findItem(view->rootObject(), "summaryHeadlineLeaving");
  ASSERT_TRUE(headline && leaving);
  EXPECT_EQ(headline->property("text").toString().toStdString(), "A clear day");

  qt_test::ManualAnimationTime time;
  source.todayLists.dueToday = due;
  controller.reload();
  time.step(1);
  EXPECT_EQ(headline->property("text").toString().toStdString(), "Tick off the first one");
  EXPECT_EQ(headline->opacity(), 1);
  EXPECT_FALSE(leaving->isVisible());
}

// When the last one is ticked off the checkmark takes the number's place
// with a bounce; a card that opens on a cleared day shows it still.
TEST_F(TodayFace, TheCheckmarkBouncesWhenAllIsDone) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* checkmark = findItem(root, "summaryCheckmark");
  ASSERT_TRUE(checkmark);
  EXPECT_FALSE(checkmark->isVisible());

  qt_test::ManualAnimationTime time;
  source.todayLists.overdue.clear();
  source.todayLists.dueToday.clear();
  source.todayLists.completedToday = 3;
  controller.reload();
  EXPECT_TRUE(checkmark->isVisible());
  EXPECT_FALSE(findItem(root, "summaryDone")->isVisible());
  time.step(5);
  EXPECT_GT(checkmark->scale(), 1.05);
  time.step(120);
  EXPECT_EQ(checkmark->scale(), 1);

  PopoverController cleared(source);
  auto again = show(cleared);
  ASSERT_TRUE(again);
  QQuickItem* still = findItem(again->rootObject(), "summaryCheckmark");
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->isVisible());
  time.step(5);
  EXPECT_EQ(still->scale(), 1);
}

// "See all" and "Back to Today" choose their tab with a spring of their own
// (response 0.2 s, damping fraction 0.85): the pill slides there quicker
// than with the keys' (0.32 s, 0.82).
TEST_F(TodayFace, SeeAllAndBackToTodayMoveThePillWithTheirSpring) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* pill = findItem(root, "tabPill");
  QQuickItem* list = findItem(root, "entryList");
  ASSERT_TRUE(pill && list);
  qt_test::ManualAnimationTime time;
  // The share of its way the pill has gone five frames after `change`.
  const auto wayAfterFiveFrames = [&](const std::function<void()>& change) {
    qt_test::drawNow(*view);
    time.step(200);
    const double from = pill->x();
    change();
    qt_test::drawNow(*view);  // the chips are placed anew
    time.step(5);
    const double between = pill->x();
    time.step(200);
    const double to = pill->x();
    EXPECT_NE(from, to);
    return (between - from) / (to - from);
  };
  const auto clickAt = [&](QQuickItem* item, double dy) {
    qt_test::scrollIntoView(list, item);
    view->grabWindow();
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2 + dy))
                          .toPoint());
  };

  const double byKeys =
      wayAfterFiveFrames([&] { QTest::keyClick(view.get(), Qt::Key_4, Qt::ControlModifier); });
  controller.setTab("today");
  const double bySeeAll = wayAfterFiveFrames([&] { clickAt(findItem(root, "seeAll-todos"), 0); });
  ASSERT_EQ(controller.tab().toStdString(), "todos");
  EXPECT_GT(bySeeAll, byKeys + 0.1) << bySeeAll << " " << byKeys;

  controller.setTab("tasks");  // nothing to list: the empty state
  const double backByKeys =
      wayAfterFiveFrames([&] { QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier); });
  controller.setTab("tasks");
  qt_test::drawNow(*view);
  QQuickItem* back = findItem(root, "backToToday");
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->isVisible());
  const double byBackToToday = wayAfterFiveFrames([&] { clickAt(back, 9); });
  ASSERT_EQ(controller.tab().toStdString(), "today");
  EXPECT_GT(byBackToToday, backByKeys + 0.1) << byBackToToday << " " << backByKeys;
}

TEST_F(TodayFace, TickingAnOverdueRowAndFilteringToNothing) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* check = findItem(view->rootObject(), "check-i-r9-0.0");
  ASSERT_TRUE(check);
  click(*view, check, check->width() / 2);
  ASSERT_EQ(source.completionCalls.size(), 1u);
  EXPECT_EQ(source.completionCalls[0], std::make_pair(std::string("r9"), true));
  EXPECT_TRUE(todayOf(controller).overdue()["rows"].toList()[0].toMap()["done"].toBool());
  // A tick the model refuses shows the item as it really is again.
  source.failing = true;
  todayOf(controller).toggleRow("i-r8-0.0");
  ASSERT_EQ(source.completionCalls.size(), 2u);
  EXPECT_EQ(source.completionCalls[1], std::make_pair(std::string("r8"), true));
  EXPECT_FALSE(todayOf(controller).overdue()["rows"].toList()[1].toMap()["done"].toBool());

  controller.toggleFilter();
  controller.setQuery("  zebra ");
  QQuickItem* closing = findItem(view->rootObject(), "closingText");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->property("text").toString().toStdString(),
            "No matches for \u201czebra\u201d today");
  EXPECT_TRUE(closing->isVisible());
  EXPECT_FALSE(findItem(view->rootObject(), "daySummary")->isVisible());
}

TEST_F(TodayFace, EmptyTodayShowsTheEmptyState) {
  source.todayLists = {};
  source.rows.clear();
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_TRUE(todayOf(controller).emptyState());
  EXPECT_FALSE(findItem(view->rootObject(), "todayOverview")->isVisible());
  EXPECT_FALSE(findItem(view->rootObject(), "nextEventCard")->isVisible());
}

// Chooses the entry of the open row menu that does `action`: the pointer
// goes over to it, leaving the row, and clicks.
void chooseMenuEntry(QQuickView& view, const QString& action) {
  QQuickItem* entry = qt_test::placedMenuEntry(view, "menu-" + action);
  ASSERT_TRUE(entry) << action.toStdString();
  const QPoint at =
      entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
  QTest::mouseMove(&view, at);
  QTest::mouseClick(&view, Qt::LeftButton, {}, at);
}

// A row of the Today overview (overdue, in a tab's section or in the Calendar
// section) has the context menu and the hover snooze menu it has on its own
// tab, and their entries act on its item.
TEST_F(TodayFace, TodayRowsHaveTheMenusOfTheirOwnTabs) {
  const PavItem rent = source.todayLists.overdue[0];
  const PavItem milk = source.todayLists.dueToday[0];
  const PavItem lunch = source.todayLists.events[1];
  const PavItem plan = listedItem("k1", ItemKind::task, "Draft the plan", "Tasks");
  source.todayLists.dueToday.push_back(plan);
  source.rows[EntryTab::reminders] = {{rent}};
  source.rows[EntryTab::todos] = {{milk}};
  source.rows[EntryTab::tasks] = {{plan}};
  source.rows[EntryTab::events] = {{lunch}};
  struct TodayRow {
    const PavItem* item;
    const char* tab;  // its own tab
    const char* snooze;
    std::string snoozeCall;  // none for an event, which has no snooze menu
    const char* action;
    std::string call;
  };
  const TodayRow rows[] = {
      {&rent, "reminders", "snoozeHour", "snooze r9 1h", "open", "open r9"},
      {&milk, "todos", "snoozeNextWeek", "snooze t1 next week", "remove", "delete t1"},
      {&plan, "tasks", "snoozeTomorrow", "snooze k1 tomorrow", "remove", "delete k1"},
      {&lunch, "events", "", "", "open", "open e2"},
  };
  for (const TodayRow& row : rows) {
    SCOPED_TRACE(row.item->id);
    const QString id = q(rowId(Entry{*row.item}));
    QVariantList ownMenu;
    {
      PopoverController own(source);
      own.setTab(row.tab);
      ownMenu = own.rowMenu(id);
    }
    ASSERT_FALSE(ownMenu.isEmpty());

    source.calls.clear();
    PopoverController controller(source);
    controller.setTab("today");  // (the other controller stored its tab)
    auto view = show(controller);
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    QQuickItem* shown = qt_test::findShownItem(root, "row-" + id);
    ASSERT_TRUE(shown);
    qt_test::scrollIntoView(findItem(root, "entryList"), shown);
    QObject* menu = root->findChild<QObject*>("rowMenu");
    ASSERT_TRUE(menu);
    const QPoint text = shown->mapToScene(QPointF(120, 10)).toPoint();

    // The hover snooze button, from outside the row onto its text.
    QTest::mouseMove(view.get(), QPoint(1, 1));
    QTest::mouseMove(view.get(), text);
    QQuickItem* snooze = findItem(root, "snooze-" + id);
    if (row.snoozeCall.empty()) {
      EXPECT_FALSE(snooze);
    } else {
      ASSERT_TRUE(snooze);
      QTest::mouseClick(view.get(), Qt::LeftButton, {},
                        snooze->mapToScene(QPointF(snooze->width() / 2, snooze->height() / 2))
                            .toPoint());
      ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, qt_test::kPatienceMs));
      EXPECT_EQ(menu->property("rowId").toString(), id);
      chooseMenuEntry(*view, row.snooze);
      EXPECT_EQ(source.calls, std::vector<std::string>{row.snoozeCall});
      ASSERT_TRUE(
        QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, qt_test::kPatienceMs));
      source.calls.clear();
    }

    // The context menu: the entries of the row's own tab.
    EXPECT_EQ(controller.rowMenu(id), ownMenu);
    QTest::mouseClick(view.get(), Qt::RightButton, {}, text);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, qt_test::kPatienceMs));
    EXPECT_EQ(menu->property("rowId").toString(), id);
    EXPECT_EQ(menu->property("count").toInt(), ownMenu.size());
    chooseMenuEntry(*view, row.action);
    EXPECT_EQ(source.calls, std::vector<std::string>{row.call});
  }
}

// Every empty tab, and the Today tab of a first run, shows its sticker
// above the headline: 52 points, tilted 8 degrees anticlockwise, drawn.
TEST_F(TodayFace, EveryEmptyTabShowsItsStickerAboveTheHeadline) {
  source.todayLists = {};
  source.rows.clear();
  const std::pair<const char*, const char*> tabs[] = {
      {"today", "apps"},      {"events", "calendar"},   {"reminders", "bell"},
      {"todos", "checklist"}, {"tasks", "clipboard"}, {"links", "bookmark"},
      {"notes", "note"}};
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  for (const auto& [tab, art] : tabs) {
    SCOPED_TRACE(tab);
    controller.setTab(tab);
    QQuickItem* empty = qt_test::findShownItem(root, "emptyState");
    ASSERT_TRUE(empty);
    QQuickItem* image = qt_test::findShownItem(empty, QString("sticker-") + art);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->property("status").toInt(), 1);  // Image.Ready
    EXPECT_EQ(image->width(), 52);
    EXPECT_EQ(image->height(), 52);
    EXPECT_EQ(image->parentItem()->rotation(), -8);
    // Drawn above the headline, and not as a blank square: a good part of
    // its square differs from the face's background.
    const QRectF square = image->mapRectToScene(QRectF(0, 0, 52, 52));
    std::vector<QQuickItem*> headlines;
    qt_test::textsContaining(empty, controller.empty()["headline"].toString(), headlines);
    ASSERT_FALSE(headlines.empty());
    EXPECT_LE(square.bottom(), headlines[0]->mapToScene(QPointF(0, 0)).y());
    const QImage grab = view->grabWindow();
    const QRgb background = grab.pixel(2, grab.height() / 2);
    int drawn = 0;
    for (int y = static_cast<int>(square.top()) + 4; y < square.bottom() - 4; ++y) {
      for (int x = static_cast<int>(square.left()) + 4; x < square.right() - 4; ++x)
        drawn += grab.pixel(x, y) != background;
    }
    EXPECT_GT(drawn, 52 * 52 / 5);
  }
}

// A sticker's shadow: the shape of its artwork in black at 0.12, a point
// lower, with soft edges.
TEST(StickerShadow, IsTheArtworksShapeInFaintBlackAPointLowerAndSoft) {
  testApplication();
  EXPECT_TRUE(stickerShadowImage("nosuchart", 52, 3, 174).isNull());
  EXPECT_TRUE(stickerShadowImage("../bell", 52, 3, 174).isNull());
  EXPECT_TRUE(stickerShadowImage("bell", 0, 3, 174).isNull());
  EXPECT_TRUE(stickerShadowImage("bell", 52, 3, 5000).isNull());
  // 3 pixels a point: the bell's 52 points and 3 around them.
  const QImage shadow = stickerShadowImage("bell", 52, 3, 174);
  ASSERT_EQ(shadow.size(), QSize(174, 174));
  int darkest = 0;
  double mass = 0;
  double weightedY = 0;
  for (int y = 0; y < 174; ++y) {
    for (int x = 0; x < 174; ++x) {
      const QRgb pixel = shadow.pixel(x, y);
      ASSERT_EQ(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0) << x << "," << y;
      darkest = std::max(darkest, qAlpha(pixel));
      mass += qAlpha(pixel);
      weightedY += qAlpha(pixel) * (y + 0.5);
    }
  }
  EXPECT_NEAR(darkest, 31, 1);  // 0.12 of full black
  EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(shadow.pixel(173, 173)), 0);
  // The bell's round face is centred in its square: the shadow's middle is
  // a point (3 pixels) below the picture's.
  EXPECT_NEAR(weightedY / mass, 87 + 3, 0.5);
  // Soft: from the middle down, the edge fades over more than a point.
  int fading = 0;
  for (int y = 87; y < 174; ++y) {
    const int alpha = qAlpha(shadow.pixel(87, y));
    fading += alpha > 1 && alpha < darkest - 1;
  }
  EXPECT_GE(fading, 4);
}

// Every sticker casts its shadow: under the picture, turning and growing
// with it, and drawn where the picture leaves the face's background.
TEST_F(TodayFace, AStickerCastsItsSoftShadow) {
  source.todayLists = {};
  source.rows.clear();
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* empty = qt_test::findShownItem(view->rootObject(), "emptyState");
  ASSERT_TRUE(empty);
  QQuickItem* art = qt_test::findShownItem(empty, "sticker-bell");
  QQuickItem* shadow = qt_test::findShownItem(empty, "stickerShadow-bell");
  ASSERT_TRUE(art && shadow);
  EXPECT_EQ(shadow->property("status").toInt(), 1);  // Image.Ready
  ASSERT_EQ(shadow->parentItem(), art->parentItem());
  const auto siblings = art->parentItem()->childItems();
  EXPECT_LT(siblings.indexOf(shadow), siblings.indexOf(art));
  const QRectF around = shadow->mapRectToItem(art, QRectF(0, 0, shadow->width(), shadow->height()));
  EXPECT_LT(around.left(), 0);
  EXPECT_LT(around.top(), 0);
  EXPECT_GT(around.right(), art->width());
  EXPECT_GT(around.bottom(), art->height());
  // Just below the bell's round face (its edge is at 48.75 of 52) the face
  // is darkened; further down it is not.
  const QImage grab = view->grabWindow();
  const QPoint below = art->mapToScene(QPointF(26, 49.5)).toPoint();
  const QPoint clear = art->mapToScene(QPointF(26, 58)).toPoint();
  EXPECT_LT(qGray(grab.pixel(below)) + 4, qGray(grab.pixel(clear)));
}

// The Today overview's rows, the overdue ones included, show one line of
// their detail; the same item on its own tab shows two.
TEST_F(TodayFace, CompactRowsShowOneLineOfDetail) {
  const std::string longDetail =
      "Bring the lease, the two letters from the bank, the spare key for the cellar and the "
      "receipts of the last three months, then ask about the heating and the broken window.";
  PavItem& rent = source.todayLists.overdue[0];
  rent.notes = longDetail;
  PavItem& milk = source.todayLists.dueToday[0];
  milk.notes = longDetail;
  source.rows[EntryTab::reminders] = {{rent}};
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  const auto detailOf = [&](const PavItem& item) {
    return qt_test::findShownItem(root, q("detail-" + rowId(Entry{item})));
  };
  for (const PavItem* item : {&rent, &milk}) {
    SCOPED_TRACE(item->id);
    QQuickItem* detail = detailOf(*item);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->property("lineCount").toInt(), 1);
    EXPECT_TRUE(detail->property("truncated").toBool());
  }
  controller.setTab("reminders");
  QQuickItem* detail = detailOf(rent);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->property("lineCount").toInt(), 2);
}

// Composer, row menus and stored choices.

// A steady clock the tests move by hand.
struct HandClock {
  double now = 1000;
  ComposerController::SteadyClock fn() {
    return [this] { return now; };
  }
};

std::string text(const QString& s) {
  return s.toStdString();
}

bool shown(QQuickItem* root, const QString& name) {
  QQuickItem* item = findItem(root, name);
  return item && item->isVisible();
}

void typeText(QQuickView* view, const std::string& typed) {
  for (char c : typed)
    QTest::keyClick(view, c);
}

TEST_F(PopoverFace, TheDraftIsClearedOnlyAfterASaveOfWhatWasSent) {
  enum class Meanwhile { nothing, exampleCard, tag };
  struct Case {
    const char* name;
    bool failing;
    Meanwhile meanwhile;
    std::string draftAfter;
  };
  const Case cases[] = {
      {"saved", false, Meanwhile::nothing, ""},
      {"failed", true, Meanwhile::nothing, "buy milk"},
      {"saved, example card meanwhile", false, Meanwhile::exampleCard,
       "Remind me to call Mom at 6"},
      {"failed, example card meanwhile", true, Meanwhile::exampleCard,
       "Remind me to call Mom at 6"},
      {"saved, tag meanwhile", false, Meanwhile::tag, "buy milk #home "},
  };
  for (const Case& c : cases) {
    FixedSource held(nyTime(2026, 12, 10, 9), newYork());
    held.holdAnswers = true;
    held.failing = c.failing;
    PopoverController controller(held);
    ComposerController& composer = *controller.composer();
    composer.setDraft("buy milk");
    composer.submit();
    EXPECT_TRUE(composer.sending()) << c.name;
    EXPECT_FALSE(composer.canSend()) << c.name;
    EXPECT_EQ(text(composer.hint()), "Saving\u2026") << c.name;
    // A second submit while the first runs is ignored.
    composer.submit();
    ASSERT_EQ(held.calls, std::vector<std::string>{"quickAdd buy milk"}) << c.name;
    if (c.meanwhile == Meanwhile::exampleCard)
      composer.useExample("Remind me to call Mom at 6");
    else if (c.meanwhile == Meanwhile::tag)
      composer.insert("#home ");
    held.answerHeld();
    EXPECT_FALSE(composer.sending()) << c.name;
    EXPECT_EQ(text(composer.draft()), c.draftAfter) << c.name;
    EXPECT_EQ(text(composer.hint()), "Auto-sorts on save") << c.name;
    EXPECT_FALSE(composer.reply().isEmpty()) << c.name;
  }
}

TEST_F(PopoverFace, TheReplyLineGoesAfterItsWait) {
  HandClock clock;
  PopoverController controller(source);
  ComposerController& composer = *controller.composer();
  composer.setClock(clock.fn());

  // A capture offers an undo: 12 seconds.
  composer.setDraft("buy milk");
  composer.submit();
  EXPECT_EQ(text(composer.reply()), "\u2705 Saved: buy milk");
  EXPECT_TRUE(composer.offersUndo());
  EXPECT_EQ(composer.replyTimerInterval(), 12000);
  clock.now += 11.9;
  composer.checkReply();
  EXPECT_FALSE(composer.reply().isEmpty());
  clock.now += 0.1;
  composer.checkReply();
  EXPECT_TRUE(composer.reply().isEmpty());
  EXPECT_FALSE(composer.offersUndo());
  // The model's line is cleared with it, so a reload does not bring it back.
  EXPECT_FALSE(source.reply());
  controller.reload();
  EXPECT_TRUE(composer.reply().isEmpty());

  // Undo hides the line at once; the undo's own reply has no Undo: 8 seconds.
  composer.setDraft("pay rent");
  composer.submit();
  source.holdAnswers = true;
  composer.undo();
  EXPECT_TRUE(composer.reply().isEmpty());
  source.answerHeld();
  EXPECT_EQ(text(composer.reply()), "\u21a9\ufe0f Undone.");
  EXPECT_FALSE(composer.offersUndo());
  EXPECT_EQ(composer.replyTimerInterval(), 8000);

  // Another reply while one shows starts its own wait.
  clock.now += 5;
  source.lastReply = "\U0001F4A4 Call Mom to Tomorrow 9:00 AM";
  source.lastUndo = UndoKind::latest();
  controller.reload();
  EXPECT_EQ(text(composer.reply()), "\U0001F4A4 Call Mom to Tomorrow 9:00 AM");
  clock.now += 11.9;
  composer.checkReply();
  EXPECT_FALSE(composer.reply().isEmpty());
  clock.now += 0.1;
  composer.checkReply();
  EXPECT_TRUE(composer.reply().isEmpty());
}

TEST_F(PopoverFace, CtrlDShowsOnlyTheDashboardWarning) {
  struct Case {
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {"\u26a0\ufe0f The dashboard server isn't running. Check status.",
       "\u26a0\ufe0f The dashboard server isn't running. Check status."},
      {"\U0001F4BB Dashboard opened on this computer.", ""},
  };
  for (const Case& c : cases) {
    FixedSource fixed(nyTime(2026, 12, 10, 9), newYork());
    fixed.dashboardLine = c.line;
    PopoverController controller(fixed);
    auto view = show(controller);
    ASSERT_TRUE(view);
    QTest::keyClick(view.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(fixed.calls, std::vector<std::string>{"dashboard today"});
    EXPECT_EQ(text(controller.composer()->reply()), c.reply);
    EXPECT_EQ(shown(view->rootObject(), "replyLine"), !c.reply.empty());
    // The warning is the popover's own line: the model's next reply still shows.
    fixed.lastReply = "\u2705 Saved: tea";
    controller.reload();
    EXPECT_EQ(text(controller.composer()->reply()), "\u2705 Saved: tea");
  }
}

// A click anywhere along the Completed header, the empty space right of the
// chevron included, collapses the section: the chevron turns back and the
// rows fade out as their room closes, on one spring; expanding turns and
// fades them back in.
TEST_F(PopoverFace, TheCompletedRowsFadeOutAndInAsTheChevronTurns) {
  PavItem paid = listedItem("t7", ItemKind::todo, "Pay the gas bill", "Todos");
  paid.completed = true;
  paid.completedAt = nyTime(2026, 12, 10, 8);
  source.completed[EntryTab::todos] = {paid};
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  QQuickItem* header = findItem(root, "completedHeader");
  QQuickItem* rows = findItem(root, "completedRows");
  QQuickItem* chevron = findItem(root, "completedChevron");
  ASSERT_TRUE(header && rows && chevron);
  ASSERT_TRUE(controller.showCompleted());
  view->grabWindow();
  const double full = rows->height();
  ASSERT_GT(full, 0);
  EXPECT_EQ(chevron->rotation(), 90);
  const auto clickFarRight = [&] {
    const QPointF at = header->mapToScene(QPointF(header->width() - 4, header->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at.toPoint());
  };

  qt_test::ManualAnimationTime time;
  clickFarRight();
  ASSERT_FALSE(controller.showCompleted());
  EXPECT_TRUE(rows->isVisible());
  EXPECT_EQ(rows->opacity(), 1);
  time.step(3);
  EXPECT_TRUE(rows->isVisible());
  EXPECT_GT(rows->opacity(), 0.1);
  EXPECT_LT(rows->opacity(), 0.9);
  EXPECT_GT(rows->height(), 0);
  EXPECT_LT(rows->height(), full);
  EXPECT_GT(chevron->rotation(), 0);
  EXPECT_LT(chevron->rotation(), 90);
  time.step(60);
  EXPECT_FALSE(rows->isVisible());
  EXPECT_EQ(rows->height(), 0);
  EXPECT_EQ(chevron->rotation(), 0);

  clickFarRight();
  ASSERT_TRUE(controller.showCompleted());
  view->grabWindow();  // the column places the rows made anew
  time.step(3);
  EXPECT_TRUE(rows->isVisible());
  EXPECT_GT(rows->opacity(), 0.1);
  EXPECT_LT(rows->opacity(), 0.9);
  EXPECT_GT(chevron->rotation(), 0);
  EXPECT_LT(chevron->rotation(), 90);
  time.step(60);
  view->grabWindow();
  EXPECT_EQ(rows->opacity(), 1);
  EXPECT_EQ(rows->height(), full);
  EXPECT_EQ(chevron->rotation(), 90);
}

TEST_F(PopoverFace, TheTabAndTheCompletedSectionAreRemembered) {
  {
    PopoverController controller(source);
    EXPECT_EQ(text(controller.tab()), "today");
    EXPECT_TRUE(controller.showCompleted());
    EXPECT_TRUE(source.writes.empty());
    controller.selectTabAt(5);
    controller.setShowCompleted(false);
  }
  EXPECT_EQ(source.storedChoices["popoverTab"], "links");
  EXPECT_EQ(source.storedChoices["showCompleted"], "false");
  {
    PopoverController again(source);
    EXPECT_EQ(text(again.tab()), "links");
    EXPECT_FALSE(again.showCompleted());
  }

  // A store that cannot be read: the defaults, and nothing written over the
  // user's choice until they change it.
  source.failing = true;
  source.writes.clear();
  PopoverController unreadable(source);
  EXPECT_EQ(text(unreadable.tab()), "today");
  EXPECT_TRUE(unreadable.showCompleted());
  unreadable.reload();
  EXPECT_TRUE(source.writes.empty());
  unreadable.setTab("todos");
  EXPECT_EQ(source.writes,
            (std::vector<std::pair<std::string, std::string>>{{"popoverTab", "todos"}}));
}

TEST_F(PopoverFace, TheComposerSubmitsOnReturnAndShowsTheReply) {
  source.tags = {"home"};
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  EXPECT_TRUE(shown(root, "sendButtonSmall"));
  EXPECT_FALSE(shown(root, "replyLine"));

  QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(controller.composer()->focused());
  // One send button at a time: the larger one while the field has the focus.
  EXPECT_FALSE(shown(root, "sendButtonSmall"));
  EXPECT_TRUE(shown(root, "sendButtonLarge"));
  typeText(view.get(), "ca");
  EXPECT_FALSE(shown(root, "previewLine"));
  typeText(view.get(), "ll mom tomorrow at 6pm");
  EXPECT_TRUE(shown(root, "previewLine"));
  const std::string preview = text(controller.composer()->preview()["text"].toString());
  EXPECT_NE(preview.find(" \u00b7 "), std::string::npos) << preview;

  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(source.calls, std::vector<std::string>{"quickAdd call mom tomorrow at 6pm"});
  EXPECT_TRUE(controller.composer()->draft().isEmpty());
  EXPECT_TRUE(shown(root, "replyLine"));
  EXPECT_TRUE(shown(root, "undoButton"));
  auto* replyText = findItem(root, "replyText");
  ASSERT_TRUE(replyText);
  EXPECT_EQ(text(replyText->property("text").toString()), "\u2705 Saved: call mom tomorrow at 6pm");

  // Return on spaces sends nothing.
  typeText(view.get(), "   ");
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(source.calls.size(), 1u);
}

TEST_F(PopoverFace, WithoutKnownTagsTheTagControlInsertsAHashAtOnce) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_TRUE(controller.composer()->tags().isEmpty());
  controller.composer()->setDraft("buy milk");
  QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
  QQuickItem* tags = findItem(view->rootObject(), "tagMenu");
  ASSERT_TRUE(tags);
  ASSERT_TRUE(tags->isVisible());
  const QPointF centre = tags->mapToScene(QPointF(tags->width() / 2, tags->height() / 2));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
  EXPECT_EQ(text(controller.composer()->draft()), "buy milk #");
  EXPECT_TRUE(controller.composer()->focused());

  source.tags = {"errands", "home"};
  const QVariantList menu = controller.composer()->tags();
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(text(menu[0].toMap()["inserted"].toString()), "#errands ");
  EXPECT_EQ(text(menu[2].toMap()["title"].toString()), "New tag\u2026");
}

TEST_F(PopoverFace, AnExampleCardFillsTheComposer) {
  FixedSource empty(nyTime(2026, 12, 10, 19), newYork());
  PopoverController controller(empty);
  controller.setTab("links");
  auto view = show(controller);
  ASSERT_TRUE(view);
  controller.composer()->setDraft("something else");
  QQuickItem* card = findItem(view->rootObject(), "example-0");
  ASSERT_TRUE(card);
  const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
  const std::string example = text(controller.empty()["examples"].toList()[0].toMap()["text"].toString());
  EXPECT_EQ(text(controller.composer()->draft()), example);
  EXPECT_TRUE(controller.composer()->focused());
}

// An example card's arrow rests 3 points left of its place in the faintest
// text colour; under the pointer it slides into place and lights up in the
// accent colour, with a spring, and goes back when the pointer leaves.
TEST_F(PopoverFace, AnExampleCardsArrowSlidesIntoPlaceUnderThePointer) {
  FixedSource empty(nyTime(2026, 12, 10, 19), newYork());
  PopoverController controller(empty);
  controller.setTab("links");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* card = findItem(view->rootObject(), "example-0");
  QQuickItem* arrow = findItem(view->rootObject(), "exampleArrow-0");
  ASSERT_TRUE(card && arrow);
  view->grabWindow();
  const auto drawnAt = [&] { return arrow->mapToScene(QPointF(0, 0)).x(); };
  const auto offset = [&] { return arrow->property("shift").toDouble(); };
  const double rest = drawnAt();
  EXPECT_EQ(offset(), -3);
  // Placed with the card's other items, then moved 3 points left.
  EXPECT_NEAR(rest, arrow->parentItem()->mapToScene(QPointF(arrow->x(), 0)).x() - 3, 0.01);

  qt_test::ManualAnimationTime time;
  QTest::mouseMove(view.get(), QPoint(1, 1));
  QTest::mouseMove(view.get(),
                   card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
  time.step(2);
  EXPECT_GT(offset(), -2.9);
  EXPECT_LT(offset(), -0.1);
  EXPECT_GT(card->property("color").value<QColor>().alphaF(), 0);
  time.step(60);
  EXPECT_EQ(offset(), 0);
  EXPECT_NEAR(drawnAt(), rest + 3, 0.01);
  EXPECT_NEAR(card->property("color").value<QColor>().alphaF(), 0.05, 0.003);

  QTest::mouseMove(view.get(), QPoint(1, 1));
  time.step(2);
  EXPECT_LT(offset(), -0.1);
  EXPECT_GT(offset(), -2.9);
  time.step(60);
  EXPECT_EQ(offset(), -3);
  EXPECT_EQ(card->property("color").value<QColor>().alphaF(), 0);
}

TEST_F(PopoverFace, DeletingARowRemovesItAtOnceAndAFailureBringsItBack) {
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  // Looked for as drawn (the list applies changes of its rows when drawn).
  const auto row = [&](const char* name) {
    qt_test::drawNow(*view);
    return findItem(root, name);
  };
  ASSERT_TRUE(row("check-i-r1-0.0"));

  // The context menu opens on a secondary click and lists Delete.
  QQuickItem* check = findItem(root, "check-i-r1-0.0");
  const QPointF onRow = check->mapToScene(QPointF(60, 10));
  QTest::mouseClick(view.get(), Qt::RightButton, {}, onRow.toPoint());
  QQuickItem* remove = findItem(view->contentItem(), "menu-remove");
  ASSERT_TRUE(remove);
  EXPECT_TRUE(remove->isVisible());
  QTest::keyClick(view.get(), Qt::Key_Escape);

  source.holdAnswers = true;
  controller.rowAction("i-r1-0.0", "remove");
  EXPECT_EQ(source.calls, std::vector<std::string>{"delete r1"});
  // Gone before the model answered.
  EXPECT_FALSE(row("check-i-r1-0.0"));
  EXPECT_EQ(controller.rows().size(), 1);
  source.answerHeld();
  EXPECT_FALSE(row("check-i-r1-0.0"));
  // The model's refresh may still bring the old list once.
  controller.reload();
  EXPECT_FALSE(row("check-i-r1-0.0"));

  // A deletion the model refused puts the row back.
  source.failing = true;
  controller.rowAction("i-r2-0.0", "remove");
  EXPECT_FALSE(row("check-i-r2-0.0"));
  source.answerHeld();
  EXPECT_TRUE(row("check-i-r2-0.0"));
  EXPECT_EQ(text(controller.composer()->reply()), "Couldn't do that: the store is unavailable");
}

TEST_F(PopoverFace, RowMenuEntriesCallTheModel) {
  source.canTidy = true;
  PopoverController controller(source);
  controller.setTab("reminders");
  const QVariantList menu = controller.rowMenu("i-r1-0.0");
  ASSERT_EQ(menu.size(), 12);
  EXPECT_EQ(text(menu[1].toMap()["title"].toString()), "Tidy with Quenbo AI");
  EXPECT_TRUE(controller.rowMenu("no-such-row").isEmpty());

  struct Case {
    const char* action;
    std::string call;
  };
  const Case cases[] = {
      {"snoozeHour", "snooze r1 1h"},
      {"snoozeTomorrow", "snooze r1 tomorrow"},
      {"snoozeNextWeek", "snooze r1 next week"},
      {"openInDashboard", "openInDashboard reminders"},
      {"open", "open r1"},
      {"tidy", "tidy r1"},
  };
  for (const Case& c : cases) {
    source.calls.clear();
    controller.rowAction("i-r1-0.0", c.action);
    EXPECT_EQ(source.calls, std::vector<std::string>{c.call}) << c.action;
  }
  EXPECT_TRUE(controller.tidyingRows().isEmpty());

  source.calls.clear();
  controller.rowAction("i-r1-0.0", "copyTitle");
  EXPECT_TRUE(source.calls.empty());
  EXPECT_EQ(text(QGuiApplication::clipboard()->text()), "Call Mom");

  controller.rowAction("i-r1-0.0", "toggle");
  ASSERT_EQ(source.completionCalls.size(), 1u);
  controller.rowAction("i-r1-0.0", "no such action");
  EXPECT_EQ(source.completionCalls.size(), 1u);
}

TEST_F(PopoverFace, AModelThatFailsEverythingLeavesThePopoverUsable) {
  source.failing = true;
  source.dashboardLine = "\u26a0\ufe0f The dashboard server isn't running. Check status.";
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();

  QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
  typeText(view.get(), "buy milk");
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(text(controller.composer()->draft()), "buy milk");
  EXPECT_FALSE(controller.composer()->sending());
  EXPECT_TRUE(shown(root, "replyLine"));
  EXPECT_FALSE(controller.composer()->offersUndo());

  for (const char* action : {"remove", "snoozeHour", "tidy", "toggle"})
    controller.rowAction("i-r1-0.0", action);
  EXPECT_TRUE(findItem(root, "check-i-r1-0.0"));
  EXPECT_FALSE(controller.rows()[0].toMap()["done"].toBool());
  EXPECT_TRUE(controller.tidyingRows().isEmpty());
  QTest::keyClick(view.get(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(text(controller.composer()->reply()),
            "\u26a0\ufe0f The dashboard server isn't running. Check status.");

  // Still answering: typing, another try, other tabs.
  typeText(view.get(), " now");
  EXPECT_EQ(text(controller.composer()->draft()), "buy milk now");
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(source.calls.back(), "quickAdd buy milk now");
  QTest::keyClick(view.get(), Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(text(controller.tab()), "todos");
  EXPECT_FALSE(view->grabWindow().isNull());
}

// The seam over the real model: actions run as the model's own posted work
// and answer on the GUI thread; nothing is waited for where they are asked.
class ModelSeam : public testing::AppFixture {
 protected:
  ModelSeam() {
    testApplication();
    qtWarnings().clear();
  }
  ~ModelSeam() override {
    for (const std::string& warning : qt_test::warningsAtTheEnd())
      ADD_FAILURE() << "Qt warned: " << warning;
  }
  // Runs the model's posted work, then the GUI thread's queued answers.
  void settle() {
    loop.runPending();
    QCoreApplication::processEvents();
  }
};

TEST_F(ModelSeam, AnswersArriveLaterWithTheModelsReply) {
  AppModel& model = make();
  AppModelSource source(model);
  std::optional<std::string> line;
  source.openDashboard("today", [&](const std::string& answer) { line = answer; });
  EXPECT_FALSE(line);
  settle();
  ASSERT_TRUE(line);
  EXPECT_TRUE(dashboardWarning(*line)) << *line;

  model.start();
  settle();
  std::vector<PopoverSource::Outcome> outcomes;
  const auto record = [&](const PopoverSource::Outcome& outcome) { outcomes.push_back(outcome); };
  source.quickAdd("todo call the bank", record);
  EXPECT_TRUE(outcomes.empty());
  settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].succeeded);
  EXPECT_EQ(outcomes[0].reply, model.lastReply.get());
  EXPECT_EQ(outcomes[0].undo, UndoKind::latest());

  PavItem gone = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);
  gone.id = "no-such-item";
  source.deleteItem(gone, record);
  settle();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[1].succeeded);
  EXPECT_FALSE(outcomes[1].undo);

  // A link and a note: the outcome arrives later, with the model's reply;
  // one that cannot be deleted is reported as failed.
  pages->page("https://example.com/recipe", "<title>Lentil soup</title>");
  model.quickAdd("https://example.com/recipe");
  model.quickAdd("note: the garage code is 5930");
  settle();
  ASSERT_EQ(model.bookmarks->size(), 1u);
  ASSERT_EQ(model.notes->size(), 1u);
  source.deleteBookmark(model.bookmarks->front(), record);
  EXPECT_EQ(outcomes.size(), 2u);
  settle();
  source.deleteNote(model.notes->front(), record);
  settle();
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_TRUE(outcomes[2].succeeded);
  EXPECT_TRUE(outcomes[3].succeeded);
  EXPECT_EQ(outcomes[3].reply, model.lastReply.get());
  ASSERT_TRUE(outcomes[3].reply);
  EXPECT_TRUE(outcomes[3].reply->starts_with("\U0001F5D1 Deleted ")) << *outcomes[3].reply;
  EXPECT_TRUE(outcomes[3].undo);
  EXPECT_TRUE(model.bookmarks->empty());
  EXPECT_TRUE(model.notes->empty());
  Bookmark missingLink;
  missingLink.id = 999;
  InboxNote missingNote;
  missingNote.id = 998;
  source.deleteBookmark(missingLink, record);
  settle();
  source.deleteNote(missingNote, record);
  settle();
  ASSERT_EQ(outcomes.size(), 6u);
  EXPECT_FALSE(outcomes[4].succeeded);
  EXPECT_TRUE(outcomes[4].reply->starts_with("Couldn't delete that link: ")) << *outcomes[4].reply;
  EXPECT_FALSE(outcomes[5].succeeded);
  EXPECT_TRUE(outcomes[5].reply->starts_with("Couldn't delete that note: ")) << *outcomes[5].reply;

  // Stored choices go to the app database.
  EXPECT_EQ(source.preference("popoverTab"), std::nullopt);
  source.setPreference("popoverTab", "links");
  EXPECT_EQ(source.preference("popoverTab"), "links");
  source.clearReply();
  EXPECT_FALSE(model.lastReply.get());
}

// While the replies are paused the status line says that replies wait to
// be sent, as with any replies waiting; the pause's end is told where it was
// before: in the status reply (and the dashboard), and the issues card lists
// the waiting replies with the outbox's word on the pause.
TEST_F(ModelSeam, DuringAReplyPauseTheStatusLineSaysRepliesWait) {
  AppModel& model = make();
  AppModel::HealthMap healthy;
  for (Check check : allChecks())
    healthy[check] = true;
  model.health = healthy;
  model.applyOutboxStatus({2, std::string(ReplyOutbox::kPaused), start().adding(300)});
  AppModelSource source(model);
  PopoverController popover(source);
  auto view = makePopoverCardView(popover);
  ASSERT_TRUE(view);
  view->rootObject()->setProperty("animated", false);
  qt_test::showActive(*view);
  popover.settingsController()->open();
  settle();
  ASSERT_TRUE(model.showingSettings);
  EXPECT_EQ(popover.settingsController()->status()["text"].toString().toStdString(),
            "Replies waiting to send");
  QQuickItem* line = findItem(view->rootObject(), "statusText");
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->property("text").toString().toStdString(), "Replies waiting to send");
  const QVariantList issues = popover.settingsController()->issues();
  ASSERT_EQ(issues.size(), 1);
  EXPECT_EQ(issues[0].toMap()["title"].toString().toStdString(), "2 replies waiting to send");
  EXPECT_EQ(issues[0].toMap()["note"].toString().toStdString(), ReplyOutbox::kPaused);
  EXPECT_NE(model.statusText().find("Replies paused until 3:05 PM"), std::string::npos)
      << model.statusText();
}

}  // namespace
}  // namespace pavisk::ui
