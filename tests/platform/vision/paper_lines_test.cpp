#include "platform/vision/paper_lines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pavisk {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 240;
constexpr int kSquare = 24;

struct Drawn {
  InkPicture picture{kWidth, kHeight, std::vector<std::uint8_t>(kWidth* kHeight, 0)};
  std::vector<std::uint8_t> paper =
      std::vector<std::uint8_t>(kWidth * kHeight, 0);  // the paper's lines
  std::vector<std::uint8_t> letters =
      std::vector<std::uint8_t>(kWidth * kHeight, 0);  // the strokes

  void set(std::vector<std::uint8_t>& what, int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
      return;
    what[static_cast<std::size_t>(y) * kWidth + x] = 1;
    picture.ink[static_cast<std::size_t>(y) * kWidth + x] = 1;
  }
};

// A sheet turned by `degrees` (clockwise, as the picture shows it): lines
// `thickness` pixels thick a square apart along it (and across it unless
// `ruled`), one pixel in `gapEvery` along a line left out (none: 0); and
// across each line along it, "letters": strokes of 14 pixels up and down
// crossing it and bars of 10 just above it, between the lines across.
Drawn sheet(double degrees, int thickness, bool ruled, int gapEvery = 0, bool lines = true) {
  Drawn drawn;
  const double radians = degrees * M_PI / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  // A point of the sheet (u along, v across) in the picture.
  const auto put = [&](std::vector<std::uint8_t>& what, double u, double v) {
    drawn.set(what, static_cast<int>(std::lround(kWidth / 2.0 + u * c - v * s)),
              static_cast<int>(std::lround(kHeight / 2.0 + u * s + v * c)));
  };
  const int reach = 33 * kSquare;
  for (int v = -reach; lines && v <= reach; v += kSquare) {
    for (int u = -reach; u <= reach; ++u) {
      if (gapEvery > 0 && (u + reach) % gapEvery == 0)
        continue;
      for (int t = 0; t < thickness; ++t) {
        put(drawn.paper, u, v + t);
        if (!ruled)
          put(drawn.paper, v + t, u);
      }
    }
  }
  for (int v = -3 * kSquare; v <= 3 * kSquare; v += kSquare) {
    for (int u = -6 * kSquare + 8; u < 6 * kSquare; u += kSquare) {
      for (int along = 0; along < 14; ++along) {
        put(drawn.letters, u, v - 7 + along);  // a stroke across the line
        put(drawn.letters, u + 1, v - 7 + along);
      }
      for (int along = 0; along < 10; ++along)
        put(drawn.letters, u + 5 + along, v - 4);  // a bar above it
    }
  }
  return drawn;
}

PaperLineSearch search() {
  return {60, 60, 12, 3, 1};
}

// How many pixels of `what` the lines found hold.
std::size_t taken(const std::vector<std::uint8_t>& lines, const std::vector<std::uint8_t>& what,
                  const std::vector<std::uint8_t>& besides) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < what.size(); ++i)
    count += what[i] != 0 && besides[i] == 0 && lines[i] != 0 ? 1 : 0;
  return count;
}

std::size_t count(const std::vector<std::uint8_t>& what, const std::vector<std::uint8_t>& besides) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < what.size(); ++i)
    n += what[i] != 0 && besides[i] == 0 ? 1 : 0;
  return n;
}

TEST(PaperLinesTest, TheLinesOfSquaredPaperAreFoundAtAnyTurnAndTheLettersAcrossThemLeft) {
  struct Case {
    const char* what;
    double degrees;
    int thickness;
    int gapEvery;
  };
  for (const Case& sheetCase :
       {Case{"level", 0, 1, 0}, Case{"turned 4 degrees", 4, 2, 0},
        Case{"turned -9 degrees", -9, 2, 0}, Case{"turned 7 degrees, lines in pieces", 7, 1, 6}}) {
    SCOPED_TRACE(sheetCase.what);
    const Drawn drawn = sheet(sheetCase.degrees, sheetCase.thickness, false, sheetCase.gapEvery);
    const std::vector<std::uint8_t> lines = squaredPaperLines(drawn.picture, search());
    ASSERT_EQ(lines.size(), drawn.picture.ink.size());
    // Nearly all of the paper's lines away from the letters are taken (a
    // pixel drawn twice where the turn rounds it, or on the picture's
    // edge, may be left), and none of the letters' ink off the lines.
    const std::size_t paper = count(drawn.paper, drawn.letters);
    EXPECT_GE(static_cast<double>(taken(lines, drawn.paper, drawn.letters)), 0.97 * paper);
    EXPECT_EQ(taken(lines, drawn.letters, drawn.paper), 0U);
    // Where a stroke crosses a line, its ink stays with it: of the
    // strokes' pixels on a line, most are left.
    std::vector<std::uint8_t> crossings(drawn.paper.size(), 0);
    std::vector<std::uint8_t> none(drawn.paper.size(), 0);
    for (std::size_t i = 0; i < crossings.size(); ++i)
      crossings[i] = drawn.paper[i] != 0 && drawn.letters[i] != 0 ? 1 : 0;
    EXPECT_LE(static_cast<double>(taken(lines, crossings, none)), 0.5 * count(crossings, none));
  }
}

// An italic hand's letters joined along the tops and the bottoms of their
// bowls make rows of ink as long as the paper's lines, and one of the
// lines across runs down a stroke: where the rows meet the lines across,
// and the stroke, the ink beside the other marks is no thicker than a
// line. The lines are lighter than the ink, and what is far darker than
// they are stays.
TEST(PaperLinesTest, AStrokeALineRunsDownIsLeftWhereTheRowsOfAWordMeetIt) {
  constexpr std::uint8_t kLine = 60;     // how much darker than the paper
  constexpr std::uint8_t kLetter = 200;
  InkPicture picture{kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight, 0)};
  std::vector<std::uint8_t> letters(picture.ink.size(), 0);
  std::vector<std::uint8_t> paper(picture.ink.size(), 0);
  const auto at = [](int x, int y) { return static_cast<std::size_t>(y) * kWidth + x; };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (x % kSquare < 2 || y % kSquare < 2) {
        picture.ink[at(x, y)] = kLine;
        paper[at(x, y)] = 1;
      }
    }
  }
  const auto letter = [&](int x, int y) {
    picture.ink[at(x, y)] = kLetter;
    letters[at(x, y)] = 1;
  };
  // The word's rows, between two lines along, and its stroke down the line
  // across at 8 squares.
  const int top = 5 * kSquare;
  for (int x = 4 * kSquare + 4; x < 12 * kSquare - 4; ++x) {
    for (const int y : {top + 5, top + 6, top + 7, top + 8, top + 16, top + 17, top + 18, top + 19})
      letter(x, y);
  }
  for (int y = top + 4; y < top + 22; ++y) {
    for (int x = 8 * kSquare - 1; x < 8 * kSquare + 3; ++x)
      letter(x, y);
  }
  const std::vector<std::uint8_t> lines = squaredPaperLines(picture, search());
  ASSERT_EQ(lines.size(), picture.ink.size());
  const std::vector<std::uint8_t> none(picture.ink.size(), 0);
  EXPECT_EQ(taken(lines, letters, none), 0U);
  EXPECT_GE(static_cast<double>(taken(lines, paper, letters)), 0.97 * count(paper, letters));

  // Lines as dark as the ink (a light hand's letters, or a picture that
  // does not tell how dark its ink is): the stroke is left where the ink
  // across the line is thicker than the lines, away from the word's rows.
  std::vector<std::uint8_t> stroke(picture.ink.size(), 0);
  for (int y = top + 10; y < top + 14; ++y)
    stroke[at(8 * kSquare, y)] = 1;
  for (std::uint8_t& ink : picture.ink)
    ink = ink != 0 ? 1 : 0;
  const std::vector<std::uint8_t> alike = squaredPaperLines(picture, search());
  EXPECT_EQ(taken(alike, stroke, none), 0U);
  EXPECT_GE(static_cast<double>(taken(alike, paper, letters)), 0.97 * count(paper, letters));
}

TEST(PaperLinesTest, RuledPaperAndLettersAloneShowNoSquaredPaper) {
  // Lines one way only: a ruled sheet, whose lines are left as they are.
  EXPECT_TRUE(squaredPaperLines(sheet(3, 2, true).picture, search()).empty());
  // Letters alone.
  EXPECT_TRUE(squaredPaperLines(sheet(-5, 2, false, 0, false).picture, search()).empty());
  // Nothing at all, and a picture shorter than a line.
  EXPECT_TRUE(
      squaredPaperLines(InkPicture{kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight, 0)},
                        search())
          .empty());
  EXPECT_TRUE(
      squaredPaperLines(InkPicture{20, 10, std::vector<std::uint8_t>(200, 1)}, search()).empty());
}

}  // namespace
}  // namespace pavisk
