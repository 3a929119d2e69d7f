// A message has at most one date, built from every date word in it wherever
// they stand: a day and a clock time with the thing between them make one
// date, and every word that went into it leaves the title, and no others.
// Read as the capture road reads a message (the rule parser's title and its
// date phrase, resolved where it was found) and as the resolver reads the
// whole text.

#include <gtest/gtest.h>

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

TEST(OneDate, TheReportedMessages) {
  for (const OneDateRow& row : kReportedRows)
    expectOneDate(row);
}

TEST(OneDateHeldOut, TheSameFormsInOtherWords) {
  for (const OneDateRow& row : kHeldOutRows)
    expectOneDate(row);
}

// Messages as people vary them: a thing, a day and a clock time in every
// order, with or without commas between them, a day with "'s" before the
// thing, each read as the capture road reads it. The date and the title are
// worked out here from the parts the message was made of, not by reading
// it. Tuesday 15 December 2026, 22:00 UTC.
TEST(OneDateGenerated, ADayAndATimeInEveryOrderMakeOneDate) {
  struct Thing {
    const char* words;
    const char* title;
  };
  const Thing things[] = {
      {"pilates", "Pilates"},
      {"call mum", "Call mum"},
      {"pick up the kids", "Pick up the kids"},
      {"water the plants", "Water the plants"},
      {"renew passport", "Renew passport"},
      {"team lunch with Ana", "Team lunch with Ana"},
  };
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
  const Time times[] = {
      {"7pm", "19:00"},    {"at 4pm", "16:00"},           {"at 6", "18:00"},
      {"9:30", "09:30"},   {"by 5pm", "17:00"},           {"at 8 in the evening", "20:00"},
      {"@ 11am", "11:00"}, {"8 in the evening", "20:00"}, {"at 7:45am", "07:45"},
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
    const Thing& thing = things[pick(std::size(things))];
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

}  // namespace
}  // namespace pavisk
