#include "platform/vision/picture_turning.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pavisk {

namespace {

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

}  // namespace

PictureWindow windowAroundBoth(const PictureWindow& a, const PictureWindow& b) {
  const int right = std::max(a.left + a.width, b.left + b.width);
  const int bottom = std::max(a.top + a.height, b.top + b.height);
  PictureWindow box;
  box.left = std::min(a.left, b.left);
  box.top = std::min(a.top, b.top);
  box.width = right - box.left;
  box.height = bottom - box.top;
  return box;
}

bool windowsOverlap(const PictureWindow& a, const PictureWindow& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

PictureWindow turnedCanvas(const Picture& picture, double degrees) {
  const double radians = degrees * M_PI / 180.0;
  const double cosine = std::abs(std::cos(radians));
  const double sine = std::abs(std::sin(radians));
  return {0, 0, static_cast<int>(std::ceil(picture.width * cosine + picture.height * sine)),
          static_cast<int>(std::ceil(picture.width * sine + picture.height * cosine))};
}

Picture turnedPicture(const Picture& picture, double degrees) {
  return turnedPicture(picture, degrees, turnedCanvas(picture, degrees));
}

Picture turnedPicture(const Picture& picture, double degrees, const PictureWindow& asked) {
  if (picture.width < 2 || picture.height < 2)
    return picture;
  const double radians = degrees * M_PI / 180.0;
  const double cosine = std::cos(radians);
  const double sine = std::sin(radians);
  // The canvas that holds the picture whichever way it is turned by the
  // angle, the picture in its middle; of it, the window asked for.
  const PictureWindow canvas = turnedCanvas(picture, degrees);
  PictureWindow window;
  window.left = std::clamp(asked.left, 0, canvas.width - 1);
  window.top = std::clamp(asked.top, 0, canvas.height - 1);
  window.width = std::clamp(asked.left + asked.width, window.left + 1, canvas.width) - window.left;
  window.height = std::clamp(asked.top + asked.height, window.top + 1, canvas.height) - window.top;
  Picture turned;
  turned.width = window.width;
  turned.height = window.height;
  turned.pixels.assign(
      static_cast<std::size_t>(turned.width) * static_cast<std::size_t>(turned.height),
      edgeGrey(picture));
  // Each pixel of the canvas takes the grey of the picture where the turn
  // brings it from (between the four pixels around that point): the
  // canvas's point (x, y) from its middle comes from (x cos + y sin,
  // -x sin + y cos) from the picture's middle. Walked along a row in fixed
  // point, 16 bits of fraction. (Leptonica's turn of a grey picture takes
  // three times as long on a phone's photo.)
  constexpr int kFraction = 16;
  constexpr double kOne = 1 << kFraction;
  const auto fixed = [](double value) {
    return static_cast<std::int64_t>(std::llround(value * kOne));
  };
  const double canvasMiddleX = (canvas.width - 1) / 2.0;
  const double canvasMiddleY = (canvas.height - 1) / 2.0;
  const double middleX = (picture.width - 1) / 2.0;
  const double middleY = (picture.height - 1) / 2.0;
  const std::int64_t stepX = fixed(cosine);
  const std::int64_t stepY = fixed(-sine);
  // Where along a row the walk is within the picture: the x at which a
  // coordinate that starts at `from` and moves by `step` is at least 0 and
  // below `size`.
  const auto within = [](std::int64_t from, std::int64_t step, int size, int& first, int& last) {
    const std::int64_t low = 0;
    const std::int64_t high = static_cast<std::int64_t>(size) << kFraction;  // excluded
    if (step == 0) {
      if (from < low || from >= high)
        last = first - 1;
      return;
    }
    // from + x * step in [low, high): x from ceil((low - from) / step) when
    // the walk climbs, else from the other end.
    const auto ceilDivide = [](std::int64_t a, std::int64_t b) {
      return a / b + ((a % b != 0) && ((a < 0) == (b < 0)) ? 1 : 0);
    };
    const std::int64_t a =
        step > 0 ? ceilDivide(low - from, step) : ceilDivide(high - 1 - from, step);
    const std::int64_t b =
        step > 0 ? ceilDivide(high - from, step) - 1 : ceilDivide(low - 1 - from, step) - 1;
    first = static_cast<int>(std::max<std::int64_t>(first, a));
    last = static_cast<int>(std::min<std::int64_t>(last, b));
  };
  // The window is filled a band of columns at a time, top to bottom: the
  // pixels a band takes lie along a narrow slanting band of the picture,
  // which the processor's caches hold while it is walked.
  constexpr int kBand = 128;
  const std::uint8_t* source = picture.pixels.data();
  const int windowRight = window.left + window.width;
  for (int band = window.left; band < windowRight; band += kBand) {
    for (int y = window.top; y < window.top + window.height; ++y) {
      const double dy = y - canvasMiddleY;
      const std::int64_t startX = fixed(-canvasMiddleX * cosine + dy * sine + middleX);
      const std::int64_t startY = fixed(canvasMiddleX * sine + dy * cosine + middleY);
      int first = band;
      int last = std::min(band + kBand, windowRight) - 1;
      within(startX, stepX, picture.width, first, last);
      within(startY, stepY, picture.height, first, last);
      std::uint8_t* row =
          turned.pixels.data() + static_cast<std::size_t>(y - window.top) * turned.width;
      std::int64_t fromX = startX + first * stepX;
      std::int64_t fromY = startY + first * stepY;
      for (int x = first; x <= last; ++x, fromX += stepX, fromY += stepY) {
        // Between the four pixels around the point, by how near it lies to
        // each (in 256ths).
        const std::int64_t leftX = std::min<std::int64_t>(fromX >> kFraction, picture.width - 2);
        const std::int64_t topY = std::min<std::int64_t>(fromY >> kFraction, picture.height - 2);
        const int across = static_cast<int>(
            std::clamp<std::int64_t>((fromX - (leftX << kFraction)) >> (kFraction - 8), 0, 256));
        const int down = static_cast<int>(
            std::clamp<std::int64_t>((fromY - (topY << kFraction)) >> (kFraction - 8), 0, 256));
        const std::uint8_t* at = source + static_cast<std::size_t>(topY) * picture.width +
                                 static_cast<std::size_t>(leftX);
        const int upper = at[0] * (256 - across) + at[1] * across;
        const int lower = at[picture.width] * (256 - across) + at[picture.width + 1] * across;
        row[x - window.left] =
            static_cast<std::uint8_t>((upper * (256 - down) + lower * down + (1 << 15)) >> 16);
      }
    }
  }
  return turned;
}

Picture reducedPicture(const Picture& picture, int step) {
  return reducedPicture(picture, step, {0, 0, picture.width, picture.height});
}

Picture reducedPicture(const Picture& picture, int step, const PictureWindow& window) {
  step = std::max(step, 1);
  Picture reduced;
  reduced.width = window.width / step;
  reduced.height = window.height / step;
  if (reduced.width <= 0 || reduced.height <= 0)
    return {};
  reduced.pixels.resize(static_cast<std::size_t>(reduced.width) *
                        static_cast<std::size_t>(reduced.height));
  if (step == 1) {
    for (int y = 0; y < reduced.height; ++y) {
      const std::uint8_t* from = picture.pixels.data() +
                                 static_cast<std::size_t>(window.top + y) * picture.width +
                                 window.left;
      std::copy(from, from + reduced.width,
                reduced.pixels.data() + static_cast<std::size_t>(y) * reduced.width);
    }
    return reduced;
  }
  const std::uint32_t block = static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(step);
  // The step rows of a block row are added column by column first (a loop
  // the compiler runs many columns at a time), then each block's columns.
  const std::size_t columns = static_cast<std::size_t>(reduced.width) * step;
  std::vector<std::uint32_t> sums(columns);
  for (int y = 0; y < reduced.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0U);
    for (int row = 0; row < step; ++row) {
      const std::uint8_t* from =
          picture.pixels.data() +
          static_cast<std::size_t>(window.top + y * step + row) * picture.width + window.left;
      for (std::size_t x = 0; x < columns; ++x)
        sums[x] += from[x];
    }
    std::uint8_t* to = reduced.pixels.data() + static_cast<std::size_t>(y) * reduced.width;
    const std::uint32_t* column = sums.data();
    for (int x = 0; x < reduced.width; ++x) {
      std::uint32_t sum = 0;
      for (int k = 0; k < step; ++k)
        sum += *column++;
      to[x] = static_cast<std::uint8_t>((sum + block / 2) / block);
    }
  }
  return reduced;
}

}  // namespace pavisk
