#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "support/engine_fixture.hpp"
#include "support/refusals.hpp"
#include "support/reply_texts.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using std::nullopt;
using testing::EngineTest;
using testing::kCannotUndo;
using testing::nyTime;

const std::string kChanged =
    " (It was changed on another device after your list, so this used the latest version.)";

class EngineItemActionsTest : public EngineTest {
 protected:
  PavItem due(const std::string& id, ItemKind kind, const std::string& title,
              std::optional<Date> at, bool hasTime) {
    PavItem item = putItem(id, kind, title);
    item.due = at;
    item.dueHasTime = hasTime;
    items.put(item);
    return item;
  }

  PavItem event(const std::string& id, const std::string& title, Date start, Date end,
                bool allDay = false) {
    PavItem item = putItem(id, ItemKind::event, title);
    item.start = start;
    item.end = end;
    item.allDay = allDay;
    items.put(item);
    return item;
  }

  // Every live entry as "kind|title|due|start|end", or the note's text.
  std::vector<std::string> liveEntries() {
    std::vector<std::string> out;
    std::vector<PavItem> all = items.incompleteReminders(nullopt);
    for (PavItem& event : items.events(nyTime(2026, 1, 1), nyTime(2027, 1, 1)))
      all.push_back(std::move(event));
    for (const PavItem& item : all) {
      out.push_back(std::string(rawValue(item.kind)) + "|" + item.title + "|" +
                    testing::nyText(item.due) + "|" + testing::nyText(item.start) + "|" +
                    testing::nyText(item.end));
    }
    for (const InboxNote& note : store->notes(nullopt, 50))
      out.push_back("note|" + note.text);
    std::sort(out.begin(), out.end());
    return out;
  }

  // A list on the phone channel whose rows name `refs`, made now.
  void listed(const std::vector<std::string>& refs) {
    std::vector<ListEntry> rows;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const auto found = items.item(refs[i]);
      rows.push_back(ListEntry{static_cast<std::int64_t>(i + 1), refs[i], "todo",
                               found ? found->lastModified : std::nullopt, std::nullopt});
    }
    store->setListContext(rows, clock.now(), ConversationChannel::phone);
  }
};

// --- done ------------------------------------------------------------------------

TEST_F(EngineItemActionsTest, DoneTicksTheItemOffAndCountsWhatIsLeftToday) {
  due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 10, 17, 0), true);
  due("b", ItemKind::todo, "Water plants", nyTime(2026, 3, 9), false);
  due("c", ItemKind::todo, "Later", nyTime(2026, 3, 12), false);
  listed({"a", "b"});
  clock.advance(60);

  EXPECT_EQ(handle("done 1"), (EngineReply{"\u2705 Call mum. 1 left today.", "a", false, false}));
  EXPECT_TRUE(items.at("a").completed);
  EXPECT_EQ(engine->recentlyCompleted(), std::vector<std::string>{"a"});
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(undoRows().size(), 1u);
  EXPECT_EQ(undoRows()[0].rfind("{\"update\":", 0), 0u);
  // The list keeps the item's new last-modified time: no note for our own change.
  EXPECT_EQ(store->listEntry(1, clock.now(), Engine::listLifetime, ConversationChannel::phone)
                ->lastModified,
            items.at("a").lastModified);

  EXPECT_EQ(say("done 2"), "\u2705 Water plants. All clear today. \U0001F389");
  EXPECT_EQ(say("done 1"), "\u2705 Call mum was already done.");
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Water plants is back as it was.");
  EXPECT_FALSE(items.at("b").completed);
}

TEST_F(EngineItemActionsTest, DoneWithoutANumberTakesTheReplyThenTheAlertThenTheLastCapture) {
  due("alerted", ItemKind::reminder, "Take pills", nyTime(2026, 3, 10, 8, 0), true);
  due("replied", ItemKind::todo, "Pay rent", std::nullopt, false);
  engine->setLastAlert("alerted");

  EXPECT_EQ(handle("done", nullopt, "replied").text, "\u2705 Pay rent. 1 left today.");
  EXPECT_EQ(engine->lastAlertItemID(), "alerted");
  EXPECT_EQ(say("done"), "\u2705 Take pills. All clear today. \U0001F389");
  EXPECT_EQ(engine->lastAlertItemID(), nullopt);
  EXPECT_EQ(say("done"), "\u26A0\uFE0F Which one? Send today, then e.g. done 2.");
}

TEST_F(EngineItemActionsTest, DoneRefusesWhatCannotBeTickedOff) {
  event("ev", "Standup", nyTime(2026, 3, 10, 9, 30), nyTime(2026, 3, 10, 10, 0));
  PavItem finished = putItem("fin", ItemKind::todo, "Old chore");
  finished.completed = true;
  items.put(finished);
  const InboxNote titled = store->addNote("some text", "Recipe", nullopt, clock.now());
  const InboxNote untitled =
      store->addNote("A first line that is well over forty characters long\nsecond", nullopt,
                     nullopt, clock.now());
  const Bookmark link = store->saveBookmark(testing::url("https://example.com"), "Example", nullopt,
                                            nullopt, nullopt, nullopt, {}, nullopt, clock.now());
  const std::string noteTail =
      " is a note, so there's nothing to tick off. Delete it, or save it as a todo next time "
      "with t.";
  struct Case {
    std::string replyTo;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"ev",
       "\U0001F4C5 Standup is an event, so there's nothing to tick off. You can move or delete "
       "it."},
      {"fin", "\u2705 Old chore was already done."},
      {"note:" + std::to_string(titled.id), "\U0001F4DD Recipe" + noteTail},
      {"note:" + std::to_string(untitled.id),
       "\U0001F4DD A first line that is well over forty cha" + noteTail},
      {"note:999", "\U0001F4DD That note" + noteTail},
      {"bookmark:" + std::to_string(link.id),
       "\u26A0\uFE0F That only works on reminders and events."},
      {"gone", "\u26A0\uFE0F That item no longer exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replyTo);
    EXPECT_EQ(handle("done", nullopt, c.replyTo), textReply(c.reply));
  }
  EXPECT_TRUE(undoRows().empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(EngineItemActionsTest, AnItemChangedElsewhereAfterTheListGetsTheNoteOnce) {
  due("a", ItemKind::todo, "Buy milk", std::nullopt, false);
  listed({"a"});
  clock.advance(1.5);
  items.at("a").lastModified = clock.now();
  EXPECT_EQ(say("done 1"), "\u2705 Buy milk. All clear today. \U0001F389" + kChanged);
  EXPECT_EQ(say("done 1"), "\u2705 Buy milk was already done.");
}

TEST_F(EngineItemActionsTest, RecentlyCompletedKeepsThirtyDistinctItemsNewestLast) {
  for (int i = 1; i <= 31; ++i)
    engine->noteCompleted("id-" + std::to_string(i));
  ASSERT_EQ(engine->recentlyCompleted().size(), 30u);
  EXPECT_EQ(engine->recentlyCompleted().front(), "id-2");
  engine->noteCompleted("id-5");
  EXPECT_EQ(engine->recentlyCompleted().size(), 30u);
  EXPECT_EQ(engine->recentlyCompleted().back(), "id-5");
  EXPECT_EQ(
      std::count(engine->recentlyCompleted().begin(), engine->recentlyCompleted().end(), "id-5"),
      1);
}

// --- keep the time of day, snooze, move ----------------------------------------------

TEST_F(EngineItemActionsTest, KeepTimeOfDay) {
  const ResolvedDate friday{nyTime(2026, 3, 13), nullopt, false, "fri"};
  const ResolvedDate fridayAt4{nyTime(2026, 3, 13, 16, 0), nullopt, true, "fri 4pm"};
  const PavItem timed = due("a", ItemKind::todo, "a", nyTime(2026, 3, 10, 17, 30), true);
  const PavItem dateOnly = due("b", ItemKind::todo, "b", nyTime(2026, 3, 10), false);
  const PavItem reminder = due("c", ItemKind::reminder, "c", nullopt, false);
  const PavItem task = due("d", ItemKind::task, "d", nullopt, false);
  struct Case {
    ResolvedDate date;
    PavItem item;
    ResolvedDate expected;
  };
  const std::vector<Case> cases = {
      {fridayAt4, timed, fridayAt4},
      {friday, timed, {nyTime(2026, 3, 13, 17, 30), nullopt, true, "fri"}},
      {friday, dateOnly, friday},
      {friday, reminder, {nyTime(2026, 3, 13, 9, 0), nullopt, true, "fri"}},
      {friday, task, friday},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item.id);
    EXPECT_EQ(engine->keepTimeOfDay(c.date, c.item), c.expected);
  }
}

TEST_F(EngineItemActionsTest, SnoozeMovesARemindersDueTime) {
  due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 11, 9, 0), true);
  due("b", ItemKind::reminder, "Pay rent", nyTime(2026, 3, 10, 17, 30), true);
  due("c", ItemKind::todo, "Water plants", nyTime(2026, 3, 10), false);
  due("d", ItemKind::reminder, "Undated", nullopt, false);
  listed({"a", "b", "c", "d"});
  struct Case {
    std::string text;
    std::string reply;
    std::optional<Date> due;
    std::string id;
  };
  const std::vector<Case> cases = {
      // A duration counts from now, not from the old due time (tomorrow
      // 9:00 plus one hour would be tomorrow 10:00).
      {"snooze 1 1h", "\U0001F4A4 Call mum moved to Today 10:00 AM.", nyTime(2026, 3, 10, 10, 0),
       "a"},
      {"snooze 2 fri", "\U0001F4A4 Pay rent moved to Fri 5:30 PM.", nyTime(2026, 3, 13, 17, 30),
       "b"},
      {"snooze 4 fri", "\U0001F4A4 Undated moved to Fri 9:00 AM.", nyTime(2026, 3, 13, 9, 0), "d"},
      {"snooze 3 fri", "\U0001F4A4 Water plants moved to Fri.", nyTime(2026, 3, 13), "c"},
      {"snooze 4 blursday", "Snooze until when? Try: snooze 1h, snooze tomorrow, snooze mon.",
       nyTime(2026, 3, 13, 9, 0), "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const EngineReply reply = handle(c.text);
    EXPECT_EQ(reply.text, c.reply);
    EXPECT_EQ(items.at(c.id).due, c.due);
  }
  EXPECT_EQ(undoRows().size(), 4u);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Water plants is back as it was.");
  EXPECT_EQ(items.at("c").due, nyTime(2026, 3, 10));
}

// Every way in to a snooze takes the same date: the command by list number,
// a reply to the item's message, a change asked for in words, the alarm's
// "Snooze 1h" (a snooze with the item's reference) and the popover's and
// dashboard's snooze menus. A duration counts from now, whatever the due
// date; a phrase the date resolver reads is taken as it reads it (a day
// without a time keeps a timed item's time of day, is 9:00 for a reminder
// without one, and stays date-only for a todo without one), earlier than
// the old due date or not.
TEST_F(EngineItemActionsTest, EverySnoozePathTakesTheSameDate) {
  // Now is Tuesday 10 March, 9:00.
  struct SnoozeCase {
    const char* about;
    ItemKind kind;
    std::optional<Date> due;
    bool hasTime;
    std::string phrase;
    Date after;
    bool afterHasTime;
    std::string shown;  // as the reply shows the new date
  };
  const Date wednesday18 = nyTime(2026, 3, 11, 18, 0);
  const std::vector<SnoozeCase> cases = {
      {"due tomorrow 9:00, an hour: now plus an hour", ItemKind::reminder,
       nyTime(2026, 3, 11, 9, 0), true, "1h", nyTime(2026, 3, 10, 10, 0), true, "Today 10:00 AM"},
      {"due tomorrow 18:00, tonight: earlier, as asked", ItemKind::reminder, wednesday18, true,
       "today 9pm", nyTime(2026, 3, 10, 21, 0), true, "Today 9:00 PM"},
      {"due tomorrow 18:00, tomorrow: the same time", ItemKind::reminder, wednesday18, true,
       "tomorrow", wednesday18, true, "Tomorrow 6:00 PM"},
      {"due today 17:30, a day: that day at 17:30", ItemKind::reminder, nyTime(2026, 3, 10, 17, 30),
       true, "fri", nyTime(2026, 3, 13, 17, 30), true, "Fri 5:30 PM"},
      {"date-only todo, a day: that day, date only", ItemKind::todo, nyTime(2026, 3, 10), false,
       "fri", nyTime(2026, 3, 13), false, "Fri"},
      {"no due date, a day: that day at 9:00", ItemKind::reminder, nullopt, false, "fri",
       nyTime(2026, 3, 13, 9, 0), true, "Fri 9:00 AM"},
      {"date-only todo due Thursday, an hour: from now", ItemKind::todo, nyTime(2026, 3, 12), false,
       "1h", nyTime(2026, 3, 10, 10, 0), true, "Today 10:00 AM"},
      {"date-only todo due Thursday, two days: from now", ItemKind::todo, nyTime(2026, 3, 12),
       false, "2d", nyTime(2026, 3, 12, 9, 0), true, "Thu 9:00 AM"},
      {"task due Friday 10:00, tomorrow: earlier, its time kept", ItemKind::task,
       nyTime(2026, 3, 13, 10, 0), true, "tomorrow", nyTime(2026, 3, 11, 10, 0), true,
       "Tomorrow 10:00 AM"},
      {"overdue since yesterday, an hour: from now", ItemKind::reminder, nyTime(2026, 3, 9, 17, 0),
       true, "1h", nyTime(2026, 3, 10, 10, 0), true, "Today 10:00 AM"},
      {"overdue since yesterday, tomorrow: its time kept", ItemKind::reminder,
       nyTime(2026, 3, 9, 17, 0), true, "tomorrow", nyTime(2026, 3, 11, 17, 0), true,
       "Tomorrow 5:00 PM"},
      {"no due date, an hour: from now", ItemKind::reminder, nullopt, false, "1h",
       nyTime(2026, 3, 10, 10, 0), true, "Today 10:00 AM"},
  };
  // Each way in, with its reply; the direct edit has none.
  struct SnoozePath {
    const char* about;
    std::function<std::optional<std::string>(const SnoozeCase&)> snooze;
  };
  const std::vector<SnoozePath> paths = {
      {"list number",
       [&](const SnoozeCase& c) {
         listed({"a"});
         return std::optional(say("snooze 1 " + c.phrase));
       }},
      {"reply",
       [&](const SnoozeCase& c) {
         return std::optional(handle("snooze " + c.phrase, nullopt, "a").text);
       }},
      {"words",
       [&](const SnoozeCase& c) {
         return std::optional(say("@quenbo snooze call mum until " + c.phrase));
       }},
      {"alarm action",
       [&](const SnoozeCase& c) {
         return std::optional(engine->snooze(nullopt, c.phrase, "a", EngineRef::item("a")).text);
       }},
      {"popover and dashboard",
       [&](const SnoozeCase& c) -> std::optional<std::string> {
         engine->snoozeItem("a", c.phrase);
         return nullopt;
       }},
  };
  for (const SnoozePath& path : paths) {
    for (const SnoozeCase& c : cases) {
      SCOPED_TRACE(std::string(path.about) + ", " + c.about);
      due("a", c.kind, "Call mum", c.due, c.hasTime);
      const int changesBefore = changes;
      const std::optional<std::string> reply = path.snooze(c);
      if (reply) {
        EXPECT_EQ(*reply, "\U0001F4A4 Call mum moved to " + c.shown + ".");
      }
      const PavItem after = items.at("a");
      EXPECT_EQ(after.due, c.after);
      EXPECT_EQ(after.dueHasTime, c.afterHasTime);
      // One change each (its undo is shown below: the log keeps 50 rows).
      EXPECT_EQ(changes, changesBefore + 1);
      items.remove("a");
    }
  }
}

// No snooze is refused for the date it gives: an earlier one is made, and
// undo takes each back.
TEST_F(EngineItemActionsTest, ASnoozeToAnEarlierDateIsMadeAndUndone) {
  due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 11, 18, 0), true);
  listed({"a"});
  EXPECT_EQ(say("snooze 1 1h"), "\U0001F4A4 Call mum moved to Today 10:00 AM.");
  EXPECT_EQ(say("snooze 1 today 9pm"), "\U0001F4A4 Call mum moved to Today 9:00 PM.");
  EXPECT_EQ(handle("snooze tomorrow", nullopt, "a").text,
            "\U0001F4A4 Call mum moved to Tomorrow 9:00 PM.");
  EXPECT_EQ(items.at("a").due, nyTime(2026, 3, 11, 21, 0));
  EXPECT_EQ(undoRows().size(), 3u);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Call mum is back as it was.");
  EXPECT_EQ(items.at("a").due, nyTime(2026, 3, 10, 21, 0));
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Call mum is back as it was.");
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Call mum is back as it was.");
  EXPECT_EQ(items.at("a").due, nyTime(2026, 3, 11, 18, 0));

  // A phrase that is no date changes nothing.
  EXPECT_THROW(engine->snoozeItem("a", "blursday"), TargetError);
  EXPECT_EQ(items.at("a").due, nyTime(2026, 3, 11, 18, 0));
  // The menus offer no snooze for events, and an event is refused here too.
  event("ev", "Standup", nyTime(2026, 3, 11, 9, 30), nyTime(2026, 3, 11, 10, 0));
  EXPECT_THROW(engine->snoozeItem("ev", "1h"), TargetError);
  EXPECT_EQ(items.at("ev").start, nyTime(2026, 3, 11, 9, 30));
}

TEST_F(EngineItemActionsTest, AnEventIsRemindedAgainOnlyWhenTheUserAnswersItsAlert) {
  event("ev", "Standup", nyTime(2026, 3, 10, 9, 30), nyTime(2026, 3, 10, 10, 0));
  listed({"x", "x", "ev"});

  EXPECT_EQ(say("snooze 3 1h"), "\U0001F4C5 Events can't be snoozed; try move 3 1h.");
  EXPECT_EQ(handle("snooze 1h", nullopt, "ev"),
            (EngineReply{"\U0001F4A4 I'll remind you about Standup again at 10:00 AM.", "ev", false,
                         false}));
  engine->setLastAlert("ev");
  EXPECT_EQ(say("snooze 30m"), "\U0001F4A4 I'll remind you about Standup again at 9:30 AM.");
  EXPECT_EQ(say("snooze today 8am"), "Snooze until when? Try: snooze 10m, snooze 1h.");
  EXPECT_EQ(say("snooze blursday"), "Snooze until when? Try: snooze 10m, snooze 1h.");
  EXPECT_EQ(say("snooze tomorrow"), "\U0001F4A4 I'll remind you about Standup again at 9:00 AM.");

  auto snoozes = store->alertSnoozes(clock.now());
  std::sort(snoozes.begin(), snoozes.end());
  EXPECT_EQ(snoozes,
            (std::vector<std::pair<std::string, Date>>{{"ev", nyTime(2026, 3, 10, 9, 30)},
                                                       {"ev", nyTime(2026, 3, 10, 10, 0)},
                                                       {"ev", nyTime(2026, 3, 11, 9, 0)}}));
  EXPECT_EQ(items.at("ev").start, nyTime(2026, 3, 10, 9, 30));
  EXPECT_TRUE(undoRows().empty());
  EXPECT_EQ(changes, 3);

  // Without a reply or an alert, an event captured last cannot be snoozed.
  engine->setLastAlert(nullopt);
  say("e lunch with sam fri 1pm");
  EXPECT_EQ(say("snooze 1h"), "\U0001F4C5 Events can't be snoozed; try move N 1h.");
}

TEST_F(EngineItemActionsTest, MoveGivesANewDateAndShowsAnEventAsStored) {
  due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 10, 17, 0), true);
  event("ev", "Dentist", nyTime(2026, 3, 11, 14, 0), nyTime(2026, 3, 11, 15, 0));
  event("trip", "Trip", nyTime(2026, 3, 11), nyTime(2026, 3, 12), true);
  listed({"a", "ev", "trip"});
  struct Case {
    std::string text;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"move 1 fri 4pm", "\u27A1\uFE0F Call mum moved to Fri 4:00 PM."},
      {"move 1 sat", "\u27A1\uFE0F Call mum moved to Sat 4:00 PM."},
      {"move 2 fri", "\u27A1\uFE0F Dentist moved to Fri 2:00\u20133:00 PM."},
      {"move 3 sat", "\u27A1\uFE0F Trip moved to Sat."},
      {"move 2 blursday", "Move to when? Try: move 2 fri 4pm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(say(c.text), c.reply);
  }
  EXPECT_EQ(items.at("ev").start, nyTime(2026, 3, 13, 14, 0));
  EXPECT_EQ(items.at("a").due, nyTime(2026, 3, 14, 16, 0));
  EXPECT_EQ(engine->move(nullopt, "blursday", EngineRef::item("a")).text,
            "Move to when? Try: move 2 fri 4pm");
  EXPECT_EQ(say("move 4 fri").rfind("\u26A0\uFE0F No item 4 in your last list", 0), 0u);

  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Trip is back as it was.");
  EXPECT_EQ(items.at("trip").start, nyTime(2026, 3, 11));
  EXPECT_TRUE(items.at("trip").allDay);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Dentist is back as it was.");
  EXPECT_EQ(items.at("ev").start, nyTime(2026, 3, 11, 14, 0));
  EXPECT_EQ(items.at("ev").end, nyTime(2026, 3, 11, 15, 0));
}

// A bare duration, as the refused snooze of an event suggests it, moves the
// entry to now plus the duration with a time; an event keeps its length.
// A phrase the date resolver reads ("in 1h", "in 2 days", "fri 4pm") is
// read as before.
TEST_F(EngineItemActionsTest, MoveByADurationCountsFromNow) {
  struct MoveByDurationCase {
    std::string text;
    std::string reply;
    std::string id;
    Date start;  // the due date, or the event's start
    bool hasTime;
  };
  const std::vector<MoveByDurationCase> cases = {
      {"move 2 1h", "\u27A1\uFE0F Dentist moved to Today 10:00\u201311:00 AM.", "ev",
       nyTime(2026, 3, 10, 10, 0), true},
      {"move 1 30m", "\u27A1\uFE0F Call mum moved to Today 9:30 AM.", "a",
       nyTime(2026, 3, 10, 9, 30), true},
      {"move 3 2 hours", "\u27A1\uFE0F Buy milk moved to Today 11:00 AM.", "t",
       nyTime(2026, 3, 10, 11, 0), true},
      {"move 1 2d", "\u27A1\uFE0F Call mum moved to Thu 9:00 AM.", "a",
       nyTime(2026, 3, 12, 9, 0), true},
      {"move 2 in 2h", "\u27A1\uFE0F Dentist moved to Today 11:00 AM\u201312:00 PM.", "ev",
       nyTime(2026, 3, 10, 11, 0), true},
      {"move 1 in 2 days", "\u27A1\uFE0F Call mum moved to Thu 5:00 PM.", "a",
       nyTime(2026, 3, 12, 17, 0), true},
      {"move 3 fri 4pm", "\u27A1\uFE0F Buy milk moved to Fri 4:00 PM.", "t",
       nyTime(2026, 3, 13, 16, 0), true},
      {"move 3 sat", "\u27A1\uFE0F Buy milk moved to Sat.", "t", nyTime(2026, 3, 14), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 10, 17, 0), true);
    event("ev", "Dentist", nyTime(2026, 3, 11, 14, 0), nyTime(2026, 3, 11, 15, 0));
    due("t", ItemKind::todo, "Buy milk", nyTime(2026, 3, 11), false);
    listed({"a", "ev", "t"});
    EXPECT_EQ(say(c.text), c.reply);
    const PavItem moved = items.at(c.id);
    if (moved.isEvent()) {
      EXPECT_EQ(moved.start, c.start);
      EXPECT_EQ(moved.end, c.start.adding(3600));
      EXPECT_FALSE(moved.allDay);
    } else {
      EXPECT_EQ(moved.due, c.start);
      EXPECT_EQ(moved.dueHasTime, c.hasTime);
    }
  }

  // The move that a refused snooze suggests works, and undo takes it back.
  event("ev", "Dentist", nyTime(2026, 3, 11, 14, 0), nyTime(2026, 3, 11, 15, 0));
  listed({"x", "ev"});
  ASSERT_EQ(say("snooze 2 1h"), "\U0001F4C5 Events can't be snoozed; try move 2 1h.");
  EXPECT_EQ(say("move 2 1h"), "\u27A1\uFE0F Dentist moved to Today 10:00\u201311:00 AM.");
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Dentist is back as it was.");
  EXPECT_EQ(items.at("ev").start, nyTime(2026, 3, 11, 14, 0));
  EXPECT_EQ(items.at("ev").end, nyTime(2026, 3, 11, 15, 0));
  EXPECT_EQ(say("move 2 0x1h"), "Move to when? Try: move 2 fri 4pm");
}

TEST_F(EngineItemActionsTest, AStoreThatRefusesTheChangeIsReportedAndNothingIsRecorded) {
  due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 10, 17, 0), true);
  listed({"a"});
  items.failWrites = "the calendar is read-only";
  for (const std::string text : {"done 1", "snooze 1 1h", "move 1 fri"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(say(text), "\u26A0\uFE0F the calendar is read-only");
  }
  EXPECT_TRUE(undoRows().empty());
  EXPECT_EQ(changes, 0);
}

// Done, snooze, move and a confirmed delete stand when their undo rows
// cannot be written; the reply is the error, never a confirmation that
// promises an undo, and undo does not reach past them.
TEST_F(EngineItemActionsTest, AnActionWhoseUndoRowCannotBeWrittenIsAnsweredWithTheError) {
  say("t water plants");
  due("a", ItemKind::reminder, "Call mum", nyTime(2026, 3, 10, 17, 0), true);
  due("b", ItemKind::todo, "Buy milk", nyTime(2026, 3, 10), false);
  putItem("c", ItemKind::todo, "Pay rent");
  putItem("d", ItemKind::todo, "Beta");
  listed({"a", "b", "c", "d"});
  const std::string refusal = testing::refuseInserts(*store, "undo_log", "1", "disk I/O error");
  for (const std::string text : {"done 1", "snooze 2 1h", "move 3 fri"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(say(text).rfind("\u26A0\uFE0F disk I/O error", 0), 0u);
  }
  EXPECT_EQ(say("del 4"), "\U0001F5D1 Delete Beta? (yes / no)");
  EXPECT_EQ(say("yes").rfind("\u26A0\uFE0F disk I/O error", 0), 0u);
  EXPECT_TRUE(items.at("a").completed);
  EXPECT_EQ(items.at("b").due, nyTime(2026, 3, 10, 10, 0));
  EXPECT_EQ(items.at("c").due, nyTime(2026, 3, 13));
  EXPECT_FALSE(items.item("d"));
  EXPECT_EQ(changes, 1);

  testing::allowInserts(*store, refusal);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(say("undo"), kCannotUndo);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Removed Water plants.");
  EXPECT_EQ(say("undo"), "Nothing to undo.");
}

// --- the delete question --------------------------------------------------------------

TEST_F(EngineItemActionsTest, TheDeleteQuestionNamesTheEntry) {
  putItem("a", ItemKind::todo, "Buy milk");
  const Bookmark link = store->saveBookmark(testing::url("https://example.com/x"), "", nullopt,
                                            nullopt, nullopt, nullopt, {}, nullopt, clock.now());
  listed({"a", "gone", "bookmark:" + std::to_string(link.id), "bookmark:999"});
  struct Case {
    std::string text;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"del 1", "Buy milk"},
      {"delete 2", "that item"},
      {"del 3", "example.com"},
      {"del 4", "that link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(handle(c.text), textReply("\U0001F5D1 Delete " + c.title + "? (yes / no)"));
    ASSERT_TRUE(engine->pendingConfirmation());
    EXPECT_EQ(std::get<pending::Delete>(*engine->pendingConfirmation()).title, c.title);
    EXPECT_EQ(say("no"), "Kept " + c.title + ".");
  }
  EXPECT_EQ(engine->askDelete(nullopt, EngineRef::note(5)).text,
            "\U0001F5D1 Delete that note? (yes / no)");
  EXPECT_EQ(changes, 0);

  say("del 1");
  EXPECT_EQ(say("yes"), "\U0001F5D1 Deleted Buy milk. Reply undo to bring it back.");
  EXPECT_FALSE(items.item("a"));
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored Buy milk.");
}

// --- edit ---------------------------------------------------------------------------------

TEST_F(EngineItemActionsTest, EditReplacesTheEntryAndOneUndoBringsTheOldOneBack) {
  putItem("a", ItemKind::todo, "Buy milk");
  listed({"a"});
  const EngineReply reply = handle("edit 1 Buy oat milk #shop");
  EXPECT_EQ(reply, (EngineReply{"\u270F\uFE0F \u2610 Todo: Buy oat milk #shop. Reply k if it's a "
                                "task.",
                                "new-1", false, false}));
  EXPECT_FALSE(items.item("a"));
  EXPECT_EQ(items.at("new-1").title, "Buy oat milk");
  ASSERT_EQ(undoRows().size(), 1u);
  EXPECT_EQ(undoRows()[0].rfind("{\"replace\":", 0), 0u);

  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored Buy milk.");
  EXPECT_FALSE(items.item("new-1"));
  EXPECT_EQ(items.at("new-2").title, "Buy milk");
  EXPECT_EQ(say("undo"), "Nothing to undo.");
}

// The number of an edited entry names the entry that replaced it, whatever
// its kind, until the next list: the commands that take a number act on it
// (no "no longer exists"), and the other numbers keep their entries.
TEST_F(EngineItemActionsTest, AfterAnEditItsNumberNamesTheNewEntry) {
  struct EditedNumberCase {
    std::string edit;
    std::string then;
    std::string answer;  // how the answer to `then` begins
  };
  const std::vector<EditedNumberCase> cases = {
      {"edit 2 locker number 215", "done 2", "\u2705 Locker number 215."},
      {"edit 2 locker number 215", "move 2 fri 9am", "\u27A1\uFE0F Locker number 215 moved to "},
      {"edit 2 e team lunch fri 1pm", "move 2 sat 2pm", "\u27A1\uFE0F Team lunch moved to "},
      {"edit 2 remind me to call mum tomorrow 5pm", "snooze 2 1h", "\U0001F4A4 "},
      {"edit 2 idea: a garden on the roof", "del 2", "\U0001F5D1 Delete that note? (yes / no)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit + " / " + c.then);
    putItem("a", ItemKind::todo, "Buy milk");
    putItem("b", ItemKind::todo, "Water plants");
    listed({"a", "b"});
    ASSERT_EQ(say(c.edit).rfind("\u270F\uFE0F ", 0), 0u);
    const std::string answer = say(c.then);
    EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
    EXPECT_EQ(answer.find(kChanged), std::string::npos) << answer;
    if (c.then.starts_with("del")) {
      EXPECT_EQ(say("no"), "Kept that note.");
    }
    EXPECT_EQ(say("done 1").rfind("\u2705 Buy milk.", 0), 0u);
  }
}

// Undoing an edit gives the number back to the entry it restores, whatever
// the new entry was and whether or not a list shown since numbered the new
// entry: "done 1" ticks the restored entry off (no "no longer exists", no
// "changed on another device"), and the other numbers keep their entries.
TEST_F(EngineItemActionsTest, AfterAnEditIsUndoneItsNumberNamesTheRestoredEntry) {
  struct UndoneEditCase {
    std::string edit;
    bool listedAgain;  // "todos" between the edit and the undo
  };
  const std::vector<UndoneEditCase> cases = {
      {"edit 1 call the plumber", false},
      {"edit 1 call the plumber", true},
      {"edit 1 e team lunch fri 1pm", false},
      {"edit 1 idea: a garden on the roof", false},
      {"edit 1 https://plumbers.example/list", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit + (c.listedAgain ? " / todos" : ""));
    putItem("a", ItemKind::todo, "Buy milk");
    putItem("b", ItemKind::todo, "Water plants");
    listed({"a", "b"});
    ASSERT_EQ(say(c.edit).rfind("\u270F\uFE0F ", 0), 0u);
    if (c.listedAgain) {
      ASSERT_EQ(say("todos"), "Todos\n\n\u2610 1. Call the plumber\n\u2610 2. Water plants");
    }
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored Buy milk.");
    const std::string answer = say("done 1");
    EXPECT_EQ(answer.rfind("\u2705 Buy milk.", 0), 0u) << answer;
    EXPECT_EQ(answer.find(kChanged), std::string::npos) << answer;
    EXPECT_EQ(say("done 2").rfind("\u2705 Water plants.", 0), 0u);
  }
}

// An edit to a link saved already merges into that bookmark. Undo brings the
// edited entry back and writes that bookmark back as it was: the link saved
// first stays saved, and each number of the list names what it named before.
// A dislike naming the link (as its own first reply names it) leaves the link
// and the edit alone: it cannot tell that save from the edit's, and the
// edit's own reply is a plain reply, which a dislike does not act on.
TEST_F(EngineItemActionsTest, TakingBackAnEditToALinkSavedAlreadyKeepsThatLink) {
  const std::string alreadyChanged = "\U0001F44E That one was already changed, so I left it alone.";
  struct TakenBackEditCase {
    std::string site;
    bool dislikedFirst;  // a dislike naming the link before the undo
  };
  const std::vector<TakenBackEditCase> cases = {{"a.example", false}, {"c.example", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    const std::string first = "https://" + c.site + "/one";
    const std::string second = "https://" + c.site + "/two";
    LinkInfo two;
    two.title = "Two";
    links.answer(second, two);
    ASSERT_EQ(say(first + " #first"), "\U0001F516 Saved: " + c.site + " #first.");
    clock.advance(60);
    const EngineReply secondSaved = handle(second + " #second");
    ASSERT_EQ(secondSaved.text, "\U0001F516 Saved: Two #second.");
    const std::vector<Bookmark> saved = store->bookmarks(std::nullopt, std::nullopt, 2);
    ASSERT_EQ(
        say("links").rfind("\U0001F516 Links\n\n\U0001F516 1. Two\n\U0001F516 2. " + c.site, 0),
        0u);

    two.title = "Two, revised";
    links.answer(second, two);
    const EngineReply edited = handle("edit 2 " + second + " #later");
    ASSERT_EQ(edited.text, "\u270F\uFE0F \U0001F516 Saved: Two, revised #later #second.");
    ASSERT_EQ(edited.itemID, secondSaved.itemID);
    if (c.dislikedFirst) {
      const std::vector<Bookmark> asEdited = store->bookmarks(std::nullopt, std::nullopt, 2);
      EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *secondSaved.itemID).text,
                alreadyChanged);
      EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 2), asEdited);
    }
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored " + c.site + ".");
    EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 2), saved);
    EXPECT_EQ(say("del 1"), "\U0001F5D1 Delete Two? (yes / no)");
    EXPECT_EQ(say("no"), "Kept Two.");
    EXPECT_EQ(say("del 2"), "\U0001F5D1 Delete " + c.site + "? (yes / no)");
    EXPECT_EQ(say("no"), "Kept " + c.site + ".");
    clock.advance(60);
  }
}

// An edit of a link into its own address (a new tag, say) merges into that
// very bookmark; undo brings it back exactly as it was before the edit.
TEST_F(EngineItemActionsTest, UndoingAnEditOfALinkIntoItsOwnAddressBringsItBackAsItWas) {
  const std::string one = "https://a.example/one";
  LinkInfo page;
  page.title = "One";
  links.answer(one, page);
  ASSERT_EQ(say(one + " #first"), "\U0001F516 Saved: One #first.");
  const std::vector<Bookmark> before = store->bookmarks(std::nullopt, std::nullopt, 5);
  ASSERT_EQ(say("links").rfind("\U0001F516 Links\n\n\U0001F516 1. One", 0), 0u);

  page.title = "One, revised";
  links.answer(one, page);
  ASSERT_EQ(say("edit 1 " + one + " #newtag"),
            "\u270F\uFE0F \U0001F516 Saved: One, revised #first #newtag.");
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored One.");
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 5), before);
  EXPECT_EQ(say("del 1"), "\U0001F5D1 Delete One? (yes / no)");
  EXPECT_EQ(say("no"), "Kept One.");
  EXPECT_EQ(say("undo").rfind("\u21A9\uFE0F Removed One", 0), 0u);
}

TEST_F(EngineItemActionsTest, EditRefusalsChangeNothing) {
  putItem("a", ItemKind::todo, "Buy milk");
  listed({"a", "gone"});
  EXPECT_EQ(engine->edit(1, "  "), textReply("Try: edit 1 new text"));
  EXPECT_EQ(say("edit 1 e team lunch"),
            "\U0001F4C5 An event needs a day or time, like: edit 1 Team lunch fri 1pm");
  EXPECT_EQ(say("edit 2 anything"), "\u26A0\uFE0F That item no longer exists.");

  EXPECT_EQ(say("edit 3 anything").rfind("\u26A0\uFE0F No item 3 in your last list", 0), 0u);
  EXPECT_EQ(items.at("a").title, "Buy milk");
  EXPECT_TRUE(undoRows().empty());
  EXPECT_EQ(changes, 0);
}

// An edit whose create or replace row cannot be written keeps the new entry
// and does not bring the old one back as well; the reply is the error, and
// undo neither removes the new entry alone nor reaches past the edit.
TEST_F(EngineItemActionsTest, AnEditWhoseUndoRowCannotBeWrittenIsAnsweredWithTheError) {
  for (const std::string refused : {"create", "replace"}) {
    SCOPED_TRACE(refused);
    putItem("a", ItemKind::todo, "Buy milk");
    putItem("b", ItemKind::todo, "Water plants");
    listed({"a", "b"});
    ASSERT_EQ(say("done 2").rfind("\u2705 Water plants.", 0), 0u);
    const std::string refusal =
        testing::refuseInserts(*store, "undo_log", "NEW.action = '" + refused + "'");

    EXPECT_EQ(say("edit 1 Buy oat milk").rfind("\u26A0\uFE0F disk full", 0), 0u);
    const auto open = items.incompleteReminders(nullopt);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].title, "Buy oat milk");
    testing::allowInserts(*store, refusal);
    EXPECT_EQ(say("undo"), kCannotUndo);
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F Water plants is back as it was.");
    EXPECT_EQ(say("undo"), "Nothing to undo.");
    items.remove(open[0].id);
    items.remove("b");
  }
}

// The old entry is deleted before the new one is saved: when the save fails,
// the old one comes back.
TEST_F(EngineItemActionsTest, EditBringsTheOldEntryBackWhenTheNewOneCannotBeSaved) {
  putItem("a", ItemKind::todo, "Buy milk");
  listed({"a"});
  items.eventAccess = false;
  EXPECT_EQ(say("edit 1 e Buy milk fri 4pm"),
            "\u26A0\uFE0F No access to Calendars. Let yourself read and write the calendar "
            "folder (chmod -R u+rwX on it), then try again.");
  const auto open = items.incompleteReminders(nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Buy milk");

  listed({open[0].id});
  testing::refuseInserts(*store, "inbox");
  EXPECT_EQ(say("edit 1 idea: a note now").rfind("\u26A0\uFE0F disk full", 0), 0u);
  EXPECT_EQ(items.incompleteReminders(nullopt).size(), 1u);
  EXPECT_EQ(items.incompleteReminders(nullopt)[0].title, "Buy milk");
  EXPECT_TRUE(undoRows().empty());
}

// --- reclassify ------------------------------------------------------------------------

TEST_F(EngineItemActionsTest, ReclassifyRefusals) {
  EXPECT_EQ(say("t"), "Nothing to fix yet.");
  say("buy milk");
  ASSERT_EQ(engine->lastCapture()->capture.kind(), ItemKind::todo);
  EXPECT_EQ(say("t"), "It's already a todo.");
  EXPECT_EQ(say("no, it's an event"),
            "\U0001F4C5 An event needs a day or time. Send it again with one, like: e Buy milk "
            "fri 1pm");
  EXPECT_EQ(say("b"), "There's no link in that one to bookmark.");
  EXPECT_TRUE(items.item(engine->lastCapture()->ref.id));
  say("e dinner fri 7pm");
  EXPECT_EQ(say("e"), "It's already an event.");
  EXPECT_TRUE(store->recentCorrections(8).empty());
}

TEST_F(EngineItemActionsTest, ReclassifySavesTheLastCaptureAgainAndRecordsTheCorrection) {
  say("buy milk");
  const EngineReply fixed = handle("k");
  // The reply confirms the fix's undo row, which a dislike takes back.
  const std::int64_t row = store->undoEntries(ConversationChannel::phone, 1).at(0).first;
  EXPECT_EQ(fixed, (EngineReply{"\U0001F5C2 Task: Buy milk (Tasks). Reply t if it's a todo.",
                                "new-2", true, false, row}));
  EXPECT_FALSE(items.item("new-1"));
  EXPECT_EQ(store->recentCorrections(8),
            (std::vector<Correction>{Correction{"buy milk", ItemKind::todo, ItemKind::task}}));
  // A reminder without a date is a todo again; the correction names reminder.
  EXPECT_EQ(say("r"), "\u2610 Todo: Buy milk. Reply k if it's a task.");
  EXPECT_EQ(store->recentCorrections(8).back(),
            (Correction{"buy milk", ItemKind::task, ItemKind::reminder}));
}

// A fix of the kind replaces the entry as edit does: one undo takes the entry
// saved under the new kind out and brings the one it replaced back, of its
// kind, with its date; a later fix then has nothing to work on.
TEST_F(EngineItemActionsTest, UndoAfterReclassifyBringsTheEntryAsFirstSavedBack) {
  const auto entries = [&] { return liveEntries(); };
  struct ReclassifyUndoCase {
    std::string capture;
    std::string fix;
    std::string undone;
  };
  const std::vector<ReclassifyUndoCase> cases = {
      {"pick up parcel friday 11am", "e", "\u21A9\uFE0F Restored Pick up parcel."},
      {"lunch with sam fri 1pm", "r", "\u21A9\uFE0F Restored Lunch with sam."},
      {"buy milk", "k", "\u21A9\uFE0F Restored Buy milk."},
      {"idea: a garden on the roof", "t", "\u21A9\uFE0F Restored the note."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    const EngineReply first = handle(c.capture);
    ASSERT_TRUE(first.isCapture) << first.text;
    const std::vector<std::string> asFirstSaved = entries();
    const EngineReply fixed = handle(c.fix);
    ASSERT_TRUE(fixed.isCapture) << fixed.text;
    ASSERT_NE(entries(), asFirstSaved);

    EXPECT_EQ(say("undo"), c.undone);
    EXPECT_EQ(entries(), asFirstSaved);
    EXPECT_EQ(say("k"), "Nothing to fix yet.");
    EXPECT_EQ(entries(), asFirstSaved);
  }
}

// A dislike on the reply of a fix of the kind takes the fix back as undo
// does: the entry saved under the new kind goes, the entry as first saved
// comes back. Undo then makes the fix again; a second dislike finds the fix
// taken back already.
TEST_F(EngineItemActionsTest, ADislikeOnAKindFixsReplyTakesTheFixBack) {
  struct DislikedFixCase {
    std::string capture;
    std::string fix;
    std::string title;  // as the reply names the entry first saved
  };
  const std::vector<DislikedFixCase> cases = {
      {"buy eggs", "k", "Buy eggs"},
      {"pick up parcel friday 11am", "e", "Pick up parcel"},
      {"lunch with sam fri 1pm", "r", "Lunch with sam"},
      {"idea: a garden on the roof", "t", "the note"},
  };
  const std::string alreadyChanged = "\U0001F44E That one was already changed, so I left it alone.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    const EngineReply first = handle(c.capture);
    ASSERT_TRUE(first.isCapture) << first.text;
    const std::vector<std::string> asFirstSaved = liveEntries();
    const EngineReply fixed = handle(c.fix);
    ASSERT_TRUE(fixed.isCapture && fixed.itemID) << fixed.text;
    const std::vector<std::string> asFixed = liveEntries();
    ASSERT_NE(asFixed, asFirstSaved);
    const int changesBefore = changes;

    EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *fixed.itemID),
              textReply("\u21A9\uFE0F Restored " + c.title +
                        " as first saved. Send undo to bring the change back."));
    EXPECT_EQ(liveEntries(), asFirstSaved);
    EXPECT_GT(changes, changesBefore);
    EXPECT_EQ(say("k"), "Nothing to fix yet.") << "the fixed entry is no capture any more";
    EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *fixed.itemID).text, alreadyChanged);
    EXPECT_EQ(liveEntries(), asFirstSaved);

    EXPECT_EQ(say("undo").rfind("\u21A9\uFE0F Restored ", 0), 0u);
    EXPECT_EQ(liveEntries(), asFixed);
    // Cleared for the next case.
    for (const PavItem& item : items.incompleteReminders(nullopt))
      items.remove(item.id);
    for (const PavItem& item : items.events(nyTime(2026, 1, 1), nyTime(2027, 1, 1)))
      items.remove(item.id);
    for (const InboxNote& note : store->notes(nullopt, 50))
      store->deleteNote(note.id, clock.now());
  }

  // The entry the fix saved, deleted since: nothing changes.
  say("buy bread");
  const EngineReply fixed = handle("k");
  ASSERT_TRUE(fixed.itemID);
  items.remove(*fixed.itemID);
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *fixed.itemID).text,
            "That one is already gone.");
  EXPECT_TRUE(liveEntries().empty());
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored Buy bread.") << "the fix's row is still there";
}

// A kind fix right after a link saved already was texted again: that message
// made no entry, so the fix makes the new one and takes back only what the
// message changed in the link, which stays saved. Taking the fix back, by
// undo or by a dislike on its reply, writes the message's changes back and
// takes the new entry out; making it again (undo after the dislike) leaves
// the link saved as well.
TEST_F(EngineItemActionsTest, AKindFixOfALinkTextedAgainTakesBackOnlyThatMessagesChanges) {
  struct TextedAgainFixCase {
    std::string site;
    bool byDislike;
  };
  const std::vector<TextedAgainFixCase> cases = {{"a.example", false}, {"b.example", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    const std::string link = "https://" + c.site + "/one";
    const auto thisLink = [&] { return store->bookmarks(nullopt, c.site, 5); };
    LinkInfo page;
    page.title = "One";
    links.answer(link, page);
    ASSERT_EQ(say(link + " #first"), "\U0001F516 Saved: One #first.");
    const std::vector<Bookmark> firstSaved = thisLink();
    page.title = "One, revised";
    links.answer(link, page);
    clock.advance(60);
    ASSERT_EQ(say(link + " #again"), "\U0001F516 Saved: One, revised #again #first.");
    const std::vector<Bookmark> textedAgain = thisLink();

    const EngineReply fixed = handle("t");
    ASSERT_EQ(fixed.text.rfind("\u2610 Todo: ", 0), 0u) << fixed.text;
    ASSERT_TRUE(fixed.isCapture && fixed.itemID);
    EXPECT_EQ(thisLink(), firstSaved);
    EXPECT_EQ(items.incompleteReminders(nullopt).size(), 1u);

    if (c.byDislike) {
      EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *fixed.itemID).text,
                "\u21A9\uFE0F Restored One, revised as first saved. Send undo to bring the change "
                "back.");
      EXPECT_EQ(thisLink(), textedAgain);
      EXPECT_TRUE(items.incompleteReminders(nullopt).empty());
      EXPECT_EQ(say("undo").rfind("\u21A9\uFE0F Restored ", 0), 0u);
      EXPECT_EQ(thisLink(), firstSaved);
      EXPECT_EQ(items.incompleteReminders(nullopt).size(), 1u);
      for (const PavItem& item : items.incompleteReminders(nullopt))
        items.remove(item.id);
      continue;
    }
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored One, revised.");
    EXPECT_EQ(thisLink(), textedAgain);
    EXPECT_TRUE(items.incompleteReminders(nullopt).empty());
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F One is back as it was.");
    EXPECT_EQ(thisLink(), firstSaved);
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F Removed One.");
    EXPECT_TRUE(thisLink().empty());
  }
}

// Once the message that texted a link again is undone, it made nothing: a
// kind fix has nothing to work on, and the link stays as first saved.
TEST_F(EngineItemActionsTest, AKindFixAfterTheLinkTextedAgainWasUndoneHasNothingToFix) {
  const std::string link = "https://a.example/one";
  ASSERT_EQ(say(link + " #first"), "\U0001F516 Saved: a.example #first.");
  const std::vector<Bookmark> firstSaved = store->bookmarks(nullopt, nullopt, 5);
  clock.advance(60);
  ASSERT_EQ(say(link + " #again"), "\U0001F516 Saved: a.example #again #first.");
  ASSERT_EQ(say("undo"), "\u21A9\uFE0F a.example is back as it was.");
  EXPECT_EQ(say("t"), "Nothing to fix yet.");
  EXPECT_EQ(store->bookmarks(nullopt, nullopt, 5), firstSaved);
  EXPECT_TRUE(items.incompleteReminders(nullopt).empty());
}

// The entry saved under its new kind stays when only its undo row fails: the
// old one is not brought back beside it.
// Whether the create row or the replace row is refused, undo neither removes
// the new entry alone nor reaches past the fix.
TEST_F(EngineItemActionsTest, AReclassifyWhoseUndoRowCannotBeWrittenKeepsOnlyTheNewEntry) {
  for (const std::string refused : {"1", "NEW.action = 'replace'"}) {
    SCOPED_TRACE(refused);
    say("buy milk");
    const std::string refusal = testing::refuseInserts(*store, "undo_log", refused);
    EXPECT_EQ(say("k").rfind("\u26A0\uFE0F disk full", 0), 0u);
    const auto open = items.incompleteReminders(nullopt);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].kind, ItemKind::task);
    testing::allowInserts(*store, refusal);
    EXPECT_EQ(say("undo"), kCannotUndo);
    EXPECT_EQ(items.incompleteReminders(nullopt), open);
    items.remove(open[0].id);
  }
}

TEST_F(EngineItemActionsTest, ReclassifyBringsTheEntryBackWhenTheCorrectionOrTheSaveFails) {
  // A note comes back as the same row and stays the last capture.
  say("idea: a garden on the roof");
  const EngineRef note = engine->lastCapture()->ref;
  ASSERT_TRUE(note.isNote());
  items.reminderAccess = false;
  EXPECT_EQ(say("t"),
            "\u26A0\uFE0F No access to Reminders. Let yourself read and write the calendar "
            "folder (chmod -R u+rwX on it), then try again.");
  EXPECT_TRUE(store->note(note.row));
  EXPECT_EQ(engine->lastCapture()->ref, note);
  items.reminderAccess = true;

  // An item comes back under a new identifier; the last capture is cleared.
  say("buy milk");
  testing::refuseInserts(*store, "corrections");
  EXPECT_EQ(say("k").rfind("\u26A0\uFE0F disk full", 0), 0u);
  const auto open = items.incompleteReminders(nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Buy milk");
  EXPECT_EQ(open[0].kind, ItemKind::todo);
  EXPECT_FALSE(engine->lastCapture());
  EXPECT_EQ(say("k"), "Nothing to fix yet.");
}

}  // namespace
}  // namespace pavisk
