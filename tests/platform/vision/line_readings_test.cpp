/*
 * Checks how one line of text, read by several recognition models, becomes a single line. First
 * come the helpers that work on plain strings: putting look-alike characters back into their
 * script, joining a receipt's amounts, and telling look-alikes and odd words. Then come the score
 * of a reading and chosenLine(), which takes the readings and picks words from them by position,
 * confidence, script, word lists and character heights. Tables that set models against one another
 * put the Latin reading first, and the text expected is the whole line.
 */
#include "platform/vision/line_readings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vision/look_alike_letters.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

// A reading of a line by a model: its words, each with its confidence and
// its stretch of the line, a space before all but the first.
struct ReadWord {
  const char* text;
  float confidence;
  int left;
  int right;
};
// The space flag of a word is set and its list of characters left empty, so the words come out
// spaced and the rules that go by character height have nothing to work on. chosenLine() drops the
// space before the first word: the lines expected start with a letter.
ModelReading readingBy(const std::string& model, const std::vector<ReadWord>& words) {
  ModelReading reading{model, {}};
  for (const ReadWord& word : words)
    reading.words.push_back({word.text, word.confidence, word.left, word.right, true, {}});
  return reading;
}

TEST(LineReadingsTest, AWordIsWrittenInTheLettersOfItsOwnScript) {
  struct OwnScriptCase {
    const char* name;
    const char* read;
    const char* written;
  };
  // The neighbours decide: a letter is swapped for its twin when the rest of the word belongs to
  // another script. In Gооgle the two middle letters are Cyrillic and the others Latin, so the
  // word becomes Latin throughout; in Tτ the one small letter is enough, since tau is Greek alone.
  // The bytes tell the micro sign from the Greek mu, which prints the same: beside an epsilon it
  // turns into mu, between 5 and m it stays.
  const std::vector<OwnScriptCase> cases = {
      {"the micro sign in a Greek word is mu", "\xC2\xB5\xCE\xB5", "\xCE\xBC\xCE\xB5"},
      {"a Latin capital in a Greek word", "Tρίτη", "Τρίτη"},
      {"Latin o in a Cyrillic word", "мoлoкo", "молоко"},
      {"Cyrillic o in a Latin word", "Gооgle", "Google"},
      {"Greek written today has no breathings", "Ῥαντεβού", "Ραντεβού"},
      {"nor a circumflex: it is the accent", "ψωμῖ", "ψωμί"},
      {"the micro sign of a Latin unit stays", "5\xC2\xB5m", "5\xC2\xB5m"},
      {"German stays German", "Straße", "Straße"},
      {"a look-alike capital before a letter only Greek has", "Tτ", "Ττ"},
      {"Han is left alone", "明天", "明天"},
  };
  for (const OwnScriptCase& c : cases)
    EXPECT_EQ(inItsOwnScript(c.read), c.written) << c.name;
}

TEST(LineReadingsTest, HanCharactersThatLookLikeKatakanaAreKatakanaBesideKatakana) {
  // Two characters change here. The Han 一 stands after the katakana ポ and becomes the length mark,
  // and the Han 卜 that follows becomes the kana ト; 部長 and 送 have no katakana twins and stay.
  EXPECT_EQ(withKatakanaForLookAlikes("部長にレポ一卜を送る"), "部長にレポートを送る");
  EXPECT_EQ(withKatakanaForLookAlikes("パ口"), "パロ");
  // Beside Han characters and kana of the other kind they are Han.
  EXPECT_EQ(withKatakanaForLookAlikes("一人で口座を開く"), "一人で口座を開く");
  // The length mark only follows a kana.
  EXPECT_EQ(withKatakanaForLookAlikes("一ト"), "一ト");
}

// A letter that one of the two languages does not use decides for the line. سارة ends in the
// Arabic ة, so the yeh inside عید and میلاد is changed; پر has the Persian پ, so that line stays.
// In the last case ة marks the line as Arabic, but the yeh of فی ends its word, where the Arabic
// form has dots and the Persian has none.
TEST(LineReadingsTest, PersianYehAndKehehInALineOfArabicAreArabicsWhereTheyLookTheSame) {
  // عید میلاد سارة (a birthday) with the Persian yeh inside the words.
  EXPECT_EQ(withArabicLettersOfArabic("عید میلاد سارة"), "عيد ميلاد سارة");
  // A line with a letter only Persian has stays Persian.
  EXPECT_EQ(withArabicLettersOfArabic("این کتاب پر است"), "این کتاب پر است");
  // Nothing only Arabic has: left alone.
  EXPECT_EQ(withArabicLettersOfArabic("این کتاب"), "این کتاب");
  // At the end of a word the two look different: the model's letter stands.
  EXPECT_EQ(withArabicLettersOfArabic("مدرسة فی"), "مدرسة فی");
}

// A monospaced receipt's digits stand apart, and its decimal point is read
// as other signs: each amount comes back whole. What is no amount stays as
// it was read.
TEST(LineReadingsTest, AReceiptsAmountsAreReadWhole) {
  // A gap or wrong sign is mended inside an amount: 14. 40 and 14 .40 lose the space, $ 1, 249.00
  // loses two, and the colon of $12:50 and the hyphen of $1, 362-42 become points. The last cases
  // mark the limits. A quantity before a price, 3 6.45, is not joined into one number, the time
  // 10:30 and the date 12-05 keep their signs, and a comma or point that ends a word, as in Anna.
  // 12, draws nothing to it.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"TOTAL 14. 40", "TOTAL 14.40"},
      {"TOTAL 14 .40", "TOTAL 14.40"},
      {"CARD 14.40", "CARD 14.40"},
      {"Lawn mower $ 1, 249.00", "Lawn mower $1,249.00"},
      {"Gloves $12:50", "Gloves $12.50"},
      {"Butter 2:95", "Butter 2.95"},
      {"TOTAL $1, 362-42", "TOTAL $1,362.42"},
      {"Headphones £ 149.99", "Headphones £149.99"},
      {"ИТОГО 2, 849. 00", "ИТОГО 2,849.00"},
      {"Croissants 3 6.45", "Croissants 3 6.45"},
      {"Coffee 250g 6.80", "Coffee 250g 6.80"},
      {"Meet at 10:30 on 12-05", "Meet at 10:30 on 12-05"},
      {"Buy 3, then 4", "Buy 3, then 4"},
      {"Call Anna. 12 chairs", "Call Anna. 12 chairs"},
  };
  for (const auto& [read, whole] : cases)
    EXPECT_EQ(withAmountsWhole(read), whole) << read;
}

TEST(LineReadingsTest, LookAlikesAreWhatModelsMakeOfOneAnothersLetters) {
  struct LookAlikeCase {
    const char* first;
    const char* second;
    bool alike;
  };
  const std::vector<LookAlikeCase> cases = {
      {"Caxap", "Сахар", true},     {"MyKa,", "мука,", true},   {"papá", "μαμά", true},
      {"NBaH", "Иван", true},       {"Ha", "на", true},         {"та", "τα", true},
      {"Apples", "Арр1еѕ", true},   {"2.49", "2,49", true},     {"MOJIOKO", "молоко", true},
      {"HeTbI", "неты", true},      {"Niko", "Νίκο", true},     {"Google", "Соодіе", false},
      {"Puma", "Рита", false},
      {"MocksBa", "Москва", false}, {"xneô", "хлеб", false},    {"Zoía", "Σοφία", false},
      {"", "", false},
  };
  // Asked both ways round, since the answer must not depend on which model's word comes first.
  for (const LookAlikeCase& c : cases) {
    EXPECT_EQ(areLookAlikes(c.first, c.second), c.alike) << c.first << " / " << c.second;
    EXPECT_EQ(areLookAlikes(c.second, c.first), c.alike) << c.second << " / " << c.first;
  }
}

TEST(LineReadingsTest, SignsOfAnotherScriptReadAsLatinLetters) {
  struct SignsCase {
    const char* word;
    bool signs;
  };
  // What gives a word away is a mark that an ordinary Latin word lacks: a digit among letters as
  // in 3a6paTb, a capital after a small letter as in HeT, a letter such as the ı of otıg, or a
  // sign like ®. Accents as in Größe and crème, capitals throughout as in GROCER, a digit in front
  // of a unit as in 1kg, and text without letters do not count.
  const std::vector<SignsCase> cases = {
      {"3a6paTb", true},  {"NBaH", true},    {"HeT", true},      {"o6ega", true},
      {"Tevéðra", true},  {"otıg", true},    {"Dinner", false},  {"GROCER", false},
      {"Größe", false},   {"1kg", false},    {"12.50", false},   {"Luigi's", false},
      {"crème", false},   {"7:30", false},   {"®pon", true}, {"€5", false},
  };
  for (const SignsCase& c : cases)
    EXPECT_EQ(hasLookAlikeSigns(c.word), c.signs) << c.word;
}

TEST(LineReadingsTest, AWordOfLettersHasNoDigitsOrSignsAmongThem) {
  struct LettersCase {
    const char* word;
    bool letters;
  };
  // Punctuation around the word is passed over, as in (car), and an apostrophe, hyphen or point
  // between letters is allowed: Luigi's, a.m. A digit or a sign such as ® is not, so 1L fails and
  // so does Ελευθερία'5, whose last character stands for an s. At least one letter is needed,
  // which a lone hyphen and the empty word lack.
  const std::vector<LettersCase> cases = {
      {"milk", true},      {"(car),", true},    {"Luigi's", true},   {"Санкт-Петербург", true},
      {"«Кофе»", true},    {"Ελευθερία", true}, {"3axa3aTb", false}, {"ті1к", false},
      {"®pon", false}, {"Bosch™", false}, {"1.75", false}, {"1L", false},
      {"a.m.", true},      {"-", false},        {"", false},         {"Ελευθερία'5", false},
  };
  for (const LettersCase& c : cases)
    EXPECT_EQ(isWordOfLetters(c.word), c.letters) << c.word;
}

TEST(LineReadingsTest, AReadingIsScoredByItsCharactersInItsOwnScriptsOverTheLine) {
  const ModelReading cyrillic =
      readingBy("Cyrillic", {{"Купить", 90, 0, 100}, {"молоко", 90, 110, 200}});
  EXPECT_DOUBLE_EQ(readingScore(cyrillic, 0, 200), 90);
  // Letters of other scripts count for nothing.
  const ModelReading latinWords =
      readingBy("Cyrillic", {{"Dinner", 90, 0, 100}, {"молоко", 90, 110, 200}});
  // The average goes by characters: six count at 90 and the six Latin ones at 0, so 540 over 12
  // gives 45.
  EXPECT_DOUBLE_EQ(readingScore(latinWords, 0, 200), 45);
  // Words spanning half of the line count for less.
  const ModelReading half = readingBy("Cyrillic", {{"Купить", 90, 0, 100}});
  // The word spans 0 to 100 of 200, a share of 0.5. From a share of 0.75 on nothing is taken off,
  // so the score here is 90 * 0.5 / 0.75 = 60.
  EXPECT_DOUBLE_EQ(readingScore(half, 0, 200), 90 * 0.5 / 0.75);
  // Against a reading that has digits where it has, its digits tell nothing.
  const ModelReading latin = readingBy("Latin", {{"Mitk", 80, 0, 100}, {"1.29", 20, 150, 200}});
  const ModelReading other = readingBy("Greek", {{"ΠΚ", 10, 0, 100}, {"1.29", 90, 150, 200}});
  // Both readings have 1.29 in the same place, so it is left out of both averages: otherwise its
  // 20 would pull Mitk below 80 and its 90 lift ΠΚ above 10. The amount's stretch still counts as
  // covered; Mitk alone, over half of the line, would be cut as above.
  EXPECT_DOUBLE_EQ(readingScore(latin, 0, 200, &other), 80);
  EXPECT_DOUBLE_EQ(readingScore(other, 0, 200, &latin), 10);

  // The last of these shows that one poorly read word can be enough to refuse a reading: 92 over
  // eight letters and 41 over five still average above 70.
  EXPECT_TRUE(readsWithConfidence(cyrillic));
  EXPECT_FALSE(readsWithConfidence(latinWords));
  EXPECT_FALSE(readsWithConfidence(readingBy("Greek", {{"Καλημέρα", 92, 0, 100},
                                                      {"αύριο", 41, 110, 200}})));
}

// Amounts have a rule of their own. The first model's 220.00 at 94 replaces the Cyrillic 220.80 at
// 48, and its 220.80 at 82 gives way to 220.00 at 93, but at 70 it does not compete even against
// 48. A whole amount does not replace one that the line's reading has as two words, so 2,849. 00
// stays with its gap.
TEST(LineReadingsTest, TheLineIsMadeOfTheReadingsByEvidenceNotByTheFirstModelsConfidence) {
  struct ChoiceCase {
    const char* name;
    std::vector<ModelReading> readings;
    const char* line;
    // The model of the reading the line is built on, not of each word in it: Meeting with Иван is
    // a Latin line although its last word comes from the Cyrillic reading.
    const char* model;
  };
  // Confidence alone would give wrong lines. In the Greek line papá at 90 would beat μαμά at 69,
  // but the two are look-alikes, so the word goes with the line's script, which πάρω (91 against
  // 26) and τηλέφωνο (92 against 34) settle. In the faded Latin line Арр1еѕ at 87 and 2,49 at 73
  // are likewise passed over, and 1kg at 58 against 19 at 11 is what is left to judge by.
  const std::vector<ChoiceCase> cases = {
      {"a Cyrillic name in an English line",
       {readingBy("Latin", {{"Meeting", 92, 43, 154}, {"with", 92, 165, 223}, {"NBaH", 58, 236, 307}}),
        readingBy("Cyrillic",
                  {{"Мееїіпо", 0, 43, 154}, {"міїћ", 26, 165, 223}, {"Иван", 93, 236, 307}})},
       "Meeting with Иван",
       "Latin"},
      {"a Latin name in a Cyrillic line",
       {readingBy("Latin", {{"BcTpeşa", 43, 43, 157},
                            {"c", 92, 170, 182},
                            {"Google", 91, 194, 290},
                            {"B", 90, 303, 315},
                            {"oþnce", 48, 327, 416}}),
        readingBy("Cyrillic", {{"Встреча", 93, 43, 157},
                               {"с", 92, 170, 182},
                               {"Соодіе", 81, 194, 290},
                               {"в", 89, 303, 315},
                               {"офисе", 92, 327, 416}})},
       "Встреча с Google в офисе",
       "Cyrillic"},
      {"the Latin model, sure of a look-alike, does not take a Greek word",
       {readingBy("Latin", {{"Na", 91, 45, 72},
                            {"mápw", 26, 79, 244},
                            {"tnàćowvo", 34, 259, 486},
                            {"tN", 67, 501, 549},
                            {"papá", 90, 570, 684}}),
        readingBy("Greek", {{"Να", 91, 45, 72},
                            {"πάρω", 91, 79, 244},
                            {"τηλέφωνο", 92, 259, 486},
                            {"τη", 92, 501, 549},
                            {"μαμά", 69, 570, 684}})},
       "Να πάρω τηλέφωνο τη μαμά",
       "Greek"},
      {"a whole line of look-alikes is its script's when its model is surer",
       {readingBy("Latin", {{"Caxap,", 92, 0, 120}, {"MyKa,", 91, 130, 230}, {"ağga", 12, 240, 320}}),
        readingBy("Cyrillic",
                  {{"Сахар,", 92, 0, 120}, {"мука,", 92, 130, 230}, {"яйца", 92, 240, 320}})},
       "Сахар, мука, яйца",
       "Cyrillic"},
      {"a faded Latin line stays Latin: the Cyrillic look-alikes and digits tell nothing",
       {readingBy("Latin", {{"Apples", 89, 1001, 1227}, {"1kg", 58, 1280, 1384}, {"2.49", 29, 1665, 1813}}),
        readingBy("Cyrillic",
                  {{"Арр1еѕ", 87, 1001, 1227}, {"19", 11, 1280, 1384}, {"2,49", 73, 1665, 1813}})},
       "Apples 1kg 2.49",
       "Latin"},
      {"a receipt's amount the page read surely stands over a Cyrillic reading's digits",
       {readingBy("Latin", {{"y4aŭ", 0, 51, 103}, {"220.00", 94, 261, 369}}),
        readingBy("Cyrillic", {{"Чай", 89, 51, 159}, {"220.80", 48, 261, 369}})},
       "Чай 220.00",
       "Cyrillic"},
      {"and the Cyrillic reading's digits where they are the surer",
       {readingBy("Latin", {{"y4aŭ", 0, 51, 103}, {"220.80", 82, 261, 369}}),
        readingBy("Cyrillic", {{"Чай", 89, 51, 159}, {"220.00", 93, 261, 369}})},
       "Чай 220.00",
       "Cyrillic"},
      {"digits the page read unsurely do not compete",
       {readingBy("Latin", {{"y4aŭ", 0, 51, 103}, {"220.80", 70, 261, 369}}),
        readingBy("Cyrillic", {{"Чай", 89, 51, 159}, {"220.00", 48, 261, 369}})},
       "Чай 220.00",
       "Cyrillic"},
      {"an amount the page read whole does not stand over one read in two words",
       {readingBy("Latin", {{"nTOro", 0, 52, 142}, {"2,849.00", 96, 224, 369}}),
        readingBy("Greek", {{"ΜΤΟΓΟ", 85, 52, 142}, {"2,849.", 11, 224, 327}, {"00", 11, 336, 369}})},
       "ΜΤΟΓΟ 2,849. 00",
       "Greek"},
      {"a reading without letters of its own script does not stand",
       {readingBy("Latin", {{"Mitk", 74, 1022, 1173}, {"IL", 20, 1223, 1289}, {"1.29", 57, 1690, 1834}}),
        readingBy("Japanese", {{"MR", 0, 1023, 1173}, {"1.29", 88, 1690, 1834}})},
       "Mitk IL 1.29",
       "Latin"},
      {"the first model's look-alike of two letters for one takes no word",
       {readingBy("Latin", {{"Kynnte", 60, 0, 100}, {"MOJIOKO", 93, 110, 230}}),
        readingBy("Cyrillic", {{"Купить", 92, 0, 100}, {"молоко", 90, 110, 230}})},
       "Купить молоко",
       "Cyrillic"},
      {"a word of one letter keeps the line's script",
       {readingBy("Latin", {{"HeT", 60, 0, 60}, {"B", 95, 70, 80}, {"gOMe", 30, 90, 170}}),
        readingBy("Cyrillic", {{"Нет", 90, 0, 60}, {"в", 85, 70, 80}, {"доме", 90, 90, 170}})},
       "Нет в доме",
       "Cyrillic"},
      {"of the Han models' readings the best one, not mixed",
       {readingBy("Latin", {{"za", 0, 42, 140}}),
        readingBy("HanS", {{"交", 93, 42, 72}, {"电", 91, 82, 107}, {"费", 62, 115, 140}}),
        readingBy("HanT", {{"交", 89, 42, 72}, {"電", 93, 82, 107}, {"費", 84, 117, 140}})},
       "交 電 費",
       "HanT"},
  };
  for (const ChoiceCase& c : cases) {
    // The line's edges come from the first reading, from the left of its first word to the right
    // of its last; the other readings may begin or end elsewhere.
    const ChosenLine chosen = chosenLine(c.readings, c.readings[0].words.front().left,
                                         c.readings[0].words.back().right);
    EXPECT_EQ(chosen.text, c.line) << c.name;
    EXPECT_EQ(chosen.model, c.model) << c.name;
  }
}

TEST(LineReadingsTest, AReadingWithDigitsOrSignsInsideAWordNeverStandsOverOneOfLetters) {
  struct LettersCase {
    const char* name;
    std::vector<ModelReading> readings;
    const char* line;
  };
  // In these lines confidence points to the wrong word: ті1к at 88 against milk at 70, ®pon at 85
  // against Фрол at 80, 3axa3aTb at 90 against Заказать at 86. The three losers are among the
  // words that isWordOfLetters() refuses above. The rule works in both directions, for a Latin
  // word as for a Cyrillic one.
  const std::vector<LettersCase> cases = {
      {"a receipt's word the Cyrillic model reads surer, with a digit for a letter",
       {readingBy("Latin", {{"Oat", 88, 0, 60}, {"milk", 70, 75, 150}, {"1L", 60, 165, 200},
                            {"1.75", 90, 400, 480}}),
        readingBy("Cyrillic", {{"Оаї", 45, 0, 60}, {"ті1к", 88, 75, 150}, {"11", 70, 165, 200},
                               {"1.75", 92, 400, 480}})},
       "Oat milk 1L 1.75"},
      {"a sign the Latin model reads for a letter of another script",
       {readingBy("Latin", {{"Call", 92, 0, 70}, {"®pon", 85, 85, 190},
                            {"about", 91, 205, 315}}),
        readingBy("Cyrillic",
                  {{"Са!!", 6, 0, 70}, {"Фрол", 80, 85, 190}, {"абоиё", 15, 205, 315}})},
       "Call Фрол about"},
      {"digits the Latin model reads for letters, however sure",
       {readingBy("Latin", {{"3axa3aTb", 90, 0, 250}, {"Bosch", 92, 270, 440}}),
        readingBy("Cyrillic", {{"Заказать", 86, 0, 250}, {"Воѕсћ", 50, 270, 440}})},
       "Заказать Bosch"},
  };
  for (const LettersCase& c : cases) {
    const ChosenLine chosen = chosenLine(c.readings, c.readings[0].words.front().left,
                                         c.readings[0].words.back().right);
    EXPECT_EQ(chosen.text, c.line) << c.name;
  }
}

// Word lists of a few words per script, as the models' lists know them
// (small letters, or as written).
WordListLookup listsOf(const std::map<WritingScript, std::set<std::string>>& words) {
  // The lookup has three answers: true or false where the script has a list, and nothing where it
  // has none. An empty list thus says false to every word, as the Greek one below does. The map is
  // captured by copy, so the lookup may outlive the map it was made from.
  return [words](WritingScript script, std::string_view word) -> std::optional<bool> {
    const auto list = words.find(script);
    if (list == words.end())
      return std::nullopt;
    // Signs and digits around the word are cut off first, so Friday with a comma is looked up
    // without it, and Κώστας'5 as Κώστας. Those inside stay: Костас'ѕ is looked up with its
    // apostrophe.
    std::string bare = text::trimming(word, [](UChar32 c) { return !text::isLetter(c); });
    return list->second.contains(bare) || list->second.contains(text::lowercased(bare));
  };
}

// The line's script is settled first, by words that stand whichever script it is. In the line with
// Игорь, the Latin list knows back, for and lunch while баск, ѓог and Іипсћ are not in the
// Cyrillic one, so the line is Latin and Pay follows, although Рау is nearly as sure at 92 against
// 93.
TEST(LineReadingsTest, EachWordIsChosenByTheWordListsTheLinesScriptAndConfidence) {
  // The lists hold more than real words. рау, ріск, ше and аппа are what the Cyrillic model makes
  // of Pay, Pick, the and Anna; with them listed, both sides know their word and something other
  // than the lists has to decide.
  const WordListLookup lists = listsOf({
      {WritingScript::latin,
       {"pick",   "up",     "from",  "the",  "airport", "buy",    "oat",    "milk",
        "lemons", "pay",    "water", "bill", "by",      "friday", "remind", "about",
        "vet",    "fonna",  "back",  "for",  "lunch",   "mama",   "called", "google",
        "in",     "office", "rent",  "on",   "anna",    "puma",   "do"}},
      {WritingScript::cyrillic,
       {"борис",  "рау",       "юлия",  "игорь", "мама", "звонила",   "встреча",
        "с",      "в",         "офисе", "ше",    "ріск", "позвонить", "аппа",
        "купить", "кроссовки", "рита",  "для",   "сына", "до",        "марта"}},
      {WritingScript::greek, {}},
  });
  struct ListedCase {
    const char* name;
    std::vector<ModelReading> readings;
    const char* line;
  };
  // A list outweighs confidence: lemons at 70 is known and Іетопѕ at 92 is not, so lemons stands.
  // Where both lists know the word, as with Pay and Рау, the line's script decides. A name holds
  // out longer against the line: Puma at 91 stays Latin against Рита at 92, while Pura at 81,
  // which its list does not know, gives way to 95. A word that is no name goes with the line: do
  // and до at 92 each give до, where Puma and Рита at 92 each give Puma in the same line.
  const std::vector<ListedCase> cases = {
      {"a Cyrillic name the Latin model reads with confidence as Latin look-alikes",
       {readingBy("Latin", {{"Pick", 93, 42, 105},
                            {"up", 92, 116, 150},
                            {"Bopnc", 85, 160, 249},
                            {"from", 92, 262, 330},
                            {"the", 92, 342, 390},
                            {"airport", 92, 400, 498}}),
        readingBy("Cyrillic", {{"Ріск", 88, 42, 105},
                               {"uр", 20, 116, 150},
                               {"Борис", 90, 160, 249},
                               {"їгот", 30, 262, 330},
                               {"Ше", 55, 342, 390},
                               {"аігроrt", 10, 400, 498}})},
       "Pick up Борис from the airport"},
      {"a Latin word the Cyrillic model reads surer, in a grainy photo",
       {readingBy("Latin", {{"Buy:", 91, 37, 98},
                            {"oat", 83, 111, 159},
                            {"milk,", 91, 170, 239},
                            {"lemons", 70, 251, 358}}),
        readingBy("Cyrillic", {{"Виу:", 92, 37, 98},
                               {"оаї", 71, 111, 159},
                               {"тіІк,", 40, 170, 239},
                               {"Іетопѕ", 92, 251, 358}})},
       "Buy: oat milk, lemons"},
      {"a word of look-alikes both lists know keeps the line's script",
       {readingBy("Latin", {{"Pay", 91, 39, 92},
                            {"water", 92, 101, 189},
                            {"bill", 89, 198, 246},
                            {"by", 92, 255, 291},
                            {"Friday", 92, 302, 399}}),
        readingBy("Cyrillic", {{"Рау", 93, 39, 92},
                               {"маїег", 40, 101, 189},
                               {"ЬіІІ", 30, 198, 246},
                               {"Ьу", 50, 255, 291},
                               {"Егібау", 20, 302, 399}})},
       "Pay water bill by Friday"},
      {"and a word of twins the Latin model misread is written in the line's script",
       {readingBy("Latin", {{"pPay", 0, 44, 100},
                            {"rent", 92, 115, 182},
                            {"on", 91, 194, 233},
                            {"the", 91, 245, 300}}),
        readingBy("Cyrillic", {{"рау", 1, 42, 105},
                               {"гепі", 0, 111, 182},
                               {"оп", 84, 194, 233},
                               {"ће", 31, 246, 300}}),
        readingBy("Cyrillic", {{"Рау", 86, 42, 105}})},
       "Pay rent on the"},
      {"and so in a Cyrillic line",
       {readingBy("Latin", {{"Mama", 92, 42, 123}, {"3BoHuna", 40, 133, 300}}),
        readingBy("Cyrillic", {{"Мама", 91, 42, 123}, {"звонила", 92, 133, 300}})},
       "Мама звонила"},
      {"look-alikes both lists know, as sure of each, keep the line's script",
       {readingBy("Latin", {{"No3B0HnTb", 47, 42, 183}, {"Anna", 91, 193, 258}}),
        readingBy("Cyrillic", {{"Позвонить", 91, 42, 183}, {"Аппа", 91, 193, 258}})},
       "Позвонить Аппа"},
      {"what a list says of a word hardly read counts for nothing",
       {readingBy("Latin", {{"Remind", 92, 41, 133},
                            {"FOnna", 0, 142, 215},
                            {"about", 92, 225, 293},
                            {"the", 92, 301, 339},
                            {"vet", 92, 348, 385}}),
        readingBy("Cyrillic", {{"Ветіпа", 85, 41, 133},
                               {"Юлия", 90, 142, 215},
                               {"арош", 76, 225, 293},
                               {"Ше", 31, 301, 339},
                               {"уеї", 47, 348, 385}})},
       "Remind Юлия about the vet"},
      {"the line's script is that of the words that stand whichever it is",
       {readingBy("Latin", {{"Pay", 93, 43, 85},
                            {"Niropb", 6, 97, 173},
                            {"back", 93, 186, 244},
                            {"for", 93, 254, 289},
                            {"lunch", 85, 300, 366}}),
        readingBy("Cyrillic", {{"Рау", 92, 42, 85},
                               {"Игорь", 91, 97, 173},
                               {"баск", 73, 186, 244},
                               {"ѓог", 41, 254, 289},
                               {"Іипсћ", 59, 300, 366}})},
       "Pay Игорь back for lunch"},
      {"a Latin name in a Cyrillic line, its single letters Cyrillic",
       {readingBy("Latin", {{"BcTpeşa", 57, 44, 207},
                            {"c", 92, 226, 243},
                            {"Google", 92, 262, 370},
                            {"B", 82, 390, 408},
                            {"oþnce", 48, 427, 535}}),
        readingBy("Cyrillic", {{"Встреча", 92, 44, 207},
                               {"с", 91, 226, 243},
                               {"Соодіе", 84, 262, 370},
                               {"в", 89, 390, 408},
                               {"офисе", 92, 427, 535}})},
       "Встреча с Google в офисе"},
      {"a Latin word no look-alike of the other's stays Latin in a Cyrillic line",
       {readingBy("Latin", {{"KynATb", 13, 0, 200},
                            {"KpOccCoBKHA", 24, 220, 520},
                            {"Puma", 91, 540, 700},
                            {"JJIA", 32, 720, 820},
                            {"ChIHa", 65, 840, 990}}),
        readingBy("Cyrillic", {{"Купить", 92, 0, 200},
                               {"кроссовки", 92, 220, 520},
                               {"Рита", 92, 540, 700},
                               {"для", 89, 720, 820},
                               {"сына", 91, 840, 990}})},
       "Купить кроссовки Puma для сына"},
      {"unless the other is far surer",
       {readingBy("Latin", {{"No3B0HnTb", 47, 42, 183}, {"Pura", 81, 193, 280}}),
        readingBy("Cyrillic", {{"Позвонить", 91, 42, 183}, {"Рита", 95, 193, 280}})},
       "Позвонить Рита"},
      {"but a word no name, that both lists know, read surer in the line's script, stays in it",
       {readingBy("Latin",
                  {{"No3B0HnTb", 47, 0, 200}, {"do", 84, 220, 270}, {"mapTa", 40, 290, 420}}),
        readingBy("Cyrillic",
                  {{"Позвонить", 91, 0, 200}, {"до", 92, 220, 270}, {"марта", 92, 290, 420}})},
       "Позвонить до марта"},
      {"and one read as surely stays too, where a name read so stays Latin",
       {readingBy("Latin",
                  {{"No3B0HnTb", 47, 0, 200}, {"do", 92, 220, 270}, {"Puma", 92, 290, 420}}),
        readingBy("Cyrillic",
                  {{"Позвонить", 91, 0, 200}, {"до", 92, 220, 270}, {"Рита", 92, 290, 420}})},
       "Позвонить до Puma"},
  };
  for (const ListedCase& c : cases) {
    const ChosenLine chosen = chosenLine(c.readings, c.readings[0].words.front().left,
                                         c.readings[0].words.back().right, {}, lists);
    EXPECT_EQ(chosen.text, c.line) << c.name;
  }
  // What the lists say of a reading: nothing for a word hardly read, or
  // with letters outside its model's scripts.
  EXPECT_EQ(listedReading({"Борис", 90, 0, 10, true, {}}, "Cyrillic", lists), true);
  EXPECT_EQ(listedReading({"Bopnc", 90, 0, 10, true, {}}, "Latin", lists), false);
  // fonna is in the Latin list, but at confidence 0 the word is hardly what stands on the line, so
  // the list's yes is not passed on.
  EXPECT_EQ(listedReading({"FOnna", 0, 0, 10, true, {}}, "Latin", lists), std::nullopt);
  EXPECT_EQ(listedReading({"Zoom", 90, 0, 10, true, {}}, "Cyrillic", lists), std::nullopt);
  // The word is surely read and in Latin letters, so the missing lookup is the one reason left for
  // no answer.
  EXPECT_EQ(listedReading({"Zoom", 90, 0, 10, true, {}}, "Latin", {}), std::nullopt);
}

// The Greek model is surer by 61, 90 against 29, and three things together turn this over: the
// Cyrillic list knows итого, the Greek list does not know μτογο, and the picture's script is
// Cyrillic. The cases below take away the second or the third, and the Greek reading then stands.
TEST(LineReadingsTest, AWordOfThePicturesScriptItsListKnowsStandsOverAnUnknownSurerLookAlike) {
  // A monospaced receipt's "ИТОГО", which the Greek model reads far more
  // surely as its look-alikes than the Cyrillic model reads it.
  const std::vector<ModelReading> total = {
      readingBy("Latin", {{"nTOTO", 0, 40, 300}, {"538.40", 94, 480, 780}}),
      readingBy("Cyrillic", {{"ИТОГО", 29, 40, 300}, {"538.40", 95, 480, 780}}),
      readingBy("Greek", {{"ΜΤΟΓΟ", 90, 40, 300}, {"538.40", 93, 480, 780}}),
  };
  const WordListLookup greekUnknown = listsOf({
      {WritingScript::latin, {"total"}},
      {WritingScript::cyrillic, {"итого", "карта"}},
      {WritingScript::greek, {"σύνολο"}},
  });
  // The same lists but for μτογο, so a change in the result comes from that entry alone.
  const WordListLookup greekKnown = listsOf({
      {WritingScript::latin, {"total"}},
      {WritingScript::cyrillic, {"итого", "карта"}},
      {WritingScript::greek, {"σύνολο", "μτογο"}},
  });
  struct PictureCase {
    const char* name;
    const WordListLookup* lists;
    WritingScript pictureScript;
    const char* line;
  };
  const std::vector<PictureCase> cases = {
      {"among Cyrillic lines the known word stands", &greekUnknown, WritingScript::cyrillic,
       "ИТОГО 538.40"},
      {"with no other line read, the surer reading stands", &greekUnknown, WritingScript::none,
       "ΜΤΟΓΟ 538.40"},
      {"as it does where the other's list knows its word too", &greekKnown, WritingScript::cyrillic,
       "ΜΤΟΓΟ 538.40"},
      {"and among Greek lines", &greekUnknown, WritingScript::greek, "ΜΤΟΓΟ 538.40"},
  };
  for (const PictureCase& c : cases) {
    const ChosenLine chosen = chosenLine(total, 40, 780, {}, *c.lists, {}, c.pictureScript);
    EXPECT_EQ(chosen.text, c.line) << c.name;
  }
}

// A reading whose characters the model boxed, each word given with its
// characters' heights.
struct BoxedWord {
  const char* text;
  std::vector<int> heights;
};
// Makes up the positions, as the heights are what matters here: 30 for a character and 20 between
// words. итого then lies from 0 to 150 and 538.40 from 170 to 350. The confidence is the same 90
// throughout, so it favours no word.
ModelReading boxedReadingBy(const std::string& model, const std::vector<BoxedWord>& words) {
  ModelReading reading{model, {}};
  int left = 0;
  for (const BoxedWord& word : words) {
    WordReading read;
    read.text = word.text;
    read.confidence = 90;
    read.left = left;
    // By code points and not bytes, since a Cyrillic letter takes two bytes in UTF-8 while the
    // heights are given one to a character; at() below throws if a height is missing.
    const std::vector<UChar32> characters = text::codePoints(word.text);
    for (std::size_t i = 0; i < characters.size(); ++i)
      read.characters.push_back({text::fromCodePoint(characters[i]), word.heights.at(i)});
    left += 30 * static_cast<int>(characters.size());
    read.right = left;
    left += 20;
    reading.words.push_back(std::move(read));
  }
  return reading;
}

// Much can stop the change. The е and б of Хлеб have shapes that capitals do not, so the л at 21
// is not raised. A box of 34 beside digits of 24 at most, or a point boxed at 41 like the digits
// around it, shows that the boxes are no guide. Digits that run from 17 to 23 among themselves, or
// fewer than three of them, give no measure.
TEST(LineReadingsTest, ALettersCaseItsShapeDoesNotTellIsToldByItsHeightAgainstTheDigits) {
  struct HeightCase {
    const char* name;
    std::vector<BoxedWord> words;
    const char* line;
    const char* model = "Cyrillic";
  };
  // The digits are the measure: in 538.40 they are 22 to 24 high, the point's 5 left aside. итого
  // at 22 and 23 is as tall and becomes capitals; in ИТОГО the letters at 16 and 17 are about two
  // thirds of that and become small, while the first at 22 stays a capital.
  const std::vector<HeightCase> cases = {
      {"small letters as tall as the digits are capitals",
       {{"итого", {22, 22, 23, 22, 23}}, {"538.40", {23, 24, 24, 5, 22, 24}}},
       "ИТОГО 538.40"},
      {"and so are those after capitals",
       {{"ИТого", {22, 22, 23, 22, 23}}, {"538.40", {23, 24, 24, 5, 22, 24}}},
       "ИТОГО 538.40"},
      {"a Latin word too",
       {{"ToTAL", {22, 23, 22, 22, 22}}, {"14.40", {23, 24, 5, 22, 24}}},
       "TOTAL 14.40",
       "Latin"},
      {"letters as tall as small letters are small",
       {{"ИТОГО", {22, 16, 17, 16, 17}}, {"538.40", {23, 24, 24, 5, 22, 24}}},
       "Итого 538.40"},
      {"letters whose shapes tell their case keep it",
       {{"Сыр", {23, 16, 23}}, {"189.90", {22, 24, 24, 5, 23, 24}}},
       "Сыр 189.90"},
      {"no letter is made a capital beside a small letter its shape tells",
       {{"Хлеб", {23, 21, 18, 24}}, {"45.00", {23, 24, 5, 23, 24}}},
       "Хлеб 45.00"},
      {"nor a small letter beside such a capital",
       {{"КОФЕ", {22, 17, 22, 22}}, {"45.00", {23, 24, 5, 23, 24}}},
       "КОФЕ 45.00"},
      {"a word with a box far taller than the digits keeps its letters",
       {{"Хлеб", {34, 22, 18, 24}}, {"45.00", {23, 24, 5, 23, 24}}},
       "Хлеб 45.00"},
      {"as does a line whose point is boxed as tall as a letter",
       {{"Сметана", {41, 36, 41, 36, 36, 15, 17}}, {"96.00", {41, 41, 41, 41, 41}}},
       "Сметана 96.00"},
      {"a word with digits keeps its letters",
       {{"200г", {22, 23, 23, 23}}, {"189.90", {22, 24, 24, 5, 23, 24}}},
       "200г 189.90"},
      {"a line of fewer than three digits tells nothing",
       {{"итого", {22, 22, 23, 22, 23}}, {"12", {23, 24}}},
       "итого 12"},
      {"nor one whose digits are of unequal heights, some as high as small letters",
       {{"итого", {17, 17, 17, 17, 17}}, {"128.50", {17, 17, 23, 4, 21, 17}}},
       "итого 128.50"},
  };
  for (const HeightCase& c : cases) {
    const ModelReading reading = boxedReadingBy(c.model, c.words);
    // One reading and no lists, so nothing but the heights decides the case of the letters.
    const ChosenLine chosen =
        chosenLine({reading}, reading.words.front().left, reading.words.back().right);
    EXPECT_EQ(chosen.text, c.line) << c.name;
  }
}

TEST(LineReadingsTest, AWordTheLatinModelMadeOfAnotherScriptsLettersGivesWay) {
  // Oner is in the Latin list and Олег in the Cyrillic one, as are car and саг, so the two cases
  // are alike for the lists. What parts them is the function below, which names Oner as
  // unfamiliar: Oner gives way to 88 although it was read at 90, and car stands at 85 against 92.
  const WordListLookup lists = listsOf({
      {WritingScript::latin,
       {"call", "about", "it", "lunch", "with", "oner", "send", "the", "recipe", "to", "car",
        "dinner", "at", "place"}},
      {WritingScript::cyrillic, {"зоя", "олег", "саг", "тамара"}},
      {WritingScript::greek, {"εβε"}},
  });
  // A name in Latin letters that only the Latin model's list of many
  // languages knows, not the English one.
  const auto unfamiliar = [](std::string_view word) { return word == "Oner"; };
  struct GivingWayCase {
    const char* name;
    std::vector<ModelReading> readings;
    const char* line;
  };
  // In the first five cases the other reading holds just the word in question, and its stretch
  // tells which word of the line it competes with. 30a at 88 gives way to Зоя at 86, so digits
  // among letters weigh more than the lead in confidence. In the last case the 5 after the
  // apostrophe is no part of the Greek name and is written as the s it was.
  const std::vector<GivingWayCase> cases = {
      {"digits where the other model reads letters",
       {readingBy("Latin", {{"Call", 92, 42, 119}, {"30a", 88, 135, 205}, {"about", 89, 222, 335}}),
        readingBy("Cyrillic", {{"Зоя", 86, 135, 205}})},
       "Call Зоя about"},
      {"a number the Latin model is unsure of, where the other reads a word",
       {readingBy("Latin", {{"Call", 92, 42, 119}, {"304", 57, 135, 205}, {"it", 92, 222, 250}}),
        readingBy("Cyrillic", {{"Зоя", 84, 135, 205}})},
       "Call Зоя it"},
      {"a name only the list of many languages knows, the other's letters no Latin one's",
       {readingBy("Latin", {{"Lunch", 93, 42, 140}, {"with", 92, 150, 220}, {"Oner", 90, 230, 310}}),
        readingBy("Cyrillic", {{"Олег", 88, 230, 310}})},
       "Lunch with Олег"},
      {"an English word keeps its letters, whatever the other model reads",
       {readingBy("Latin", {{"Send", 92, 42, 120}, {"the", 92, 130, 180}, {"recipe", 85, 190, 300}}),
        readingBy("Cyrillic", {{"гесіре", 90, 190, 300}})},
       "Send the recipe"},
      {"even when the other's list knows what it reads",
       {readingBy("Latin", {{"Call", 92, 42, 119}, {"the", 92, 130, 180}, {"car", 85, 190, 250}}),
        readingBy("Cyrillic", {{"саг", 92, 190, 250}})},
       "Call the car"},
      {"a name's 's read as '5 by the other model",
       {readingBy("Latin", {{"Dinner", 92, 42, 160},
                            {"at", 92, 170, 200},
                            {"EAeu6epia's", 40, 210, 400},
                            {"place", 92, 410, 500}}),
        readingBy("Greek", {{"Ωίηηεγ", 10, 42, 160},
                            {"αί", 30, 170, 200},
                            {"Ελευθερία'5", 88, 210, 400},
                            {"ρίαςε", 20, 410, 500}})},
       "Dinner at Ελευθερία's place"},
  };
  for (const GivingWayCase& c : cases) {
    const ChosenLine chosen = chosenLine(c.readings, c.readings[0].words.front().left,
                                         c.readings[0].words.back().right, {}, lists, unfamiliar);
    EXPECT_EQ(chosen.text, c.line) << c.name;
  }
  // A word read on its own by the Greek model, which its list knows, takes
  // no part in a line of Han characters.
  const ChosenLine han = chosenLine(
      {readingBy("Latin", {{"HRIR", 0, 42, 149}, {"EIE", 0, 164, 207}}),
       readingBy("HanT", {{"明天", 95, 42, 100},
                          {"帶", 92, 107, 138},
                          {"傘", 65, 137, 164},
                          {"上", 8, 163, 191},
                          {"班", 96, 190, 212}}),
       readingBy("Greek", {{"ΕΒΕ", 85, 158, 190}})},
      42, 212, {}, lists, unfamiliar);
  // ΕΒΕ lies over 上, which was read at just 8, and would win on confidence and by its list; the
  // line stays wholly in the Han model's characters.
  EXPECT_EQ(han.text, "明天 帶 傘 上 班");
}

TEST(LineReadingsTest, ANameDecidesTheLinesScriptOnlyWhenNoOtherWordDoesAndNoWordReadIsLost) {
  const WordListLookup lists = listsOf({
      {WritingScript::latin,
       {"pay", "back", "copy", "in", "text", "later", "tape", "show", "google", "type", "up",
        "notes", "atm", "near"}},
      {WritingScript::cyrillic, {"рау", "борис", "баск", "сору", "ольга", "іп", "костас'ѕ"}},
      {WritingScript::greek,
       {"παναγιώτης", "συνάντηση", "στο", "αύριο", "κώστας", "ηλίας", "ατμ", "ευαγγελία"}},
  });
  struct NamedCase {
    const char* name;
    std::vector<ModelReading> readings;
    const char* line;
    // A model is named once however many of its words stand, and in these cases the one whose word
    // opens the line comes first.
    std::vector<std::string> models;  // whose words stand
  };
  // A reading may hold one word alone, so a model can appear twice: Παναγιώτης at 96 by itself
  // cannot make the line Greek. The first model's word is kept if the line's reading leaves its
  // place empty: Google, 305 to 420, lies between στο ending at 290 and αύριο starting at 435. The
  // sign ] is dropped, since its 190 to 193 lies inside the stretch of Ευαγγελία. For the name
  // before show, the Greek 48 wins over the listed Cyrillic 42, and Коотос'ѕ at 66, which is in no
  // list, does not stand.
  const std::vector<NamedCase> cases = {
      {"a twin word and look-alikes both lists know around a Cyrillic name: English",
       {readingBy("Latin", {{"Pay", 91, 43, 92}, {"Bopnc", 81, 105, 195}, {"back", 91, 209, 277}}),
        readingBy("Cyrillic",
                  {{"Рау", 92, 43, 92}, {"Борис", 89, 105, 195}, {"баск", 76, 209, 277}}),
        readingBy("Cyrillic", {{"Борис", 92, 105, 195}}),
        readingBy("Greek", {{"Ρορνς", 63, 105, 195}})},
       "Pay Борис back",
       {"Latin", "Cyrillic"}},
      {"and so with a word of one script's twins after the name",
       {readingBy("Latin", {{"Copy", 91, 42, 140}, {"Onbra", 77, 156, 277}, {"in", 93, 297, 326}}),
        readingBy("Cyrillic",
                  {{"Сору", 89, 42, 140}, {"Ольга", 89, 156, 277}, {"іп", 90, 297, 326}})},
       "Copy Ольга in",
       {"Latin", "Cyrillic"}},
      {"a reading of the name alone never gives the line its places",
       {readingBy("Latin",
                  {{"Text", 90, 40, 92}, {"Navayıwtng", 33, 103, 260}, {"later", 91, 273, 331}}),
        readingBy("Greek",
                  {{"Τ6χί", 33, 40, 92}, {"Παναγιώτης", 93, 103, 260}, {"|4ϊ6γ", 3, 273, 331}}),
        readingBy("Cyrillic", {{"Паусүшотпс", 23, 103, 260}}),
        readingBy("Greek", {{"Παναγιώτης", 96, 103, 260}})},
       "Text Παναγιώτης later",
       {"Latin", "Greek"}},
      {"a word the first model read where the line's reading has none is kept",
       {readingBy("Latin", {{"Cuvávtnon", 40, 40, 220},
                            {"oto", 60, 235, 290},
                            {"Google", 93, 305, 420},
                            {"aúpio", 50, 435, 530}}),
        readingBy("Greek",
                  {{"Συνάντηση", 95, 40, 220}, {"στο", 94, 235, 290}, {"αύριο", 95, 435, 530}})},
       "Συνάντηση στο Google αύριο",
       {"Greek", "Latin"}},
      {"of two other scripts' readings of a name, the surer one",
       {readingBy("Latin",
                  {{"Tape", 92, 40, 120}, {"Kóotagç's", 15, 135, 295}, {"show", 92, 310, 396}}),
        readingBy("Greek",
                  {{"Τάρ6", 0, 40, 120}, {"Κώστας!'5", 36, 135, 295}, {"5Ππον;", 10, 310, 396}}),
        readingBy("Cyrillic",
                  {{"Таре", 92, 40, 120}, {"Коотос'ѕ", 66, 135, 295}, {"ѕһом", 53, 310, 396}}),
        readingBy("Cyrillic", {{"Костас'ѕ", 42, 135, 295}}),
        readingBy("Greek", {{"Κώστας'5", 48, 135, 295}})},
       "Tape Κώστας's show",
       {"Latin", "Greek"}},
      {"a sign the first model read in a name another model reads is part of the name",
       {readingBy("Latin", {{"ATM", 93, 40, 105},
                            {"near", 88, 116, 180},
                            {"]", 68, 190, 193},
                            {"EFvayyeàía", 21, 195, 340}}),
        readingBy("Greek",
                  {{"ΑΤΜ", 91, 40, 105}, {"πθατ", 4, 116, 180}, {"Ευαγγελία", 95, 190, 340}}),
        readingBy("Greek", {{"Ευαγγελία", 96, 190, 340}})},
       "ATM near Ευαγγελία",
       {"Latin", "Greek"}},
      {"a name's 's read as '6",
       {readingBy("Latin", {{"Type", 92, 40, 103},
                            {"up", 92, 115, 150},
                            {"Hniac's", 20, 160, 260},
                            {"notes", 92, 270, 350}}),
        readingBy("Greek", {{"Ηλίας'6", 88, 160, 260}})},
       "Type up Ηλίας's notes",
       {"Latin", "Greek"}},
  };
  for (const NamedCase& c : cases) {
    const ChosenLine chosen = chosenLine(c.readings, c.readings[0].words.front().left,
                                         c.readings[0].words.back().right, {}, lists);
    EXPECT_EQ(chosen.text, c.line) << c.name;
    EXPECT_EQ(chosen.models, c.models) << c.name;
  }
}

TEST(LineReadingsTest, AGivenHanModelReadsTheLineAndTheSpacesAreTheReadingsOwn) {
  ModelReading simplified =
      readingBy("HanS", {{"交", 93, 42, 72}, {"电", 91, 82, 107}, {"费", 62, 115, 140}});
  ModelReading traditional =
      readingBy("HanT", {{"交", 89, 42, 72}, {"電", 93, 82, 107}, {"費", 84, 117, 140}});
  // Done before the readings are put in the vector below, which takes copies: a flag cleared
  // afterwards would not reach chosenLine(). With the flags cleared the three characters come out
  // joined, where the earlier table has 交 電 費 from the same words.
  for (ModelReading* reading : {&simplified, &traditional}) {
    for (WordReading& word : reading->words)
      word.spaceBefore = false;
  }
  const std::vector<ModelReading> readings = {readingBy("Latin", {{"za", 0, 42, 140}}),
                                              simplified, traditional};
  // With no model given the traditional reading stands, its average of about 88.7 over 82 for the
  // simplified one.
  EXPECT_EQ(chosenLine(readings, 42, 140).text, "交電費");
  // Naming the model settles the choice whatever the averages say, here for the lower one.
  const ChosenLine given = chosenLine(readings, 42, 140, "HanS");
  EXPECT_EQ(given.text, "交电费");
  EXPECT_EQ(given.model, "HanS");
  ASSERT_EQ(given.words.size(), 3u);
  // The words come back with their own confidences: 62 is that of 费 in the simplified reading, not
  // the 84 of 費.
  EXPECT_FLOAT_EQ(given.words[2].confidence, 62);
}

}  // namespace
}  // namespace pavisk
