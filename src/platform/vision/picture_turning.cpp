#include "platform/vision/picture_turning.hpp"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pavisk {

namespace {

struct InkPixFreer {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using InkPix = std::unique_ptr<Pix, InkPixFreer>;
struct InkBoxesFreer {
  void operator()(Boxa* boxes) const { boxaDestroy(&boxes); }
};
using InkBoxes = std::unique_ptr<Boxa, InkBoxesFreer>;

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

// Text is looked for in a copy of the picture at most about this wide and
// high (a phone's photo reduced four times each way).
constexpr int kTextCopySide = 1000;
// Ink is what is darker by kInkContrast or more than the paper around it:
// the lightest grey within a square of kPaperSquare pixels of the copy,
// wider than a letter's strokes. So a letter's strokes are ink, and a dark
// table around a sheet, or the sheet's shadow, is not.
constexpr int kInkContrast = 40;
constexpr int kPaperSquare = 9;
// Marks of ink (the letters, or the words, of the copy) are between these
// heights, in pixels of the copy, and less than kMostMarkLength times as
// long as they are high.
constexpr int kLeastMarkHeight = 2;
constexpr int kMostMarkHeight = 4 * kPaperSquare;
constexpr int kMostMarkLength = 12;
// Marks within kMarkReach times their usual height of one another across
// (and within it up and down) are one block of text; a block of fewer than
// kLeastBlockMarks marks is no text.
constexpr int kMarkReach = 3;
constexpr std::size_t kLeastBlockMarks = 3;
// The angle is measured in a copy of the text's window in which its letters
// are kMeasuredLetterHeight to twice that high (or as high as they are,
// when they are lower), swept in one half as large; over kMostMeasuredPixels
// of it at most, and kLeastMeasuredLetters letters' heights at least.
constexpr int kMeasuredLetterHeight = 20;
constexpr int kMostMeasuredPixels = 400'000;
constexpr int kLeastMeasuredLetters = 8;
// How clearly the lines of a whole picture in which no text was found must
// show their angle (leptonica's confidence: the best sweep's score over the
// worst's).
constexpr float kLeastAngleConfidence = 3.0F;
// The widest angle looked for, either way.
constexpr float kWidestLevellingAngle = 15.0F;
// The marks that tell the direction of their lines (directionOfMarks):
// those between these shares of the usual mark's height, kLeastDirectionMarks
// of them at least; their middles counted in bins of kDirectionBin usual
// heights across the lines, at angles kDirectionStep degrees apart; and how
// much more closely they must gather at the best angle than at most.
constexpr double kLeastPairedHeight = 0.5;
constexpr double kMostPairedHeight = 2.0;
constexpr std::size_t kLeastDirectionMarks = 6;
constexpr double kDirectionBin = 0.25;
constexpr double kDirectionStep = 0.25;
constexpr double kLeastDirectionClarity = 1.5;
// How far from the marks' direction the rows of ink are looked at, either
// way, degrees.
constexpr float kExactRange = 1.0F;
// Near a photo's text, what lies where the paper around is darker than this
// share of the text's paper is not on its sheet (areaPicture).
constexpr double kLeastSheetShare = 0.75;
// The slants of a hand looked for (slantOfInk), across per pixel down, and
// how much more clearly the columns of ink must stand out at the slant
// found than upright.
constexpr double kMostSlant = 0.4;
constexpr double kSlantStep = 0.02;
constexpr double kClearSlantGain = 1.1;
// A picture drawn by a program has at least this share of its pixels of the
// grey of the pixel beside them (looked at every kDrawnRowStep-th row).
constexpr double kLeastDrawnShare = 0.5;
constexpr int kDrawnRowStep = 4;
// Where no text was found, the angle is looked for over the whole picture,
// its pixels darker than kInkGrey ink, in a copy at most about
// kAngleCopySide across.
constexpr int kInkGrey = 130;
constexpr int kAngleCopySide = 1200;
// Ink is swept in a copy halved again where it is at least twice this.
constexpr int kLeastHalvedSide = 300;

// The angle of the ink's lines (black pixels), when they show one clearly:
// a sweep over fifteen degrees either way in steps of one, then a search to
// a hundredth (leptonica's sweep of row profiles).
std::optional<double> inkAngle(Pix* ink, float leastConfidence) {
  const l_int32 side = std::max(pixGetWidth(ink), pixGetHeight(ink));
  l_float32 angle = 0;
  l_float32 confidence = 0;
  if (pixFindSkewSweepAndSearch(ink, &angle, &confidence, side >= 2 * kLeastHalvedSide ? 2 : 1, 1,
                                kWidestLevellingAngle, 1.0F, 0.01F) != 0 ||
      confidence < leastConfidence)
    return std::nullopt;
  return angle;
}

// The angle over the whole picture, where no text was found.
std::optional<double> wholePictureAngle(const Picture& picture) {
  // Every step-th pixel of every step-th row, ink or not.
  const int step =
      std::max(1, (std::max(picture.width, picture.height) + kAngleCopySide - 1) / kAngleCopySide);
  const int width = (picture.width + step - 1) / step;
  const int height = (picture.height + step - 1) / step;
  InkPix ink(pixCreate(width, height, 1));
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
  return inkAngle(ink.get(), kLeastAngleConfidence);
}

// The lightest grey within `radius` pixels of each pixel, along its row
// and then along its column (`Lightest`), or the darkest (the picture's
// edge pixels stand for what lies beyond them). The extreme over the
// 2 radius + 1 pixels is taken over two, four, eight… pixels in turn, each
// pass a loop the compiler runs many pixels at a time.
template <bool Lightest>
Picture squareExtremeOf(const Picture& picture, int radius) {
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
void setInkBits(l_uint32* line, int width, const IsInk& ink) {
  for (int word = 0; word * 32 < width; ++word) {
    l_uint32 bits = 0;
    const int end = std::min(32, width - word * 32);
    for (int bit = 0; bit < end; ++bit)
      bits |= static_cast<l_uint32>(ink(word * 32 + bit) ? 1 : 0) << (31 - bit);
    line[word] = bits;
  }
}

// A mark of ink in the copy text is looked for in.
struct InkMark {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The middle one of the values (of marks' heights, or places).
int middleHeightOf(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// The blocks of the marks (as numbers, one for each mark): marks whose
// boxes come within kMarkReach usual heights of one another across, and
// within one up and down, are one block. Found on a grid of cells as high
// and wide as the usual mark.
std::vector<int> blocksOfMarks(const std::vector<InkMark>& marks, int usual, int width,
                               int height) {
  const int cell = std::max(1, usual);
  const int columns = width / cell + 1;
  const int rows = height / cell + 1;
  std::vector<int> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
  constexpr int kMarked = -2;  // a cell a mark covers, of no block yet (-1: none)
  for (const InkMark& mark : marks) {
    for (int row = mark.top / cell; row <= (mark.top + mark.height - 1) / cell; ++row) {
      for (int column = mark.left / cell; column <= (mark.left + mark.width - 1) / cell; ++column)
        cells[static_cast<std::size_t>(row) * columns + column] = kMarked;
    }
  }
  int blocks = 0;
  std::vector<std::pair<int, int>> waiting;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (cells[static_cast<std::size_t>(row) * columns + column] != kMarked)
        continue;
      cells[static_cast<std::size_t>(row) * columns + column] = blocks;
      waiting.assign(1, {row, column});
      while (!waiting.empty()) {
        const auto [atRow, atColumn] = waiting.back();
        waiting.pop_back();
        for (int r = std::max(0, atRow - 1); r <= std::min(rows - 1, atRow + 1); ++r) {
          for (int c = std::max(0, atColumn - kMarkReach);
               c <= std::min(columns - 1, atColumn + kMarkReach); ++c) {
            int& near = cells[static_cast<std::size_t>(r) * columns + c];
            if (near == kMarked) {
              near = blocks;
              waiting.emplace_back(r, c);
            }
          }
        }
      }
      ++blocks;
    }
  }
  std::vector<int> blockOf;
  for (const InkMark& mark : marks)
    blockOf.push_back(
        cells[static_cast<std::size_t>(mark.top / cell) * columns + mark.left / cell]);
  return blockOf;
}

// The direction (degrees, positive clockwise) of the lines the marks make:
// the angle at which the middles of the marks of about a letter's height,
// seen across the lines, gather most closely (each middle counted in bins
// of kDirectionBin letters' heights across the lines, the sum of each bin's
// count squared), in steps of kDirectionStep; none unless that sum is
// kLeastDirectionClarity times its middle value over all angles. The
// middles of a line's letters lie along it whatever their slant and
// whatever way the hand waves, and marks of no line gather at no angle.
std::optional<double> directionOfMarks(const std::vector<PictureWindow>& marks, int letterHeight) {
  if (letterHeight <= 0)
    return std::nullopt;
  const double height = letterHeight;
  std::vector<std::pair<double, double>> middles;
  for (const PictureWindow& mark : marks) {
    if (mark.height >= kLeastPairedHeight * height && mark.height <= kMostPairedHeight * height)
      middles.emplace_back(mark.left + mark.width / 2.0, mark.top + mark.height / 2.0);
  }
  if (middles.size() < kLeastDirectionMarks)
    return std::nullopt;
  const double bin = kDirectionBin * height;
  const int steps = static_cast<int>(std::lround(kWidestLevellingAngle / kDirectionStep));
  std::vector<double> scores;
  std::vector<double> counts;
  for (int step = -steps; step <= steps; ++step) {
    const double radians = step * kDirectionStep * M_PI / 180.0;
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    double lowest = 0;
    double highest = 0;
    for (std::size_t i = 0; i < middles.size(); ++i) {
      const double across = middles[i].second * cosine - middles[i].first * sine;
      lowest = i == 0 ? across : std::min(lowest, across);
      highest = i == 0 ? across : std::max(highest, across);
    }
    counts.assign(static_cast<std::size_t>((highest - lowest) / bin) + 2, 0.0);
    // Each middle shared between the two bins it lies between.
    for (const auto& [x, y] : middles) {
      const double at = (y * cosine - x * sine - lowest) / bin;
      const std::size_t below = static_cast<std::size_t>(at);
      const double share = at - static_cast<double>(below);
      counts[below] += 1 - share;
      counts[below + 1] += share;
    }
    double score = 0;
    for (const double count : counts)
      score += count * count;
    scores.push_back(score);
  }
  const auto best = std::max_element(scores.begin(), scores.end());
  std::vector<double> sorted = scores;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  const double middle = sorted[sorted.size() / 2];
  if (middle <= 0 || *best < kLeastDirectionClarity * middle)
    return std::nullopt;
  // Between the steps, where a parabola through the best and its
  // neighbours peaks.
  const std::ptrdiff_t at = best - scores.begin();
  double offset = 0;
  if (at > 0 && at + 1 < static_cast<std::ptrdiff_t>(scores.size())) {
    const double before = scores[static_cast<std::size_t>(at - 1)];
    const double after = scores[static_cast<std::size_t>(at + 1)];
    const double curve = before - 2 * *best + after;
    if (curve < 0)
      offset = std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
  }
  return (static_cast<double>(at - steps) + offset) * kDirectionStep;
}

// The levelling angle of text whose marks are `marks`, in `window`, in
// letters `letterHeight` high (see levellingAngle): the direction of its
// marks, turned back, made exact over the window's ink.
std::optional<double> angleOfText(const Picture& picture, const PictureText& text,
                                  const std::vector<PictureWindow>& marks,
                                  const PictureWindow& textWindow, int letterHeight) {
  const std::optional<double> direction = directionOfMarks(marks, letterHeight);
  if (!direction)
    return std::nullopt;
  const double coarse = -*direction;
  // The window, a letter's height wider on every side, in a copy in which
  // its letters are kMeasuredLetterHeight high or more; of a large window
  // the rows around its middle mark, kMostMeasuredPixels of the copy: the
  // angle of a few lines is the angle of them all.
  const int step = std::max(1, letterHeight / kMeasuredLetterHeight);
  const int margin = letterHeight;
  PictureWindow window;
  window.left = std::clamp(textWindow.left - margin, 0, picture.width - 1);
  window.top = std::clamp(textWindow.top - margin, 0, picture.height - 1);
  window.width =
      std::min(picture.width, textWindow.left + textWindow.width + margin) - window.left;
  window.height =
      std::min(picture.height, textWindow.top + textWindow.height + margin) - window.top;
  const int width = window.width / step;
  if (width <= 0)
    return coarse;
  const int rows = std::min(
      window.height / step,
      std::max(kMostMeasuredPixels / width, kLeastMeasuredLetters * kMeasuredLetterHeight));
  std::vector<int> middles;
  for (const PictureWindow& mark : marks)
    middles.push_back(mark.top + mark.height / 2);
  const int middle = middles.empty() ? window.top + window.height / 2 : middleHeightOf(middles);
  window.top =
      std::clamp(middle - rows * step / 2, window.top, window.top + window.height - rows * step);
  window.height = rows * step;
  // Each pixel of the copy the mean grey of the step by step pixels it
  // stands for, ink where it is darker than the paper around them.
  InkPix ink(rows > 0 ? pixCreate(width, rows, 1) : nullptr);
  if (!ink)
    return coarse;
  l_uint32* data = pixGetData(ink.get());
  const l_int32 wordsPerLine = pixGetWpl(ink.get());
  const Picture& paper = text.paper;
  std::vector<int> paperColumns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    paperColumns[x] =
        std::min((window.left + x * step + step / 2) / text.paperStep, paper.width - 1);
  const Picture copy = reducedPicture(picture, step, window);
  for (int y = 0; y < copy.height; ++y) {
    const int paperY =
        std::min((window.top + y * step + step / 2) / text.paperStep, paper.height - 1);
    const std::uint8_t* paperRow =
        paper.pixels.data() + static_cast<std::size_t>(paperY) * paper.width;
    const std::uint8_t* grey = copy.pixels.data() + static_cast<std::size_t>(y) * copy.width;
    setInkBits(data + static_cast<std::size_t>(y) * wordsPerLine, copy.width,
               [&](int x) { return paperRow[paperColumns[x]] - grey[x] >= kInkContrast; });
  }
  // The angle at which the rows of ink stand out most, within kExactRange of
  // the marks' (leptonica's sweep of row profiles, then a search to a
  // hundredth); the marks' own where the best lies at the end of the sweep.
  const l_int32 side = std::max(pixGetWidth(ink.get()), pixGetHeight(ink.get()));
  l_float32 angle = 0;
  l_float32 confidence = 0;
  if (pixFindSkewSweepAndSearchScorePivot(ink.get(), &angle, &confidence, nullptr,
                                          side >= 2 * kLeastHalvedSide ? 2 : 1, 1,
                                          static_cast<l_float32>(coarse), kExactRange, 0.2F,
                                          0.01F, L_SHEAR_ABOUT_CORNER) != 0 ||
      confidence <= 0)
    return coarse;
  return angle;
}

// The box around both windows.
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

std::optional<PictureText> textOfPicture(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0)
    return std::nullopt;
  const int step = std::max(1, std::max(picture.width, picture.height) / kTextCopySide);
  const Picture copy = reducedPicture(picture, step);
  if (copy.width <= 0 || copy.height <= 0)
    return std::nullopt;
  PictureText text;
  text.paper =
      squareExtremeOf<false>(squareExtremeOf<true>(copy, kPaperSquare / 2), kPaperSquare / 2);
  text.paperStep = step;
  InkPix ink(pixCreate(copy.width, copy.height, 1));
  if (!ink)
    return std::nullopt;
  l_uint32* inkData = pixGetData(ink.get());
  const l_int32 inkWords = pixGetWpl(ink.get());
  for (int y = 0; y < copy.height; ++y) {
    const std::uint8_t* paper = text.paper.pixels.data() + static_cast<std::size_t>(y) * copy.width;
    const std::uint8_t* grey = copy.pixels.data() + static_cast<std::size_t>(y) * copy.width;
    setInkBits(inkData + static_cast<std::size_t>(y) * inkWords, copy.width,
               [&](int x) { return paper[x] - grey[x] >= kInkContrast; });
  }

  // The marks that may be letters or words, and their blocks.
  const InkBoxes boxes(pixConnCompBB(ink.get(), 8));
  if (!boxes)
    return std::nullopt;
  std::vector<InkMark> marks;
  for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
    InkMark mark;
    boxaGetBoxGeometry(boxes.get(), i, &mark.left, &mark.top, &mark.width, &mark.height);
    if (mark.height >= kLeastMarkHeight && mark.height <= kMostMarkHeight &&
        mark.width <= kMostMarkLength * mark.height)
      marks.push_back(mark);
  }
  if (marks.size() < kLeastBlockMarks)
    return std::nullopt;
  std::vector<int> heights;
  for (const InkMark& mark : marks)
    heights.push_back(mark.height);
  const std::vector<int> blockOf =
      blocksOfMarks(marks, middleHeightOf(std::move(heights)), copy.width, copy.height);
  std::vector<std::size_t> blockMarks;
  for (const int block : blockOf) {
    if (static_cast<std::size_t>(block) >= blockMarks.size())
      blockMarks.resize(static_cast<std::size_t>(block) + 1);
    ++blockMarks[static_cast<std::size_t>(block)];
  }
  // The blocks of three marks or more, in the order their first marks were
  // found (from the top).
  std::vector<int> blockNumbers(blockMarks.size(), -1);
  std::vector<std::vector<int>> blockHeights;
  std::vector<int> letterHeights;
  const auto grow = [](PictureWindow& box, const PictureWindow& mark) {
    box = box.width == 0 ? mark : windowAroundBoth(box, mark);
  };
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::size_t block = static_cast<std::size_t>(blockOf[i]);
    if (blockMarks[block] < kLeastBlockMarks)
      continue;
    if (blockNumbers[block] < 0) {
      blockNumbers[block] = static_cast<int>(text.blocks.size());
      text.blocks.emplace_back();
      blockHeights.emplace_back();
    }
    const InkMark& mark = marks[i];
    const PictureWindow inPicture{mark.left * step, mark.top * step, mark.width * step,
                                  mark.height * step};
    TextBlock& into = text.blocks[static_cast<std::size_t>(blockNumbers[block])];
    into.marks.push_back(inPicture);
    grow(into.window, inPicture);
    blockHeights[static_cast<std::size_t>(blockNumbers[block])].push_back(mark.height);
    text.marks.push_back(inPicture);
    grow(text.window, inPicture);
    letterHeights.push_back(mark.height);
  }
  if (letterHeights.empty())
    return std::nullopt;
  for (std::size_t b = 0; b < text.blocks.size(); ++b)
    text.blocks[b].letterHeight = middleHeightOf(std::move(blockHeights[b])) * step;
  text.letterHeight = middleHeightOf(std::move(letterHeights)) * step;
  return text;
}

std::optional<double> levellingAngle(const Picture& picture) {
  return levellingAngle(picture, textOfPicture(picture));
}

std::optional<double> levellingAngle(const Picture& picture,
                                     const std::optional<PictureText>& text) {
  if (picture.width <= 0 || picture.height <= 0)
    return std::nullopt;
  if (!text || text->paper.width <= 0 || text->paper.height <= 0)
    return wholePictureAngle(picture);
  return angleOfText(picture, *text, text->marks, text->window, text->letterHeight);
}

std::optional<double> levellingAngle(const Picture& picture, const PictureText& text,
                                     const TextBlock& block) {
  if (picture.width <= 0 || picture.height <= 0 || text.paper.width <= 0 ||
      text.paper.height <= 0)
    return std::nullopt;
  return angleOfText(picture, text, block.marks, block.window, block.letterHeight);
}

std::optional<double> levellingTurn(const Picture& picture) {
  return levellingTurn(picture, textOfPicture(picture));
}

std::optional<double> levellingTurn(const Picture& picture,
                                    const std::optional<PictureText>& text) {
  const std::optional<double> angle = levellingAngle(picture, text);
  if (!angle || std::abs(*angle) < kLeastLevellingTurn)
    return std::nullopt;
  return angle;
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
