#pragma once

// What every offscreen test of the views shares: the one application object of
// the test program and the warnings Qt printed (QML errors, broken bindings,
// failed images), which the tests treat as failures.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ui/popover_view.hpp"

namespace pavisk::ui::qt_test {

inline std::vector<std::string>& qtWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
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

// Shows the window and gives it the keyboard, as opening the popover does.
inline void showActive(QQuickView& view) {
  view.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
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
