#pragma once

// Windows over the settings controller: the popover card (main face or
// walkthrough in front, settings face behind) and the Settings window.

#include <QQuickView>
#include <memory>

#include "ui/popover_controller.hpp"
#include "ui/settings_controller.hpp"

namespace pavisk::ui {

// The popover card, 330 wide and as high as the controller says. Null (with
// the errors logged) when it failed to load.
std::unique_ptr<QQuickView> makePopoverCardView(PopoverController& controller);

// The Settings window's content, 440 by 520. Null when it failed to load.
std::unique_ptr<QQuickView> makeSettingsWindowView(SettingsController& settings);

// The walkthrough alone, 330 by 560. Null when it failed to load.
std::unique_ptr<QQuickView> makeWalkthroughView(SettingsController& settings);

}  // namespace pavisk::ui
