/*
 * Checks how a TodayData model becomes the today page: which sections, rows, counts and texts
 * appear for a given filter query, moment and time zone. Functions that depend on the time take it
 * as an argument, so nearly all cases hang from one fixed morning rather than the real clock.
 * Small builders make the model entries, and two flatteners reduce results to plain lists so that
 * one comparison covers both content and order. The later tests call the smaller helpers directly,
 * for the summary card, countdown, stickers and favicons, often through a table of cases run in a
 * loop. Tests share only constants, so they can run in any order.
 */
#include "ui/presenters/today_overview.hpp"

#include <gtest/gtest.h>

#include "support/dates.hpp"
#include "support/items.hpp"
#include "ui/presenters/day_summary.hpp"
#include "ui/presenters/link_note_rows.hpp"
#include "ui/presenters/next_event.hpp"
#include "ui/presenters/stickers.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;
using testing::newYork;
using testing::nyTime;

// 2026-12-10 09:00 in New York.
const Date kThursdayMorning = nyTime(2026, 12, 10, 9);

// Start and end stay optional because the tests need events that lack one or both. Passing
// std::nullopt for both gives an undated event.
PavItem event(const std::string& id, const std::string& title, std::optional<Date> start,
              std::optional<Date> end, bool allDay = false) {
  PavItem e = listedItem(id, ItemKind::event, title, "Work");
  e.start = start;
  e.end = end;
  e.allDay = allDay;
  return e;
}

// The id goes into the URL path, so links with different ids also have different URLs. The parse
// result is dereferenced unchecked, which relies on this fixed address pattern being parseable. No
// icon is set here, and the favicon test starts from that.
Bookmark link(std::int64_t id, const std::string& title, Date created) {
  Bookmark b;
  b.id = id;
  b.url = *Url::parse("https://a.example/" + std::to_string(id));
  b.title = title;
  b.createdAt = created;
  return b;
}

InboxNote note(std::int64_t id, const std::string& text, Date created) {
  InboxNote n;
  n.id = id;
  n.text = text;
  n.createdAt = created;
  return n;
}

// Keeps the input order, so comparing the result with a literal list checks sorting as well as
// membership.
std::vector<std::string> titles(const std::vector<PavItem>& items) {
  std::vector<std::string> out;
  for (const PavItem& item : items)
    out.push_back(item.title);
  return out;
}

// Reduces a view to the tabs of its sections in display order. A section that should have been
// left out shows up as an extra element in the comparison.
std::vector<EntryTab> tabs(const TodayOverviewView& view) {
  std::vector<EntryTab> out;
  for (const TodaySection& section : view.sections)
    out.push_back(section.tab);
  return out;
}

// A query made only of spaces and tabs counts as no query, so the empty state still shows. A real
// query replaces it with the no-matches line, even though the model holds nothing at all.
TEST(TodayOverview, EmptyModelShowsTheEmptyStateUnlessFiltering) {
  TodayData nothing;
  EXPECT_TRUE(todayOverview(nothing, "", kThursdayMorning, newYork()).emptyState);
  EXPECT_TRUE(todayOverview(nothing, " \t ", kThursdayMorning, newYork()).emptyState);

  // The padding around the query is deliberate: the closing text below quotes it trimmed, as
  // “milk”.
  const TodayOverviewView milk = todayOverview(nothing, "  milk  ", kThursdayMorning, newYork());
  EXPECT_FALSE(milk.emptyState);
  EXPECT_FALSE(milk.summary);
  EXPECT_FALSE(milk.showsCalendar);
  EXPECT_EQ(milk.closing, TodayOverviewView::Closing::noMatches);
  EXPECT_EQ(milk.closingText, "No matches for \u201cmilk\u201d today");
}

// A section's count and its rows are separate: seven reminders give a count of 7 but only five
// rows, r1 to r5, in model order.
TEST(TodayOverview, SectionsCountEverythingAndListTheFirstFive) {
  TodayData data;
  data.hasAnyEntries = true;
  for (int i = 1; i <= 7; ++i)
    data.dueToday.push_back(listedItem("r" + std::to_string(i), ItemKind::reminder,
                                       "Reminder " + std::to_string(i), "Reminders"));
  data.dueToday.push_back(listedItem("t1", ItemKind::todo, "Buy milk", "Todos"));
  // The two links sit one minute apart on either side of midnight in New York. Only the one saved
  // at exactly 00:00 belongs to today, so the links section counts 1 and shows id 2.
  data.bookmarks = {link(1, "Saved yesterday", nyTime(2026, 12, 9, 23, 59)),
                    link(2, "Saved this morning", nyTime(2026, 12, 10, 0, 0))};
  data.notes = {note(1, "Written today", nyTime(2026, 12, 10, 8)),
                note(2, "Written last week", nyTime(2026, 12, 3, 8))};

  const TodayOverviewView view = todayOverview(data, "", kThursdayMorning, newYork());
  // An ASSERT rather than an EXPECT, because the lines below index into the sections by position
  // and would read out of bounds if one were absent.
  ASSERT_EQ(tabs(view), (std::vector<EntryTab>{EntryTab::reminders, EntryTab::todos,
                                               EntryTab::links, EntryTab::notes}));
  const TodaySection& reminders = view.sections[0];
  EXPECT_EQ(reminders.count, 7);
  ASSERT_EQ(reminders.rows.size(), 5u);
  EXPECT_EQ(std::get<PavItem>(reminders.rows[0].value).id, "r1");
  EXPECT_EQ(std::get<PavItem>(reminders.rows[4].value).id, "r5");
  EXPECT_EQ(view.sections[2].count, 1);
  EXPECT_EQ(std::get<Bookmark>(view.sections[2].rows[0].value).id, 2);
  EXPECT_EQ(std::get<InboxNote>(view.sections[3].rows[0].value).id, 1);
  EXPECT_EQ(view.closing, TodayOverviewView::Closing::none);

  // The filter leaves a section only the entries it matches, counts included.
  const TodayOverviewView filtered = todayOverview(data, "reminder 6", kThursdayMorning, newYork());
  // “Reminder 6” is the sixth entry, beyond the five listed rows, so finding it shows that the
  // filter runs on the full list before the cut. The lower-case query also shows that letter case
  // is ignored.
  ASSERT_EQ(tabs(filtered), std::vector<EntryTab>{EntryTab::reminders});
  EXPECT_EQ(filtered.sections[0].count, 1);
  EXPECT_FALSE(filtered.summary);
}

// An event stays until its end has passed: the one that ended at 08:50 is gone, the one ending at
// 09:01 remains. With no end, the start decides, so the call that began at 08:59 is dropped while
// the one at 09:30 stays. An undated event is kept.
TEST(TodayOverview, CalendarKeepsWhatHasNotEndedAllDayFirst) {
  const PavItem ended =
      event("e1", "Stand-up", kThursdayMorning.adding(-3600), kThursdayMorning.adding(-600));
  const PavItem ending =
      event("e2", "Ending soon", kThursdayMorning.adding(-3600), kThursdayMorning.adding(60));
  const PavItem later =
      event("e3", "Lunch", kThursdayMorning.adding(3 * 3600), kThursdayMorning.adding(4 * 3600));
  // An all-day event runs from midnight to the next midnight. It leads the list because it is
  // all-day; by start time alone it would also come first here.
  const PavItem allDay = event("e4", "Holiday", nyTime(2026, 12, 10), nyTime(2026, 12, 11), true);
  const PavItem startOnly = event("e5", "Call", kThursdayMorning.adding(1800), std::nullopt);
  const PavItem undated = event("e6", "Whenever", std::nullopt, std::nullopt);
  const PavItem pastStartOnly =
      event("e7", "Earlier call", kThursdayMorning.adding(-60), std::nullopt);
  const std::vector<PavItem> events = {ended, ending, later, allDay, startOnly, undated,
                                       pastStartOnly};

  // Without a start an event sorts as starting now: after "Ending soon",
  // which began an hour ago, and before the call in half an hour.
  EXPECT_EQ(titles(todaysEvents(events, std::nullopt, kThursdayMorning)),
            (std::vector<std::string>{"Holiday", "Ending soon", "Whenever", "Call", "Lunch"}));
  // The second argument is the event shown separately as the next one. Passing the call removes it
  // from the list and leaves the order of the rest unchanged.
  EXPECT_EQ(titles(todaysEvents(events, startOnly, kThursdayMorning)),
            (std::vector<std::string>{"Holiday", "Ending soon", "Whenever", "Lunch"}));
}

TEST(TodayOverview, CalendarSectionTextsAndTheClosingLine) {
  TodayData data;
  data.hasAnyEntries = true;
  // Runs from 09:20 to 10:20, so it has not ended at the test's moment and would be listed unless
  // it is also the next event.
  const PavItem next =
      event("e1", "Design review", kThursdayMorning.adding(1200), kThursdayMorning.adding(4800));

  // The first four fields are input, the rest expected output. The empty text is compared even
  // where rows exist or the calendar is hidden, since its wording follows from whether there is a
  // next event, not from the rows.
  struct Case {
    std::vector<PavItem> events;
    std::optional<PavItem> nextEvent;
    std::vector<PavItem> overdue;
    std::string query;
    bool showsCalendar;
    std::size_t calendarRows;
    std::string emptyText;
    TodayOverviewView::Closing closing;
  };
  const PavItem late = listedItem("r9", ItemKind::reminder, "Pay rent", "Reminders");
  const Case cases[] = {
      // Nothing left today and no next event.
      {{}, std::nullopt, {}, "", true, 0, "Nothing on the calendar today",
       TodayOverviewView::Closing::nothingElse},
      // The next event is today's only one: it is the header's, not the list's.
      {{next}, next, {}, "", true, 0, "Nothing else on the calendar today",
       TodayOverviewView::Closing::nothingElse},
      // Events listed: the closing line still stands below them.
      {{next}, std::nullopt, {}, "", true, 1, "Nothing on the calendar today",
       TodayOverviewView::Closing::nothingElse},
      // Something overdue: no closing line.
      {{}, std::nullopt, {late}, "", true, 0, "Nothing on the calendar today",
       TodayOverviewView::Closing::none},
      // A query matching one overdue item only: no calendar, no closing line.
      {{next}, std::nullopt, {late}, "rent", false, 0, "Nothing on the calendar today",
       TodayOverviewView::Closing::none},
      // A query matching one event only.
      {{next}, std::nullopt, {late}, "design", true, 1, "Nothing on the calendar today",
       TodayOverviewView::Closing::none},
  };
  for (const Case& c : cases) {
    // One TodayData serves all the cases, so these three fields are overwritten on every pass; a
    // field added to the table must be reset here too, or it leaks into the next case.
    data.events = c.events;
    data.nextEvent = c.nextEvent;
    data.overdue = c.overdue;
    const TodayOverviewView view = todayOverview(data, c.query, kThursdayMorning, newYork());
    SCOPED_TRACE(c.query + " / " + std::to_string(c.events.size()) + " events");
    EXPECT_EQ(view.showsCalendar, c.showsCalendar);
    EXPECT_EQ(view.calendarRows.size(), c.calendarRows);
    EXPECT_EQ(view.calendarEmptyText, c.emptyText);
    EXPECT_EQ(view.closing, c.closing);
    // The summary is present exactly when there is no query.
    EXPECT_EQ(view.summary.has_value(), c.query.empty());
  }
}

// The four numbers of a DaySummary are, in order, late, still due, done and streak. The streak is
// 1 although no completion dates are given, because three items completed today are enough to
// count today.
TEST(TodayOverview, SummaryCountsTheModelsListsNotTheFilteredRows) {
  TodayData data;
  data.hasAnyEntries = true;
  data.overdue = {listedItem("r1", ItemKind::reminder, "Pay rent", ""),
                  listedItem("r2", ItemKind::reminder, "Call Mom", "")};
  data.dueToday = {listedItem("t1", ItemKind::todo, "Buy milk", "")};
  data.completedToday = 3;
  const TodayOverviewView view = todayOverview(data, "", kThursdayMorning, newYork());
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(*view.summary, (DaySummary{2, 1, 3, 1}));
  EXPECT_EQ(view.overdue.size(), 2u);
  // The same model filtered by “rent” lists one of its two overdue items.
  EXPECT_EQ(todayOverview(data, "rent", kThursdayMorning, newYork()).overdue.size(), 1u);
}

// A streak is a run of consecutive calendar days counted backwards from today, or from yesterday
// if today has nothing yet. The count of items completed today is a separate input that can make
// today count by itself.
TEST(TodayOverview, Streak) {
  // Noon is the default hour, well away from midnight, so only cases that name an hour test day
  // boundaries.
  const auto day = [](int d, int hour = 12) { return nyTime(2026, 12, d, hour); };
  struct Case {
    std::vector<Date> completions;
    std::int64_t completedToday;
    long long streak;
  };
  const Case cases[] = {
      // Today, yesterday and three days ago: the gap two days ago ends it.
      {{day(10), day(9), day(7)}, 1, 2},
      // Nothing yet today does not break a streak ending yesterday.
      {{day(9), day(8)}, 0, 2},
      // Nothing yesterday and nothing today: earlier days do not count.
      {{day(8), day(7), day(6)}, 0, 0},
      // Today counts once something was ticked off, even when no completion
      // date shows it.
      {{day(9)}, 2, 2},
      {{}, 2, 1},
      {{}, 0, 0},
      // Just after midnight and just before it are different days.
      {{day(9, 0), day(8, 23), day(7, 0)}, 0, 3},
      // Repeats on one day count once.
      {{day(9, 8), day(9, 9), day(9, 22)}, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streak(c.completions, c.completedToday, kThursdayMorning, newYork()), c.streak)
        << c.completions.size() << " completions, " << c.completedToday << " today";
  }
}

TEST(TodayOverview, StreakCountsDaysOverASummerTimeChange) {
  // New York leaves summer time on 2026-11-01: that day has 25 hours.
  const Date now = nyTime(2026, 11, 2, 9);
  // Four completions fall on three local days, since two of them share 1 November. Stepping back a
  // flat 24 hours from midnight on 2 November would land at 01:00 summer time on the 1st and put
  // the 00:30 completion on the wrong day.
  const std::vector<Date> done = {nyTime(2026, 11, 2, 1), nyTime(2026, 11, 1, 23, 30),
                                  nyTime(2026, 11, 1, 0, 30), nyTime(2026, 10, 31, 12)};
  EXPECT_EQ(streak(done, 1, now, newYork()), 3);
}

// The events tab is headed “Calendar”, so a heading cannot be derived from the tab's name.
TEST(TodayOverview, SectionHeadsOfTheTabs) {
  EXPECT_EQ(sectionTitle(EntryTab::events), "Calendar");
  EXPECT_EQ(sectionSticker(EntryTab::events), StickerArt::calendar);
  EXPECT_EQ(sectionTitle(EntryTab::tasks), "Tasks");
  EXPECT_EQ(sectionSticker(EntryTab::tasks), StickerArt::clipboard);
  EXPECT_EQ(sectionSticker(EntryTab::links), StickerArt::bookmark);
  EXPECT_EQ(sectionSticker(EntryTab::todos), StickerArt::checklist);
}

// The total is late plus due plus done: {2, 3, 5, 0} gives 5 of 10. An empty day has a total of 0
// and does not count as all done, which needs at least one finished item.
TEST(DaySummaryCard, HeadlinesAndDetails) {
  struct Case {
    DaySummary summary;
    std::string headline;
    SummaryDetail detail;
    bool allDone;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, "A clear day", {"Nothing due today", std::nullopt}, false},
      {{0, 3, 1, 0}, "Nice start, keep going", {"1 of 4 done", std::nullopt}, false},
      // Exactly half is not below one half.
      {{2, 3, 5, 0}, "Almost there", {"5 of 10 done", "2 late"}, false},
      {{1, 0, 0, 0}, "Tick off the first one", {"0 of 1 done", "1 late"}, false},
      {{0, 0, 4, 0}, "Day cleared!", {"4 of 4 done", std::nullopt}, true},
      {{1, 0, 3, 0}, "Almost there", {"3 of 4 done", "1 late"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headline);
    EXPECT_EQ(summaryHeadline(c.summary), c.headline);
    EXPECT_EQ(summaryDetail(c.summary), c.detail);
    EXPECT_EQ(c.summary.allDone(), c.allDone);
  }
  // One done out of 0 + 3 + 1 gives 0.25. A total of zero yields 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ((DaySummary{0, 3, 1, 0}).progress(), 0.25);
  EXPECT_DOUBLE_EQ((DaySummary{0, 0, 0, 0}).progress(), 0.0);
}

// Zero and negative streaks give no tooltip at all rather than a text with a zero in it.
TEST(DaySummaryCard, StreakChip) {
  EXPECT_EQ(streakTooltip({0, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(streakTooltip({0, 0, 0, -2}), std::nullopt);
  EXPECT_EQ(streakTooltip({0, 0, 0, 1}), "1-day streak: something checked off every day");
  EXPECT_EQ(streakTooltip({0, 0, 0, 12}), "12-day streak: something checked off every day");
}

// What matters is whether the progress fraction changes, not the counts: 1 of 4 to 2 of 4 goes
// from 0.25 to 0.5 and moves, and 4 of 4 to 4 of 5 falls from 1.0 to 0.8 and moves too.
TEST(DaySummaryCard, ChangesThatComeWithTheProgressMove) {
  struct MoveCase {
    DaySummary before;
    DaySummary after;
    bool moves;
  };
  const MoveCase cases[] = {
      {{0, 3, 1, 0}, {0, 2, 2, 0}, true},   // one more ticked off
      {{0, 1, 0, 0}, {0, 0, 1, 0}, true},   // the last one: all done
      {{0, 0, 4, 0}, {1, 0, 4, 0}, true},   // something fell overdue after all was done
      {{0, 0, 0, 0}, {0, 1, 0, 0}, false},  // a first item due: the headline changes, 0 stays
      {{0, 1, 1, 0}, {0, 2, 2, 0}, false},  // 1 of 2 to 2 of 4: the number changes, half stays
      {{2, 3, 5, 1}, {2, 3, 5, 2}, false},  // only the streak
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(summaryDetail(c.before).counts + " to " + summaryDetail(c.after).counts);
    EXPECT_EQ(summaryChangeMoves(c.before, c.after), c.moves);
  }
}

// Seconds are rounded up to whole minutes before the text is chosen: 250 seconds is 4.17 minutes,
// so “in 5 min”. Rounding first is why 59 minutes and 1 second already reads “in 1h”, and 119 and
// a half minutes “in 2h” with no minutes part. Hours are not folded into days.
TEST(NextEventCard, CountdownAroundTheBoundaries) {
  struct Case {
    std::optional<double> secondsAhead;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, ""},    {-300, "now"},         {0, "now"},
      {0.5, "in 1 min"},     {10, "in 1 min"},      {60, "in 1 min"},
      {60.001, "in 2 min"},  {250, "in 5 min"},     {59 * 60, "in 59 min"},
      {59 * 60 + 1, "in 1h"}, {3600, "in 1h"},      {3601, "in 1h 1m"},
      {61 * 60, "in 1h 1m"}, {119 * 60 + 30, "in 2h"}, {150 * 60, "in 2h 30m"},
      {25 * 3600, "in 25h"},
  };
  for (const Case& c : cases) {
    PavItem e = event("e1", "Review", std::nullopt, std::nullopt);
    // A case without seconds leaves the start unset, and the countdown is then an empty string,
    // distinct from “now” for an event that has begun. The -1 below is only a label for that case
    // in failure output.
    if (c.secondsAhead)
      e.start = kThursdayMorning.adding(*c.secondsAhead);
    EXPECT_EQ(countdown(e, kThursdayMorning), c.text) << (c.secondsAhead ? *c.secondsAhead : -1);
  }
}

// A location takes precedence over the list name, which serves as fallback only when the location
// is unset. If neither gives text, there is no line.
TEST(NextEventCard, DetailLine) {
  PavItem e = event("e1", "Review", kThursdayMorning, std::nullopt);
  e.listName = "Work";
  EXPECT_EQ(nextEventDetail(e), "Work");
  e.location = "Room 4";
  EXPECT_EQ(nextEventDetail(e), "Room 4");
  // A location stored empty hides the line rather than naming the calendar.
  e.location = "";
  EXPECT_EQ(nextEventDetail(e), std::nullopt);
  e.location.reset();
  e.listName = "";
  EXPECT_EQ(nextEventDetail(e), std::nullopt);
}

TEST(Stickers, ArtsPosesAndHeaderCounts) {
  EXPECT_EQ(stickerArtFromRawValue("bookmark"), StickerArt::bookmark);
  EXPECT_EQ(stickerArtFromRawValue("Bookmark"), std::nullopt);
  EXPECT_EQ(stickerArtFromRawValue(""), std::nullopt);
  // Round trip over the whole list of arts: a raw value that is misspelt or shared by two arts
  // fails here.
  for (StickerArt art : kAllStickerArts)
    EXPECT_EQ(stickerArtFromRawValue(rawValue(art)), art);

  // With the flag set, the first number drops by 8 and the second grows from 1.0 to 1.1; without
  // it the given angle is passed through.
  EXPECT_EQ(stickerPose(-6, false), (StickerPose{-6, 1.0}));
  EXPECT_EQ(stickerPose(-6, true), (StickerPose{-14, 1.1}));
  // The caller's hover wins over the sticker's own either way.
  EXPECT_TRUE(stickerHot(true, false));
  EXPECT_FALSE(stickerHot(false, true));
  EXPECT_TRUE(stickerHot(std::nullopt, true));

  // Unknown, zero and negative counts show nothing. Large counts are printed as plain digits,
  // without separators.
  EXPECT_EQ(sectionCount(std::nullopt), std::nullopt);
  EXPECT_EQ(sectionCount(0), std::nullopt);
  EXPECT_EQ(sectionCount(-3), std::nullopt);
  EXPECT_EQ(sectionCount(1), "1");
  EXPECT_EQ(sectionCount(1234567), "1234567");
  EXPECT_EQ(chevronRotation(false), 0.0);
  EXPECT_EQ(chevronRotation(true), 90.0);
}

// A bookmark without an icon URL gets no favicon; none is derived from the page address. An https
// icon is returned unchanged, while file, data, ftp and javascript URLs are turned down by scheme.
TEST(LinkRow, FaviconLoadsOnlyOverTheWeb) {
  Bookmark b = link(1, "A", kThursdayMorning);
  EXPECT_EQ(faviconSource(b), std::nullopt);
  b.iconURL = Url::parse("https://a.example/favicon.ico");
  EXPECT_EQ(faviconSource(b), Url::parse("https://a.example/favicon.ico"));
  for (const char* refused : {"file:///etc/passwd", "data:image/png;base64,AAAA",
                              "ftp://a.example/i.png", "javascript:alert(1)"}) {
    b.iconURL = Url::parse(refused);
    EXPECT_EQ(faviconSource(b), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace pavisk::ui
