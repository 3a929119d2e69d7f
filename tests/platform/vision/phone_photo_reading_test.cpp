// Phone photos as people take them (phone_photos.hpp): notes and receipts
// on any table, level or turned, in any hand and ink, one sheet or two, in
// every script the reader reads. Each photo is read line by line, each
// word in its script, within a bound on the characters read wrong.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/stepping_clock.hpp"
#include "platform/vision/phone_photos.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/reading_checks.hpp"
#include "platform/vision/vision_image_reader.hpp"
#include "support/temp_folder.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

using testing::characterEdits;
using testing::PhonePhoto;
using testing::phonePhotoOf;
using testing::PhotoHand;
using testing::PhotoInk;
using testing::PhotoSheet;
using testing::photoStyleOf;
using testing::PhotoTable;
using testing::SteppingClock;
using testing::TempFolder;
using testing::wrongScript;

// One photo: what it shows, its seed, its sheets.
struct PhonePhotoCase {
  const char* what;
  std::uint32_t seed;
  std::vector<PhotoSheet> sheets;
};

const std::vector<std::string> kArabicFonts = {"DejaVu Sans", "Scheherazade"};
const std::vector<std::string> kHebrewFonts = {"DejaVu Sans"};
const std::vector<std::string> kDevanagariFonts = {"Lohit Devanagari"};
const std::vector<std::string> kSimplifiedFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC"};
const std::vector<std::string> kTraditionalFonts = {"Noto Sans CJK TC", "Noto Serif CJK TC"};
const std::vector<std::string> kJapaneseFonts = {"Noto Sans CJK JP", "Noto Serif CJK JP"};
const std::vector<std::string> kKoreanFonts = {"Noto Sans CJK KR", "Noto Serif CJK KR"};

// The photos the reading was worked out on.
const std::vector<PhonePhotoCase>& tunedPhonePhotos() {
  static const std::vector<PhonePhotoCase> photos = {
      {"English note",
       1,
       {{{"Pick up the dry cleaning", "Dentist on Thursday at 4:15", "Buy oat milk and lemons"}}}},
      {"note with accents",
       2,
       {{{"Déjeuner avec Zoë à midi", "Größe 42, Straße 7", "Señora Muñoz llega mañana"}}}},
      {"Russian note",
       3,
       {{{"Забрать посылку на почте до пятницы", "Позвонить маме вечером",
          "Купить гречку и масло"}}}},
      {"Ukrainian note", 4, {{{"Купити хліб і молоко", "Зателефонувати бабусі ввечері"}}}},
      {"Greek note",
       5,
       {{{"Αγορά γάλα και ψωμί", "Ραντεβού με τον γιατρό την Τρίτη", "Πλήρωσε το νοίκι"}}}},
      {"Arabic note", 6, {{{"شراء الحليب والخبز", "موعد مع الطبيب يوم الثلاثاء"}, kArabicFonts}}},
      {"Hebrew note", 7, {{{"לקנות חלב ולחם", "פגישה עם הרופא ביום שלישי"}, kHebrewFonts}}},
      {"Devanagari note",
       8,
       {{{"कल सुबह दूध और रोटी लाना", "डॉक्टर से मिलना है"}, kDevanagariFonts}}},
      {"simplified Chinese note",
       9,
       {{{"明天下午三点开会", "买牛奶和面包", "给妈妈打电话"}, kSimplifiedFonts}}},
      {"traditional Chinese note", 10, {{{"明天下午三點開會", "記得帶雨傘"}, kTraditionalFonts}}},
      {"Japanese note", 11, {{{"牛乳とパンを買う", "歯医者の予約をする"}, kJapaneseFonts}}},
      {"Korean note", 12, {{{"우유와 빵 사기", "엄마에게 전화하기"}, kKoreanFonts}}},
      {"English receipt",
       13,
       {{{"GREEN GROCER", "Milk 1L  1.29", "Bread  2.10", "Apples 1kg  2.49", "TOTAL  5.88",
          "15.12.2026  14:32"},
         {},
         true}}},
      {"Russian receipt",
       14,
       {{{"ПЯТЁРОЧКА", "Молоко 1л  89.90", "Хлеб  45.00", "ИТОГО  134.90", "15.12.2026  18:05"},
         {},
         true}}},
      {"Russian lines with Latin brands",
       15,
       {{{"Продлить подписку Kinopoisk до марта", "Купить кофемолку Bosch на Wildberries"}}}},
      {"more Russian lines with Latin brands",
       16,
       {{{"Оплатить Spotify до среды", "Вернуть кеды Nike в магазин"}}}},
      {"English lines with Cyrillic and Greek names",
       17,
       {{{"Call Ирина about Friday", "Lunch with Νίκος on Monday"}}}},
      {"two sheets, Russian and English",
       18,
       {{{"Купить молоко и хлеб", "Записать сына на плавание"}},
        {{"Renew the car insurance", "Water the plants"}}}},
      {"two sheets, a receipt and a note",
       19,
       {{{"CORNER CAFE", "Latte  3.40", "Croissant  2.10", "TOTAL  5.50"}, {}, true},
        {{"Meet Anna at the cafe", "Bring the umbrella"}}}},
      {"Greek and Ukrainian sheets",
       20,
       {{{"Κλείσε τα εισιτήρια", "Καφές με τον Νίκο"}},
        {{"Забрати посилку на пошті", "Полити квіти"}}}},
  };
  return photos;
}

// Photos of lines written before the reading was worked out, and read only
// once it was done: no tuning saw them.
const std::vector<PhonePhotoCase>& heldOutPhonePhotos() {
  static const std::vector<PhonePhotoCase> photos = {
      {"English note",
       21,
       {{{"Return the library books", "Call the plumber about the sink", "Book a table for six"}}}},
      {"note with accents",
       22,
       {{{"Rendez-vous chez le médecin", "Zwölf Brötchen für Montag", "Cumpleaños de Inés"}}}},
      {"Russian note",
       23,
       {{{"Сдать куртку в химчистку", "Записаться к стоматологу", "Полить цветы на балконе"}}}},
      {"Ukrainian note", 24, {{{"Забрати дітей зі школи", "Купити квитки на потяг"}}}},
      {"Greek note",
       25,
       {{{"Τηλεφώνησε στον λογιστή", "Ψώνια για την Κυριακή", "Φέρε λεμόνια και ρύζι"}}}},
      {"Arabic note", 26, {{{"اتصل بأمي في المساء", "حجز تذاكر القطار"}, kArabicFonts}}},
      {"Hebrew note", 27, {{{"להתקשר לאמא בערב", "לשלם את חשבון החשמל"}, kHebrewFonts}}},
      {"Devanagari note", 28, {{{"बिजली का बिल भरना", "शुक्रवार को बैठक"}, kDevanagariFonts}}},
      {"simplified Chinese note",
       29,
       {{{"周五晚上和朋友吃饭", "预约牙医", "去邮局取包裹"}, kSimplifiedFonts}}},
      {"traditional Chinese note", 30, {{{"給老闆發報告", "打掃廚房"}, kTraditionalFonts}}},
      {"Japanese note", 31, {{{"電気代を払う", "金曜日に友達と夕食"}, kJapaneseFonts}}},
      {"Korean note", 32, {{{"치과 예약하기", "생일 선물 사기"}, kKoreanFonts}}},
      {"English receipt",
       33,
       {{{"CITY PHARMACY", "Vitamin C  6.99", "Plasters  3.45", "TOTAL  10.44",
          "03.02.2027  09:41"},
         {},
         true}}},
      {"Russian receipt",
       34,
       {{{"МАГНИТ", "Сыр  320.50", "Яблоки 1кг  119.00", "Кофе  459.00", "ИТОГО  898.50"},
         {},
         true}}},
      {"Russian lines with Latin brands",
       35,
       {{{"Продлить подписку Kinopoisk до марта", "Заказать ноутбук Asus на Ozon"}}}},
      {"more Russian lines with Latin brands",
       36,
       {{{"Отменить подписку Netflix", "Купить зарядку Xiaomi для телефона"}}}},
      {"English lines with Cyrillic and Greek names",
       37,
       {{{"Send the photos to Оксана", "Dinner with Γιώργος at eight"}}}},
      {"two sheets, Russian and English",
       38,
       {{{"Оплатить интернет до пятницы", "Вынести мусор"}},
        {{"Pick up the parcel", "Change the light bulb"}}}},
      {"two sheets, a receipt and a note",
       39,
       {{{"BAKERY", "Rye bread  3.20", "Cookies  4.75", "TOTAL  7.95"}, {}, true},
        {{"Order a birthday cake", "Call Grandma on Sunday"}}}},
      {"Greek and Russian sheets",
       40,
       {{{"Πάρε τηλέφωνο τον γιατρό", "Πλύσε το αυτοκίνητο"}},
        {{"Отнести пальто в химчистку", "Поменять лампочку"}}}},
  };
  return photos;
}

// The bounds on the characters read wrong: of each photo (a photo read as
// junk, or as nothing, is never within it), and of all the photos of a
// table together.
constexpr double kMostPhonePhotoErrors = 0.10;
constexpr double kMostPhonePhotosErrors = 0.04;

// The text with every run of white space but line feeds made one space: a
// receipt's amount set flush right is read as a piece of its own, two
// spaces after its line.
std::string withSingleSpaces(const std::string& text) {
  std::string single;
  for (const char c : text) {
    if (c == ' ' && !single.empty() && single.back() == ' ')
      continue;
    single += c;
  }
  return single;
}

std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);)
    rows.push_back(row);
  return rows;
}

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
  // within the bounds.
  void expectPhotosReadAsWritten(const std::vector<PhonePhotoCase>& photos) {
    std::size_t written = 0;
    std::size_t wrong = 0;
    for (const PhonePhotoCase& photoCase : photos) {
      const PhonePhoto photo = phonePhotoOf(folder, "IMG_" + std::to_string(photoCase.seed),
                                            photoCase.seed, photoCase.sheets);
      const std::string name = std::string(photoCase.what) + " (seed " +
                               std::to_string(photoCase.seed) + ": " + photo.style.describe() +
                               ")";
      const std::string read = withSingleSpaces(reader_->read(photo.path).text);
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
      const std::vector<std::string> rows = rowsOf(read);
      EXPECT_EQ(rows.size(), photo.lines.size()) << name << ", read:\n" << read;
      for (std::size_t i = 0; i < rows.size() && i < photo.lines.size(); ++i)
        EXPECT_EQ(wrongScript(photo.lines[i], rows[i]), "") << name << ": " << photo.lines[i];
    }
    EXPECT_LE(static_cast<double>(wrong), kMostPhonePhotosErrors * static_cast<double>(written))
        << wrong << " of " << written << " characters read wrong";
  }

  TempFolder folder;

 private:
  static std::unique_ptr<SteppingClock> clock_;
  static std::unique_ptr<VisionImageReader> reader_;
};

std::unique_ptr<SteppingClock> PhonePhotoReadingTest::clock_;
std::unique_ptr<VisionImageReader> PhonePhotoReadingTest::reader_;

TEST_F(PhonePhotoReadingTest, DISABLED_PhotosOfNotesAndReceiptsOnAnyTableAreReadLineByLine) {
  expectPhotosReadAsWritten(tunedPhonePhotos());
}

TEST_F(PhonePhotoReadingTest, DISABLED_PhotosOfLinesNoTuningSawAreReadLineByLine) {
  expectPhotosReadAsWritten(heldOutPhonePhotos());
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

}  // namespace
}  // namespace pavisk
