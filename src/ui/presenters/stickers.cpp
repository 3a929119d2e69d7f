/*
 * Small stateless rules that find an art by its name and work out a sticker's pose, its hover and
 * a section's count.
 */
#include "ui/presenters/stickers.hpp"

namespace pavisk::ui {

std::optional<StickerArt> stickerArtFromRawValue(std::string_view raw) {
  for (StickerArt art : kAllStickerArts) {
    if (rawValue(art) == raw)
      return art;
  }
  return std::nullopt;
}

StickerPose stickerPose(double tilt, bool hot) {
  // A tilt of 5 becomes -3 when hot.
  return hot ? StickerPose{tilt - 8, 1.1} : StickerPose{tilt, 1.0};
}

bool stickerHot(std::optional<bool> hovering, bool hoverSelf) {
  // A given false wins over the sticker's own hover.
  return hovering.value_or(hoverSelf);
}

std::optional<std::string> sectionCount(std::optional<long long> count) {
  if (!count || *count < 1)
    return std::nullopt;
  return std::to_string(*count);
}

}  // namespace pavisk::ui
