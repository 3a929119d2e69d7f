#include "platform/vision/page_lines.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_turning.hpp"

namespace pavisk {
namespace {

// A line of a monospaced receipt 40 pixels high (on a picture 10 pixels
// higher), drawn as blocks of ink on
// white paper: each character a cell 30 pixels wide, a digit a block 18
// pixels wide and 30 high from the top at 5 to the foot at 34; a point, a
// comma and a colon's dots small blocks (6 by 6) near the foot, the comma
// reaching 8 pixels below it, the colon's upper dot in the middle of the
// digits. A space is an empty cell; a '*' a speck of noise (2 by 2) on the
// foot.
constexpr int kLineHeight = 40;
constexpr int kCell = 30;
constexpr int kTop = 5;
constexpr int kFoot = 34;

Picture lineOf(const std::string& written) {
  Picture picture{static_cast<int>(written.size()) * kCell + 2 * kCell, kLineHeight + 10, {}};
  picture.pixels.assign(
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 240);
  const auto fill = [&](int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x)
        picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                       static_cast<std::size_t>(x)] = 30;
    }
  };
  for (std::size_t i = 0; i < written.size(); ++i) {
    const int left = kCell + static_cast<int>(i) * kCell;
    const char c = written[i];
    if (c >= '0' && c <= '9')
      fill(left + 6, kTop, 18, kFoot - kTop + 1);
    else if (c == '.')
      fill(left + 12, kFoot - 5, 6, 6);
    else if (c == ',')
      fill(left + 12, kFoot - 5, 6, 14);
    else if (c == ':') {
      fill(left + 12, kFoot - 5, 6, 6);
      fill(left + 12, 16, 6, 6);
    } else if (c == '*')
      fill(left + 14, kFoot - 1, 2, 2);
  }
  return picture;
}

// The decimal point of a receipt's amount is told by its ink, whatever the
// models read of it: the one small mark on the digits' foot between
// digits; a space between two numbers holds none, a thousands separator's
// comma reaches below the foot, a time's colon has a dot above its lower
// one, and a speck of noise is too small to be a point.
TEST(DecimalPointTest, IsTheOneSmallMarkOnTheDigitsFootBetweenDigits) {
  struct Case {
    std::string written;
    std::optional<std::size_t> point;  // the character that is the point
  };
  const std::vector<Case> cases = {
      {"3.15", 1},
      {"12.50", 2},
      {"1,362.42", 5},
      {"3*.15", 2},
      {"3 15", std::nullopt},
      {"3  6.45", 4},
      {"1,362", std::nullopt},
      {"17:12", std::nullopt},
      {"3*15", std::nullopt},
      {"3.15.20", std::nullopt},
      {".15", std::nullopt},
      {"15.", std::nullopt},
  };
  for (const Case& c : cases) {
    const Picture picture = lineOf(c.written);
    const std::vector<LineMark> marks =
        lineMarksOf(picture, PictureWindow{0, 0, picture.width, picture.height});
    const std::optional<LineMark> point = decimalPointOf(marks, kLineHeight);
    ASSERT_EQ(point.has_value(), c.point.has_value()) << c.written;
    if (point) {
      const int cell = kCell + static_cast<int>(*c.point) * kCell;
      EXPECT_GE(point->left, cell) << c.written;
      EXPECT_LT(point->right, cell + kCell) << c.written;
    }
  }
}

// Paper of one grey holds no ink: no marks, and no point.
TEST(DecimalPointTest, BlankPaperHoldsNoMarks) {
  Picture paper{100, kLineHeight, {}};
  paper.pixels.assign(100 * kLineHeight, 200);
  EXPECT_TRUE(lineMarksOf(paper, PictureWindow{0, 0, 100, kLineHeight}).empty());
  EXPECT_FALSE(decimalPointOf({}, kLineHeight).has_value());
}

// Two rows of a note in a plain Arabic font, as the marks of its ink: in
// each row, words 30 pixels high on the line at `foot`, tall stems 40 high
// rising above them, a word reaching 10 pixels below the line, and dots (4
// by 4) above and below the words; the dots below the first row and above
// the second lie in the gap between the rows.
std::vector<PictureWindow> arabicRowAt(int foot) {
  return {
      {40, foot - 30, 60, 30},  {110, foot - 40, 10, 40}, {130, foot - 20, 50, 30},
      {190, foot - 30, 70, 30}, {270, foot - 40, 10, 40}, {290, foot - 28, 80, 28},
      {60, foot - 38, 4, 4},    {150, foot + 16, 4, 4},   {220, foot + 6, 4, 4},
      {320, foot - 36, 4, 4},   {330, foot + 5, 4, 4},
  };
}
std::vector<PictureWindow> twoArabicRows() {
  std::vector<PictureWindow> marks = arabicRowAt(100);
  const std::vector<PictureWindow> second = arabicRowAt(170);
  marks.insert(marks.end(), second.begin(), second.end());
  return marks;
}

LineReading lineOver(int left, int top, int right, int bottom) {
  return {"a line", true, left, top, right, bottom, {{"a", 90, left, right, true, {}}}};
}

// The rows of a note's marks are its lines: the dots between the rows are
// no row of their own and join neither row to the other, however near the
// words reaching below the first row come to the stems rising above the
// second.
TEST(RowsOfMarksTest, AreTheLinesOfTheMarksItsDotsJoinNone) {
  const std::vector<LineReading> rows = rowsOfMarks(twoArabicRows());
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].top, 60);
  EXPECT_EQ(rows[0].bottom, 110);
  EXPECT_EQ(rows[1].top, 130);
  EXPECT_EQ(rows[1].bottom, 180);
  for (const LineReading& row : rows) {
    EXPECT_EQ(row.left, 40);
    EXPECT_EQ(row.right, 370);
  }
  EXPECT_TRUE(rowsOfMarks({}).empty());

  // Lines of Latin letters set close (36 pixels apart, their letters 20
  // high, 30 with an ascender, 28 with a descender), the descenders of one
  // line reaching the ascenders of the next: one row a line.
  std::vector<PictureWindow> latin;
  for (const int foot : {100, 136, 172}) {
    const std::vector<PictureWindow> line = {{40, foot - 20, 14, 20}, {58, foot - 30, 6, 30},
                                             {68, foot - 20, 14, 28}, {86, foot - 20, 6, 20},
                                             {87, foot - 27, 4, 4},   {96, foot - 30, 14, 30},
                                             {114, foot - 20, 14, 20}};
    latin.insert(latin.end(), line.begin(), line.end());
  }
  const std::vector<LineReading> lines = rowsOfMarks(latin);
  ASSERT_EQ(lines.size(), 3U);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].top, 70 + 36 * static_cast<int>(i));
    EXPECT_EQ(lines[i].bottom, 108 + 36 * static_cast<int>(i));
  }
}

// A line the page layout found over both rows of a note, as high as both,
// is cut to the row it holds most of (the other row is left to the lines
// the layout missed); a line over one row keeps its height, however far its
// box reaches into the gap or the other row's edge. Its ends are cut to the
// marks either way.
TEST(RowsOfMarksTest, ALineTheLayoutFoundOverTwoRowsIsCutToOne) {
  const std::vector<PictureWindow> marks = twoArabicRows();
  struct Case {
    const char* what;
    LineReading line;
    int top;
    int bottom;
  };
  const std::vector<Case> cases = {
      {"over both rows, its top below the first row's middle", lineOver(35, 95, 380, 190), 130,
       180},
      {"over both rows, most of the first", lineOver(35, 55, 380, 150), 60, 110},
      {"over the ends of both rows", lineOver(200, 95, 380, 190), 130, 180},
      {"over the first row", lineOver(35, 55, 380, 115), 55, 115},
      {"over the second row, reaching into the first's foot", lineOver(35, 105, 380, 182), 105,
       182},
  };
  for (const Case& c : cases) {
    const std::vector<LineReading> confined = confinedToMarks({c.line}, marks);
    ASSERT_EQ(confined.size(), 1U) << c.what;
    EXPECT_EQ(confined[0].top, c.top) << c.what;
    EXPECT_EQ(confined[0].bottom, c.bottom) << c.what;
    EXPECT_EQ(confined[0].text, "a line") << c.what;
  }
}

}  // namespace
}  // namespace pavisk
