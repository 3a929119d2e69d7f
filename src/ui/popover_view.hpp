#pragma once

// Builds the popover's window over a controller: the QML face from the
// resources, the controller in its context and the symbol images.

#include <QImage>
#include <QQuickView>
#include <memory>

#include "ui/popover_controller.hpp"

namespace pavisk::ui {

// A window showing the main face, 330 wide and as high as the controller says.
// Null (with the errors logged) when the face failed to load.
std::unique_ptr<QQuickView> makePopoverView(PopoverController& controller);

// A window showing the QML file at `url` of the resources, with `object` in
// its context as `name` and the symbol images; null (with the errors logged)
// when the file failed to load.
std::unique_ptr<QQuickView> makeQmlView(const char* name, const QString& url, QObject* object);

// An item of a drawn view by its object name, searched through the visual
// tree (where a list's delegates are found); null when there is none.
QQuickItem* findItemNamed(QQuickItem* root, const QString& name);

// A symbol of the resources drawn in a colour, `size` pixels square; a null
// image for an unknown symbol.
QImage symbolImage(const QString& symbol, const QString& hexColor, int size);

// The soft shadow a sticker casts: the shape of its artwork in black at 0.12,
// 1 point lower than the artwork and blurred over 1.5 points. The picture is a
// square `side` pixels wide that covers the sticker's `points` square and
// `margin` points around it (room for the blur), the sticker centred in it;
// a null image for an unknown artwork or a size out of reason.
QImage stickerShadowImage(const QString& art, double points, double margin, int side);

}  // namespace pavisk::ui
