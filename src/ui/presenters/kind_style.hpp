#pragma once

// One symbol and one colour per kind of entry, used by every view of the
// popover that shows a kind.

#include <string_view>

#include "model/item_kind.hpp"

namespace pavisk::ui {

// The named colours the popover uses; each has a light and a dark value.
enum class Tint { accent, red, orange, yellow, green, blue, purple };

std::string_view symbol(ItemKind kind);
Tint tint(ItemKind kind);
// "#rrggbb" of a colour in the light or the dark appearance.
std::string_view colorHex(Tint tint, bool dark);

}  // namespace pavisk::ui
