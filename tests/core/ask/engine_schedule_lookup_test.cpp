/*
 * Checks the text the engine's schedule look-up gives for a range word, against a fixed day in
 * March 2026 unless a case moves it. The first part leaves the windows empty, so the answer is one
 * sentence whose label shows which days were read. The later part fills the store with entries
 * around Tue Mar 10 and compares whole listings: which entries a window takes in, their day
 * headings and their numbering. Unreadable ranges, failing reads and refused access also come back
 * as text, and some of those tests check that nothing was recorded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

// ---- windows: every range word, read through the empty answer's label ----

struct WindowCase {
  // The year is not part of a row: the test body sets 2026 for them all, so the December row's
  // "next month" ends up in January 2027.
  int month;
  int day;
  int hour;
  std::string range;
  // Only the days, without the closing full stop, which the test adds itself.
  std::string label;
};

// The fixture already brings in gtest's Test base, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class ScheduleWindowTest : public LookupTest, public ::testing::WithParamInterface<WindowCase> {};

// Works only while the store holds nothing for the window, since it is the empty answer that is
// compared. Windows include both their ends: "week" from Mar 10 runs to Mar 16, seven days, and
// "month" runs to Apr 8, 22 days of March and 8 of April. "last week" goes back seven days and
// still takes in today, so Mar 3 to Mar 10 is eight days. A range of spaces and punctuation alone
// reads like an empty one, as today.
TEST_P(ScheduleWindowTest, NamesTheDaysOfTheWindow) {
  const WindowCase& c = GetParam();
  // The clock has to be set before the look-up, because the words are read relative to it.
  at(2026, c.month, c.day, c.hour);
  EXPECT_EQ(engine->toolSchedule(c.range), "Nothing scheduled, due or done " + c.label + ".");
}

// Tuesday 10 March 2026, two days after the clocks went forward in New York,
// unless a row says otherwise.
INSTANTIATE_TEST_SUITE_P(
    RangeWords, ScheduleWindowTest,
    ::testing::Values(
        WindowCase{3, 10, 9, "", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "today", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "Today.", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, " TODAY ", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "today!", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "  ?! ", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "now", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "tonight", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "this morning", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "this afternoon", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "this evening", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "day", "Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "tomorrow", "Wed Mar 11 (tomorrow)"},
        WindowCase{3, 10, 9, "yesterday", "Mon Mar 9 (yesterday)"},
        WindowCase{3, 10, 9, "week", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "this week", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "next 7 days", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "7 days", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "upcoming", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "coming up", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "soon", "Tue Mar 10 (today) to Mon Mar 16"},
        WindowCase{3, 10, 9, "next week", "Mon Mar 16 to Sun Mar 22"},
        WindowCase{3, 9, 9, "next week", "Mon Mar 16 to Sun Mar 22"},            // a Monday
        WindowCase{3, 8, 9, "next week", "Mon Mar 9 (tomorrow) to Sun Mar 15"},  // a Sunday
        WindowCase{3, 10, 9, "last week", "Tue Mar 3 to Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "past week", "Tue Mar 3 to Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "last 7 days", "Tue Mar 3 to Tue Mar 10 (today)"},
        WindowCase{3, 10, 9, "weekend", "Sat Mar 14 to Sun Mar 15"},       // a Tuesday
        WindowCase{3, 11, 9, "this weekend", "Sat Mar 14 to Sun Mar 15"},  // a Wednesday
        WindowCase{3, 7, 9, "weekend", "Sat Mar 7 (today) to Sun Mar 8 (tomorrow)"},
        WindowCase{3, 8, 9, "weekend", "Sun Mar 8 (today)"},
        WindowCase{3, 10, 9, "month", "Tue Mar 10 (today) to Wed Apr 8"},
        WindowCase{3, 10, 9, "this month", "Tue Mar 10 (today) to Wed Apr 8"},
        WindowCase{3, 10, 9, "next 30 days", "Tue Mar 10 (today) to Wed Apr 8"},
        // The calendar month after the current one.
        WindowCase{3, 10, 9, "next month", "Wed Apr 1 to Thu Apr 30"},
        WindowCase{3, 10, 9, "Next Month?", "Wed Apr 1 to Thu Apr 30"},
        WindowCase{1, 31, 23, "next month", "Sun Feb 1 (tomorrow) to Sat Feb 28"},
        WindowCase{2, 10, 9, "next month", "Sun Mar 1 to Tue Mar 31"},
        WindowCase{12, 15, 9, "next month", "Fri Jan 1 to Sun Jan 31"},
        WindowCase{3, 10, 9, "fri", "Fri Mar 13"}, WindowCase{3, 10, 9, "oct 12", "Mon Oct 12"},
        // Late on Tuesday in New York it is already Wednesday in the process's
        // zone: the day is read in the engine's calendar.
        WindowCase{3, 10, 23, "wed", "Wed Mar 11 (tomorrow)"}));

// Case and punctuation don't matter when a range is read ("Today." is today), but the refusal must
// quote the text untouched, capital and exclamation mark included.
TEST_F(LookupTest, ScheduleOfAnUnreadableRangeQuotesItAsTyped) {
  EXPECT_EQ(engine->toolSchedule("Blursday!"),
            "Couldn't read \u201CBlursday!\u201D. Use today, tomorrow, yesterday, week, next week, "
            "last week, weekend, overdue, a weekday like fri, or a date like oct 12.");
}

// Goes through the route's entry point instead of calling the schedule look-up directly, and must
// reach the same window as the "next month" row for Mar 10.
TEST_F(LookupTest, ARoutedNextMonthIsReadAsTheNextCalendarMonth) {
  AskRoute route;
  route.target = "schedule";
  route.range = "next month";
  EXPECT_EQ(engine->lookup(route), "Nothing scheduled, due or done Wed Apr 1 to Thu Apr 30.");
}

TEST_F(LookupTest, AVeryLongRangeIsQuotedBackUnread) {
  const std::string range = "blursday " + std::string(20000, 'x');
  const std::string text = engine->toolSchedule(range);
  // rfind from position 0 matches only at the start, so this checks that all 20009 characters of
  // the range come back uncut, and leaves the rest of the message open.
  EXPECT_EQ(text.rfind("Couldn't read \u201C" + range + "\u201D.", 0), 0u);
  // A range that could not be read leaves no entry among the recorded look-ups.
  EXPECT_TRUE(engine->askLookups().empty());
}

TEST_F(LookupTest, ScheduleHandsTheOverdueWordsToTheItemsLookUp) {
  // With something overdue in the store, the two texts compared below have an entry to agree on,
  // not just an empty answer.
  putOpen("late", ItemKind::todo, "Pay rent", nyTime(2026, 3, 3));
  for (const std::string word : {"overdue", "late", "Missed.", "past due"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(engine->toolSchedule(word), engine->toolItems("all", "overdue", {}, {}));
  }
}

// ---- what a window lists ----

class ScheduleContentTest : public LookupTest {
 protected:
  // Each entry stands for one way into or out of a window: overdue, done, timed, due without a
  // time, or with no date at all. "Someday" has no due day, so no listing below may show it.
  ScheduleContentTest() {
    putOpen("rent", ItemKind::todo, "Pay rent", nyTime(2026, 3, 3));  // overdue, date only
    // The first time is when it was done and the second when it was due. Both fall on Mar 10, yet
    // today's listing shows it once, by its completion.
    putDone("milk", ItemKind::reminder, "Buy milk", nyTime(2026, 3, 10, 8, 0), nyTime(2026, 3, 10));
    putEvent("standup", "Standup", nyTime(2026, 3, 10, 10, 0));
    putOpen("mom", ItemKind::reminder, "Call mom", nyTime(2026, 3, 10, 17, 0), true);
    putOpen("undated", ItemKind::reminder, "Someday", std::nullopt);
    putOpen("prep", ItemKind::todo, "Dentist prep", nyTime(2026, 3, 11), false, "Home");
    putDone("old", ItemKind::task, "Filed taxes", nyTime(2026, 3, 9, 14, 0));
    // A completed reminder with no completion time. It is taken out of the store and handed over
    // through extraCompleted instead, and no listing below may show it, as there is no day to put
    // it under.
    PavItem unstamped = putDone("unstamped", ItemKind::reminder, "Ghost", std::nullopt);
    items.remove("unstamped");
    items.extraCompleted.push_back(unstamped);
  }
};

// Overdue entries join today's window under their own earlier day, so Mar 3 comes before Mar 10
// although the window is one day long. Within a day the order is by time, 8:00, 10:00, then 5:00
// PM, and the numbers run on across the headings.
TEST_F(ScheduleContentTest, TodayListsEventsDueOverdueAndDoneInDayOrder) {
  EXPECT_EQ(engine->toolSchedule("today"),
            "Schedule, Tue Mar 10 (today):\n"
            "Tue Mar 3:\n"
            "[1] Pay rent \u00B7 todo, overdue \u00B7 was due Tue Mar 3\n"
            "Tue Mar 10 (today):\n"
            "[2] Buy milk \u00B7 reminder, done \u00B7 done Tue Mar 10 (today) 8:00 AM\n"
            "[3] Standup \u00B7 event \u00B7 Tue Mar 10 (today) 10:00 AM \u00B7 calendar Work\n"
            "[4] Call mom \u00B7 reminder, not done \u00B7 due Tue Mar 10 (today) 5:00 PM");
}

TEST_F(ScheduleContentTest, TomorrowHasNoOverdueAndNoCompletions) {
  EXPECT_EQ(
      engine->toolSchedule("tomorrow"),
      "Schedule, Wed Mar 11 (tomorrow):\n"
      "Wed Mar 11 (tomorrow):\n"
      "[1] Dentist prep \u00B7 todo, not done \u00B7 due Wed Mar 11 (tomorrow) \u00B7 list Home");
}

// The rent was already overdue on Mar 9, but overdue entries from before the window are added for
// today, not for a past day.
TEST_F(ScheduleContentTest, YesterdayListsItsCompletionsButNotTodaysOverdue) {
  EXPECT_EQ(engine->toolSchedule("yesterday"),
            "Schedule, Mon Mar 9 (yesterday):\n"
            "Mon Mar 9 (yesterday):\n"
            "[1] Filed taxes \u00B7 task, done \u00B7 done Mon Mar 9 (yesterday) 2:00 PM");
}

// The clocks went forward on Mar 8, so that day had 23 hours. Counting 168 hours back from
// midnight on Mar 10 would land at 11 PM on Mar 2; the window must step by calendar days to start
// on Mar 3. The rent is listed here because its due day lies inside the window.
TEST_F(ScheduleContentTest, LastWeekCrossesTheClockChangeAndEndsWithToday) {
  EXPECT_EQ(engine->toolSchedule("last week"),
            "Schedule, Tue Mar 3 to Tue Mar 10 (today):\n"
            "Tue Mar 3:\n"
            "[1] Pay rent \u00B7 todo, overdue \u00B7 was due Tue Mar 3\n"
            "Mon Mar 9 (yesterday):\n"
            "[2] Filed taxes \u00B7 task, done \u00B7 done Mon Mar 9 (yesterday) 2:00 PM\n"
            "Tue Mar 10 (today):\n"
            "[3] Buy milk \u00B7 reminder, done \u00B7 done Tue Mar 10 (today) 8:00 AM\n"
            "[4] Standup \u00B7 event \u00B7 Tue Mar 10 (today) 10:00 AM \u00B7 calendar Work\n"
            "[5] Call mom \u00B7 reminder, not done \u00B7 due Tue Mar 10 (today) 5:00 PM");
}

// Entries sit on both sides of each edge: midnight on Apr 1 and all of Apr 30 are in, while 11:59
// PM on Mar 31 and May 1 are out.
TEST_F(ScheduleContentTest, NextMonthListsWhatFallsInIt) {
  putEvent("trip", "Trip", nyTime(2026, 4, 30, 0, 0), true, "Family");
  putEvent("after", "After", nyTime(2026, 5, 1, 0, 0), true, "Family");
  putOpen("april", ItemKind::task, "Report", nyTime(2026, 4, 1, 0, 0), true, "Work");
  putOpen("march", ItemKind::task, "Late March", nyTime(2026, 3, 31, 23, 59), true, "Work");
  EXPECT_EQ(engine->toolSchedule("next month"),
            "Schedule, Wed Apr 1 to Thu Apr 30:\n"
            "Wed Apr 1:\n"
            "[1] Report \u00B7 task, not done \u00B7 due Wed Apr 1 12:00 AM \u00B7 list Work\n"
            "Thu Apr 30:\n"
            "[2] Trip \u00B7 event \u00B7 Thu Apr 30 all day \u00B7 calendar Family");
}

// The failed read must not escape as an exception: its message becomes the answer, behind "Error:
// ".
TEST_F(ScheduleContentTest, AFailingStoreBecomesAnErrorText) {
  items.failReads = "The calendar store is locked.";
  EXPECT_EQ(engine->toolSchedule("today"), "Error: The calendar store is locked.");
}

// Without access the store reads nothing, which is no empty day: the
// look-up gives the access error, and catalogues and records nothing.
TEST_F(LookupTest, ScheduleWithoutCalendarAccessIsTheAccessError) {
  putEvent("standup", "Standup", nyTime(2026, 3, 10, 10, 0));
  putOpen("mom", ItemKind::reminder, "Call mom", nyTime(2026, 3, 10, 17, 0), true);
  items.reminderAccess = false;
  items.eventAccess = false;
  // With both kinds of access missing, the reminders are the ones named.
  EXPECT_EQ(engine->toolSchedule("today"),
            "Error: No access to Reminders. Let yourself read and write the calendar folder "
            "(chmod -R u+rwX on it), then try again.");
  EXPECT_TRUE(engine->askFound().empty());
  EXPECT_TRUE(engine->askLookups().empty());
  items.reminderAccess = true;
  // Access to the reminders alone is not enough: the reminder due on Mar 10 is not listed as a
  // partial answer, and the error now names the calendars.
  EXPECT_EQ(engine->toolSchedule("week"),
            "Error: No access to Calendars. Let yourself read and write the calendar folder "
            "(chmod -R u+rwX on it), then try again.");
  // The overdue words read the reminders only, through the items look-up.
  EXPECT_EQ(engine->toolSchedule("overdue"), "No overdue reminders, todos and tasks.");
}

}  // namespace
}  // namespace pavisk::testing
