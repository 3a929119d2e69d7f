// A message has at most one date, built from every date word in it wherever
// they stand: a day and a clock time with the thing between them make one
// date, and every word that went into it leaves the title, and no others.
// Read as the capture road reads a message (the rule parser's title and its
// date phrase, resolved where it was found) and as the resolver reads the
// whole text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/capture/date_resolver.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/capture/vocabulary.hpp"
#include "support/calendar.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::utcTime;

// Tuesday 15 December 2026, 22:00 UTC, and three moments of the weekend after
// it; the calendar is UTC's.
const Date kTuesdayTenPmUtc = utcTime(2026, 12, 15, 22, 0);
const Date kSaturdayNineAmUtc = utcTime(2026, 12, 19, 9, 0);
const Date kSaturdayThreePmUtc = utcTime(2026, 12, 19, 15, 0);
const Date kSundayThreePmUtc = utcTime(2026, 12, 20, 15, 0);
// Tuesday 15 December 2026, 10:20 UTC: the morning of the same Tuesday.
const Date kTuesdayTwentyPastTenUtc = utcTime(2026, 12, 15, 10, 20);

// The date as the rows write it: "yyyy-MM-dd HH:mm" with a time,
// "yyyy-MM-dd" without one, "(none)" for no date.
std::string oneDateText(const std::optional<ResolvedDate>& date) {
  if (!date)
    return "(none)";
  const DateComponents c = Calendar::utc().components(date->start);
  char buf[48];
  if (date->hasTime)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

struct OneDateRow {
  const char* text;
  Date now;
  const char* when;
  // The title the capture road gives the message; nullptr for a phrase that
  // follows a command's words ("move 1 …"), which is resolved whole.
  const char* title;
};

void expectOneDate(const OneDateRow& row) {
  SCOPED_TRACE(row.text);
  const Calendar calendar = Calendar::utc();
  if (!row.title) {
    EXPECT_EQ(oneDateText(DateResolver::resolve(row.text, row.now, calendar)), row.when);
    return;
  }
  const CaptureGuess guess = RuleParser::parse(row.text, row.now, calendar);
  EXPECT_EQ(guess.title, row.title);
  EXPECT_EQ(oneDateText(ResolvedCapture::dateOf(guess, row.now, calendar)), row.when);
  EXPECT_EQ(oneDateText(DateResolver::find(row.text, row.now, calendar)), row.when);
}

// The messages the day and the time of which stood apart, or were split by
// a comma, a possessive or a short weekday, as they were reported.
const OneDateRow kReportedRows[] = {
    {"7pm pilates thursday", kTuesdayTenPmUtc, "2026-12-17 19:00", "Pilates"},
    {"9:30 dentist friday", kTuesdayTenPmUtc, "2026-12-18 09:30", "Dentist"},
    {"at 4pm dentist on the 22nd", kTuesdayTenPmUtc, "2026-12-22 16:00", "Dentist"},
    {"8:15 train tomorrow", kTuesdayTenPmUtc, "2026-12-16 08:15", "Train"},
    {"thursday pick up the kids at 3:30", kTuesdayTenPmUtc, "2026-12-17 15:30", "Pick up the kids"},
    {"tomorrow call mum at 6", kTuesdayTenPmUtc, "2026-12-16 18:00", "Call mum"},
    {"on the 22nd dentist at 4pm", kTuesdayTenPmUtc, "2026-12-22 16:00", "Dentist"},
    {"submit the report next monday by 5pm", kTuesdayTenPmUtc, "2026-12-21 17:00",
     "Submit the report"},
    {"feed baby tonight at 2", kTuesdayTenPmUtc, "2026-12-16 02:00", "Feed baby"},
    {"party friday night at 1", kTuesdayTenPmUtc, "2026-12-19 01:00", "Party"},
    // Today's 8 pm has passed and no day was named: tomorrow's.
    {"quiz at 8, in the evening", kTuesdayTenPmUtc, "2026-12-16 20:00", "Quiz"},
    {"tomorrow at 8 evening call Lee", kTuesdayTenPmUtc, "2026-12-16 20:00", "Call Lee"},
    {"concert saturday, 8 in the evening", kTuesdayTenPmUtc, "2026-12-19 20:00", "Concert"},
    // "move 1 sunday 7 in the evening"
    {"sunday 7 in the evening", kTuesdayTenPmUtc, "2026-12-20 19:00", nullptr},
    {"drinks tomorrow, evening at 8", kTuesdayTenPmUtc, "2026-12-16 20:00", "Drinks"},
    {"tomorrow's standup at 9", kTuesdayTenPmUtc, "2026-12-16 09:00", "Standup"},
    {"physio weds 3pm", kTuesdayTenPmUtc, "2026-12-16 15:00", "Physio"},
    {"sun cream and hat", kTuesdayTenPmUtc, "(none)", "Sun cream and hat"},
    {"sat nav update", kTuesdayTenPmUtc, "(none)", "Sat nav update"},
    // During a weekend "this weekend" is that weekend: its Sunday once
    // Saturday's 10:00 has passed, and on the Sunday after its 10:00 the
    // day itself.
    {"this weekend", kSaturdayThreePmUtc, "2026-12-20 10:00", ""},
    {"this weekend", kSundayThreePmUtc, "2026-12-20", ""},
    {"water the fern in 1 min, remind me", kTuesdayTenPmUtc, "2026-12-15 22:01",
     "Water the fern, remind me"},
};

// The same forms in other words, written before the reader was changed and
// kept out of its tuning: run only once it was done (all 23 passed on that
// first run).
const OneDateRow kHeldOutRows[] = {
    {"10:30 haircut saturday", kTuesdayTenPmUtc, "2026-12-19 10:30", "Haircut"},
    {"5pm yoga monday", kTuesdayTenPmUtc, "2026-12-21 17:00", "Yoga"},
    {"at 11am vet appointment on the 28th", kTuesdayTenPmUtc, "2026-12-28 11:00",
     "Vet appointment"},
    {"9am flight tomorrow", kTuesdayTenPmUtc, "2026-12-16 09:00", "Flight"},
    {"friday collect the dry cleaning at 4:30", kTuesdayTenPmUtc, "2026-12-18 16:30",
     "Collect the dry cleaning"},
    {"tomorrow ring grandma at 7", kTuesdayTenPmUtc, "2026-12-16 19:00", "Ring grandma"},
    {"on the 30th renew insurance at 10am", kTuesdayTenPmUtc, "2026-12-30 10:00",
     "Renew insurance"},
    {"send the invoice next thursday by 3pm", kTuesdayTenPmUtc, "2026-12-24 15:00",
     "Send the invoice"},
    {"take the meds tonight at 3", kTuesdayTenPmUtc, "2026-12-16 03:00", "Take the meds"},
    {"gig saturday night at 12", kTuesdayTenPmUtc, "2026-12-20 00:00", "Gig"},
    {"call dad at 7, in the evening", kTuesdayTenPmUtc, "2026-12-16 19:00", "Call dad"},
    {"wednesday at 9 evening book club", kTuesdayTenPmUtc, "2026-12-16 21:00", "Book club"},
    {"recital sunday, 6 in the evening", kTuesdayTenPmUtc, "2026-12-20 18:00", "Recital"},
    {"dinner friday, evening at 7", kTuesdayTenPmUtc, "2026-12-18 19:00", "Dinner"},
    {"friday's review at 11am", kTuesdayTenPmUtc, "2026-12-18 11:00", "Review"},
    {"haircut thurs 2pm", kTuesdayTenPmUtc, "2026-12-17 14:00", "Haircut"},
    {"sun lounger delivery", kTuesdayTenPmUtc, "(none)", "Sun lounger delivery"},
    {"pay the gardener sat", kTuesdayTenPmUtc, "2026-12-19", "Pay the gardener"},
    {"dentist the 23rd, bring x-rays, at 2:15", kTuesdayTenPmUtc, "2026-12-23 14:15",
     "Dentist, bring x-rays"},
    {"clean the garage this weekend", kSaturdayNineAmUtc, "2026-12-19 10:00", "Clean the garage"},
    // Two days: the first is kept and the other stays a word of the title.
    {"call mom tomorrow or friday", kTuesdayTenPmUtc, "2026-12-16", "Call mom or friday"},
    {"monday's budget meeting at 10", kTuesdayTenPmUtc, "2026-12-21 10:00", "Budget meeting"},
    {"bins out at 2 at night", kTuesdayTenPmUtc, "2026-12-16 02:00", "Bins out"},
};

// A word whose form marks it as a date ("at noon", "by eod", "at
// midnight", "in the morning", "at night") joins the message's date from
// afar as a day or a clock time does; a bare word that may be an ordinary
// word ("noon", "morning", "weekend") only beside it. As they were reported,
// with the same words standing together.
const OneDateRow kMarkedWordRows[] = {
    {"tomorrow call mum at noon", kTuesdayTenPmUtc, "2026-12-16 12:00", "Call mum"},
    {"friday lunch with sam at noon", kTuesdayTenPmUtc, "2026-12-18 12:00", "Lunch with sam"},
    {"at noon lunch with sam friday", kTuesdayTenPmUtc, "2026-12-18 12:00", "Lunch with sam"},
    {"friday deploy at midnight", kTuesdayTenPmUtc, "2026-12-18 23:59", "Deploy"},
    {"deploy friday at midnight", kTuesdayTenPmUtc, "2026-12-18 23:59", "Deploy"},
    {"tomorrow finish report by eod", kTuesdayTenPmUtc, "2026-12-16 17:00", "Finish report"},
    {"finish report tomorrow by eod", kTuesdayTenPmUtc, "2026-12-16 17:00", "Finish report"},
    {"tomorrow call mum in the morning", kTuesdayTenPmUtc, "2026-12-16 09:00", "Call mum"},
    {"call mum tomorrow in the morning", kTuesdayTenPmUtc, "2026-12-16 09:00", "Call mum"},
    {"friday gym in the evening", kTuesdayTenPmUtc, "2026-12-18 18:00", "Gym"},
    {"gym friday in the evening", kTuesdayTenPmUtc, "2026-12-18 18:00", "Gym"},
    {"in the evening call mum tomorrow", kTuesdayTenPmUtc, "2026-12-16 18:00", "Call mum"},
    {"call mum in the evening tomorrow", kTuesdayTenPmUtc, "2026-12-16 18:00", "Call mum"},
    // The part agrees with the hour and gives it its half.
    {"tomorrow at 7 call mum in the evening", kTuesdayTenPmUtc, "2026-12-16 19:00", "Call mum"},
    // Bare words that may name the thing stay in the title.
    {"morning run tomorrow", kTuesdayTenPmUtc, "2026-12-16", "Morning run"},
    {"noon lunch friday", kTuesdayTenPmUtc, "2026-12-18", "Noon lunch"},
    {"eod report friday", kTuesdayTenPmUtc, "2026-12-18", "Eod report"},
    {"book the weekend getaway by friday", kTuesdayTenPmUtc, "2026-12-18",
     "Book the weekend getaway"},
    {"call mum tomorrow or friday", kTuesdayTenPmUtc, "2026-12-16", "Call mum or friday"},
};

// The same forms in other words, written before the reader was changed and
// kept out of its tuning: run only once it was done (all 23 passed on that
// first run, as did the 19 rows above).
const OneDateRow kMarkedWordHeldOutRows[] = {
    {"thursday water the plants at noon", kTuesdayTenPmUtc, "2026-12-17 12:00", "Water the plants"},
    {"at noon team lunch on the 22nd", kTuesdayTenPmUtc, "2026-12-22 12:00", "Team lunch"},
    {"saturday lock the shed at midnight", kTuesdayTenPmUtc, "2026-12-19 23:59", "Lock the shed"},
    {"next monday send the slides by eod", kTuesdayTenPmUtc, "2026-12-21 17:00", "Send the slides"},
    {"by eod file the expenses friday", kTuesdayTenPmUtc, "2026-12-18 17:00", "File the expenses"},
    {"at midnight renew the domain tomorrow", kTuesdayTenPmUtc, "2026-12-16 23:59",
     "Renew the domain"},
    {"tomorrow walk the dog in the evening", kTuesdayTenPmUtc, "2026-12-16 18:00", "Walk the dog"},
    {"in the morning ring the bank friday", kTuesdayTenPmUtc, "2026-12-18 09:00", "Ring the bank"},
    {"sunday take the bins out at night", kTuesdayTenPmUtc, "2026-12-20 20:00",
     "Take the bins out"},
    // A bare hour takes the half of the part read apart from it; a time
    // with its own half is joined by a part that agrees with it only.
    {"friday at 8 dinner with Jo in the evening", kTuesdayTenPmUtc, "2026-12-18 20:00",
     "Dinner with Jo"},
    {"tomorrow at 7pm call dad in the evening", kTuesdayTenPmUtc, "2026-12-16 19:00", "Call dad"},
    {"tomorrow at 7am call dad in the evening", kTuesdayTenPmUtc, "2026-12-16 07:00",
     "Call dad in the evening"},
    {"at 2 feed the cat at night", kTuesdayTenPmUtc, "2026-12-16 02:00", "Feed the cat"},
    // Today's 21:30 has passed and no day was named: tomorrow's.
    {"at 9:30 stretch in the evening", kTuesdayTenPmUtc, "2026-12-16 21:30", "Stretch"},
    {"in the afternoon pick up the cake thursday at 3", kTuesdayTenPmUtc, "2026-12-17 15:00",
     "Pick up the cake"},
    {"this afternoon call the vet at 4", kSaturdayNineAmUtc, "2026-12-19 16:00", "Call the vet"},
    {"this weekend paint the fence at 3", kTuesdayTenPmUtc, "2026-12-19 15:00", "Paint the fence"},
    // Bare words stay words; a second time or part stays in the title.
    {"midnight snack run friday", kTuesdayTenPmUtc, "2026-12-18", "Midnight snack run"},
    {"evening class monday", kTuesdayTenPmUtc, "2026-12-21", "Evening class"},
    {"weekend plans tomorrow at 5pm", kTuesdayTenPmUtc, "2026-12-16 17:00", "Weekend plans"},
    {"at 3 gym sat", kTuesdayTenPmUtc, "2026-12-16 15:00", "Gym sat"},
    {"tomorrow lunch at noon or at 1", kTuesdayTenPmUtc, "2026-12-16 12:00", "Lunch or at 1"},
    {"friday gym in the morning, then yoga in the evening", kTuesdayTenPmUtc, "2026-12-18 09:00",
     "Gym, then yoga in the evening"},
};

// The marked forms in other orders: a time said with "at", "by" or "@"
// before the thing and its day after it, a part of the day said with "in
// the" before its day, "tonight" and "at night" with the small hours, and a
// part that does not agree with the half a clock time says, whichever
// comes first: the first stays the date and the other stays in the title.
const OneDateRow kMarkedWordOrderRows[] = {
    {"by eod send the invoice tomorrow", kTuesdayTenPmUtc, "2026-12-16 17:00", "Send the invoice"},
    {"at midnight deploy on the 22nd", kTuesdayTenPmUtc, "2026-12-22 23:59", "Deploy"},
    {"@ noon team lunch next monday", kTuesdayTenPmUtc, "2026-12-21 12:00", "Team lunch"},
    {"at noon, lunch with sam, friday", kTuesdayTenPmUtc, "2026-12-18 12:00", "Lunch with sam"},
    {"in the afternoon walk the dog tomorrow at 3", kTuesdayTenPmUtc, "2026-12-16 15:00",
     "Walk the dog"},
    {"in the evening dinner with Ana on the 22nd", kTuesdayTenPmUtc, "2026-12-22 18:00",
     "Dinner with Ana"},
    {"in the morning, call the bank, friday", kTuesdayTenPmUtc, "2026-12-18 09:00",
     "Call the bank"},
    {"in the evening call mum at 8 tomorrow", kTuesdayTenPmUtc, "2026-12-16 20:00", "Call mum"},
    {"at 4 dentist next monday in the afternoon", kTuesdayTenPmUtc, "2026-12-21 16:00", "Dentist"},
    {"at 2 feed the baby tonight", kTuesdayTenPmUtc, "2026-12-16 02:00", "Feed the baby"},
    {"at 1 party friday at night", kTuesdayTenPmUtc, "2026-12-19 01:00", "Party"},
    {"friday at night party at 1", kTuesdayTenPmUtc, "2026-12-19 01:00", "Party"},
    {"at night take meds at 2 thursday", kTuesdayTenPmUtc, "2026-12-18 02:00", "Take meds"},
    {"take meds at 12 at night", kTuesdayTenPmUtc, "2026-12-16 00:00", "Take meds"},
    {"at 1 call mum tomorrow at night", kTuesdayTenPmUtc, "2026-12-17 01:00", "Call mum"},
    {"at 11 at night watch the match saturday", kTuesdayTenPmUtc, "2026-12-19 23:00",
     "Watch the match"},
    {"at 7am call mum in the evening", kTuesdayTenPmUtc, "2026-12-16 07:00",
     "Call mum in the evening"},
    {"in the evening call mum at 7am", kTuesdayTenPmUtc, "2026-12-16 18:00", "Call mum at 7am"},
    {"at night read at 1pm", kTuesdayTenPmUtc, "2026-12-16 20:00", "Read at 1pm"},
};

TEST(OneDate, TheReportedMessages) {
  for (const OneDateRow& row : kReportedRows)
    expectOneDate(row);
}

TEST(OneDateHeldOut, TheSameFormsInOtherWords) {
  for (const OneDateRow& row : kHeldOutRows)
    expectOneDate(row);
}

TEST(OneDate, MarkedDateWordsJoinFromAfar) {
  for (const OneDateRow& row : kMarkedWordRows)
    expectOneDate(row);
}

TEST(OneDate, MarkedDateWordsInEveryOrder) {
  for (const OneDateRow& row : kMarkedWordOrderRows)
    expectOneDate(row);
}

TEST(OneDateHeldOut, MarkedDateWordsInOtherWords) {
  for (const OneDateRow& row : kMarkedWordHeldOutRows)
    expectOneDate(row);
}

// The things the generated messages are about, and their titles.
struct OneDateThing {
  const char* words;
  const char* title;
};
const OneDateThing kOneDateThings[] = {
    {"pilates", "Pilates"},
    {"call mum", "Call mum"},
    {"pick up the kids", "Pick up the kids"},
    {"water the plants", "Water the plants"},
    {"renew passport", "Renew passport"},
    {"team lunch with Ana", "Team lunch with Ana"},
};

// Messages as people vary them: a thing, a day and a clock time in every
// order, with or without commas between them, a day with "'s" before the
// thing, each read as the capture road reads it. The date and the title are
// worked out here from the parts the message was made of, not by reading
// it. Tuesday 15 December 2026, 22:00 UTC.
TEST(OneDateGenerated, ADayAndATimeInEveryOrderMakeOneDate) {
  struct Day {
    const char* words;
    const char* date;  // "yyyy-MM-dd"
    bool possessive;   // reads as "<day>'s"
  };
  const Day days[] = {
      {"thursday", "2026-12-17", true},     {"tomorrow", "2026-12-16", true},
      {"on the 22nd", "2026-12-22", false}, {"next monday", "2026-12-21", false},
      {"friday", "2026-12-18", true},       {"Dec 30", "2026-12-30", false},
  };
  struct Time {
    const char* words;
    const char* time;  // "HH:mm"
  };
  // Clock times, also words that stand for one said after "at" or "by".
  const Time times[] = {
      {"7pm", "19:00"},     {"at 4pm", "16:00"},           {"at 6", "18:00"},
      {"9:30", "09:30"},    {"by 5pm", "17:00"},           {"at 8 in the evening", "20:00"},
      {"@ 11am", "11:00"},  {"8 in the evening", "20:00"}, {"at 7:45am", "07:45"},
      {"at noon", "12:00"}, {"at midnight", "23:59"},      {"by eod", "17:00"},
  };
  // The orders of (t)hing, (d)ay and t(i)me.
  const char* const orders[] = {"tdi", "tid", "dti", "dit", "itd", "idt"};

  std::mt19937 random(20261215);
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const Calendar calendar = Calendar::utc();
  int read = 0;
  for (int k = 0; k < 600; ++k) {
    const OneDateThing& thing = kOneDateThings[pick(std::size(kOneDateThings))];
    const Day& day = days[pick(std::size(days))];
    const Time& time = times[pick(std::size(times))];
    const std::string order = orders[pick(std::size(orders))];
    // What stands between the parts: a blank or a comma.
    const std::string between[2] = {pick(3) == 0 ? ", " : " ", pick(3) == 0 ? ", " : " "};
    std::string message;
    for (std::size_t at = 0; at < order.size(); ++at) {
      if (at > 0)
        message += between[at - 1];
      if (order[at] == 't') {
        message += thing.words;
      } else if (order[at] == 'i') {
        message += time.words;
      } else {
        message += day.words;
        // "<day>'s" right before the thing.
        if (day.possessive && at + 1 < order.size() && order[at + 1] == 't' && between[at] == " " &&
            pick(2) == 0) {
          message += "'s";
        }
      }
    }
    SCOPED_TRACE(message);
    const CaptureGuess guess = RuleParser::parse(message, kTuesdayTenPmUtc, calendar);
    const std::string expected = std::string(day.date) + " " + time.time;
    EXPECT_EQ(guess.title, thing.title);
    EXPECT_EQ(oneDateText(ResolvedCapture::dateOf(guess, kTuesdayTenPmUtc, calendar)), expected);
    EXPECT_EQ(oneDateText(DateResolver::find(message, kTuesdayTenPmUtc, calendar)), expected);
    // The phrase the guess keeps, read alone, is the same date.
    ASSERT_TRUE(guess.whenPhrase);
    EXPECT_EQ(oneDateText(DateResolver::resolve(*guess.whenPhrase, kTuesdayTenPmUtc, calendar)),
              expected);
    ++read;
  }
  EXPECT_EQ(read, 600);
}

// A thing and a part of the day said with "in the", "this" or "at"
// ("in the morning", "this afternoon", "at night"), with a day, a clock time
// or both, in every order, with or without commas between them: each is read
// as the capture road reads it. The date and the title are worked out here
// from the parts: a clock time without its half takes the part's, "at
// night" puts an hour before 6 in the small hours after the day, and a
// time with no day named that has passed is tomorrow's. Tuesday 15 December
// 2026, 22:00 UTC.
TEST(OneDateGenerated, APartOfTheDayJoinsItsDayAndTimeInEveryOrder) {
  struct Day {
    const char* words;
    int day;  // of December 2026
  };
  const Day days[] = {
      {"thursday", 17},    {"tomorrow", 16}, {"on the 22nd", 22},
      {"next monday", 21}, {"friday", 18},   {"Dec 30", 30},
  };
  struct Clock {
    const char* words;
    int hour;  // in the part's half of the day, 0-23
    int minute;
  };
  struct Part {
    const char* words;
    int hour;         // without a clock time
    bool namesToday;  // "this afternoon": a day of its own
    bool night;       // "at night": an hour before 6 is after midnight
    std::vector<Clock> clocks;
  };
  // Each part with bare hours, which take its half, and times that say
  // their own half in it.
  const Part parts[] = {
      {"in the morning",
       9,
       false,
       false,
       {{"at 7", 7, 0}, {"at 9:30", 9, 30}, {"at 6:45am", 6, 45}}},
      {"in the afternoon",
       14,
       false,
       false,
       {{"at 2", 14, 0}, {"at 4:15", 16, 15}, {"at noon", 12, 0}}},
      {"this afternoon", 14, true, false, {{"at 3", 15, 0}, {"at 4pm", 16, 0}}},
      {"in the evening",
       18,
       false,
       false,
       {{"at 8", 20, 0}, {"at 7:30", 19, 30}, {"@ 9", 21, 0}, {"at 7pm", 19, 0}}},
      {"this evening", 18, true, false, {{"at 9", 21, 0}, {"at 6:30pm", 18, 30}}},
      {"at night",
       20,
       false,
       true,
       {{"at 11", 23, 0},
        {"at 2", 2, 0},
        {"at 10:30pm", 22, 30},
        {"at midnight", 23, 59},
        {"at 1am", 1, 0}}},
  };

  std::mt19937 random(20261216);
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const Calendar calendar = Calendar::utc();
  int read = 0;
  for (int k = 0; k < 600; ++k) {
    const OneDateThing& thing = kOneDateThings[pick(std::size(kOneDateThings))];
    const Part& part = parts[pick(std::size(parts))];
    const Day& day = days[pick(std::size(days))];
    const Clock& clock = part.clocks[pick(part.clocks.size())];
    // A day, a clock time or both with the part; a part that names today
    // takes no other day.
    std::size_t with = pick(3);
    if (part.namesToday)
      with = 1;
    const bool hasDay = with != 1;
    const bool hasClock = with != 0;
    std::string order = "pt";
    if (hasDay)
      order += 'd';
    if (hasClock)
      order += 'i';
    std::sort(order.begin(), order.end());
    for (std::size_t turns = pick(24); turns > 0; --turns)
      std::next_permutation(order.begin(), order.end());
    std::string message;
    for (std::size_t at = 0; at < order.size(); ++at) {
      if (at > 0)
        message += pick(3) == 0 ? ", " : " ";
      switch (order[at]) {
        case 't':
          message += thing.words;
          break;
        case 'd':
          message += day.words;
          break;
        case 'i':
          message += clock.words;
          break;
        default:
          message += part.words;
          break;
      }
    }

    // The date from the parts.
    int dayOfMonth = hasDay ? day.day : 15;
    const int hour = hasClock ? clock.hour : part.hour;
    const int minute = hasClock ? clock.minute : 0;
    if (part.night && hour < 6)
      ++dayOfMonth;
    Date expected = utcTime(2026, 12, dayOfMonth, hour, minute);
    if (!hasDay && !part.namesToday && expected < kTuesdayTenPmUtc)
      expected = utcTime(2026, 12, dayOfMonth + 1, hour, minute);
    const std::string when = oneDateText(ResolvedDate{expected, std::nullopt, true, ""});

    SCOPED_TRACE(message);
    const CaptureGuess guess = RuleParser::parse(message, kTuesdayTenPmUtc, calendar);
    EXPECT_EQ(guess.title, thing.title);
    EXPECT_EQ(oneDateText(ResolvedCapture::dateOf(guess, kTuesdayTenPmUtc, calendar)), when);
    EXPECT_EQ(oneDateText(DateResolver::find(message, kTuesdayTenPmUtc, calendar)), when);
    // The phrase the guess keeps, read alone, is the same date.
    ASSERT_TRUE(guess.whenPhrase);
    EXPECT_EQ(oneDateText(DateResolver::resolve(*guess.whenPhrase, kTuesdayTenPmUtc, calendar)),
              when);
    ++read;
  }
  EXPECT_EQ(read, 600);
}

// The things of the generated messages below, with an ordinal that counts
// the noun after it among them: a word of the title, never a day.
const OneDateThing kOneDateOrdinalThings[] = {
    {"pilates", "Pilates"},
    {"call mum", "Call mum"},
    {"watch the 2nd episode", "Watch the 2nd episode"},
    {"book the 3rd floor room", "Book the 3rd floor room"},
    {"send the 1st draft to Ana", "Send the 1st draft to Ana"},
    {"plan our 10th anniversary", "Plan our 10th anniversary"},
};

// The orders of (t)hing, (d)ay and t(i)me, and what stands between them, in
// a message the generators below make.
std::string oneDateMessage(const std::string& order, const std::string between[2],
                           const std::string& thing, const std::string& day,
                           const std::string& time) {
  std::string message;
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (at > 0)
      message += between[at - 1];
    message += order[at] == 't' ? thing : order[at] == 'i' ? time : day;
  }
  return message;
}

// The other ways people write a day and a time: a day of the month without
// "the", a weekday with its date, a weekday of next week, "in N days" or
// weeks, and clocks written with a full stop, with a thing (among them
// things with an ordinal before a noun it counts) in every order, with or
// without commas between them, each read as the capture road reads it. The
// date and the title are worked out here from the parts the message was
// made of. Tuesday 15 December 2026, 10:20 UTC.
TEST(OneDateGenerated, TheOtherWaysOfWritingADayAndATimeInEveryOrderMakeOneDate) {
  struct Day {
    const char* words;
    const char* date;  // "yyyy-MM-dd"
  };
  const Day days[] = {
      {"on 22nd", "2026-12-22"},
      {"22nd", "2026-12-22"},
      {"mon 21st", "2026-12-21"},
      {"thurs", "2026-12-17"},
      {"friday next week", "2026-12-25"},
      {"next week tuesday", "2026-12-22"},
      {"wednesday of next week", "2026-12-23"},
      // A week after the coming Friday, or Monday.
      {"friday week", "2026-12-25"},
      {"a week on monday", "2026-12-28"},
      {"in 2 days", "2026-12-17"},
      {"in 1 week", "2026-12-22"},
      {"on the 30th", "2026-12-30"},
  };
  struct Time {
    const char* words;
    const char* time;  // "HH:mm"
  };
  const Time times[] = {
      {"9.30pm", "21:30"},   {"at 6.30", "18:30"}, {"7.15am", "07:15"}, {"at 11.45", "11:45"},
      {"at 18.05", "18:05"}, {"7pm", "19:00"},     {"at 9", "09:00"},   {"by 5pm", "17:00"},
  };
  const char* const orders[] = {"tdi", "tid", "dti", "dit", "itd", "idt"};

  std::mt19937 random(20261217);
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const Calendar calendar = Calendar::utc();
  const Date now = kTuesdayTwentyPastTenUtc;
  for (int k = 0; k < 600; ++k) {
    const OneDateThing& thing = kOneDateOrdinalThings[pick(std::size(kOneDateOrdinalThings))];
    const Day& day = days[pick(std::size(days))];
    const Time& time = times[pick(std::size(times))];
    const std::string order = orders[pick(std::size(orders))];
    const std::string between[2] = {pick(3) == 0 ? ", " : " ", pick(3) == 0 ? ", " : " "};
    const std::string message = oneDateMessage(order, between, thing.words, day.words, time.words);
    SCOPED_TRACE(message);
    const CaptureGuess guess = RuleParser::parse(message, now, calendar);
    const std::string expected = std::string(day.date) + " " + time.time;
    EXPECT_EQ(guess.title, thing.title);
    EXPECT_EQ(oneDateText(ResolvedCapture::dateOf(guess, now, calendar)), expected);
    EXPECT_EQ(oneDateText(DateResolver::find(message, now, calendar)), expected);
    ASSERT_TRUE(guess.whenPhrase);
    EXPECT_EQ(oneDateText(DateResolver::resolve(*guess.whenPhrase, now, calendar)), expected);
  }
}

// A bare hour right after its part of the day or after "tonight"
// ("tomorrow morning 7", "friday evening 8", "tonight 10"), with the day
// written in any of the ways above, the thing before the date or after it
// with a comma, and the thing before it with or without one: the hour
// takes the part's half of the day, and "tonight" with an hour from 12 to
// 5 is the small hours after the day. Tuesday 15 December 2026, 10:20 UTC.
TEST(OneDateGenerated, ABareHourAfterItsPartOfTheDayInEveryOrder) {
  struct Day {
    const char* words;
    int day;  // of December 2026
  };
  const Day days[] = {
      {"tomorrow", 16},          {"friday", 18},   {"on 22nd", 22}, {"friday next week", 25},
      {"next week tuesday", 22}, {"mon 21st", 21}, {"thurs", 17},   {"on the 30th", 30},
  };
  struct Part {
    const char* words;
    std::vector<int> hours;  // as typed
    int shift;               // to the 24-hour clock
  };
  const Part parts[] = {
      {"morning", {6, 7, 8, 9, 10, 11}, 0},
      {"afternoon", {1, 2, 3, 4, 5}, 12},
      {"evening", {6, 7, 8, 9, 10, 11}, 12},
      {"night", {7, 9, 11}, 12},
  };
  std::mt19937 random(20261218);
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const Calendar calendar = Calendar::utc();
  const Date now = kTuesdayTwentyPastTenUtc;
  for (int k = 0; k < 600; ++k) {
    const OneDateThing& thing = kOneDateOrdinalThings[pick(std::size(kOneDateOrdinalThings))];
    std::string date;
    Date expected;
    if (pick(5) == 0) {
      // "tonight": 6 to 11 in the evening, 12 to 5 after midnight.
      const int hours[] = {6, 8, 10, 11, 12, 1, 2, 5};
      const int hour = hours[pick(std::size(hours))];
      date = "tonight " + std::to_string(hour);
      expected =
          hour >= 6 ? utcTime(2026, 12, 15, hour + 12, 0) : utcTime(2026, 12, 16, hour % 12, 0);
    } else {
      const Day& day = days[pick(std::size(days))];
      const Part& part = parts[pick(std::size(parts))];
      const int hour = part.hours[pick(part.hours.size())];
      date = std::string(day.words) + " " + part.words + " " + std::to_string(hour);
      expected = utcTime(2026, 12, day.day, hour + part.shift, 0);
    }
    std::string message;
    switch (pick(3)) {
      case 0:
        message = std::string(thing.words) + " " + date;
        break;
      case 1:
        message = std::string(thing.words) + ", " + date;
        break;
      default:
        message = date + ", " + thing.words;
        break;
    }
    const std::string when = oneDateText(ResolvedDate{expected, std::nullopt, true, ""});
    SCOPED_TRACE(message);
    const CaptureGuess guess = RuleParser::parse(message, now, calendar);
    EXPECT_EQ(guess.title, thing.title);
    EXPECT_EQ(oneDateText(ResolvedCapture::dateOf(guess, now, calendar)), when);
    EXPECT_EQ(oneDateText(DateResolver::find(message, now, calendar)), when);
    ASSERT_TRUE(guess.whenPhrase);
    EXPECT_EQ(oneDateText(DateResolver::resolve(*guess.whenPhrase, now, calendar)), when);
  }
}

}  // namespace
}  // namespace pavisk
