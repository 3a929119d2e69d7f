/*
 * Exercises the row menus, the tag choices, the hiding of rows whose deletion is under way, and
 * the reading of stored popover choices. The menu tests flatten a list of entries to raw action
 * texts, so that order and separators are compared in one go. The deletion tests take an object
 * through its calls in order: a deletion starts, then succeeds or fails, and later reloads or an
 * undo decide whether the row stays hidden. The preference test hands in a reader function that
 * finds a value, finds nothing or throws.
 */
#include "ui/presenters/row_actions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "support/items.hpp"
#include "ui/presenters/entry_tabs.hpp"
#include "ui/presenters/popover_preferences.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;

// An entry without an action, such as a separator, becomes "-". It keeps its place in the result,
// so an index here is also an index into the menu.
std::vector<std::string> actions(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const MenuEntry& entry : entries)
    out.push_back(entry.action ? std::string(rawValue(*entry.action)) : "-");
  return out;
}

TEST(RowMenus, EveryContextEntryDoesWhatItSays) {
  const PavItem todo = listedItem("t", ItemKind::todo, "Milk", "Todos");
  const auto open = contextMenuEntries(todo, false, true);
  EXPECT_EQ(actions(open),
            (std::vector<std::string>{"toggle", "tidy", "-", "snoozeHour", "snoozeTomorrow",
                                      "snoozeNextWeek", "-", "openInDashboard", "open",
                                      "copyTitle", "-", "remove"}));
  // Symbols where the menu shows them; only Delete is destructive.
  EXPECT_EQ(open[1].symbol, "sparkles");
  // The indexes count the separators: 2 is the first "-", so the snooze entries stand at 3 to 5
  // and the deletion at 11.
  EXPECT_EQ(open[3].symbol, "moon.zzz");
  EXPECT_EQ(open[4].symbol, "sunrise");
  EXPECT_EQ(open[5].symbol, "calendar");
  EXPECT_EQ(open[11].symbol, "trash");
  // A separator's empty action compares unequal to remove, so this loop requires separators to be
  // non-destructive as well.
  for (const MenuEntry& entry : open)
    EXPECT_EQ(entry.destructive, entry.action == RowAction::remove) << entry.title;

  PavItem event = listedItem("e", ItemKind::event, "Lunch", "Work");
  const auto eventMenu = contextMenuEntries(event, false, false);
  EXPECT_EQ(actions(eventMenu),
            (std::vector<std::string>{"-", "openInDashboard", "open", "copyTitle", "-", "remove"}));
  // Index 0 is a separator and 1 the dashboard entry, which makes 2 the "open" action. Its title
  // names the application for an event.
  EXPECT_EQ(eventMenu[2].title, "Open in Calendar");
}

TEST(RowMenus, SnoozeEntriesSendTheirPhrases) {
  const auto menu = snoozeMenuEntries();
  // This has to stop the test on a mismatch, because the loop indexes the three expected pairs by
  // the menu's own size.
  ASSERT_EQ(menu.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {"1 hour", "1h"}, {"Tomorrow", "tomorrow"}, {"Next week", "next week"}};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].title, expected[i].first);
    ASSERT_TRUE(menu[i].action);
    EXPECT_EQ(snoozePhrase(*menu[i].action), expected[i].second);
  }
  // Deleting has no phrase, and the lookup says so with an empty result.
  EXPECT_FALSE(snoozePhrase(RowAction::remove));
  // Every action survives the trip through its raw value; unknown text is none.
  for (RowAction action :
       {RowAction::toggle, RowAction::tidy, RowAction::snoozeHour, RowAction::snoozeTomorrow,
        RowAction::snoozeNextWeek, RowAction::openInDashboard, RowAction::open,
        RowAction::copyTitle, RowAction::remove, RowAction::openLink, RowAction::copyLink,
        RowAction::copyNote})
    EXPECT_EQ(rowActionFromRawValue(rawValue(action)), action);
  // "Delete" is the title of the entry whose raw value is "remove", so this also shows that titles
  // are not accepted as raw values.
  EXPECT_FALSE(rowActionFromRawValue("Delete"));
}

TEST(RowMenus, LinkAndNoteRowsOpenCopyAndDelete) {
  struct Case {
    const char* name;
    std::vector<MenuEntry> menu;
    // An empty title marks the separator, at the index where the actions list has "-".
    std::vector<std::string> titles;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"link",
       linkMenuEntries(),
       {"Open link", "Open in dashboard", "Copy link", "", "Delete"},
       {"openLink", "openInDashboard", "copyLink", "-", "remove"}},
      {"note",
       noteMenuEntries(),
       {"Open in dashboard", "Copy", "", "Delete"},
       {"openInDashboard", "copyNote", "-", "remove"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> titles;
    for (const MenuEntry& entry : c.menu) {
      titles.push_back(entry.title);
      // Only Delete is destructive, and it carries the item rows' symbol.
      EXPECT_EQ(entry.destructive, entry.action == RowAction::remove) << c.name << entry.title;
      if (entry.action == RowAction::remove) {
        EXPECT_EQ(entry.symbol, "trash") << c.name;
      }
    }
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(actions(c.menu), c.actions) << c.name;
  }
}

TEST(TagMenu, TagsThenNewTag) {
  // Without tags there are no choices, not even the one for a new tag.
  EXPECT_TRUE(tagChoices({}).empty());
  // The second text of an existing tag ends in a space, while that of the new tag is a bare "#",
  // so a name can follow it directly.
  EXPECT_EQ(tagChoices({"errands", "home"}),
            (std::vector<TagChoice>{
                {"#errands", "#errands "}, {"#home", "#home "}, {"New tag\u2026", "#"}}));
}

// The id doubles as the title. The deletion tests build the same row twice from one id and expect
// both to have the same rowId.
Entry itemEntry(const std::string& id) {
  return {listedItem(id, ItemKind::todo, id, "Todos")};
}

TEST(RowDeletions, HiddenAtOnceAndBackOnlyWhenTheDeletionFailed) {
  const std::vector<Entry> rows = {itemEntry("a"), itemEntry("b")};
  const std::string a = rowId(rows[0]);
  const std::string b = rowId(rows[1]);
  struct Case {
    const char* name;
    bool succeeded;
    bool staleReload;  // a reload that still lists the row
    bool undoneAfter;
    bool hiddenAtEnd;
  };
  // In the third case the row is hidden by the start, stays hidden on success, and stays so when a
  // reload of {a, b} still lists it. The fourth adds an undo after that same reload, and the row
  // shows again.
  const Case cases[] = {
      {"failed", false, false, false, false},
      {"succeeded", true, false, false, true},
      {"succeeded, old list once more", true, true, false, true},
      {"succeeded, then undone", true, true, true, false},
  };
  for (const Case& c : cases) {
    // A new object for each case, so that no hidden row carries over to the next.
    RowDeletions deletions;
    deletions.started(a);
    // Must hold before the next line reads element 0.
    ASSERT_EQ(deletions.without(rows).size(), 1u) << c.name;
    EXPECT_EQ(rowId(deletions.without(rows)[0]), b) << c.name;
    if (c.succeeded)
      deletions.succeeded(a);
    else
      deletions.failed(a);
    if (c.staleReload)
      deletions.reloaded({a, b});
    if (c.undoneAfter)
      deletions.undone();
    EXPECT_EQ(deletions.hides(a), c.hiddenAtEnd) << c.name;
  }
}

TEST(RowDeletions, ARowGoneFromTheListsIsForgotten) {
  RowDeletions deletions;
  const std::string a = rowId(itemEntry("a"));
  deletions.started(a);
  // A reload while the deletion runs keeps the row hidden.
  deletions.reloaded({});
  EXPECT_TRUE(deletions.hides(a));
  deletions.succeeded(a);
  // The same empty reload now forgets the row: its deletion is over and the lists have dropped it,
  // so nothing is left to hide.
  deletions.reloaded({});
  EXPECT_FALSE(deletions.hides(a));
  // The same row coming back later (an undo elsewhere) shows.
  EXPECT_EQ(deletions.without({itemEntry("a")}).size(), 1u);
}

TEST(RowDeletions, TheTodayOverviewLosesTheRowsBeingDeleted) {
  TodayData data;
  PavItem due = listedItem("d", ItemKind::todo, "Due", "Todos");
  PavItem late = listedItem("l", ItemKind::reminder, "Late", "Reminders");
  PavItem lunch = listedItem("e", ItemKind::event, "Lunch", "Work");
  Bookmark link;
  link.id = 1;
  link.url = *Url::parse("https://a.example/");
  Bookmark other = link;
  other.id = 2;
  InboxNote note;
  note.id = 1;
  note.text = "Code 5930";
  data.dueToday = {due};
  data.overdue = {late};
  data.events = {lunch};
  // The same event sits in two places, so deleting one row has to clear both.
  data.nextEvent = lunch;
  data.bookmarks = {link, other};
  data.notes = {note};

  RowDeletions deletions;
  // With no deletion started, the data passes through whole.
  EXPECT_EQ(deletions.without(data).bookmarks.size(), 2u);
  // A link and a note share their numbers, not their rows.
  for (const Entry& gone : {Entry{link}, Entry{note}, Entry{lunch}})
    deletions.started(rowId(gone));
  // The filtered data is a separate result. The full data stays as it was, which lets the note
  // come back from it after its deletion fails below.
  const TodayData shown = deletions.without(data);
  ASSERT_EQ(shown.bookmarks.size(), 1u);
  EXPECT_EQ(shown.bookmarks[0].id, 2);
  EXPECT_TRUE(shown.notes.empty());
  EXPECT_TRUE(shown.events.empty());
  EXPECT_FALSE(shown.nextEvent);
  EXPECT_EQ(shown.dueToday.size(), 1u);
  EXPECT_EQ(shown.overdue.size(), 1u);
  deletions.failed(rowId(Entry{note}));
  EXPECT_EQ(deletions.without(data).notes.size(), 1u);
}

TEST(PopoverPreferences, StoredChoicesAndFailedReads) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> stored;
    std::set<std::string> failing;
    // The fields are the tab, whether the tab could be read, the completed setting, and whether
    // that could be read. With only the tab unreadable and "false" stored this gives {today,
    // false, false, true}. A missing or unknown value counts as read and takes the default.
    PopoverPreferences expected;
  };
  const Case cases[] = {
      {"nothing stored", {}, {}, {EntryTab::today, true, true, true}},
      {"both stored",
       {{"popoverTab", "links"}, {"showCompleted", "false"}},
       {},
       {EntryTab::links, true, false, true}},
      {"unknown tab", {{"popoverTab", "inbox"}}, {}, {EntryTab::today, true, true, true}},
      {"tab case differs", {{"popoverTab", "Links"}}, {}, {EntryTab::today, true, true, true}},
      {"tab unreadable",
       {{"popoverTab", "links"}, {"showCompleted", "false"}},
       {"popoverTab"},
       {EntryTab::today, false, false, true}},
      {"both unreadable",
       {{"popoverTab", "links"}, {"showCompleted", "false"}},
       {"popoverTab", "showCompleted"},
       {EntryTab::today, false, true, false}},
  };
  for (const Case& c : cases) {
    const auto read = [&c](const std::string& key) -> std::optional<std::string> {
      // Failure is tested before the lookup, so a key that is both stored and failing throws and
      // its stored value must not show up in the result.
      if (c.failing.count(key))
        throw std::runtime_error("disk I/O error");
      const auto it = c.stored.find(key);
      return it == c.stored.end() ? std::nullopt : std::optional(it->second);
    };
    // The reader's exception has to be handled inside the call, for it would otherwise end the
    // test.
    EXPECT_EQ(readPopoverPreferences(read), c.expected) << c.name;
  }
  // These are the texts the reader above hands back for the same setting.
  EXPECT_EQ(storedShowCompleted(false), "false");
  EXPECT_EQ(storedShowCompleted(true), "true");
}

}  // namespace
}  // namespace pavisk::ui
