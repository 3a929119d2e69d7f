#include "platform/vision/picture_kind.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pavisk {

namespace {

// A picture drawn by a program has at least this share of its pixels of the
// grey of the pixel beside them (looked at every kDrawnRowStep-th row).
constexpr double kLeastDrawnShare = 0.5;
constexpr int kDrawnRowStep = 4;

}  // namespace

bool drawnByAProgram(const Picture& picture) {
  std::size_t same = 0;
  std::size_t looked = 0;
  for (int y = 0; y < picture.height; y += kDrawnRowStep) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = 1; x < picture.width; ++x)
      same += row[x] == row[x - 1] ? 1 : 0;
    looked += static_cast<std::size_t>(std::max(0, picture.width - 1));
  }
  return looked > 0 && static_cast<double>(same) >= kLeastDrawnShare * static_cast<double>(looked);
}

}  // namespace pavisk
