#include "ui/qt_main_loop.hpp"

#include <QCoreApplication>
#include <QEventLoop>

namespace pavisk::ui {

QtMainLoop::QtMainLoop(MainLoop& loop, QObject* parent) : QObject(parent), loop_(loop) {
  wakeNotifier_ = std::make_unique<QSocketNotifier>(loop.wakeDescriptor(), QSocketNotifier::Read);
  connect(wakeNotifier_.get(), &QSocketNotifier::activated, this, &QtMainLoop::wake);
  if (loop.signalDescriptor() >= 0) {
    signalNotifier_ =
        std::make_unique<QSocketNotifier>(loop.signalDescriptor(), QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &QtMainLoop::wake);
  }
  // Between two items of an await: handle Qt's events (the notifiers above
  // among them) until one arrives.
  loop.setWaiter([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
}

QtMainLoop::~QtMainLoop() {
  loop_.setWaiter(nullptr);
}

void QtMainLoop::wake() {
  loop_.takeWakeups();
  // Runs what is posted now; work that an item posts runs in this pass too.
  loop_.runUntil([this] { return loop_.idle(); });
  if (loop_.quitting())
    QCoreApplication::quit();
}

int QtMainLoop::run() {
  // Work posted before the notifiers existed has already made the wake
  // descriptor readable; a quit before run() ends it at once.
  if (!loop_.quitting())
    QCoreApplication::exec();
  // Qt's loop may also end on its own (the tray menu's quit): the main loop
  // ends with it, so that whoever still hands it work gets the fallback
  // instead of waiting for a loop that no longer runs.
  loop_.quit();
  return loop_.stopSignal();
}

}  // namespace pavisk::ui
