#include "platform/vision/picture_turning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/vision/note_photos.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::photoOfNote;
using testing::runTool;
using testing::TempFolder;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// How far off the measured angle may be: the picture is then read turned
// level within a few pixels along a line.
constexpr double kAngleTolerance = 0.3;

const std::vector<std::string>& noteLines() {
  static const std::vector<std::string> lines = {"Купить гречку и масло", "Call Ирина about Friday",
                                                 "Πλήρωσε το νοίκι"};
  return lines;
}

TEST(PictureTurningTest, TheTurnOfANotesLinesIsMeasuredOverWhatAHandHeldPhoneGives) {
  struct Turned {
    const char* font;
    double turn;  // degrees, clockwise
  };
  const std::vector<Turned> photos = {
      {"DejaVu Sans", -12}, {"DejaVu Serif", -10}, {"Lato", -7.5},       {"DejaVu Sans", -4.5},
      {"DejaVu Serif", -2}, {"Lato", -0.8},        {"DejaVu Sans", 1.5}, {"DejaVu Serif", 3},
      {"Lato", 6},          {"DejaVu Sans", 8.5},  {"DejaVu Serif", 10}, {"Lato", 12},
  };
  TempFolder folder;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Turned& photo = photos[i];
    const Picture picture = decodePicture(photoOfNote(
        folder, "IMG_" + std::to_string(i), photo.font, noteLines(), 30, photo.turn, 1.5, 0.8));
    const std::optional<double> angle = levellingAngle(picture);
    ASSERT_TRUE(angle) << photo.font << ", turned " << photo.turn;
    // Turned back by as much.
    EXPECT_NEAR(*angle, -photo.turn, kAngleTolerance) << photo.font << ", turned " << photo.turn;
  }

  // A phone's whole photo (12 megapixels), the note in the middle of it, is
  // measured on a smaller copy as well.
  const std::string note =
      photoOfNote(folder, "large note", "DejaVu Sans", noteLines(), 110, 6, 1.5, 0.5);
  const std::string photo = (folder / "IMG_4032.jpeg").string();
  runTool("convert", {note, "-background", "#8a7560", "-gravity", "center", "-extent", "3024x4032",
                      "-quality", "85", photo});
  const std::optional<double> angle = levellingAngle(decodePicture(photo));
  ASSERT_TRUE(angle);
  EXPECT_NEAR(*angle, -6, kAngleTolerance);
}

TEST(PictureTurningTest, ATurnedPhotoIsTurnedLevelWholeAndALevelPictureIsLeftAsItIs) {
  TempFolder folder;
  // A photo turned 7 degrees comes back level, on a canvas that holds all
  // of it.
  const Picture turned =
      decodePicture(photoOfNote(folder, "IMG_0007", "DejaVu Serif", noteLines(), 30, 7, 1.5, 0.8));
  const std::optional<Picture> level = levelled(turned);
  ASSERT_TRUE(level);
  const double radians = 7 * M_PI / 180;
  EXPECT_GE(level->width,
            static_cast<int>(turned.width * std::cos(radians) + turned.height * std::sin(radians)));
  EXPECT_GE(level->height,
            static_cast<int>(turned.width * std::sin(radians) + turned.height * std::cos(radians)));
  const std::optional<double> after = levellingAngle(*level);
  ASSERT_TRUE(after);
  EXPECT_LT(std::abs(*after), kLeastLevellingTurn);

  // Read as they are: a phone's screenshot of a chat, a page of level lines,
  // a note photographed a quarter of a degree off, a picture of no text.
  std::vector<std::string> screenshot = {"-size", "1170x2532", "xc:white", "-font",
                                         kSans,   "-fill",     "black",    "-pointsize",
                                         "40",    "-annotate", "+60+80",   "9:41"};
  const std::vector<std::string> chat = {"Dinner with Sam on Friday at 7:30",
                                         "Can you bring the salad?", "Sure, and a bottle of wine",
                                         "Remember the tickets for Sunday"};
  for (std::size_t i = 0; i < chat.size(); ++i) {
    const int top = 420 + 200 * static_cast<int>(i);
    const int left = i % 2 == 1 ? 240 : 40;
    screenshot.insert(screenshot.end(),
                      {"-fill", i % 2 == 1 ? "#1e7cf2" : "#e9e9eb", "-draw",
                       "roundrectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
                           std::to_string(left + 890) + "," + std::to_string(top + 120) + " 40,40",
                       "-fill", i % 2 == 1 ? "white" : "black", "-pointsize", "44", "-annotate",
                       "+" + std::to_string(left + 40) + "+" + std::to_string(top + 76), chat[i]});
  }
  screenshot.push_back((folder / "screenshot.png").string());
  runTool("convert", screenshot);
  runTool("convert", {"-size",
                      "1240x600",
                      "xc:white",
                      "-font",
                      kSans,
                      "-pointsize",
                      "32",
                      "-annotate",
                      "+80+120",
                      "Minutes of the meeting on Tuesday",
                      "-annotate",
                      "+80+200",
                      "Present: the whole team, and the new designer",
                      "-annotate",
                      "+80+280",
                      "The budget for the spring fair was agreed",
                      "-annotate",
                      "+80+360",
                      "Next meeting: Thursday at ten",
                      (folder / "scan.png").string()});
  runTool("convert",
          {"-size", "800x600", "gradient:white-gray60", (folder / "nothing.png").string()});
  const std::vector<std::string> asTheyAre = {
      (folder / "screenshot.png").string(), (folder / "scan.png").string(),
      photoOfNote(folder, "IMG_0000", "DejaVu Sans", noteLines(), 30, 0.25, 1.5, 0.8),
      (folder / "nothing.png").string()};
  for (const std::string& file : asTheyAre)
    EXPECT_FALSE(levelled(decodePicture(file))) << file;
}

}  // namespace
}  // namespace pavisk
