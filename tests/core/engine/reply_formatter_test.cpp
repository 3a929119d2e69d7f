#include "core/engine/reply_formatter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::newYork;
using testing::nyTime;

// U+2013 EN DASH, written out so the expectations read plainly.
const std::string kDash = "\u2013";

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += piece;
  return out;
}

std::vector<std::size_t> lengths(const std::vector<std::string>& pages) {
  std::vector<std::size_t> out;
  for (const auto& page : pages)
    out.push_back(text::graphemeCount(page));
  return out;
}

TEST(ReplyFormatterTime, TwelveHourClockWithPlainSpaceBeforeMarker) {
  EXPECT_EQ(ReplyFormatter::time(nyTime(2025, 3, 8, 9, 5), newYork()), "9:05 AM");
  EXPECT_EQ(ReplyFormatter::time(nyTime(2025, 3, 8, 12, 30), newYork()), "12:30 PM");
  EXPECT_EQ(ReplyFormatter::time(nyTime(2025, 3, 8, 0, 0), newYork()), "12:00 AM");
  EXPECT_EQ(ReplyFormatter::time(nyTime(2025, 3, 8, 23, 59), newYork()), "11:59 PM");
  // The same instant in another zone reads in that zone.
  EXPECT_EQ(ReplyFormatter::time(nyTime(2025, 3, 8, 9, 5), Calendar::utc()), "2:05 PM");
}

struct DayLabelCase {
  const char* name;
  Date now;
  Date date;
  const char* label;
};

TEST(ReplyFormatterDayLabel, CalendarDaysInNewYorkAcrossMidnightAndDaylightSaving) {
  // Saturday 2025-03-08; clocks go forward on Sunday 2025-03-09 at 2:00 and
  // back on Sunday 2025-11-02 at 2:00.
  const Date saturday = nyTime(2025, 3, 8, 10, 0);
  const Date lateSaturday = nyTime(2025, 3, 8, 23, 30);
  const std::vector<DayLabelCase> cases = {
      {"same day later", saturday, nyTime(2025, 3, 8, 23, 59), "Today"},
      {"same day earlier", lateSaturday, nyTime(2025, 3, 8, 0, 0), "Today"},
      {"next day just after midnight", lateSaturday, nyTime(2025, 3, 9, 0, 10), "Tomorrow"},
      {"next day of 23 hours, late", saturday, nyTime(2025, 3, 9, 23, 30), "Tomorrow"},
      // now + 86,400 s lands on Monday 00:30: still two calendar days ahead.
      {"not plus 24 hours", lateSaturday, nyTime(2025, 3, 10, 0, 15), "Mon"},
      {"two days ahead", saturday, nyTime(2025, 3, 10, 8, 0), "Mon"},
      {"six days ahead", saturday, nyTime(2025, 3, 14, 8, 0), "Fri"},
      {"seven days ahead", saturday, nyTime(2025, 3, 15, 8, 0), "Sat, Mar 15"},
      {"yesterday", saturday, nyTime(2025, 3, 7, 18, 0), "Fri, Mar 7"},
      {"last year", saturday, nyTime(2024, 12, 31, 9, 0), "Tue, Dec 31"},
      {"next day of 25 hours", nyTime(2025, 11, 1, 23, 30), nyTime(2025, 11, 2, 23, 30),
       "Tomorrow"},
      {"after the 25-hour day", nyTime(2025, 11, 1, 23, 30), nyTime(2025, 11, 3, 0, 30), "Mon"},
      {"an instant late in UTC is still today in New York", saturday,
       Date::fromSecondsSince1970(1741482000), "Today"},  // 2025-03-09 01:00 UTC
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplyFormatter::dayLabel(c.date, c.now, newYork()), c.label) << c.name;
}

TEST(ReplyFormatterDayLabel, TheDayAfterASkippedDayIsTomorrow) {
  // Samoa went from Thursday 2011-12-29 straight to Saturday 2011-12-31: a day
  // later from Thursday is Saturday, two calendar days on.
  const Calendar apia = *Calendar::inZone("Pacific/Apia");
  const Date thursday = *apia.date(2011, 12, 29, 10, 0);
  const std::vector<DayLabelCase> cases = {
      {"later the same day", thursday, *apia.date(2011, 12, 29, 23, 0), "Today"},
      {"the day after the skipped one", thursday, *apia.date(2011, 12, 31, 9, 0), "Tomorrow"},
      {"the day after that", thursday, *apia.date(2012, 1, 1, 9, 0), "Sun"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplyFormatter::dayLabel(c.date, c.now, apia), c.label) << c.name;
}

TEST(ReplyFormatterWhen, DayLabelThenTimeOrRange) {
  const Date now = nyTime(2025, 3, 8, 8, 0);
  struct Case {
    const char* name;
    ResolvedDate date;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"date only, end ignored",
       {nyTime(2025, 3, 9), nyTime(2025, 3, 11), false, "sun to tue"},
       "Tomorrow"},
      {"time without end", {nyTime(2025, 3, 9, 15, 0), std::nullopt, true, ""}, "Tomorrow 3:00 PM"},
      {"morning range",
       {nyTime(2025, 3, 8, 10, 0), nyTime(2025, 3, 8, 11, 0), true, ""},
       "Today 10:00" + kDash + "11:00 AM"},
      {"range over noon",
       {nyTime(2025, 3, 8, 11, 0), nyTime(2025, 3, 8, 13, 0), true, ""},
       "Today 11:00 AM" + kDash + "1:00 PM"},
      {"afternoon range",
       {nyTime(2025, 3, 8, 15, 0), nyTime(2025, 3, 8, 16, 30), true, ""},
       "Today 3:00" + kDash + "4:30 PM"},
      {"noon range",
       {nyTime(2025, 3, 8, 12, 0), nyTime(2025, 3, 8, 12, 30), true, ""},
       "Today 12:00" + kDash + "12:30 PM"},
      {"range into the next day shows no second day",
       {nyTime(2025, 3, 14, 23, 0), nyTime(2025, 3, 15, 1, 0), true, ""},
       "Fri 11:00 PM" + kDash + "1:00 AM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplyFormatter::when(c.date, now, newYork()), c.text) << c.name;
}

using testing::capture;

TEST(ReplyFormatterDescribe, SummaryLines) {
  const Date now = nyTime(2025, 3, 8, 8, 0);

  ResolvedCapture garage = capture(ItemKind::reminder, "Call the garage",
                                   ResolvedDate{nyTime(2025, 3, 9, 9, 0), {}, true, "tomorrow"});
  garage.guess.tags = {"car"};
  garage.guess.priority = Priority::high;
  EXPECT_EQ(ReplyFormatter::describe(garage, now, newYork()),
            "\u23F0 Reminder: Call the garage, Tomorrow 9:00 AM #car \u203C\uFE0F");

  ResolvedCapture untitled = capture(ItemKind::todo, "");
  EXPECT_EQ(ReplyFormatter::describe(untitled, now, newYork()), "\u2610 Todo: Untitled");

  ResolvedCapture link = capture(ItemKind::bookmark, "");
  link.guess.url = Url::parse("https://www.example.com/a/b");
  EXPECT_EQ(ReplyFormatter::describe(link, now, newYork()), "\U0001F516 Bookmark: www.example.com");

  // The host as the link holds it, percent-encoding kept.
  link.guess.url = Url::parse("https://b%C3%BCcher.example/x");
  EXPECT_EQ(ReplyFormatter::describe(link, now, newYork()),
            "\U0001F516 Bookmark: b%C3%BCcher.example");

  // A link without a host names nothing.
  link.guess.url = Url::parse("mailto:someone@example.com");
  EXPECT_EQ(ReplyFormatter::describe(link, now, newYork()), "\U0001F516 Bookmark: Untitled");

  ResolvedCapture blanks = capture(ItemKind::note, "   ");
  EXPECT_EQ(ReplyFormatter::describe(blanks, now, newYork()), "\U0001F4DD Note:    ");

  ResolvedCapture tagged = capture(ItemKind::task, "Plan trip");
  tagged.guess.tags = {"travel", "Work", "a"};
  tagged.guess.priority = Priority::low;
  EXPECT_EQ(ReplyFormatter::describe(tagged, now, newYork()),
            "\U0001F5C2 Task: Plan trip #travel #Work #a");

  ResolvedCapture meeting =
      capture(ItemKind::event, "Standup",
              ResolvedDate{nyTime(2025, 3, 8, 11, 0), nyTime(2025, 3, 8, 13, 0), true, ""});
  EXPECT_EQ(ReplyFormatter::describe(meeting, now, newYork()),
            "\U0001F4C5 Event: Standup, Today 11:00 AM" + kDash + "1:00 PM");
}

TEST(ReplyFormatterEntry, LineAndOneDetailLine) {
  EXPECT_EQ(ReplyFormatter::entry("\u23F0 1. Pay rent", {}), "\u23F0 1. Pay rent");
  EXPECT_EQ(ReplyFormatter::entry("\u23F0 1. Pay rent", {"Work", "#home"}),
            "\u23F0 1. Pay rent\n\u2003\u2003\u2002Work \u00B7 #home");
  EXPECT_EQ(ReplyFormatter::detailIndent.size(), 9u);
}

TEST(ReplyFormatterPaginate, WithinTheLimitIsOnePageUnchanged) {
  EXPECT_EQ(ReplyFormatter::paginate("", 1500), std::vector<std::string>{""});
  const std::string exact = repeat("a", 1500);
  EXPECT_EQ(ReplyFormatter::paginate(exact, 1500), std::vector<std::string>{exact});
  // Under the limit a leading empty line stays.
  EXPECT_EQ(ReplyFormatter::paginate("\nabc", 1500), std::vector<std::string>{"\nabc"});
  EXPECT_EQ(ReplyFormatter::pageLimit, 1500u);
}

TEST(ReplyFormatterPaginate, PageLengthsOverTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> pages;
  };
  const std::string a700 = repeat("a", 700);
  const std::vector<Case> cases = {
      {"one line of 1501", repeat("a", 1501), {1500, 1}},
      {"two lines of 800", repeat("a", 800) + "\n" + repeat("b", 800), {800, 800}},
      {"greedy packing to exactly 1500",
       a700 + "\n" + repeat("b", 799) + "\n" + repeat("c", 10),
       {1500, 10}},
      {"a leading empty line is lost",
       "\n" + repeat("a", 800) + "\n" + repeat("b", 800),
       {800, 800}},
      {"long line after a short page",
       "short\n" + repeat("x", 3200) + "\ntail",
       {5, 1500, 1500, 205}},
      {"a line of exactly twice the limit", repeat("x", 3000) + "\nend", {1500, 1500, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lengths(ReplyFormatter::paginate(c.text, 1500)), c.pages) << c.name;
}

TEST(ReplyFormatterPaginate, LinesKeepTheirTextAndOrder) {
  const std::string a = repeat("a", 700);
  const std::string b = repeat("b", 900);
  // The empty line after `a` stays inside the page, which then ends with the
  // line feed; the line feed between the pages is dropped.
  EXPECT_EQ(ReplyFormatter::paginate(a + "\n\n" + b, 1500),
            (std::vector<std::string>{a + "\n", b}));

  const std::string rest = repeat("x", 200);
  const auto pages = ReplyFormatter::paginate("short\n" + repeat("x", 3200) + "\ntail", 1500);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], "short");
  EXPECT_EQ(pages[1], repeat("x", 1500));
  EXPECT_EQ(pages[3], rest + "\ntail");
}

TEST(ReplyFormatterPaginate, CountsGraphemeClusters) {
  const std::string bang = "\u203C\uFE0F";  // two code points, one character
  const std::string exact = repeat(bang, 1500);
  EXPECT_EQ(ReplyFormatter::paginate(exact, 1500), std::vector<std::string>{exact});
  EXPECT_EQ(ReplyFormatter::paginate(exact + bang, 1500), (std::vector<std::string>{exact, bang}));

  // A family (ZWJ sequence), a flag and a letter with a combining mark are one
  // character each, and a cut never falls inside one.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string flag = "\U0001F1FA\U0001F1F8";
  const std::string accented = "e\u0301";
  for (const std::string& cluster : {family, flag, accented}) {
    const auto pages = ReplyFormatter::paginate(repeat(cluster, 4), 3);
    EXPECT_EQ(pages, (std::vector<std::string>{repeat(cluster, 3), cluster}));
  }

  // A combining mark at the start of a line is a character of its own there.
  EXPECT_EQ(lengths(ReplyFormatter::paginate(
                repeat("a", 1000) + "\n\u0301" + repeat("\U0001F4C5", 600), 1500)),
            (std::vector<std::size_t>{1000, 601}));

  // CR LF is one character and no line break: the line is cut, not split.
  const std::string text = repeat("x", 1000) + "\r\n" + repeat("y", 600);
  const auto pages = ReplyFormatter::paginate(text, 1500);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], repeat("x", 1000) + "\r\n" + repeat("y", 499));
  EXPECT_EQ(pages[1], repeat("y", 101));
}

TEST(ReplyFormatterPaginate, OddInputNeverBreaksIt) {
  // A limit of 0 is taken as 1.
  EXPECT_EQ(ReplyFormatter::paginate("ab\nc", 0), (std::vector<std::string>{"a", "b", "c"}));
  // Only line feeds.
  EXPECT_EQ(ReplyFormatter::paginate(repeat("\n", 2000), 1500), (std::vector<std::string>{""}));
  // Invalid UTF-8 over the limit: every page within the limit.
  const std::string broken = repeat("a\xff\xfe", 40000);
  for (const auto& page : ReplyFormatter::paginate(broken, 1500))
    EXPECT_LE(text::graphemeCount(page), 1500u);
}

TEST(ReplyFormatterPaged, FirstPageWithMarkerTheRestKept) {
  EXPECT_EQ(ReplyFormatter::paged("short"), (ReplyFormatter::PagedText{"short", {}}));
  const std::string exact = repeat("a", 1500);
  EXPECT_EQ(ReplyFormatter::paged(exact), (ReplyFormatter::PagedText{exact, {}}));

  const std::string a = repeat("a", 1000);
  const std::string b = repeat("b", 1000);
  const std::string c = repeat("c", 1000);
  EXPECT_EQ(ReplyFormatter::paged(a + "\n" + b + "\n" + c),
            (ReplyFormatter::PagedText{a + "\n(more)", {b, c}}));

  // Over the limit only by empty lines after a full page: one page, sent as
  // it is.
  EXPECT_EQ(ReplyFormatter::paged(exact + "\n\n\n"),
            (ReplyFormatter::PagedText{exact + "\n\n\n", {}}));
}

TEST(ReplyFormatterPaged, KeptPagesAreTheRestOfPaginate) {
  // A long list of short lines and two-line entries, an over-long line and
  // runs of empty lines: the pages kept are cut one by one as they are
  // taken, and must be those paginate cuts at once.
  std::string text = "Header\n";
  for (int i = 1; i <= 400; ++i) {
    text += "\n\u23F0 " + std::to_string(i) + ". Entry " + repeat("x", static_cast<std::size_t>(i % 37));
    if (i % 3 == 0)
      text += "\n\u2003\u2003\u2002Tomorrow 9:00 AM \u00B7 Errands";
    if (i == 150)
      text += "\n" + repeat("\U0001F4C5", 3100);
    if (i % 50 == 0)
      text += repeat("\n", 1600);
  }
  const std::vector<std::string> pages = ReplyFormatter::paginate(text, ReplyFormatter::pageLimit);
  ASSERT_GT(pages.size(), 10u);
  const ReplyFormatter::PagedText cut = ReplyFormatter::paged(text);
  EXPECT_EQ(cut.now, pages.front() + "\n(more)");
  EXPECT_EQ(cut.kept, std::vector<std::string>(pages.begin() + 1, pages.end()));
}

}  // namespace
}  // namespace pavisk
