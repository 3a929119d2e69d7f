#include "platform/vision/vision_image_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fakes/stepping_clock.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_files.hpp"
#include "support/core_log.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::pngDeclaring;
using testing::runTool;
using testing::SteppingClock;
using testing::TempFolder;
using testing::thrown;
using testing::withExifOrientation;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTicketLink = "https://example.com/tickets?id=42";

// Pictures made once for the suite: a notice with three lines of text (the
// last split into a label on the left and an amount on the right) and a QR
// code carrying a link, as PNG, as HEIC, and as a JPEG stored turned a
// quarter to the left whose EXIF says to turn it back.
class VisionImageReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempFolder>();
    runTool("qrencode", {"-o", path("qr.png"), "-s", "6", "-m", "2", kTicketLink});
    runTool("convert", {"-size",
                        "1200x900",
                        "xc:white",
                        "-font",
                        kFont,
                        "-pointsize",
                        "40",
                        "-fill",
                        "black",
                        "-annotate",
                        "+60+120",
                        "Farmers Market Saturday",
                        "-annotate",
                        "+60+200",
                        "Fresh bread and honey",
                        "-annotate",
                        "+60+280",
                        "Total",
                        "-annotate",
                        "+800+280",
                        "12.50",
                        path("qr.png"),
                        "-geometry",
                        "+800+500",
                        "-composite",
                        path("notice.png")});
    runTool("convert", {path("notice.png"), "-quality", "80", path("IMG_0001.heic")});
    runTool("convert",
            {path("notice.png"), "-rotate", "-90", "-quality", "90", path("turned.jpg")});
    std::ofstream(path("IMG_0002.jpeg"), std::ios::binary)
        << withExifOrientation(testing::readText(path("turned.jpg")), 6);
    runTool("convert", {"-size", "800x600", "gradient:white-gray60", path("nothing.png")});
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::string path(const std::string& name) { return (*folder_ / name).string(); }
  static void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  SteppingClock clock;
  VisionImageReader reader{30, clock};

 private:
  static std::unique_ptr<TempFolder> folder_;
};

std::unique_ptr<TempFolder> VisionImageReaderTest::folder_;

TEST_F(VisionImageReaderTest, ReadsTextInRowsAndTheLinkOfPngHeicAndTurnedJpegAtOnce) {
  const std::vector<std::string> files = {"notice.png", "IMG_0001.heic", "IMG_0002.jpeg"};
  std::vector<std::future<SeenImage>> reads;
  for (const std::string& name : files) {
    // Each read waits on a clock of its own; the stepping clock serves one thread.
    reads.push_back(std::async(std::launch::async, [name] {
      SteppingClock own;
      return VisionImageReader(30, own).read(path(name));
    }));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SeenImage seen = reads[i].get();
    // The last row is one line to tesseract ("Total 12.50") or two pieces
    // that the layout puts side by side ("Total  12.50").
    const std::string top = "Farmers Market Saturday\nFresh bread and honey\n";
    EXPECT_TRUE(seen.text == top + "Total 12.50" || seen.text == top + "Total  12.50")
        << files[i] << ": " << seen.text;
    ASSERT_EQ(seen.links.size(), 1u) << files[i];
    EXPECT_EQ(seen.links[0].absoluteString(), kTicketLink) << files[i];
    EXPECT_TRUE(seen.codes.empty()) << files[i];
    EXPECT_TRUE(seen.labels.empty()) << files[i];
  }
}

TEST_F(VisionImageReaderTest, APictureOfNothingIsEmptyAndNoError) {
  const SeenImage seen = reader.read(path("nothing.png"));
  EXPECT_EQ(seen, SeenImage{});
  EXPECT_EQ(seen.fingerprint(), "\xF0\x9F\x96\xBC ||");
}

TEST_F(VisionImageReaderTest, BarcodePayloadsAreTrimmedSortedIntoLinksAndCodesWithoutRepeats) {
  // The same link twice; a link with its scheme in capitals; UTF-8 text;
  // a mail address padded with white space; a code of white space only.
  const std::vector<std::string> payloads = {kTicketLink,
                                             kTicketLink,
                                             "HTTPS://EXAMPLE.ORG/Menu",
                                             "Caf\xC3\xA9 \xE2\x98\x95 5\xE2\x82\xAC",
                                             "  mailto:someone@example.com\n",
                                             "   "};
  std::vector<std::string> arguments = {"-size", "1400x1000", "xc:white"};
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const std::string code = path("code" + std::to_string(i) + ".png");
    runTool("qrencode", {"-o", code, "-s", "5", "-m", "2", payloads[i]});
    arguments.insert(arguments.end(), {code, "-geometry",
                                       "+" + std::to_string(60 + (i % 3) * 450) + "+" +
                                           std::to_string(80 + (i / 3) * 480),
                                       "-composite"});
  }
  arguments.push_back(path("codes.png"));
  runTool("convert", arguments);

  const SeenImage seen = reader.read(path("codes.png"));
  std::vector<std::string> links;
  for (const Url& link : seen.links)
    links.push_back(link.absoluteString());
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"HTTPS://EXAMPLE.ORG/Menu", kTicketLink}));
  std::vector<std::string> codes = seen.codes;
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"Caf\xC3\xA9 \xE2\x98\x95 5\xE2\x82\xAC",
                                             "mailto:someone@example.com"}));
}

TEST_F(VisionImageReaderTest, AFileThatNeverArrivesIsMissingAndNothingIsRead) {
  const auto error = thrown<ImageReadError>([&] { reader.read(path("IMG_0003.heic")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ImageReadError::Kind::fileMissing);
  EXPECT_STREQ(error->what(), "image file never arrived (IMG_0003.heic)");
  EXPECT_GE(clock.elapsed(), 30);
}

TEST_F(VisionImageReaderTest, WhatIsNotAPictureItCanReadFailsWithTheDecodeError) {
  // Cut short: the wait ends with whatever has arrived, and a picture cut
  // short is not read in part.
  for (const char* name : {"notice.png", "IMG_0001.heic", "IMG_0002.jpeg"}) {
    const std::string bytes = testing::readText(path(name));
    writeBytes(std::string("cut-") + name, bytes.substr(0, bytes.size() / 2));
  }
  writeBytes("empty.jpg", "");
  writeBytes("words.png", "not a picture at all\n");
  writeBytes("sound.heic", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(64, '\0'));
  std::filesystem::create_directories(path("folder.png"));
  ASSERT_EQ(::mkfifo(path("pipe.jpg").c_str(), 0600), 0);
  for (const char* name : {"cut-notice.png", "cut-IMG_0001.heic", "cut-IMG_0002.jpeg", "empty.jpg",
                           "words.png", "sound.heic", "folder.png", "pipe.jpg"}) {
    SteppingClock own;
    const auto error =
        thrown<PictureDecodeError>([&] { VisionImageReader(30, own).read(path(name)); });
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->kind(), PictureDecodeError::Kind::unreadable) << name;
    EXPECT_STREQ(error->what(), "the picture couldn't be decoded") << name;
  }
}

TEST_F(VisionImageReaderTest, AHugePictureIsRefusedByItsHeaderBeforeDecoding) {
  // 100 megapixels declared in a file of a few dozen bytes.
  writeBytes("huge.png", pngDeclaring(10000, 10000));
  const auto error = thrown<PictureDecodeError>([&] { reader.read(path("huge.png")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), PictureDecodeError::Kind::tooLarge);
  EXPECT_STREQ(error->what(), "the picture is too large to read");
  // Within the bound, the same lie is only an unreadable file.
  writeBytes("small.png", pngDeclaring(100, 100));
  EXPECT_THROW(decodePicture(path("small.png")), PictureDecodeError);
}

TEST_F(VisionImageReaderTest, MislabelledPicturesAreJudgedByTheirContents) {
  std::filesystem::copy_file(path("IMG_0001.heic"), path("really-heic.jpg"));
  std::filesystem::copy_file(path("IMG_0002.jpeg"), path("really-jpeg.png"));
  for (const char* name : {"really-heic.jpg", "really-jpeg.png"}) {
    const SeenImage seen = reader.read(path(name));
    EXPECT_EQ(seen.text.substr(0, 23), "Farmers Market Saturday") << name;
  }
}

// --- text in other scripts ------------------------------------------------

constexpr const char* kChineseFont = "Noto-Sans-CJK-SC";

// Two lines of text in a small picture, as a phone's screenshot of them.
std::string twoLines(const TempFolder& folder, const std::string& name, const std::string& font,
                     const std::string& first, const std::string& second) {
  const std::string file = (folder / name).string();
  runTool("convert", {"-size", "760x170", "xc:white", "-font", font, "-pointsize", "34", "-fill",
                      "black", "-annotate", "+24+62", first, "-annotate", "+24+132", second, file});
  return file;
}

TEST(VisionImageReaderScriptsTest, ReadsEachLineInItsOwnScript) {
  struct ScriptPicture {
    const char* name;
    const char* font;
    std::string first;
    std::string second;
  };
  const std::vector<ScriptPicture> pictures = {
      {"accents.png", kFont, "Ça coûte 3,50 € à la caisse", "Größe: groß, Straße"},
      {"cyrillic.png", kFont, "Привет мир, встреча в пятницу", "Купить молоко и хлеб"},
      {"greek.png", kFont, "Καλημέρα, τα λέμε αύριο", "Αγορά γάλα και ψωμί"},
      {"chinese.png", kChineseFont, "明天下午三点开会", "买牛奶和面包"},
      // Two scripts, line by line and within a line (the Latin name stays
      // Latin, the Cyrillic words of one letter stay Cyrillic).
      {"mixed.png", kFont, "Café crème 3,50 € Größe", "Встреча с Google в офисе"},
  };
  TempFolder folder;
  SteppingClock clock;
  VisionImageReader reader(30, clock);
  for (const ScriptPicture& picture : pictures) {
    const std::string file =
        twoLines(folder, picture.name, picture.font, picture.first, picture.second);
    EXPECT_EQ(reader.read(file).text, picture.first + "\n" + picture.second) << picture.name;
  }
}

TEST(VisionImageReaderScriptsTest, AMissingModelIsNamedInTheLogWithItsPackage) {
  // A data folder with the English model alone: Latin letters are read with
  // it, and the log says once which models are missing and how to get them.
  TempFolder data;
  std::filesystem::create_symlink("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata",
                                  data / "eng.traineddata");
  const char* before = std::getenv("TESSDATA_PREFIX");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TESSDATA_PREFIX", data.path().c_str(), 1);
  ScopedLogCapture logs;
  TempFolder folder;
  const std::string file =
      twoLines(folder, "both.png", kFont, "Farmers Market Saturday", "Привет мир");
  std::string text;
  {
    SteppingClock clock;
    VisionImageReader reader(30, clock);
    text = reader.read(file).text;
    reader.read(file);
  }
  if (before != nullptr)
    ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
  else
    ::unsetenv("TESSDATA_PREFIX");

  EXPECT_EQ(text.substr(0, text.find('\n')), "Farmers Market Saturday");
  const std::vector<std::string> lines = logs.lines();
  const auto said = [&](const std::string& piece) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(piece) != std::string::npos;
    });
  };
  EXPECT_EQ(said("the model Latin.traineddata is not installed (package "
                 "tesseract-ocr-script-latn): text in Latin letters is read with the English "
                 "model"),
            1);
  EXPECT_EQ(said("the model Cyrillic.traineddata is not installed (package "
                 "tesseract-ocr-script-cyrl)"),
            1);
  EXPECT_EQ(said("the model osd.traineddata is not installed (package tesseract-ocr-osd)"), 1);
  EXPECT_EQ(said("is not installed"), 11)
      << "each model once: the Latin one, detection, nine scripts";
}

// --- the layout of recognised text ----------------------------------------

using Piece = VisionImageReader::TextPiece;

TEST(VisionImageReaderRowsTest, LaysPiecesOutInRowsAsAPersonReads) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"one row from two pieces, then a row below",
       {{"A", 0.10, 0.50, 0.04}, {"B", 0.70, 0.51, 0.04}, {"C", 0.30, 0.40, 0.04}},
       "A  B\nC"},
      {"each piece is compared with its row's first piece, not its neighbour",
       {{"a", 0.1, 0.50, 0.03},
        {"b", 0.2, 0.49, 0.03},
        {"c", 0.3, 0.48, 0.03},
        {"d", 0.4, 0.47, 0.03}},
       "a  b\nc  d"},
      {"exactly half the smaller height away opens a new row",
       {{"top", 0.1, 0.75, 0.25}, {"next", 0.2, 0.625, 0.25}},
       "top\nnext"},
      {"a tall heading joins small text only within half the small height",
       {{"Heading", 0.1, 0.60, 0.20}, {"near", 0.6, 0.595, 0.02}, {"far", 0.7, 0.58, 0.02}},
       "Heading  near\nfar"},
      {"an empty piece keeps its separators",
       {{"left", 0.1, 0.5, 0.04}, {"", 0.4, 0.5, 0.04}, {"right", 0.8, 0.5, 0.04}},
       "left    right"},
      {"equal heights and places keep the recognition's order",
       {{"first", 0.2, 0.5, 0.04}, {"second", 0.2, 0.5, 0.04}},
       "first  second"},
      {"nothing is trimmed",
       {{" spaced ", 0.1, 0.9, 0.05}, {"line\n", 0.1, 0.1, 0.05}},
       " spaced \nline\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VisionImageReader::rows(c.pieces), c.text) << c.name;
}

}  // namespace
}  // namespace pavisk
