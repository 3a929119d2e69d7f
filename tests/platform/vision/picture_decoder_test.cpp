/*
 * Runs decodePicture on real files: each test draws or assembles a picture in its own temporary
 * folder, decodes it and looks at the size and the grey bytes that come back. Drawing is left to
 * ImageMagick's convert, while headers a tool would not write come from the byte builders in
 * picture_files.hpp. Where JPEG loss or a flat area makes exact bytes unimportant, quarterMean
 * reduces the result to four coarse brightness readings; the luminance and transparency channel
 * tests compare the bytes themselves.
 */
#include "platform/vision/picture_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vision/picture_files.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::runTool;
using testing::TempFolder;

// The mean grey level of one quarter of the picture.
double quarterMean(const Picture& picture, bool right, bool bottom) {
  // Halves are rounded down, so an odd size leaves out the last column or row: at width 7 the left
  // half is columns 0 to 2 and the right half 3 to 5. The picture must be at least 2 x 2, or the
  // division below is by zero.
  const int halfWidth = picture.width / 2;
  const int halfHeight = picture.height / 2;
  double sum = 0;
  for (int y = 0; y < halfHeight; ++y)
    for (int x = 0; x < halfWidth; ++x)
      sum +=
          picture.pixels[static_cast<std::size_t>(y + (bottom ? halfHeight : 0)) * picture.width +
                         x + (right ? halfWidth : 0)];
  return sum / (halfWidth * halfHeight);
}

TEST(PictureDecoderTest, EveryExifOrientationTurnsTheJpegUpright) {
  // Stored 80 x 40 with the top left quarter black; each orientation says
  // where that quarter is seen.
  TempFolder folder;
  // The corners of a drawn rectangle are both included, so 0,0 to 39,19 fills 40 x 20 pixels,
  // exactly a quarter.
  runTool("convert", {"-size", "80x40", "xc:white", "-fill", "black", "-draw",
                      "rectangle 0,0 39,19", "-quality", "95", (folder / "stored.jpg").string()});
  const std::string stored = testing::readText(folder / "stored.jpg");
  struct Case {
    int orientation;
    int width;
    int height;
    bool darkRight;
    bool darkBottom;
  };
  // Orientations 5 to 8 swap the axes, hence 40 x 80. Orientation 6, for example, is shown after a
  // quarter turn clockwise, which carries the top left quarter to the top right.
  const Case cases[] = {{1, 80, 40, false, false}, {2, 80, 40, true, false},
                        {3, 80, 40, true, true},   {4, 80, 40, false, true},
                        {5, 40, 80, false, false}, {6, 40, 80, true, false},
                        {7, 40, 80, true, true},   {8, 40, 80, false, true}};
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / ("o" + std::to_string(c.orientation) + ".jpg");
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before it is decoded.
    std::ofstream(file, std::ios::binary) << testing::withExifOrientation(stored, c.orientation);
    const Picture picture = decodePicture(file);
    EXPECT_EQ(picture.width, c.width) << c.orientation;
    EXPECT_EQ(picture.height, c.height) << c.orientation;
    for (const bool right : {false, true}) {
      for (const bool bottom : {false, true}) {
        const double mean = quarterMean(picture, right, bottom);
        // One quarter must be dark and the other three light, which tells a turn from its mirror
        // image. Both limits lie 40 levels from pure black or white, leaving room for JPEG loss.
        if (right == c.darkRight && bottom == c.darkBottom)
          EXPECT_LT(mean, 40) << c.orientation;
        else
          EXPECT_GT(mean, 215) << c.orientation;
      }
    }
  }
}

TEST(PictureDecoderTest, TransparencyIsSeenAgainstWhite) {
  // Black on the left half, nothing on the right: the right half is white,
  // not the black that transparent pixels hold.
  TempFolder folder;
  runTool("convert", {"-size", "40x20", "xc:none", "-fill", "black", "-draw", "rectangle 0,0 19,19",
                      (folder / "clear.png").string()});
  const Picture picture = decodePicture(folder / "clear.png");
  ASSERT_EQ(picture.width, 40);
  EXPECT_LT(quarterMean(picture, false, false), 10);
  EXPECT_GT(quarterMean(picture, true, false), 245);
}

TEST(PictureDecoderTest, AnOpaquePictureWithATransparencyChannelReadsAsTheSamePictureWithout) {
  // Colours and greys side by side, saved once with a channel that holds
  // no transparency (as many screenshots are) and once without it.
  TempFolder folder;
  const std::vector<std::string> drawn = {"-size",   "60x30", "xc:#d8c7a0",           "-fill",
                                          "#1e7cf2", "-draw", "rectangle 0,0 19,29",  "-fill",
                                          "#b02020", "-draw", "rectangle 20,0 39,14", "-fill",
                                          "#303030", "-draw", "rectangle 40,15 59,29"};
  // The shared drawing is copied because the output name has to come last. The PNG32 and PNG24
  // prefixes fix whether the channel is written, which convert would otherwise choose by itself.
  std::vector<std::string> withChannel = drawn;
  withChannel.insert(withChannel.end(), {"-alpha", "on", "PNG32:" + (folder / "a.png").string()});
  std::vector<std::string> without = drawn;
  without.push_back("PNG24:" + (folder / "b.png").string());
  runTool("convert", withChannel);
  runTool("convert", without);
  const Picture opaque = decodePicture(folder / "a.png");
  const Picture plain = decodePicture(folder / "b.png");
  ASSERT_EQ(opaque.width, 60);
  EXPECT_EQ(opaque.height, plain.height);
  EXPECT_EQ(opaque.pixels, plain.pixels);
  // Equal pixels alone would also pass if both files decoded to the same blank picture. Here 20
  // columns of blue (grey 119) and 10 of red (75) average about 104; the bottom right quarter,
  // background (196) and dark grey (48), averages about 97.
  EXPECT_GT(quarterMean(opaque, false, false), 60);
  EXPECT_LT(quarterMean(opaque, true, true), 120);
}

TEST(PictureDecoderTest, ColoursAreReadAsTheirLuminanceAndGreysAsTheyAre) {
  // Seven columns (a line of a grey picture is not a whole number of
  // leptonica's words of four pixels), each of one colour; then the same
  // greys saved as a grey picture.
  struct Column {
    int red;
    int green;
    int blue;
  };
  // The column 1, 2, 3 shows the rounding: 0.3 + 1.0 + 0.6 is 1.9, which must read as 2, where
  // cutting off would give 1.
  const std::vector<Column> columns = {{0x1e, 0x7c, 0xf2}, {0xb0, 0x20, 0x20}, {255, 255, 255},
                                       {0, 0, 0},          {0xd8, 0xc7, 0xa0}, {1, 2, 3},
                                       {0x30, 0x30, 0x31}};
  TempFolder folder;
  std::vector<std::string> colour = {"-size", "7x3", "xc:white"};
  std::vector<std::uint8_t> expected;
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const Column& c = columns[x];
    // Holds a hash sign, six digits and the closing null, so each component must stay within 0 to
    // 255.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
    colour.insert(colour.end(),
                  {"-fill", hex, "-draw",
                   "rectangle " + std::to_string(x) + ",0 " + std::to_string(x) + ",2"});
    // 0.3 red, 0.5 green and 0.2 blue, rounded.
    expected.push_back(static_cast<std::uint8_t>(
        static_cast<int>(0.3F * static_cast<float>(c.red) + 0.5F * static_cast<float>(c.green) +
                         0.2F * static_cast<float>(c.blue) + 0.5)));
  }
  colour.push_back("PNG24:" + (folder / "colour.png").string());
  runTool("convert", colour);
  const Picture fromColour = decodePicture(folder / "colour.png");
  ASSERT_EQ(fromColour.width, 7);
  ASSERT_EQ(fromColour.height, 3);
  for (int y = 0; y < 3; ++y) {
    // Rows follow each other with no padding, so row 1 is bytes 7 to 13. Lines kept at eight bytes
    // would shift it by one.
    EXPECT_EQ(std::vector<std::uint8_t>(fromColour.pixels.begin() + 7 * y,
                                        fromColour.pixels.begin() + 7 * (y + 1)),
              expected)
        << "row " << y;
  }
  std::vector<std::string> grey = {"-size", "7x3", "xc:white"};
  for (std::size_t x = 0; x < expected.size(); ++x) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", expected[x], expected[x], expected[x]);
    grey.insert(grey.end(), {"-fill", hex, "-draw",
                             "rectangle " + std::to_string(x) + ",0 " + std::to_string(x) + ",2"});
  }
  grey.insert(grey.end(), {"-type", "Grayscale", "-depth", "8", (folder / "grey.png").string()});
  runTool("convert", grey);
  const Picture fromGrey = decodePicture(folder / "grey.png");
  ASSERT_EQ(fromGrey.width, 7);
  EXPECT_EQ(std::vector<std::uint8_t>(fromGrey.pixels.begin(), fromGrey.pixels.begin() + 7),
            expected);
}

TEST(PictureDecoderTest, TheSizeBoundIsThePixelCountTheHeaderDeclares) {
  TempFolder folder;
  // Sixty million pixels are declared in a file of a few dozen bytes, so only the header can
  // reveal the size.
  std::ofstream(folder / "wide.png", std::ios::binary) << testing::pngDeclaring(60000, 1000);
  const auto error =
      testing::thrown<PictureDecodeError>([&] { decodePicture(folder / "wide.png"); });
  ASSERT_TRUE(error);
  // The kind matters because the image data is too short as well: an error about that would not
  // show that the bound was applied.
  EXPECT_EQ(error->kind(), PictureDecodeError::Kind::tooLarge);
  // A small bound refuses a small picture too.
  runTool("convert", {"-size", "40x20", "xc:white", (folder / "small.png").string()});
  // 40 x 20 is 800 pixels: a picture exactly at the bound is accepted, and one pixel less refuses
  // it.
  EXPECT_EQ(decodePicture(folder / "small.png", 800).width, 40);
  EXPECT_THROW(decodePicture(folder / "small.png", 799), PictureDecodeError);
}

}  // namespace
}  // namespace pavisk
