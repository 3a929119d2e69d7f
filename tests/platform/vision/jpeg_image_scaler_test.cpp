/*
 * Checks the scaler on pictures that ImageMagick makes in a temp folder. A scaled result goes
 * through shapeOf(), which writes the bytes back to a file, decodes that for its size and asks
 * identify for its colour space. The cases cover scaling and colour over three input formats,
 * turning by the Exif orientation, and an empty result where there is no picture to read.
 */
#include "platform/vision/jpeg_image_scaler.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_files.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::runTool;
using testing::TempFolder;

// The width and height of a JPEG's bytes, and whether it is in colour.
struct Shape {
  int width;
  int height;
  bool colour;
};

Shape shapeOf(const TempFolder& folder, const std::string& jpeg) {
  const auto file = folder / "out.jpg";
  testing::writeText(file, jpeg);
  const Picture picture = decodePicture(file);
  const std::string space = runTool("identify", {"-format", "%[colorspace]", file.string()});
  return {picture.width, picture.height, space.find("Gray") == std::string::npos};
}

TEST(JpegImageScalerTest, ScalesTheLongerSideAndKeepsColour) {
  TempFolder folder;
  const JpegImageScaler scaler;
  struct Case {
    const char* size;
    const char* format;
    int width;
    int height;
  };
  // The longer side comes down to 1600 and the other by the same factor: 4000x3000 by 0.4 gives
  // 1600x1200, and 1000x3000 gives 533 from 533.3. A picture already smaller, 800x600, is not
  // enlarged.
  const Case cases[] = {{"4000x3000", "jpg", 1600, 1200},
                        {"300x2000", "png", 240, 1600},
                        {"800x600", "png", 800, 600},
                        {"1000x3000", "heic", 533, 1600}};
  for (const Case& c : cases) {
    const auto file = folder / (std::string("in.") + c.format);
    runTool("convert", {"-size", c.size, "xc:#3060c0", file.string()});
    const auto jpeg = scaler.jpeg(file, 1600);
    ASSERT_TRUE(jpeg) << c.size;
    // The two bytes that open a JPEG, expected for PNG and HEIC input too.
    EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8") << c.size;
    const Shape shape = shapeOf(folder, *jpeg);
    EXPECT_EQ(shape.width, c.width) << c.size;
    EXPECT_EQ(shape.height, c.height) << c.size;
    EXPECT_TRUE(shape.colour) << c.size;
  }
}

TEST(JpegImageScalerTest, TurnsThePictureUpright) {
  TempFolder folder;
  runTool("convert", {"-size", "80x40", "xc:white", (folder / "stored.jpg").string()});
  // Orientation 8 means that a quarter turn is needed for viewing, so the stored 80x40 must come
  // out as 40x80.
  testing::writeText(folder / "turned.jpg",
                     testing::withExifOrientation(testing::readText(folder / "stored.jpg"), 8));
  const auto jpeg = JpegImageScaler().jpeg(folder / "turned.jpg", 1600);
  ASSERT_TRUE(jpeg);
  const Shape shape = shapeOf(folder, *jpeg);
  EXPECT_EQ(shape.width, 40);
  EXPECT_EQ(shape.height, 80);
}

TEST(JpegImageScalerTest, NothingForAMissingOrUnreadableFile) {
  TempFolder folder;
  testing::writeText(folder / "text.jpg", "not a picture");
  const JpegImageScaler scaler;
  EXPECT_FALSE(scaler.jpeg(folder / "missing.jpg", 1600));
  EXPECT_FALSE(scaler.jpeg(folder / "text.jpg", 1600));
  EXPECT_FALSE(scaler.jpeg(folder.path(), 1600));
}

}  // namespace
}  // namespace pavisk
