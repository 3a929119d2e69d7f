#include "ui/popover_shell.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>
#include <thread>

#include "qt_test_app.hpp"
#include "support/dates.hpp"
#include "support/eventually.hpp"
#include "support/items.hpp"
#include "ui/qt_main_loop.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;
using testing::newYork;
using testing::nyTime;

using qt_test::qtWarnings;
using qt_test::testApplication;

class Shell : public ::testing::Test {
 protected:
  Shell() : source(nyTime(2026, 12, 10, 9), newYork()) {
    testApplication();
    qtWarnings().clear();
    source.rows[EntryTab::reminders] = {{listedItem("r1", ItemKind::reminder, "Call Mom", "")}};
  }
  ~Shell() override {
    for (const std::string& warning : qt_test::warningsAtTheEnd())
      ADD_FAILURE() << "Qt warned: " << warning;
  }

  // Another window takes the focus.
  std::unique_ptr<QWindow> focusElsewhere() {
    auto other = std::make_unique<QWindow>();
    other->setGeometry(0, 300, 100, 100);
    other->show();
    other->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(other.get(), qt_test::kPatienceMs));
    return other;
  }

  TrayLabel label{"2", "exclamationmark.circle", LabelColor::red, "Status"};
  int reads = 0;
  std::function<TrayLabel()> readLabel = [this] {
    ++reads;
    return label;
  };
  FixedSource source;
};

TEST_F(Shell, TheTrayPopoverOpensFramelessByTheIconAndHidesWhenTheFocusGoes) {
  PopoverController controller(source);
  PopoverShell shell(controller, readLabel, true);
  ASSERT_TRUE(shell.ready());
  shell.setRefocusGrace(0);
  QQuickView* window = shell.window();
  EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
  QSignalSpy closed(&shell, &PopoverShell::closed);

  // An icon in the top right corner of the (offscreen) screen: the popover
  // opens below it, pushed left to stay on the screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const ScreenRect icon{screen.right() - 40, screen.top(), 24, 24};
  shell.toggle(icon, {100, 100});
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, qt_test::kPatienceMs));
  EXPECT_EQ(window->width(), 330);
  EXPECT_EQ(controller.property("screenSpace").toDouble(), screen.height() - 24);
  ASSERT_LE(window->height(), screen.height() - 28);
  EXPECT_EQ(window->position(), QPoint(screen.x() + screen.width() - 330, screen.top() + 28));

  auto other = focusElsewhere();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, qt_test::kPatienceMs));
  EXPECT_EQ(closed.count(), 1);
  // The click on the icon that took the focus away does not open it again.
  shell.toggle(icon, {100, 100});
  EXPECT_FALSE(window->isVisible());

  // Once that moment passed, a click without an icon place opens it under
  // the pointer; a second click closes it.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        shell.toggle(std::nullopt, {300, 20});
        return window->isVisible();
      },
      qt_test::kPatienceMs));
  EXPECT_EQ(window->position(), QPoint(135, 24));
  shell.toggle(std::nullopt, {300, 20});
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed.count(), 2);
}

TEST_F(Shell, WithoutATrayThePopoverIsAnOrdinaryWindowThatStays) {
  PopoverController controller(source);
  PopoverShell shell(controller, readLabel, false);
  ASSERT_TRUE(shell.ready());
  QQuickView* window = shell.window();
  shell.open(std::nullopt, {});
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, qt_test::kPatienceMs));
  EXPECT_FALSE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->title(), "Quenbo");
  EXPECT_EQ(window->width(), 330);
  auto other = focusElsewhere();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
}

TEST_F(Shell, TheSettingsWindowOpensOnceOnTheSharedTab) {
  PopoverController controller(source);
  PopoverShell shell(controller, readLabel, true);
  ASSERT_TRUE(shell.ready());
  controller.settingsController()->setTab("lists");
  shell.openSettingsWindow();
  QQuickView* window = shell.settingsWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, qt_test::kPatienceMs));
  EXPECT_EQ(window->title(), "Quenbo Settings");
  EXPECT_EQ(window->size(), QSize(440, 520));
  // It shows the popover's own settings, so both keep one tab.
  EXPECT_EQ(window->rootContext()->contextProperty("settings").value<QObject*>(),
            controller.settingsController());
  // A second call brings the same window forward.
  shell.openSettingsWindow();
  EXPECT_EQ(shell.settingsWindow(), window);
}

TEST_F(Shell, TheTrayFaceIsReadOncePerTurnAndAgainWhenTheLabelChangedWhileReading) {
  PopoverController controller(source);
  PopoverShell shell(controller, readLabel, true);
  QSignalSpy changed(&shell, &PopoverShell::faceChanged);
  shell.scheduleTrayUpdate();
  shell.scheduleTrayUpdate();
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, qt_test::kPatienceMs));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(shell.face().count, "2");
  EXPECT_EQ(shell.face().color, "#ff3b30");
  EXPECT_EQ(shell.face().toolTip, "Status");

  // Reading waits for the alert service while events go on: the update that
  // a change meanwhile scheduled runs inside the first read, and the face
  // ends with what the model says after the change.
  int calls = 0;
  PopoverShell* self = nullptr;
  PopoverShell nested(
      controller,
      [&]() -> TrayLabel {
        ++calls;
        if (calls == 1) {
          const TrayLabel before = label;
          label = {"", "pause.circle", LabelColor::orange, "Listener: stopped"};
          self->updateTray();
          return before;
        }
        return label;
      },
      true);
  self = &nested;
  QSignalSpy nestedChanged(&nested, &PopoverShell::faceChanged);
  nested.updateTray();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(nested.face().symbol, "pause.circle");
  EXPECT_EQ(nested.face().count, "");
  EXPECT_EQ(nested.face().color, "#ff9500");
  EXPECT_EQ(nestedChanged.count(), 1);
}

// Every fully painted pixel of the icon has the face's colour, and something
// is painted.
void expectPaintedIn(const QImage& image, QColor color) {
  const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      const QColor pixel = plain.pixelColor(x, y);
      if (pixel.alpha() == 255) {
        ++opaque;
        ASSERT_EQ(pixel.rgb(), color.rgb()) << x << "," << y;
      }
    }
  }
  EXPECT_GT(opaque, 10);
}

TEST_F(Shell, TheIconIsDrawnInTheLabelsColourWithItsCount) {
  const TrayIconFace red{"exclamationmark.circle", "#ff3b30", true, "", ""};
  const QImage symbolOnly = PopoverShell::trayImage(red, 64);
  ASSERT_EQ(symbolOnly.size(), QSize(64, 64));
  expectPaintedIn(symbolOnly, QColor("#ff3b30"));

  TrayIconFace counted = red;
  counted.count = "3";
  const QImage withCount = PopoverShell::trayImage(counted, 64);
  expectPaintedIn(withCount, QColor("#ff3b30"));
  EXPECT_NE(withCount, symbolOnly);
  // The count sits in the lower right, where the symbol alone leaves room.
  const QImage plain = withCount.convertToFormat(QImage::Format_ARGB32);
  int lowerRight = 0;
  for (int y = 40; y < 64; ++y) {
    for (int x = 40; x < 64; ++x)
      lowerRight += plain.pixelColor(x, y).alpha() > 0;
  }
  EXPECT_GT(lowerRight, 10);

  // A long count still fits; an unknown symbol leaves the count alone.
  const TrayIconFace many{"no.such.symbol", "#1c1c1e", false, "1250", ""};
  const QImage long4 = PopoverShell::trayImage(many, 22);
  expectPaintedIn(long4, QColor("#1c1c1e"));
  EXPECT_TRUE(PopoverShell::trayImage({"pause.circle", "#ff9500", true, "", ""}, 16).size() ==
              QSize(16, 16));
}

TEST_F(Shell, TheMainLoopRunsInQtsLoopAndAnAwaitKeepsBothGoing) {
  MainLoop loop;
  QtMainLoop driver(loop);
  const auto gui = std::this_thread::get_id();
  std::promise<void> posted, timer;
  std::thread::id ranOn;
  int awaited = 0;
  loop.post([&] {
    // The future is ready only once both a posted item and a Qt timer ran,
    // which they can only do while the await waits.
    QTimer::singleShot(0, [&] { timer.set_value(); });
    std::thread poster([&] {
      loop.post([&] {
        ranOn = std::this_thread::get_id();
        posted.set_value();
      });
    });
    std::promise<int> result;
    std::thread worker([&] {
      const bool both =
          posted.get_future().wait_for(testing::kPatience) == std::future_status::ready &&
          timer.get_future().wait_for(testing::kPatience) == std::future_status::ready;
      result.set_value(both ? 7 : -1);
    });
    awaited = loop.await(result.get_future());
    poster.join();
    worker.join();
    loop.quit();
  });
  EXPECT_EQ(driver.run(), 0);
  EXPECT_EQ(awaited, 7);
  EXPECT_EQ(ranOn, gui);

  // quit() from another thread ends the run.
  MainLoop second;
  QtMainLoop secondDriver(second);
  std::thread quitter([&] { second.quit(); });
  EXPECT_EQ(secondDriver.run(), 0);
  quitter.join();
}

// Quitting Qt's loop directly (the tray menu's "Quit Quenbo") ends the main
// loop too: work another thread hands it afterwards gets its fallback instead
// of waiting for a loop that will never run again.
TEST_F(Shell, QuittingQtsLoopEndsTheMainLoopForCallsStillToCome) {
  MainLoop loop;
  QtMainLoop driver(loop);
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  EXPECT_EQ(driver.run(), 0);
  EXPECT_TRUE(loop.quitting());
  auto late = std::async(std::launch::async, [&] { return loop.call<int>([] { return 1; }, -1); });
  ASSERT_EQ(late.wait_for(testing::kPatience), std::future_status::ready);
  EXPECT_EQ(late.get(), -1);
}

}  // namespace
}  // namespace pavisk::ui
