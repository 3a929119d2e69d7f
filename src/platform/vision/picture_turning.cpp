#include "platform/vision/picture_turning.hpp"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pavisk {

namespace {

struct TurnedPixFreer {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using TurnedPix = std::unique_ptr<Pix, TurnedPixFreer>;

// The grey level most of the picture's edge pixels have.
std::uint8_t edgeGrey(const Picture& picture) {
  std::array<std::size_t, 256> counts{};
  const auto at = [&](int x, int y) {
    return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
  };
  for (int x = 0; x < picture.width; ++x) {
    ++counts[at(x, 0)];
    ++counts[at(x, picture.height - 1)];
  }
  for (int y = 0; y < picture.height; ++y) {
    ++counts[at(0, y)];
    ++counts[at(picture.width - 1, y)];
  }
  return static_cast<std::uint8_t>(
      std::distance(counts.begin(), std::max_element(counts.begin(), counts.end())));
}

// Pixels darker than this grey level count as ink when the lines' angle is
// looked for.
constexpr int kInkGrey = 130;
// How clearly the lines must show their angle (leptonica's confidence: the
// best sweep's score over the level picture's).
constexpr float kLeastAngleConfidence = 3.0F;
// The angle is looked for in a copy at most about this wide and high, and
// in a copy halved again where it is at least twice this.
constexpr int kAngleCopySide = 1200;
constexpr int kLeastHalvedSide = 300;
// The widest angle looked for, either way.
constexpr float kWidestLevellingAngle = 12.0F;

}  // namespace

std::optional<double> levellingAngle(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0)
    return std::nullopt;
  // Every step-th pixel of every step-th row, ink or not.
  const int step =
      std::max(1, (std::max(picture.width, picture.height) + kAngleCopySide - 1) / kAngleCopySide);
  const int width = (picture.width + step - 1) / step;
  const int height = (picture.height + step - 1) / step;
  TurnedPix ink(pixCreate(width, height, 1));
  if (!ink)
    return std::nullopt;
  l_uint32* data = pixGetData(ink.get());
  const l_int32 wordsPerLine = pixGetWpl(ink.get());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row =
        picture.pixels.data() + static_cast<std::size_t>(y) * step * picture.width;
    l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = 0; x < width; ++x) {
      if (row[static_cast<std::size_t>(x) * step] < kInkGrey)
        SET_DATA_BIT(line, x);
    }
  }
  l_float32 angle = 0;
  l_float32 confidence = 0;
  // A sweep over twelve degrees either way in steps of one (on the copy
  // halved again when it is large), then a search to a hundredth.
  const l_int32 sweepReduction = std::max(width, height) >= 2 * kLeastHalvedSide ? 2 : 1;
  if (pixFindSkewSweepAndSearch(ink.get(), &angle, &confidence, sweepReduction, 1,
                                kWidestLevellingAngle, 1.0F, 0.01F) != 0 ||
      confidence < kLeastAngleConfidence)
    return std::nullopt;
  return angle;
}

Picture turnedPicture(const Picture& picture, double degrees) {
  if (picture.width <= 0 || picture.height <= 0)
    return picture;
  const double radians = degrees * M_PI / 180.0;
  // The canvas that holds the picture whichever way it is turned by the
  // angle, the picture in its middle.
  const double cosine = std::abs(std::cos(radians));
  const double sine = std::abs(std::sin(radians));
  const int width = static_cast<int>(std::ceil(picture.width * cosine + picture.height * sine));
  const int height = static_cast<int>(std::ceil(picture.width * sine + picture.height * cosine));
  const int left = (width - picture.width) / 2;
  const int top = (height - picture.height) / 2;
  const std::uint8_t fill = edgeGrey(picture);

  TurnedPix canvas(pixCreate(width, height, 8));
  if (!canvas)
    return picture;
  l_int32 canvasWidth = 0;
  l_int32 canvasHeight = 0;
  // Rows addressed byte by byte (leptonica keeps pixels in 32-bit words).
  l_uint8** rows = pixSetupByteProcessing(canvas.get(), &canvasWidth, &canvasHeight);
  if (rows == nullptr)
    return picture;
  for (int y = 0; y < height; ++y) {
    std::memset(rows[y], fill, static_cast<std::size_t>(width));
    if (y >= top && y < top + picture.height)
      std::memcpy(rows[y] + left,
                  picture.pixels.data() + static_cast<std::size_t>(y - top) * picture.width,
                  static_cast<std::size_t>(picture.width));
  }
  pixCleanupByteProcessing(canvas.get(), rows);

  const TurnedPix turned(
      pixRotateAMGray(canvas.get(), static_cast<l_float32>(radians), static_cast<l_uint8>(fill)));
  if (!turned)
    return picture;
  rows = pixSetupByteProcessing(turned.get(), &canvasWidth, &canvasHeight);
  if (rows == nullptr)
    return picture;
  Picture result{canvasWidth, canvasHeight, {}};
  result.pixels.resize(static_cast<std::size_t>(canvasWidth) *
                       static_cast<std::size_t>(canvasHeight));
  for (int y = 0; y < canvasHeight; ++y)
    std::memcpy(result.pixels.data() + static_cast<std::size_t>(y) * canvasWidth, rows[y],
                static_cast<std::size_t>(canvasWidth));
  pixCleanupByteProcessing(turned.get(), rows);
  return result;
}

}  // namespace pavisk
