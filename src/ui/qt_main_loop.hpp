#pragma once

// Drives the application's MainLoop from Qt's event loop on the GUI thread:
// posted work runs when the loop's wake descriptor turns readable, a stop
// signal or quit() ends QCoreApplication::exec(), and an await of the model
// waits in Qt's event loop, so that the windows keep being drawn and used
// meanwhile.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "app/main_loop.hpp"

namespace pavisk::ui {

class QtMainLoop : public QObject {
  Q_OBJECT

 public:
  // Needs the application object; call after loop.stopOnSignals() when the
  // signals are to stop it.
  explicit QtMainLoop(MainLoop& loop, QObject* parent = nullptr);
  ~QtMainLoop() override;

  // Runs Qt's event loop until the main loop quits or a stop signal arrives;
  // returns the signal's number, or 0.
  int run();

 private:
  void wake();

  MainLoop& loop_;
  std::unique_ptr<QSocketNotifier> wakeNotifier_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
};

}  // namespace pavisk::ui
