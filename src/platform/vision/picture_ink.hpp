#pragma once

// What the finders of a picture's text share: ink is what is darker than
// the paper around it, the paper the lightest grey near each pixel. Holds
// the contrast that makes ink, the lightest (or darkest) grey around each
// pixel, the black and white pictures of ink leptonica measures, and the
// middle of a set of heights. The blocks of text are found in
// text_blocks.hpp, their angle measured in text_angle.hpp, and the parts a
// photo is read in made in text_areas.hpp.

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

struct InkPixFreer {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using InkPix = std::unique_ptr<Pix, InkPixFreer>;
struct InkBoxesFreer {
  void operator()(Boxa* boxes) const { boxaDestroy(&boxes); }
};
using InkBoxes = std::unique_ptr<Boxa, InkBoxesFreer>;

// Ink is what is darker by kInkContrast or more than the paper around it:
// the lightest grey within a square of kPaperSquare pixels of the copy,
// wider than a letter's strokes. So a letter's strokes are ink, and a dark
// table around a sheet, or the sheet's shadow, is not.
constexpr int kInkContrast = 40;
constexpr int kPaperSquare = 9;

// The lightest grey within `radius` pixels of each pixel, along its row
// and then along its column (`Lightest`), or the darkest (the picture's
// edge pixels stand for what lies beyond them). The extreme over the
// 2 radius + 1 pixels is taken over two, four, eight… pixels in turn, each
// pass a loop the compiler runs many pixels at a time.
template <bool Lightest>
inline Picture squareExtremeOf(const Picture& picture, int radius) {
  const auto extreme = [](std::uint8_t a, std::uint8_t b) {
    if constexpr (Lightest)
      return std::max(a, b);
    else
      return std::min(a, b);
  };
  const std::size_t width = static_cast<std::size_t>(picture.width);
  const std::size_t reach = 2 * static_cast<std::size_t>(radius) + 1;
  // The extreme over `reach` values of `values` (from `count` + reach - 1
  // of them), written over their first `count`; `stride` apart.
  const auto extremes = [&](std::uint8_t* values, std::size_t count, std::size_t stride) {
    std::size_t span = 1;
    for (; 2 * span <= reach; span *= 2) {
      const std::size_t length = (count + reach - 2 * span) * stride;
      const std::uint8_t* ahead = values + span * stride;
      for (std::size_t i = 0; i < length; ++i)
        values[i] = extreme(values[i], ahead[i]);
    }
    if (span < reach) {
      const std::uint8_t* ahead = values + (reach - span) * stride;
      for (std::size_t i = 0; i < count * stride; ++i)
        values[i] = extreme(values[i], ahead[i]);
    }
  };
  Picture result = picture;
  std::vector<std::uint8_t> padded(width + reach - 1);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + y * width;
    std::fill(padded.begin(), padded.begin() + radius, row[0]);
    std::copy(row, row + width, padded.begin() + radius);
    std::fill(padded.end() - radius, padded.end(), row[width - 1]);
    extremes(padded.data(), width, 1);
    std::copy(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(width),
              result.pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
  }
  std::vector<std::uint8_t> rows((picture.height + reach - 1) * width);
  for (std::size_t p = 0; p < picture.height + reach - 1; ++p) {
    const int y = std::clamp(static_cast<int>(p) - radius, 0, picture.height - 1);
    std::copy(result.pixels.begin() + static_cast<std::ptrdiff_t>(y * width),
              result.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * width),
              rows.begin() + static_cast<std::ptrdiff_t>(p * width));
  }
  extremes(rows.data(), static_cast<std::size_t>(picture.height), width);
  std::copy(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(result.pixels.size()),
            result.pixels.begin());
  return result;
}

// Sets the bits of a line of a black and white picture whose pixels are
// ink: `ink(x)` for x from 0 to width - 1.
template <typename IsInk>
inline void setInkBits(l_uint32* line, int width, const IsInk& ink) {
  for (int word = 0; word * 32 < width; ++word) {
    l_uint32 bits = 0;
    const int end = std::min(32, width - word * 32);
    for (int bit = 0; bit < end; ++bit)
      bits |= static_cast<l_uint32>(ink(word * 32 + bit) ? 1 : 0) << (31 - bit);
    line[word] = bits;
  }
}


// The middle one of the values (of marks' heights, or places).
inline int middleHeightOf(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

}  // namespace pavisk
