/*
 * Reads the palette's window colour at construction and again on an application palette change,
 * and hands the popover controller a light or dark verdict through setDark.
 */
#include "ui/system_appearance.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "ui/popover_controller.hpp"
#include "ui/presenters/face_palette.hpp"

namespace pavisk::ui {

SystemAppearance::SystemAppearance(PopoverController& controller) : controller_(controller) {
  apply();
  if (QCoreApplication::instance())
    QCoreApplication::instance()->installEventFilter(this);
}

SystemAppearance::~SystemAppearance() {
  if (QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
}

bool SystemAppearance::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application sees the events of its other objects too, so both target and type
  // are checked.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
    apply();
  return QObject::eventFilter(watched, event);
}

void SystemAppearance::apply() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  controller_.setDark(appearanceIsDark(window.red(), window.green(), window.blue()));
}

}  // namespace pavisk::ui
