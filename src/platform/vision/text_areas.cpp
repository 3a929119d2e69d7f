#include "platform/vision/text_areas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vision/paper_lines.hpp"
#include "platform/vision/picture_ink.hpp"
#include "platform/vision/picture_kind.hpp"
#include "platform/vision/text_angle.hpp"
#include "platform/vision/text_blocks.hpp"

namespace pavisk {

namespace {

// Near a photo's text, what lies where the paper around is darker than this
// share of the text's paper is not on its sheet (areaPicture).
constexpr double kLeastSheetShare = 0.75;
// The slants of a hand looked for (slantOfInk), across per pixel down, and
// how much more clearly the columns of ink must stand out at the slant
// found than upright.
constexpr double kMostSlant = 0.4;
constexpr double kSlantStep = 0.02;
constexpr double kClearSlantGain = 1.1;

// The slant of the hand the ink of an upright picture of text shows (ink:
// kInkContrast darker than `paper`): the shear (across per pixel down,
// between -kMostSlant and kMostSlant in steps of kSlantStep) at which the
// columns of ink stand out most (the sum of the squared differences of
// neighbouring columns' counts); 0 unless that is kLeastSlant or more and
// they stand out kClearSlantGain times more than as written.
double slantOfInk(const Picture& part, std::uint8_t paper) {
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < part.height; ++y) {
    const std::uint8_t* row = part.pixels.data() + static_cast<std::size_t>(y) * part.width;
    for (int x = 0; x < part.width; ++x) {
      if (paper - row[x] >= kInkContrast)
        ink.emplace_back(x, y);
    }
  }
  if (ink.empty())
    return 0;
  const double middle = (part.height - 1) / 2.0;
  const int steps = static_cast<int>(std::lround(kMostSlant / kSlantStep));
  const int shift = static_cast<int>(std::ceil(kMostSlant * middle)) + 1;
  std::vector<double> columns(static_cast<std::size_t>(part.width + 2 * shift + 2));
  double bestScore = -1;
  double uprightScore = 0;
  double best = 0;
  for (int step = -steps; step <= steps; ++step) {
    const double slant = step * kSlantStep;
    std::fill(columns.begin(), columns.end(), 0.0);
    for (const auto& [x, y] : ink) {
      const double at = x + slant * (y - middle) + shift;
      const std::size_t column = static_cast<std::size_t>(at);
      const double share = at - static_cast<double>(column);
      columns[column] += 1 - share;
      columns[column + 1] += share;
    }
    double score = 0;
    for (std::size_t c = 1; c < columns.size(); ++c)
      score += (columns[c] - columns[c - 1]) * (columns[c] - columns[c - 1]);
    if (step == 0)
      uprightScore = score;
    if (score > bestScore) {
      bestScore = score;
      best = slant;
    }
  }
  if (std::abs(best) < kLeastSlant || bestScore < kClearSlantGain * uprightScore)
    return 0;
  return best;
}

}  // namespace

std::optional<Picture> levelledText(const Picture& picture) {
  const std::optional<PictureText> text = textOfPicture(picture);
  const std::optional<double> turn = levellingTurn(picture, text);
  if (!turn)
    return std::nullopt;
  if (!text || std::max(picture.width, picture.height) < kLeastWindowedSide)
    return turnedPicture(picture, *turn);
  // The text's marks turned with the picture about its middle: the box
  // around their corners on the turned canvas, and the margin.
  const double radians = *turn * M_PI / 180.0;
  const double cosine = std::cos(radians);
  const double sine = std::sin(radians);
  const PictureWindow canvas = turnedCanvas(picture, *turn);
  double left = canvas.width;
  double top = canvas.height;
  double right = 0;
  double bottom = 0;
  for (const PictureWindow& mark : text->marks) {
    for (const int x : {mark.left, mark.left + mark.width}) {
      for (const int y : {mark.top, mark.top + mark.height}) {
        const double fromMiddleX = x - (picture.width - 1) / 2.0;
        const double fromMiddleY = y - (picture.height - 1) / 2.0;
        const double turnedX = fromMiddleX * cosine - fromMiddleY * sine + (canvas.width - 1) / 2.0;
        const double turnedY =
            fromMiddleX * sine + fromMiddleY * cosine + (canvas.height - 1) / 2.0;
        left = std::min(left, turnedX);
        top = std::min(top, turnedY);
        right = std::max(right, turnedX);
        bottom = std::max(bottom, turnedY);
      }
    }
  }
  const double margin = kTextMargin * text->letterHeight;
  PictureWindow turned;
  turned.left = std::max(0, static_cast<int>(std::floor(left - margin)));
  turned.top = std::max(0, static_cast<int>(std::floor(top - margin)));
  turned.width = std::min(canvas.width, static_cast<int>(std::ceil(right + margin))) - turned.left;
  turned.height =
      std::min(canvas.height, static_cast<int>(std::ceil(bottom + margin))) - turned.top;
  return turnedPicture(picture, *turn, turned);
}

std::optional<std::vector<TextArea>> textAreasOf(const Picture& picture) {
  if (drawnByAProgram(picture))
    return std::nullopt;
  const std::optional<PictureText> text = textOfPicture(picture);
  if (!text || text->blocks.empty() ||
      (text->window.width >= kEdgeToEdge * picture.width &&
       text->window.height >= kEdgeToEdge * picture.height))
    return std::nullopt;

  // The blocks' angles; the blocks gathered into areas of one angle, the
  // blocks of most marks first.
  const std::vector<TextBlock>& blocks = text->blocks;
  std::vector<std::optional<double>> angles;
  for (const TextBlock& block : blocks)
    angles.push_back(levellingAngle(picture, *text, block));
  std::vector<std::size_t> order(blocks.size());
  for (std::size_t b = 0; b < order.size(); ++b)
    order[b] = b;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return blocks[a].marks.size() > blocks[b].marks.size();
  });
  struct Gathered {
    double weightedAngle = 0;
    double weight = 0;
    std::vector<std::size_t> blocks;
    double angle() const { return weight > 0 ? weightedAngle / weight : 0; }
  };
  std::vector<Gathered> gathered;
  std::vector<int> areaOf(blocks.size(), -1);
  for (const std::size_t b : order) {
    if (!angles[b])
      continue;
    const double weight = static_cast<double>(blocks[b].marks.size());
    auto same = std::find_if(gathered.begin(), gathered.end(), [&](const Gathered& area) {
      return std::abs(area.angle() - *angles[b]) <= kSameTurn;
    });
    if (same == gathered.end())
      same = gathered.insert(gathered.end(), Gathered{});
    same->weightedAngle += *angles[b] * weight;
    same->weight += weight;
    same->blocks.push_back(b);
    areaOf[b] = static_cast<int>(same - gathered.begin());
  }
  const auto centreOf = [](const PictureWindow& window) {
    return std::pair<double, double>{window.left + window.width / 2.0,
                                     window.top + window.height / 2.0};
  };
  for (const std::size_t b : order) {
    if (angles[b])
      continue;
    if (gathered.empty())
      gathered.emplace_back();
    // The area of the nearest block that shows an angle.
    std::size_t area = 0;
    double nearest = -1;
    const auto [x, y] = centreOf(blocks[b].window);
    for (std::size_t other = 0; other < blocks.size(); ++other) {
      if (areaOf[other] < 0 || !angles[other])
        continue;
      const auto [otherX, otherY] = centreOf(blocks[other].window);
      const double distance = std::hypot(otherX - x, otherY - y);
      if (nearest < 0 || distance < nearest) {
        nearest = distance;
        area = static_cast<std::size_t>(areaOf[other]);
      }
    }
    gathered[area].blocks.push_back(b);
  }

  // Each area's blocks turned with the picture, a margin around each; the
  // windows that overlap made one.
  struct Placed {
    TextArea area;
    PictureWindow inPicture;  // the box around its blocks, as the picture lies
  };
  std::vector<Placed> placed;
  for (const Gathered& area : gathered) {
    if (area.blocks.empty())
      continue;
    Placed into;
    into.area.turn = std::abs(area.angle()) < kLeastLevellingTurn ? 0 : area.angle();
    std::vector<int> heights;
    for (const std::size_t b : area.blocks)
      heights.push_back(blocks[b].letterHeight);
    into.area.letterHeight = middleHeightOf(heights);
    const PictureWindow canvas = turnedCanvas(picture, into.area.turn);
    const double radians = into.area.turn * M_PI / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    std::vector<PictureWindow> windows;
    std::vector<PictureWindow> turnedMarks;
    for (const std::size_t b : area.blocks) {
      const TextBlock& block = blocks[b];
      double left = canvas.width;
      double top = canvas.height;
      double right = 0;
      double bottom = 0;
      const auto turned = [&](double x, double y) {
        const double fromMiddleX = x - (picture.width - 1) / 2.0;
        const double fromMiddleY = y - (picture.height - 1) / 2.0;
        return std::pair<double, double>{
            fromMiddleX * cosine - fromMiddleY * sine + (canvas.width - 1) / 2.0,
            fromMiddleX * sine + fromMiddleY * cosine + (canvas.height - 1) / 2.0};
      };
      for (const PictureWindow& mark : block.marks) {
        for (const int x : {mark.left, mark.left + mark.width}) {
          for (const int y : {mark.top, mark.top + mark.height}) {
            const auto [turnedX, turnedY] = turned(x, y);
            left = std::min(left, turnedX);
            top = std::min(top, turnedY);
            right = std::max(right, turnedX);
            bottom = std::max(bottom, turnedY);
          }
        }
        // The mark as high and wide as it was, about its middle turned.
        const auto [middleX, middleY] =
            turned(mark.left + mark.width / 2.0, mark.top + mark.height / 2.0);
        turnedMarks.push_back({static_cast<int>(std::lround(middleX - mark.width / 2.0)),
                               static_cast<int>(std::lround(middleY - mark.height / 2.0)),
                               mark.width, mark.height});
      }
      const double margin = kBlockMargin * block.letterHeight;
      PictureWindow window;
      window.left = std::max(0, static_cast<int>(std::floor(left - margin)));
      window.top = std::max(0, static_cast<int>(std::floor(top - margin)));
      window.width =
          std::min(canvas.width, static_cast<int>(std::ceil(right + margin))) - window.left;
      window.height =
          std::min(canvas.height, static_cast<int>(std::ceil(bottom + margin))) - window.top;
      windows.push_back(window);
      into.inPicture = into.inPicture.width == 0 ? block.window : windowAroundBoth(into.inPicture, block.window);
    }
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < windows.size() && !joined; ++i) {
        for (std::size_t j = i + 1; j < windows.size() && !joined; ++j) {
          if (!windowsOverlap(windows[i], windows[j]))
            continue;
          windows[i] = windowAroundBoth(windows[i], windows[j]);
          windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
      }
    }
    into.area.window = windows.front();
    for (const PictureWindow& window : windows)
      into.area.window = windowAroundBoth(into.area.window, window);
    for (PictureWindow window : windows) {
      window.left -= into.area.window.left;
      window.top -= into.area.window.top;
      into.area.blocks.push_back(window);
    }
    for (PictureWindow mark : turnedMarks) {
      mark.left -= into.area.window.left;
      mark.top -= into.area.window.top;
      into.area.marks.push_back(mark);
    }
    placed.push_back(std::move(into));
  }

  // The order a person reads them in: column by column from the left (the
  // areas whose boxes share some of their width are a column), each column
  // from the top.
  std::vector<std::size_t> columnOf(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i)
    columnOf[i] = i;
  const auto columnRoot = [&](std::size_t i) {
    while (columnOf[i] != i)
      i = columnOf[i];
    return i;
  };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const PictureWindow& a = placed[i].inPicture;
      const PictureWindow& b = placed[j].inPicture;
      if (a.left < b.left + b.width && b.left < a.left + a.width)
        columnOf[columnRoot(j)] = columnRoot(i);
    }
  }
  std::vector<int> columnLeft(placed.size(), std::numeric_limits<int>::max());
  for (std::size_t i = 0; i < placed.size(); ++i)
    columnLeft[columnRoot(i)] = std::min(columnLeft[columnRoot(i)], placed[i].inPicture.left);
  std::vector<std::size_t> reading(placed.size());
  for (std::size_t i = 0; i < reading.size(); ++i)
    reading[i] = i;
  std::sort(reading.begin(), reading.end(), [&](std::size_t a, std::size_t b) {
    const int columnA = columnLeft[columnRoot(a)];
    const int columnB = columnLeft[columnRoot(b)];
    if (columnA != columnB)
      return columnA < columnB;
    return placed[a].inPicture.top < placed[b].inPicture.top;
  });
  std::vector<TextArea> areas;
  for (const std::size_t i : reading)
    areas.push_back(std::move(placed[i].area));
  return areas;
}

AreaPicture areaPicture(const Picture& picture, const TextArea& area) {
  AreaPicture read;
  read.blocks = area.blocks;
  read.marks = area.marks;
  // The paper around the text is looked at within `reach` of each pixel,
  // and the sheet's edge, blurred over a few pixels, `edge` beyond (see
  // below); over the area with as much more of what lies around it (as
  // turned), so that a table beside the sheet is seen as wide as it is, not
  // as the strip of it the area's window holds, which may be as narrow as a
  // stroke of ink.
  const int reach = std::max(2, area.letterHeight / 2);
  const int edge = std::max(2, area.letterHeight / 8);
  const int looked = 2 * reach + edge;
  const PictureWindow canvas = area.turn != 0 ? turnedCanvas(picture, area.turn)
                                              : PictureWindow{0, 0, picture.width, picture.height};
  PictureWindow window;
  window.left = std::clamp(area.window.left, 0, canvas.width - 1);
  window.top = std::clamp(area.window.top, 0, canvas.height - 1);
  window.width =
      std::clamp(area.window.left + area.window.width, window.left + 1, canvas.width) - window.left;
  window.height =
      std::clamp(area.window.top + area.window.height, window.top + 1, canvas.height) - window.top;
  PictureWindow wider;
  wider.left = std::max(0, window.left - looked);
  wider.top = std::max(0, window.top - looked);
  wider.width = std::min(canvas.width, window.left + window.width + looked) - wider.left;
  wider.height = std::min(canvas.height, window.top + window.height + looked) - wider.top;
  const Picture surroundings =
      area.turn != 0 ? turnedPicture(picture, area.turn, wider) : reducedPicture(picture, 1, wider);
  const int offsetX = window.left - wider.left;
  const int offsetY = window.top - wider.top;
  read.picture = reducedPicture(surroundings, 1, {offsetX, offsetY, window.width, window.height});
  Picture& part = read.picture;
  if (area.marks.empty() || part.width <= 0 || part.height <= 0)
    return read;
  // What lies near the text, row by row: the spans beside the marks.
  const int across = static_cast<int>(std::lround(kAwayAcross * area.letterHeight));
  const int along = static_cast<int>(std::lround(kAwayAlong * area.letterHeight));
  std::vector<std::uint8_t> near(part.pixels.size(), 0);
  for (const PictureWindow& mark : area.marks) {
    const int left = std::clamp(mark.left - across, 0, part.width);
    const int right = std::clamp(mark.left + mark.width + across, 0, part.width);
    const int top = std::clamp(mark.top - along, 0, part.height);
    const int bottom = std::clamp(mark.top + mark.height + along, 0, part.height);
    for (int y = top; y < bottom; ++y) {
      std::fill(near.begin() + static_cast<std::ptrdiff_t>(y) * part.width + left,
                near.begin() + static_cast<std::ptrdiff_t>(y) * part.width + right, 1);
    }
  }
  std::array<std::size_t, 256> counts{};
  for (std::size_t i = 0; i < part.pixels.size(); ++i)
    counts[part.pixels[i]] += near[i];
  const std::uint8_t paper = static_cast<std::uint8_t>(
      std::distance(counts.begin(), std::max_element(counts.begin(), counts.end())));
  // Near the text, what is not on its paper: where the paper around is far
  // darker than the text's (a dark table beside the sheet, the sheet's
  // shadow), not where the light merely falls off across it; and the
  // sheet's edge between the two.
  const Picture around =
      squareExtremeOf<false>(squareExtremeOf<true>(surroundings, reach), reach + edge);
  const int darkest = static_cast<int>(kLeastSheetShare * paper);
  for (int y = 0; y < part.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(part.width);
    const std::uint8_t* paperAround =
        around.pixels.data() + static_cast<std::size_t>(y + offsetY) * around.width + offsetX;
    for (int x = 0; x < part.width; ++x) {
      if (near[row + x] == 0 || paperAround[x] < darkest)
        part.pixels[row + x] = paper;
    }
  }

  // The faint lines of squared paper through the text, far lighter than
  // its ink, painted over where there are many of them (see kLinedPaper).
  std::size_t nearCount = 0;
  for (const std::size_t count : counts)
    nearCount += count;
  std::size_t darker = 0;
  int ink = paper;
  for (int grey = 0; grey < paper; ++grey) {
    darker += counts[static_cast<std::size_t>(grey)];
    if (static_cast<double>(darker) >= kInkShare * static_cast<double>(nearCount)) {
      ink = grey;
      break;
    }
  }
  const int faint = static_cast<int>(kFaintShare * (paper - ink));
  const int lightest = static_cast<int>(kLightestLineShare * (paper - ink));
  // The lines of squared paper near the text, of any darkness (as dark as
  // a light hand's letters, they are no faint pixels to paint over), taken
  // out where no stroke of a letter crosses them; what is left of them,
  // their faint edges, is painted over with the other faint pixels below.
  bool squared = false;
  if (lightest > 0) {
    InkPicture lineInk{part.width, part.height, std::vector<std::uint8_t>(part.pixels.size())};
    for (std::size_t i = 0; i < part.pixels.size(); ++i)
      lineInk.ink[i] = paper - part.pixels[i] >= lightest
                           ? static_cast<std::uint8_t>(paper - part.pixels[i])
                           : 0;
    const std::vector<std::uint8_t> lines = squaredPaperLines(
        lineInk,
        {static_cast<int>(std::lround(kPaperLineAlong * area.letterHeight)),
         static_cast<int>(std::lround(kPaperLineAcross * area.letterHeight)), kMostPaperLineTurn,
         std::max(3, static_cast<int>(std::lround(kPaperLineThickest * area.letterHeight))), 1});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != 0)
        part.pixels[i] = paper;
    }
    squared = !lines.empty();
  }
  std::size_t faintCount = 0;
  std::size_t inkCount = 0;
  for (std::size_t i = 0; i < part.pixels.size(); ++i) {
    const int contrast = paper - part.pixels[i];
    if (near[i] != 0 && contrast >= faint)
      ++inkCount;
    else if (near[i] != 0 && contrast >= lightest)
      ++faintCount;
  }
  if (faint > 0 &&
      (squared || static_cast<double>(faintCount) >= kLinedPaper * static_cast<double>(inkCount))) {
    for (std::uint8_t& grey : part.pixels) {
      if (grey < paper && paper - grey < faint)
        grey = paper;
    }
  }

  read.slant = slantOfInk(part, paper);
  if (read.slant == 0)
    return read;
  // Sheared upright about the middle row, wider by as much as the shear
  // moves the top and bottom rows: x' = x + slant (y - middle) + shift.
  const double slant = read.slant;
  const double middle = (part.height - 1) / 2.0;
  const int shift = static_cast<int>(std::ceil(std::abs(slant) * middle));
  Picture upright;
  upright.width = part.width + 2 * shift;
  upright.height = part.height;
  upright.pixels.assign(
      static_cast<std::size_t>(upright.width) * static_cast<std::size_t>(upright.height), paper);
  for (int y = 0; y < part.height; ++y) {
    const double offset = slant * (y - middle) + shift;
    const std::uint8_t* from = part.pixels.data() + static_cast<std::size_t>(y) * part.width;
    std::uint8_t* to = upright.pixels.data() + static_cast<std::size_t>(y) * upright.width;
    for (int x = 0; x < upright.width; ++x) {
      // The pixel of the row that lands here, between its two neighbours.
      const double source = x - offset;
      const int left = static_cast<int>(std::floor(source));
      if (left < 0 || left + 1 >= part.width)
        continue;
      const double share = source - left;
      to[x] = static_cast<std::uint8_t>(
          std::lround(from[left] * (1 - share) + from[left + 1] * share));
    }
  }
  const auto moved = [&](PictureWindow window) {
    const double top = slant * (window.top - middle) + shift;
    const double bottom = slant * (window.top + window.height - middle) + shift;
    const int left = static_cast<int>(std::floor(window.left + std::min(top, bottom)));
    const int right =
        static_cast<int>(std::ceil(window.left + window.width + std::max(top, bottom)));
    window.left = std::clamp(left, 0, upright.width - 1);
    window.width = std::clamp(right, window.left + 1, upright.width) - window.left;
    return window;
  };
  for (PictureWindow& block : read.blocks)
    block = moved(block);
  for (PictureWindow& mark : read.marks) {
    const double offset = slant * (mark.top + mark.height / 2.0 - middle) + shift;
    mark.left = static_cast<int>(std::lround(mark.left + offset));
  }
  read.picture = std::move(upright);
  return read;
}

}  // namespace pavisk
