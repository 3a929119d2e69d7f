#include "ui/presenters/popover_placement.hpp"

#include <algorithm>

namespace pavisk::ui {
namespace {

// Keeps [start, start + size) inside [low, high); a window larger than the
// room starts at its beginning.
int clampInto(int start, int size, int low, int high) {
  return std::max(low, std::min(start, high - size));
}

}  // namespace

ScreenPoint popoverPlace(std::optional<ScreenRect> icon, ScreenPoint pointer, ScreenRect available,
                         int width, int height) {
  ScreenPoint place;
  if (icon && icon->width > 0 && icon->height > 0) {
    // The panel lies on the screen edge nearest the icon (the icon sits
    // outside the free area, so a distance may be negative); the window
    // opens on the far side of the icon.
    const int toTop = icon->y - available.y;
    const int toBottom = available.bottom() - icon->bottom();
    const int toLeft = icon->x - available.x;
    const int toRight = available.right() - icon->right();
    const int nearest = std::min({toTop, toBottom, toLeft, toRight});
    const int centreX = icon->x + icon->width / 2;
    if (nearest == toTop) {
      place = {centreX - width / 2, icon->bottom() + kPopoverGap};
    } else if (nearest == toBottom) {
      place = {centreX - width / 2, icon->y - kPopoverGap - height};
    } else if (nearest == toLeft) {
      place = {icon->right() + kPopoverGap, icon->y};
    } else {
      place = {icon->x - kPopoverGap - width, icon->y};
    }
  } else {
    place = {pointer.x - width / 2, pointer.y + kPopoverGap};
    if (place.y + height > available.bottom())
      place.y = pointer.y - kPopoverGap - height;
  }
  place.x = clampInto(place.x, width, available.x, available.right());
  place.y = clampInto(place.y, height, available.y, available.bottom());
  return place;
}

std::optional<ScreenArea> screenAt(const std::vector<ScreenArea>& screens, ScreenPoint point,
                                   std::optional<ScreenArea> primary) {
  for (const ScreenArea& screen : screens) {
    if (screen.frame.contains(point))
      return screen;
  }
  return primary;
}

double screenSpace(const std::optional<ScreenArea>& screen) {
  if (!screen)
    return 776;
  return screen->available.height - 24;
}

}  // namespace pavisk::ui
