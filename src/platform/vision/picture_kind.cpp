#include "platform/vision/picture_kind.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pavisk {

namespace {

// A picture drawn by a program has at least this share of its pixels of the
// grey of the pixel beside them (looked at every kDrawnRowStep-th row).
constexpr double kLeastDrawnShare = 0.5;
constexpr int kDrawnRowStep = 4;

// And its edges are of exact colour: at least this share of the pixels of
// its four edges lie in runs of at least kExactRun pixels of one grey. A
// camera's grain, smoothed as a phone smooths it, still changes the grey
// of a table or a sheet by a level within a few pixels; a screen's bars
// and backgrounds hold it across the picture.
constexpr double kLeastExactEdges = 0.5;
constexpr int kExactRun = 32;

// The share of the pixels of the picture's four edges in runs of
// kExactRun or more of one grey.
double exactEdgeShare(const Picture& picture) {
  const auto at = [&](int x, int y) {
    return picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                          static_cast<std::size_t>(x)];
  };
  std::size_t inRuns = 0;
  std::size_t looked = 0;
  const auto look = [&](const std::vector<std::uint8_t>& edge) {
    std::size_t run = 1;
    for (std::size_t i = 1; i <= edge.size(); ++i) {
      if (i < edge.size() && edge[i] == edge[i - 1]) {
        ++run;
        continue;
      }
      if (run >= static_cast<std::size_t>(kExactRun))
        inRuns += run;
      run = 1;
    }
    looked += edge.size();
  };
  std::vector<std::uint8_t> edge;
  for (const int y : {0, picture.height - 1}) {
    edge.clear();
    for (int x = 0; x < picture.width; ++x)
      edge.push_back(at(x, y));
    look(edge);
  }
  for (const int x : {0, picture.width - 1}) {
    edge.clear();
    for (int y = 0; y < picture.height; ++y)
      edge.push_back(at(x, y));
    look(edge);
  }
  return looked > 0 ? static_cast<double>(inRuns) / static_cast<double>(looked) : 0;
}

// The share of the pixels of the grey of the pixel beside them.
double sameNeighbourShare(const Picture& picture) {
  std::size_t same = 0;
  std::size_t looked = 0;
  for (int y = 0; y < picture.height; y += kDrawnRowStep) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = 1; x < picture.width; ++x)
      same += row[x] == row[x - 1] ? 1 : 0;
    looked += static_cast<std::size_t>(std::max(0, picture.width - 1));
  }
  return looked > 0 ? static_cast<double>(same) / static_cast<double>(looked) : 0;
}

}  // namespace

bool drawnByAProgram(const Picture& picture) {
  if (picture.fromCamera || picture.width <= 0 || picture.height <= 0)
    return false;
  return exactEdgeShare(picture) >= kLeastExactEdges &&
         sameNeighbourShare(picture) >= kLeastDrawnShare;
}

}  // namespace pavisk
