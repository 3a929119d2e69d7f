// quenbo-popover: the application with a display. The same start-up as
// quenbo (the same options), with the model's main loop driven by Qt's event
// loop, the tray icon showing the model's label and the popover opening from
// it; without a system tray the popover is an ordinary window. SIGTERM and
// SIGINT stop it cleanly.

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_log.hpp"
#include "app/launch.hpp"
#include "app/main_loop.hpp"
#include "support/standard_streams.hpp"
#include "ui/popover_controller.hpp"
#include "ui/popover_shell.hpp"
#include "ui/popover_source.hpp"
#include "ui/presenters/display_platform.hpp"
#include "ui/qt_main_loop.hpp"
#include "ui/settings_controller.hpp"
#include "ui/system_appearance.hpp"

int main(int argc, char** argv) {
  // Before anything is opened, as in quenbo: started from the desktop entry,
  // a standard stream may be closed.
  pavisk::openClosedStandardStreams();
  const std::vector<std::string> arguments(argv, argv + argc);
  const pavisk::ParsedCommandLine parsed = pavisk::parseCommandLine("quenbo-popover", arguments);
  if (parsed.exitStatus)
    return *parsed.exitStatus;

  pavisk::MainLoop loop;
  // Before any thread starts (Qt's included), so that every thread leaves
  // the signals to the loop.
  if (!loop.stopOnSignals()) {
    std::fprintf(stderr,
                 "quenbo-popover: SIGTERM and SIGINT cannot be watched; stop it with SIGKILL\n");
  }

  pavisk::LaunchOptions options = parsed.options;
  options.popover = true;
  pavisk::Launched launched = pavisk::launchApplication("quenbo-popover", options, loop);
  if (launched.exitStatus)
    return *launched.exitStatus;
  std::shared_ptr<pavisk::AppModel> model = launched.model;

  const auto platforms =
      pavisk::ui::platformsToTry([](const char* name) { return std::getenv(name); });
  if (platforms)
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platforms));
  // Kept to the end of the process: Qt Quick's pixmap cache and the scene
  // graph's textures outlive the views and are released with the process.
  static QApplication* app = new QApplication(argc, argv);
  QApplication& application = *app;
  if (platforms && QGuiApplication::platformName() == pavisk::ui::kNoDisplayPlatform) {
    // No display could be opened: the program goes on without windows.
    pavisk::AppLog::app().notice(
        "the display cannot be opened; running without the tray icon and the popover");
    // Before the loop runs the start: no Settings take the handle here.
    model->setSettingsWindow(false);
    pavisk::ui::QtMainLoop qtLoop(loop);
    qtLoop.run();
    pavisk::finishApplication(model);
    launched.model.reset();
    return 0;
  }
  {
    application.setApplicationName("Quenbo");
    pavisk::ui::QtMainLoop qtLoop(loop);

    pavisk::ui::AppModelSource source(*model);
    pavisk::ui::PopoverController controller(source);
    pavisk::ui::SystemAppearance appearance(controller);

    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    application.setQuitOnLastWindowClosed(!trayAvailable);
    std::weak_ptr<pavisk::AppModel> weak = model;
    pavisk::ui::PopoverShell shell(
        controller,
        [weak]() -> pavisk::ui::TrayLabel {
          auto m = weak.lock();
          if (!m)
            return {};
          return {m->label(), m->labelSymbol(), m->labelColor(), m->statusText()};
        },
        trayAvailable);
    std::unique_ptr<QMenu> trayMenu;  // outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> tray;
    if (!shell.ready()) {
      // The errors are above; the program itself goes on.
      pavisk::AppLog::app().notice("the popover cannot be drawn; running without it");
      model->setSettingsWindow(false);
    } else {
      // The popover starts on its front face each time it opens.
      QObject::connect(&shell, &pavisk::ui::PopoverShell::closed, &controller,
                       [&controller] { controller.settingsController()->popoverClosed(); });
      // Every change of the model redraws the popover's lists and the tray
      // icon, once per turn of the event loop.
      auto reloadScheduled = std::make_shared<bool>(false);
      QPointer<pavisk::ui::PopoverController> guard(&controller);
      QPointer<pavisk::ui::PopoverShell> shellGuard(&shell);
      model->registrar.observe(
          [guard, shellGuard, reloadScheduled, trayAvailable](std::string_view) {
            if (shellGuard && trayAvailable)
              shellGuard->scheduleTrayUpdate();
            if (!guard || *reloadScheduled)
              return;
            *reloadScheduled = true;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, reloadScheduled] {
                  *reloadScheduled = false;
                  if (guard)
                    guard->reload();
                },
                Qt::QueuedConnection);
          });
      if (trayAvailable) {
        tray = std::make_unique<QSystemTrayIcon>();
        // The icon's own menu reaches the Settings window and quits.
        trayMenu = std::make_unique<QMenu>();
        QObject::connect(trayMenu->addAction("Settings…"), &QAction::triggered, &shell,
                         [&shell] { shell.openSettingsWindow(); });
        QObject::connect(trayMenu->addAction("Quit Quenbo"), &QAction::triggered, &application,
                         &QCoreApplication::quit);
        tray->setContextMenu(trayMenu.get());
        QObject::connect(&shell, &pavisk::ui::PopoverShell::faceChanged, tray.get(),
                         [&shell, &tray] {
                           tray->setIcon(shell.trayIcon());
                           tray->setToolTip(QString::fromStdString(shell.face().toolTip));
                           tray->show();
                         });
        QObject::connect(tray.get(), &QSystemTrayIcon::activated, &shell,
                         [&shell, &tray](QSystemTrayIcon::ActivationReason reason) {
                           if (reason != QSystemTrayIcon::Trigger)
                             return;
                           std::optional<pavisk::ui::ScreenRect> icon;
                           const QRect geometry = tray->geometry();
                           if (!geometry.isEmpty())
                             icon = pavisk::ui::ScreenRect{geometry.x(), geometry.y(),
                                                           geometry.width(), geometry.height()};
                           const QPoint pointer = QCursor::pos();
                           shell.toggle(icon, {pointer.x(), pointer.y()});
                         });
        shell.scheduleTrayUpdate();
      } else {
        pavisk::AppLog::app().notice("no system tray here; the popover opens as a window");
        shell.open(std::nullopt, {});
      }
    }
    // A stop signal ends the program as cleanly as quitting does.
    qtLoop.run();
  }
  pavisk::finishApplication(model);
  launched.model.reset();
  return 0;
}
