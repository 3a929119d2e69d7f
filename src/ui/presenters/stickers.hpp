#pragma once

// The small tilted pictures of the popover and the section headers they sit
// in: which art a text names, how a sticker leans and grows under the
// pointer, and what a section header shows.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/presenters/entry_tabs.hpp"

namespace pavisk::ui {

inline constexpr std::array<StickerArt, 8> kAllStickerArts = {
    StickerArt::mascot,   StickerArt::apps,      StickerArt::bell,      StickerArt::bookmark,
    StickerArt::calendar, StickerArt::checklist, StickerArt::clipboard, StickerArt::note};

// The art whose name equals the text exactly (case-sensitive); absent otherwise.
std::optional<StickerArt> stickerArtFromRawValue(std::string_view raw);

// How a sticker is drawn: its rotation in degrees (negative turns
// anticlockwise) and its scale. Under the pointer it turns 8 degrees further
// anticlockwise and grows to 1.1.
struct StickerPose {
  double rotation = 0;
  double scale = 1;
  bool operator==(const StickerPose&) const = default;
};
StickerPose stickerPose(double tilt, bool hot);
// The hover that counts: the caller's when it gives one, else the sticker's own.
bool stickerHot(std::optional<bool> hovering, bool hoverSelf);

// The number after a section title: shown only from 1 up.
std::optional<std::string> sectionCount(std::optional<long long> count);

// The disclosure chevron's turn: a quarter turn clockwise (pointing down)
// while expanded.
inline double chevronRotation(bool expanded) {
  return expanded ? 90.0 : 0.0;
}

}  // namespace pavisk::ui
