/*
 * Pins the exact status text the engine builds from stored items, events, completions, links and
 * notes at a fixed clock time. The fixture's constructor seeds entries inside and outside the
 * 7-day windows; a test may then add or remove some, move the clock or make the store fail before
 * it calls toolOverview. Where a lookup is recorded, its number is that of the overdue entries
 * listed, not of everything counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

// Now is Tuesday 10 March 2026, 9:00 in New York.
class OverviewLookupTest : public LookupTest {
 protected:
  OverviewLookupTest() {
    putOpen("today", ItemKind::reminder, "Water plants", nyTime(2026, 3, 10));
    putOpen("later", ItemKind::reminder, "Call back later", nyTime(2026, 3, 10, 18, 0), true);
    putOpen("book", ItemKind::todo, "Read book", std::nullopt);
    putEvent("standup", "Standup", nyTime(2026, 3, 10, 10, 0));
    putEvent("dinner", "Dinner", nyTime(2026, 3, 13, 19, 0));
    // Outside the next 7 days, so the calendar line counts 2 events and not 3.
    putEvent("far", "Far", nyTime(2026, 3, 17, 19, 0));
    putDone("car", ItemKind::todo, "Wash car", nyTime(2026, 3, 10, 7, 0));
    putDone("taxes", ItemKind::task, "Filed taxes", nyTime(2026, 3, 9, 14, 0));
    // Eight days back, so only the car and the taxes count in the last 7 days.
    putDone("old", ItemKind::reminder, "Old errand", nyTime(2026, 3, 2, 10, 0));
    putLink("https://example.com/1", std::string("One"));
    putLink("https://example.com/2", std::string("Two"));
    putLink("https://example.com/3", std::string("Three"));
    putNote("gate code 1234");
  }
};

TEST_F(OverviewLookupTest, FiveLinesWhenNothingIsOverdue) {
  EXPECT_EQ(engine->toolOverview(),
            "Status as of Tue Mar 10 (today) 9:00 AM:\n"
            "\u2610 Not done: 2 reminders, 1 todo, 0 tasks.\n"
            "\u2705 Done: 1 today, 2 in the last 7 days.\n"
            "\U0001F4C5 Calendar: 1 event today, 2 in the next 7 days.\n"
            "\U0001F516 Saved: 3 links, 1 note.");
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Overview of everything", 0}}));
  EXPECT_TRUE(engine->askFound().empty());
}

TEST_F(OverviewLookupTest, OverdueEntriesFollowOldestFirst) {
  putOpen("hour", ItemKind::reminder, "Call back", nyTime(2026, 3, 10, 8, 0), true);
  // Stored after the 8:00 reminder but due a day earlier, so it must be listed as number 1.
  putOpen("bill", ItemKind::task, "Pay bill", nyTime(2026, 3, 9));
  items.remove("standup");
  putNote("second note");
  EXPECT_EQ(engine->toolOverview(),
            "Status as of Tue Mar 10 (today) 9:00 AM:\n"
            "\u2610 Not done: 3 reminders, 1 todo, 1 task (2 overdue).\n"
            "\u2705 Done: 1 today, 2 in the last 7 days.\n"
            "\U0001F4C5 Calendar: 0 events today, 1 in the next 7 days.\n"
            "\U0001F516 Saved: 3 links, 2 notes.\n"
            "Overdue:\n"
            "[1] Pay bill \u00B7 task, overdue \u00B7 was due Mon Mar 9 (yesterday)\n"
            "[2] Call back \u00B7 reminder, overdue \u00B7 was due Tue Mar 10 (today) 8:00 AM");
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Overview of everything", 2}}));
}

TEST_F(OverviewLookupTest, LateInTheDayADateOnlyDueTodayIsNotOverdue) {
  // By 23:30 the reminder timed for 18:00 is overdue, while the plants, due that day without a
  // time, are not.
  at(2026, 3, 10, 23, 30);
  const std::string text = engine->toolOverview();
  EXPECT_EQ(text.substr(0, text.find("\n\u2705")),
            "Status as of Tue Mar 10 (today) 11:30 PM:\n"
            "\u2610 Not done: 2 reminders, 1 todo, 0 tasks (1 overdue).");
}

TEST_F(OverviewLookupTest, TheWeekCountReadsAtMostFiveHundredCompletions) {
  // With the car and the taxes these make 602 completions in the week, one second apart from noon
  // on 9 March. The count stops at 500, yet the car must still count as done today.
  for (int i = 0; i < 600; ++i)
    putDone("many-" + std::to_string(i), ItemKind::todo, "Done " + std::to_string(i),
            nyTime(2026, 3, 9, 12, 0).adding(i));
  const std::string text = engine->toolOverview();
  EXPECT_NE(text.find("\n\u2705 Done: 1 today, 500 in the last 7 days.\n"), std::string::npos);
}

TEST_F(OverviewLookupTest, AFailingStoreBecomesAnErrorText) {
  items.failReads = "The calendar store is locked.";
  EXPECT_EQ(engine->toolOverview(), "Error: The calendar store is locked.");
  // A failed read leaves no lookup recorded.
  EXPECT_TRUE(engine->askLookups().empty());
}

}  // namespace
}  // namespace pavisk::testing
