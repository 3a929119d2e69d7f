#include "core/capture/date_resolver.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/capture/rule_parser.hpp"
#include "core/capture/vocabulary.hpp"
#include "core/detect/date_detector.hpp"
#include "support/dates.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

using testing::kWednesday10;

using testing::newYork;
using testing::nyText;
using testing::nyTime;

// Wednesday 12 March 2025, 10:00 in New York (daylight time since 9 March).

// --- duration ------------------------------------------------------------

DateDuration minutes(int64_t n) {
  DateDuration d;
  d.minute = n;
  return d;
}
DateDuration hours(int64_t n) {
  DateDuration d;
  d.hour = n;
  return d;
}
DateDuration days(int64_t n) {
  DateDuration d;
  d.day = n;
  return d;
}

TEST(DateResolverDuration, ReadsOneUnitOrNothing) {
  struct Case {
    const char* text;
    std::optional<DateDuration> expected;
  };
  const Case cases[] = {
      {"5m", minutes(5)},
      {"in 5 mins", minutes(5)},
      {"30 min", minutes(30)},
      {"in 2h", hours(2)},
      {"in 2 hrs", hours(2)},
      {"IN 2 HOURS", hours(2)},
      {" \tin 3 days \t", days(3)},
      {"3d", days(3)},
      {"in 2 weeks", days(14)},
      {"1 wk", days(7)},
      {"in 0 min", minutes(0)},
      // 7 * 1317624576693539401 is exactly the largest 64-bit integer.
      {"in 1317624576693539401 weeks", days(9223372036854775807)},
      {"in 5 months", std::nullopt},
      {"in 5", std::nullopt},
      {"in five days", std::nullopt},
      {"in 2h please", std::nullopt},
      {"soon in 2h", std::nullopt},
      {"in -2h", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      // Counts that do not fit a signed 64-bit integer, also once in days.
      {"in 9223372036854775808 min", std::nullopt},
      {"in 99999999999999999999999 days", std::nullopt},
      {"in 1317624576693539402 weeks", std::nullopt},
      // Digits of other scripts are not read as a count.
      {"in \u0663 days", std::nullopt},
      // Any white space, and letters that fold to ASCII letters, as a date
      // reads them ("in 3 days" inside a message).
      {"in\u00A02h", hours(2)},
      {"3 day\u017F", days(3)},
      {"in 1 w\u212As", days(7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateResolver::duration(c.text), c.expected);
  }
}

// --- expansion -------------------------------------------------------------

// The date of a phrase as the resolver reads it, or "(none)".
std::string shorthandReading(std::string_view text) {
  const auto r = DateResolver::resolve(text, kWednesday10, newYork());
  if (!r)
    return "(none)";
  return nyText(r->start) + " to " + nyText(r->end) + (r->hasTime ? " timed" : " all day");
}

// The shorthand of the expansion table is read as the table's expansion of
// it reads: the table stays the reference for what it covers.
TEST(DateResolverShorthand, ReadsShorthandAsItsExpansionReads) {
  struct Case {
    const char* input;
    const char* expanded;
  };
  const Case cases[] = {
      {"tmrw at 3", "tomorrow at 3pm"},
      {"2moro", "tomorrow"},
      {"Tmr", "tomorrow"},
      {"mon", "monday"},
      {"tue", "tuesday"},
      {"tues", "tuesday"},
      {"wed", "wednesday"},
      {"thu", "thursday"},
      {"thurs", "thursday"},
      {"sat", "saturday"},
      {"sun", "sunday"},
      {"fri", "fri"},
      {"this weekend", "saturday 10am"},
      {"noon", "12pm"},
      {"midnight", "11:59pm"},
      // The parts of the day stay words for the detector; "this" names today.
      {"in the morning", "in the morning"},
      {"afternoon", "afternoon"},
      {"in the evening", "in the evening"},
      {"this afternoon", "today afternoon"},
      {"This Morning", "today Morning"},
      {"eod", "5pm"},
      {"by the end of the week", "friday"},
      {"end of week", "friday"},
      // A bare hour after "at": afternoon for 1-7 and 12, morning for 8-11.
      {"at 9", "at 9am"},
      {"at 10", "at 10am"},
      {"at 12", "at 12pm"},
      {"at 3", "at 3pm"},
      {"At 3", "at 3pm"},
      {"at 3:30", "at 3:30"},
      {"at 3pm", "at 3pm"},
      {"at 3 pm", "at 3 pm"},
      {"at 3 p.m.", "at 3 p.m."},
      {"at 5%", "at 5%"},
      {"at 3/4", "at 3/4"},
      {"at 13", "at 13"},
      {"at  3", "at  3"},
      {"at 35", "at 35"},
      // A bare range of single digits is afternoon.
      {"3-5", "3-5pm"},
      {"2 - 4", "2-4pm"},
      {"mon 3-5", "monday 3-5pm"},
      {"3-5pm", "3-5pm"},
      {"3-5 am", "3-5 am"},
      {"9-10", "9-10"},
      {"3-9", "3-9"},
      {"lunch with ann at 12 then gym at 6", "lunch with ann at 12pm then gym at 6pm"},
      // A bare hour next to a part of the day is left for the detector, which
      // reads it in that part's half.
      {"tomorrow morning at 6", "tomorrow morning at 6"},
      {"evening at 8", "evening at 8"},
      {"this evening, at 8", "today evening, at 8"},
      {"at 8 in the evening", "at 8 in the evening"},
      {"at 8 tomorrow evening", "at 8 tomorrow evening"},
      {"at 8 on fri evening", "at 8 on fri evening"},
      {"in the evening tomorrow at 8", "in the evening tomorrow at 8"},
      {"in the morning on fri at 9", "in the morning on fri at 9"},
      {"parents evening tomorrow at 3", "parents evening tomorrow at 3pm"},
      {"tmrw morning 3-5", "tomorrow morning 3-5"},
      {"3-5 in the morning", "3-5 in the morning"},
      {"morning run at 6", "morning run at 6pm"},
      {"at 6 then the evening", "at 6pm then the evening"},
      {"tmrw", "tomorrow"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(shorthandReading(c.input), shorthandReading(c.expanded));
  }
}

// The phrase is the user's own words, found where it stands, counted in
// UTF-16 units.
TEST(DateResolverShorthand, GivesThePhraseInTheUsersWordsWhereItStands) {
  const auto tmrw = DateResolver::findWhere("tmrw at 3", kWednesday10, newYork());
  ASSERT_TRUE(tmrw);
  EXPECT_EQ(tmrw->date.matchedText, "tmrw at 3");
  EXPECT_EQ(tmrw->range, (Utf16Range{0, 9}));

  // U+1F44D U+1F3FD is four UTF-16 units; "e" + U+0301 two. "9-10" is no
  // time without a part of the day.
  const auto sat = DateResolver::findWhere("\U0001F44D\U0001F3FD e\u0301 sat 9-10", kWednesday10,
                                           newYork());
  ASSERT_TRUE(sat);
  EXPECT_EQ(sat->date.matchedText, "sat");
  EXPECT_EQ(sat->range, (Utf16Range{8, 3}));

  // White space before a whole-text reading counts; a duration found inside
  // a text stands where it is.
  const auto padded = DateResolver::findWhere("  \n tomorrow 9am ", kWednesday10, newYork());
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->range, (Utf16Range{4, 12}));
  const auto relative = DateResolver::findWhere("call mom in 20 min", kWednesday10, newYork());
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->range, (Utf16Range{9, 9}));
  EXPECT_FALSE(DateResolver::findWhere("buy milk", kWednesday10, newYork()).has_value());
}

// Every shorthand of the expansion table is read by the date detector as a
// whole phrase, with the date its expansion is read as.
TEST(DateResolverShorthand, TheDetectorReadsEveryShorthandAsItsExpansion) {
  struct Case {
    std::string input;
    std::string expanded;
    std::string date;  // "yyyy-MM-dd HH:mm"; a date without a time is noon
    double duration;
  };
  // Wednesday 12 March 2025, 10:00.
  std::vector<Case> cases = {
      {"tmrw", "tomorrow", "2025-03-13 12:00", 0},
      {"tmr", "tomorrow", "2025-03-13 12:00", 0},
      {"tmrow", "tomorrow", "2025-03-13 12:00", 0},
      {"2moro", "tomorrow", "2025-03-13 12:00", 0},
      {"mon", "monday", "2025-03-17 12:00", 0},
      {"tue", "tuesday", "2025-03-18 12:00", 0},
      {"tues", "tuesday", "2025-03-18 12:00", 0},
      {"wed", "wednesday", "2025-03-12 12:00", 0},
      {"thu", "thursday", "2025-03-13 12:00", 0},
      {"thur", "thursday", "2025-03-13 12:00", 0},
      {"thurs", "thursday", "2025-03-13 12:00", 0},
      {"fri", "fri", "2025-03-14 12:00", 0},
      {"sat", "saturday", "2025-03-15 12:00", 0},
      {"sun", "sunday", "2025-03-16 12:00", 0},
      {"weekend", "saturday 10am", "2025-03-15 10:00", 0},
      {"this weekend", "saturday 10am", "2025-03-15 10:00", 0},
      {"noon", "12pm", "2025-03-12 12:00", 0},
      {"midnight", "11:59pm", "2025-03-12 23:59", 0},
      {"morning", "morning", "2025-03-12 09:00", 0},
      {"in the morning", "in the morning", "2025-03-12 09:00", 0},
      {"afternoon", "afternoon", "2025-03-12 14:00", 0},
      {"in the afternoon", "in the afternoon", "2025-03-12 14:00", 0},
      {"evening", "evening", "2025-03-12 18:00", 0},
      {"in the evening", "in the evening", "2025-03-12 18:00", 0},
      {"this morning", "today morning", "2025-03-12 09:00", 0},
      {"this evening", "today evening", "2025-03-12 18:00", 0},
      {"eod", "5pm", "2025-03-12 17:00", 0},
      {"end of week", "friday", "2025-03-14 12:00", 0},
      {"end of the week", "friday", "2025-03-14 12:00", 0},
      {"the end of week", "friday", "2025-03-14 12:00", 0},
      {"by the end of the week", "friday", "2025-03-14 12:00", 0},
      // Shorthand joined together.
      {"tmrw morning", "tomorrow morning", "2025-03-13 09:00", 0},
      {"tmrw at noon", "tomorrow at 12pm", "2025-03-13 12:00", 0},
      {"fri eod", "fri 5pm", "2025-03-14 17:00", 0},
      {"eod fri", "5pm fri", "2025-03-14 17:00", 0},
      {"wed midnight", "wednesday 11:59pm", "2025-03-12 23:59", 0},
      {"thurs afternoon", "thursday afternoon", "2025-03-13 14:00", 0},
      {"tues in the evening", "tuesday in the evening", "2025-03-18 18:00", 0},
      {"tmrw morning at 6", "tomorrow morning at 6", "2025-03-13 06:00", 0},
      {"this evening at 8", "today evening at 8", "2025-03-12 20:00", 0},
      {"at 7 in the evening", "at 7 in the evening", "2025-03-12 19:00", 0},
      {"tmrw evening 7-9", "tomorrow evening 7-9", "2025-03-13 19:00", 7200},
      {"sun at 9", "sunday at 9am", "2025-03-16 09:00", 0},
      {"at 3 tmrw", "at 3pm tomorrow", "2025-03-13 15:00", 0},
      {"at 11 on sat", "at 11am on saturday", "2025-03-15 11:00", 0},
      {"next weekend", "next saturday 10am", "2025-03-22 10:00", 0},
      {"end of week at 4", "friday at 4pm", "2025-03-14 16:00", 0},
      {"mon 3-5", "monday 3-5pm", "2025-03-17 15:00", 7200},
      {"tmrw 2 - 4", "tomorrow 2-4pm", "2025-03-13 14:00", 7200},
  };
  // "at N" for every bare hour it fills in.
  for (int h = 1; h <= 12; ++h) {
    const bool pm = h <= 7 || h == 12;
    char text[48];
    std::snprintf(text, sizeof text, "2025-03-12 %02d:00", pm && h != 12 ? h + 12 : h);
    cases.push_back(
        {"at " + std::to_string(h), "at " + std::to_string(h) + (pm ? "pm" : "am"), text, 0});
  }
  // "N-M" for every pair of single digits it fills in: afternoon, except
  // that a start not before the end is the morning before it ("7-1" is 7:00
  // to 13:00).
  for (int a = 1; a <= 7; ++a) {
    for (int b = 1; b <= 8; ++b) {
      const int start = a < b ? a + 12 : a;
      char text[48];
      std::snprintf(text, sizeof text, "2025-03-12 %02d:00", start);
      const std::string range = std::to_string(a) + "-" + std::to_string(b);
      cases.push_back({range, range + "pm", text, (b + 12 - start) * 3600.0});
    }
  }

  for (const auto& c : cases) {
    for (const std::string& text : {c.input, c.expanded}) {
      SCOPED_TRACE(text);
      const auto detected = detectFirstDate(text, kWednesday10, newYork());
      ASSERT_TRUE(detected && detected->date);
      EXPECT_EQ(detected->range, (Utf16Range{0, text::utf16Length(text)}));
      EXPECT_EQ(nyText(*detected->date), c.date);
      EXPECT_EQ(detected->duration.value_or(0), c.duration);
    }
  }
}

// --- relative durations through resolve and find -----------------------

struct Expect {
  const char* start;  // "yyyy-MM-dd HH:mm" in New York
  const char* end;    // nullptr: no end
  bool hasTime;
  const char* matched;
};

void expectResolved(const std::optional<ResolvedDate>& r, const Expect& e) {
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(nyText(r->start), e.start);
  EXPECT_EQ(nyText(r->end), e.end ? e.end : "(none)");
  EXPECT_EQ(r->hasTime, e.hasTime);
  EXPECT_EQ(r->matchedText, e.matched);
}

TEST(DateResolverRelative, ComputesDurationsWithoutTheDetector) {
  struct Case {
    const char* text;
    Date now;
    Expect expected;
  };
  const Case cases[] = {
      {"in 2h", kWednesday10, {"2025-03-12 12:00", nullptr, true, "in 2h"}},
      {"  in 30 min\n", kWednesday10, {"2025-03-12 10:30", nullptr, true, "in 30 min"}},
      {"In 3 Days", kWednesday10, {"2025-03-15 00:00", nullptr, false, "In 3 Days"}},
      {"in 2 weeks", kWednesday10, {"2025-03-26 00:00", nullptr, false, "in 2 weeks"}},
      // Across the spring-forward night: hours are elapsed time, days are
      // calendar days.
      {"in 24h", nyTime(2025, 3, 8, 10), {"2025-03-09 11:00", nullptr, true, "in 24h"}},
      {"in 1 day", nyTime(2025, 3, 8, 10), {"2025-03-09 00:00", nullptr, false, "in 1 day"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expectResolved(DateResolver::resolve(c.text, c.now, newYork()), c.expected);
    expectResolved(DateResolver::find(c.text, c.now, newYork()), c.expected);
  }
}

TEST(DateResolverRelative, FindTakesTheDurationAnywhereResolveOnlyAsTheWholeText) {
  const char* message = "call mom in 20 min please";
  expectResolved(DateResolver::find(message, kWednesday10, newYork()),
                 {"2025-03-12 10:20", nullptr, true, "in 20 min"});
  const auto whole = DateResolver::resolve(message, kWednesday10, newYork());
  EXPECT_FALSE(whole && whole->start == kWednesday10.adding(20 * 60));

  expectResolved(DateResolver::find("Ping IN 2H re: invoice", kWednesday10, newYork()),
                 {"2025-03-12 12:00", nullptr, true, "IN 2H"});
}

TEST(DateResolverRelative, FiveMonthsIsNoDuration) {
  ASSERT_EQ(DateResolver::duration("in 5 months"), std::nullopt);
  for (const auto* text : {"in 5 months", "renew passport in 5 months"}) {
    SCOPED_TRACE(text);
    const auto r = DateResolver::find(text, kWednesday10, newYork());
    // Whatever the detector makes of it, it is not five minutes from now.
    EXPECT_FALSE(r && r->start == kWednesday10.adding(5 * 60));
  }
}

TEST(DateResolverRelative, CountsTheCalendarCannotAddGiveNoDuration) {
  for (const auto* text : {"in 99999999999 days", "in 9223372036854775807 min",
                           "in 1317624576693539401 weeks", "in 99999999999999999999 h"}) {
    SCOPED_TRACE(text);
    for (const auto& r : {DateResolver::resolve(text, kWednesday10, newYork()),
                          DateResolver::find(text, kWednesday10, newYork())}) {
      // Handed on to the detector: never a wrapped-around date from the count.
      if (r) {
        EXPECT_NE(r->matchedText, text);
      }
    }
  }
}

// --- phrases read by the detector -------------------------------------------

TEST(DateResolverResolve, ReadsThePhraseInTheUsersWords) {
  struct Case {
    const char* text;
    Date now;
    Expect expected;
    // What the rule parser makes the title once the phrase is taken out;
    // nullptr: not looked at.
    const char* title = nullptr;
  };
  const Case cases[] = {
      {"tmrw at 3", kWednesday10, {"2025-03-13 15:00", nullptr, true, "tmrw at 3"}},
      {"fri 4pm", kWednesday10, {"2025-03-14 16:00", nullptr, true, "fri 4pm"}},
      {"tomorrow at 9", kWednesday10, {"2025-03-13 09:00", nullptr, true, "tomorrow at 9"}},
      {"midnight", kWednesday10, {"2025-03-12 23:59", nullptr, true, "midnight"}},
      {"noon", kWednesday10, {"2025-03-12 12:00", nullptr, true, "noon"}},
      {"this weekend", kWednesday10, {"2025-03-15 10:00", nullptr, true, "this weekend"}},
      {"3-5", kWednesday10, {"2025-03-12 15:00", "2025-03-12 17:00", true, "3-5"}},
      {"mon 3-5", kWednesday10, {"2025-03-17 15:00", "2025-03-17 17:00", true, "mon 3-5"}},
      // Dates without a time start at the start of the day.
      {"by the end of the week",
       kWednesday10,
       {"2025-03-14 00:00", nullptr, false, "by the end of the week"}},
      {"end of week", kWednesday10, {"2025-03-14 00:00", nullptr, false, "end of week"}},
      {"friday", kWednesday10, {"2025-03-14 00:00", nullptr, false, "friday"}},
      {"tomorrow", kWednesday10, {"2025-03-13 00:00", nullptr, false, "tomorrow"}},
      {"  Tmrw\n", kWednesday10, {"2025-03-13 00:00", nullptr, false, "Tmrw"}},
      {"tomorrow", nyTime(2025, 3, 8, 10), {"2025-03-09 00:00", nullptr, false, "tomorrow"}},
      // The phrase is found inside a longer text, in the user's own words.
      {"call mom tmrw at 3 please", kWednesday10, {"2025-03-13 15:00", nullptr, true, "tmrw at 3"}},
      {"\U0001F44D\U0001F3FD e\u0301 tmrw at 3 \U0001F600",
       kWednesday10,
       {"2025-03-13 15:00", nullptr, true, "tmrw at 3"}},
      // A part of the day. A clock time or a day written in the text wins
      // over it, and a clock time that does not say am or pm takes the
      // part's half of the day; a part that goes with the date leaves the
      // title with it; a part word that does not ("morning run", "evening
      // walk", "parents evening": names of things) stays in the title and
      // gives no hour; a part on its own keeps its hour (morning 9:00,
      // afternoon 14:00, evening 18:00).
      {"morning run tomorrow at 6am",
       kWednesday10,
       {"2025-03-13 06:00", nullptr, true, "tomorrow at 6am"},
       "Morning run"},
      {"evening walk tomorrow at 6pm",
       kWednesday10,
       {"2025-03-13 18:00", nullptr, true, "tomorrow at 6pm"},
       "Evening walk"},
      {"run tomorrow morning at 6am",
       kWednesday10,
       {"2025-03-13 06:00", nullptr, true, "tomorrow morning at 6am"},
       "Run"},
      {"parents evening 18 December 6:30pm",
       kWednesday10,
       {"2025-12-18 18:30", nullptr, true, "18 December 6:30pm"},
       "Parents evening"},
      {"this afternoon at 4 collect parcel",
       kWednesday10,
       {"2025-03-12 16:00", nullptr, true, "this afternoon at 4"},
       "Collect parcel"},
      {"car service on Monday morning at 8:30",
       kWednesday10,
       {"2025-03-17 08:30", nullptr, true, "on Monday morning at 8:30"},
       "Car service"},
      {"call mom tomorrow morning",
       kWednesday10,
       {"2025-03-13 09:00", nullptr, true, "tomorrow morning"},
       "Call mom"},
      {"call mom in the morning",
       kWednesday10,
       {"2025-03-13 09:00", nullptr, true, "in the morning"},
       "Call mom"},
      {"pick up kids this afternoon",
       kWednesday10,
       {"2025-03-12 14:00", nullptr, true, "this afternoon"},
       "Pick up kids"},
      // "this morning" names today, also once its hour has passed.
      {"call mom this morning",
       kWednesday10,
       {"2025-03-12 09:00", nullptr, true, "this morning"},
       "Call mom"},
      {"run tomorrow morning at 6",
       kWednesday10,
       {"2025-03-13 06:00", nullptr, true, "tomorrow morning at 6"},
       "Run"},
      {"run tomorrow morning at 6:30",
       kWednesday10,
       {"2025-03-13 06:30", nullptr, true, "tomorrow morning at 6:30"},
       "Run"},
      {"dinner tomorrow evening at 8",
       kWednesday10,
       {"2025-03-13 20:00", nullptr, true, "tomorrow evening at 8"},
       "Dinner"},
      {"dinner at 8 tomorrow evening",
       kWednesday10,
       {"2025-03-13 20:00", nullptr, true, "at 8 tomorrow evening"},
       "Dinner"},
      {"stretch at 7 in the morning",
       kWednesday10,
       {"2025-03-13 07:00", nullptr, true, "at 7 in the morning"},
       "Stretch"},
      {"stretch in the morning at 7",
       kWednesday10,
       {"2025-03-13 07:00", nullptr, true, "in the morning at 7"},
       "Stretch"},
      // "in the" ties a part to the day after it too.
      {"call mom in the morning tomorrow",
       kWednesday10,
       {"2025-03-13 09:00", nullptr, true, "in the morning tomorrow"},
       "Call mom"},
      {"dentist in the afternoon on friday",
       kWednesday10,
       {"2025-03-14 14:00", nullptr, true, "in the afternoon on friday"},
       "Dentist"},
      {"meet Anna in the evening tomorrow",
       kWednesday10,
       {"2025-03-13 18:00", nullptr, true, "in the evening tomorrow"},
       "Meet Anna"},
      {"meet Anna in the evening tomorrow at 8",
       kWednesday10,
       {"2025-03-13 20:00", nullptr, true, "in the evening tomorrow at 8"},
       "Meet Anna"},
      {"dentist in the afternoon on friday at 3",
       kWednesday10,
       {"2025-03-14 15:00", nullptr, true, "in the afternoon on friday at 3"},
       "Dentist"},
      // The half is settled before a weekday named on its own day moves a
      // passed time to next week: tonight's 20:00 has not passed.
      {"book club wednesday evening at 8",
       kWednesday10,
       {"2025-03-12 20:00", nullptr, true, "wednesday evening at 8"},
       "Book club"},
      {"yoga tuesday evening 7-9",
       kWednesday10,
       {"2025-03-18 19:00", "2025-03-18 21:00", true, "tuesday evening 7-9"},
       "Yoga"},
      // A part word right before "at" gives the half and stays in the title.
      {"parents evening at 6:30",
       kWednesday10,
       {"2025-03-12 18:30", nullptr, true, "at 6:30"},
       "Parents evening"},
      // Written am or pm, or the 24-hour clock, says the half itself.
      {"run tomorrow morning at 6pm",
       kWednesday10,
       {"2025-03-13 18:00", nullptr, true, "tomorrow morning at 6pm"},
       "Run"},
      {"run tomorrow evening at 07:30",
       kWednesday10,
       {"2025-03-13 07:30", nullptr, true, "tomorrow evening at 07:30"},
       "Run"},
      // Dates are read in English only: the clock time alone, the rest
      // stays in the title.
      {"Встреча с Patrick в четверг в 15:00",
       kWednesday10,
       {"2025-03-12 15:00", nullptr, true, "15:00"},
       "Встреча с Patrick в четверг в"},
      // A part word that names a thing leaves a bare hour's default half.
      {"morning standup at 9:30",
       kWednesday10,
       {"2025-03-13 09:30", nullptr, true, "at 9:30"},
       "Morning standup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expectResolved(DateResolver::resolve(c.text, c.now, newYork()), c.expected);
    expectResolved(DateResolver::find(c.text, c.now, newYork()), c.expected);
    if (c.title) {
      EXPECT_EQ(RuleParser::parse(c.text, c.now, newYork()).title, c.title);
    }
  }
}

TEST(DateResolverResolve, MovesAPassedTimeToTheNextDayOnlyWhenNoDayWasNamed) {
  const Date at16 = nyTime(2025, 3, 12, 16, 0);
  struct Case {
    const char* text;
    Date now;
    Expect expected;
  };
  const Case cases[] = {
      {"at 3", at16, {"2025-03-13 15:00", nullptr, true, "at 3"}},
      {"at 9", kWednesday10, {"2025-03-13 09:00", nullptr, true, "at 9"}},
      {"3-5", at16, {"2025-03-13 15:00", "2025-03-13 17:00", true, "3-5"}},
      {"today at 3", at16, {"2025-03-12 15:00", nullptr, true, "today at 3"}},
      {"3/12 at 3pm", at16, {"2025-03-12 15:00", nullptr, true, "3/12 at 3pm"}},
      {"tonight", nyTime(2025, 3, 12, 21, 0), {"2025-03-12 20:00", nullptr, true, "tonight"}},
      // "at 12" is noon, but tonight it is the midnight that ends the day.
      {"tonight at 12", at16, {"2025-03-13 00:00", nullptr, true, "tonight at 12"}},
      {"at 12", at16, {"2025-03-13 12:00", nullptr, true, "at 12"}},
      // Exactly now is not in the past.
      {"at 3", nyTime(2025, 3, 12, 15, 0), {"2025-03-12 15:00", nullptr, true, "at 3"}},
      // A date without a time is never moved.
      {"today", at16, {"2025-03-12 00:00", nullptr, false, "today"}},
      // A weekday named on its own day with a time that has passed is next
      // week's (the detector settles it); without a time it is today.
      {"wed at 9", kWednesday10, {"2025-03-19 09:00", nullptr, true, "wed at 9"}},
      {"call mom wednesday at 9am", kWednesday10,
       {"2025-03-19 09:00", nullptr, true, "wednesday at 9am"}},
      {"wed at 11", kWednesday10, {"2025-03-12 11:00", nullptr, true, "wed at 11"}},
      {"wednesday", kWednesday10, {"2025-03-12 00:00", nullptr, false, "wednesday"}},
      {"at 8am", kWednesday10, {"2025-03-13 08:00", nullptr, true, "at 8am"}},
      // The day moves in wall time across the change to daylight time.
      {"at 3", nyTime(2025, 3, 8, 16, 0), {"2025-03-09 15:00", nullptr, true, "at 3"}},
      // A day the phrase names, however it is written, keeps its time.
      {"yesterday at 3pm", at16, {"2025-03-11 15:00", nullptr, true, "yesterday at 3pm"}},
      {"the 12th at 3pm", at16, {"2025-03-12 15:00", nullptr, true, "the 12th at 3pm"}},
      {"2025-03-12 3pm", at16, {"2025-03-12 15:00", nullptr, true, "2025-03-12 3pm"}},
      // A time is a time however its am or pm is written.
      {"at 5 p.m", kWednesday10, {"2025-03-12 17:00", nullptr, true, "at 5 p.m"}},
      {"@ 5", kWednesday10, {"2025-03-12 17:00", nullptr, true, "@ 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expectResolved(DateResolver::resolve(c.text, c.now, newYork()), c.expected);
  }
}

// --- one reading of the whole phrase ---------------------------------------

// A message, what its date phrase reads as and the title that is left once
// the phrase is out.
struct PhraseCase {
  const char* text;
  Expect expected;
  const char* title;
};

// Read as the capture road reads it (the rule parser's guess, then its date
// resolved) and as the resolver reads the whole text: the same date both
// ways, the phrase's words out of the title and no others.
void expectReadTogether(const PhraseCase& c, Date now) {
  SCOPED_TRACE(c.text);
  expectResolved(DateResolver::find(c.text, now, newYork()), c.expected);
  expectResolved(DateResolver::resolve(c.text, now, newYork()), c.expected);
  const CaptureGuess guess = RuleParser::parse(c.text, now, newYork());
  EXPECT_EQ(guess.title, c.title);
  EXPECT_EQ(guess.whenPhrase.value_or("(none)"), c.expected.matched);
  expectResolved(ResolvedCapture::resolve(guess, now, newYork()).date, c.expected);
}

// The words of a date phrase are read together wherever they stand: a bare
// hour takes the half of the part of the day beside it, "night" with a day
// or an hour is the evening, a day or time the text writes wins over
// "weekend", "noon", "midnight" or "eod", which then stay words of the
// title, and a weekday that is a word of the text is no day. Wednesday 12
// March 2025, 10:00.
TEST(DateResolverPhrase, ReadsTheWordsOfAPhraseTogether) {
  const PhraseCase cases[] = {
      {"dinner at 8 next friday evening",
       {"2025-03-21 20:00", nullptr, true, "at 8 next friday evening"},
       "Dinner"},
      {"dinner at 8 this friday evening",
       {"2025-03-14 20:00", nullptr, true, "at 8 this friday evening"},
       "Dinner"},
      {"meet Jo at 9 on friday in the evening",
       {"2025-03-14 21:00", nullptr, true, "at 9 on friday in the evening"},
       "Meet Jo"},
      {"call Sam at 8, tomorrow evening",
       {"2025-03-13 20:00", nullptr, true, "at 8, tomorrow evening"},
       "Call Sam"},
      {"water lawn at 8 tomorrow in the evening",
       {"2025-03-13 20:00", nullptr, true, "at 8 tomorrow in the evening"},
       "Water lawn"},
      {"run at 6, tomorrow morning",
       {"2025-03-13 06:00", nullptr, true, "at 6, tomorrow morning"},
       "Run"},
      {"parents evening at 8", {"2025-03-12 20:00", nullptr, true, "at 8"}, "Parents evening"},
      {"call Sam evening at 8:15",
       {"2025-03-12 20:15", nullptr, true, "at 8:15"},
       "Call Sam evening"},
      // The morning has passed: tomorrow's.
      {"call the plumber morning at 7",
       {"2025-03-13 07:00", nullptr, true, "at 7"},
       "Call the plumber morning"},
      {"tomorrow night at 9 party",
       {"2025-03-13 21:00", nullptr, true, "tomorrow night at 9"},
       "Party"},
      {"walk at 8 tomorrow night", {"2025-03-13 20:00", nullptr, true, "at 8 tomorrow night"},
       "Walk"},
      {"walk in the evening sun",
       {"2025-03-12 18:00", nullptr, true, "in the evening"},
       "Walk sun"},
      {"book the weekend getaway by friday",
       {"2025-03-14 00:00", nullptr, false, "friday"},
       "Book the weekend getaway"},
      {"eod report friday at 3pm",
       {"2025-03-14 15:00", nullptr, true, "friday at 3pm"},
       "Eod report"},
      {"midnight snack list tomorrow at 4pm",
       {"2025-03-13 16:00", nullptr, true, "tomorrow at 4pm"},
       "Midnight snack list"},
      // The same forms in other words.
      {"lunch with Bea at 1 next tuesday afternoon",
       {"2025-03-18 13:00", nullptr, true, "at 1 next tuesday afternoon"},
       "Lunch with Bea"},
      {"gym at 7 on saturday in the morning",
       {"2025-03-15 07:00", nullptr, true, "at 7 on saturday in the morning"},
       "Gym"},
      {"ring Dad at 9, friday evening",
       {"2025-03-14 21:00", nullptr, true, "at 9, friday evening"},
       "Ring Dad"},
      {"choir practice evening at 9:30",
       {"2025-03-12 21:30", nullptr, true, "at 9:30"},
       "Choir practice evening"},
      {"friday night at 10 drinks",
       {"2025-03-14 22:00", nullptr, true, "friday night at 10"},
       "Drinks"},
      {"noon yoga class thursday at 6pm",
       {"2025-03-13 18:00", nullptr, true, "thursday at 6pm"},
       "Noon yoga class"},
      {"read in the morning sun", {"2025-03-13 09:00", nullptr, true, "in the morning"}, "Read sun"},
      {"plan the weekend trip on monday",
       {"2025-03-17 00:00", nullptr, false, "on monday"},
       "Plan the weekend trip"},
  };
  for (const auto& c : cases)
    expectReadTogether(c, kWednesday10);
}

// --- any input ------------------------------------------------------------

TEST(DateResolverTotality, AnyTextGivesADateOrNothing) {
  std::string longText;
  while (longText.size() < 100 * 1024)
    longText += "sat at 3 tmrw 3-5 in 2h #x \U0001F600 ";
  std::string longPlain(100 * 1024, 'a');
  const std::string inputs[] = {
      "",
      "   \t\n  ",
      "\xff\xfe tmrw at 3 \xc3",
      "\xe2\x82",
      "e\u0301\u0301\u0301 at 3",
      "in \U0001F600 days",
      longText,
      longPlain,
      std::string("tmrw\0at 3", 9),
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    EXPECT_NO_THROW({
      (void)DateResolver::resolve(input, kWednesday10, newYork());
      (void)DateResolver::find(input, kWednesday10, newYork());
      (void)DateResolver::duration(input);
    });
  }
  EXPECT_EQ(DateResolver::resolve("", kWednesday10, newYork()), std::nullopt);
  EXPECT_EQ(DateResolver::find("", kWednesday10, newYork()), std::nullopt);
  EXPECT_EQ(DateResolver::resolve(" \t\n ", kWednesday10, newYork()), std::nullopt);
  EXPECT_EQ(DateResolver::find(" \t\n ", kWednesday10, newYork()), std::nullopt);
  EXPECT_EQ(DateResolver::resolve(longPlain, kWednesday10, newYork()), std::nullopt);
}

// --- held out ----------------------------------------------------------------

// Phrases in the forms above, written before the reader was changed and kept
// out of its tuning: run only once it was done.
TEST(DateResolverHeldOut, ReadsTheWordsOfAPhraseTogether) {
  const PhraseCase cases[] = {
      {"pick up cake at 5 on thursday in the afternoon",
       {"2025-03-13 17:00", nullptr, true, "at 5 on thursday in the afternoon"},
       "Pick up cake"},
      {"text Kim at 9, tomorrow morning",
       {"2025-03-13 09:00", nullptr, true, "at 9, tomorrow morning"},
       "Text Kim"},
      {"movie at 10 saturday night",
       {"2025-03-15 22:00", nullptr, true, "at 10 saturday night"},
       "Movie"},
      {"book club evening at 8:30",
       {"2025-03-12 20:30", nullptr, true, "at 8:30"},
       "Book club evening"},
      {"stretch morning at 6", {"2025-03-13 06:00", nullptr, true, "at 6"}, "Stretch morning"},
      {"eod summary draft monday at 11am",
       {"2025-03-17 11:00", nullptr, true, "monday at 11am"},
       "Eod summary draft"},
      {"walk the dog in the afternoon sun",
       {"2025-03-12 14:00", nullptr, true, "in the afternoon"},
       "Walk the dog sun"},
      {"midnight movie tickets by saturday",
       {"2025-03-15 00:00", nullptr, false, "saturday"},
       "Midnight movie tickets"},
  };
  for (const auto& c : cases)
    expectReadTogether(c, kWednesday10);
}

}  // namespace
}  // namespace pavisk
