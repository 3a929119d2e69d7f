// One conversation through Engine::handle on the real stores: the calendar
// folder (read back by todoman and khal afterwards) and the app database
// file. Every reply is compared whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "fakes/fake_link_metadata_fetching.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/refusals.hpp"
#include "support/refused_writes.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::CalendarPrograms;
using testing::kCannotUndo;
using testing::kIndent;
using testing::newYork;
using testing::nyTime;

// One step of the conversation: what the user sends and the whole reply.
struct Step {
  enum Kind {
    plain,    // about no single entry
    entry,    // names the entry it changed
    capture,  // confirms a capture and names its entry
  };
  std::string text;
  std::string reply;
  Kind kind = plain;
};

class EngineEndToEndTest : public ::testing::Test {
 protected:
  EngineEndToEndTest() {
    LinkInfo sleep;
    sleep.title = "How to sleep better";
    sleep.site = "example.com";
    sleep.summary = "Seven habits for a good night.";
    links.answer("https://example.com/sleep", sleep);
  }

  void SetUp() override {
    ASSERT_EQ(programs.missing(), "");
    // Every list the program makes and the event calendar, as the programs
    // would be set up by a user who shares the folder with them.
    programs.configureTodos((calendars / "*" / "*").string(), "Todos");
    programs.configureCalendar(fs::path(calendars) /
                               vdir->defaultCalendarForNewEvents()->identifier);
  }

  // An engine of the other channel over the same stores, as the popover's.
  std::unique_ptr<Engine> appEngine() {
    return std::make_unique<Engine>(*store, items, classifier, &links, nullptr, nullptr, images,
                                    nullptr, EngineOptions{}, ConversationChannel::app, clock,
                                    newYork());
  }
  // The folder of the program's list `title`.
  fs::path listFolder(const std::string& title) {
    items.ensureLists();
    for (const CalendarInfo& list : vdir->calendars(EntityType::reminder)) {
      if (list.title == title)
        return calendars / list.identifier;
    }
    ADD_FAILURE() << "no list " << title;
    return {};
  }

  // The reply to one message, as the chat gets it.
  EngineReply send(const std::string& text) {
    return engine->handle(text, "guid-" + std::to_string(++messages), std::nullopt, true);
  }
  // Sends each step's text and compares the whole reply.
  void play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.text);
      const EngineReply reply = send(step.text);
      EXPECT_EQ(reply.text, step.reply);
      EXPECT_EQ(reply.isCapture, step.kind == Step::capture);
      EXPECT_EQ(reply.itemID.has_value(), step.kind != Step::plain);
      EXPECT_FALSE(reply.merged);
    }
  }

  // The todo manager's view: "summary|due (New York)|completed|list" per todo,
  // sorted.
  std::vector<std::string> todos() {
    std::vector<std::string> out;
    for (const auto& todo : programs.todos()) {
      std::string due = "-";
      if (todo.contains("due") && todo["due"].is_number())
        due = testing::nyText(Date::fromSecondsSince1970(todo["due"].get<double>()));
      out.push_back(todo.value("summary", "") + "|" + due + "|" +
                    (todo.value("completed", false) ? "done" : "open") + "|" +
                    todo.value("list", ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::TempFolder home;
  CalendarPrograms programs{home.path()};
  fs::path calendars = home.path() / "calendars";
  testing::ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
  std::shared_ptr<VdirCalendarStore> vdir = std::make_shared<VdirCalendarStore>(
      testing::folderStoreOptions(calendars, [this] { return clock.now(); }));
  EventKitStore items{vdir, SourceConfig{}, newYork()};
  std::unique_ptr<AppStore> store = AppStore::init(home.path() / "pavisk.sqlite", clock);
  RuleClassifier classifier{newYork()};
  testing::FakeLinkMetadataFetching links;
  RuleImageInterpreter images{newYork()};
  std::unique_ptr<Engine> engine =
      std::make_unique<Engine>(*store, items, classifier, &links, nullptr, nullptr, images, nullptr,
                               EngineOptions{}, ConversationChannel::phone, clock, newYork());
  int messages = 0;
};

TEST_F(EngineEndToEndTest, AConversationFromCapturesToTheLastUndo) {
  const std::vector<Step> captures = {
      {"call mum at 3pm", "\u23F0 Reminder: Call mum, Today 3:00 PM. Reply e if it's an event.",
       Step::capture},
      {"t buy oat milk thu", "\u2610 Todo: Buy oat milk, Thu. Reply k if it's a task.",
       Step::capture},
      {"k draft the quarterly plan #work",
       "\U0001F5C2 Task: Draft the quarterly plan #work (Tasks). Reply t if it's a todo.",
       Step::capture},
      {"e team offsite fri 10am-4pm",
       "\U0001F4C5 Event: Team offsite, Fri 10:00 AM\u20134:00 PM (Calendar). Reply r if it's a "
       "reminder.",
       Step::capture},
      {"https://example.com/sleep read later",
       "\U0001F516 Saved: How to sleep better (example.com).", Step::capture},
      {"note: Garden plan\nraised beds by the fence\ncompost in the corner #garden #Ideas",
       "\U0001F4DD Noted. Reply t to make it a todo.", Step::capture},
      // An unsure capture is asked about, then confirmed.
      {"replies on", "\U0001F4AC I'll confirm every capture."},
      {"the blue paint was nicer in the hallway",
       "\U0001F4DD The blue paint was nicer in the hallway: note or todo? Reply yes for note, or "
       "t."},
      {"yes", "\U0001F4DD Noted. Reply t to make it a todo.", Step::capture},
  };
  play(captures);
  EXPECT_EQ(store->note(1)->text,
            "Garden plan\nraised beds by the fence\ncompost in the corner #garden #Ideas");
  EXPECT_EQ(store->note(2)->text, "The blue paint was nicer in the hallway");
  EXPECT_EQ(todos(), (std::vector<std::string>{"Buy oat milk|2026-03-12 00:00|open|Todos",
                                               "Call mum|2026-03-10 15:00|open|Reminders",
                                               "Draft the quarterly plan|-|open|Tasks"}));
  EXPECT_EQ(programs.events("2026-03-01", "2026-03-31"),
            "Friday, 2026-03-13\n2026-03-13 10:00 2026-03-13 16:00 Team offsite\n");

  const std::vector<Step> commands = {
      {"today", "Tue, Mar 10\n\n\u23F0 1. Call mum\n" + kIndent + "3:00 PM"},
      {"done 1", "\u2705 Call mum. All clear today. \U0001F389", Step::entry},
      {"week", "Next 7 days\n\n\u2610 1. Buy oat milk\n" + kIndent + "Thu\n\U0001F4C5 2. Team " +
                   "offsite\n" + kIndent + "Fri 10:00 AM \u00B7 Calendar"},
      {"snooze 1 1h", "\U0001F4A4 Buy oat milk moved to Today 10:00 AM.", Step::entry},
      {"move 1 fri", "\u27A1\uFE0F Buy oat milk moved to Fri 10:00 AM.", Step::entry},
      {"edit 1 buy oat milk and bread sat",
       "\u270F\uFE0F \u2610 Todo: Buy oat milk and bread, Sat. Reply k if it's a task.",
       Step::entry},
      {"week", "Next 7 days\n\n\U0001F4C5 1. Team offsite\n" + kIndent +
                   "Fri 10:00 AM \u00B7 Calendar\n\u2610 2. Buy oat milk and bread\n" + kIndent +
                   "Sat"},
      {"delete 1", "\U0001F5D1 Delete Team offsite? (yes / no)"},
      {"yes", "\U0001F5D1 Deleted Team offsite. Reply undo to bring it back."},
  };
  play(commands);
  EXPECT_EQ(todos(), (std::vector<std::string>{"Buy oat milk and bread|2026-03-14 00:00|open|Todos",
                                               "Call mum|2026-03-10 15:00|done|Reminders",
                                               "Draft the quarterly plan|-|open|Tasks"}));
  EXPECT_EQ(programs.events("2026-03-01", "2026-03-31"), "");

  // Undo walks back through the channel's changes. The rows that name an
  // entry deleted and restored since (the snooze and move of the edited
  // todo, the creation of the deleted event and of the edited todo) are
  // passed over.
  const std::vector<Step> undos = {
      {"undo", "\u21A9\uFE0F Restored Team offsite."},
      {"undo", "\u21A9\uFE0F Restored Buy oat milk."},
      {"undo", "\u21A9\uFE0F Call mum is back as it was."},
      {"undo", "\u21A9\uFE0F Removed the note."},
      {"undo", "\u21A9\uFE0F Removed the note."},
      {"undo", "\u21A9\uFE0F Removed How to sleep better."},
      {"undo", "\u21A9\uFE0F Removed Draft the quarterly plan."},
      {"undo", "\u21A9\uFE0F Removed Call mum."},
      {"undo", "Nothing to undo."},
  };
  play(undos);
  EXPECT_EQ(todos(), std::vector<std::string>{"Buy oat milk|2026-03-13 10:00|open|Todos"});
  EXPECT_EQ(programs.events("2026-03-01", "2026-03-31"),
            "Friday, 2026-03-13\n2026-03-13 10:00 2026-03-13 16:00 Team offsite\n");
  EXPECT_FALSE(store->liveBookmark(1));
  EXPECT_FALSE(store->note(1));
  EXPECT_FALSE(store->note(2));
}

// A deletion whose undo row the database refuses: the reply is the error,
// not a promise of an undo, and the channel's next undo says the deletion
// cannot be undone instead of taking back an older change. What the channel
// remembers reaches the database once it takes rows again, so a restart
// keeps it.
TEST_F(EngineEndToEndTest, ADeletionWhoseUndoRowIsRefusedIsNeverReachedPast) {
  auto app = appEngine();
  const auto say = [&](const std::string& text) {
    return app->handle(text, std::nullopt, std::nullopt, true).text;
  };
  EXPECT_EQ(say("t alpha"), "\u2610 Todo: Alpha. Reply k if it's a task.");
  EXPECT_EQ(say("t beta"), "\u2610 Todo: Beta. Reply k if it's a task.");
  const std::string refusal = testing::refuseInserts(*store, "undo_log", "1", "disk I/O error");
  EXPECT_NE(say("todos").find("2. Beta"), std::string::npos);
  EXPECT_EQ(say("del 2"), "\U0001F5D1 Delete Beta? (yes / no)");
  EXPECT_EQ(say("yes").rfind("\u26A0\uFE0F disk I/O error (SQLite error", 0), 0u);
  EXPECT_EQ(todos(), std::vector<std::string>{"Alpha|-|open|Todos"});

  testing::allowInserts(*store, refusal);
  say("todos");
  app = appEngine();
  EXPECT_EQ(say("undo"), kCannotUndo);
  // Beta's own capture is passed over, as any entry that is gone.
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Removed Alpha.");
  EXPECT_EQ(say("undo"), "Nothing to undo.");
  EXPECT_EQ(todos(), std::vector<std::string>{});
}

// When the capture that a new message overtakes cannot be saved, the new
// message is not handled: the reply is the calendar folder's refusal, which
// names the folder and the cause, and the note is not saved.
TEST_F(EngineEndToEndTest, AnOvertakenCaptureThatCannotBeSavedStopsTheNewMessage) {
  const fs::path todosFolder = listFolder("Todos");
  store->setSetting("confidence_threshold", "0.85");
  store->setSetting("capture_replies", "on");
  EXPECT_EQ(send("buy soap").text, "\u2610 Buy soap: todo or task? (t / k)");
  std::string reply;
  {
    // Root is not stopped by permissions: the folder is made immutable then.
    testing::UnwritableFolder unwritable(todosFolder);
    if (!unwritable.refused())
      GTEST_SKIP() << "no way to refuse writes in a folder here";
    reply = send("note: hello there").text;
    EXPECT_EQ(reply, "\u26A0\uFE0F Could not save the item in " + todosFolder.string() + ": " +
                         unwritable.cause() + ".");
  }
  EXPECT_EQ(reply.find(".tmp-"), std::string::npos);
  EXPECT_TRUE(store->notes(std::nullopt, 5).empty());
  EXPECT_EQ(todos(), std::vector<std::string>{});
  EXPECT_EQ(send("note: hello there").text, "\U0001F4DD Noted. Reply t to make it a todo.");
}

// Fixing a capture's kind replaces its entry: one undo takes the entry saved
// under the new kind out of the calendar folder and brings the entry as first
// saved back, with its list and due time.
TEST_F(EngineEndToEndTest, UndoAfterFixingTheKindBringsTheEntryAsFirstSavedBack) {
  const std::vector<std::string> asReminder = {"Pick up parcel|2026-03-13 11:00|open|Reminders"};
  const std::vector<Step> steps = {
      {"pick up parcel friday 11am",
       "\u23F0 Reminder: Pick up parcel, Fri 11:00 AM. Reply e if it's an event.", Step::capture},
      {"e",
       "\U0001F4C5 Event: Pick up parcel, Fri 11:00 AM (Calendar). Reply r if it's a reminder.",
       Step::capture},
  };
  play(steps);
  EXPECT_EQ(todos(), std::vector<std::string>{});
  EXPECT_EQ(programs.events("2026-03-01", "2026-03-31"),
            "Friday, 2026-03-13\n2026-03-13 11:00 2026-03-13 12:00 Pick up parcel\n");

  play({{"undo", "\u21A9\uFE0F Restored Pick up parcel."}});
  EXPECT_EQ(todos(), asReminder);
  EXPECT_EQ(programs.events("2026-03-01", "2026-03-31"), "");
  // The entry removed by the undo is no capture to fix any more.
  play({{"k", "Nothing to fix yet."}});
  EXPECT_EQ(todos(), asReminder);
}

// Undo writes an event's start, end and all-day flag back as they were: an
// all-day event given a time becomes all-day again, which no new date
// (whose missing time keeps the event's time of day) could say.
TEST_F(EngineEndToEndTest, UndoingTheMoveOfAnAllDayEventMakesItAllDayAgain) {
  const EngineReply saved = send("e team day fri");
  ASSERT_TRUE(saved.itemID);
  const PavItem before = *items.item(*saved.itemID);
  ASSERT_TRUE(before.allDay);
  send("week");
  EXPECT_EQ(send("move 1 fri 3pm").text, "\u27A1\uFE0F Team day moved to Fri 3:00\u20134:00 PM.");
  EXPECT_FALSE(items.item(*saved.itemID)->allDay);

  EXPECT_EQ(send("undo").text, "\u21A9\uFE0F Team day is back as it was.");
  const PavItem after = *items.item(*saved.itemID);
  EXPECT_TRUE(after.allDay);
  EXPECT_EQ(after.start, before.start);
  EXPECT_EQ(after.end, before.end);
  EXPECT_EQ(programs.events("2026-03-13", "2026-03-14").find("15:00"), std::string::npos);
}

}  // namespace
}  // namespace pavisk
