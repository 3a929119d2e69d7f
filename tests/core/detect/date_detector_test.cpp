#include "core/detect/date_detector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "support/dates.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

using testing::nyText;
using testing::nyTime;

// What a phrase should give: the phrase as it stands in the text, the wall
// time in New York (hour -1: a day without a time, given as noon) and the
// range's length in seconds (0: none).
struct Case {
  const char* text;
  const char* phrase;
  int year, month, day, hour, minute;
  double duration = 0;
};

class DateDetectorTest : public ::testing::Test {
 protected:
  const Calendar& cal = testing::newYork();

  void expectCases(Date now, const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      std::optional<DetectedDate> r = detectFirstDate(c.text, now, cal);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(text::utf16Substring(c.text, r->range.location, r->range.length), c.phrase);
      ASSERT_TRUE(r->date.has_value());
      const bool hasTime = c.hour >= 0;
      EXPECT_EQ(r->hasTime, hasTime);
      EXPECT_EQ(*r->date, nyTime(c.year, c.month, c.day, hasTime ? c.hour : 12, c.minute))
          << "got " << cal.components(*r->date).month << "/" << cal.components(*r->date).day << "/"
          << cal.components(*r->date).year << " " << cal.components(*r->date).hour << ":"
          << cal.components(*r->date).minute;
      if (c.duration > 0) {
        ASSERT_TRUE(r->duration.has_value());
        EXPECT_DOUBLE_EQ(*r->duration, c.duration);
      } else {
        EXPECT_FALSE(r->duration.has_value());
      }
    }
  }

  void expectNone(Date now, const std::vector<const char*>& texts) const {
    for (const char* t : texts) {
      SCOPED_TRACE(t);
      std::optional<DetectedDate> r = detectFirstDate(t, now, cal);
      EXPECT_FALSE(r.has_value()) << "found "
                                  << text::utf16Substring(t, r->range.location, r->range.length);
    }
  }
};

// Friday 2027-03-12, 10:00 EST; daylight-saving time starts on Sunday 3/14.
TEST_F(DateDetectorTest, RelativeDaysAndWeekdaysOnAFriday) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"today", "today", 2027, 3, 12, -1, 0},
                  {"Tonight", "Tonight", 2027, 3, 12, 20, 0},
                  {"tomorrow", "tomorrow", 2027, 3, 13, -1, 0},
                  {"yesterday", "yesterday", 2027, 3, 11, -1, 0},
                  {"the day after tomorrow", "the day after tomorrow", 2027, 3, 14, -1, 0},
                  {"day after tomorrow", "day after tomorrow", 2027, 3, 14, -1, 0},
                  {"friday", "friday", 2027, 3, 12, -1, 0},
                  {"this Friday", "this Friday", 2027, 3, 12, -1, 0},
                  {"on friday", "on friday", 2027, 3, 12, -1, 0},
                  {"fri", "fri", 2027, 3, 12, -1, 0},
                  {"next friday", "next friday", 2027, 3, 19, -1, 0},
                  {"last friday", "last friday", 2027, 3, 5, -1, 0},
                  {"monday", "monday", 2027, 3, 15, -1, 0},
                  {"next monday", "next monday", 2027, 3, 15, -1, 0},
                  {"Thursday", "Thursday", 2027, 3, 18, -1, 0},
                  {"next week", "next week", 2027, 3, 15, -1, 0},
                  {"on sat", "on sat", 2027, 3, 13, -1, 0},
                  {"sun 9am", "sun 9am", 2027, 3, 14, 9, 0},
                  {"saturday 10am", "saturday 10am", 2027, 3, 13, 10, 0},
              });
}

TEST_F(DateDetectorTest, MonthNamesAndNumericDates) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"March 14", "March 14", 2027, 3, 14, -1, 0},
                  {"14 Mar", "14 Mar", 2027, 3, 14, -1, 0},
                  {"Mar 14th, 2027", "Mar 14th, 2027", 2027, 3, 14, -1, 0},
                  {"Mar. 14th 2028", "Mar. 14th 2028", 2028, 3, 14, -1, 0},
                  {"march 14,2029", "march 14,2029", 2029, 3, 14, -1, 0},
                  {"the 14th of March", "the 14th of March", 2027, 3, 14, -1, 0},
                  {"Sept 3", "Sept 3", 2027, 9, 3, -1, 0},
                  {"Friday, March 19", "Friday, March 19", 2027, 3, 19, -1, 0},
                  {"the 3rd", "the 3rd", 2027, 4, 3, -1, 0},
                  {"on the 12th", "on the 12th", 2027, 3, 12, -1, 0},
                  {"3/14", "3/14", 2027, 3, 14, -1, 0},
                  {"3/14/27", "3/14/27", 2027, 3, 14, -1, 0},
                  {"3/14/2027", "3/14/2027", 2027, 3, 14, -1, 0},
                  {"2027-03-14", "2027-03-14", 2027, 3, 14, -1, 0},
                  {"12/25", "12/25", 2027, 12, 25, -1, 0},
              });
}

TEST_F(DateDetectorTest, ClockTimesAloneAndJoinedToADay) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"3pm", "3pm", 2027, 3, 12, 15, 0},
                  {"3 pm", "3 pm", 2027, 3, 12, 15, 0},
                  {"3:30pm", "3:30pm", 2027, 3, 12, 15, 30},
                  {"3:30 p.m.", "3:30 p.m.", 2027, 3, 12, 15, 30},
                  {"9 A.M.", "9 A.M.", 2027, 3, 12, 9, 0},
                  {"15:00", "15:00", 2027, 3, 12, 15, 0},
                  {"12am", "12am", 2027, 3, 12, 0, 0},
                  {"12pm", "12pm", 2027, 3, 12, 12, 0},
                  {"11:59pm", "11:59pm", 2027, 3, 12, 23, 59},
                  {"at 3pm", "at 3pm", 2027, 3, 12, 15, 0},
                  {"at 9am", "at 9am", 2027, 3, 12, 9, 0},  // passed, still today
                  {"3:30", "3:30", 2027, 3, 12, 15, 30},
                  {"07:30", "07:30", 2027, 3, 12, 7, 30},
                  {"9:15", "9:15", 2027, 3, 12, 9, 15},
                  {"friday 4pm", "friday 4pm", 2027, 3, 12, 16, 0},
                  {"tomorrow at 3:30pm", "tomorrow at 3:30pm", 2027, 3, 13, 15, 30},
                  {"march 14 at 9am", "march 14 at 9am", 2027, 3, 14, 9, 0},
                  {"at 5pm on friday", "at 5pm on friday", 2027, 3, 12, 17, 0},
                  {"3pm tomorrow", "3pm tomorrow", 2027, 3, 13, 15, 0},
                  {"today at 3pm", "today at 3pm", 2027, 3, 12, 15, 0},
                  {"Mar 14th, 2027 at 9am", "Mar 14th, 2027 at 9am", 2027, 3, 14, 9, 0},
                  {"2027-03-20 15:00", "2027-03-20 15:00", 2027, 3, 20, 15, 0},
                  {"3/14 @ 8pm", "3/14 @ 8pm", 2027, 3, 14, 20, 0},
                  {"tonight at 9pm", "tonight at 9pm", 2027, 3, 12, 21, 0},
                  {"tonight at 9am", "tonight at 9am", 2027, 3, 12, 21, 0},
                  {"9pm tonight", "9pm tonight", 2027, 3, 12, 21, 0},
              });
}

TEST_F(DateDetectorTest, RangesGiveTheirLength) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"3-5pm", "3-5pm", 2027, 3, 12, 15, 0, 7200},
                  {"9am–10:30am", "9am–10:30am", 2027, 3, 12, 9, 0, 5400},
                  {"9am - 5pm", "9am - 5pm", 2027, 3, 12, 9, 0, 28800},
                  {"from 2 to 4pm", "from 2 to 4pm", 2027, 3, 12, 14, 0, 7200},
                  {"3pm until 6pm", "3pm until 6pm", 2027, 3, 12, 15, 0, 10800},
                  {"3pm till 6", "3pm till 6", 2027, 3, 12, 15, 0, 10800},
                  {"11-1pm", "11-1pm", 2027, 3, 12, 11, 0, 7200},
                  {"10pm-2am", "10pm-2am", 2027, 3, 12, 22, 0, 14400},
                  {"10:00-11:30", "10:00-11:30", 2027, 3, 12, 10, 0, 5400},
                  {"monday 3-5pm", "monday 3-5pm", 2027, 3, 15, 15, 0, 7200},
                  {"tomorrow from 2 to 4pm", "tomorrow from 2 to 4pm", 2027, 3, 13, 14, 0, 7200},
                  // "to" that starts no end leaves the time alone.
                  {"3pm to discuss", "3pm", 2027, 3, 12, 15, 0},
              });
}

TEST_F(DateDetectorTest, PhrasesInsideLongerMessages) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"Dinner with Sam friday at 7pm at Luigi's", "friday at 7pm", 2027, 3, 12, 19, 0},
                  {"call mom tomorrow please", "tomorrow", 2027, 3, 13, -1, 0},
                  {"pay rent on the 1st!", "on the 1st", 2027, 4, 1, -1, 0},
                  {"Standup 9:30am–10am in room 4", "9:30am–10am", 2027, 3, 12, 9, 30, 1800},
                  {"book flights for Mar 14th, 2027.", "Mar 14th, 2027", 2027, 3, 14, -1, 0},
                  {"🎉 party tomorrow at 8pm 🎂", "tomorrow at 8pm", 2027, 3, 13, 20, 0},
                  {"dentist (3/18 at 2:15pm)", "3/18 at 2:15pm", 2027, 3, 18, 14, 15},
                  {"I have 3 apples and a meeting at 10am", "at 10am", 2027, 3, 12, 10, 0},
                  {"the sun is out; lunch sat 1pm", "sat 1pm", 2027, 3, 13, 13, 0},
              });
}

// The phrases the date resolver's shorthand expansions produce.
TEST_F(DateDetectorTest, ReadsTheResolversExpansions) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"tomorrow at 3pm", "tomorrow at 3pm", 2027, 3, 13, 15, 0},
                  {"tuesday at 12pm", "tuesday at 12pm", 2027, 3, 16, 12, 0},
                  {"wednesday 11:59pm", "wednesday 11:59pm", 2027, 3, 17, 23, 59},
                  {"thursday 9am", "thursday 9am", 2027, 3, 18, 9, 0},
                  {"sunday 2pm", "sunday 2pm", 2027, 3, 14, 14, 0},
                  {"at 6pm", "at 6pm", 2027, 3, 12, 18, 0},
                  {"5pm", "5pm", 2027, 3, 12, 17, 0},
                  {"at 10am", "at 10am", 2027, 3, 12, 10, 0},
                  {"monday 3-5pm", "monday 3-5pm", 2027, 3, 15, 15, 0, 7200},
              });
}

// The shorthand people type for days and times, and bare hours: after "at"
// 1-7 and 12 are afternoon, 8-11 morning; two single digits joined by "-"
// are afternoon.
TEST_F(DateDetectorTest, ReadsShorthandAndBareHours) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"tmrw", "tmrw", 2027, 3, 13, -1, 0},
                  {"call 2moro", "2moro", 2027, 3, 13, -1, 0},
                  {"this weekend", "this weekend", 2027, 3, 13, 10, 0},
                  {"next weekend", "next weekend", 2027, 3, 20, 10, 0},
                  {"weekend at 3", "weekend at 3", 2027, 3, 13, 15, 0},
                  {"by the end of the week", "by the end of the week", 2027, 3, 12, -1, 0},
                  {"end of week at 4", "end of week at 4", 2027, 3, 12, 16, 0},
                  {"at noon", "at noon", 2027, 3, 12, 12, 0},
                  {"midnight", "midnight", 2027, 3, 12, 23, 59},
                  {"fri eod", "fri eod", 2027, 3, 12, 17, 0},
                  {"eod tomorrow", "eod tomorrow", 2027, 3, 13, 17, 0},
                  {"this morning", "this morning", 2027, 3, 12, 9, 0},
                  {"at 6", "at 6", 2027, 3, 12, 18, 0},
                  {"gym at 6", "at 6", 2027, 3, 12, 18, 0},
                  {"at 12", "at 12", 2027, 3, 12, 12, 0},
                  {"at 9", "at 9", 2027, 3, 12, 9, 0},
                  {"@ 11", "@ 11", 2027, 3, 12, 11, 0},
                  {"at 9-11", "at 9-11", 2027, 3, 12, 9, 0, 7200},
                  {"3-5", "3-5", 2027, 3, 12, 15, 0, 7200},
                  {"mon 2 - 4", "mon 2 - 4", 2027, 3, 15, 14, 0, 7200},
                  {"7-1", "7-1", 2027, 3, 12, 7, 0, 6 * 3600},
                  // "night" with a day or an hour is the evening.
                  {"tomorrow night", "tomorrow night", 2027, 3, 13, 20, 0},
                  {"friday night at 10", "friday night at 10", 2027, 3, 12, 22, 0},
                  {"at 8 tomorrow night", "at 8 tomorrow night", 2027, 3, 13, 20, 0},
                  {"at 11 at night", "at 11 at night", 2027, 3, 12, 23, 0},
                  {"saturday night at 12", "saturday night at 12", 2027, 3, 14, 0, 0},
                  // A written day or time wins over shorthand elsewhere.
                  {"eod report friday at 3pm", "friday at 3pm", 2027, 3, 12, 15, 0},
                  {"the weekend plan, tomorrow", "tomorrow", 2027, 3, 13, -1, 0},
                  {"noon meeting", "noon", 2027, 3, 12, 12, 0},
                  // "sun", "sat", "mon" and "wed" are days, but words after
                  // "the" or a part of the day.
                  {"call mom sun", "sun", 2027, 3, 14, -1, 0},
                  {"sit in the sun sat", "sat", 2027, 3, 13, -1, 0},
                  {"walk in the evening sun", "in the evening", 2027, 3, 12, 18, 0},
                  {"c'mon, tomorrow", "tomorrow", 2027, 3, 13, -1, 0},
                  {"c\u2019mon, tomorrow", "tomorrow", 2027, 3, 13, -1, 0},
              });
  expectNone(nyTime(2027, 3, 12, 10),
             {"the sun", "the sun is out", "at 3 45", "at 3:", "at 3%", "night", "good night"});
}

// A part of the day goes with the day or time beside it and gives its hour
// when there is no clock time, or the half of the day to a clock time that
// does not say its own; a part word next to another phrase names a thing
// and is passed over, and alone it is a phrase of its own.
TEST_F(DateDetectorTest, APartOfTheDayGoesWithItsDayAndTime) {
  const Date friday10 = nyTime(2027, 3, 12, 10);
  expectCases(
      friday10,
      {
          {"tomorrow morning", "tomorrow morning", 2027, 3, 13, 9, 0},
          {"Friday Afternoon", "Friday Afternoon", 2027, 3, 12, 14, 0},
          {"monday in the evening", "monday in the evening", 2027, 3, 15, 18, 0},
          {"March 18 evening", "March 18 evening", 2027, 3, 18, 18, 0},
          {"morning", "morning", 2027, 3, 12, 9, 0},  // passed, still today
          {"call mom in the evening", "in the evening", 2027, 3, 12, 18, 0},
          {"morning run tomorrow at 6am", "tomorrow at 6am", 2027, 3, 13, 6, 0},
          {"evening walk tomorrow at 6pm", "tomorrow at 6pm", 2027, 3, 13, 18, 0},
          {"parents evening March 18 6:30pm", "March 18 6:30pm", 2027, 3, 18, 18, 30},
          {"good morning, see you tomorrow", "tomorrow", 2027, 3, 13, -1, 0},
          {"tomorrow morning at 6am", "tomorrow morning at 6am", 2027, 3, 13, 6, 0},
          {"tomorrow morning, at 6:30", "tomorrow morning, at 6:30", 2027, 3, 13, 6, 30},
          {"tomorrow morning at 6", "tomorrow morning at 6", 2027, 3, 13, 6, 0},
          {"tomorrow evening at 8:15", "tomorrow evening at 8:15", 2027, 3, 13, 20, 15},
          {"tomorrow afternoon @ 3", "tomorrow afternoon @ 3", 2027, 3, 13, 15, 0},
          {"tomorrow evening 7-9", "tomorrow evening 7-9", 2027, 3, 13, 19, 0, 7200},
          {"tomorrow morning 9-11", "tomorrow morning 9-11", 2027, 3, 13, 9, 0, 7200},
          // The clock's own half of the day: am or pm, the 24-hour clock.
          {"tomorrow morning at 6pm", "tomorrow morning at 6pm", 2027, 3, 13, 18, 0},
          {"tomorrow evening at 07:30", "tomorrow evening at 07:30", 2027, 3, 13, 7, 30},
          {"tomorrow morning at 18:30", "tomorrow morning at 18:30", 2027, 3, 13, 18, 30},
          // "in the" ties a part to the time on either side of it.
          {"at 7 in the morning", "at 7 in the morning", 2027, 3, 12, 7, 0},
          {"in the morning at 7", "in the morning at 7", 2027, 3, 12, 7, 0},
          {"at 8 tomorrow evening", "at 8 tomorrow evening", 2027, 3, 13, 20, 0},
          {"at 6am tomorrow morning", "at 6am tomorrow morning", 2027, 3, 13, 6, 0},
          // ... and to the day after it.
          {"in the evening tomorrow", "in the evening tomorrow", 2027, 3, 13, 18, 0},
          {"dentist in the afternoon on monday", "in the afternoon on monday", 2027, 3, 15, 14, 0},
          {"in the morning, tomorrow at 7", "in the morning, tomorrow at 7", 2027, 3, 13, 7, 0},
          {"walk in the evening sun", "in the evening", 2027, 3, 12, 18, 0},
          // Right before "at" a part word gives the half but stays out.
          {"parents evening at 6:30", "at 6:30", 2027, 3, 12, 18, 30},
          {"gym morning, at 6", "at 6", 2027, 3, 12, 6, 0},
          // A weekday on its own day: the half is settled first, then a
          // time that has passed is next week's.
          {"friday morning at 9", "friday morning at 9", 2027, 3, 19, 9, 0},
          {"friday evening at 8", "friday evening at 8", 2027, 3, 12, 20, 0},
          {"friday morning", "friday morning", 2027, 3, 19, 9, 0},
          {"tonight", "tonight", 2027, 3, 12, 20, 0},
      });

  struct Part {
    const char* text;
    DayPart part;
  };
  for (const Part& p : {Part{"tomorrow morning at 6:30", DayPart::morning},
                        Part{"in the afternoon", DayPart::afternoon},
                        Part{"parents evening at 6:30", DayPart::evening},
                        Part{"morning run tomorrow at 6am", DayPart::none},
                        Part{"tomorrow at 6am", DayPart::none}}) {
    SCOPED_TRACE(p.text);
    const std::optional<DetectedDate> r = detectFirstDate(p.text, friday10, cal);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->dayPart, p.part);
  }
  // Without a part of the day a bare hour after "at" takes its own half
  // (below); other bare hours are no time.
  expectNone(friday10, {"9-11", "at 6 30", "morning6", "in the mornings"});
}

TEST_F(DateDetectorTest, AmbiguousCasesFollowTheStatedChoices) {
  // On a Thursday "friday" is tomorrow and "next friday" the Friday after.
  expectCases(nyTime(2027, 3, 11, 10), {
                                           {"friday", "friday", 2027, 3, 12, -1, 0},
                                           {"next friday", "next friday", 2027, 3, 19, -1, 0},
                                           {"thursday", "thursday", 2027, 3, 11, -1, 0},
                                       });
  // On a Saturday the next week starts on Monday: both are six days on.
  expectCases(nyTime(2027, 3, 13, 10), {
                                           {"friday", "friday", 2027, 3, 19, -1, 0},
                                           {"next friday", "next friday", 2027, 3, 19, -1, 0},
                                       });
  // A date without a year that has passed is next year's; today is today.
  expectCases(nyTime(2027, 3, 12, 10), {
                                           {"March 1", "March 1", 2028, 3, 1, -1, 0},
                                           {"3/12", "3/12", 2027, 3, 12, -1, 0},
                                           {"3/11", "3/11", 2028, 3, 11, -1, 0},
                                           {"Feb 29", "Feb 29", 2028, 2, 29, -1, 0},
                                           {"March 1, 2020", "March 1, 2020", 2020, 3, 1, -1, 0},
                                       });
}

// Phrases whose day depends on the clock, each read at a fixed moment: a
// weekday named on that day before and after its time, a month and day
// behind and ahead, "tonight" after midnight, "this friday" on a Friday
// evening. Naming a weekday never gives a moment that has passed.
TEST_F(DateDetectorTest, PhrasesSettledByTheClock) {
  const Date mondayMorning = nyTime(2027, 3, 15, 10, 52);
  const Date fridayEvening = nyTime(2027, 3, 19, 18, 0);
  const Date afterMidnight = nyTime(2027, 3, 20, 0, 30);  // a Saturday
  const Date saturdayNoon = nyTime(2027, 3, 20, 12, 0);
  struct ClockRow {
    const char* text;
    Date now;
    int year, month, day, hour, minute;
    double duration = 0;
  };
  const ClockRow rows[] = {
      // A weekday named today: its time has passed, so next week's.
      {"monday at 9am", mondayMorning, 2027, 3, 22, 9, 0},
      {"call the landlord monday at 9am", mondayMorning, 2027, 3, 22, 9, 0},
      {"mon 9am", mondayMorning, 2027, 3, 22, 9, 0},
      {"on monday at 9am", mondayMorning, 2027, 3, 22, 9, 0},
      {"this monday at 9am", mondayMorning, 2027, 3, 22, 9, 0},
      {"at 9am on monday", mondayMorning, 2027, 3, 22, 9, 0},
      {"9:30 monday", mondayMorning, 2027, 3, 22, 9, 30},
      {"monday 9am-10am", mondayMorning, 2027, 3, 22, 9, 0, 3600},
      // ... still ahead today, or exactly now: today.
      {"monday at 11am", mondayMorning, 2027, 3, 15, 11, 0},
      {"monday 10:52am", mondayMorning, 2027, 3, 15, 10, 52},
      {"monday 3-5pm", mondayMorning, 2027, 3, 15, 15, 0, 7200},
      // ... without a time: today, which has not passed.
      {"monday", mondayMorning, 2027, 3, 15, -1, 0},
      {"this monday", mondayMorning, 2027, 3, 15, -1, 0},
      // Other days and modifiers are as before.
      {"tuesday at 9am", mondayMorning, 2027, 3, 16, 9, 0},
      {"next monday at 9am", mondayMorning, 2027, 3, 22, 9, 0},
      {"last monday at 9am", mondayMorning, 2027, 3, 8, 9, 0},
      // A day named outright keeps its day; a bare time is left on today for
      // the resolver to move.
      {"today at 9am", mondayMorning, 2027, 3, 15, 9, 0},
      {"3/15 at 9am", mondayMorning, 2027, 3, 15, 9, 0},
      {"March 15 at 9am", mondayMorning, 2027, 3, 15, 9, 0},
      {"at 9am", mondayMorning, 2027, 3, 15, 9, 0},
      // A month and day without a year: behind is next year's, ahead this year's.
      {"March 14", mondayMorning, 2028, 3, 14, -1, 0},
      {"3/14 at 9am", mondayMorning, 2028, 3, 14, 9, 0},
      {"March 16", mondayMorning, 2027, 3, 16, -1, 0},
      {"the 14th", mondayMorning, 2027, 4, 14, -1, 0},
      // "this friday" on a Friday evening: today without a time or with one
      // still ahead; next Friday when its time has passed.
      {"this friday", fridayEvening, 2027, 3, 19, -1, 0},
      {"this friday at 9am", fridayEvening, 2027, 3, 26, 9, 0},
      {"friday at 9am", fridayEvening, 2027, 3, 26, 9, 0},
      {"this friday at 7pm", fridayEvening, 2027, 3, 19, 19, 0},
      {"friday 6pm", fridayEvening, 2027, 3, 19, 18, 0},
      // "tonight" after midnight is the evening of the day that has begun,
      // and its small hours are those after the next midnight.
      {"tonight", afterMidnight, 2027, 3, 20, 20, 0},
      {"tonight at 9pm", afterMidnight, 2027, 3, 20, 21, 0},
      {"tonight at 9am", afterMidnight, 2027, 3, 20, 21, 0},
      {"tonight at 12am", afterMidnight, 2027, 3, 21, 0, 0},
      {"tonight at 2am", afterMidnight, 2027, 3, 21, 2, 0},
      {"tonight 1am-3am", afterMidnight, 2027, 3, 21, 1, 0, 7200},
      {"today", afterMidnight, 2027, 3, 20, -1, 0},
      {"tonight at 2am", saturdayNoon, 2027, 3, 21, 2, 0},
      {"tonight at 01:30", saturdayNoon, 2027, 3, 21, 1, 30},
      {"tonight at 1pm", saturdayNoon, 2027, 3, 20, 13, 0},
      // A Saturday named at noon on a Saturday, with and without a time.
      {"saturday 10am", saturdayNoon, 2027, 3, 27, 10, 0},
      {"saturday 2pm", saturdayNoon, 2027, 3, 20, 14, 0},
      {"saturday", saturdayNoon, 2027, 3, 20, -1, 0},
  };
  for (const ClockRow& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " at " + nyText(row.now));
    const std::optional<DetectedDate> r = detectFirstDate(row.text, row.now, cal);
    ASSERT_TRUE(r && r->date);
    const bool hasTime = row.hour >= 0;
    EXPECT_EQ(r->hasTime, hasTime);
    EXPECT_EQ(nyText(r->date),
              nyText(nyTime(row.year, row.month, row.day, hasTime ? row.hour : 12, row.minute)));
    EXPECT_EQ(r->duration.value_or(0), row.duration);
  }
}

// Sunday 2027-01-31: the last day of a month.
TEST_F(DateDetectorTest, LastDayOfAMonth) {
  expectCases(nyTime(2027, 1, 31, 9), {
                                          {"tomorrow", "tomorrow", 2027, 2, 1, -1, 0},
                                          {"sunday", "sunday", 2027, 1, 31, -1, 0},
                                          {"monday", "monday", 2027, 2, 1, -1, 0},
                                          {"next week", "next week", 2027, 2, 1, -1, 0},
                                          {"next friday", "next friday", 2027, 2, 5, -1, 0},
                                          {"last friday", "last friday", 2027, 1, 29, -1, 0},
                                          {"the 31st", "the 31st", 2027, 1, 31, -1, 0},
                                          {"the 30th", "the 30th", 2027, 3, 30, -1, 0},
                                          {"1/30", "1/30", 2028, 1, 30, -1, 0},
                                      });
  expectCases(nyTime(2027, 12, 31, 18), {
                                            {"tomorrow 9am", "tomorrow 9am", 2028, 1, 1, 9, 0},
                                            {"Jan 1", "Jan 1", 2028, 1, 1, -1, 0},
                                            {"12/25", "12/25", 2028, 12, 25, -1, 0},
                                        });
}

TEST_F(DateDetectorTest, DaysAroundDaylightSavingChanges) {
  // Saturday evening before clocks go forward on Sunday 2027-03-14 at 2:00.
  const Date saturday = nyTime(2027, 3, 13, 22);
  expectCases(saturday, {
                            {"tomorrow", "tomorrow", 2027, 3, 14, -1, 0},
                            {"sunday 9am", "sunday 9am", 2027, 3, 14, 9, 0},
                            {"monday 9am", "monday 9am", 2027, 3, 15, 9, 0},
                            // 1:00 EST to 3:00 EDT is one hour.
                            {"tomorrow 1am-3am", "tomorrow 1am-3am", 2027, 3, 14, 1, 0, 3600},
                        });
  // 9:00 EDT on the Sunday is 13:00 UTC.
  std::optional<DetectedDate> r = detectFirstDate("sunday 9am", saturday, cal);
  ASSERT_TRUE(r && r->date);
  EXPECT_EQ(*r->date, *Calendar::utc().date(2027, 3, 14, 13, 0));
  // A skipped wall time takes what the calendar makes of it, on that day.
  r = detectFirstDate("tomorrow 2:30am", saturday, cal);
  ASSERT_TRUE(r && r->date);
  EXPECT_EQ(*r->date, *cal.date(2027, 3, 14, 2, 30));
  EXPECT_TRUE(cal.isSameDay(*r->date, nyTime(2027, 3, 14, 12)));

  // Clocks go back on Sunday 2027-11-07: 1:00 EDT to 3:00 EST is three hours.
  expectCases(nyTime(2027, 11, 6, 12),
              {
                  {"tomorrow 1am-3am", "tomorrow 1am-3am", 2027, 11, 7, 1, 0, 10800},
                  {"tomorrow", "tomorrow", 2027, 11, 7, -1, 0},
                  {"sunday 6pm", "sunday 6pm", 2027, 11, 7, 18, 0},
              });
}

TEST_F(DateDetectorTest, TonightAtTwelveIsAfterMidnight) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"tonight at 12pm", "tonight at 12pm", 2027, 3, 13, 0, 0},
                  {"tonight at 12:30", "tonight at 12:30", 2027, 3, 13, 0, 30},
                  {"tonight at 12am", "tonight at 12am", 2027, 3, 13, 0, 0},
                  {"tonight 11pm-12:30am", "tonight 11pm-12:30am", 2027, 3, 12, 23, 0, 5400},
                  {"tonight 12-1am", "tonight 12-1am", 2027, 3, 13, 0, 0, 3600},
                  // Without "tonight" twelve stays noon.
                  {"tomorrow at 12pm", "tomorrow at 12pm", 2027, 3, 13, 12, 0},
              });
}

// The same messages at a Friday, the last day of a month and the Saturday
// before clocks go forward.
TEST_F(DateDetectorTest, PhrasesInsideMessagesAtSeveralInstants) {
  const Date friday = nyTime(2027, 3, 12, 10);
  const Date lastOfMonth = nyTime(2027, 4, 30, 10);  // a Friday too
  const Date beforeDst = nyTime(2027, 3, 13, 22);    // Saturday
  struct Row {
    const char* text;
    const char* phrase;
    Date now;
    int year, month, day, hour, minute;
    double duration = 0;
  };
  const Row rows[] = {
      {"dinner with Sam tomorrow at 7:30pm!", "tomorrow at 7:30pm", friday, 2027, 3, 13, 19, 30},
      {"dinner with Sam tomorrow at 7:30pm!", "tomorrow at 7:30pm", lastOfMonth, 2027, 5, 1, 19,
       30},
      {"dinner with Sam tomorrow at 7:30pm!", "tomorrow at 7:30pm", beforeDst, 2027, 3, 14, 19, 30},
      {"ok so next friday works?", "next friday", friday, 2027, 3, 19, -1, 0},
      {"ok so next friday works?", "next friday", lastOfMonth, 2027, 5, 7, -1, 0},
      {"ok so next friday works?", "next friday", beforeDst, 2027, 3, 19, -1, 0},
      {"pay rent on the 1st, no excuses", "on the 1st", friday, 2027, 4, 1, -1, 0},
      {"pay rent on the 1st, no excuses", "on the 1st", lastOfMonth, 2027, 5, 1, -1, 0},
      {"pay rent on the 1st, no excuses", "on the 1st", beforeDst, 2027, 4, 1, -1, 0},
      {"call the bank monday 9am-10am re loan", "monday 9am-10am", friday, 2027, 3, 15, 9, 0, 3600},
      {"call the bank monday 9am-10am re loan", "monday 9am-10am", lastOfMonth, 2027, 5, 3, 9, 0,
       3600},
      {"call the bank monday 9am-10am re loan", "monday 9am-10am", beforeDst, 2027, 3, 15, 9, 0,
       3600},
      {"flight lands 3/14 at 1:30am, pick up", "3/14 at 1:30am", friday, 2027, 3, 14, 1, 30},
      {"flight lands 3/14 at 1:30am, pick up", "3/14 at 1:30am", lastOfMonth, 2028, 3, 14, 1, 30},
      {"flight lands 3/14 at 1:30am, pick up", "3/14 at 1:30am", beforeDst, 2027, 3, 14, 1, 30},
      {"standup from 2 to 4pm in room 4", "from 2 to 4pm", friday, 2027, 3, 12, 14, 0, 7200},
      {"standup from 2 to 4pm in room 4", "from 2 to 4pm", lastOfMonth, 2027, 4, 30, 14, 0, 7200},
      // Across the change a two-hour wall-clock span is one hour long.
      {"party tomorrow 1am-3am!!", "tomorrow 1am-3am", beforeDst, 2027, 3, 14, 1, 0, 3600},
      {"party tomorrow 1am-3am!!", "tomorrow 1am-3am", lastOfMonth, 2027, 5, 1, 1, 0, 7200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " at " + std::to_string(row.now.secondsSince1970()));
    expectCases(row.now, {{row.text, row.phrase, row.year, row.month, row.day, row.hour, row.minute,
                           row.duration}});
  }
}

// The text is read through a window of tokens; a phrase that straddles the
// window's edge reads as it does anywhere else.
TEST_F(DateDetectorTest, APhraseReadsTheSameWhereverItStands) {
  const Date now = nyTime(2027, 3, 12, 10);
  const std::string phrase = "on Friday, March 19, 2027 at 10:30 a.m. - 11:30 a.m.";
  const std::optional<DetectedDate> alone = detectFirstDate(phrase, now, cal);
  ASSERT_TRUE(alone && alone->date && alone->duration);
  EXPECT_EQ(alone->range, (Utf16Range{0, static_cast<int32_t>(phrase.size())}));
  EXPECT_EQ(*alone->date, nyTime(2027, 3, 19, 10, 30));
  EXPECT_DOUBLE_EQ(*alone->duration, 3600);
  // Each "x " is one token; the window turns over near 960 and 1918 tokens.
  std::vector<int> fills;
  for (int fill = 0; fill <= 1990; ++fill) {
    if (fill <= 10 || (fill >= 930 && fill <= 1030) || (fill >= 1880 && fill <= 1990))
      fills.push_back(fill);
  }
  for (const int fill : fills) {
    std::string text;
    for (int k = 0; k < fill; ++k)
      text += "x ";
    const int32_t at = static_cast<int32_t>(text.size());
    text += phrase + " and more";
    SCOPED_TRACE(fill);
    const std::optional<DetectedDate> r = detectFirstDate(text, now, cal);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->range, (Utf16Range{at, alone->range.length}));
    EXPECT_EQ(r->date, alone->date);
    EXPECT_EQ(r->duration, alone->duration);
  }
}

// What a message's date is read from: its pieces as they stand in the text,
// and the wall time in New York (hour -1: a day without a time).
struct PiecesCase {
  std::string text;
  std::vector<std::string> pieces;
  int year, month, day, hour, minute;
};

void expectPieces(Date now, const std::vector<PiecesCase>& cases) {
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(c.text + " at " + nyText(now));
    const std::optional<DetectedDate> r = detectFirstDate(c.text, now, testing::newYork());
    ASSERT_TRUE(r && r->date);
    std::vector<std::string> pieces;
    for (const Utf16Range& piece : r->pieces)
      pieces.push_back(text::utf16Substring(c.text, piece.location, piece.length));
    EXPECT_EQ(pieces, c.pieces);
    ASSERT_FALSE(r->pieces.empty());
    EXPECT_EQ(r->range, (Utf16Range{r->pieces.front().location,
                                    r->pieces.back().end() - r->pieces.front().location}));
    const bool hasTime = c.hour >= 0;
    EXPECT_EQ(r->hasTime, hasTime);
    EXPECT_EQ(nyText(r->date),
              nyText(nyTime(c.year, c.month, c.day, hasTime ? c.hour : 12, c.minute)));
  }
}

// A day and a clock time make one date wherever each stands; the first day
// and the first time are kept, and a phrase that brings a second one is
// passed over whole.
TEST_F(DateDetectorTest, ADayAndATimeApartMakeOneDate) {
  const Date friday10 = nyTime(2027, 3, 12, 10);
  expectPieces(
      friday10,
      {
          {"7pm pilates thursday", {"7pm", "thursday"}, 2027, 3, 18, 19, 0},
          {"thursday pick up the kids at 3:30", {"thursday", "at 3:30"}, 2027, 3, 18, 15, 30},
          {"at 4pm dentist on the 22nd", {"at 4pm", "on the 22nd"}, 2027, 3, 22, 16, 0},
          {"8:15 train tomorrow", {"8:15", "tomorrow"}, 2027, 3, 13, 8, 15},
          {"tomorrow call mum at 6", {"tomorrow", "at 6"}, 2027, 3, 13, 18, 0},
          {"submit it next monday, by 5pm", {"next monday, by 5pm"}, 2027, 3, 15, 17, 0},
          {"send it by 5pm, then relax, friday", {"by 5pm", "friday"}, 2027, 3, 12, 17, 0},
          // A weekday named today at a time that has passed: next
          // week's, as when they stand together.
          {"9am gym friday", {"9am", "friday"}, 2027, 3, 19, 9, 0},
          // The night of the day, the half of its part.
          {"at 2 feed baby tonight", {"at 2", "tonight"}, 2027, 3, 13, 2, 0},
          {"monday morning gym at 6", {"monday morning", "at 6"}, 2027, 3, 15, 6, 0},
          {"at 8 dinner with Jo tomorrow evening",
           {"at 8", "tomorrow evening"},
           2027,
           3,
           13,
           20,
           0},
          {"tomorrow's standup at 9", {"tomorrow's", "at 9"}, 2027, 3, 13, 9, 0},
          {"friday\u2019s review at 11am", {"friday\u2019s", "at 11am"}, 2027, 3, 12, 11, 0},
          // A second day, a second time, a second part of the day.
          {"call mom tomorrow or monday", {"tomorrow"}, 2027, 3, 13, -1, 0},
          {"at 3 or at 5 gym tomorrow", {"at 3", "tomorrow"}, 2027, 3, 13, 15, 0},
          {"tomorrow at 3 and monday at 5", {"tomorrow at 3"}, 2027, 3, 13, 15, 0},
          {"at 9 call Ann, then monday at 5", {"at 9"}, 2027, 3, 12, 9, 0},
          {"at 8 in the evening dinner tomorrow morning",
           {"at 8 in the evening"},
           2027,
           3,
           12,
           20,
           0},
          // Bare words that stand for a day or a time join nothing
          // from afar; a part of the day said with "in the" does.
          {"eod report friday", {"friday"}, 2027, 3, 12, -1, 0},
          {"in the morning call Bo tomorrow", {"in the morning", "tomorrow"}, 2027, 3, 13, 9, 0},
          {"at 3 plan the weekend", {"at 3"}, 2027, 3, 12, 15, 0},
      });

  // Within a message's reach: some thirty words apart, not more.
  std::string near = "7pm";
  std::string far = "7pm";
  for (int k = 0; k < 25; ++k)
    near += " x";
  for (int k = 0; k < 70; ++k)
    far += " x";
  expectPieces(friday10, {{near + " thursday", {"7pm", "thursday"}, 2027, 3, 18, 19, 0},
                          {far + " thursday", {"7pm"}, 2027, 3, 12, 19, 0}});
}

// A date word whose form marks it as a date (after "at", "by", "@", "in
// the", "this", "on", or words that read as a date only) joins the date
// from afar as a day or a clock time does; a bare word that may as well be
// an ordinary word ("noon", "morning", "weekend", "sat") only beside it. A
// part of the day read apart gives a bare hour its half, and joins a time
// that says its own half only where it agrees with it.
TEST_F(DateDetectorTest, MarkedDateWordsJoinFromAfar) {
  const Date friday10 = nyTime(2027, 3, 12, 10);
  expectPieces(
      friday10,
      {
          {"tomorrow call mum at noon", {"tomorrow", "at noon"}, 2027, 3, 13, 12, 0},
          {"at noon lunch friday", {"at noon", "friday"}, 2027, 3, 12, 12, 0},
          {"@ noon lunch tomorrow", {"@ noon", "tomorrow"}, 2027, 3, 13, 12, 0},
          {"monday deploy at midnight", {"monday", "at midnight"}, 2027, 3, 15, 23, 59},
          {"tomorrow finish it by eod", {"tomorrow", "by eod"}, 2027, 3, 13, 17, 0},
          {"this weekend paint the fence at 3", {"this weekend", "at 3"}, 2027, 3, 13, 15, 0},
          {"at 4 send it by the end of the week",
           {"at 4", "by the end of the week"},
           2027,
           3,
           12,
           16,
           0},
          {"in the evening call mum tomorrow", {"in the evening", "tomorrow"}, 2027, 3, 13, 18, 0},
          {"monday bins out at night", {"monday", "at night"}, 2027, 3, 15, 20, 0},
          {"at night call Jo on monday", {"at night", "on monday"}, 2027, 3, 15, 20, 0},
          // The part gives a bare hour its half, the night its small hours.
          {"tomorrow at 8 call mum in the evening",
           {"tomorrow at 8", "in the evening"},
           2027,
           3,
           13,
           20,
           0},
          {"in the evening dinner at 8 tomorrow",
           {"in the evening", "at 8 tomorrow"},
           2027,
           3,
           13,
           20,
           0},
          {"at 2 bins out monday at night", {"at 2", "monday at night"}, 2027, 3, 16, 2, 0},
          {"at 9:30 stretch in the morning", {"at 9:30", "in the morning"}, 2027, 3, 12, 9, 30},
          // With its half written, a part that agrees is consumed, one that
          // does not stays.
          {"tomorrow at 7pm call mum in the evening",
           {"tomorrow at 7pm", "in the evening"},
           2027,
           3,
           13,
           19,
           0},
          {"tomorrow at noon lunch in the afternoon",
           {"tomorrow at noon", "in the afternoon"},
           2027,
           3,
           13,
           12,
           0},
          {"tomorrow at 7am call mum in the evening", {"tomorrow at 7am"}, 2027, 3, 13, 7, 0},
          {"tomorrow at 2pm walk at night", {"tomorrow at 2pm"}, 2027, 3, 13, 14, 0},
          // Whichever of the two comes first.
          {"in the evening call mum at 7am", {"in the evening"}, 2027, 3, 12, 18, 0},
          {"at night read at 1pm tomorrow", {"at night"}, 2027, 3, 12, 20, 0},
          {"in the morning call mum at 11am", {"in the morning", "at 11am"}, 2027, 3, 12, 11, 0},
          // A day, a clock time and a part of the day, each apart.
          {"at 8 dinner monday, in the evening",
           {"at 8", "monday", "in the evening"},
           2027,
           3,
           15,
           20,
           0},
          {"in the evening dinner at 8, then monday",
           {"in the evening", "at 8", "monday"},
           2027,
           3,
           15,
           20,
           0},
          // A second time or a second part of the day stays.
          {"tomorrow lunch at noon or at 1", {"tomorrow", "at noon"}, 2027, 3, 13, 12, 0},
          {"monday gym in the morning, then in the evening",
           {"monday", "in the morning"},
           2027,
           3,
           15,
           9,
           0},
          // Bare words join only where they stand beside the date.
          {"at 3 gym sat", {"at 3"}, 2027, 3, 12, 15, 0},
          {"morning run tomorrow", {"tomorrow"}, 2027, 3, 13, -1, 0},
          {"noon lunch monday", {"monday"}, 2027, 3, 15, -1, 0},
          {"weekend plans tomorrow", {"tomorrow"}, 2027, 3, 13, -1, 0},
          {"tomorrow at 7 call mum, evening dress", {"tomorrow at 7"}, 2027, 3, 13, 19, 0},
          {"at 10 gym sat morning", {"at 10", "sat morning"}, 2027, 3, 13, 10, 0},
          // Alone, a marked part is the date; "at night" is tonight.
          {"read at night", {"at night"}, 2027, 3, 12, 20, 0},
          {"tomorrow at night", {"tomorrow at night"}, 2027, 3, 13, 20, 0},
      });
}

// The two pieces read the same wherever the window over the text stands.
TEST_F(DateDetectorTest, PiecesApartReadTheSameWhereverTheyStand) {
  const Date now = nyTime(2027, 3, 12, 10);
  struct Apart {
    std::string message;
    std::vector<std::string> pieces;
    const char* date;
  };
  const Apart messages[] = {
      {"7pm pilates with Jo and Sam, then thursday", {"7pm", "thursday"}, "2027-03-18 19:00"},
      {"at 8 dinner with Jo, monday, in the evening",
       {"at 8", "monday", "in the evening"},
       "2027-03-15 20:00"},
  };
  for (const Apart& m : messages) {
    // Each "x " is one token; the window turns over near 960 and 1918
    // tokens.
    for (int fill = 900; fill <= 1000; ++fill) {
      std::string text;
      for (int k = 0; k < fill; ++k)
        text += "x ";
      const auto at = static_cast<int32_t>(text.size());
      text += m.message + " and more";
      SCOPED_TRACE(m.message + " after " + std::to_string(fill));
      std::vector<Utf16Range> expected;
      for (const std::string& piece : m.pieces) {
        expected.push_back(
            {at + static_cast<int32_t>(m.message.find(piece)), static_cast<int32_t>(piece.size())});
      }
      const std::optional<DetectedDate> r = detectFirstDate(text, now, cal);
      ASSERT_TRUE(r && r->date);
      EXPECT_EQ(std::vector<Utf16Range>(r->pieces.begin(), r->pieces.end()), expected);
      EXPECT_EQ(nyText(r->date), m.date);
    }
  }
}

// "sun", "sat" and "wed" are days where a date reads them as one, and words
// elsewhere; the short weekdays that are no English word ("mon", "weds",
// "thurs", "tue", "tues", "thu", "fri") are days wherever they stand, but
// inside a word.
TEST_F(DateDetectorTest, ShortWeekdaysAreDaysOnlyWhereADateReadsThem) {
  const Date friday10 = nyTime(2027, 3, 12, 10);
  expectPieces(friday10, {
                             {"physio weds 3pm", {"weds 3pm"}, 2027, 3, 17, 15, 0},
                             {"haircut thurs 2pm", {"thurs 2pm"}, 2027, 3, 18, 14, 0},
                             {"dentist sat", {"sat"}, 2027, 3, 13, -1, 0},
                             {"dentist sat!", {"sat"}, 2027, 3, 13, -1, 0},
                             {"pay the gardener sat \U0001F331", {"sat"}, 2027, 3, 13, -1, 0},
                             {"lunch on sun with Bo", {"on sun"}, 2027, 3, 14, -1, 0},
                             {"this mon works", {"this mon"}, 2027, 3, 15, -1, 0},
                             {"3pm sat, tennis", {"3pm sat"}, 2027, 3, 13, 15, 0},
                             {"tennis sat at 10", {"sat at 10"}, 2027, 3, 13, 10, 0},
                             {"tennis sat, march 20", {"sat, march 20"}, 2027, 3, 20, -1, 0},
                             {"brunch sun morning", {"sun morning"}, 2027, 3, 14, 9, 0},
                             {"sun cream and a hat tomorrow", {"tomorrow"}, 2027, 3, 13, -1, 0},
                             {"weds and thurs are busy", {"weds"}, 2027, 3, 17, -1, 0},
                             {"mon standup 9am", {"mon", "9am"}, 2027, 3, 15, 9, 0},
                             {"thurs dentist", {"thurs"}, 2027, 3, 18, -1, 0},
                             {"weds: book club 7pm", {"weds", "7pm"}, 2027, 3, 17, 19, 0},
                             {"tues. yoga", {"tues."}, 2027, 3, 16, -1, 0},
                         });
  expectNone(friday10,
             {"sun cream and hat", "sat nav update", "wed and sun are busy", "the sun is out",
              "sat down with the team", "the cat sat may be asleep", "c'mon team", "c\u2019mon"});
}

// An ordinal with or without "the", a clock with a full stop, a weekday of
// next week, "in N days" and a bare hour after its part of the day; an
// ordinal before the noun it counts, a number with a full stop that is an
// amount and a month without its day are no date.
TEST_F(DateDetectorTest, TheOtherWaysOfWritingADayAndATime) {
  const Date friday10 = nyTime(2027, 3, 12, 10);
  expectPieces(friday10,
               {
                   {"dentist on 22nd at 10", {"on 22nd at 10"}, 2027, 3, 22, 10, 0},
                   {"Mon 15th dentist at 10am", {"Mon 15th", "at 10am"}, 2027, 3, 15, 10, 0},
                   {"22nd dentist", {"22nd"}, 2027, 3, 22, -1, 0},
                   {"call gran 3rd", {"3rd"}, 2027, 4, 3, -1, 0},
                   {"at 9 22nd", {"at 9 22nd"}, 2027, 3, 22, 9, 0},
                   {"fri 2nd round", {"fri 2nd"}, 2027, 4, 2, -1, 0},
                   {"pills at 9.30pm", {"at 9.30pm"}, 2027, 3, 12, 21, 30},
                   {"gym 7.15am tomorrow", {"7.15am tomorrow"}, 2027, 3, 13, 7, 15},
                   {"call at 6.30", {"at 6.30"}, 2027, 3, 12, 18, 30},
                   {"6.30 tomorrow", {"6.30 tomorrow"}, 2027, 3, 13, 18, 30},
                   {"train at 18.05", {"at 18.05"}, 2027, 3, 12, 18, 5},
                   {"friday next week at 10", {"friday next week at 10"}, 2027, 3, 19, 10, 0},
                   {"next week tuesday", {"next week tuesday"}, 2027, 3, 16, -1, 0},
                   {"tuesday of next week", {"tuesday of next week"}, 2027, 3, 16, -1, 0},
                   {"sat next week", {"sat next week"}, 2027, 3, 20, -1, 0},
                   // A week after the coming one, which on a Friday is today.
                   {"friday week", {"friday week"}, 2027, 3, 19, -1, 0},
                   {"a week on monday", {"a week on monday"}, 2027, 3, 22, -1, 0},
                   {"in 2 days at 9am", {"in 2 days at 9am"}, 2027, 3, 14, 9, 0},
                   {"at 8 in 1 week", {"at 8 in 1 week"}, 2027, 3, 19, 8, 0},
                   {"tomorrow morning 7", {"tomorrow morning 7"}, 2027, 3, 13, 7, 0},
                   {"tonight 10", {"tonight 10"}, 2027, 3, 12, 22, 0},
                   {"tonight 2", {"tonight 2"}, 2027, 3, 13, 2, 0},
                   {"friday evening 8, drinks", {"friday evening 8"}, 2027, 3, 12, 20, 0},
                   {"monday afternoon 3 with Jo", {"monday afternoon 3"}, 2027, 3, 15, 15, 0},
                   {"tomorrow morning 2", {"tomorrow morning"}, 2027, 3, 13, 9, 0},
               });
  expectNone(friday10,
             {"book the 3rd floor meeting room", "the 2nd round interview", "her 3rd birthday",
              "3rd-floor office", "every 2nd week", "costs 9.30", "\u00A39.30 each", "version 2.10",
              "the may ball", "write the will", "the march", "a week on", "in 2 months"});
}

// "tonight", a day's night and "at night" with a bare hour: 6 to 11 in the
// evening, 12 to 5 in the small hours after it.
TEST_F(DateDetectorTest, TheSmallHoursOfTheNight) {
  expectCases(nyTime(2027, 3, 12, 10),
              {
                  {"tonight at 1", "tonight at 1", 2027, 3, 13, 1, 0},
                  {"tonight at 5", "tonight at 5", 2027, 3, 13, 5, 0},
                  {"tonight at 12", "tonight at 12", 2027, 3, 13, 0, 0},
                  {"tonight at 6", "tonight at 6", 2027, 3, 12, 18, 0},
                  {"tonight at 11", "tonight at 11", 2027, 3, 12, 23, 0},
                  {"tonight at 2:30", "tonight at 2:30", 2027, 3, 13, 2, 30},
                  {"feed baby tonight at 2", "tonight at 2", 2027, 3, 13, 2, 0},
                  {"party friday night at 1", "friday night at 1", 2027, 3, 13, 1, 0},
                  {"monday night at 3", "monday night at 3", 2027, 3, 16, 3, 0},
                  {"bins out at 4 at night", "at 4 at night", 2027, 3, 13, 4, 0},
                  // Its half of the day written: as written.
                  {"tonight at 2pm", "tonight at 2pm", 2027, 3, 12, 14, 0},
                  {"tonight 1-3", "tonight 1-3", 2027, 3, 13, 1, 0, 7200},
              });
}

// A bare hour right before its part of the day, with or without "at", "in
// the" and a comma; a comma between a day and its time.
TEST_F(DateDetectorTest, ABareHourBesideItsPartOfTheDay) {
  expectCases(
      nyTime(2027, 3, 12, 10),
      {
          {"quiz at 8, in the evening", "at 8, in the evening", 2027, 3, 12, 20, 0},
          {"quiz 8 in the evening", "8 in the evening", 2027, 3, 12, 20, 0},
          {"tomorrow at 8 evening call Lee", "tomorrow at 8 evening", 2027, 3, 13, 20, 0},
          {"concert saturday, 8 in the evening", "saturday, 8 in the evening", 2027, 3, 13, 20, 0},
          {"drinks tomorrow, evening at 8", "tomorrow, evening at 8", 2027, 3, 13, 20, 0},
          {"run 6 in the morning tomorrow", "6 in the morning tomorrow", 2027, 3, 13, 6, 0},
          {"nap 3 in the afternoon", "3 in the afternoon", 2027, 3, 12, 15, 0},
          {"sunday 7 in the evening", "sunday 7 in the evening", 2027, 3, 14, 19, 0},
          // Counts, not hours.
          {"dinner tomorrow evening 8 people", "tomorrow evening", 2027, 3, 13, 18, 0},
          {"dinner tomorrow, evening dress", "tomorrow", 2027, 3, 13, -1, 0},
          {"take 2 in the morning", "in the morning", 2027, 3, 12, 9, 0},
      });
  expectNone(nyTime(2027, 3, 12, 10), {"divide by 3", "page 3 of 8", "take 2 in the mornings"});
}

// Said during a weekend, "this weekend" is that weekend.
TEST_F(DateDetectorTest, TheWeekendSaidDuringIt) {
  struct WeekendRow {
    const char* text;
    Date now;
    int year, month, day, hour, minute;
  };
  const WeekendRow rows[] = {
      {"this weekend", nyTime(2027, 3, 12, 10), 2027, 3, 13, 10, 0},
      {"this weekend", nyTime(2027, 3, 13, 9), 2027, 3, 13, 10, 0},
      {"this weekend", nyTime(2027, 3, 13, 15), 2027, 3, 14, 10, 0},
      {"weekend", nyTime(2027, 3, 13, 15), 2027, 3, 14, 10, 0},
      {"this weekend", nyTime(2027, 3, 14, 9), 2027, 3, 14, 10, 0},
      {"this weekend", nyTime(2027, 3, 14, 15), 2027, 3, 14, -1, 0},
      {"this weekend at 3", nyTime(2027, 3, 13, 15), 2027, 3, 13, 15, 0},
      {"this weekend at 3", nyTime(2027, 3, 13, 16), 2027, 3, 14, 15, 0},
      {"next weekend", nyTime(2027, 3, 13, 15), 2027, 3, 20, 10, 0},
      {"next weekend", nyTime(2027, 3, 14, 15), 2027, 3, 20, 10, 0},
  };
  for (const WeekendRow& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " at " + nyText(row.now));
    const std::optional<DetectedDate> r = detectFirstDate(row.text, row.now, cal);
    ASSERT_TRUE(r && r->date);
    const bool hasTime = row.hour >= 0;
    EXPECT_EQ(r->hasTime, hasTime);
    EXPECT_EQ(nyText(r->date),
              nyText(nyTime(row.year, row.month, row.day, hasTime ? row.hour : 12, row.minute)));
  }
}

TEST_F(DateDetectorTest, WhatItDoesNotUnderstandGivesNothing) {
  expectNone(
      nyTime(2027, 3, 12, 10),
      {
          "",           "    \t\n ",      "buy milk", "the sun is out", "I have 3 apples",
          "at 5%",      "at 13",          "3-9",      "9-10",           "Feb 30",
          "4/31",       "13/1",           "3/14/5",   "1/2/3/4",        "v2.3pm",
          "abc3pm",     "3pmx",           "25:00",    "10:75",          "13pm",
          "0am",        "in March",       "the 3",    "fridays",        "99999999999999999999/3",
          "monday.com", "www.friday.com",
      });
}

TEST_F(DateDetectorTest, RangeCountsUtf16UnitsAndSurvivesOddText) {
  const Date now = nyTime(2027, 3, 12, 10);
  struct Odd {
    std::string text;
    const char* phrase;
    int32_t location;
  };
  const std::vector<Odd> odd = {
      {"👍🏽 friday 4pm ✅", "friday 4pm", 5},
      {"\xff\xfe tomorrow", "tomorrow", 3},
      {"e\xcc\x81 tomorrow \xcc\x81", "tomorrow", 3},
      {std::string(100000, 'x') + " tomorrow", "tomorrow", 100001},
      {std::string("caf\xc3\xa9 at 3pm"), "at 3pm", 5},
  };
  for (const Odd& o : odd) {
    SCOPED_TRACE(o.phrase);
    std::optional<DetectedDate> r = detectFirstDate(o.text, now, cal);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->range.location, o.location);
    EXPECT_EQ(text::utf16Substring(o.text, r->range.location, r->range.length), o.phrase);
  }

  // Long texts of every token kind end without a date or a crash.
  std::string digits;
  std::string slashes;
  std::string words;
  std::string marks;
  for (int i = 0; i < 20000; ++i) {
    digits += "12:";
    slashes += "1/1/";
    words += "next the on ";
    marks += "\xcc\x81\xf0\x9f\x8e\x89";
  }
  for (const std::string& t : {digits, slashes, words, marks, std::string(100000, '\xff'),
                               std::string(100000, '-'), std::string(1, '\0') + "3pm"}) {
    std::optional<DetectedDate> r = detectFirstDate(t, now, cal);
    if (r) {
      EXPECT_LE(r->range.end(), text::utf16Length(t));
    }
  }
}

}  // namespace
}  // namespace pavisk
