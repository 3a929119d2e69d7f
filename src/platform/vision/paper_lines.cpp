#include "platform/vision/paper_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace pavisk {

namespace {

// The steps of the angle looked at first, in degrees, before it is made
// exact in steps of kPaperLineAngleStep around the best of them.
constexpr double kCoarseAngleStep = 1.0;

// How clearly the ink's rows line up at `slope` (down per pixel across):
// the sum of the squared counts of ink in each row so sloped.
double rowsClarity(const std::vector<std::pair<int, int>>& inkAt, int width, int height,
                   double slope, std::vector<int>& rows, std::vector<int>& shifts) {
  const int reach = static_cast<int>(std::ceil(std::abs(slope) * width)) + 1;
  rows.assign(static_cast<std::size_t>(height + 2 * reach), 0);
  // How far each column's row moves at the slope, worked out once a column
  // rather than once an inked pixel.
  shifts.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    shifts[static_cast<std::size_t>(x)] = reach - static_cast<int>(std::lround(x * slope));
  for (const auto& [x, y] : inkAt)
    ++rows[static_cast<std::size_t>(y + shifts[static_cast<std::size_t>(x)])];
  double clarity = 0;
  for (const int count : rows)
    clarity += static_cast<double>(count) * count;
  return clarity;
}

// The pixels of `picture` on runs of ink at least `length` long along
// rows sloped by `slope` (or, `across`, along columns sloped by -slope), a
// run wandering a pixel either side and broken by at most `gap` pixels; each run's own ink is set
// in `line`. How many lines (runs of neighbouring rows or columns holding one) there are.
int markRuns(const InkPicture& picture, double slope, bool across, int length, int gap,
             std::vector<std::uint8_t>& line) {
  const int along = across ? picture.height : picture.width;
  const int side = across ? picture.width : picture.height;
  std::vector<int> offsets(static_cast<std::size_t>(along));
  for (int s = 0; s < along; ++s)
    offsets[static_cast<std::size_t>(s)] =
        static_cast<int>(std::lround((across ? -slope : slope) * s));
  const auto [lowest, highest] = std::minmax_element(offsets.begin(), offsets.end());
  const auto inkAt = [&](int s, int t) -> bool {
    if (t < 0 || t >= side)
      return false;
    const std::size_t i = across ? static_cast<std::size_t>(s) * picture.width + t
                                 : static_cast<std::size_t>(t) * picture.width + s;
    return picture.ink[i] != 0;
  };
  int lines = 0;
  int lastLine = -2;
  for (int r = -*highest; r < side - *lowest; ++r) {
    int start = -1;
    int last = -1;
    bool found = false;
    const auto ended = [&] {
      if (start < 0 || last - start + 1 < length)
        return;
      found = true;
      for (int u = start; u <= last; ++u) {
        const int tu = r + offsets[static_cast<std::size_t>(u)];
        if (inkAt(u, tu)) {
          line[across ? static_cast<std::size_t>(u) * picture.width + tu
                      : static_cast<std::size_t>(tu) * picture.width + u] = 1;
        }
      }
    };
    for (int s = 0; s < along; ++s) {
      const int t = r + offsets[static_cast<std::size_t>(s)];
      if (!(inkAt(s, t) || inkAt(s, t - 1) || inkAt(s, t + 1)))
        continue;
      if (start < 0 || s - last - 1 > gap) {
        ended();
        start = s;
      }
      last = s;
    }
    ended();
    if (found) {
      if (r > lastLine + 2)
        ++lines;
      lastLine = r;
    }
  }
  return lines;
}

}  // namespace

std::vector<std::uint8_t> squaredPaperLines(const InkPicture& picture,
                                            const PaperLineSearch& search) {
  const int width = picture.width;
  const int height = picture.height;
  if (width <= 0 || height <= 0 || std::max(search.alongLength, search.acrossLength) <= 0 ||
      (width < search.alongLength && height < search.acrossLength))
    return {};
  std::vector<std::pair<int, int>> inkAt;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (picture.ink[static_cast<std::size_t>(y) * width + x] != 0)
        inkAt.emplace_back(x, y);
    }
  }
  if (inkAt.empty())
    return {};

  // The direction the ink's rows line up in most: a sheet's lines along its
  // text, and the text's own lines with them.
  std::vector<int> rows;
  std::vector<int> shifts;
  const auto slopeOf = [](double degrees) { return std::tan(degrees * M_PI / 180.0); };
  double best = 0;
  double bestClarity = -1;
  const int coarse = static_cast<int>(std::floor(search.mostAngle / kCoarseAngleStep));
  for (int step = -coarse; step <= coarse; ++step) {
    const double clarity =
        rowsClarity(inkAt, width, height, slopeOf(step * kCoarseAngleStep), rows, shifts);
    if (clarity > bestClarity) {
      bestClarity = clarity;
      best = step * kCoarseAngleStep;
    }
  }
  const int fine = static_cast<int>(std::lround(kCoarseAngleStep / kPaperLineAngleStep));
  const double coarseBest = best;
  for (int step = -fine + 1; step < fine; ++step) {
    const double angle = coarseBest + step * kPaperLineAngleStep;
    if (step == 0 || std::abs(angle) > search.mostAngle)
      continue;
    const double clarity = rowsClarity(inkAt, width, height, slopeOf(angle), rows, shifts);
    if (clarity > bestClarity) {
      bestClarity = clarity;
      best = angle;
    }
  }
  const double slope = slopeOf(best);

  // The lines along and across; none unless there are enough of each.
  const std::size_t size = picture.ink.size();
  std::vector<std::uint8_t> along(size, 0);
  if (markRuns(picture, slope, false, search.alongLength, search.gap, along) < kLeastPaperLines)
    return {};
  std::vector<std::uint8_t> across(size, 0);
  if (markRuns(picture, slope, true, search.acrossLength, search.gap, across) < kLeastPaperLines)
    return {};

  // How thick the lines are: the middle length of the runs of their pixels
  // across them (down each column of the lines along, along each row of
  // those across), mostly of the lines alone.
  std::vector<int> runs;
  const auto addRunsAcross = [&](const std::vector<std::uint8_t>& lines, bool down) {
    const int count = down ? width : height;
    const int length = down ? height : width;
    for (int a = 0; a < count; ++a) {
      int run = 0;
      for (int b = 0; b <= length; ++b) {
        const int x = down ? a : b;
        const int y = down ? b : a;
        if (b < length && lines[static_cast<std::size_t>(y) * width + x] != 0) {
          ++run;
        } else if (run > 0) {
          runs.push_back(run);
          run = 0;
        }
      }
    }
  };
  addRunsAcross(along, true);
  addRunsAcross(across, false);
  std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2),
                   runs.end());
  const int thickest = std::min(search.thickest, runs[runs.size() / 2] + 1);

  // A line's pixel is taken only where the line lies on its own: where the
  // ink through it across the line (not counting the lines the other way)
  // is no thicker than the lines are, and a pixel more. Where a stroke
  // crosses the line, or a letter sits on it, the ink there is left to the
  // letter.
  const auto thin = [&](const std::vector<std::uint8_t>& other, int x, int y, int dx, int dy) {
    int thickness = 1;
    for (const int sign : {-1, 1}) {
      for (int d = 1; thickness <= thickest; ++d) {
        const int atX = x + sign * d * dx;
        const int atY = y + sign * d * dy;
        if (atX < 0 || atY < 0 || atX >= width || atY >= height)
          break;
        const std::size_t i = static_cast<std::size_t>(atY) * width + atX;
        if (picture.ink[i] == 0 || other[i] != 0)
          break;
        ++thickness;
      }
    }
    return thickness <= thickest;
  };
  std::vector<std::uint8_t> lines(size, 0);
  std::vector<std::uint8_t> greys;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      if ((along[i] != 0 && thin(across, x, y, 0, 1)) ||
          (across[i] != 0 && thin(along, x, y, 1, 0))) {
        lines[i] = 1;
        greys.push_back(picture.ink[i]);
      }
    }
  }
  // Nor is ink far darker than the lines' own (the middle of the pixels
  // taken), however thin it is across them: where the ink's rows are long
  // and close (an italic hand's letters joined along the tops and the
  // bottoms of their bowls), runs of them are taken for lines along, and
  // the letters would be cut where they meet the lines across, a stroke
  // that one of those runs down most of all.
  if (greys.empty())
    return lines;
  std::nth_element(greys.begin(), greys.begin() + static_cast<std::ptrdiff_t>(greys.size() / 2),
                   greys.end());
  const int darkest = static_cast<int>(kDarkerThanPaperLines * greys[greys.size() / 2]);
  for (std::size_t i = 0; i < size; ++i) {
    if (picture.ink[i] > darkest)
      lines[i] = 0;
  }
  return lines;
}

}  // namespace pavisk
