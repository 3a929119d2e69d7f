#pragma once

// What every offscreen test of the views shares: the one application object of
// the test program and the warnings Qt printed (QML errors, broken bindings,
// failed images), which the tests treat as failures.

#include <QGuiApplication>
#include <QQuickItem>
#include <QString>
#include <string>
#include <vector>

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
  if (root->objectName() == name)
    return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, name))
      return found;
  }
  return nullptr;
}

}  // namespace pavisk::ui::qt_test
