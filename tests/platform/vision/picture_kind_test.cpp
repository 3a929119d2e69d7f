#include "platform/vision/picture_kind.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_files.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::runTool;
using testing::TempFolder;

constexpr const char* kScreenFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A phone's screenshot of a chat: flat bars and bubbles of exact colours.
std::string chatScreenshot(const TempFolder& folder, const std::string& name) {
  std::vector<std::string> drawing = {
      "-size",  "1170x2532", "xc:white", "-fill", "#f6f6f6",    "-draw", "rectangle 0,0 1169,180",
      "-font",  kScreenFont, "-fill",    "black", "-pointsize", "40",    "-annotate",
      "+60+80", "9:41"};
  const std::vector<std::string> chat = {"Dinner with Sam on Friday at 7:30",
                                         "Can you bring the salad?"};
  for (std::size_t i = 0; i < chat.size(); ++i) {
    const int top = 420 + 200 * static_cast<int>(i);
    const int left = i % 2 == 1 ? 240 : 40;
    drawing.insert(drawing.end(),
                   {"-fill", i % 2 == 1 ? "#1e7cf2" : "#e9e9eb", "-draw",
                    "roundrectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
                        std::to_string(left + 890) + "," + std::to_string(top + 120) + " 40,40",
                    "-fill", i % 2 == 1 ? "white" : "black", "-pointsize", "44", "-annotate",
                    "+" + std::to_string(left + 40) + "+" + std::to_string(top + 76), chat[i]});
  }
  drawing.push_back((folder / name).string());
  runTool("convert", drawing);
  return (folder / name).string();
}

// A phone photo of three Greek lines on a sheet turned 8 degrees on a grey
// table, its grain smoothed the ways phones smooth it (drawn at half a
// phone's frame, which smooths no less), and a copy 1600 pixels across: many
// of its pixels have the grey of the pixel beside them, as a screenshot's
// do. None is taken for one.
TEST(PictureKindTest, APhotoThePhoneSmoothedIsNoPictureDrawnByAProgram) {
  TempFolder folder;
  const std::string sheet = (folder / "sheet.png").string();
  runTool("convert",
          {"-size", "700x165", "xc:#f5f2ea", "-font", kScreenFont, "-pointsize", "29", "-fill",
           "#1c1c1e", "-annotate", "+30+45", "Αγόρασε γάλα και ψωμί", "-annotate", "+30+90",
           "Ραντεβού με τον γιατρό", "-annotate", "+30+135", "Πλήρωσε το νοίκι", sheet});
  const std::vector<std::vector<std::string>> smoothings = {
      {"-attenuate", "0.35", "+noise", "Gaussian", "-blur", "0x1.4"},
      {"-attenuate", "0.35", "+noise", "Gaussian", "-statistic", "Median", "3x3"},
      {"-attenuate", "0.35", "+noise", "Gaussian", "-selective-blur", "0x3+10%"},
      {"-attenuate", "0.35", "+noise", "Gaussian", "-despeckle", "-despeckle"}};
  int drawn = 0;
  for (const std::vector<std::string>& smoothing : smoothings) {
    const std::string photo = (folder / ("IMG_" + std::to_string(++drawn) + ".jpeg")).string();
    std::vector<std::string> arguments = {"-seed", "4",   "-size",       "2000x1500", "xc:#c4c4c1",
                                          "(",     sheet, "-background", "none",      "-rotate",
                                          "8",     ")",   "-geometry",   "+600+650",  "-composite"};
    arguments.insert(arguments.end(), smoothing.begin(), smoothing.end());
    arguments.insert(arguments.end(), {"-quality", "90", photo});
    runTool("convert", arguments);
    const std::string copy = (folder / ("copy_" + std::to_string(drawn) + ".jpeg")).string();
    runTool("convert", {photo, "-resize", "1600x1200", "-quality", "85", copy});
    for (const std::string& file : {photo, copy}) {
      const Picture picture = decodePicture(file);
      EXPECT_FALSE(picture.fromCamera) << file;
      EXPECT_FALSE(drawnByAProgram(picture)) << smoothing.back() << ": " << file;
    }
  }
}

// A screenshot, as a PNG or a JPEG and at half its size, is drawn by a
// program; a picture of flat colours that a camera's EXIF says it took is
// a photo, whatever it looks like.
TEST(PictureKindTest, AScreenshotIsDrawnByAProgramAndAPictureACameraTookIsNot) {
  TempFolder folder;
  const std::string png = chatScreenshot(folder, "screenshot.png");
  runTool("convert", {png, "-quality", "85", (folder / "screenshot.jpg").string()});
  runTool("convert", {png, "-resize", "50%", (folder / "half.png").string()});
  for (const char* name : {"screenshot.png", "screenshot.jpg", "half.png"})
    EXPECT_TRUE(drawnByAProgram(decodePicture(folder / name))) << name;

  const std::filesystem::path taken = folder / "taken.jpg";
  std::ofstream(taken, std::ios::binary)
      << testing::withExifCamera(testing::readText(folder / "screenshot.jpg"));
  const Picture photo = decodePicture(taken);
  EXPECT_TRUE(photo.fromCamera);
  EXPECT_FALSE(drawnByAProgram(photo));
}

}  // namespace
}  // namespace pavisk
