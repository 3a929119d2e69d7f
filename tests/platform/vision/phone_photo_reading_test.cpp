// Phone photos as people take them (phone_photos.hpp): notes and receipts
// on any table, level or turned, in any hand and ink, one sheet or two, in
// every script the reader reads; and as phones deliver them: smoothed
// against noise, on squared paper, receipts in large printed letters,
// printed Arabic. Each photo is read line by line, each word in its
// script, within a bound on the characters read wrong, and a receipt with
// every amount read whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fakes/stepping_clock.hpp"
#include "platform/vision/phone_photo_cases.hpp"
#include "platform/vision/phone_photos.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/reading_checks.hpp"
#include "platform/vision/text_areas.hpp"
#include "platform/vision/vision_image_reader.hpp"
#include "support/temp_folder.hpp"
#include "support/text.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::amountsNotReadWhole;
using testing::characterEdits;
using testing::heldOutDeliveredPhotos;
using testing::heldOutPhonePhotos;
using testing::PhonePhoto;
using testing::PhonePhotoCase;
using testing::phonePhotoOf;
using testing::PhotoHand;
using testing::PhotoInk;
using testing::PhotoSheet;
using testing::photoStyleOf;
using testing::PhotoTable;
using testing::rowsOf;
using testing::runTool;
using testing::SteppingClock;
using testing::TempFolder;
using testing::tunedDeliveredPhotos;
using testing::tunedPhonePhotos;
using testing::withSingleSpaces;
using testing::wrongScript;

// The bounds on the characters read wrong: of each photo (a photo read as
// junk, or as nothing, is never within it), and of all the photos of a
// table together. Each table drawn anew from other seeds
// (scripts/measure-photo-reading, 200 and 100 photos) kept its photos that
// hold to 0.2 to 1.6 per cent of their characters read wrong, round by
// round, well inside the bound of a table. Photos that hold come near the
// bound of a photo (over 5 per cent) almost only where they are receipts,
// by their small digits and capitals; photos read wrong mostly go far
// beyond it.
constexpr double kMostPhonePhotoErrors = 0.10;
constexpr double kMostPhonePhotosErrors = 0.04;
// How far the angle a photo's area is turned by may be from the sheet's
// turn (a photo's perspective and its paper's wave leave the text's lines
// off their sheet's angle by a little).
constexpr double kSquaredPaperAngleTolerance = 0.5;

// A photo the reader is known to read wrong, by its seed, and what of it is
// still read right: a line of the text for each line written, each word in
// its script, each amount of a receipt whole.
struct KnownMisreading {
  std::uint32_t seed;
  bool linesHold;
  bool scriptsHold;
  bool amountsHold = true;
};

// One reader for all the photos: its models are loaded once.
class PhonePhotoReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clock_ = std::make_unique<SteppingClock>();
    reader_ = std::make_unique<VisionImageReader>(30, *clock_);
  }
  static void TearDownTestSuite() {
    reader_.reset();
    clock_.reset();
  }

  // Draws and reads the photos: each line of each sheet a line of the text,
  // sheet after sheet, each word in its script, the characters read wrong
  // within the bounds, and every amount of a receipt read whole (a receipt
  // that loses one is read wrong, whatever share of its characters that
  // is). A photo the reader is known to read wrong is held to what it
  // still reads right and left out of the bound over all.
  void expectPhotosReadAsWritten(const std::vector<PhonePhotoCase>& photos,
                                 const std::vector<KnownMisreading>& misread = {}) {
    std::size_t written = 0;
    std::size_t wrong = 0;
    for (const PhonePhotoCase& photoCase : photos) {
      const PhonePhoto photo = phonePhotoOf(folder, "IMG_" + std::to_string(photoCase.seed),
                                            photoCase.seed, photoCase.sheets, 2400,
                                            photoCase.delivery);
      const std::string name = std::string(photoCase.what) + " (seed " +
                               std::to_string(photoCase.seed) + ": " + photo.style.describe() +
                               ")";
      const auto known = std::ranges::find(misread, photoCase.seed, &KnownMisreading::seed);
      const bool readRight = known == misread.end();
      const std::string read = withSingleSpaces(reader_->read(photo.path).text);
      const std::vector<std::string> rows = rowsOf(read);
      if (readRight || known->linesHold) {
        EXPECT_EQ(rows.size(), photo.lines.size()) << name << ", read:\n" << read;
      }
      if (readRight || known->scriptsHold) {
        for (std::size_t i = 0; i < rows.size() && i < photo.lines.size(); ++i)
          EXPECT_EQ(wrongScript(photo.lines[i], rows[i]), "") << name << ": " << photo.lines[i];
      }
      if (readRight || known->amountsHold) {
        for (const PhotoSheet& sheet : photoCase.sheets) {
          if (sheet.receipt) {
            EXPECT_EQ(amountsNotReadWhole(sheet.lines, read), std::vector<std::string>{})
                << name << ", read:\n"
                << read;
          }
        }
      }
      if (!readRight)
        continue;
      std::string expected;
      for (const std::string& line : photo.lines)
        expected += (expected.empty() ? "" : "\n") + withSingleSpaces(line);
      const std::size_t characters = text::codePoints(text::nfc(expected)).size();
      const std::size_t edits = characterEdits(expected, read);
      written += characters;
      wrong += edits;
      EXPECT_LE(static_cast<double>(edits), kMostPhonePhotoErrors * static_cast<double>(characters))
          << name << ", read:\n"
          << read;
    }
    EXPECT_LE(static_cast<double>(wrong), kMostPhonePhotosErrors * static_cast<double>(written))
        << wrong << " of " << written << " characters read wrong";
  }

  TempFolder folder;

  static VisionImageReader& reader() { return *reader_; }

 private:
  static std::unique_ptr<SteppingClock> clock_;
  static std::unique_ptr<VisionImageReader> reader_;
};

std::unique_ptr<SteppingClock> PhonePhotoReadingTest::clock_;
std::unique_ptr<VisionImageReader> PhonePhotoReadingTest::reader_;

TEST_F(PhonePhotoReadingTest, PhotosOfNotesAndReceiptsOnAnyTableAreReadLineByLine) {
  expectPhotosReadAsWritten(tunedPhonePhotos());
}

// Of the photos no tuning saw, those the reader reads wrong, as "What a
// picture's text is read as" in docs/differences.md says: each is still
// held to what it reads right; any other photo read wrong fails the test.
const std::vector<KnownMisreading>& photosKnownReadWrong() {
  static const std::vector<KnownMisreading> photos = {
      // An English receipt on a dark table, in light that falls off: its
      // lines are read, but its time 17:12 as T212, a letter among the
      // digits.
      {53, true, false},
  };
  return photos;
}

TEST_F(PhonePhotoReadingTest, PhotosOfLinesNoTuningSawAreReadLineByLine) {
  expectPhotosReadAsWritten(heldOutPhonePhotos(), photosKnownReadWrong());
}

TEST_F(PhonePhotoReadingTest, PhotosAsPhonesDeliverThemAreReadLineByLineEveryAmountWhole) {
  expectPhotosReadAsWritten(tunedDeliveredPhotos());
}

// Of the photos as phones deliver them that no tuning saw, those the
// reader reads wrong.
const std::vector<KnownMisreading>& heldOutDeliveredPhotosKnownReadWrong() {
  static const std::vector<KnownMisreading> photos = {
      // Arabic in DejaVu Sans on ruled paper whose line runs along the
      // text's baseline: its joined letters, one mark with the paper's
      // line, are not found as text, and only pieces of its lines are read.
      {152, true, false},
  };
  return photos;
}

TEST_F(PhonePhotoReadingTest,
       PhotosAsPhonesDeliverThemNoTuningSawAreReadLineByLineEveryAmountWhole) {
  expectPhotosReadAsWritten(heldOutDeliveredPhotos(), heldOutDeliveredPhotosKnownReadWrong());
}

// Receipts whose amounts the page reading cut in two at their point
// ("$ T2: 50" for "$12.50") or read with their point as another sign or
// as a digit ("2:29" for "2.25", "37 15" for "3.15", "S17 302742" for
// "$1,362.42"), or that the page read whole and the model of the line's
// script, reading the line again, read with a digit wrong ("220.80" for
// "220.00"): receipts of the delivered tables drawn from other seeds (as
// scripts/measure-photo-reading draws them). The point is told by its ink,
// each amount is read whole, and the surer reading of its digits stands.
TEST_F(PhonePhotoReadingTest, ReceiptAmountsCutOrMisreadAtTheirPointAreReadWhole) {
  struct Drawn {
    const std::vector<PhonePhotoCase>* table;
    std::string what;
    std::uint32_t seed;
  };
  const std::vector<Drawn> drawn = {
      {&tunedDeliveredPhotos(), "English receipt", 1033},
      {&tunedDeliveredPhotos(), "English receipt in dollars, smoothed", 1047},
      {&tunedDeliveredPhotos(), "English receipt in dollars, smoothed", 1073},
      {&heldOutDeliveredPhotos(), "English receipt", 1072},
      {&tunedDeliveredPhotos(), "Russian receipt", 1100},
  };
  std::vector<PhonePhotoCase> photos;
  for (const Drawn& photo : drawn) {
    const auto found = std::ranges::find(*photo.table, photo.what, &PhonePhotoCase::what);
    ASSERT_NE(found, photo.table->end()) << photo.what;
    photos.push_back(*found);
    photos.back().seed = photo.seed;
  }
  expectPhotosReadAsWritten(photos);
}

// A Russian receipt from a seed of the by-hand measure whose shop name and
// "КАРТА" the Latin model reads as its look-alikes ("MATHNT", "KAPTA"), as
// many lines as the Cyrillic model reads in Cyrillic ("Яблоки", "Чай",
// "итого"). The picture's lines are in the script of those whose words its
// list knows, and "КАРТА", a word of letters of both scripts, is written in
// it. (The Cyrillic model reads the line "Сыр 200г" only in part here, and
// the Latin "Ceip 200r" stands.)
TEST_F(PhonePhotoReadingTest, AReceiptsLinesOfLookAlikeLettersAreWrittenInItsOtherLinesScript) {
  const std::vector<PhonePhotoCase>& tuned = tunedDeliveredPhotos();
  const auto found =
      std::ranges::find(tuned, std::string("Russian receipt"), &PhonePhotoCase::what);
  ASSERT_NE(found, tuned.end());
  const PhonePhoto photo =
      phonePhotoOf(folder, "IMG_1087", 1087, found->sheets, 2400, found->delivery);
  const std::string read = withSingleSpaces(reader().read(photo.path).text);
  const std::vector<std::string> rows = rowsOf(read);
  ASSERT_EQ(rows.size(), photo.lines.size()) << read;
  EXPECT_EQ(rows.back(), "КАРТА 538.40") << read;
  for (const std::size_t row : {std::size_t{0}, std::size_t{2}, std::size_t{3}, std::size_t{4}})
    EXPECT_EQ(wrongScript(photo.lines[row], rows[row]), "") << read;
  EXPECT_EQ(amountsNotReadWhole(found->sheets.front().lines, read), std::vector<std::string>{})
      << read;
}

// Russian receipts from seeds of the by-hand measure whose "ИТОГО" the Greek
// model reads as its look-alikes ("ΜΤΟΓΟ", a word its list does not know)
// far more surely than the Cyrillic model reads the word its list knows, or
// the Cyrillic model reads with letters of the wrong case ("ИТого", and
// "итого" where the Greek model's word stood before): the line stays in
// the script of the picture's other lines, and a letter whose capital has
// the shape of its small letter is a capital where it is as tall as the
// line's digits.
TEST_F(PhonePhotoReadingTest, AReceiptsTotalIsReadInItsLinesScriptAndInCapitals) {
  const std::vector<PhonePhotoCase>& tuned = tunedDeliveredPhotos();
  const auto receipt =
      std::ranges::find(tuned, std::string("Russian receipt"), &PhonePhotoCase::what);
  ASSERT_NE(receipt, tuned.end());
  for (const std::uint32_t seed : {1061U, 1295U, 1321U}) {
    const PhonePhoto photo = phonePhotoOf(folder, "IMG_" + std::to_string(seed), seed,
                                          receipt->sheets, 2400, receipt->delivery);
    const std::string read = withSingleSpaces(reader().read(photo.path).text);
    const std::vector<std::string> rows = rowsOf(read);
    ASSERT_EQ(rows.size(), photo.lines.size()) << seed << ": " << read;
    EXPECT_EQ(rows[4], withSingleSpaces(photo.lines[4])) << seed << ": " << read;
  }
}

// Arabic notes in Scheherazade from seeds of the by-hand measure
// (scripts/measure-photo-reading) whose second line the Arabic model read
// only in part, its last word ("لأمي") left out or read as a stroke: the
// line read as Latin ("Ay ia eló") or Greek look-alikes of its strokes
// ("ο ᾱ4α ειχό"), or with a letter for its last word. The Arabic model reads
// such a line again in other ways until it reads it whole, and the line
// stands in Arabic, every word of it read.
TEST_F(PhonePhotoReadingTest, ArabicLinesTheArabicModelReadsInPartAreReadWhole) {
  const std::vector<PhonePhotoCase>& tuned = tunedDeliveredPhotos();
  const auto scheherazade =
      std::ranges::find(tuned, std::string("Arabic note in Scheherazade"), &PhonePhotoCase::what);
  ASSERT_NE(scheherazade, tuned.end());
  std::vector<PhonePhotoCase> photos;
  for (const std::uint32_t seed : {1023U, 1036U, 1062U}) {
    photos.push_back(*scheherazade);
    photos.back().seed = seed;
  }
  expectPhotosReadAsWritten(photos);
}

// An Arabic note in DejaVu Sans from a seed of the by-hand measure whose
// lines lie in areas of their own: the first line, read before any line of
// the picture was read in Arabic, read by the Greek model as look-alikes of
// its strokes ("ΜΙΤ δ 550) ΛΑ7"), no word of them sure or known to the
// Greek list, and never shown to the other scripts' models. Such a line is
// read by them too, and stands in Arabic.
TEST_F(PhonePhotoReadingTest, ArabicLinesReadAsLookAlikesOfAnotherScriptAreReadInArabic) {
  const std::vector<PhonePhotoCase>& heldOut = heldOutDeliveredPhotos();
  const auto dejaVu =
      std::ranges::find(heldOut, std::string("Arabic note in DejaVu Sans"), &PhonePhotoCase::what);
  ASSERT_NE(dejaVu, heldOut.end());
  PhonePhotoCase photo = *dejaVu;
  photo.seed = 1050;
  expectPhotosReadAsWritten({photo});
}

// A note smoothed by a blur, in a wavy italic hand, that the page layout
// takes for a picture whole and finds no line in (a seed of the by-hand
// measure): its lines are looked for again, as lines the layout missed
// are, as high as the text's marks, and each is read.
TEST_F(PhonePhotoReadingTest, ANoteThePageLayoutFindsNoLineInIsReadLineByLine) {
  const std::vector<PhonePhotoCase>& tuned = tunedDeliveredPhotos();
  const auto found = std::ranges::find(tuned, std::string("Russian note, smoothed"),
                                       &PhonePhotoCase::what);
  ASSERT_NE(found, tuned.end());
  PhonePhotoCase photo = *found;
  photo.seed = 1067;
  expectPhotosReadAsWritten({photo});
}

// Arabic notes in Scheherazade on ruled paper (seeds of the by-hand
// measure) in which the page layout found no line, or but one of two: the
// dots of the lines, many small specks, made their rows look like noise.
// A block the layout finds no line in is read again as one block of lines,
// its rows kept, and each note is read line by line.
TEST_F(PhonePhotoReadingTest, ArabicNotesWhoseRowsOfDotsLookLikeNoiseAreReadLineByLine) {
  const std::vector<PhonePhotoCase>& tuned = tunedDeliveredPhotos();
  const auto found = std::ranges::find(tuned, std::string("Arabic note in Scheherazade"),
                                       &PhonePhotoCase::what);
  ASSERT_NE(found, tuned.end());
  std::vector<PhonePhotoCase> photos;
  for (const std::uint32_t seed : {1088U, 1101U}) {
    photos.push_back(*found);
    photos.back().seed = seed;
  }
  expectPhotosReadAsWritten(photos);
}

// Arabic notes in DejaVu Sans (seeds of the by-hand measure) in one block
// of which the page layout found one line of two, and the layout of what
// was left found nothing in the other line's row of dotted words; or found
// one line as high as both, over the two rows, read by the Greek model as
// "μη επ". A line as high as two rows of the text's marks is cut to the
// one it holds most of, and a row that no line covers is a line the layout
// missed: each note is read line by line.
TEST_F(PhonePhotoReadingTest, ArabicNotesWhoseLinesTheLayoutJoinsOrLosesAreReadLineByLine) {
  const auto dejaVu = [](const std::vector<PhonePhotoCase>& table) {
    const auto found = std::ranges::find(table, std::string("Arabic note in DejaVu Sans"),
                                         &PhonePhotoCase::what);
    EXPECT_NE(found, table.end());
    return found == table.end() ? PhonePhotoCase{} : *found;
  };
  const PhonePhotoCase tuned = dejaVu(tunedDeliveredPhotos());
  const PhonePhotoCase heldOut = dejaVu(heldOutDeliveredPhotos());
  ASSERT_FALSE(tuned.sheets.empty());
  ASSERT_FALSE(heldOut.sheets.empty());
  const std::vector<std::pair<const PhonePhotoCase*, std::uint32_t>> seeds = {
      {&tuned, 1089}, {&heldOut, 1024}, {&heldOut, 1037}, {&heldOut, 1089}};
  std::vector<PhonePhotoCase> photos;
  for (const auto& [photoCase, seed] : seeds) {
    photos.push_back(*photoCase);
    photos.back().seed = seed;
  }
  expectPhotosReadAsWritten(photos);
}

// Notes on squared paper in a light hand, whose strokes are as thin and as
// light as the paper's lines, from seeds of the by-hand measure
// (scripts/measure-photo-reading) on which the lines were taken for the
// text: its angle measured on the lines (nine degrees read as six and a
// half), its letters joined into their mesh, or painted over with them,
// and read as nothing or as Cyrillic look-alikes. The paper's lines are
// taken out before the text is looked for and read: each note is read as
// other notes are, its lines turned level by their own angle.
TEST_F(PhonePhotoReadingTest, NotesOnSquaredPaperInALightHandAreReadAsOtherNotes) {
  const std::vector<PhonePhotoCase>& tuned = tunedDeliveredPhotos();
  const std::vector<PhonePhotoCase>& heldOut = heldOutDeliveredPhotos();
  const std::vector<PhonePhotoCase> photos = {
      {"English note on squared paper in a light hand, grey ink", 1017, tuned[4].sheets,
       tuned[4].delivery},
      {"English note on squared paper in a light hand, turned 9 degrees", 1108, heldOut[4].sheets,
       heldOut[4].delivery},
      {"Ukrainian note on squared paper in a light hand, blue ink", 1045, heldOut[6].sheets,
       heldOut[6].delivery},
  };
  for (const PhonePhotoCase& photoCase : photos)
    ASSERT_TRUE(photoCase.sheets.front().squared) << photoCase.what;
  expectPhotosReadAsWritten(photos);

  // Each note is one area of text, turned by the angle of its lines.
  for (const PhonePhotoCase& photoCase : photos) {
    const PhonePhoto photo =
        phonePhotoOf(folder, "IMG_" + std::to_string(photoCase.seed), photoCase.seed,
                     photoCase.sheets, 2400, photoCase.delivery);
    const std::optional<std::vector<TextArea>> areas = textAreasOf(decodePicture(photo.path));
    ASSERT_TRUE(areas.has_value()) << photoCase.what;
    ASSERT_EQ(areas->size(), 1U) << photoCase.what;
    EXPECT_NEAR(areas->front().turn, -photo.style.turns.front(), kSquaredPaperAngleTolerance)
        << photoCase.what << " (" << photo.style.describe() << ")";
  }
}

// Each half of the photos shows every table, turn, hand and ink, ruled
// paper and light falling off, one sheet and two.
TEST(PhonePhotosTest, EachTableOfPhotosShowsEveryWayAPhoneTakesThem) {
  for (const auto* photos : {&tunedPhonePhotos(), &heldOutPhonePhotos()}) {
    std::set<PhotoTable> tables;
    std::set<double> turns;
    std::set<PhotoHand> hands;
    std::set<PhotoInk> inks;
    std::set<bool> ruled;
    std::set<bool> lightFallsOff;
    std::set<std::size_t> sheets;
    for (const PhonePhotoCase& photo : *photos) {
      const testing::PhotoStyle style = photoStyleOf(photo.seed, photo.sheets);
      tables.insert(style.table);
      turns.insert(style.turns.begin(), style.turns.end());
      bool receipt = false;
      for (const PhotoSheet& sheet : photo.sheets)
        receipt = receipt || sheet.receipt;
      if (!receipt) {
        hands.insert(style.hand);
        ruled.insert(style.ruled);
      }
      inks.insert(style.ink);
      lightFallsOff.insert(style.lightFallsOff);
      sheets.insert(photo.sheets.size());
    }
    EXPECT_EQ(tables.size(), 5U);
    EXPECT_EQ(turns.size(), testing::photoTurns().size());
    EXPECT_EQ(hands.size(), 4U);
    EXPECT_EQ(inks.size(), 3U);
    EXPECT_EQ(ruled.size(), 2U);
    EXPECT_EQ(lightFallsOff.size(), 2U);
    EXPECT_EQ(sheets.size(), 2U);
  }
}

// Each half of the photos as phones deliver them shows every way a phone
// smooths a photo, squared paper turned and level, receipts in a large and
// a small size of letters, and Arabic in both its fonts.
TEST(PhonePhotosTest, EachTableOfDeliveredPhotosShowsEverySmoothingSquaredPaperReceiptsAndArabic) {
  for (const auto* photos : {&tunedDeliveredPhotos(), &heldOutDeliveredPhotos()}) {
    std::set<testing::PhotoSmoothing> smoothings;
    std::set<double> squaredTurns;
    std::set<bool> largeReceipts;
    std::set<std::string> arabicFonts;
    std::set<PhotoTable> tables;
    for (const PhonePhotoCase& photo : *photos) {
      const testing::PhotoStyle style = photoStyleOf(photo.seed, photo.sheets, photo.delivery);
      smoothings.insert(style.smoothing);
      tables.insert(style.table);
      for (std::size_t s = 0; s < photo.sheets.size(); ++s) {
        if (photo.sheets[s].squared)
          squaredTurns.insert(style.turns[s]);
        if (photo.sheets[s].receipt)
          largeReceipts.insert(style.letterSize > 34);
        if (mainScriptOf(photo.sheets[s].lines.front()) == WritingScript::arabic)
          arabicFonts.insert(style.fonts[s]);
      }
    }
    EXPECT_EQ(smoothings.size(), 5U);
    EXPECT_EQ(tables.size(), 5U);
    EXPECT_GE(squaredTurns.size(), 3U);
    EXPECT_TRUE(std::ranges::any_of(squaredTurns, [](double turn) { return std::abs(turn) >= 5; }));
    EXPECT_EQ(largeReceipts.size(), 2U);
    EXPECT_EQ(arabicFonts, (std::set<std::string>{"DejaVu Sans", "Scheherazade"}));
  }
}

// A seed draws the same photo every time, so a failure can be drawn again.
TEST(PhonePhotosTest, ASeedDrawsTheSamePhotoAgain) {
  TempFolder folder;
  const std::vector<PhotoSheet> sheets = {{{"Call Ирина about Friday"}}};
  const Picture first = decodePicture(phonePhotoOf(folder, "first", 7, sheets, 800).path);
  const Picture again = decodePicture(phonePhotoOf(folder, "again", 7, sheets, 800).path);
  const Picture other = decodePicture(phonePhotoOf(folder, "other", 8, sheets, 800).path);
  EXPECT_EQ(first.pixels, again.pixels);
  EXPECT_NE(first.pixels, other.pixels);
}

// An environment variable set for as long as it lives; what was there
// before is put back.
class VariableSet {
 public:
  VariableSet(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name))
      before_ = before;
    ::setenv(name, value, 1);
  }
  ~VariableSet() {
    if (before_)
      ::setenv(name_, before_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  VariableSet(const VariableSet&) = delete;
  VariableSet& operator=(const VariableSet&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// A seed draws the same photo on any machine, whatever the number of its
// processors: at the size of the tables' photos, where ImageMagick would
// share the grain out among its threads, the photo drawn where the
// environment gives the drawing programs one thread and where it gives them
// four has the same pixels.
TEST(PhonePhotosTest, ASeedDrawsTheSamePixelsWithOneThreadOrFour) {
  TempFolder folder;
  const std::vector<PhotoSheet> sheets = {{{"Call Ирина about Friday", "Book a table for six"}}};
  const auto pixelsWith = [&](const char* threads) {
    const VariableSet processors("OMP_NUM_THREADS", threads);
    const VariableSet limit("MAGICK_THREAD_LIMIT", threads);
    const PhonePhoto photo = phonePhotoOf(folder, std::string("threads-") + threads, 26, sheets);
    return runTool("convert", {photo.path, "rgb:-"});
  };
  const std::string one = pixelsWith("1");
  const std::string four = pixelsWith("4");
  ASSERT_EQ(one.size(), 2400U * 1800U * 3U);
  ASSERT_EQ(four.size(), one.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < one.size(); ++i)
    differing += one[i] != four[i] ? 1 : 0;
  EXPECT_EQ(differing, 0U) << "bytes of the pixels differ";
}

}  // namespace
}  // namespace pavisk
