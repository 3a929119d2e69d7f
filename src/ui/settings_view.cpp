/*
 * Each function passes makeQmlView a view name, a QML resource address and the address of the
 * controller behind it, and hands the caller ownership of the resulting view.
 */
#include "ui/settings_view.hpp"

#include "ui/popover_view.hpp"

namespace pavisk::ui {

std::unique_ptr<QQuickView> makePopoverCardView(PopoverController& controller) {
  return makeQmlView("popover", "qrc:/quenbo/qml/PopoverCard.qml", &controller);
}

std::unique_ptr<QQuickView> makeSettingsWindowView(SettingsController& settings) {
  return makeQmlView("settings", "qrc:/quenbo/qml/SettingsWindow.qml", &settings);
}

std::unique_ptr<QQuickView> makeWalkthroughView(SettingsController& settings) {
  return makeQmlView("walkthrough", "qrc:/quenbo/qml/WalkthroughWindow.qml", &settings);
}

}  // namespace pavisk::ui
