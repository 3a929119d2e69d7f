// The common ways of writing a day and a time, read as the capture road
// reads a message (the rule parser's title and its date phrase, resolved
// where it was found), as the resolver finds it in the whole text, and as
// an edit or a move reads the phrase alone: an ordinal that is a day of the
// month, with or without "the", and one that counts the noun after it; a
// clock with a full stop; a weekday of next week; "in N days" with a time;
// a bare hour after its part of the day; the short weekdays that are no
// English word. Each row is read at Tuesday 15 December 2026, 10:20 wall
// time, in London and in zones far from it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/capture/date_resolver.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/capture/vocabulary.hpp"
#include "support/calendar.hpp"

namespace pavisk {
namespace {

// The zones each row is read in: London's, and three far from it on either
// side (one a quarter of an hour off the hour, one on summer time in
// December).
const char* const kFormZones[] = {"Europe/London", "Asia/Kathmandu", "America/Chicago",
                                  "Pacific/Auckland"};

// Tuesday 15 December 2026, 10:20 on the calendar's wall clock.
Date tuesdayTwentyPastTen(const Calendar& calendar) {
  return *calendar.date(2026, 12, 15, 10, 20);
}

// The date as the rows write it, on the calendar's wall clock: "yyyy-MM-dd
// HH:mm" with a time, "yyyy-MM-dd" without one, "(none)" for no date.
std::string formDateText(const std::optional<ResolvedDate>& date, const Calendar& calendar) {
  if (!date)
    return "(none)";
  const DateComponents c = calendar.components(date->start);
  char buf[48];
  if (date->hasTime)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

struct DayAndTimeFormRow {
  const char* text;
  const char* when;
  const char* title;
};

// The row in every zone: the capture road's title and date, the resolver's
// date of the whole text, and the date phrase the guess keeps read alone
// (as an edit, a snooze or a move reads it).
void expectForm(const DayAndTimeFormRow& row) {
  for (const char* zone : kFormZones) {
    SCOPED_TRACE(std::string(row.text) + " in " + zone);
    const Calendar calendar = *Calendar::inZone(zone);
    const Date now = tuesdayTwentyPastTen(calendar);
    const CaptureGuess guess = RuleParser::parse(row.text, now, calendar);
    EXPECT_EQ(guess.title, row.title);
    EXPECT_EQ(formDateText(ResolvedCapture::dateOf(guess, now, calendar), calendar), row.when);
    EXPECT_EQ(formDateText(DateResolver::find(row.text, now, calendar), calendar), row.when);
    if (guess.whenPhrase) {
      EXPECT_EQ(formDateText(DateResolver::resolve(*guess.whenPhrase, now, calendar), calendar),
                row.when)
          << *guess.whenPhrase;
    }
  }
}

// The messages as they were reported: each was saved on another day or
// without its time.
const DayAndTimeFormRow kReportedFormRows[] = {
    // An ordinal before the noun it counts is a word of the title.
    {"watch the 2nd episode tonight", "2026-12-15 20:00", "Watch the 2nd episode"},
    {"the 2nd round interview is tomorrow at 3", "2026-12-16 15:00", "The 2nd round interview is"},
    {"book the 3rd floor meeting room", "(none)", "Book the 3rd floor meeting room"},
    {"meet at the 5th floor lobby", "(none)", "Meet at the 5th floor lobby"},
    // A day of the month without "the".
    {"dentist on 22nd at 10", "2026-12-22 10:00", "Dentist"},
    {"Mon 21st dentist at 10am", "2026-12-21 10:00", "Dentist"},
    // A clock with a full stop.
    {"remind me to take the pills at 9.30pm", "2026-12-15 21:30", "Take the pills"},
    {"gym 7.15am tomorrow", "2026-12-16 07:15", "Gym"},
    // A weekday of next week.
    {"book the venue on friday next week at 10", "2026-12-25 10:00", "Book the venue"},
    {"next week tuesday dentist at 3", "2026-12-22 15:00", "Dentist"},
    // "in N days" with a time.
    {"call the bank in 2 days at 9am", "2026-12-17 09:00", "Call the bank"},
    // A bare hour after its part of the day.
    {"gym tomorrow morning 7", "2026-12-16 07:00", "Gym"},
    {"bins out tonight 10", "2026-12-15 22:00", "Bins out"},
    // Short weekdays that are no English word.
    {"thurs dentist 3pm", "2026-12-17 15:00", "Dentist"},
    {"weds: book club 7pm", "2026-12-16 19:00", "Book club"},
    {"mon standup 9am", "2026-12-21 09:00", "Standup"},
};

// The same forms in other words, written before the reader learnt them and
// kept out of its tuning: run only once it was done (all 37 passed on that
// first run, in the four zones).
const DayAndTimeFormRow kHeldOutFormRows[] = {
    // Ordinals that count the noun after them, wherever they stand.
    {"celebrate our 10th anniversary on saturday", "2026-12-19", "Celebrate our 10th anniversary"},
    {"send the 1st draft to Priya by friday", "2026-12-18", "Send the 1st draft to Priya"},
    {"parking on the 4th floor tomorrow at 8am", "2026-12-16 08:00", "Parking on the 4th floor"},
    {"her 3rd birthday party", "(none)", "Her 3rd birthday party"},
    {"pay the 2nd instalment on monday", "2026-12-21", "Pay the 2nd instalment"},
    {"rewatch the 5th episode friday night", "2026-12-18 20:00", "Rewatch the 5th episode"},
    // A day of the month without "the".
    {"haircut on 23rd at 2pm", "2026-12-23 14:00", "Haircut"},
    {"tue 22nd physio at 11am", "2026-12-22 11:00", "Physio"},
    {"28th car service", "2026-12-28", "Car service"},
    {"pay rent by 1st", "2027-01-01", "Pay rent"},
    {"call gran 19th", "2026-12-19", "Call gran"},
    {"dentist on the 3rd of march", "2027-03-03", "Dentist"},
    // A clock with a full stop; an amount stays words.
    {"call the plumber at 8.45am", "2026-12-16 08:45", "Call the plumber"},
    {"yoga 6.30pm thursday", "2026-12-17 18:30", "Yoga"},
    {"pick up Mia at 3.15", "2026-12-15 15:15", "Pick up Mia"},
    {"friday 9.15 standup", "2026-12-18 09:15", "Standup"},
    {"the ticket costs 9.30", "(none)", "The ticket costs 9.30"},
    // A weekday of next week, and a week on from the coming one.
    {"dentist tuesday next week at 4pm", "2026-12-22 16:00", "Dentist"},
    {"next week friday, team drinks at 6", "2026-12-25 18:00", "Team drinks"},
    {"renew the lease wednesday of next week", "2026-12-23", "Renew the lease"},
    {"thursday week book club", "2026-12-24", "Book club"},
    {"a week on monday, dentist at 9", "2026-12-28 09:00", "Dentist"},
    // "in N days" or weeks with a time.
    {"water the plants in 3 days at 7pm", "2026-12-18 19:00", "Water the plants"},
    {"in 2 weeks at 10am renew parking permit", "2026-12-29 10:00", "Renew parking permit"},
    {"call the garage in 1 day, at 8am", "2026-12-16 08:00", "Call the garage"},
    // A bare hour after its part of the day; one that counts stays a word.
    {"run tomorrow morning 6", "2026-12-16 06:00", "Run"},
    {"call Jo friday evening 8", "2026-12-18 20:00", "Call Jo"},
    {"bath tonight 9, then bed", "2026-12-15 21:00", "Bath, then bed"},
    {"dinner tomorrow evening 8 people", "2026-12-16 18:00", "Dinner 8 people"},
    // Short weekdays: those that are no English word are days wherever
    // they stand; "sun", "sat" and "wed" keep their rule.
    {"tues yoga 6pm", "2026-12-15 18:00", "Yoga"},
    {"fri: submit timesheet", "2026-12-18", "Submit timesheet"},
    {"mon call the accountant", "2026-12-21", "Call the accountant"},
    {"thu dentist", "2026-12-17", "Dentist"},
    {"weds team lunch at 1", "2026-12-16 13:00", "Team lunch"},
    {"sun cream for the beach", "(none)", "Sun cream for the beach"},
    // A month after "the" without a day is a noun.
    {"write the will", "(none)", "Write the will"},
    {"tickets for the may ball", "(none)", "Tickets for the may ball"},
};

// More of the same forms, written while the reader learnt them.
const DayAndTimeFormRow kMoreFormRows[] = {
    // Ordinals that count the noun after them, and ordinals that are days.
    {"2nd round of interviews friday at 2pm", "2026-12-18 14:00", "2nd round of interviews"},
    {"1st draft to the editor on the 18th", "2026-12-18", "1st draft to the editor"},
    {"our 25th wedding anniversary dinner", "(none)", "Our 25th wedding anniversary dinner"},
    {"3rd-floor printer jammed", "(none)", "3rd-floor printer jammed"},
    {"dentist on the 22nd", "2026-12-22", "Dentist"},
    // A day of the month without "the".
    {"22nd dentist", "2026-12-22", "Dentist"},
    {"vet 30th at 9am", "2026-12-30 09:00", "Vet"},
    {"on 2nd of january book flights", "2027-01-02", "Book flights"},
    {"fri 18th drinks 6pm", "2026-12-18 18:00", "Drinks"},
    // A clock with a full stop; amounts and versions stay words.
    {"standup 9.15am", "2026-12-16 09:15", "Standup"},
    {"flight 18.45 on friday", "2026-12-18 18:45", "Flight"},
    {"at 11.30 call the school", "2026-12-15 11:30", "Call the school"},
    {"pay \u00A39.30 for parking tomorrow", "2026-12-16", "Pay \u00A39.30 for parking"},
    {"version 2.10 release notes", "(none)", "Version 2.10 release notes"},
    // A weekday of next week, and a week on from the coming one.
    {"monday of next week: submit visa form", "2026-12-21", "Submit visa form"},
    {"sat next week bbq at 1", "2026-12-26 13:00", "Bbq"},
    {"friday week, dinner with Sam", "2026-12-25", "Dinner with Sam"},
    {"next week wed call Mo", "2026-12-23", "Call Mo"},
    // "in N days" with a time, in either order.
    {"in 5 days, 6pm, pick up the repairs", "2026-12-20 18:00", "Pick up the repairs"},
    {"9am in 3 days renew the car tax", "2026-12-18 09:00", "Renew the car tax"},
    {"return the books in 1 week by 5pm", "2026-12-22 17:00", "Return the books"},
    // A bare hour after its part of the day.
    {"dentist tomorrow afternoon 3", "2026-12-16 15:00", "Dentist"},
    {"drinks saturday evening 7, at the pub", "2026-12-19 19:00", "Drinks, at the pub"},
    {"feed the cat tonight 11", "2026-12-15 23:00", "Feed the cat"},
    {"party friday night 1", "2026-12-19 01:00", "Party"},
    {"buy tomorrow morning 6 eggs", "2026-12-16 09:00", "Buy 6 eggs"},
    // Short weekdays.
    {"thurs: pay the window cleaner", "2026-12-17", "Pay the window cleaner"},
    {"mon 10am dentist", "2026-12-21 10:00", "Dentist"},
    {"dentist tue 4pm", "2026-12-15 16:00", "Dentist"},
    {"sat nav update for the car", "(none)", "Sat nav update for the car"},
    // A month after "the" without a day is a noun; with its day, a date.
    {"the march for climate", "(none)", "The march for climate"},
    {"rehearse for the may day parade", "(none)", "Rehearse for the may day parade"},
};

TEST(DayAndTimeForms, TheSameFormsInMoreWords) {
  for (const DayAndTimeFormRow& row : kMoreFormRows)
    expectForm(row);
}

TEST(DayAndTimeForms, TheReportedMessages) {
  for (const DayAndTimeFormRow& row : kReportedFormRows)
    expectForm(row);
}

TEST(DayAndTimeFormsHeldOut, TheSameFormsInOtherWords) {
  for (const DayAndTimeFormRow& row : kHeldOutFormRows)
    expectForm(row);
}

}  // namespace
}  // namespace pavisk
