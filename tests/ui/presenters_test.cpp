/*
 * Checks the functions and small types that turn entries, times and colours into the values the
 * popover's views show: tabs and chips, rows, lists, menus, the header and the face palette. Small
 * builders make the entries, and most tests walk a table of cases, feed each to one presenter and
 * compare the returned value with the expected one. Times are built and read in New York time, so
 * lateness, greetings and dates don't depend on the machine's zone or clock. Each test makes its
 * own data, so none needs another to have run first.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/dates.hpp"
#include "support/items.hpp"
#include "ui/presenters/entry_list.hpp"
#include "ui/presenters/entry_tabs.hpp"
#include "ui/presenters/face_palette.hpp"
#include "ui/presenters/header.hpp"
#include "ui/presenters/item_row.hpp"
#include "ui/presenters/kind_style.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;
using testing::newYork;
using testing::nyTime;

// The fixed list name "Errands" ends up in derived texts: the search text test below expects it
// between the location and the tags, so changing it here changes that result.
PavItem reminder(const std::string& id, const std::string& title) {
  return listedItem(id, ItemKind::reminder, title, "Errands");
}

// The url must be one that Url::parse accepts, as its result is dereferenced without a check.
// Title, site, summaries and tags stay unset, which the search text test relies on to see the
// fallback to the host.
Bookmark bookmark(int64_t id, const std::string& url) {
  Bookmark b;
  b.id = id;
  b.url = *Url::parse(url);
  return b;
}

// Leaves title and summary unset rather than empty. The difference shows in searchText: an unset
// part adds nothing, an empty one still adds its separating space.
InboxNote note(int64_t id, const std::string& text) {
  InboxNote n;
  n.id = id;
  n.text = text;
  return n;
}

// ---- Tabs ----

TEST(EntryTabs, RawValuesRoundTripAndOnlyExactTextNamesATab) {
  for (EntryTab tab : kAllEntryTabs)
    EXPECT_EQ(entryTabFromRawValue(rawValue(tab)), tab);
  // Near misses: wrong case, a leading space, no text and a word that names no tab. The strict
  // parser answers nullopt for each, while storedTab, given the same text, falls back to today, so
  // a stale or damaged setting still opens a tab.
  for (const char* raw : {"Today", "EVENTS", "inbox", "", " today"}) {
    EXPECT_EQ(entryTabFromRawValue(raw), std::nullopt) << raw;
    EXPECT_EQ(storedTab(raw), EntryTab::today) << raw;
  }
  // A valid name other than today shows that storedTab does read its text and does not just return
  // its fallback.
  EXPECT_EQ(storedTab("todos"), EntryTab::todos);
}

// Positions count from 0 and there are seven tabs, so 6 is the last valid one. Both sides out of
// range, 7 and -1, give nullopt instead of wrapping round or clamping.
TEST(EntryTabs, PositionsFollowTheChipOrder) {
  EXPECT_EQ(tabAt(0), EntryTab::today);
  EXPECT_EQ(tabAt(3), EntryTab::todos);
  EXPECT_EQ(tabAt(6), EntryTab::notes);
  EXPECT_EQ(tabAt(7), std::nullopt);
  EXPECT_EQ(tabAt(-1), std::nullopt);
}

TEST(EntryTabs, ChipTitlesSymbolsAndTints) {
  struct Case {
    EntryTab tab;
    std::string title, symbol;
    Tint tint;
  };
  const Case cases[] = {
      {EntryTab::today, "Today", "sun.max.fill", Tint::accent},
      {EntryTab::events, "Calendar", "calendar", Tint::red},
      {EntryTab::reminders, "Reminders", "bell.fill", Tint::orange},
      {EntryTab::todos, "Todos", "checklist", Tint::blue},
      {EntryTab::tasks, "Tasks", "folder.fill", Tint::purple},
      {EntryTab::links, "Links", "bookmark.fill", Tint::green},
      {EntryTab::notes, "Notes", "note.text", Tint::yellow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tabTitle(c.tab), c.title);
    EXPECT_EQ(tabSymbol(c.tab), c.symbol);
    EXPECT_EQ(tabTint(c.tab), c.tint);
  }
}

TEST(EntryTabs, ChipFaces) {
  struct Case {
    EntryTab tab;
    bool selected;
    int count;
    ChipFace face;
  };
  // The number is present only on an unselected chip with something open, while the text names the
  // count even when the number is hidden. An unselected chip with nothing open fades to 0.45;
  // selecting it brings back 1.0. Today ignores its count altogether: 0 and 5 give the same face.
  const Case cases[] = {
      {EntryTab::reminders, false, 3, {false, 3, 1.0, "Reminders, 3 open"}},
      {EntryTab::reminders, true, 3, {true, std::nullopt, 1.0, "Reminders, 3 open"}},
      {EntryTab::reminders, false, 0, {false, std::nullopt, 0.45, "Reminders, 0 open"}},
      {EntryTab::reminders, true, 0, {true, std::nullopt, 1.0, "Reminders, 0 open"}},
      {EntryTab::today, false, 0, {false, std::nullopt, 1.0, "Today"}},
      {EntryTab::today, false, 5, {false, std::nullopt, 1.0, "Today"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chipFace(c.tab, c.selected, c.count), c.face) << tabTitle(c.tab) << c.count;
}

TEST(EntryTabs, CountsLeaveOutTodayAndTickedItems) {
  PavItem ticked = reminder("r4", "Ticked");
  ticked.completed = true;
  // tabCounts asks this callback for a tab's entries and counts those not ticked: four reminders
  // with r4 completed give 3. The tabs left to the default case return an empty list and must
  // still be in the map with 0, as the at() call for events needs; today must have no key at all.
  const auto counts = tabCounts([&](EntryTab tab) -> std::vector<Entry> {
    switch (tab) {
      case EntryTab::reminders:
        return {{reminder("r1", "a")}, {reminder("r2", "b")}, {reminder("r3", "c")}, {ticked}};
      case EntryTab::links:
        return {{bookmark(1, "https://a.example")}};
      case EntryTab::notes:
        return {{note(1, "n")}, {note(2, "m")}};
      default:
        return {};
    }
  });
  EXPECT_FALSE(counts.contains(EntryTab::today));
  EXPECT_EQ(counts.at(EntryTab::reminders), 3);
  EXPECT_EQ(counts.at(EntryTab::links), 1);
  EXPECT_EQ(counts.at(EntryTab::notes), 2);
  EXPECT_EQ(counts.at(EntryTab::events), 0);
}

// ---- Row identity and search text ----

TEST(Entries, RowIds) {
  // An item's row id joins its id and its start in seconds, so two items sharing an id but
  // starting at different times stay separate rows. An item without a start counts as 0.0, and
  // half seconds are kept, as 90.5 shows.
  PavItem item = listedItem("X1", ItemKind::event, "Standup", "Work");
  EXPECT_EQ(rowId({item}), "i-X1-0.0");
  item.start = Date::fromSecondsSince1970(90);
  EXPECT_EQ(rowId({item}), "i-X1-90.0");
  item.start = Date::fromSecondsSince1970(90.5);
  EXPECT_EQ(rowId({item}), "i-X1-90.5");
  // The bookmark and the note share the id 7 on purpose: only the prefix, b or n, keeps their rows
  // apart in one list.
  EXPECT_EQ(rowId({bookmark(7, "https://a.example")}), "b-7");
  EXPECT_EQ(rowId({note(7, "x")}), "n-7");
}

TEST(Entries, SearchTextOfEachKind) {
  PavItem item = reminder("r1", "Call Mom");
  // The tag is taken out of the running text, lowercased and put last, so "after lunch #Family"
  // gives "after lunch" after the title and "#family" at the very end, behind location and list.
  item.notes = "after lunch #Family";
  item.location = "Home";
  EXPECT_EQ(searchText({item}), "Call Mom after lunch Home Errands #family");

  // Without title and site the host stands in for them. Once they are set, the host is no longer
  // added on its own, and the model's summary replaces the plain one instead of joining it.
  Bookmark plain = bookmark(1, "https://quiet.example/page");
  EXPECT_EQ(searchText({plain}), "quiet.example https://quiet.example/page");
  Bookmark full = plain;
  full.title = "Quiet page";
  full.site = "Quiet";
  full.summary = "plain summary";
  full.aiSummary = "model summary";
  full.tags = {"dev", "read"};
  EXPECT_EQ(searchText({full}),
            "Quiet page Quiet model summary https://quiet.example/page #dev #read");

  EXPECT_EQ(searchText({note(1, "the garage code")}), "the garage code");
  InboxNote titled = note(2, "body");
  titled.title = "Title";
  // Set but empty, so it is still joined: this is where the trailing space in the expected "Title
  // body " comes from.
  titled.summary = "";
  EXPECT_EQ(searchText({titled}), "Title body ");
}

// ---- Entry list ----

TEST(EntryList, BodyForFilterAndCompletedItems) {
  // The title matches "rent" but neither "zebra" nor the open rows' words, so one completed item
  // serves the cases where it survives the filter and the one where it is filtered out.
  PavItem doneMatch = reminder("d1", "Pay rent");
  doneMatch.completed = true;
  const std::vector<Entry> open = {{reminder("r1", "Call Mom")}, {reminder("r2", "Buy milk")}};
  struct Case {
    std::string name;
    EntryTab tab;
    std::string query;
    std::vector<Entry> rows;
    std::vector<PavItem> done;
    EntryListView::Body body;
    std::size_t rowCount, doneCount;
    std::string noMatches;
  };
  // The query is trimmed first, and a blank one filters nothing. The filter then applies to open
  // and completed items alike, and the body follows from what is left: open rows give rows; only
  // completed ones give allDone, as "rent" does; neither gives noMatches with the trimmed query
  // quoted, or emptyState when the query is blank. Today is decided before all this and returns no
  // rows, no completed items and no text.
  const Case cases[] = {
      {"today ignores the filter",
       EntryTab::today,
       "zzz",
       open,
       {doneMatch},
       EntryListView::Body::overview,
       0,
       0,
       ""},
      {"matching rows", EntryTab::reminders, "mom", open, {}, EntryListView::Body::rows, 1, 0, ""},
      {"all done above completed",
       EntryTab::reminders,
       "rent",
       open,
       {doneMatch},
       EntryListView::Body::allDone,
       0,
       1,
       ""},
      {"no matches, trimmed",
       EntryTab::reminders,
       "  zebra \t",
       open,
       {doneMatch},
       EntryListView::Body::noMatches,
       0,
       0,
       "No matches for \u201czebra\u201d"},
      {"blank query keeps every row",
       EntryTab::reminders,
       "   ",
       open,
       {doneMatch},
       EntryListView::Body::rows,
       2,
       1,
       ""},
      {"blank query on an empty tab",
       EntryTab::reminders,
       "  ",
       {},
       {},
       EntryListView::Body::emptyState,
       0,
       0,
       ""},
      {"empty tab, empty query",
       EntryTab::links,
       "",
       {},
       {},
       EntryListView::Body::emptyState,
       0,
       0,
       ""},
      {"diacritics and case ignored",
       EntryTab::reminders,
       "CÁLL",
       open,
       {},
       EntryListView::Body::rows,
       1,
       0,
       ""},
  };
  for (const Case& c : cases) {
    const EntryListView view = entryList(c.tab, c.query, c.rows, c.done);
    EXPECT_EQ(view.body, c.body) << c.name;
    EXPECT_EQ(view.rows.size(), c.rowCount) << c.name;
    EXPECT_EQ(view.done.size(), c.doneCount) << c.name;
    EXPECT_EQ(view.noMatchesText, c.noMatches) << c.name;
  }
}

TEST(EmptyStates, TextsStickersAndBackLink) {
  EXPECT_EQ(emptyContent(EntryTab::today).headline, "Have a thought?\nJust type it\u2026");
  EXPECT_EQ(emptyContent(EntryTab::today).examples.size(), 3u);
  EXPECT_EQ(emptyContent(EntryTab::events).examples[1].text, "Dentist Tuesday 4\u20135pm");
  for (EntryTab tab : kAllEntryTabs) {
    if (tab == EntryTab::today)
      continue;
    // Today has three examples and every other tab two. Each example must be of the kind its tab
    // holds, so that typing it would land in the tab that suggests it.
    EXPECT_EQ(emptyContent(tab).examples.size(), 2u);
    for (const Example& example : emptyContent(tab).examples) {
      EXPECT_EQ(std::optional(example.kind), kindOf(tab)) << example.text;
    }
  }
  // Binding a reference to a member keeps the whole content alive even if emptyContent returns it
  // by value. That holds for direct member access, not for a reference handed out by a function
  // called on the temporary.
  const auto& links = emptyContent(EntryTab::links).examples;
  EXPECT_TRUE(links[0].text.starts_with("https://") && links[0].text.ends_with("/blog read later"));
  EXPECT_TRUE(links[1].text.starts_with("https://") && links[1].text.ends_with("/news #dev"));
  EXPECT_EQ(emptySticker(EntryTab::today), StickerArt::apps);
  EXPECT_EQ(emptySticker(EntryTab::tasks), StickerArt::clipboard);
  // The link needs both conditions: a tab other than today and a true second argument.
  EXPECT_FALSE(showsBackToToday(EntryTab::today, true));
  EXPECT_TRUE(showsBackToToday(EntryTab::notes, true));
  EXPECT_FALSE(showsBackToToday(EntryTab::notes, false));
}

// ---- Kind style ----

TEST(KindStyle, SymbolsAndTints) {
  EXPECT_EQ(symbol(ItemKind::note), "note.text");
  EXPECT_EQ(tint(ItemKind::note), Tint::yellow);
  EXPECT_EQ(symbol(ItemKind::event), "calendar");
  EXPECT_EQ(tint(ItemKind::event), Tint::red);
  // Runs over all kinds so that a newly added one fails here until it has a symbol and a colour in
  // both appearances. Seven characters are the # and six hex digits.
  for (ItemKind kind : kAllItemKinds) {
    EXPECT_FALSE(symbol(kind).empty());
    EXPECT_EQ(colorHex(tint(kind), false).size(), 7u);
    EXPECT_EQ(colorHex(tint(kind), true).size(), 7u);
  }
}

// ---- Item row ----

TEST(ItemRow, Subtitles) {
  const QuietLists quiet{"Groceries", "Projects"};
  struct Case {
    std::string name;
    ItemKind kind;
    std::string list;
    Priority priority;
    std::optional<std::string> notes;
    std::string subtitle;
  };
  const Case cases[] = {
      {"event shows its calendar even when quiet",
       ItemKind::event,
       "Tasks",
       Priority::none,
       {},
       "Tasks"},
      {"default todo list is quiet", ItemKind::todo, "Todos", Priority::none, {}, ""},
      {"configured list is quiet", ItemKind::todo, "Groceries", Priority::none, {}, ""},
      {"exact comparison", ItemKind::todo, "todos", Priority::none, {}, "todos"},
      {"high priority alone", ItemKind::reminder, "Reminders", Priority::high, {}, "High priority"},
      {"all parts in order", ItemKind::task, "Work", Priority::high, "x #a #b",
       "High priority \u00b7 Work \u00b7 #a \u00b7 #b"},
      {"repeated tag kept", ItemKind::task, "Work", Priority::none, "#a and #a",
       "Work \u00b7 #a \u00b7 #a"},
      {"empty list leaves no separator", ItemKind::reminder, "", Priority::none, "#x", "#x"},
  };
  for (const Case& c : cases) {
    PavItem item = listedItem("i", c.kind, "t", c.list);
    item.priority = c.priority;
    item.notes = c.notes;
    EXPECT_EQ(subtitle(item, quiet), c.subtitle) << c.name;
  }
}

TEST(ItemRow, FacesOfOpenDoneLateAndEventRows) {
  // The due time is 27 hours before this noon, well past on both the day and the hour, so lateness
  // here doesn't hang on a boundary.
  const Date now = nyTime(2026, 3, 10, 12);
  PavItem late = reminder("r1", "Pay");
  late.due = nyTime(2026, 3, 9, 9);
  late.dueHasTime = true;
  ItemRowFace face = itemRowFace(late, false, false, {}, now, newYork());
  EXPECT_TRUE(face.late);
  EXPECT_EQ(face.ringTint, Tint::red);
  EXPECT_DOUBLE_EQ(face.ringOpacity, 0.8);
  EXPECT_EQ(face.checkTooltip, "Mark as done");
  EXPECT_EQ(face.checkAccessibility, "Mark Pay as done");
  EXPECT_TRUE(face.showsSnooze);

  // A done row is never late; it hides its detail and offers the way back.
  late.notes = "with the card";
  // Whether the row is done comes from the second argument, not from the item, whose completed
  // field is not set in this test. That lets a row show a tick before the item itself has changed.
  face = itemRowFace(late, true, true, {}, now, newYork());
  EXPECT_FALSE(face.late);
  EXPECT_EQ(face.ringTint, Tint::orange);
  EXPECT_DOUBLE_EQ(face.ringOpacity, 1.0);
  EXPECT_FALSE(face.showsDetail);
  EXPECT_FALSE(face.showsSnooze);
  EXPECT_EQ(face.checkTooltip, "Mark as not done");
  EXPECT_EQ(face.checkAccessibility, "Mark Pay as not done");

  // A compact row keeps its title and its detail to one line each; a row of
  // a tab's own list gives each two.
  for (const bool compact : {true, false}) {
    const ItemRowFace lines = itemRowFace(late, false, compact, {}, now, newYork());
    EXPECT_EQ(lines.titleLines, compact ? 1 : 2) << compact;
    EXPECT_EQ(lines.detailLines, compact ? 1 : 2) << compact;
  }

  struct Bar {
    std::optional<std::string> notes;
    std::string list;
    int height;
  };
  // The bar grows by 14 for each part the row shows: the title alone gives 14, a detail or a
  // calendar name makes it 28, both make it 42.
  for (const Bar& b :
       {Bar{{}, "", 14}, Bar{"detail", "", 28}, Bar{{}, "Home", 28}, Bar{"detail", "Home", 42}}) {
    PavItem event = listedItem("e", ItemKind::event, "Lunch", b.list);
    event.notes = b.notes;
    EXPECT_EQ(itemRowFace(event, false, false, {}, now, newYork()).eventBarHeight, b.height);
  }
}

TEST(ItemRow, ContextMenus) {
  const PavItem event = listedItem("e", ItemKind::event, "Lunch", "Home");
  EXPECT_EQ(contextMenu(event, false, true),
            (std::vector<std::string>{"Tidy with Quenbo AI", "-", "Open in dashboard",
                                      "Open in Calendar", "Copy title", "-", "Delete"}));
  const PavItem todo = listedItem("t", ItemKind::todo, "Milk", "Todos");
  EXPECT_EQ(contextMenu(todo, false, false),
            (std::vector<std::string>{"Mark as done", "-", "Snooze 1 hour", "Tomorrow", "Next week",
                                      "-", "Open in dashboard", "Open Reminders", "Copy title", "-",
                                      "Delete"}));
  // A done item loses the snooze entries together with their separator, so two "-" never stand
  // next to each other. The first entry turns round to offer the way back.
  EXPECT_EQ(contextMenu(todo, true, false),
            (std::vector<std::string>{"Mark as not done", "-", "Open in dashboard",
                                      "Open Reminders", "Copy title", "-", "Delete"}));
}

TEST(TickState, OptimisticTicksSettleOrFallBack) {
  // The argument of shown and toggle is the completion the model reports at that moment. A pending
  // tick overrides it, and toggle returns the state to ask for, the opposite of what is shown, not
  // of what the model says. That is why the second toggle(false) below returns false.
  TickState tick;
  EXPECT_FALSE(tick.shown(false));
  // Two clicks before the model answers: done, then not done.
  EXPECT_TRUE(tick.toggle(false));
  EXPECT_TRUE(tick.shown(false));
  EXPECT_FALSE(tick.toggle(false));
  EXPECT_FALSE(tick.shown(false));
  // The refreshed item settles the tick.
  EXPECT_TRUE(tick.toggle(false));
  tick.completionChanged();
  EXPECT_TRUE(tick.shown(true));
  // This is the check that proves the tick settled: shown(true) would be true with a pending tick
  // as well.
  EXPECT_FALSE(tick.pending());
  // A failed call shows the real state again, so the next click asks for done.
  EXPECT_TRUE(tick.toggle(false));
  // Had the failed tick stayed pending, the row would still show done and the next toggle would
  // return false, asking for the state the item already has.
  tick.callFailed();
  EXPECT_FALSE(tick.shown(false));
  EXPECT_TRUE(tick.toggle(false));
}

// ---- Header ----

TEST(Header, GreetingsByHour) {
  struct Case {
    int hour, minute;
    std::string greeting;
  };
  // Both sides of each change are covered: morning starts at 5:00, afternoon at 12:00, evening at
  // 17:00. Evening runs on past midnight until 4:59, so 0:30 belongs to it.
  const Case cases[] = {{4, 59, "Good evening"},    {5, 0, "Good morning"},
                        {11, 59, "Good morning"},   {12, 0, "Good afternoon"},
                        {16, 59, "Good afternoon"}, {17, 0, "Good evening"},
                        {0, 30, "Good evening"}};
  for (const Case& c : cases)
    EXPECT_EQ(greeting(nyTime(2026, 12, 10, c.hour, c.minute), newYork()), c.greeting) << c.hour;
}

TEST(Header, DateLineIsEnglishWithoutLeadingZero) {
  EXPECT_EQ(headerDate(nyTime(2026, 12, 10, 9), newYork()), "Thursday, 10 December");
  EXPECT_EQ(headerDate(nyTime(2026, 10, 1, 9), newYork()), "Thursday, 1 October");
}

TEST(Header, PopoverHeightClamp) {
  struct Case {
    double head, list, foot, screen, height;
  };
  // The parts are added with 8 to spare, 100 + 250 + 80 + 8 = 438, then held in a range: 28 is
  // raised to 380, and 1248 is cut to 580. The screen has the last word, even over the minimum:
  // with 326 available, an empty popover gets 326 and not 380.
  const Case cases[] = {
      {0, 0, 0, 776, 380},      {0, 20, 0, 776, 380},      {150, 1000, 90, 876, 580},
      {100, 250, 80, 776, 438}, {150, 1000, 90, 326, 326}, {0, 0, 0, 326, 326},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(popoverHeight(c.head, c.list, c.foot, c.screen), c.height);
}

// Every text of a face is readable on what it is drawn on, in both
// appearances: body text at 4.5:1 or more, the most prominent at 7:1, hints
// at 2:1; the accent's marks at 3:1 as the non-text contrast asks.
TEST(FacePalette, TextHasItsContrastOnItsBackgroundLightAndDark) {
  struct Case {
    std::string_view text, background;
    std::string_view FacePalette::*foreground;
    std::string_view FacePalette::*surface;
    double atLeast;
  };
  const Case cases[] = {
      {"primary", "window", &FacePalette::primary, &FacePalette::window, 7},
      {"primary", "raised", &FacePalette::primary, &FacePalette::raised, 7},
      {"primary", "field", &FacePalette::primary, &FacePalette::field, 7},
      {"secondary", "window", &FacePalette::secondary, &FacePalette::window, 4.5},
      {"secondary", "raised", &FacePalette::secondary, &FacePalette::raised, 4.5},
      {"onSelection", "selection", &FacePalette::onSelection, &FacePalette::selection, 4.5},
      {"tertiary", "window", &FacePalette::tertiary, &FacePalette::window, 2},
      {"tertiary", "raised", &FacePalette::tertiary, &FacePalette::raised, 2},
      {"accent", "window", &FacePalette::accent, &FacePalette::window, 3},
      {"accent", "raised", &FacePalette::accent, &FacePalette::raised, 3},
  };
  // The member pointers in the table pick the same pair of colours from either palette, so each
  // pair is measured in both appearances against one limit.
  for (const bool dark : {false, true}) {
    const FacePalette p = facePalette(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::string(c.text) + " on " +
                   std::string(c.background));
      EXPECT_GE(contrastRatio(p.*c.foreground, p.*c.surface), c.atLeast)
          << p.*c.foreground << " on " << p.*c.surface;
    }
  }
}

// Light faces are light and dark faces dark; what stands on a face (pills,
// fields, menus) and a menu's lines are told from it; faint fills are the
// primary colour's side of the scale; the accent is the kinds' accent.
TEST(FacePalette, EachAppearanceKeepsItsSurfacesApart) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const FacePalette p = facePalette(dark);
    // A surface is dark when it contrasts less with black than with white; the comparison's result
    // must equal the appearance asked for.
    for (std::string_view surface : {p.window, p.raised, p.field})
      EXPECT_EQ(contrastRatio(surface, "#000000") < contrastRatio(surface, "#ffffff"), dark)
          << surface;
    EXPECT_NE(p.raised, p.window);
    // A ratio of 1 means the same luminance, so these limits only ask that a line can be told from
    // its surface, far below what text needs.
    EXPECT_GT(contrastRatio(p.separator, p.raised), 1.1);
    EXPECT_GT(contrastRatio(p.border, p.window), 1.2);
    EXPECT_EQ(p.fill, dark ? "#ffffff" : "#000000");
    EXPECT_EQ(p.accent, colorHex(Tint::accent, dark));
    EXPECT_EQ(p.success, colorHex(Tint::green, dark));
  }
}

TEST(FacePalette, ContrastRatio) {
  struct Case {
    std::string_view a, b;
    double ratio;
  };
  // The ratio runs from 1 for equal colours to 21 for black and white, whichever comes first, and
  // the case of the hex digits doesn't matter.
  const Case cases[] = {
      {"#000000", "#ffffff", 21},  {"#ffffff", "#000000", 21}, {"#777777", "#777777", 1},
      {"#767676", "#FFFFFF", 4.54}, {"#0a64d0", "#ffffff", 5.61},
      {"", "#ffffff", 21},          {"#zzzzzz", "#ffffff", 21},  // unreadable counts as black
  };
  for (const Case& c : cases)
    EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a << " " << c.b;
}

// The desktop's appearance from its windows' background colour.
TEST(FacePalette, AppearanceFromTheWindowColour) {
  struct Case {
    int red, green, blue;
    bool dark;
  };
  // For greys the change lies between 127 and 128. The two coloured cases show that no single
  // channel decides: a blue of 200 with little else is still dark, and a yellow with a blue of 5
  // is still light.
  const Case cases[] = {
      {255, 255, 255, false}, {239, 239, 239, false}, {0, 0, 0, true},     {53, 53, 53, true},
      {127, 127, 127, true},  {128, 128, 128, false}, {30, 30, 200, true}, {250, 240, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appearanceIsDark(c.red, c.green, c.blue), c.dark)
        << c.red << "," << c.green << "," << c.blue;
}

}  // namespace
}  // namespace pavisk::ui
