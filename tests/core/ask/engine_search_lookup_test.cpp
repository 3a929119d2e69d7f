/*
 * Runs the engine's search tool over entries placed in the fixture's stores and pins both the
 * exact text it returns and the look-up records it leaves behind. A search that ran is recorded
 * under the trimmed query with the number of rows found, even when that number is zero. A blank
 * query or a failing store returns its message and leaves no record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

// Now is Tuesday 10 March 2026, 9:00 in New York.
class SearchLookupTest : public LookupTest {
 protected:
  Date daysAgo(int days, int hour = 10) {
    // Steps back by New York calendar days, so the hour survives the clock change of 8 March: 29
    // days before 10 March at 10:00 is 9 February at 10:00, where 29 times 24 hours would give
    // 9:00.
    return *newYork().addingDays(nyTime(2026, 3, 10, hour, 0), -days);
  }
};

TEST_F(SearchLookupTest, ABlankQueryAsksForAWordAndRecordsNothing) {
  for (const std::string query : {"", "   ", "\u201C \u201D", "\"''\"", " \n\t"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(engine->toolSearch(query), "Give a word to search for.");
  }
  EXPECT_TRUE(engine->askLookups().empty());
}

TEST_F(SearchLookupTest, FindsAcrossItemsEventsLinksAndNotesWithinTheReadingWindows) {
  putOpen("appt", ItemKind::reminder, "Dentist appointment", nyTime(2025, 1, 1));
  // The events at 29 and 31 days back sit on either side of the window's past edge, so moving that
  // edge by a few days changes the rows.
  putEvent("cleaning", "Dentist cleaning", daysAgo(29));
  putEvent("before", "Dentist long ago", daysAgo(31));
  putEvent("far", "Dentist far ahead", *newYork().date(2026, 9, 7, 10, 0));  // 181 days
  // A done entry from February 2025 is left out, while the open reminder due a month earlier is
  // still row 1: being open keeps an old item findable.
  putDone("bill", ItemKind::reminder, "Dentist bill", *newYork().date(2025, 2, 3, 10, 0));
  putOpen("other", ItemKind::todo, "Buy stamps", std::nullopt);
  putLink("https://example.com/reviews", std::string("Dentist reviews"));
  putNote("dentist phone 555 0100");

  EXPECT_EQ(engine->toolSearch("\u201Cdentist\u201D"),
            "Everything matching \u201Cdentist\u201D:\n"
            "[1] Dentist appointment \u00B7 reminder, overdue \u00B7 was due Wed Jan 1\n"
            "[2] Dentist cleaning \u00B7 event \u00B7 Mon Feb 9 10:00 AM \u00B7 calendar Work\n"
            "[3] Dentist reviews \u00B7 link \u00B7 saved Tue Mar 10 (today) \u2014 "
            "https://example.com/reviews\n"
            "[4] dentist phone 555 0100 \u00B7 note \u00B7 saved Tue Mar 10 (today) \u2014 "
            "dentist phone 555 0100");
  EXPECT_EQ(engine->askLookups(),
            (std::vector<AskLookup>{{"Search \u00B7 \u201Cdentist\u201D", 4}}));
}

TEST_F(SearchLookupTest, StraightQuotesAroundTheQueryAreTrimmed) {
  putLink("https://example.com/a", std::string("Dentist reviews"));
  const std::string text = engine->toolSearch(" \"dentist\" ");
  EXPECT_EQ(text.substr(0, text.find('\n')), "Everything matching \u201Cdentist\u201D:");
}

TEST_F(SearchLookupTest, StopWordsAloneFindNothing) {
  putOpen("the", ItemKind::todo, "The thing", std::nullopt);
  // The saved title does hold the word, so the empty result comes from dropping stop words and not
  // from an empty store.
  EXPECT_EQ(engine->toolSearch("the"), "Nothing matches \u201Cthe\u201D.");
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Search \u00B7 \u201Cthe\u201D", 0}}));
}

TEST_F(SearchLookupTest, AFailingStoreBecomesAnErrorText) {
  items.failReads = "Calendars can't be read.";
  EXPECT_EQ(engine->toolSearch("dentist"), "Error: Calendars can't be read.");
  EXPECT_TRUE(engine->askLookups().empty());
  EXPECT_TRUE(engine->askFound().empty());
}

}  // namespace
}  // namespace pavisk::testing
