/*
 * Holds fixed test data: four tables of photo descriptions, each behind a function that builds its
 * table once and returns it by reference. A case joins a label, a seed, the text and style of one
 * or two sheets, and the delivery settings; nothing is drawn here, so a caller walks a table and
 * has each case drawn from those values. The font lists and delivery settings are shared constants
 * that the entries name, so changing one changes every photo that uses it. The first two tables
 * leave the delivery at its default, while the delivered tables mostly choose one. Tuned and
 * held-out tables run in parallel, with nearly the same kinds of photo in the same order.
 */
#pragma once

// The phone photos the picture tests and the picture benchmark read: notes
// in every script the reader reads, receipts in English and in Russian,
// Cyrillic lines with Latin brands, English lines with Cyrillic and Greek
// names, and photos of two sheets, each drawn from its seed
// (phone_photos.hpp). Two tables: the photos the reading was worked out on,
// and photos written down before the reader was first run on them, which no
// tuning saw. And two tables of photos as phones deliver them: smoothed
// against noise, of notes on squared paper, of receipts in large printed
// letters whose every amount counts, and of printed Arabic.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vision/phone_photos.hpp"

namespace pavisk::testing {

// One photo: what it shows, its seed, its sheets, and how the phone
// delivers it.
struct PhonePhotoCase {
  // A label for people, unique within its table but not across tables: "English receipt" stands in
  // all four. A message that may come from more than one table needs the seed beside it to tell
  // which photo is meant. It points at a string literal, so it stays valid for the whole run.
  const char* what;
  // No seed is used twice across the four tables: 1 to 20 and 41 to 60 in the first two, and
  // numbers between 102 and 155 in the delivered ones. Give a new case an unused number, and keep
  // the old ones, since another seed makes another photo of the same words.
  std::uint32_t seed;
  // One element a sheet, which explains the depth of the braces: in {{{"a", "b"}}} the outer pair
  // is this vector, the next one sheet, and the inner one that sheet's lines. A second sheet is a
  // second element of the outer pair, not more lines in the inner one.
  std::vector<PhotoSheet> sheets;
  // Last, with a default, so that an entry can end after its sheets. All of the first two tables
  // do so, and so do the notes on squared paper that are not smoothed.
  PhotoDelivery delivery = {};
};

// DejaVu Sans has both Arabic and Hebrew letters, but Scheherazade has no Hebrew, so the next list
// cannot simply share this one. The lines in these scripts are stored in reading order, first
// letter first, even where an editor shows them running from right to left.
inline const std::vector<std::string> kArabicPhotoFonts = {"DejaVu Sans", "Scheherazade"};
inline const std::vector<std::string> kHebrewPhotoFonts = {"DejaVu Sans"};
inline const std::vector<std::string> kDevanagariPhotoFonts = {"Lohit Devanagari"};
// The four lists from here on name regional builds of the same two families. Chinese, Japanese and
// Korean share code points for many characters whose shapes differ by region, so the SC, TC, JP or
// KR ending decides which shape is drawn. Swapping the lists would still draw most characters, but
// in another region's forms.
inline const std::vector<std::string> kSimplifiedPhotoFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC"};
inline const std::vector<std::string> kTraditionalPhotoFonts = {"Noto Sans CJK TC", "Noto Serif CJK TC"};
inline const std::vector<std::string> kJapanesePhotoFonts = {"Noto Sans CJK JP", "Noto Serif CJK JP"};
inline const std::vector<std::string> kKoreanPhotoFonts = {"Noto Sans CJK KR", "Noto Serif CJK KR"};

// The photos the reading was worked out on.
inline const std::vector<PhonePhotoCase>& tunedPhonePhotos() {
  // Built at the first call and shared by every source file that includes this header, because the
  // function is inline. Building it reads the font lists above, which are set up before any later
  // global of a file that includes this header, so a test may call this even while its own globals
  // are being initialized. The lines are plain string literals, so the compiler must keep them as
  // UTF-8.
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
  // The table lives until the program ends, so callers may keep references to its cases instead of
  // copying them.
  return photos;
}

// Photos whose lines and seeds were written down before the reader was
// first run on them, and read only once the reading was done: no tuning saw
// them.
inline const std::vector<PhonePhotoCase>& heldOutPhonePhotos() {
  // Each row answers the row at the same place in the tuned table, with a seed 40 higher: the
  // Korean note is 12 there and 52 here. Only the last pair differs in kind, Greek with Ukrainian
  // there and Greek with Russian here. Keeping the rows in step lets the results of the two tables
  // be compared kind by kind.
  static const std::vector<PhonePhotoCase> photos = {
      {"English note",
       41,
       {{{"Renew the parking permit", "Take the bins out on Tuesday",
          "Buy stamps and envelopes"}}}},
      {"note with accents",
       42,
       {{{"Réserver le gîte pour août", "Schlüssel für Jörg abholen",
          "Llamar a Begoña el sábado"}}}},
      {"Russian note",
       43,
       {{{"Отвезти кота к ветеринару", "Купить подарок племяннице", "Заплатить за квартиру"}}}},
      {"Ukrainian note", 44, {{{"Відвезти бабусю на дачу", "Купити їжу для собаки"}}}},
      {"Greek note",
       45,
       {{{"Πότισε τα λουλούδια", "Αγόρασε μπαταρίες", "Κλείσε ραντεβού στο κομμωτήριο"}}}},
      {"Arabic note", 46, {{{"غسل السيارة يوم السبت", "شراء الخضار من السوق"}, kArabicPhotoFonts}}},
      {"Hebrew note", 47, {{{"לאסוף את הילדים מהגן", "לקנות פרחים לסבתא"}, kHebrewPhotoFonts}}},
      {"Devanagari note", 48, {{{"बाजार से सब्जी लाना", "बैंक में पैसे जमा करना"}, kDevanagariPhotoFonts}}},
      {"simplified Chinese note",
       49,
       {{{"下午去超市买鸡蛋", "给爸爸寄生日卡", "周日打扫房间"}, kSimplifiedPhotoFonts}}},
      {"traditional Chinese note",
       50,
       {{{"明天早上去銀行", "幫媽媽買水果"}, kTraditionalPhotoFonts}}},
      {"Japanese note", 51, {{{"洗濯物を取り込む", "駅で友達を待つ"}, kJapanesePhotoFonts}}},
      {"Korean note", 52, {{{"은행에 가서 돈 찾기", "저녁에 운동하기"}, kKoreanPhotoFonts}}},
      {"English receipt",
       53,
       {{{"FRESH MARKET", "Eggs 12  3.60", "Butter  2.95", "Tomatoes  1.80", "TOTAL  8.35",
          "21.03.2027  17:12"},
         {},
         true}}},
      {"Russian receipt",
       54,
       {{{"ПЕРЕКРЁСТОК", "Кефир  79.90", "Батон  42.50", "Сметана  96.00", "ИТОГО  218.40"},
         {},
         true}}},
      {"Russian lines with Latin brands",
       55,
       {{{"Продлить страховку в Tinkoff", "Заказать кроссовки Adidas на Lamoda"}}}},
      {"more Russian lines with Latin brands",
       56,
       {{{"Скачать приложение Duolingo", "Вернуть пылесос Philips в магазин"}}}},
      {"English lines with Cyrillic and Greek names",
       57,
       {{{"Send the recipe to Алёна", "Coffee with Σταμάτης on Friday"}}}},
      {"two sheets, Russian and English",
       58,
       {{{"Забрать анализы в поликлинике", "Позвонить сантехнику"}},
        {{"Pay the electricity bill", "Buy a new doormat"}}}},
      {"two sheets, a receipt and a note",
       59,
       {{{"FLOWER SHOP", "Tulips  12.00", "Card  2.50", "TOTAL  14.50"}, {}, true},
        {{"Visit Aunt May on Saturday", "Wrap the present tonight"}}}},
      {"Greek and Russian sheets",
       60,
       {{{"Ψώνισε γάλα και αυγά", "Πλήρωσε το τηλέφωνο"}},
        {{"Купить батарейки для пульта", "Записать дочь к врачу"}}}},
  };
  // A case that is used to adjust the reading no longer measures how it does on unseen photos; it
  // then belongs in the tuned table, with a fresh one written in its place.
  return photos;
}

// How phones deliver the photos of the tables below: the grain smoothed
// away; receipts in printed letters 24 to 66 pixels high at 2400 across (40
// to 110 on a phone's whole frame); printed Arabic 29 to 66.
inline constexpr PhotoDelivery kSmoothedPhoto{true};
// The values go by position: smoothing, then the lowest and the highest letter height. Both
// heights are plain numbers, so swapping them would still compile. The two scales given above
// differ by 5/3: 24 becomes 40 and 66 becomes 110.
inline constexpr PhotoDelivery kReceiptPhoto{false, 24, 66};
// The same heights as the setting above, so that the two kinds of receipt differ in smoothing
// alone; change the heights in both together.
inline constexpr PhotoDelivery kSmoothedReceiptPhoto{true, 24, 66};
// By the same 5/3, the lower bound of 29 is about 48 pixels on the whole frame. The sheets drawn
// with this setting are also marked as printed, which the notes in the other tables are not.
inline constexpr PhotoDelivery kPrintedArabicPhoto{false, 29, 66};
// Lists of one font, unlike the Arabic list of two above: each delivered Arabic photo is tied to
// one typeface, so a poor result can be laid to that typeface.
inline const std::vector<std::string> kScheherazade = {"Scheherazade"};
inline const std::vector<std::string> kArabicSans = {"DejaVu Sans"};

// Photos as phones deliver them, the reading worked out on them: notes
// smoothed against noise, notes on squared paper, receipts in large printed
// letters, printed Arabic.
inline const std::vector<PhonePhotoCase>& tunedDeliveredPhotos() {
  // Designated initializers must follow the order in which the sheet's members are declared, so
  // lines come before fonts and fonts before the printed mark. On each receipt the items add up to
  // the total: 1,249.00 + 12.50 + 100.92 = 1,362.42 on the dollar one. Keep that when changing an
  // amount, and change the card line with the total where there is one.
  static const std::vector<PhonePhotoCase> photos = {
      {"English note, smoothed",
       103,
       {{.lines = {"Return the library books", "Call the plumber on Monday",
                   "Water the tomatoes"}}},
       kSmoothedPhoto},
      {"Greek note, smoothed",
       114,
       {{.lines = {"Στείλε μήνυμα στη Μαρία", "Πάρε φάρμακα από το φαρμακείο",
                   "Πλύσε το αυτοκίνητο"}}},
       kSmoothedPhoto},
      {"Russian note, smoothed",
       122,
       {{.lines = {"Забронировать столик на субботу", "Отнести куртку в химчистку",
                   "Купить корм для кошки"}}},
       kSmoothedPhoto},
      {"two sheets, Ukrainian and English, smoothed",
       102,
       {{.lines = {"Купити квитки на потяг", "Подзвонити дідусеві"}},
        {.lines = {"Book the dentist", "Pick up the parcel"}}},
       kSmoothedPhoto},
      {"English note on squared paper",
       120,
       {{.lines = {"Order new printer cartridges", "Email the landlord about the heating",
                   "Renew the gym membership"},
         .squared = true}}},
      {"Russian note on squared paper, smoothed",
       106,
       {{.lines = {"Записаться к стоматологу", "Поменять масло в машине"}, .squared = true}},
       kSmoothedPhoto},
      {"Greek note on squared paper",
       127,
       {{.lines = {"Αγόρασε δώρο για τη γιαγιά", "Κλείσε τραπέζι για το Σάββατο"},
         .squared = true}}},
      {"English receipt",
       108,
       {{.lines = {"FRESH MART", "Milk 2L  2.15", "Bread  3.20", "Coffee 250g  6.80",
                   "Bananas  2.25", "TOTAL  14.40", "CARD  14.40"},
         .receipt = true}},
       kReceiptPhoto},
      {"English receipt in dollars, smoothed",
       112,
       {{.lines = {"HOME & GARDEN", "Lawn mower  $1,249.00", "Gloves  $12.50", "TAX  $100.92",
                   "TOTAL  $1,362.42"},
         .receipt = true}},
       kSmoothedReceiptPhoto},
      {"Russian receipt",
       110,
       {{.lines = {"МАГНИТ", "Сыр 200г  189.90", "Яблоки  128.50", "Чай  220.00", "ИТОГО  538.40",
                   "КАРТА  538.40"},
         .receipt = true}},
       kReceiptPhoto},
      {"Arabic note in Scheherazade",
       111,
       {{.lines = {"موعد مع طبيب الأسنان", "شراء هدية لأمي"},
         .fonts = kScheherazade,
         .printed = true}},
       kPrintedArabicPhoto},
      {"Arabic note in DejaVu Sans",
       116,
       {{.lines = {"دفع فاتورة الكهرباء", "زيارة جدتي يوم الجمعة"},
         .fonts = kArabicSans,
         .printed = true}},
       kPrintedArabicPhoto},
  };
  // Every receipt here goes with one of the two receipt settings and every printed sheet with the
  // Arabic one. A new receipt that leaves the setting out would still compile, but would get the
  // default letter heights.
  return photos;
}

// Photos as phones deliver them whose lines and seeds were written down
// before the reader was first run on them: no tuning saw them.
inline const std::vector<PhonePhotoCase>& heldOutDeliveredPhotos() {
  // The receipts hold amounts that are easy to misread: in "Croissants 3  6.45" a count stands
  // right before the price, and in "2,499.00" a comma parts the thousands. The total stands again
  // on the card line, as 14.40 does, so finding an amount once does not show that both lines were
  // read. The items add up here too: 4.80 + 6.45 + 3.15 = 14.40.
  static const std::vector<PhonePhotoCase> photos = {
      {"English note, smoothed",
       141,
       {{.lines = {"Take the recycling out", "Buy birthday candles", "Meet Tom at the station"}}},
       kSmoothedPhoto},
      {"Greek note, smoothed",
       142,
       {{.lines = {"Φέρε τα ρούχα από το καθαριστήριο", "Τηλεφώνησε στον Γιώργο",
                   "Αγόρασε λάδι και ρύζι"}}},
       kSmoothedPhoto},
      {"Russian note, smoothed",
       143,
       {{.lines = {"Продлить страховку на машину", "Забрать заказ из пункта выдачи",
                   "Полить цветы на балконе"}}},
       kSmoothedPhoto},
      {"two sheets, Greek and English, smoothed",
       150,
       {{.lines = {"Πλήρωσε το ρεύμα", "Κλείσε ραντεβού"}},
        {.lines = {"Fix the kitchen tap", "Send the invoice"}}},
       kSmoothedPhoto},
      {"English note on squared paper",
       145,
       {{.lines = {"Finish the quarterly report", "Book flights for the conference",
                   "Buy a new notebook"},
         .squared = true}}},
      {"Russian note on squared paper, smoothed",
       144,
       {{.lines = {"Починить велосипед", "Купить краску для забора"}, .squared = true}},
       kSmoothedPhoto},
      {"Ukrainian note on squared paper",
       149,
       {{.lines = {"Записатися до перукаря", "Купити подарунок сестрі"}, .squared = true}}},
      {"English receipt",
       148,
       {{.lines = {"CITY BAKERY", "Sourdough  4.80", "Croissants 3  6.45", "Coffee  3.15",
                   "TOTAL  14.40", "CARD  14.40"},
         .receipt = true}},
       kReceiptPhoto},
      {"English receipt in pounds, smoothed",
       153,
       {{.lines = {"TECH STORE", "Headphones  £149.99", "Cable  £9.99", "TOTAL  £159.98",
                   "VISA  £159.98"},
         .receipt = true}},
       kSmoothedReceiptPhoto},
      {"Russian receipt",
       155,
       {{.lines = {"ЭЛЬДОРАДО", "Чайник  2,499.00", "Фильтр  350.00", "ИТОГО  2,849.00",
                   "КАРТА  2,849.00"},
         .receipt = true}},
       kReceiptPhoto},
      {"Arabic note in Scheherazade",
       151,
       {{.lines = {"تنظيف المطبخ يوم الأحد", "إرسال الرسالة إلى المدير"},
         .fonts = kScheherazade,
         .printed = true}},
       kPrintedArabicPhoto},
      {"Arabic note in DejaVu Sans",
       152,
       {{.lines = {"حجز تذكرة القطار", "شراء الفاكهة من السوق"},
         .fonts = kArabicSans,
         .printed = true}},
       kPrintedArabicPhoto},
  };
  // As with the other tables, the reference is to a const vector, so no test can change a case for
  // the tests that run after it.
  return photos;
}

}  // namespace pavisk::testing
