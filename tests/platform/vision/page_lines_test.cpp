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

}  // namespace
}  // namespace pavisk
