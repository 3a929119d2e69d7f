#include "platform/vision/vision_image_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/stepping_clock.hpp"
#include "platform/vision/line_readings.hpp"
#include "platform/vision/note_photos.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_files.hpp"
#include "platform/vision/reading_checks.hpp"
#include "support/core_log.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"
#include "support/text.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::characterEdits;
using testing::photoOfNote;
using testing::pngDeclaring;
using testing::runTool;
using testing::SteppingClock;
using testing::TempFolder;
using testing::thrown;
using testing::wholePhotoOfNote;
using testing::withExifOrientation;
using testing::wrongScript;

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

// A chat's own bubbles hold white letters on colour: the engines read a
// line of a picture read whole as light letters on dark where they read it
// poorly otherwise. A photo's areas, whose text is ink darker than its
// paper, are not read so; the same engines read the next picture as it
// asks, whichever came before it.
TEST_F(VisionImageReaderTest, WhiteTextOfAChatsBubblesIsReadAfterAPhotoOfANote) {
  const std::vector<std::string> lines = {"Dinner with Sam on Friday at 7:30",
                                          "Can you bring the salad?", "Sure, and a bottle of wine",
                                          "Table booked at Luigi's, Main Street 12"};
  std::vector<std::string> arguments = {"-size", "1170x2532", "xc:white", "-font",
                                        kFont,   "-fill",     "black",    "-pointsize",
                                        "56",    "-annotate", "+440+260", "Messages"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool mine = i % 2 == 1;
    const int left = mine ? 240 : 40;
    const int top = 420 + 200 * static_cast<int>(i);
    arguments.insert(arguments.end(),
                     {"-fill", mine ? "#1e7cf2" : "#e9e9eb", "-draw",
                      "roundrectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
                          std::to_string(left + 890) + "," + std::to_string(top + 120) + " 40,40",
                      "-fill", mine ? "white" : "black", "-pointsize", "44", "-annotate",
                      "+" + std::to_string(left + 40) + "+" + std::to_string(top + 76), lines[i]});
  }
  arguments.push_back(path("chat.png"));
  runTool("convert", arguments);
  const TempFolder folder;
  const std::string note = photoOfNote(folder, "IMG_0003", "DejaVu Sans",
                                       {"Buy milk and bread", "Call the dentist"}, 60, 6, 1.5, 0.5);

  for (const std::string& first : {note, path("chat.png")}) {
    reader.read(first);
    const std::vector<std::string> rows = testing::rowsOf(reader.read(path("chat.png")).text);
    for (const std::string& line : lines)
      EXPECT_NE(std::find(rows.begin(), rows.end(), line), rows.end())
          << line << ", read after " << first;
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

// Lines drawn with the machine's fonts by librsvg, which shapes Arabic and
// Devanagari and sets right-to-left lines as they are written: each line in
// a size of its own (24 to 48 pixels), the fonts taking turns, on a picture
// about as wide as the longest line needs (Han and Hangul characters a
// square each, other characters two thirds of one). Returns the PNG's path.
std::string picturedLines(const TempFolder& folder, const std::string& name,
                          const std::vector<std::string>& fonts,
                          const std::vector<std::string>& lines) {
  constexpr std::array<int, 13> kLineSizes = {30, 40, 26, 48, 34, 28, 44, 32, 38, 24, 42, 36, 30};
  std::string texts;
  int y = 20;
  std::size_t widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int size = kLineSizes[i % kLineSizes.size()];
    y += size * 19 / 10;
    std::size_t width = 0;
    for (const std::string& character : text::graphemes(lines[i])) {
      const WritingScript script = mainScriptOf(character);
      const bool square = script == WritingScript::han || script == WritingScript::kana ||
                          script == WritingScript::hangul;
      width += static_cast<std::size_t>(square ? size : size * 2 / 3);
    }
    widest = std::max(widest, width);
    std::string escaped;
    for (const char c : lines[i])
      escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    texts += "<text x=\"40\" y=\"" + std::to_string(y) + "\" font-family=\"" +
             fonts[i % fonts.size()] + "\" font-size=\"" + std::to_string(size) + "\">" +
             escaped + "</text>";
  }
  const std::string svg = (folder / (name + ".svg")).string();
  std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << widest + 80
                     << "\" height=\"" << y + 40
                     << "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>" << texts
                     << "</svg>";
  const std::string png = (folder / (name + ".png")).string();
  runTool("rsvg-convert", {svg, "-o", png});
  return png;
}

std::size_t occurrencesIn(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

// The bound on the characters read wrong, per script, over all its lines;
// and per photo of a note.
constexpr double kMostCharacterErrors = 0.03;
constexpr double kMostPhotoCharacterErrors = 0.05;

// Checks the text read from a picture of the lines: the share of characters
// read wrong within the bound, and no line read in the wrong script.
void expectReadAsWritten(const std::string& script, const std::vector<std::string>& lines,
                         const std::string& read,
                         double mostCharacterErrors = kMostCharacterErrors) {
  std::string written;
  for (const std::string& line : lines)
    written += (written.empty() ? "" : "\n") + line;
  const double errors = static_cast<double>(characterEdits(written, read)) /
                        static_cast<double>(text::codePoints(text::nfc(written)).size());
  EXPECT_LE(errors, mostCharacterErrors) << script << ", read:\n" << read;
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> split;
    std::istringstream in(read);
    for (std::string row; std::getline(in, row);)
      split.push_back(row);
    return split;
  }();
  ASSERT_EQ(rows.size(), lines.size()) << script << ", read:\n" << read;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(wrongScript(lines[i], rows[i]), "") << script << ": " << lines[i] << " / " << rows[i];
}

// Everyday lines, a dozen or more per script, of different lengths; each
// picture holds the lines of one script, each line in another size.
struct ScriptLines {
  const char* script;
  std::vector<std::string> fonts;
  std::vector<std::string> lines;
};
const std::vector<ScriptLines>& everydayLines() {
  static const std::vector<ScriptLines> scripts = {
      {"Latin",
       {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"},
       {"Dinner with Sam on Friday at 7:30", "Buy milk, eggs and bread",
        "Call the dentist tomorrow", "Café crème 3,50 € à emporter", "Größe 42, Straße 7",
        "Señora Muñoz llega mañana", "Pick up the dry cleaning before noon", "Ça coûte trop cher",
        "Renew passport", "Déjeuner avec Zoë à midi", "Smørrebrød og kaffe på torsdag",
        "Zapłacić rachunek za prąd", "Book flights to Lisbon for the conference in June"}},
      {"Cyrillic",
       {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"},
       {"Забрать посылку на почте", "Купить молоко и хлеб", "Позвонить маме вечером",
        "Встреча в пятницу в 10:00", "Записаться к врачу", "Оплатить интернет до 15 числа",
        "День рождения Ольги", "Не забыть зонтик", "Отправить отчёт начальнику до обеда",
        "Билеты в театр на субботу", "Починить кран на кухне", "Сахар, мука, яйца",
        "Привет, как дела?"}},
      {"Greek",
       {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"},
       {"Καλημέρα, τα λέμε αύριο", "Αγορά γάλα και ψωμί", "Ραντεβού με τον γιατρό την Τρίτη",
        "Να πάρω τηλέφωνο τη μαμά", "Πληρωμή λογαριασμού ρεύματος",
        "Συνάντηση στις 10:00 στο γραφείο", "Γενέθλια της Μαρίας",
        "Κλείσε τα εισιτήρια για Σάββατο", "Καφές με τον Νίκο", "Ψώνια: ντομάτες, τυρί, ελιές",
        "Μην ξεχάσεις την ομπρέλα", "Το τρένο φεύγει στις 8 το πρωί"}},
      {"Arabic",
       {"DejaVu Sans", "Scheherazade"},
       {"شراء الحليب والخبز", "موعد مع الطبيب يوم الثلاثاء", "اتصل بأمي في المساء",
        "اجتماع العمل الساعة العاشرة", "دفع فاتورة الكهرباء", "عيد ميلاد سارة", "لا تنس المظلة",
        "حجز تذاكر القطار", "إرسال التقرير إلى المدير", "تنظيف المطبخ", "شراء هدية لأخي",
        "زيارة جدتي يوم الجمعة"}},
      {"Hebrew",
       {"DejaVu Sans"},
       {"לקנות חלב ולחם", "פגישה עם הרופא ביום שלישי", "להתקשר לאמא בערב",
        "לשלם את חשבון החשמל", "יום הולדת של שרה", "לא לשכוח מטרייה", "להזמין כרטיסים לרכבת",
        "לשלוח את הדוח למנהל", "לנקות את המטבח", "לקנות מתנה לאחי", "ארוחת ערב עם המשפחה",
        "לבקר את סבתא ביום שישי"}},
      {"Devanagari",
       {"Lohit Devanagari"},
       {"कल सुबह दूध और रोटी लाना", "डॉक्टर से मिलना है", "माँ को फोन करना", "बिजली का बिल भरना",
        "शुक्रवार को बैठक", "सारा का जन्मदिन", "छाता मत भूलना", "ट्रेन के टिकट बुक करना",
        "रिपोर्ट मैनेजर को भेजना", "रसोई साफ करना", "भाई के लिए उपहार खरीदना",
        "दादी से मिलने जाना"}},
      {"simplified Chinese",
       {"Noto Sans CJK SC", "Noto Serif CJK SC"},
       {"明天下午三点开会", "买牛奶和面包", "给妈妈打电话", "周五晚上和朋友吃饭", "交电费",
        "预约牙医", "记得带雨伞", "去邮局取包裹", "给老板发报告", "打扫厨房", "买生日礼物",
        "周末去看望奶奶", "带猫去看兽医"}},
      {"traditional Chinese",
       {"Noto Sans CJK TC", "Noto Serif CJK TC"},
       {"明天下午三點開會", "記得帶雨傘", "給媽媽打電話", "週五晚上和朋友吃飯", "繳電費",
        "預約牙醫", "去郵局領包裹", "給老闆發報告", "打掃廚房", "買生日禮物", "週末去看望奶奶",
        "買牛奶和麵包"}},
      {"Japanese",
       {"Noto Sans CJK JP", "Noto Serif CJK JP"},
       {"明日の会議は十時からです", "牛乳とパンを買う", "歯医者の予約をする", "母に電話する",
        "傘を忘れないで", "電気代を払う", "金曜日に友達と夕食", "郵便局で荷物を受け取る",
        "部長にレポートを送る", "台所を掃除する", "誕生日のプレゼントを買う",
        "週末におばあちゃんに会いに行く"}},
      {"Korean",
       {"Noto Sans CJK KR", "Noto Serif CJK KR"},
       {"내일 오후 세 시에 회의", "우유와 빵 사기", "엄마에게 전화하기", "치과 예약하기",
        "우산 잊지 마세요", "전기 요금 내기", "금요일 저녁 친구와 식사", "우체국에서 택배 찾기",
        "부장님께 보고서 보내기", "부엌 청소하기", "생일 선물 사기", "주말에 할머니 댁 방문"}},
  };
  return scripts;
}

// One reader for the pictures of the scripts: its models are loaded once.
class ScriptPicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clock_ = std::make_unique<SteppingClock>();
    reader_ = std::make_unique<VisionImageReader>(30, *clock_);
  }
  static void TearDownTestSuite() {
    reader_.reset();
    clock_.reset();
  }
  static VisionImageReader& reader() { return *reader_; }

  TempFolder folder;

 private:
  static std::unique_ptr<SteppingClock> clock_;
  static std::unique_ptr<VisionImageReader> reader_;
};

std::unique_ptr<SteppingClock> ScriptPicturesTest::clock_;
std::unique_ptr<VisionImageReader> ScriptPicturesTest::reader_;

TEST_F(ScriptPicturesTest, EverydayLinesOfEachScriptAreReadInItsScript) {
  for (const ScriptLines& script : everydayLines()) {
    const std::string file = picturedLines(folder, script.script, script.fonts, script.lines);
    const std::string text = reader().read(file).text;
    expectReadAsWritten(script.script, script.lines, text);
    // Greek's mu is not the micro sign; Chinese and Japanese lines gain no
    // 和 that the picture does not hold.
    EXPECT_EQ(text.find("\xC2\xB5"), std::string::npos) << script.script;
    std::size_t written = 0;
    for (const std::string& line : script.lines)
      written += occurrencesIn(line, "和");
    EXPECT_EQ(occurrencesIn(text, "和"), written) << script.script << ": " << text;
    // Chinese and Japanese are written without spaces: none inside a line
    // (the models are read with the word lists they ship, which the
    // simplified Chinese one needs for 兽, not 曾).
    const std::string name = script.script;
    if (name.find("Chinese") != std::string::npos || name == "Japanese") {
      EXPECT_EQ(text.find(' '), std::string::npos) << script.script << ": " << text;
    }
  }
}

TEST_F(ScriptPicturesTest, NoLineOfAPictureOfHanLinesIsLeftOut) {
  // In a serif font, the page layout takes the second line for a picture,
  // and read as a line the model takes some of its large characters for
  // pictures too; 帶傘 and 買藥 read as 帶你 and 買菊 the same way.
  const std::vector<ScriptLines> pictures = {
      {"simplified Chinese",
       {"Noto Serif CJK SC"},
       {"下周二去银行办卡", "帮爸爸买药", "晚上八点看电影", "给小狗洗澡", "周六去超市买水果"}},
      {"traditional Chinese",
       {"Noto Serif CJK TC"},
       {"下週二去銀行辦卡", "幫爸爸買藥", "晚上八點看電影", "給小狗洗澡", "週六去超市買水果"}},
      {"traditional Chinese",
       {"Noto Serif CJK TC"},
       {"明早九點去機場", "給孩子買新書包", "下班後去健身房", "週日請朋友來家吃飯", "記得交房租",
        "明天帶傘上班"}},
  };
  for (const ScriptLines& picture : pictures) {
    const std::string text =
        reader().read(picturedLines(folder, picture.script, picture.fonts, picture.lines)).text;
    expectReadAsWritten(picture.script, picture.lines, text);
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    EXPECT_NE(text.find(picture.lines[1]), std::string::npos) << text;
  }
}

TEST_F(ScriptPicturesTest, ANameInAnotherScriptKeepsItsScriptInAnEnglishLine) {
  // And a Latin name in a Cyrillic line. Saved as an event, "Meeting with
  // NBaH" would be the title.
  const std::vector<std::string> lines = {
      "Meeting with Иван",          "Lunch with Σοφία on Tuesday", "Call Наталья about the flat",
      "Flight to Москва on Monday", "Email Δημήτρης the report",   "Встреча с Google в офисе",
      "Dinner with Γιώργος at 8"};
  const std::string text =
      reader().read(picturedLines(folder, "mixed", {"DejaVu Sans", "DejaVu Serif"}, lines)).text;
  expectReadAsWritten("mixed", lines, text);
}

TEST_F(ScriptPicturesTest, APhotoOfANoteIsReadInItsScripts) {
  // A note on a table, photographed a little turned, with grain and a
  // slight blur, saved as a phone's JPEG.
  const std::vector<std::string> lines = {"Shopping list for Saturday", "Купить молоко и хлеб",
                                          "Забрать посылку на почте",   "Αγορά γάλα και ψωμί",
                                          "Meeting with Иван at 10",    "Call the dentist tomorrow"};
  std::string texts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    texts += "<text x=\"50\" y=\"" + std::to_string(100 + 70 * i) +
             "\" font-family=\"DejaVu Sans\" font-size=\"40\">" + lines[i] + "</text>";
  }
  std::ofstream(folder / "note.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"550\"><rect "
         "width=\"100%\" height=\"100%\" fill=\"#f4f1e8\"/>"
      << texts << "</svg>";
  runTool("rsvg-convert", {(folder / "note.svg").string(), "-o", (folder / "note.png").string()});
  const std::string photo = (folder / "IMG_0004.jpeg").string();
  runTool("convert", {"-seed", "7", (folder / "note.png").string(), "-background", "#8a7560",
                      "-rotate", "2", "-attenuate", "0.5", "+noise", "Gaussian", "-blur", "0x0.8",
                      "-quality", "85", photo});
  expectReadAsWritten("photo", lines, reader().read(photo).text);
}

// Everyday lines that mix two scripts: names and brands of one script in
// lines of another. Each set is drawn twice, all in DejaVu Sans, then all
// in DejaVu Serif. Left out, as the reader's rules say: words that read as
// a word of both scripts' lists, letter for look-alike letter ("Wish Вера
// a happy birthday" reads "Bepa" and "Позвонить Anna" reads "Аппа", the
// line's script standing for both; "Роман" as a line's first word can
// read "Poman" with confidence, a word the Latin list knows, and the line
// stands as read; "IKEA" in a Cyrillic line reads "ІКЕА", both lists
// knowing it); and words no model reads ("Ιωάννα" in DejaVu Serif the Greek model reads
// with hardly any confidence, or not at all on its own).
struct MixedLines {
  const char* mix;
  std::vector<std::string> lines;
};
const std::vector<MixedLines>& mixedLines() {
  static const std::vector<MixedLines> mixes = {
      {"English lines with a Cyrillic name",
       {"Pick up Борис from the airport", "Call Екатерина about the keys",
        "Lunch with Дмитрий on Thursday", "Send the invoice to Ольга", "Birthday gift for Сергей",
        "Meet Наталья at the station", "Ask Алексей for the drill", "Dinner with Татьяна at 8",
        "Book a table for Михаил", "Remind Юлия about the vet", "Flight to Москва on Monday",
        "Return the book to Светлана", "Text Владимир the address",
        "Coffee with Ксения tomorrow", "Pay Игорь back for lunch", "Pick up Анна after school",
        "Help Максим move on Saturday", "Train to Санкт-Петербург at noon",
        "Thank Людмила for the flowers", "Call Григорий before 5", "Send photos to Пётр",
        "Drinks with Константин on Friday", "Visit Фёдор in hospital",
        "Ask Оксана about the rent", "Buy flowers for Галина"}},
      {"Cyrillic lines with a Latin name",
       {"Встреча с Google в офисе", "Купить iPhone для мамы", "Заказать такси через Uber",
        "Написать Michael про отчёт", "Оплатить подписку Netflix", "Кофе с Peter в среду",
        "Скачать Zoom на ноутбук", "Забрать посылку от Amazon", "Купить кроссовки Nike",
        "Обед с Sarah в пятницу", "Обновить Windows на компьютере",
        "Вернуть книгу John до понедельника", "Встреча с David в 10:00",
        "Заказать пиццу в Dominos", "Отправить резюме в Microsoft", "Купить молоко в Lidl",
        "Ужин с Emma и детьми", "Починить MacBook в сервисе",
        "Поздравить Thomas с днём рождения", "Забронировать отель на Booking",
        "Перевести деньги через PayPal", "Билеты на концерт Coldplay",
        "Купить билеты на Ryanair", "Написать Laura про ужин", "Встреча с Daniel в кафе"}},
      {"English lines with a Greek name",
       {"Lunch with Σοφία on Tuesday", "Call Νίκος tomorrow morning", "Dinner with Γιώργος at 8",
        "Send the photos to Ελένη", "Flight to Αθήνα on Friday", "Birthday party for Κατερίνα",
        "Meet Δημήτρης at the station", "Ask Μαρία about the recipe", "Coffee with Παναγιώτης",
        "Pick up Χρήστος from work", "Gift for Αγγελική", "Email Κώστας the contract",
        "Drinks with Θανάσης on Saturday", "Return the charger to Βασίλης",
"Call Στέλιος about the car", "Thank Φωτεινή for dinner",
        "Pick up Ανδρέας at 6", "Ferry to Σαντορίνη in July", "Book a room in Ηράκλειο",
        "Text Δέσποινα the address", "Meeting with Σπύρος at noon", "Walk the dog with Ζωή",
        "Send flowers to Ευτυχία", "Dinner at Ελευθερία's place", "Call Ειρήνη after work"}},
  };
  return mixes;
}

// Lines of the same kinds that the reader's rules were not made on: the
// rules hold beyond the lines above. The names and brands of these lines
// are no words of the other script's letters.
const std::vector<MixedLines>& heldOutMixedLines() {
  static const std::vector<MixedLines> mixes = {
      {"more English lines with a Cyrillic name",
       {"Walk the dog with Аркадий", "Send Валентина the photos", "Tea with Нина on Sunday",
        "Call Роберт about the roof", "Bring cake for Лиза tonight", "Pick up Степан at five",
        "Concert tickets for Зинаида", "Drive to Ярославль in May", "Borrow a tent from Глеб",
        "Email Жанна the schedule", "Help Тимофей with the boxes"}},
      {"more Cyrillic lines with a Latin name",
       {"Позвонить в Apple насчёт ремонта", "Встретить Lucas на вокзале",
        "Заказать билеты на Aeroflot", "Сдать Kindle в ремонт", "Обед с Sophie в четверг",
        "Написать Martin про отпуск", "Оплатить Dropbox до среды", "Забрать кроссовки Adidas",
        "Позвонить Henry вечером", "Встреча с Oscar в банке", "Отправить файл через Gmail"}},
      {"more English lines with a Greek name",
       {"Call Αθηνά about dinner", "Pick up Λάμπρος at the gym", "Flowers for Δήμητρα",
        "Ask Παύλος about the trip", "Boat to Ρόδος in August", "Coffee with Ξένια at 10",
        "Send the file to Φίλιππος", "Lunch with Ηλίας on Friday"}},
      // Names the Latin model reads as words of some Latin-script language
      // ("Oner", "Erop"), with digits for letters ("Ka3aHb", "30a", "304"),
      // each in the picture it was found in.
      {"English lines with a Cyrillic name read as other words",
       {"Pick up Андрей at the gym", "Call Елена about the party",
        "Borrow a ladder from Виктор", "Send Полина the train times",
        "Lunch with Олег next Wednesday", "Ask Дарья to feed the cat",
        "Meeting with Николай at 11:30", "Buy a card for Кирилл", "Drive Лариса to the doctor",
        "Return the tent to Евгений", "Weekend trip to Казань"}},
      {"English lines with a Cyrillic name read with digits",
       {"Pick up Вадим after football", "Call Зоя about the wedding", "Movie night with Егор",
        "Send the recipe to Тамара", "Help Арсений with homework", "Coffee with Станислав at 4",
        "Ask Вероника about the tickets", "Bus to Новосибирск on Sunday",
        "Thank Людмила for the jam", "Lend the car to Святослав",
        "Meet Елизавета at the library"}},
  };
  return mixes;
}

TEST(ScriptPicturesCheckTest, DigitsReadForLettersAreAWrongScript) {
  EXPECT_EQ(wrongScript("Call Зоя about it", "Call 304 about it"), "\"304\" for \"Зоя\"");
  EXPECT_EQ(wrongScript("Call Зоя about it", "Call 30a about it"), "\"30a\" for \"Зоя\"");
  EXPECT_EQ(wrongScript("Trip to Казань", "Trip to Ka3aHb"), "\"Ka3aHb\" for \"Казань\"");
  EXPECT_EQ(wrongScript("Room 304 at 11:30", "Room 304 at 11:30"), "");
}

TEST_F(ScriptPicturesTest, EachWordOfLinesThatMixTwoScriptsIsReadInItsScript) {
  std::vector<MixedLines> mixes = mixedLines();
  mixes.insert(mixes.end(), heldOutMixedLines().begin(), heldOutMixedLines().end());
  for (const MixedLines& mix : mixes) {
    for (const char* font : {"DejaVu Sans", "DejaVu Serif"}) {
      const std::string name = std::string(mix.mix) + ", " + font;
      const std::string text = reader().read(picturedLines(folder, name, {font}, mix.lines)).text;
      expectReadAsWritten(name, mix.lines, text);
    }
  }
}

TEST_F(ScriptPicturesTest, TurnedGrainyPhotosOfTwoLatinLinesAreReadInTheirLinesAndScript) {
  struct Note {
    std::vector<std::string> lines;
    int size;
    int turn;
    double spacing;
    double grain;
  };
  const std::vector<Note> notes = {
      {{"Buy: oat milk, lemons", "Pay water bill by Friday"}, 30, -5, 1.3, 0.6},
      {{"Call mom about Sunday", "Return library books"}, 26, 3, 1.5, 0.9},
      {{"Eggs, butter, flour, sugar", "Dentist at 3:15 on Monday"}, 34, 4, 1.4, 0.6},
      {{"Pick up dry cleaning", "Renew car insurance"}, 30, -3, 1.7, 0.9},
      {{"Water the plants", "Take out the recycling"}, 26, 6, 1.3, 0.6},
      {{"Bring the camera tomorrow", "Pay rent on the 1st"}, 34, -4, 1.5, 0.9},
  };
  // The reader has just read Cyrillic: the Cyrillic model is the first it
  // shows a line the Latin model is unsure of.
  reader().read(picturedLines(folder, "cyrillic first", {"DejaVu Sans"},
                              {"Купить молоко и хлеб", "Позвонить маме вечером"}));
  std::vector<std::string> written;
  std::string read;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    for (const char* font : {"DejaVu Sans", "DejaVu Serif"}) {
      const Note& note = notes[i];
      const std::string photo = photoOfNote(folder, "IMG_" + std::to_string(100 + 2 * i) + font,
                                            font, note.lines, note.size, note.turn, note.spacing,
                                            note.grain);
      const std::string text = reader().read(photo).text;
      // Each line of the note a line of the text, of one piece.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
      EXPECT_EQ(text.find("  "), std::string::npos) << text;
      written.insert(written.end(), note.lines.begin(), note.lines.end());
      read += (read.empty() ? "" : "\n") + text;
    }
  }
  expectReadAsWritten("photos of notes", written, read);
}

// English lines of two or three words and a Cyrillic or Greek name, begun
// by a word whose letters look the same in Cyrillic (Pay and Рау, Copy and
// Сору) or in Greek (OK and ΟΚ): the name alone stands in its script
// however the line is taken, and the line's other words make it English.
// Drawn in DejaVu Sans and in DejaVu Serif. The last two sets no tuning saw.
TEST_F(ScriptPicturesTest, ALineBegunByATwinWordKeepsEachWordInItsScript) {
  const std::vector<MixedLines> mixes = {
      {"English lines with a Cyrillic name",
       {"Pay Борис back", "Copy Ольга in", "Type Игорь a note", "Tape Дмитрий's show",
        "Pace Сергей tomorrow", "Hope Наталья comes", "Copy Евгений on it",
        "Type up Ярослав's notes", "Hope Виктория is well", "Cape for Анастасия", "Pay Тимур back",
        "Mop for Станислав", "Cap for Лариса today", "Eye drops for Аркадий",
        "Tax forms for Зинаида", "Pay Богдан in cash"}},
      {"English lines with a Greek name",
       {"Pay Νίκος back", "Copy Ελένη in", "Type Γιώργος a note", "Pay Ευάγγελος today",
        "Type up Ηλίας's notes", "Hope Ζωή is well", "Copy Φώτης in", "Hope Λευτέρης calls",
        "Pay Δέσποινα back", "TAXI for Σοφία", "OK Μαρία tomorrow", "Copy Αθανασία in",
        "Pay Μιχάλης today", "Mop for Ευγενία", "Hope Στράτος wins", "Tax forms for Ραλλού",
        "ATM near Ευαγγελία"}},
      {"more English lines with a Cyrillic name",
       {"Copy Всеволод in", "Pay Ульяна for lunch", "Hope Родион is fine", "Cape for Эльвира",
        "Tax help for Геннадий"}},
      {"more English lines with a Greek name",
       {"Pay Ανθή today", "Copy Χαράλαμπος in", "Hope Νεφέλη wins", "OK Παρασκευή later",
        "TAXI for Ηρακλής"}},
  };
  for (const MixedLines& mix : mixes) {
    for (const char* font : {"DejaVu Sans", "DejaVu Serif"}) {
      const std::string name = std::string(mix.mix) + ", " + font;
      const std::string text = reader().read(picturedLines(folder, name, {font}, mix.lines)).text;
      expectReadAsWritten(name, mix.lines, text);
      // Every word kept.
      std::istringstream rows(text);
      std::string row;
      for (const std::string& line : mix.lines) {
        std::getline(rows, row);
        EXPECT_EQ(text::splitOnWhitespace(row).size(), text::splitOnWhitespace(line).size())
            << name << ": " << line << " / " << row;
      }
    }
  }
}

// Notes of two or three lines photographed as a phone held by hand takes
// them, turned 2 to 10 degrees either way, with grain and blur: in Russian,
// Ukrainian, Greek, English with a Cyrillic or a Greek name, Russian with a
// Latin brand, and English; each note in a font, size, turn, line spacing
// and grain of its own. The second half are everyday lines no tuning saw.
TEST_F(ScriptPicturesTest, TurnedPhotosOfNotesAreReadLevelEachWordInItsScript) {
  struct TurnedNote {
    const char* font;
    int size;
    double turn;
    double spacing;
    double grain;
    std::vector<std::string> lines;
  };
  const std::vector<TurnedNote> notes = {
      {"Lato",
       30,
       4.5,
       1.4,
       0.6,
       {"Купить гречку и масло", "Записать сына на плавание", "Позвонить бабушке в воскресенье"}},
      {"DejaVu Serif",
       30,
       -8.5,
       1.5,
       0.9,
       {"Купити хліб і молоко", "Зателефонувати мамі ввечері", "Оплатити рахунок за світло"}},
      {"DejaVu Sans",
       30,
       7,
       1.7,
       0.6,
       {"Αγορά ψωμί και τυρί", "Ραντεβού στις πέντε", "Πλήρωσε το νοίκι"}},
      {"Lato", 30, -6, 1.3, 0.9, {"Call Ирина about Friday", "Pick up Максим at school"}},
      {"DejaVu Serif", 30, 9.5, 1.5, 0.6, {"Lunch with Νίκος on Monday", "Send the keys to Ελένη"}},
      {"DejaVu Sans",
       30,
       -5,
       1.4,
       0.9,
       {"Перенести созвон в Teams на среду", "Заполнить таблицу в Excel"}},
      {"DejaVu Sans",
       26,
       -10,
       1.7,
       0.6,
       {"Buy oat milk and lemons", "Pay the water bill", "Book the dentist"}},
      // Held out from tuning.
      {"DejaVu Serif",
       34,
       -3,
       1.4,
       0.6,
       {"Забрать куртку из химчистки", "Полить цветы на балконе"}},
      {"Lato",
       30,
       6.5,
       1.5,
       0.9,
       {"Забрати посилку на пошті", "Привітати сестру з днем народження"}},
      {"DejaVu Serif", 30, -2, 1.3, 0.6, {"Πάρε τηλέφωνο τον γιατρό", "Φέρε λεμόνια και ρύζι"}},
      {"DejaVu Sans",
       30,
       10,
       1.6,
       0.9,
       {"Drive Людмила to the station", "Ask Вадим about the boat"}},
      {"Lato", 34, -7.5, 1.4, 0.6, {"Dinner with Μαρίνα at nine", "Call Σταύρος tomorrow"}},
      {"DejaVu Sans", 26, 3.5, 1.5, 0.9, {"Скинуть фото в WhatsApp", "Обновить пароль от Gmail"}},
      {"DejaVu Serif", 30, -9, 1.7, 0.6, {"Fix the kitchen tap", "Renew the gym card"}},
  };
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const TurnedNote& note = notes[i];
    const std::string photo =
        photoOfNote(folder, "IMG_" + std::to_string(200 + i), note.font, note.lines, note.size,
                    note.turn, note.spacing, note.grain);
    std::ostringstream name;
    name << note.lines.front() << " (" << note.font << ", turned " << note.turn << ")";
    expectReadAsWritten(name.str(), note.lines, reader().read(photo).text,
                        kMostPhotoCharacterErrors);
  }
}

// A phone camera's whole photo (12 megapixels) of a note on a table, held
// turned by hand: the sheet fills a part of the frame, anywhere in it, and
// its text is large. Only the part of the photo around the text is turned
// and read; each line is read whole, in its script.
TEST_F(ScriptPicturesTest, AWholePhonePhotoOfATurnedNoteIsReadLineByLine) {
  struct Sheet {
    const char* name;
    const char* font;
    int size;           // of the letters, in pixels
    const char* paper;  // the sheet's width x height
    double turn;        // degrees, clockwise
    const char* place;  // of the sheet in the frame, before the turn
    std::vector<std::string> lines;
  };
  const std::vector<Sheet> sheets = {
      {"note",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       96,
       "2300x900",
       6,
       "+300+1500",
       {"Забрать ключи у соседа", "Email Олег the slides", "Pay the parking fine"}},
      {"Greek note",
       "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
       90,
       "2200x700",
       -3.5,
       "+500+2600",
       {"Ψώνια για την Κυριακή", "Τηλεφώνησε στον Πέτρο"}},
      {"note in a corner",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       80,
       "1500x600",
       8,
       "+30+40",
       {"Oil change on Tuesday", "Order 2 printer cartridges"}},
  };
  for (const Sheet& sheet : sheets) {
    const std::string paper = (folder / (std::string(sheet.name) + ".png")).string();
    std::vector<std::string> drawn = {"-size",   sheet.paper,  "xc:#f4f1e8",
                                      "-font",   sheet.font,   "-fill",
                                      "#222222", "-pointsize", std::to_string(sheet.size)};
    for (std::size_t i = 0; i < sheet.lines.size(); ++i) {
      const int top = 2 * sheet.size + static_cast<int>(i) * sheet.size * 9 / 4;
      drawn.insert(drawn.end(), {"-annotate", "+120+" + std::to_string(top), sheet.lines[i]});
    }
    drawn.push_back(paper);
    runTool("convert", drawn);
    std::ostringstream turn;
    turn << sheet.turn;
    const std::string photo = (folder / (std::string(sheet.name) + ".jpeg")).string();
    runTool("convert",
            {"-seed",     "4032",        "-size",      "3024x4032",  "plasma:#6b4f3a-#8a6a4f",
             paper,       "-background", "none",       "-rotate",    turn.str(),
             "-geometry", sheet.place,   "-composite", "-attenuate", "0.4",
             "+noise",    "Gaussian",    "-blur",      "0x1",        "-quality",
             "88",        photo});
    expectReadAsWritten(sheet.name, sheet.lines, reader().read(photo).text,
                        kMostPhotoCharacterErrors);
  }
}

// A phone camera's whole photo (4000 x 3000) of a note in letters of
// everyday size (30 to 60 pixels), lying anywhere on a mottled table, turned
// by hand 2 to 10 degrees either way, with grain and blur: the note is read
// as its crop is, each line a line of the text, each word in its script.
struct WholePhotoNote {
  const char* font;
  int size;     // of the letters, in pixels
  double turn;  // degrees, clockwise
  int left;     // where the sheet lies in the frame
  int top;
  std::vector<std::string> lines;
};

void expectWholePhotosReadAsWritten(VisionImageReader& reader, const TempFolder& folder,
                                    const std::vector<WholePhotoNote>& notes) {
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const WholePhotoNote& note = notes[i];
    const std::string photo =
        wholePhotoOfNote(folder, "IMG_" + std::to_string(300 + i), note.font, note.lines, note.size,
                         note.turn, note.left, note.top)
            .path;
    std::ostringstream name;
    name << note.lines.front() << " (" << note.font << ", " << note.size << " px, turned "
         << note.turn << ")";
    expectReadAsWritten(name.str(), note.lines, reader.read(photo).text, kMostPhotoCharacterErrors);
  }
}

// Russian, Ukrainian, Greek, English with a Cyrillic or a Greek name,
// Russian with Latin brands and English (a receipt's lines), in DejaVu Sans,
// DejaVu Serif and Lato.
TEST_F(ScriptPicturesTest, WholePhonePhotosOfNotesInEverydayLettersAreReadLineByLine) {
  expectWholePhotosReadAsWritten(
      reader(), folder,
      {{"DejaVu Sans",
        40,
        6,
        1500,
        1200,
        {"Купить кофемолку Bosch на Wildberries", "Вынести мусор после ужина",
         "Забрать куртку из химчистки", "Оплатить интернет до пятницы", "Позвонить бабушке вечером",
         "Записать сына на плавание"}},
       {"DejaVu Serif",
        48,
        -8,
        200,
        250,
        {"Замовити кросівки Puma через Rozetka", "Купити хліб і молоко",
         "Зателефонувати мамі ввечері"}},
       {"Lato",
        36,
        10,
        2600,
        300,
        {"Αγορά ψωμί και τυρί", "Ραντεβού στις πέντε", "Πλήρωσε το νοίκι", "Κάλεσε τον Νίκο"}},
       {"DejaVu Sans", 30, -3, 300, 2400, {"Call Фрол about the garage", "Pick up Ирина at six"}},
       {"DejaVu Serif",
        44,
        7,
        2500,
        2200,
        {"Lunch with Θεοδώρα on Monday", "Send the keys to Ελένη"}},
       {"Lato",
        56,
        -5,
        1200,
        300,
        {"Заказать кофемолку Bosch на Wildberries", "Вернуть кеды Nike в магазин"}},
       {"DejaVu Sans",
        60,
        2.5,
        1800,
        1700,
        {"Oat milk 1L 1.75", "Bread sourdough 3.80", "Coffee beans 8.95"}},
       {"DejaVu Serif",
        60,
        -9.5,
        700,
        1600,
        {"Отнести пальто в химчистку", "Встреча с врачом в четверг", "Фрол придёт в субботу",
         "Поменять лампочку в коридоре"}}});
}

// The same kinds of notes, in lines no tuning of the reader saw.
TEST_F(ScriptPicturesTest, WholePhonePhotosOfNotesNoTuningSawAreReadLineByLine) {
  expectWholePhotosReadAsWritten(
      reader(), folder,
      {{"DejaVu Serif",
        36,
        -4.5,
        2400,
        1500,
        {"Сдать книги в библиотеку", "Купить корм для кошки", "Помыть окна в субботу"}},
       {"Lato",
        48,
        7,
        150,
        1300,
        {"Записатися до стоматолога", "Купити квіти для вчительки", "Полагодити велосипед сина"}},
       {"DejaVu Sans",
        32,
        -9,
        1700,
        2200,
        {"Αγόρασε φρούτα από τη λαϊκή", "Κλείσε ραντεβού με τον οδοντίατρο",
         "Στείλε τα έγγραφα στη λογίστρια"}},
       {"Lato", 40, 3, 2900, 1000, {"Pick up Злата from ballet", "Call Вениамин about the van"}},
       {"DejaVu Serif",
        44,
        -6,
        600,
        600,
        {"Send the slides to Θοδωρής", "Ask Κωνσταντίνα about the keys"}},
       {"DejaVu Sans",
        56,
        5.5,
        1000,
        1900,
        {"Продлить подписку Spotify", "Заказать чехол на Ozon для Samsung",
         "Вернуть наушники Sony в магазин"}},
       {"DejaVu Sans",
        30,
        -2.5,
        200,
        100,
        {"Collect the parcel from the post office", "Buy batteries and light bulbs",
         "Water the tomatoes on Sunday", "Cancel the gym membership",
         "Book a haircut for Thursday"}}});
}

// Cyrillic lines with one or two Latin brands or names, each line a picture
// of its own in DejaVu Sans, DejaVu Serif and Lato, and photographed (the
// lines of a font on one sheet, turned, with grain): every Cyrillic word is
// read in Cyrillic, every Latin word in Latin, and no word with a digit.
void expectBrandLinesInTheirScripts(VisionImageReader& reader, const TempFolder& folder,
                                    const std::string& set, const std::vector<std::string>& lines) {
  const std::vector<std::string> fonts = {"DejaVu Sans", "DejaVu Serif", "Lato"};
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string name = set + " " + std::to_string(i) + ", " + fonts[f];
      expectReadAsWritten(name, {lines[i]},
                          reader.read(picturedLines(folder, name, {fonts[f]}, {lines[i]})).text);
    }
    const double turn = f % 2 == 0 ? 3 : -2.5;
    const std::string photo =
        photoOfNote(folder, set + " photo " + fonts[f], fonts[f], lines, 32, turn, 1.5, 0.6);
    expectReadAsWritten(set + " photographed, " + fonts[f], lines, reader.read(photo).text,
                        kMostPhotoCharacterErrors);
  }
}

TEST_F(ScriptPicturesTest, LatinBrandsInCyrillicLinesKeepEachWordInItsScript) {
  expectBrandLinesInTheirScripts(
      reader(), folder, "brands",
      {"Купить кофемолку Bosch на Wildberries", "Заказать кофемолку Bosch на Wildberries",
       "Замовити кросівки Puma через Rozetka", "Купить кроссовки Puma для сына",
       "Вернуть кеды Nike в магазин", "Позвонить Oliver насчёт Netflix",
       "Забронировать отель через Airbnb", "Перевести деньги на Revolut",
       "Обновить Windows на ноутбуке Lenovo"});
}

TEST_F(ScriptPicturesTest, LatinBrandsInCyrillicLinesNoTuningSawKeepEachWordInItsScript) {
  expectBrandLinesInTheirScripts(
      reader(), folder, "more brands",
      {"Починить принтер Canon в офисе", "Подарить Lego племяннику", "Забрать заказ из Decathlon",
       "Отменить подписку YouTube Premium", "Позвонить Ralf насчёт Skoda",
       "Встретиться с Julia возле Zara", "Відправити посилку через Nova Poshta"});
}

// Words that were read in another script's look-alikes, digits or signs
// beside lines of other scripts: a receipt's line ("Оаї ті1к 11 1.75"), a
// Cyrillic name ("®pon") and a Greek one ("Өғобшра") in English lines, and
// a Cyrillic line the Greek model reads in its capitals ("ΜΟΠΟΚΟ"). One
// picture in each font, clean and photographed.
TEST_F(ScriptPicturesTest, WordsOfMixedNotesAreNotReadAsLookAlikesDigitsOrSigns) {
  const std::vector<std::string> lines = {"Купить молоко и хлеб", "Call Θεοδώρα about Friday",
                                          "Meet Фрол at the gym", "Oat milk 1L 1.75"};
  for (const char* font : {"DejaVu Sans", "DejaVu Serif", "Lato"}) {
    const std::string name = std::string("mixed note, ") + font;
    expectReadAsWritten(name, lines,
                        reader().read(picturedLines(folder, name, {font}, lines)).text);
    expectReadAsWritten(
        name + ", photographed", lines,
        reader().read(photoOfNote(folder, name + " photo", font, lines, 32, -4, 1.5, 0.8)).text,
        kMostPhotoCharacterErrors);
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
  EXPECT_EQ(said("the model Greek.traineddata is not installed (package "
                 "tesseract-ocr-script-grek): text in its script is not read"),
            1);
  EXPECT_EQ(said("is not installed"), 10) << "each model once: the Latin one, nine scripts";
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
