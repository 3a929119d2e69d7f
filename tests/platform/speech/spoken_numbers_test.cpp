/*
 * Checks spokenNumbersInDigits, which turns number words in recognised speech into digits where
 * they form a time, a date, a duration or a large enough count. Tables pair what was heard with
 * what should be written, and expectWritten runs them. The last two tests call the function
 * directly, to show which phrases stay as heard and that the text around a number is kept.
 */
#include "platform/speech/spoken_numbers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavisk {
namespace {

struct SpokenNumbersCase {
  const char* heard;
  const char* written;
};

void expectWritten(const std::vector<SpokenNumbersCase>& cases) {
  // The rows share one line of code, so the phrase is added to tell which one failed.
  for (const SpokenNumbersCase& c : cases)
    EXPECT_EQ(spokenNumbersInDigits(c.heard), c.written) << c.heard;
}

TEST(SpokenNumbersTest, TimesAreWrittenAsTheyAreTyped) {
  // Minutes before an hour step back: "quarter to one" wraps to 12:45, and "quarter to twelve pm"
  // crosses noon, so pm becomes am. A part of the day picks the half: ten in the evening is 10 pm,
  // twelve at night 12 am.
  expectWritten({
      {"remind me to call the bank tomorrow at ten am",
       "remind me to call the bank tomorrow at 10 am"},
      {"ten am", "10 am"},
      {"Ten AM tomorrow", "10 AM tomorrow"},
      {"seven p.m.", "7 p.m."},
      {"call mom at one pm", "call mom at 1 pm"},
      {"five thirty pm", "5:30 pm"},
      {"ten oh five am", "10:05 am"},
      {"at nine forty-five a.m.", "at 9:45 a.m."},
      {"half past three", "3:30"},
      {"at half past three tomorrow", "at 3:30 tomorrow"},
      {"a quarter past four", "4:15"},
      {"quarter to five", "4:45"},
      {"quarter to one", "12:45"},
      {"quarter to twelve pm", "11:45 am"},
      {"ten past six pm", "6:10 pm"},
      {"twenty minutes to nine", "8:40"},
      {"at ten to five", "at 4:50"},
      {"five o'clock", "5:00"},
      {"nine o'clock tonight", "9:00 tonight"},
      {"ten in the evening", "10 pm"},
      {"at nine in the morning", "at 9 am"},
      {"two in the afternoon", "2 pm"},
      {"eleven at night", "11 pm"},
      {"twelve at night", "12 am"},
      {"twelve noon", "noon"},
      {"buy milk at twelve midnight", "buy milk at midnight"},
      // Hours and minutes after "at" or a day, a bare hour after "at" where
      // the time ends.
      {"at five thirty", "at 5:30"},
      {"at fourteen thirty", "at 14:30"},
      {"tomorrow ten fifteen", "tomorrow 10:15"},
      {"call mom tomorrow at nine", "call mom tomorrow at 9"},
      {"at nine tomorrow", "at 9 tomorrow"},
      {"at seven on friday", "at 7 on friday"},
      {"meet at two with sam", "meet at 2 with sam"},
      {"call mom at one", "call mom at 1"},
      // Ranges.
      {"two to four pm", "2 to 4 pm"},
      {"from ten am to two thirty pm", "from 10 am to 2:30 pm"},
      {"between two and four pm", "between 2 and 4 pm"},
      {"from ten to twelve", "from 10 to 12"},
  });
}

TEST(SpokenNumbersTest, DatesAndDurationsAreWrittenAsTheyAreTyped) {
  // A day and a year in a row must be split in the right place: "twenty one twenty twenty seven"
  // is 21 and 2027. Small numbers become digits before a unit of time, as in "in one hour".
  expectWritten({
      {"the twenty first", "the 21st"},
      {"the twenty-first", "the 21st"},
      {"pay the rent on the first", "pay the rent on the 1st"},
      {"call the landlord on the second at nine am", "call the landlord on the 2nd at 9 am"},
      {"friday the thirteenth", "friday the 13th"},
      {"the third of march", "the 3rd of march"},
      {"twenty second of may", "22nd of may"},
      {"march third", "march 3rd"},
      {"may fifth", "may 5th"},
      {"march twenty first at noon", "march 21st at noon"},
      {"june twenty one", "june 21"},
      {"june twenty one twenty twenty seven", "june 21 2027"},
      {"january second nineteen ninety nine", "january 2nd 1999"},
      {"october first two thousand twenty eight", "october 1st 2028"},
      {"in ten minutes", "in 10 minutes"},
      {"in one hour", "in 1 hour"},
      {"in twenty five minutes", "in 25 minutes"},
      {"for two weeks", "for 2 weeks"},
      {"for one week", "for 1 week"},
  });
}

TEST(SpokenNumbersTest, NumbersOfTenOrMoreAndOfSeveralWordsAreDigits) {
  // Ten is the limit for a plain count: twelve eggs become 12, while "two apples" in the next test
  // keep their word.
  expectWritten({
      {"buy twelve eggs", "buy 12 eggs"},
      {"twenty five", "25"},
      {"twenty-one", "21"},
      {"one hundred and ten", "110"},
      {"two thousand twenty seven", "2027"},
      {"top ten tips", "top 10 tips"},
      {"meet at ten with sam", "meet at 10 with sam"},
  });
}

// Words that are not a number, or a number that is not a time, a date or a
// count, stay as they were heard.
TEST(SpokenNumbersTest, WordsThatAreNotANumberStay) {
  // Most of these come close to a rule. "room twelve thirty" has neither "at" nor a day before it,
  // and "often attend the tent" holds "ten" only inside longer words. Bytes that are not valid
  // UTF-8 must also pass through unchanged.
  for (const char* heard : {
           "one of the kids needs a second opinion",
           "someone called and no one answered",
           "at one point we agreed",
           "which one am i supposed to call",
           "one day i will learn",
           "buy two apples",
           "wait a second",
           "on the first floor",
           "the first time",
           "the twenty first century",
           "may one day be useful",
           "march three miles",
           "room twelve thirty",
           "five six seven",
           "twenty twenty",
           "a hundred things",
           "often attend the tent",
           "",
           "  \t ",
           "caf\xc3\xa9 na\xc3\xafve \xff\xfe",
       }) {
    EXPECT_EQ(spokenNumbersInDigits(heard), heard) << heard;
  }
}

TEST(SpokenNumbersTest, TheTextAroundTheNumbersIsKept) {
  // Only the number words may be replaced: double spaces, tabs, line ends and multi-byte
  // characters on either side stay as they are.
  EXPECT_EQ(spokenNumbersInDigits("  call\tmom  at ten am\nplease "),
            "  call\tmom  at 10 am\nplease ");
  EXPECT_EQ(spokenNumbersInDigits("caf\xc3\xa9 at five thirty pm \xf0\x9f\x8e\x89"),
            "caf\xc3\xa9 at 5:30 pm \xf0\x9f\x8e\x89");
}

}  // namespace
}  // namespace pavisk
