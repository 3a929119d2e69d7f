/*
 * Drives a popover window, a settings window and a tray icon from one controller. In tray mode
 * open() stores where the click came from, and place() turns that into a position, again whenever
 * the visible window changes height. Losing the focus goes through close() and briefly blocks
 * toggle(). Tray updates are gathered by a zero timer, read into face_ and announced by
 * faceChanged(), after which trayIcon() paints the stored face.
 */
#include "ui/popover_shell.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "ui/popover_view.hpp"
#include "ui/settings_view.hpp"

namespace pavisk::ui {
namespace {

ScreenRect toRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// Gives no area for a null screen, which Qt returns as the primary screen when none is connected.
std::optional<ScreenArea> areaOf(const QScreen* screen) {
  if (!screen)
    return std::nullopt;
  return ScreenArea{toRect(screen->geometry()), toRect(screen->availableGeometry())};
}

}  // namespace

PopoverShell::PopoverShell(PopoverController& controller, std::function<TrayLabel()> readLabel,
                           bool trayMode, QObject* parent)
    : QObject(parent),
      controller_(controller),
      readLabel_(std::move(readLabel)),
      trayMode_(trayMode) {
  // When this stays null, no signal is connected, so place() and activeChanged() can use window_
  // unchecked; the public entry points test it themselves.
  window_ = makePopoverCardView(controller_);
  if (!window_)
    return;
  if (trayMode_) {
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    connect(window_.get(), &QWindow::activeChanged, this, &PopoverShell::activeChanged);
    connect(window_.get(), &QWindow::heightChanged, this, [this] {
      if (window_->isVisible())
        place();
    });
  } else {
    window_->setTitle("Quenbo");
  }
}

PopoverShell::~PopoverShell() = default;

void PopoverShell::open(std::optional<ScreenRect> icon, ScreenPoint pointer) {
  if (!window_)
    return;
  // Kept because the height handler calls place() later without arguments.
  icon_ = icon;
  pointer_ = pointer;
  if (trayMode_) {
    place();
  } else {
    controller_.setScreenSpace(screenSpace(areaOf(QGuiApplication::primaryScreen())));
  }
  window_->show();
  window_->requestActivate();
}

void PopoverShell::place() {
  std::vector<ScreenArea> screens;
  for (const QScreen* screen : QGuiApplication::screens())
    screens.push_back(*areaOf(screen));
  // The middle of the icon decides the screen: x 100 and width 25 give 112. An icon rectangle
  // without area counts as absent here, and the pointer decides instead.
  const ScreenPoint anchor =
      icon_ && icon_->width > 0 && icon_->height > 0
          ? ScreenPoint{icon_->x + icon_->width / 2, icon_->y + icon_->height / 2}
          : pointer_;
  const auto screen = screenAt(screens, anchor, areaOf(QGuiApplication::primaryScreen()));
  // Set before height() is read below, so a height change it causes at once is already counted.
  controller_.setScreenSpace(screenSpace(screen));
  if (!screen)
    return;
  const ScreenPoint at =
      popoverPlace(icon_, pointer_, screen->available, window_->width(), window_->height());
  window_->setPosition(at.x, at.y);
}

void PopoverShell::close() {
  if (!window_ || !window_->isVisible())
    return;
  window_->hide();
  emit closed();
}

void PopoverShell::toggle(std::optional<ScreenRect> icon, ScreenPoint pointer) {
  if (!window_)
    return;
  if (window_->isVisible()) {
    close();
    return;
  }
  // The focus loss has already hidden the window by the time such a click arrives, so isVisible()
  // alone would open it again.
  if (justHidden_)
    return;
  open(icon, pointer);
}

void PopoverShell::activeChanged() {
  // The signal comes on gaining the focus too, and hiding can also raise it; neither may start the
  // grace time.
  if (!window_->isVisible() || window_->isActive())
    return;
  close();
  justHidden_ = true;
  QTimer::singleShot(refocusGrace_, this, [this] { justHidden_ = false; });
}

void PopoverShell::scheduleTrayUpdate() {
  if (updateScheduled_)
    return;
  updateScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the read, so a change reported during it can schedule another update.
    updateScheduled_ = false;
    updateTray();
  });
}

void PopoverShell::updateTray() {
  // Reading the status report may wait for the alert service while Qt's
  // events go on; a change meanwhile reads it once more afterwards.
  if (updating_) {
    updateAgain_ = true;
    return;
  }
  updating_ = true;
  do {
    // Reset before reading: a nested call during readLabel_() sets it again and forces another
    // round, while resetting afterwards would lose that request.
    updateAgain_ = false;
    face_ = trayIconFace(readLabel_(), controller_.dark());
  } while (updateAgain_);
  updating_ = false;
  emit faceChanged();
}

QIcon PopoverShell::trayIcon() const {
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 64})
    icon.addPixmap(QPixmap::fromImage(trayImage(face_, side)));
  return icon;
}

QImage PopoverShell::trayImage(const TrayIconFace& face, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QString color = QString::fromStdString(face.color);
  // Without a count the symbol gets the whole square; a null symbol leaves the icon transparent.
  if (face.count.empty()) {
    const QImage symbol = symbolImage(QString::fromStdString(face.symbol), color, side);
    if (!symbol.isNull()) {
      QPainter painter(&image);
      painter.drawImage(0, 0, symbol);
    }
    return image;
  }
  // With a count: the symbol in the upper left, the count over the lower
  // right, as large as it fits.
  const int symbolSide = side * 5 / 8;
  const QImage symbol = symbolImage(QString::fromStdString(face.symbol), color, symbolSide);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (!symbol.isNull())
    painter.drawImage(0, 0, symbol);
  const QString count = QString::fromStdString(face.count);
  QFont font = painter.font();
  font.setBold(true);
  int pixels = side * 9 / 16;
  // Shrinks the font one pixel at a time until the count fits the width. At side 64 it starts from
  // 36; at side 7 it starts from 3, skips the loop and is raised to 4 below.
  for (; pixels > 4; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(count) <= side)
      break;
  }
  font.setPixelSize(std::max(pixels, 4));
  painter.setFont(font);
  painter.setPen(QColor(color));
  // The lower 9/16 of the square: at side 64 it starts at y 28 and is 36 high, overlapping the 40
  // pixel symbol.
  const QRect box(0, side - side * 9 / 16, side, side * 9 / 16);
  painter.drawText(box, Qt::AlignRight | Qt::AlignBottom, count);
  return image;
}

void PopoverShell::openSettingsWindow() {
  SettingsController& settings = *controller_.settingsController();
  // Made once and then reused; after a failed load the pointer stays null, so the next call tries
  // again.
  if (!settingsWindow_) {
    settingsWindow_ = makeSettingsWindowView(settings);
    if (!settingsWindow_)
      return;  // the errors are logged
    settingsWindow_->setTitle("Quenbo Settings");
  }
  // The page it puts on screen reads the database anew (the replies flag a
  // chat command changed, the messages that came in meanwhile).
  settings.pageShown();
  settingsWindow_->show();
  settingsWindow_->requestActivate();
}

}  // namespace pavisk::ui
