#pragma once

// The phone photos the picture tests and the picture benchmark read: notes
// in every script the reader reads, receipts in English and in Russian,
// Cyrillic lines with Latin brands, English lines with Cyrillic and Greek
// names, and photos of two sheets, each drawn from its seed
// (phone_photos.hpp). Two tables: the photos the reading was worked out on,
// and photos of lines written before it was, which no tuning saw.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vision/phone_photos.hpp"

namespace pavisk::testing {

// One photo: what it shows, its seed, its sheets.
struct PhonePhotoCase {
  const char* what;
  std::uint32_t seed;
  std::vector<PhotoSheet> sheets;
};

inline const std::vector<std::string> kArabicPhotoFonts = {"DejaVu Sans", "Scheherazade"};
inline const std::vector<std::string> kHebrewPhotoFonts = {"DejaVu Sans"};
inline const std::vector<std::string> kDevanagariPhotoFonts = {"Lohit Devanagari"};
inline const std::vector<std::string> kSimplifiedPhotoFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC"};
inline const std::vector<std::string> kTraditionalPhotoFonts = {"Noto Sans CJK TC", "Noto Serif CJK TC"};
inline const std::vector<std::string> kJapanesePhotoFonts = {"Noto Sans CJK JP", "Noto Serif CJK JP"};
inline const std::vector<std::string> kKoreanPhotoFonts = {"Noto Sans CJK KR", "Noto Serif CJK KR"};

// The photos the reading was worked out on.
inline const std::vector<PhonePhotoCase>& tunedPhonePhotos() {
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
      {"Arabic note", 6, {{{"شراء الحليب والخبز", "موعد مع الطبيب يوم الثلاثاء"}, kArabicPhotoFonts}}},
      {"Hebrew note", 7, {{{"לקנות חלב ולחם", "פגישה עם הרופא ביום שלישי"}, kHebrewPhotoFonts}}},
      {"Devanagari note",
       8,
       {{{"कल सुबह दूध और रोटी लाना", "डॉक्टर से मिलना है"}, kDevanagariPhotoFonts}}},
      {"simplified Chinese note",
       9,
       {{{"明天下午三点开会", "买牛奶和面包", "给妈妈打电话"}, kSimplifiedPhotoFonts}}},
      {"traditional Chinese note", 10, {{{"明天下午三點開會", "記得帶雨傘"}, kTraditionalPhotoFonts}}},
      {"Japanese note", 11, {{{"牛乳とパンを買う", "歯医者の予約をする"}, kJapanesePhotoFonts}}},
      {"Korean note", 12, {{{"우유와 빵 사기", "엄마에게 전화하기"}, kKoreanPhotoFonts}}},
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
inline const std::vector<PhonePhotoCase>& heldOutPhonePhotos() {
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
      {"Arabic note", 26, {{{"اتصل بأمي في المساء", "حجز تذاكر القطار"}, kArabicPhotoFonts}}},
      {"Hebrew note", 27, {{{"להתקשר לאמא בערב", "לשלם את חשבון החשמל"}, kHebrewPhotoFonts}}},
      {"Devanagari note", 28, {{{"बिजली का बिल भरना", "शुक्रवार को बैठक"}, kDevanagariPhotoFonts}}},
      {"simplified Chinese note",
       29,
       {{{"周五晚上和朋友吃饭", "预约牙医", "去邮局取包裹"}, kSimplifiedPhotoFonts}}},
      {"traditional Chinese note", 30, {{{"給老闆發報告", "打掃廚房"}, kTraditionalPhotoFonts}}},
      {"Japanese note", 31, {{{"電気代を払う", "金曜日に友達と夕食"}, kJapanesePhotoFonts}}},
      {"Korean note", 32, {{{"치과 예약하기", "생일 선물 사기"}, kKoreanPhotoFonts}}},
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

}  // namespace pavisk::testing
