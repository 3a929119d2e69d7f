#include "platform/vision/picture_turning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/vision/note_photos.hpp"
#include "platform/vision/phone_photo_cases.hpp"
#include "platform/vision/phone_photos.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/text_angle.hpp"
#include "platform/vision/text_areas.hpp"
#include "platform/vision/text_blocks.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::photoOfNote;
using testing::runTool;
using testing::TempFolder;
using testing::WholeNotePhoto;
using testing::wholePhotoOfNote;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// How far off the measured angle may be: the picture is then read turned
// level within a few pixels along a line.
constexpr double kAngleTolerance = 0.3;
// Of a short note in joined letters, measured on fewer rows of ink.
constexpr double kArabicAngleTolerance = 0.5;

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

// A phone camera's whole photo (4000 x 3000) of a note in letters of
// everyday size, lying anywhere in the frame: its text is found where the
// sheet lies, its letters about as high as they are drawn, and its turn is
// measured as a crop's would be (at 40 pixels, letters are some ten pixels
// high in a copy of the whole frame a thousand pixels across).
TEST(PictureTurningTest, TheTurnOfAWholePhoneFrameIsMeasuredAtTheScaleOfItsLetters) {
  struct Frame {
    const char* font;
    int size;     // of the letters, in pixels
    double turn;  // degrees, clockwise
    int left;
    int top;
  };
  const std::vector<Frame> frames = {
      {"DejaVu Sans", 30, 10, 60, 80},
      {"DejaVu Serif", 40, -6, 1500, 1100},
      {"Lato", 48, -2, 2700, 2300},
      {"DejaVu Sans", 60, 4, 2300, 150},
  };
  TempFolder folder;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    const WholeNotePhoto photo =
        wholePhotoOfNote(folder, "IMG_" + std::to_string(4000 + i), frame.font, noteLines(),
                         frame.size, frame.turn, frame.left, frame.top);
    const Picture picture = decodePicture(photo.path);
    ASSERT_EQ(picture.width, 4000);
    ASSERT_EQ(picture.height, 3000);
    const std::string name = std::string(frame.font) + ", " + std::to_string(frame.size) +
                             " px, turned " + std::to_string(frame.turn);
    const std::optional<PictureText> text = textOfPicture(picture);
    ASSERT_TRUE(text) << name;
    // Within the sheet, and no smaller than its longest line's half.
    EXPECT_GE(text->window.left, photo.left) << name;
    EXPECT_GE(text->window.top, photo.top) << name;
    EXPECT_LE(text->window.left + text->window.width, photo.left + photo.width) << name;
    EXPECT_LE(text->window.top + text->window.height, photo.top + photo.height) << name;
    EXPECT_GE(text->window.width, photo.width / 2) << name;
    EXPECT_GE(text->letterHeight, frame.size * 4 / 10) << name;
    EXPECT_LE(text->letterHeight, frame.size * 11 / 10) << name;
    const std::optional<double> angle = levellingAngle(picture, text);
    ASSERT_TRUE(angle) << name;
    EXPECT_NEAR(*angle, -frame.turn, kAngleTolerance) << name;
  }
}

// A note of printed Arabic in Scheherazade, its few marks joined letters
// whose dots, stems and tails stand at all heights: where they show no
// direction, the angle of the rows of its ink is taken. Each block of such
// a note, as phones deliver it, is turned back by as much as the phone
// turned it.
TEST(PictureTurningTest, ABlockOfJoinedLettersThatShowNoDirectionIsTurnedBackByItsTurn) {
  const std::vector<testing::PhotoSheet> sheets = {
      {.lines = {"موعد مع طبيب الأسنان", "شراء هدية لأمي"},
       .fonts = testing::kScheherazade,
       .printed = true}};
  // The seeds draw these turns (photoStyleOf), in tables, hands and inks of
  // their own; the marks of each block show no direction.
  const std::vector<std::uint32_t> seeds = {1036, 1114};
  std::set<double> turns;
  TempFolder folder;
  for (const std::uint32_t seed : seeds) {
    const testing::PhonePhoto photo = testing::phonePhotoOf(
        folder, "IMG_" + std::to_string(seed), seed, sheets, 2400, testing::kPrintedArabicPhoto);
    const double turn = photo.style.turns.front();
    turns.insert(turn);
    const std::string name = "seed " + std::to_string(seed) + ", " + photo.style.describe();
    const Picture picture = decodePicture(photo.path);
    const std::optional<PictureText> text = textOfPicture(picture);
    ASSERT_TRUE(text) << name;
    ASSERT_FALSE(text->blocks.empty()) << name;
    for (const TextBlock& block : text->blocks) {
      const std::optional<double> angle = levellingAngle(picture, *text, block);
      if (!angle) {
        ADD_FAILURE() << name << ", a block of " << block.marks.size() << " marks: no angle";
        continue;
      }
      EXPECT_NEAR(*angle, -turn, kArabicAngleTolerance)
          << name << ", a block of " << block.marks.size() << " marks";
    }
  }
  EXPECT_EQ(turns, (std::set<double>{-9, -5}));
}

TEST(PictureTurningTest, ATurnedPhotoIsTurnedLevelWholeAndALevelPictureIsLeftAsItIs) {
  TempFolder folder;
  // A photo turned 7 degrees comes back level, on a canvas that holds all
  // of it.
  const Picture turned =
      decodePicture(photoOfNote(folder, "IMG_0007", "DejaVu Serif", noteLines(), 30, 7, 1.5, 0.8));
  const std::optional<double> turn = levellingTurn(turned);
  ASSERT_TRUE(turn);
  const Picture level = turnedPicture(turned, *turn);
  const double radians = 7 * M_PI / 180;
  EXPECT_GE(level.width,
            static_cast<int>(turned.width * std::cos(radians) + turned.height * std::sin(radians)));
  EXPECT_GE(level.height,
            static_cast<int>(turned.width * std::sin(radians) + turned.height * std::cos(radians)));
  const std::optional<double> after = levellingAngle(level);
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
    EXPECT_FALSE(levellingTurn(decodePicture(file))) << file;
}

TEST(PictureTurningTest, AWindowOfTheTurnedPictureIsThatPartOfItTurnedWhole) {
  TempFolder folder;
  const Picture photo =
      decodePicture(photoOfNote(folder, "IMG_0009", "DejaVu Sans", noteLines(), 30, -9, 1.5, 0.8));
  const Picture whole = turnedPicture(photo, 8.5);
  const PictureWindow canvas = turnedCanvas(photo, 8.5);
  EXPECT_EQ(whole.width, canvas.width);
  EXPECT_EQ(whole.height, canvas.height);
  // A window inside the canvas, and one that reaches past its right and
  // bottom edges (cut at them).
  const std::vector<PictureWindow> windows = {{40, 25, 301, 117},
                                              {canvas.width - 90, canvas.height - 60, 200, 200}};
  for (const PictureWindow& window : windows) {
    const Picture part = turnedPicture(photo, 8.5, window);
    ASSERT_EQ(part.width, std::min(window.width, canvas.width - window.left));
    ASSERT_EQ(part.height, std::min(window.height, canvas.height - window.top));
    bool same = true;
    for (int y = 0; y < part.height && same; ++y) {
      for (int x = 0; x < part.width && same; ++x) {
        same =
            part.pixels[static_cast<std::size_t>(y) * part.width + x] ==
            whole.pixels[static_cast<std::size_t>(window.top + y) * whole.width + window.left + x];
      }
    }
    EXPECT_TRUE(same) << window.left << "," << window.top;
  }
}

TEST(PictureTurningTest, AReducedPictureTakesTheMeanGreyOfEachBlock) {
  // 7 x 5 pixels, reduced by 3: two by one blocks; the last column and the
  // last two rows make no whole block.
  Picture picture{7, 5, {}};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x)
      picture.pixels.push_back(static_cast<std::uint8_t>(x < 3 ? 10 * (x + y) : 200 + x));
  }
  const Picture reduced = reducedPicture(picture, 3);
  ASSERT_EQ(reduced.width, 2);
  ASSERT_EQ(reduced.height, 1);
  // (0+10+20 + 10+20+30 + 20+30+40) / 9 = 20; (203+204+205) / 3 = 204.
  EXPECT_EQ(reduced.pixels, (std::vector<std::uint8_t>{20, 204}));
  EXPECT_EQ(reducedPicture(picture, 8).pixels.size(), 0U);
}

}  // namespace
}  // namespace pavisk
