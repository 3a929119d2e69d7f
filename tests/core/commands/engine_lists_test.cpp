/*
 * Sends list commands such as "today", "week", "#work" and "find" to the engine as text and
 * compares the replies with expected text, mostly in full. The tests first fill the fixture's item
 * store and app store, then fix both the order of entries and the numbers the engine remembers for
 * them. Those numbers live in the app store per channel, and a later "done 1" is resolved through
 * them, so many tests read them back after the reply. Labels such as "Tomorrow" or "3d overdue"
 * depend on the fixture's clock, which stands on Tuesday, March 10, 2026 in these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"
#include "support/refusals.hpp"
#include "support/urls.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kIndent;

using testing::EngineTest;
using testing::nyTime;

// The indent of an entry's detail line.

// Reply lines joined by line feeds; a line that begins with ">" is an entry's
// detail line, written with its indent.
std::string lines(const std::vector<std::string>& parts) {
  // The parts "A" and ">b" give "A", a line feed, the indent and "b". An empty part gives a blank
  // line, and an empty last part leaves a trailing line feed, which the prefix checks below use to
  // pin the end of a line.
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += "\n";
    out += parts[i].starts_with(">") ? kIndent + parts[i].substr(1) : parts[i];
  }
  return out;
}

class EngineListsTest : public EngineTest {
 protected:
  // A reminder, todo or task due at `due` (date only when `hasTime` is false).
  PavItem due(const std::string& id, ItemKind kind, const std::string& title,
              std::optional<Date> at, bool hasTime, const std::string& listName = "Reminders") {
    // The fields are set on a local copy, so the put below is what brings them into the store. The
    // returned item is a copy too: a test that changes it afterwards has to put it again.
    PavItem item = putItem(id, kind, title);
    item.due = at;
    item.dueHasTime = hasTime;
    item.listName = listName;
    items.put(item);
    return item;
  }

  PavItem event(const std::string& id, const std::string& title, Date start, Date end,
                const std::string& calendar = "Calendar", bool allDay = false) {
    PavItem item = putItem(id, ItemKind::event, title);
    item.start = start;
    item.end = end;
    item.allDay = allDay;
    item.listName = calendar;
    items.put(item);
    return item;
  }

  Bookmark link(const std::string& address, const std::string& title,
                std::vector<std::string> tags = {}) {
    const Bookmark saved =
        store->saveBookmark(testing::url(address), title, "example.com", std::nullopt, std::nullopt,
                            std::nullopt, tags, std::nullopt, clock.now());
    // Moving the clock gives each link its own save time, so "newest first" has one definite
    // answer for links saved in a row.
    clock.advance(1);
    return saved;
  }

  // The channel's list context as "n=reference" texts.
  std::vector<std::string> numbers(ConversationChannel channel = ConversationChannel::phone) {
    std::vector<std::string> out;
    // Only numbers 1 to 20 are probed, so a longer list comes back cut to 20 texts. A missing
    // number is skipped rather than ending the loop, and rows past their lifetime at the clock's
    // present time don't count.
    for (std::int64_t n = 1; n <= 20; ++n) {
      if (const auto row = store->listEntry(n, clock.now(), Engine::listLifetime, channel))
        out.push_back(std::to_string(n) + "=" + row->itemID);
    }
    return out;
  }
};

TEST_F(EngineListsTest, TodayListsEventsThenRemindersStillDueThenOverdueOnes) {
  // At 10:00 the standup is just ending and is still listed. "Take pills" at 8:00 is overdue,
  // while "Call bank" has a date without a time and so stays due for the whole of today, although
  // its stored time is midnight.
  clock.set(nyTime(2026, 3, 10, 10, 0));
  event("ev", "Standup", nyTime(2026, 3, 10, 9, 30), nyTime(2026, 3, 10, 10, 0), "Work");
  due("rent", ItemKind::reminder, "Pay rent", nyTime(2026, 3, 10, 17, 0), true);
  store->setTags({"money"}, "rent");
  due("bank", ItemKind::todo, "Call bank", nyTime(2026, 3, 10), false, "Todos");
  due("pills", ItemKind::reminder, "Take pills", nyTime(2026, 3, 10, 8, 0), true);
  due("taxes", ItemKind::todo, "File taxes", nyTime(2026, 3, 7), false, "Errands");
  due("later", ItemKind::reminder, "Tomorrow's thing", nyTime(2026, 3, 11, 9, 0), true);
  // Completed items must stay out of the view. The same goes for "later" above, which is due
  // tomorrow.
  PavItem done = due("done", ItemKind::todo, "Already done", nyTime(2026, 3, 10), false);
  done.completed = true;
  items.put(done);

  EXPECT_EQ(say("today"), lines({"Tue, Mar 10", "", "\U0001F4C5 1. Standup", ">9:30 AM \u00B7 Work",
                                 "\u2610 2. Call bank", "\u23F0 3. Pay rent #money", ">5:00 PM",
                                 "\u26A0\uFE0F 4. File taxes", ">3d overdue \u00B7 Errands",
                                 "\u26A0\uFE0F 5. Take pills", ">overdue since 8:00 AM"}));
  // The numbers follow the displayed order, not the order in which the items were stored.
  EXPECT_EQ(numbers(),
            (std::vector<std::string>{"1=ev", "2=bank", "3=rent", "4=taxes", "5=pills"}));
  // "cal" alone is the same list.
  EXPECT_EQ(say("cal"), say("today"));
}

TEST_F(EngineListsTest, AnEmptyViewAnswersItsEmptyTextAndForgetsTheOldNumbers) {
  due("a", ItemKind::todo, "Undated", std::nullopt, false);
  ASSERT_EQ(say("todos"), "Todos\n\n\u2610 1. Undated");
  items.remove("a");
  struct Case {
    std::string command;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"today", "Tue, Mar 10\nNothing due today. \U0001F389"},
      {"overdue", "Overdue\nNothing overdue. \U0001F389"},
      {"week", "Next 7 days\nNothing here."},
      {"todos", "Todos\nNothing here."},
      {"tasks", "Tasks\nNothing here."},
      {"cal fri", "Fri, Mar 13\nNothing here."},
      {"#work", "#work\nNothing here."},
  };
  // Each round first builds a one-entry list, so there is a number 1 for the empty view to forget.
  // Without that step the check for no numbers could pass on leftovers from the round before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    due("a", ItemKind::todo, "Undated", std::nullopt, false);
    ASSERT_EQ(say("todos"), "Todos\n\n\u2610 1. Undated");
    items.remove("a");
    EXPECT_EQ(say(c.command), c.reply);
    EXPECT_TRUE(numbers().empty());
  }
  // The last case left no numbers behind, so "done 1" gets the same answer as a list that has
  // expired.
  EXPECT_EQ(say("done 1"),
            "\u26A0\uFE0F No item 1 in your last list (numbers expire after 30 minutes). Send "
            "today for a fresh one.");
}

// Counted from March 10, the reminder on March 17 at 9:00 falls outside the seven days. The
// dentist event and "Bring card" share Thursday 2:00 PM, and the event comes first.
TEST_F(EngineListsTest, TheWeekPutsOverdueItemsFirstThenEverythingElseByDateWithDayLabels) {
  due("old", ItemKind::todo, "Old", nyTime(2026, 3, 9), false, "Todos");
  event("dentist", "Dentist", nyTime(2026, 3, 12, 14, 0), nyTime(2026, 3, 12, 15, 0));
  due("card", ItemKind::reminder, "Bring card", nyTime(2026, 3, 12, 14, 0), true);
  due("soon", ItemKind::todo, "Soon", nyTime(2026, 3, 11), false, "Todos");
  event("trip", "Trip", nyTime(2026, 3, 14), nyTime(2026, 3, 15), "Calendar", true);
  due("far", ItemKind::reminder, "Next week", nyTime(2026, 3, 17, 9, 0), true);

  EXPECT_EQ(
      say("week"),
      lines({"Next 7 days", "", "\u26A0\uFE0F 1. Old", ">1d overdue", "\u2610 2. Soon", ">Tomorrow",
             "\U0001F4C5 3. Dentist", ">Thu 2:00 PM \u00B7 Calendar", "\u23F0 4. Bring card",
             ">Thu 2:00 PM", "\U0001F4C5 5. Trip", ">Sat all day \u00B7 Calendar"}));
}

TEST_F(EngineListsTest, TodosAndTasksListDatedItemsFirstThenUndatedOnesByTitle) {
  due("b", ItemKind::todo, "b-undated", std::nullopt, false, "Todos");
  due("a", ItemKind::todo, "Apple", std::nullopt, false, "Todos");
  due("z", ItemKind::todo, "zeta", nyTime(2026, 3, 12), false, "Todos");
  due("t", ItemKind::task, "Write plan", std::nullopt, false, "Tasks");
  PavItem done = due("d", ItemKind::todo, "Done one", std::nullopt, false, "Todos");
  done.completed = true;
  items.put(done);

  EXPECT_EQ(say("todo"), lines({"Todos", "", "\u2610 1. zeta", ">Thu", "\u2610 2. Apple",
                                "\u2610 3. b-undated"}));
  EXPECT_EQ(say("tasks"), lines({"Tasks", "", "\u2610 1. Write plan", ">Tasks"}));
}

TEST_F(EngineListsTest, ADayListsThatDaysEventsAndTheRemindersDueOnIt) {
  event("ev", "Lunch", nyTime(2026, 3, 13, 12, 0), nyTime(2026, 3, 13, 13, 0));
  due("fri", ItemKind::reminder, "Call mum", nyTime(2026, 3, 13, 18, 0), true);
  due("thu", ItemKind::reminder, "Earlier", nyTime(2026, 3, 12, 18, 0), true);
  EXPECT_EQ(say("cal Fri"), lines({"Fri, Mar 13", "", "\U0001F4C5 1. Lunch",
                                   ">12:00 PM \u00B7 Calendar", "\u23F0 2. Call mum", ">6:00 PM"}));

  // A phrase that names no day leaves the numbers as they were.
  EXPECT_EQ(say("cal blursday"), "Which day? Try: cal tue");
  // Still the two entries of Friday's list, so a mistyped day doesn't cost the user the numbers on
  // screen.
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1=ev", "2=fri"}));
}

TEST_F(EngineListsTest, ATagMatchesIndexTagsAndNoteTagsThenItsLinks) {
  due("r1", ItemKind::reminder, "Send report", std::nullopt, false);
  store->setTags({"work"}, "r1");
  PavItem noted = due("r2", ItemKind::todo, "Prepare slides", nyTime(2026, 3, 11), false, "Todos");
  // Note tags are matched and shown in lower case and listed alphabetically: "#Work #deck" appears
  // as "#deck #work".
  noted.notes = "for friday\n\n#Work #deck";
  items.put(noted);
  due("r3", ItemKind::todo, "Unrelated", std::nullopt, false);
  PavItem meeting =
      event("e1", "Planning", nyTime(2026, 4, 20, 10, 0), nyTime(2026, 4, 20, 11, 0), "Work");
  meeting.notes = "#work";
  items.put(meeting);
  // Carries the tag but is left out for its date: the view looks ahead far enough for April 20,
  // not for June 1.
  event("e2", "Too far", nyTime(2026, 6, 1, 10, 0), nyTime(2026, 6, 1, 11, 0), "Work");
  store->setTags({"work"}, "e2");
  const Bookmark saved = link("https://example.com/a", "Work wiki", {"work"});
  link("https://example.com/b", "Cooking", {"food"});

  EXPECT_EQ(say("#work"), lines({"#work", "", "\u2610 1. Prepare slides #deck #work", ">Tomorrow",
                                 "\u23F0 2. Send report #work", "\U0001F4C5 3. Planning #work",
                                 ">Mon, Apr 20 10:00 AM \u00B7 Work", "\U0001F516 4. Work wiki",
                                 ">example.com"}));
  // Items are remembered by their own id, links by "bookmark:" and the row id, so a later command
  // can tell the two apart.
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1=r2", "2=r1", "3=e1",
                                                 "4=bookmark:" + std::to_string(saved.id)}));
  const auto row = store->listEntry(4, clock.now(), Engine::listLifetime, engine->channel());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->kind, "bookmark");
  EXPECT_EQ(row->lastModified, std::nullopt);
}

TEST_F(EngineListsTest, LinksShowTheNewestFifteen) {
  EXPECT_EQ(say("links"), "No links saved yet.");
  EXPECT_EQ(say("links #"), "No links tagged #.");
  EXPECT_EQ(say("links #Food"), "No links tagged #food.");
  // Links 1 to 20 are saved in order, so the newest fifteen run from Link 20 down to Link 6.
  for (int i = 1; i <= 20; ++i)
    link("https://example.com/" + std::to_string(i), "Link " + std::to_string(i), {"read"});
  const std::string text = say("links");
  EXPECT_EQ(
      text.rfind(lines({"\U0001F516 Links", "", "\U0001F516 1. Link 20", ">example.com", ""}), 0),
      0u);
  EXPECT_NE(text.find(lines({"\U0001F516 15. Link 6", ">example.com"})), std::string::npos);
  // The space before the 5 and the line feed after it keep "Link 15" from matching here.
  EXPECT_EQ(text.find("Link 5\n"), std::string::npos);
  EXPECT_EQ(numbers().size(), 15u);
  EXPECT_EQ(say("links #read")
                .rfind(lines({"\U0001F516 Links #read", "", "\U0001F516 1. Link 20", ""}), 0),
            0u);
}

TEST_F(EngineListsTest, FindListsItemsEventsAndLinksThenNoteLines) {
  due("r", ItemKind::reminder, "Pay the Invoice", nyTime(2026, 3, 12, 9, 0), true);
  event("e", "Invoice review", nyTime(2026, 2, 20, 9, 0), nyTime(2026, 2, 20, 10, 0));
  // January 1 lies 68 days back and is not found, while the review 18 days back is.
  event("old", "Invoice ancient", nyTime(2026, 1, 1, 9, 0), nyTime(2026, 1, 1, 10, 0));
  const Bookmark saved = link("https://example.com/invoices", "Invoice templates");
  store->addNote("invoice numbers\nfor the accountant", "Taxes", std::nullopt, clock.now());

  EXPECT_EQ(say("find invoice"),
            lines({"\U0001F50E invoice", "", "\u23F0 1. Pay the Invoice", ">Thu 9:00 AM",
                   "\U0001F4C5 2. Invoice review", ">Fri, Feb 20 9:00 AM \u00B7 Calendar",
                   "\U0001F516 3. Invoice templates", ">example.com",
                   "\U0001F4DD Taxes: invoice numbers for the accountant"}));
  // The note line has no number in the reply and no row here, so "done" can't address it.
  EXPECT_EQ(numbers(),
            (std::vector<std::string>{"1=r", "2=e", "3=bookmark:" + std::to_string(saved.id)}));
}

TEST_F(EngineListsTest, FindWithOnlyNotesKeepsTheNumbersAndCutsLongBodies) {
  due("r", ItemKind::todo, "Something", std::nullopt, false);
  ASSERT_EQ(say("todos"), "Todos\n\n\u2610 1. Something");
  // 160 characters, the last note's body shown whole; the second one's body
  // has 165 and is cut to 159 and an ellipsis.
  const std::string exact = "zzz " + std::string(156, 'x');
  // The accented letter takes two bytes in UTF-8, so this tells counting characters from counting
  // bytes. The 159 kept characters are "zzz ", the accented letter and 154 of the y's; a cut at
  // 159 bytes would keep only 153.
  const std::string longer = "\u00E9" + std::string(160, 'y');
  store->addNote(exact, std::nullopt, std::nullopt, clock.now());
  // Notes are listed newest first, so each needs its own time.
  clock.advance(1);
  store->addNote("zzz " + longer, "", std::nullopt, clock.now());
  clock.advance(1);
  store->addNote("zzz", "Headline", std::nullopt, clock.now());

  // No numbered entry matches: no list header over the notes, which would
  // pass for a fresh list while the numbers of the todos stay in force.
  EXPECT_EQ(say("find zzz"), lines({"Nothing matches \"zzz\".", "\U0001F4DD Headline: zzz",
                                    "\U0001F4DD zzz \u00E9" + std::string(154, 'y') + "\u2026",
                                    "\U0001F4DD " + exact}));
  EXPECT_EQ(numbers(), std::vector<std::string>{"1=r"});
  EXPECT_EQ(say("done 1").rfind("\u2705 Something.", 0), 0u);
  EXPECT_EQ(say("find nothing at all"), "Nothing matches \"nothing at all\".");
}

TEST_F(EngineListsTest, EachChannelKeepsItsOwnNumbers) {
  due("a", ItemKind::todo, "Alpha", std::nullopt, false);
  due("b", ItemKind::task, "Beta", std::nullopt, false, "Tasks");
  // A second engine for the app channel. Both engines write their numbers to the same store, so
  // only the channel keeps the two lists apart.
  auto app = makeEngine(ConversationChannel::app);
  ASSERT_EQ(say("todos"), "Todos\n\n\u2610 1. Alpha");
  ASSERT_EQ(app->handle("tasks", std::nullopt, std::nullopt, true).text,
            lines({"Tasks", "", "\u2610 1. Beta", ">Tasks"}));
  EXPECT_EQ(numbers(ConversationChannel::phone), std::vector<std::string>{"1=a"});
  EXPECT_EQ(numbers(ConversationChannel::app), std::vector<std::string>{"1=b"});
}

TEST_F(EngineListsTest, AnItemsIndexTagsThatCannotBeReadAreLeftOut) {
  PavItem item = due("a", ItemKind::todo, "Alpha", std::nullopt, false);
  item.notes = "#home";
  items.put(item);
  store->setTags({"work"}, "a");
  // With the table gone, reading the stored "work" tag fails. The line must still come out, with
  // the tag from the notes alone.
  store->database().write([](Connection& c) { c.execute("DROP TABLE item_tags"); });
  EXPECT_EQ(engine->line(7, EngineEntry::ofItem(item), clock.now()), "\u2610 7. Alpha #home");
}

TEST_F(EngineListsTest, AListContextThatCannotBeWrittenFailsTheView) {
  due("a", ItemKind::todo, "Alpha", std::nullopt, false);
  testing::refuseInserts(*store, "list_context");
  EXPECT_EQ(say("todos").rfind("\u26A0\uFE0F ", 0), 0u);
}

// A long list reads every item's tags at once: its lines and numbers are the
// ones each item gives in a short list, tags and later commands included.
TEST_F(EngineListsTest, ALongListShowsEachItemsTagsAndKeepsItsNumbers) {
  const auto lineOf = [&](const std::string& reply, int n) {
    const std::string prefix = "\u2610 " + std::to_string(n) + ". ";
    const auto at = reply.find("\n" + prefix);
    // For the last line no line feed is found, and the huge length that results is cut by substr
    // to the end of the text.
    return at == std::string::npos ? std::string()
                                   : reply.substr(at + 1, reply.find('\n', at + 1) - at - 1);
  };
  // Undated todos listed by title; "Cafe\u0301" and "Caf\u00E9" are one title.
  due("t-accent-1", ItemKind::todo, "Cafe\u0301 beans", std::nullopt, false, "Todos");
  due("t-accent-2", ItemKind::todo, "Caf\u00E9 beans", std::nullopt, false, "Todos");
  store->setTags({"shop", "coffee"}, "t-accent-2");
  EXPECT_EQ(say("todos"), lines({"Todos", "", "\u2610 1. Cafe\u0301 beans",
                                 "\u2610 2. Caf\u00E9 beans #coffee #shop"}));

  for (int i = 0; i < 40; ++i) {
    const std::string id = "t" + std::to_string(100 + i);
    due(id, ItemKind::todo, "Item " + std::to_string(100 + i), std::nullopt, false, "Todos");
    if (i % 3 == 0)
      store->setTags({"tag" + std::to_string(i)}, id);
  }
  const std::string reply = say("todos");
  EXPECT_EQ(lineOf(reply, 1), "\u2610 1. Cafe\u0301 beans") << "ties keep their order";
  EXPECT_EQ(lineOf(reply, 2), "\u2610 2. Caf\u00E9 beans #coffee #shop");
  EXPECT_EQ(lineOf(reply, 3), "\u2610 3. Item 100 #tag0");
  EXPECT_EQ(lineOf(reply, 4), "\u2610 4. Item 101");
  EXPECT_EQ(lineOf(reply, 42), "\u2610 42. Item 139 #tag39");
  const std::vector<std::string> shown = numbers();
  // Twenty is the limit of the helper's probing, not the length of the list, which has 42 entries.
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown[0], "1=t-accent-1");
  EXPECT_EQ(shown[2], "3=t100");
  EXPECT_EQ(shown[19], "20=t117");

  // "done 42" reaches the 42nd line's item.
  say("done 42");
  const auto after = items.item("t139");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->completed);
}

}  // namespace
}  // namespace pavisk
