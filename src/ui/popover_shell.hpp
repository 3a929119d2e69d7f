#pragma once

// The popover program's shell around the popover face: what the tray icon
// shows (the model's label, its count, symbol and colour drawn into one icon,
// and the status report as tooltip) and the popover window, which a click on
// the icon opens: frameless, 330 wide, placed by the tray icon (or under the
// pointer when the tray tells no place), kept on the screen and hidden when
// it loses the focus. Without a system tray the popover is an ordinary
// window, shown at start. The program puts the face on its QSystemTrayIcon.

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <functional>
#include <memory>
#include <optional>

#include "ui/popover_controller.hpp"
#include "ui/presenters/popover_placement.hpp"
#include "ui/presenters/tray_icon.hpp"

namespace pavisk::ui {

class PopoverShell : public QObject {
  Q_OBJECT

 public:
  // `readLabel` reads the model's label and status report (it may wait for
  // the alert service while Qt's events go on). `trayMode`: a system tray
  // shows the icon; otherwise the popover is an ordinary window.
  PopoverShell(PopoverController& controller, std::function<TrayLabel()> readLabel, bool trayMode,
               QObject* parent = nullptr);
  ~PopoverShell() override;

  // False when the face failed to load (the errors are logged).
  bool ready() const { return window_ != nullptr; }
  QQuickView* window() const { return window_.get(); }
  bool trayMode() const { return trayMode_; }

  // Shows the window: in tray mode at the place next to `icon` (or under
  // `pointer`), as an ordinary window otherwise.
  void open(std::optional<ScreenRect> icon, ScreenPoint pointer);
  // Hides the window and reports closed().
  void close();
  // Shows the Settings window (made on first use), in front, on the tab last
  // chosen there or on the popover's settings face.
  void openSettingsWindow();
  QQuickView* settingsWindow() const { return settingsWindow_.get(); }
  // A click on the tray icon at `icon` (none when the tray tells no place)
  // with the pointer at `pointer`: opens the popover, or closes it when open.
  void toggle(std::optional<ScreenRect> icon, ScreenPoint pointer);

  // The label changed: the icon and tooltip are read again soon, once for
  // any number of calls.
  void scheduleTrayUpdate();
  // Reads the label now and redraws the icon.
  void updateTray();
  const TrayIconFace& face() const { return face_; }
  // How long after hiding on focus loss a click on the icon is taken for the
  // click that took the focus away, and ignored.
  void setRefocusGrace(int milliseconds) { refocusGrace_ = milliseconds; }
  // The icon of the current face, in the sizes panels use.
  QIcon trayIcon() const;

  // The icon `face` describes, `side` pixels square.
  static QImage trayImage(const TrayIconFace& face, int side);

 signals:
  // The face was read again (it may be unchanged).
  void faceChanged();
  // The popover window was hidden (closed, or the focus went elsewhere).
  void closed();

 private:
  void place();
  void activeChanged();

  PopoverController& controller_;
  std::function<TrayLabel()> readLabel_;
  bool trayMode_;
  std::unique_ptr<QQuickView> window_;
  std::unique_ptr<QQuickView> settingsWindow_;
  TrayIconFace face_;
  bool updateScheduled_ = false;
  bool updating_ = false;
  bool updateAgain_ = false;
  // Where the popover was last opened from, to place it again as it grows.
  std::optional<ScreenRect> icon_;
  ScreenPoint pointer_;
  // Set while the popover has just hidden on focus loss: the click on the
  // tray icon that took the focus then does not open it again.
  bool justHidden_ = false;
  int refocusGrace_ = 300;
};

}  // namespace pavisk::ui
