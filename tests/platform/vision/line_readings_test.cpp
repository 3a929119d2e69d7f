#include "platform/vision/line_readings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
ModelReading readingBy(const std::string& model, const std::vector<ReadWord>& words) {
  ModelReading reading{model, {}};
  for (const ReadWord& word : words)
    reading.words.push_back({word.text, word.confidence, word.left, word.right, true});
  return reading;
}

TEST(LineReadingsTest, AWordIsWrittenInTheLettersOfItsOwnScript) {
  struct OwnScriptCase {
    const char* name;
    const char* read;
    const char* written;
  };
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
  EXPECT_EQ(withKatakanaForLookAlikes("部長にレポ一卜を送る"), "部長にレポートを送る");
  EXPECT_EQ(withKatakanaForLookAlikes("パ口"), "パロ");
  // Beside Han characters and kana of the other kind they are Han.
  EXPECT_EQ(withKatakanaForLookAlikes("一人で口座を開く"), "一人で口座を開く");
  // The length mark only follows a kana.
  EXPECT_EQ(withKatakanaForLookAlikes("一ト"), "一ト");
}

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
      {"HeTbI", "неты", true},      {"Google", "Соодіе", false},
      {"MocksBa", "Москва", false}, {"xneô", "хлеб", false},    {"Zoía", "Σοφία", false},
      {"", "", false},
  };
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
  const std::vector<SignsCase> cases = {
      {"3a6paTb", true},  {"NBaH", true},    {"HeT", true},      {"o6ega", true},
      {"Tevéðra", true},  {"otıg", true},    {"Dinner", false},  {"GROCER", false},
      {"Größe", false},   {"1kg", false},    {"12.50", false},   {"Luigi's", false},
      {"crème", false},   {"7:30", false},
  };
  for (const SignsCase& c : cases)
    EXPECT_EQ(hasLookAlikeSigns(c.word), c.signs) << c.word;
}

TEST(LineReadingsTest, AReadingIsScoredByItsCharactersInItsOwnScriptsOverTheLine) {
  const ModelReading cyrillic =
      readingBy("Cyrillic", {{"Купить", 90, 0, 100}, {"молоко", 90, 110, 200}});
  EXPECT_DOUBLE_EQ(readingScore(cyrillic, 0, 200), 90);
  // Letters of other scripts count for nothing.
  const ModelReading latinWords =
      readingBy("Cyrillic", {{"Dinner", 90, 0, 100}, {"молоко", 90, 110, 200}});
  EXPECT_DOUBLE_EQ(readingScore(latinWords, 0, 200), 45);
  // Words spanning half of the line count for less.
  const ModelReading half = readingBy("Cyrillic", {{"Купить", 90, 0, 100}});
  EXPECT_DOUBLE_EQ(readingScore(half, 0, 200), 90 * 0.5 / 0.75);
  // Against a reading that has digits where it has, its digits tell nothing.
  const ModelReading latin = readingBy("Latin", {{"Mitk", 80, 0, 100}, {"1.29", 20, 150, 200}});
  const ModelReading other = readingBy("Greek", {{"ΠΚ", 10, 0, 100}, {"1.29", 90, 150, 200}});
  EXPECT_DOUBLE_EQ(readingScore(latin, 0, 200, &other), 80);
  EXPECT_DOUBLE_EQ(readingScore(other, 0, 200, &latin), 10);

  EXPECT_TRUE(readsWithConfidence(cyrillic));
  EXPECT_FALSE(readsWithConfidence(latinWords));
  EXPECT_FALSE(readsWithConfidence(readingBy("Greek", {{"Καλημέρα", 92, 0, 100},
                                                      {"αύριο", 41, 110, 200}})));
}

TEST(LineReadingsTest, TheLineIsMadeOfTheReadingsByEvidenceNotByTheFirstModelsConfidence) {
  struct ChoiceCase {
    const char* name;
    std::vector<ModelReading> readings;
    const char* line;
    const char* model;
  };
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
    const ChosenLine chosen = chosenLine(c.readings, c.readings[0].words.front().left,
                                         c.readings[0].words.back().right);
    EXPECT_EQ(chosen.text, c.line) << c.name;
    EXPECT_EQ(chosen.model, c.model) << c.name;
  }
}

TEST(LineReadingsTest, AGivenHanModelReadsTheLineAndTheSpacesAreTheReadingsOwn) {
  ModelReading simplified =
      readingBy("HanS", {{"交", 93, 42, 72}, {"电", 91, 82, 107}, {"费", 62, 115, 140}});
  ModelReading traditional =
      readingBy("HanT", {{"交", 89, 42, 72}, {"電", 93, 82, 107}, {"費", 84, 117, 140}});
  for (ModelReading* reading : {&simplified, &traditional}) {
    for (WordReading& word : reading->words)
      word.spaceBefore = false;
  }
  const std::vector<ModelReading> readings = {readingBy("Latin", {{"za", 0, 42, 140}}),
                                              simplified, traditional};
  EXPECT_EQ(chosenLine(readings, 42, 140).text, "交電費");
  const ChosenLine given = chosenLine(readings, 42, 140, "HanS");
  EXPECT_EQ(given.text, "交电费");
  EXPECT_EQ(given.model, "HanS");
  ASSERT_EQ(given.words.size(), 3u);
  EXPECT_FLOAT_EQ(given.words[2].confidence, 62);
}

}  // namespace
}  // namespace pavisk
