#pragma once

// What every offscreen test of the views shares: the one application object of
// the test program and the warnings Qt printed (QML errors, broken bindings,
// failed images), which the tests treat as failures.

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QTest>
#include <QVariantAnimation>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "ui/popover_view.hpp"

namespace pavisk::ui::qt_test {

// Qt's own waits give up after five seconds unless told otherwise: these
// wait as long as every other wait of the tests (support/eventually.hpp).
inline constexpr int kPatienceMs =
    static_cast<int>(std::chrono::milliseconds(testing::kPatience).count());

inline std::vector<std::string>& qtWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

// The warnings Qt printed during a test, read at its end once what its views
// let go (the rows a list dropped, a closed view's rows) is deleted: a timer
// of theirs, such as a tooltip's delay, must not run out later, during the
// next test on a slow machine, with no window left to show in.
inline const std::vector<std::string>& warningsAtTheEnd() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return qtWarnings();
}

// Made by whichever test asks first; never destroyed, as Qt's own clean-up at
// exit expects the application to outlive the program's static objects.
inline QGuiApplication& testApplication() {
  static int argc = 1;
  static char name[] = "tests_ui";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* application = [] {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings().push_back(text.toStdString());
    });
    return new QGuiApplication(argc, argv);
  }();
  return *application;
}

// An item of a drawn view by its object name (delegates are found through the
// visual tree, not the object tree).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
  return findItemNamed(root, name);
}

// The same among the items shown: hidden items and what they hold are passed
// over (the entry list keeps the bodies of other tabs, hidden, above its rows).
inline QQuickItem* findShownItem(QQuickItem* root, const QString& name) {
  if (!root->isVisible())
    return nullptr;
  if (root->objectName() == name)
    return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findShownItem(child, name))
      return found;
  }
  return nullptr;
}

// Scrolls `list` (a Flickable) as a user would to bring `item` into view,
// just below its top, as far as its content goes. The content starts at the
// list's origin, which is above 0 where a list view has a header.
inline void scrollIntoView(QQuickItem* list, QQuickItem* item) {
  auto* content = list->property("contentItem").value<QQuickItem*>();
  const double top = item->mapToItem(content, QPointF(0, 0)).y();
  const double origin = list->property("originY").toDouble();
  const double last =
      std::max(origin, origin + list->property("contentHeight").toDouble() - list->height());
  list->setProperty("contentY", std::clamp(top - 20, origin, last));
}

// Draws the view now: a list view applies changes of its rows when it is
// next drawn, and deletes the rows it let go when the event loop comes round.
inline void drawNow(QQuickView& view) {
  view.grabWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The entry of that name of the menu just opened, where the window draws
// it; null when it does not show. A menu is placed (moved to fit in the
// window, sized to its entries) when the window next draws, which may or may
// not have happened by the time the entry shows: the window draws first, so
// that a click goes where the entry is.
inline QQuickItem* placedMenuEntry(QQuickView& view, const QString& name) {
  QQuickItem* entry = nullptr;
  const bool shows = QTest::qWaitFor(
      [&] {
        entry = findItem(view.contentItem(), name);
        return entry && entry->isVisible();
      },
      kPatienceMs);
  if (!shows)
    return nullptr;
  view.grabWindow();
  return entry;
}

// The views' animation time, moved only by the test: while one lives, every
// animation (Qt Quick's springs and fades included) advances by the steps the
// test takes and by nothing else, however busy the machine, so a test reads
// a motion's values on its way as surely as where it ends.
//
// Qt stops its animation driver whenever nothing but pauses runs (a scroll
// bar waiting to fade), and sets the driver's time anew from the wall clock
// when it starts it again: an animation begun then would leap by the wall
// time that passed meanwhile. An endless animation of its own keeps the
// driver running while the time lives, so that its time only moves by steps.
class ManualAnimationTime : public QAnimationDriver {
 public:
  ManualAnimationTime() {
    install();
    keepRunning_.setStartValue(0.0);
    keepRunning_.setEndValue(1.0);
    keepRunning_.setDuration(1000);
    keepRunning_.setLoopCount(-1);
    keepRunning_.start();
    step(0);
  }
  // Hands the animations back to the wall clock, the driver stopped first
  // unless something else still runs.
  ~ManualAnimationTime() override {
    keepRunning_.stop();
    step(0);
    uninstall();
  }
  ManualAnimationTime(const ManualAnimationTime&) = delete;
  ManualAnimationTime& operator=(const ManualAnimationTime&) = delete;

  // Moves the time on by `frames` frames of 16 ms, one at a time. An
  // animation just begun joins the running ones through queued calls, which
  // are delivered first.
  void step(int frames = 1) {
    for (int i = 0; i <= frames; ++i) {
      for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
      if (i == frames)
        break;
      now_ += 16;
      advance();
    }
  }
  qint64 elapsed() const override { return now_ - startedAt_; }

 protected:
  void start() override {
    startedAt_ = now_;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
  qint64 startedAt_ = 0;
  QVariantAnimation keepRunning_;
};

// Shows the window and gives it the keyboard, as opening the popover does.
inline void showActive(QQuickView& view) {
  view.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&view, kPatienceMs));
  view.requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&view, kPatienceMs));
}

// The main face over `controller`, shown with the keyboard; null when it
// failed to load.
inline std::unique_ptr<QQuickView> shownPopover(PopoverController& controller) {
  auto view = makePopoverView(controller);
  if (view)
    showActive(*view);
  return view;
}

// Every drawn text item (Text, and the labels of controls) whose text
// contains `marker`.
inline void textsContaining(QQuickItem* root, const QString& marker,
                            std::vector<QQuickItem*>& out) {
  if (root->inherits("QQuickText") && root->property("text").toString().contains(marker))
    out.push_back(root);
  for (QQuickItem* child : root->childItems())
    textsContaining(child, marker, out);
}

// How a text item draws its text: as plain text, as wide as its characters
// are in its font (markup drawn as markup, an image or a heading, is not).
struct DrawnText {
  bool plain = false;
  bool asWideAsItsCharacters = false;
};
inline DrawnText drawn(QQuickItem* text) {
  const QString shown = text->property("text").toString();
  const QFont font = text->property("font").value<QFont>();
  const double natural = QFontMetricsF(font).horizontalAdvance(shown);
  const double width = text->property("implicitWidth").toDouble();
  return {text->property("textFormat").toInt() == 0,  // Text.PlainText
          std::abs(width - natural) < 2};
}

}  // namespace pavisk::ui::qt_test
