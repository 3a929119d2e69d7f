/*
 * Feeds iCalendar rule texts through the parser and compares what the walk yields with dates
 * written out by hand. In the table tests a rule is parsed, its start and UNTIL become wall
 * seconds, and walkOccurrences hands each occurrence to a callback that turns it back into text.
 * Other tests check the parsed fields, the rules that can never occur, and how a walk ends when
 * its limits on steps, occurrences or time are reached. There is no shared state: each test parses
 * its own rules and sets its own limits.
 */
#include "platform/calendar/recurrence_rule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavisk::calendar_detail {
namespace {

// The parse result is dereferenced unchecked, so the text must be a valid date or date-time. A
// bare date such as "20240101" gives an all-day start.
ics::WallTime wall(const std::string& text) {
  return *ics::parseWallTime(text);
}

// The occurrences of `rule` from `start`, as wall times ("19970902T090000"),
// up to `limit` of them and no later than the end of 2030.
std::vector<std::string> occurrences(const std::string& start, const std::string& rule,
                                     size_t limit = 1000) {
  std::string error;
  std::optional<RecurrenceRule> r = parseRecurrenceRule(rule, &error);
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The early return
  // below then keeps the empty optional from being dereferenced.
  EXPECT_TRUE(r) << error;
  if (!r) {
    return {};
  }
  ics::WallTime s = wall(start);
  // UNTIL is passed to the walk separately from the rule, on the same wall-second scale as the
  // start. It stays empty for a rule that has none.
  std::optional<WallSeconds> until;
  if (r->until) {
    until = wallSecondsOf(*r->until);
  }
  std::vector<std::string> out;
  // The span begins at the series' own start, so the first occurrence handed over is the first of
  // the series and COUNT and INTERVAL can be checked from their beginning.
  walkOccurrences(*r, s, until, wallSecondsOf(s), wallSecondsOf(wall("20301231T235959")),
                  WalkLimits{}, [&](WallSeconds w) {
                    // The limit only trims what is kept. The callback goes on returning true, so
                    // an open-ended rule is still walked to the end of 2030 or to the default
                    // WalkLimits.
                    if (out.size() < limit) {
                      // The start's isDate decides the form of the text: an all-day series gives
                      // "20240101", a timed one "20240101T000050".
                      out.push_back(ics::formatWallTime(wallTimeAt(w, s.isDate)));
                    }
                    return true;
                  });
  return out;
}

// "19970902T090000" for each "0902" (month and day) of a year, at a time.
std::vector<std::string> days(const std::string& year, const std::vector<std::string>& monthDays,
                              const std::string& time = "T090000") {
  std::vector<std::string> out;
  for (const std::string& md : monthDays) {
    // An entry of eight characters is a whole date and keeps its own year. With year "1997",
    // "0902" becomes "19970902T090000" while "19980102" becomes "19980102T090000", so one list can
    // run across a new year.
    out.push_back((md.size() == 8 ? md : year + md) + time);
  }
  return out;
}

// One row of the table. The limit matters for rules without COUNT or UNTIL, where it sets how many
// of the first occurrences are compared. Rows whose rule ends by itself use a larger limit, so
// that an occurrence too many would show.
struct Example {
  const char* name;
  const char* start;
  const char* rule;
  size_t limit;
  std::vector<std::string> expected;
};

// The examples of the iCalendar standard, in floating time.
TEST(RecurrenceRuleTest, GivesTheOccurrencesOfTheStandardsExamples) {
  // The two week-start rows differ in WKST alone. From Tuesday 5 August 1997, weeks starting on
  // Monday put the 5th and Sunday the 10th together, and the next week used, 18 to 24 August,
  // gives the 19th and 24th. With weeks starting on Sunday, Sunday the 3rd lies before the start,
  // so the 5th stands alone, then the week from the 17th gives the 17th and 19th, and the 31st
  // follows.
  const Example examples[] = {
      {"daily, 10 times", "19970902T090000", "FREQ=DAILY;COUNT=10", 100,
       days("1997",
            {"0902", "0903", "0904", "0905", "0906", "0907", "0908", "0909", "0910", "0911"})},
      {"every 10 days, 5 times", "19970902T090000", "FREQ=DAILY;INTERVAL=10;COUNT=5", 100,
       days("1997", {"0902", "0912", "0922", "1002", "1012"})},
      {"every other day", "19970902T090000", "FREQ=DAILY;INTERVAL=2", 4,
       days("1997", {"0902", "0904", "0906", "0908"})},
      {"every day in January for 3 years", "19980101T090000",
       "FREQ=YEARLY;UNTIL=20000131T140000;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA", 1000,
       [] {
         // Builds 3 times 31, or 93, dates. The last one, 31 January 2000 at 09:00, belongs in the
         // list because UNTIL is 14:00 on that day.
         std::vector<std::string> out;
         for (const char* y : {"1998", "1999", "2000"}) {
           for (int d = 1; d <= 31; ++d) {
             out.push_back(std::string(y) + "01" + (d < 10 ? "0" : "") + std::to_string(d) +
                           "T090000");
           }
         }
         return out;
       }()},
      {"weekly, 10 times", "19970902T090000", "FREQ=WEEKLY;COUNT=10", 100,
       days("1997",
            {"0902", "0909", "0916", "0923", "0930", "1007", "1014", "1021", "1028", "1104"})},
      {"every other week on Monday, Wednesday and Friday until December 24", "19970901T090000",
       "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000;WKST=SU;BYDAY=MO,WE,FR", 100,
       days("1997", {"0901", "0903", "0905", "0915", "0917", "0919", "0929", "1001", "1003",
                     "1013", "1015", "1017", "1027", "1029", "1031", "1110", "1112", "1114",
                     "1124", "1126", "1128", "1208", "1210", "1212", "1222"})},
      {"week start matters: Monday", "19970805T090000",
       "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO", 100,
       days("1997", {"0805", "0810", "0819", "0824"})},
      {"week start matters: Sunday", "19970805T090000",
       "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU", 100,
       days("1997", {"0805", "0817", "0819", "0831"})},
      {"first Friday, 10 times", "19970905T090000", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR", 100,
       days("1997", {"0905", "1003", "1107", "1205", "19980102", "19980206", "19980306", "19980403",
                     "19980501", "19980605"})},
      {"every other month, first and last Sunday", "19970907T090000",
       "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU", 100,
       days("1997", {"0907", "0928", "1102", "1130", "19980104", "19980125", "19980301", "19980329",
                     "19980503", "19980531"})},
      {"second to last Monday, 6 times", "19970922T090000", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", 100,
       days("1997", {"0922", "1020", "1117", "1222", "19980119", "19980216"})},
      {"third to last day", "19970928T090000", "FREQ=MONTHLY;BYMONTHDAY=-3", 6,
       days("1997", {"0928", "1029", "1128", "1229", "19980129", "19980226"})},
      {"first and last day, 10 times", "19970930T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1",
       100,
       days("1997", {"0930", "1001", "1031", "1101", "1130", "1201", "1231", "19980101", "19980131",
                     "19980201"})},
      {"every 18 months, 10th to 15th, 10 times", "19970910T090000",
       "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15", 100,
       days("1997", {"0910", "0911", "0912", "0913", "0914", "0915", "19990310", "19990311",
                     "19990312", "19990313"})},
      {"June and July, 10 times", "19970610T090000", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7", 100,
       days("", {"19970610", "19970710", "19980610", "19980710", "19990610", "19990710", "20000610",
                 "20000710", "20010610", "20010710"})},
      {"every third year, days 1, 100 and 200, 10 times", "19970101T090000",
       "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200", 100,
       days("", {"19970101", "19970410", "19970719", "20000101", "20000409", "20000718", "20030101",
                 "20030410", "20030719", "20060101"})},
      {"the 20th Monday of the year", "19970519T090000", "FREQ=YEARLY;BYDAY=20MO", 3,
       days("", {"19970519", "19980518", "19990517"})},
      {"Monday of week 20", "19970512T090000", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", 3,
       days("", {"19970512", "19980511", "19990517"})},
      {"every Thursday in March", "19970313T090000", "FREQ=YEARLY;BYMONTH=3;BYDAY=TH", 11,
       days("", {"19970313", "19970320", "19970327", "19980305", "19980312", "19980319", "19980326",
                 "19990304", "19990311", "19990318", "19990325"})},
      {"Friday the 13th", "19980213T090000", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", 5,
       days("", {"19980213", "19980313", "19981113", "19990813", "20001013"})},
      {"first Saturday after the first Sunday", "19970913T090000",
       "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13", 10,
       days("", {"19970913", "19971011", "19971108", "19971213", "19980110", "19980207", "19980307",
                 "19980411", "19980509", "19980613"})},
      {"election day every four years", "19961105T090000",
       "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8", 3,
       days("", {"19961105", "20001107", "20041102"})},
      {"third of Tuesday to Thursday, 3 times", "19970904T090000",
       "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", 100,
       days("1997", {"0904", "1007", "1106"})},
      {"second to last weekday", "19970929T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2",
       7,
       days("",
            {"19970929", "19971030", "19971127", "19971230", "19980129", "19980226", "19980330"})},
      {"every 15 minutes, 6 times",
       "19970902T090000",
       "FREQ=MINUTELY;INTERVAL=15;COUNT=6",
       100,
       {"19970902T090000", "19970902T091500", "19970902T093000", "19970902T094500",
        "19970902T100000", "19970902T101500"}},
      {"every hour and a half, 4 times",
       "19970902T090000",
       "FREQ=MINUTELY;INTERVAL=90;COUNT=4",
       100,
       {"19970902T090000", "19970902T103000", "19970902T120000", "19970902T133000"}},
      {"every 3 hours until 17:00",
       "19970902T090000",
       "FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T170000",
       100,
       {"19970902T090000", "19970902T120000", "19970902T150000"}},
      {"every 20 minutes from 9 to 16:40, by the day",
       "19970902T090000",
       "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40",
       4,
       {"19970902T090000", "19970902T092000", "19970902T094000", "19970902T100000"}},
      {"every 20 minutes from 9 to 16:40, by the minute",
       "19970902T162000",
       "FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16",
       4,
       {"19970902T162000", "19970902T164000", "19970903T090000", "19970903T092000"}},
      {"invalid dates are skipped", "20070115T090000", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5", 100,
       days("2007", {"0115", "0130", "0215", "0315", "0330"})},
      {"the 29th of February of leap years",
       "20000229",
       "FREQ=YEARLY",
       3,
       {"20000229", "20040229", "20080229"}},
      {"all-day series with an hourly rule gives its days",
       "20240101",
       "FREQ=HOURLY;COUNT=3",
       100,
       {"20240101", "20240102", "20240103"}},
      {"seconds on a grid across minutes",
       "20240101T000050",
       "FREQ=SECONDLY;INTERVAL=7;COUNT=4",
       100,
       {"20240101T000050", "20240101T000057", "20240101T000104", "20240101T000111"}},
  };
  for (const Example& e : examples) {
    // Names the row in a failure message, since the rows share a single EXPECT.
    SCOPED_TRACE(e.name);
    EXPECT_EQ(occurrences(e.start, e.rule, e.limit), e.expected);
  }
}

TEST(RecurrenceRuleTest, ReadsRulesAndRefusesMalformedOnes) {
  // Keys and values are in lower or mixed case, one weekday has an explicit plus sign, and x-other
  // is a part the parser must pass over without refusing the rule. The null error pointer shows
  // that a caller need not ask for the reason.
  std::optional<RecurrenceRule> r = parseRecurrenceRule(
      "freq=monthly;interval=2;count=7;byday=-1fr,+2MO,TU;bymonthday=-3,1;wkst=su;x-other=1",
      nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->frequency, Frequency::monthly);
  EXPECT_EQ(r->interval, 2);
  EXPECT_EQ(r->count, 7);
  // Each pair is a weekday, counted from Monday as 0, and its ordinal. So "-1fr" is {4, -1},
  // "+2MO" is {0, 2}, and a plain "TU" has ordinal 0, meaning no particular one. The order of the
  // text is kept.
  EXPECT_EQ(r->byDay, (std::vector<WeekdayNumber>{{4, -1}, {0, 2}, {1, 0}}));
  EXPECT_EQ(r->byMonthDay, (std::vector<int>{-3, 1}));
  // Sunday is 6 in the same count from Monday.
  EXPECT_EQ(r->weekStart, 6);
  // Covers a missing or unknown FREQ, values just outside their range (hour 24, month 13, day 0,
  // interval 0), an empty list, a part without "=", and a count too large for 64 bits.
  for (const char* bad :
       {"", "COUNT=3", "FREQ=FORTNIGHTLY", "FREQ=DAILY;INTERVAL=0", "FREQ=DAILY;COUNT=-1",
        "FREQ=DAILY;BYHOUR=24", "FREQ=DAILY;BYMONTH=13", "FREQ=DAILY;BYMONTHDAY=0",
        "FREQ=DAILY;BYDAY=XX", "FREQ=DAILY;BYDAY=0MO", "FREQ=DAILY;UNTIL=tomorrow",
        "FREQ=DAILY;BYSETPOS=", "FREQ=DAILY;COUNT", "FREQ=DAILY;COUNT=99999999999999999999"}) {
    SCOPED_TRACE(bad);
    // A new string for each rule, so that a message left by the previous one cannot satisfy the
    // check below.
    std::string error;
    EXPECT_FALSE(parseRecurrenceRule(bad, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(RecurrenceRuleTest, TellsRulesThatNeverOccur) {
  struct Case {
    const char* rule;
    bool occurs;
  };
  // The true rows are rare rather than impossible. A fifth Friday in February needs 29 days
  // beginning on a Friday, as in 2008 and again in 2036. The false rows ask for what no calendar
  // holds: day 366 is 31 December and so never in January, and a 30th day from the end does not
  // exist in February. BYSECOND=60 must still parse, yet yields nothing.
  const Case cases[] = {
      {"FREQ=MINUTELY;BYMONTHDAY=30;BYMONTH=2", false},
      {"FREQ=DAILY;BYMONTHDAY=31;BYMONTH=4,6,9,11", false},
      {"FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=-30", false},
      {"FREQ=YEARLY;BYYEARDAY=366;BYMONTH=1", false},
      {"FREQ=MONTHLY;BYDAY=5FR;BYMONTH=2", true},  // February of some leap years
      {"FREQ=MONTHLY;BYDAY=6MO", false},
      {"FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH", true},
      {"FREQ=SECONDLY;BYSECOND=60", false},
      {"FREQ=MINUTELY;BYMONTHDAY=29;BYMONTH=2", true},
      {"FREQ=WEEKLY", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The start is passed along with the rule because it fills in parts the rule leaves out, as
    // the last check of this test shows.
    EXPECT_EQ(canEverOccur(*parseRecurrenceRule(c.rule, nullptr), wall("20250101T000000")),
              c.occurs);
  }
  // A monthly rule takes its day from the start: the 31st never comes in June.
  EXPECT_FALSE(canEverOccur(*parseRecurrenceRule("FREQ=YEARLY;BYMONTH=6", nullptr),
                            wall("20250131T090000")));
}

// What walking one rule over a span examined and gave.
struct Walk {
  WalkEnd end = WalkEnd::complete;
  size_t given = 0;
  int64_t clockReads = 0;
};

// The limits are taken by value, so replacing their clock function here leaves the caller's object
// as it was. UNTIL is passed as empty, so this helper suits only rules without one.
Walk walk(const std::string& start, const std::string& rule, const std::string& from,
          const std::string& to, WalkLimits limits = {}) {
  Walk out;
  // The caller's function must be copied out before the member is replaced; the wrapper would
  // otherwise call itself.
  std::function<bool()> outOfTime = limits.outOfTime;
  limits.outOfTime = [&] {
    ++out.clockReads;
    // An empty std::function throws when called, so it is tested first. Without a clock from the
    // caller the walk is told that time remains.
    return outOfTime && outOfTime();
  };
  out.end =
      walkOccurrences(*parseRecurrenceRule(rule, nullptr), wall(start), std::nullopt,
                      wallSecondsOf(wall(from)), wallSecondsOf(wall(to)), limits, [&](WallSeconds) {
                        ++out.given;
                        return true;
                      });
  return out;
}

TEST(RecurrenceRuleTest, WalksStartNearTheSpanNotAtTheSeriesStart) {
  // Forty years of seconds lie before the span; only the span is examined.
  WalkLimits small;
  // Forty years hold over 1.2 billion seconds, so a walk from the series' start would run out of
  // 20,000 steps long before the span.
  small.maxSteps = 20000;
  Walk w = walk("19900101T000000", "FREQ=SECONDLY", "20300101T000000", "20300101T010000", small);
  EXPECT_EQ(w.end, WalkEnd::complete);
  // Both ends of the span count: an hour has 3,600 seconds, and 01:00:00 itself makes 3,601.
  EXPECT_EQ(w.given, 3601u);
  // The same for a rule that never occurs: no walk to the end of time.
  w = walk("19900101T000000", "FREQ=MINUTELY;BYMONTHDAY=30;BYMONTH=2", "20300101T000000",
           "20300108T000000", small);
  EXPECT_EQ(w.end, WalkEnd::complete);
  EXPECT_EQ(w.given, 0u);
  // With COUNT the earlier occurrences count, in whole days where they can.
  w = walk("19900101T000000", "FREQ=DAILY;BYHOUR=1,2,3;COUNT=40000", "20000101T000000",
           "20000102T000000", small);
  EXPECT_EQ(w.end, WalkEnd::complete);
  // The ten years before the span hold 3,652 days with 3 occurrences each, 10,956 in all, so the
  // COUNT of 40,000 is not used up. The span ends at midnight, before 01:00 on 2 January, which
  // leaves the three of 1 January.
  EXPECT_EQ(w.given, 3u);
}

TEST(RecurrenceRuleTest, LimitsEndWalksAndSayWhy) {
  WalkLimits fewOccurrences;
  // The week asked for holds more than 600,000 seconds, so the walk can only end at this limit,
  // with exactly 100 given.
  fewOccurrences.maxOccurrences = 100;
  Walk w = walk("20250101T000000", "FREQ=SECONDLY", "20250601T000000", "20250608T000000",
                fewOccurrences);
  EXPECT_EQ(w.end, WalkEnd::occurrences);
  EXPECT_EQ(w.given, 100u);

  // COUNT far beyond what the steps allow, walked from the series' start.
  WalkLimits fewSteps;
  // The 151 days from January to June hold 151 times 3,600, or 543,600, occurrences that COUNT
  // must take into account. The steps run out among them, so the span is not reached and nothing
  // is given.
  fewSteps.maxSteps = 50000;
  w = walk("20250101T000000", "FREQ=SECONDLY;BYHOUR=3;COUNT=2000000000", "20250601T000000",
           "20250608T000000", fewSteps);
  EXPECT_EQ(w.end, WalkEnd::steps);
  EXPECT_EQ(w.given, 0u);

  // The clock is asked as the walk goes; once it says so, the walk ends.
  int64_t reads = 0;
  WalkLimits timed;
  // Says that time is up at the third look and at any later one. The walk helper wraps this
  // function, so the count here is of the looks the walk itself takes.
  timed.outOfTime = [&] { return ++reads >= 3; };
  w = walk("20250101T000000", "FREQ=SECONDLY;BYMINUTE=0", "20250601T000000", "20260601T000000",
           timed);
  EXPECT_EQ(w.end, WalkEnd::time);
  // Exactly three looks: the walk must stop at the first refusal and not ask again. What it gave
  // before that still counts.
  EXPECT_EQ(reads, 3);
  EXPECT_GT(w.given, 0u);
}

}  // namespace
}  // namespace pavisk::calendar_detail
