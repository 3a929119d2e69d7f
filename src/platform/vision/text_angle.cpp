#include "platform/vision/text_angle.hpp"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vision/picture_ink.hpp"
#include "platform/vision/picture_turning.hpp"

namespace pavisk {

namespace {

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
// How far from a coarse angle the rows of ink are looked at, either way,
// degrees, to make it exact.
constexpr float kExactRange = 1.0F;
// Fewer marks than this (a short line of joined letters, whose dots,
// stems and tails stand at all heights) tell their direction poorly: their
// rows of ink are looked at over the whole range.
constexpr std::size_t kLeastSureMarks = 12;
// Where the marks show no direction (a line or two of joined letters), the
// rows of ink are swept over the whole range in steps of kRowsStep
// degrees: their angle, where they stand out kLeastRowsClarity times more
// at the best step than at the middle one. Over kLeastDirectionMarks marks
// at least: fewer are no line.
constexpr int kRowsStep = 1;
constexpr double kLeastRowsClarity = 2.0;
// Where no text was found, the angle is looked for over the whole picture,
// its pixels darker than kInkGrey ink, in a copy at most about
// kAngleCopySide across.
constexpr int kInkGrey = 130;
constexpr int kAngleCopySide = 1200;
// Ink is swept in a copy halved again where it is at least twice this.
constexpr int kLeastHalvedSide = 300;

// Whether the best of the scores is `clarity` times their middle value.
bool standsOut(const std::vector<double>& scores, double clarity) {
  if (scores.empty())
    return false;
  std::vector<double> sorted = scores;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  const double middle = sorted[sorted.size() / 2];
  return middle > 0 && *std::max_element(scores.begin(), scores.end()) >= clarity * middle;
}

// The place of the best of the scores, counted in steps from the first:
// between the steps, where a parabola through the best and its neighbours
// peaks.
double bestStepOf(const std::vector<double>& scores) {
  const auto best = std::max_element(scores.begin(), scores.end());
  const std::ptrdiff_t at = best - scores.begin();
  double offset = 0;
  if (at > 0 && at + 1 < static_cast<std::ptrdiff_t>(scores.size())) {
    const double before = scores[static_cast<std::size_t>(at - 1)];
    const double after = scores[static_cast<std::size_t>(at + 1)];
    const double curve = before - 2 * *best + after;
    if (curve < 0)
      offset = std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
  }
  return static_cast<double>(at) + offset;
}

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

// The angle at which the rows of the ink (black pixels) stand out most
// (leptonica's score of the ink sheared by that angle: the squared
// differences between the counts of ink of neighbouring rows, summed),
// swept over the whole range in steps of kRowsStep in a copy halved where
// it is at least twice kLeastHalvedSide; none unless it stands out
// kLeastRowsClarity times more than at the middle step.
std::optional<double> angleOfRows(Pix* ink) {
  const l_int32 side = std::max(pixGetWidth(ink), pixGetHeight(ink));
  const InkPix swept(side >= 2 * kLeastHalvedSide ? pixReduceRankBinaryCascade(ink, 1, 0, 0, 0)
                                                  : pixClone(ink));
  const InkPix sheared(swept ? pixCreateTemplate(swept.get()) : nullptr);
  if (!sheared)
    return std::nullopt;
  const int steps = static_cast<int>(kWidestLevellingAngle) / kRowsStep;
  std::vector<double> scores;
  for (int step = -steps; step <= steps; ++step) {
    l_float32 score = 0;
    if (pixVShearCorner(sheared.get(), swept.get(),
                        static_cast<l_float32>(step * kRowsStep * M_PI / 180.0),
                        L_BRING_IN_WHITE) == nullptr ||
        pixFindDifferentialSquareSum(sheared.get(), &score) != 0)
      return std::nullopt;
    scores.push_back(score);
  }
  if (!standsOut(scores, kLeastRowsClarity))
    return std::nullopt;
  return (bestStepOf(scores) - steps) * kRowsStep;
}

// The angle at which the rows of ink stand out most within `range` degrees
// of `around` (leptonica's sweep of row profiles in steps of `step`, then a
// search to a hundredth); none where the best lies at the end of the sweep,
// or the rows show too little ink to tell.
std::optional<double> sweptAngle(Pix* ink, double around, float range, float step) {
  const l_int32 side = std::max(pixGetWidth(ink), pixGetHeight(ink));
  l_float32 angle = 0;
  l_float32 confidence = 0;
  if (pixFindSkewSweepAndSearchScorePivot(ink, &angle, &confidence, nullptr,
                                          side >= 2 * kLeastHalvedSide ? 2 : 1, 1,
                                          static_cast<l_float32>(around), range, step, 0.01F,
                                          L_SHEAR_ABOUT_CORNER) != 0 ||
      confidence <= 0)
    return std::nullopt;
  return angle;
}

// Made exact: within kExactRange of `coarse`, in steps of a fifth.
std::optional<double> exactAngle(Pix* ink, double coarse) {
  return sweptAngle(ink, coarse, kExactRange, 0.2F);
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
  if (!standsOut(scores, kLeastDirectionClarity))
    return std::nullopt;
  return (bestStepOf(scores) - steps) * kDirectionStep;
}

// The levelling angle of text whose marks are `marks`, in `window`, in
// letters `letterHeight` high (see levellingAngle): the direction of its
// marks, turned back, made exact over the window's ink; where the marks
// show none, the angle of the ink's rows.
std::optional<double> angleOfText(const Picture& picture, const PictureText& text,
                                  const std::vector<PictureWindow>& marks,
                                  const PictureWindow& textWindow, int letterHeight) {
  const std::optional<double> direction = directionOfMarks(marks, letterHeight);
  if (!direction && marks.size() < kLeastDirectionMarks)
    return std::nullopt;
  const std::optional<double> coarse =
      direction ? std::optional<double>(-*direction) : std::nullopt;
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
  // Of a block of few marks (kLeastSureMarks), over the whole range. The
  // marks' direction holds for a hand whose baseline waves, where the rows
  // of its ink stand out at no one angle: the rows are swept on their own
  // only where the marks show no direction, and made exact in turn.
  if (!coarse) {
    const std::optional<double> rows = angleOfRows(ink.get());
    const std::optional<double> exact = rows ? exactAngle(ink.get(), *rows) : std::nullopt;
    return exact ? exact : rows;
  }
  const std::optional<double> swept = marks.size() < kLeastSureMarks
                                          ? sweptAngle(ink.get(), 0, kWidestLevellingAngle, 1.0F)
                                          : exactAngle(ink.get(), *coarse);
  return swept ? swept : coarse;
}

}  // namespace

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

}  // namespace pavisk
