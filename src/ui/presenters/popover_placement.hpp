#pragma once

// Where the popover window opens: next to the tray icon on the side away
// from the panel, or under the pointer when the tray tells no icon place,
// always inside the screen's free area (without panels). Plain integers in
// the screen's pixels.

#include <cstddef>
#include <optional>
#include <vector>

namespace pavisk::ui {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool contains(ScreenPoint p) const {
    return p.x >= x && p.x < right() && p.y >= y && p.y < bottom();
  }
  bool operator==(const ScreenRect&) const = default;
};

// One screen: its whole frame and its free area.
struct ScreenArea {
  ScreenRect frame;
  ScreenRect available;
  bool operator==(const ScreenArea&) const = default;
};

// The space between the popover and the icon or the pointer.
inline constexpr int kPopoverGap = 4;

// The top-left corner of a window of `width` × `height` opened from the tray
// icon at `icon` (none or empty: from the pointer at `pointer`) on a screen
// whose free area is `available`.
ScreenPoint popoverPlace(std::optional<ScreenRect> icon, ScreenPoint pointer, ScreenRect available,
                         int width, int height);

// The screen that holds `point`: the first in order whose frame contains it,
// else `primary` (none when there is no screen at all).
std::optional<ScreenArea> screenAt(const std::vector<ScreenArea>& screens, ScreenPoint point,
                                   std::optional<ScreenArea> primary);

// The height the popover may take on that screen: its free height less 24,
// or 776 when no screen is known.
double screenSpace(const std::optional<ScreenArea>& screen);

}  // namespace pavisk::ui
