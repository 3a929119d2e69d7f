// The user's own calendars, as khal and todoman made them before the program
// first ran: a folder of collections, or one account folder deeper. Texts go
// through Engine::handle on the real stores; khal and todoman read what was
// saved. New events and reminders land where the programs' configurations
// say (without one, in the first calendar and list that take them); a
// deleted event or reminder comes back as the same file; undoing "done"
// leaves no completion; a restore that cannot be done says so and keeps its
// undo record.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::CalendarPrograms;
using testing::newYork;
using testing::nyTime;
using testing::readText;

struct CalendarTreeCase {
  const char* name;
  bool twoLevels;   // the collections one account folder down
  bool configured;  // khal's default_calendar and todoman's default_list set
  std::string eventCalendar;
  std::string reminderList;
};

void PrintTo(const CalendarTreeCase& c, std::ostream* out) {
  *out << c.name;
}

class EngineCalendarTreeTest : public ::testing::TestWithParam<CalendarTreeCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(programs.missing(), "");
    const CalendarTreeCase& c = GetParam();
    collections = c.twoLevels ? tree / "personal" : tree;
    for (const char* name : {"home", "office", "chores", "errands"})
      fs::create_directories(collections / name);
    programs.configureCalendars({{"home", collections / "home"}, {"office", collections / "office"}},
                                c.configured ? "office" : "");
    programs.configureTodos((collections / "*").string(), c.configured ? "errands" : "");
    // What the user had before: an event in each calendar, a todo in each list.
    programs.run(programs.khal(), {"new", "-a", "home", "2026-03-11", "07:00", "08:00", "Yoga"});
    programs.run(programs.khal(),
                 {"new", "-a", "office", "2026-03-12", "09:00", "09:15", "Standup"});
    programs.run(programs.todo(), {"new", "-l", "chores", "Sweep the stairs"});
    programs.run(programs.todo(), {"new", "-l", "errands", "Return the library books"});

    VdirCalendarStoreOptions options;
    options.root = tree;
    options.timeZone = "America/New_York";
    options.now = [this] { return clock.now(); };
    options.notificationDelay = 0.01;
    options.reminderAccess = AuthorizationStatus::fullAccess;
    options.eventAccess = AuthorizationStatus::fullAccess;
    options.createRoot = false;
    options.emptyRootHoldsCollections = true;
    options.khalConfig = programs.configFolder() / "khal" / "config";
    options.todomanConfig = programs.configFolder() / "todoman" / "config.py";
    options.removedItemsFolder = home.path() / "data" / "calendars.removed";
    vdir = std::make_shared<VdirCalendarStore>(options);
    items = std::make_unique<EventKitStore>(vdir, SourceConfig{}, newYork());
    items->ensureLists();  // as the program's start does
    store = AppStore::init(home.path() / "data" / "pavisk.sqlite", clock);
    engine = std::make_unique<Engine>(*store, *items, classifier, nullptr, nullptr, nullptr, images,
                                      nullptr, EngineOptions{}, ConversationChannel::phone, clock,
                                      newYork());
  }

  EngineReply send(const std::string& text) {
    return engine->handle(text, "guid-" + std::to_string(++messages), std::nullopt, true);
  }
  std::string say(const std::string& text) { return send(text).text; }

  // The number `title` has in the week's list.
  std::string numberInWeek(const std::string& title) {
    const std::string week = say("week");
    std::smatch found;
    if (!std::regex_search(week, found, std::regex("(\\d+)\\. " + title)))
      ADD_FAILURE() << title << " is not in the week:\n" << week;
    return found.size() > 1 ? found[1].str() : "0";
  }

  // The list todoman files a todo in; empty when it lists none of that title.
  std::string listOfTodo(const std::string& summary, bool* completed = nullptr) {
    const nlohmann::json all = programs.todos();
    const nlohmann::json* todo = CalendarPrograms::bySummary(all, summary);
    if (todo == nullptr)
      return "";
    if (completed != nullptr)
      *completed = todo->value("completed", false);
    return todo->value("list", "");
  }

  testing::TempFolder home;
  CalendarPrograms programs{home.path()};
  fs::path tree = home.path() / "calendars";
  fs::path collections;
  testing::ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
  std::shared_ptr<VdirCalendarStore> vdir;
  std::unique_ptr<EventKitStore> items;
  std::unique_ptr<AppStore> store;
  RuleClassifier classifier{newYork()};
  RuleImageInterpreter images{newYork()};
  std::unique_ptr<Engine> engine;
  int messages = 0;
};

TEST_P(EngineCalendarTreeTest, TextedItemsLandWhereTheProgramsSayAndUndoBringsTheSameFilesBack) {
  const CalendarTreeCase& c = GetParam();

  // An event, a reminder and a todo, texted in.
  const EngineReply event = send("e dentist fri 3pm");
  ASSERT_EQ(event.text.rfind("\U0001F4C5 Event: Dentist", 0), 0u) << event.text;
  const EngineReply reminder = send("call mum tomorrow 5pm");
  ASSERT_EQ(reminder.text.rfind("\u23F0 Reminder: Call mum", 0), 0u) << reminder.text;
  const EngineReply todo = send("t buy oat milk");
  ASSERT_EQ(todo.text.rfind("\u2610 Todo: Buy oat milk", 0), 0u) << todo.text;
  ASSERT_TRUE(event.itemID && reminder.itemID && todo.itemID);

  const std::string week = programs.eventsByCalendar("2026-03-09", "2026-03-16");
  EXPECT_NE(week.find(c.eventCalendar + "|Dentist\n"), std::string::npos) << week;
  EXPECT_NE(week.find("home|Yoga\n"), std::string::npos) << week;
  EXPECT_EQ(listOfTodo("Call mum"), c.reminderList);
  EXPECT_EQ(listOfTodo("Buy oat milk"), "Todos");
  EXPECT_EQ(listOfTodo("Sweep the stairs"), "chores");
  // Each in a collection of the folder's own layout.
  EXPECT_EQ(vdir->fileOf(*event.itemID)->parent_path(), collections / c.eventCalendar);
  EXPECT_EQ(vdir->fileOf(*reminder.itemID)->parent_path(), collections / c.reminderList);
  EXPECT_EQ(vdir->fileOf(*todo.itemID)->parent_path().parent_path(), collections);

  // Deleted and undone, the event and the reminder are their own files again.
  for (const std::string& title : {std::string("Dentist"), std::string("Call mum")}) {
    SCOPED_TRACE(title);
    const std::string id = title == "Dentist" ? *event.itemID : *reminder.itemID;
    const fs::path file = *vdir->fileOf(id);
    const std::string text = readText(file);
    EXPECT_EQ(say("delete " + numberInWeek(title)),
              "\U0001F5D1 Delete " + title + "? (yes / no)");
    EXPECT_EQ(say("yes"), "\U0001F5D1 Deleted " + title + ". Reply undo to bring it back.");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored " + title + ".");
    EXPECT_EQ(readText(file), text);
    EXPECT_EQ(vdir->fileOf(id), file);
  }
  EXPECT_NE(programs.eventsByCalendar("2026-03-13", "2026-03-14").find(c.eventCalendar + "|Dentist"),
            std::string::npos);
  EXPECT_EQ(listOfTodo("Call mum"), c.reminderList);

  // Done, then undone: nothing of the completion stays in the file.
  EXPECT_EQ(say("done " + numberInWeek("Call mum")).rfind("\u2705 Call mum", 0), 0u);
  bool completed = false;
  listOfTodo("Call mum", &completed);
  EXPECT_TRUE(completed);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Call mum is back as it was.");
  const std::string undone = readText(*vdir->fileOf(*reminder.itemID));
  for (const char* property : {"COMPLETED:", "PERCENT-COMPLETE", "STATUS:COMPLETED"})
    EXPECT_EQ(undone.find(property), std::string::npos) << property << " in\n" << undone;
  listOfTodo("Call mum", &completed);
  EXPECT_FALSE(completed);
  const auto open = items->item(*reminder.itemID);
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->completed);
  EXPECT_EQ(open->completedAt, std::nullopt);

  // The event's calendar gone: the undo says so and stays for a later one.
  const fs::path eventFile = *vdir->fileOf(*event.itemID);
  const std::string eventText = readText(eventFile);
  say("delete " + numberInWeek("Dentist"));
  say("yes");
  const fs::path away = home.path() / "away";
  fs::rename(collections / c.eventCalendar, away);
  EXPECT_EQ(say("undo"), "\u26A0\uFE0F \u201C" "Dentist\u201D can't go back to \u201C" +
                             c.eventCalendar + "\u201D: that calendar is gone.");
  EXPECT_EQ(say("undo"), "\u26A0\uFE0F \u201C" "Dentist\u201D can't go back to \u201C" +
                             c.eventCalendar + "\u201D: that calendar is gone.");
  fs::rename(away, collections / c.eventCalendar);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Restored Dentist.");
  EXPECT_EQ(readText(eventFile), eventText);
}

// An edit of a todo whose list folder cannot be written (0555, which
// counts for root too): the reply says the item could not be changed, and
// nothing is lost or half done: the todo is as it was, no new one is made,
// and its number still names it.
TEST_P(EngineCalendarTreeTest, AnEditInAListThatCannotBeWrittenSaysSoAndLosesNothing) {
  const EngineReply todo = send("t buy eggs");
  ASSERT_TRUE(todo.itemID) << todo.text;
  const fs::path file = *vdir->fileOf(*todo.itemID);
  const fs::path list = file.parent_path();
  const std::string text = readText(file);
  std::smatch found;
  const std::string todos = say("todos");
  ASSERT_TRUE(std::regex_search(todos, found, std::regex("(\\d+)\\. Buy eggs"))) << todos;
  const std::string n = found[1].str();

  struct WritableAgain {
    fs::path folder;
    ~WritableAgain() { fs::permissions(folder, fs::perms(0755)); }
  } writable{list};
  fs::permissions(list, fs::perms(0555));
  EXPECT_EQ(say("edit " + n + " buy ten eggs"),
            "\u26A0\uFE0F Could not change the item in " + list.string() + ": Permission denied.");
  EXPECT_EQ(readText(file), text);
  EXPECT_EQ(listOfTodo("Buy eggs"), "Todos");
  EXPECT_EQ(listOfTodo("Buy ten eggs"), "");
  const auto kept = items->item(*todo.itemID);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->title, "Buy eggs");

  fs::permissions(list, fs::perms(0755));
  EXPECT_EQ(say("done " + n).rfind("\u2705 Buy eggs", 0), 0u);
}

// A repeating todo ticked done moves on to its next due date and stays
// open, the same todo for todoman; undone, it is back at the due it had.
TEST_P(EngineCalendarTreeTest, ARepeatingTodoDoneMovesOnAndUndoPutsItsDueBack) {
  const fs::path file = collections / "chores" / "rec.ics";
  testing::writeText(file, testing::calendarWith(
                               "BEGIN:VTODO\r\nUID:rec-todo-1@test\r\nDTSTAMP:20261201T000000Z\r\n"
                               "SUMMARY:Water the plants\r\nDTSTART:20261207T090000Z\r\n"
                               "DUE:20261207T090000Z\r\nRRULE:FREQ=WEEKLY\r\nEND:VTODO\r\n"));
  std::string id;
  for (const ReminderRecord& r : vdir->incompleteReminders(std::nullopt, std::nullopt)) {
    if (r.title == "Water the plants")
      id = r.identifier;
  }
  ASSERT_FALSE(id.empty());

  const PavItem done = engine->setCompleted(id, true);
  EXPECT_EQ(done.id, id);
  EXPECT_FALSE(done.completed);
  EXPECT_EQ(done.due, nyTime(2026, 12, 14, 4, 0));
  const std::string moved = readText(file);
  for (const char* line : {"DTSTART:20261214T090000Z", "DUE:20261214T090000Z",
                           "RRULE:FREQ=WEEKLY", "UID:rec-todo-1@test"})
    EXPECT_NE(moved.find(line), std::string::npos) << line << " not in\n" << moved;
  const nlohmann::json afterDone = programs.todos();
  const nlohmann::json* todo = CalendarPrograms::bySummary(afterDone, "Water the plants");
  ASSERT_NE(todo, nullptr);
  EXPECT_FALSE(todo->value("completed", true));
  EXPECT_EQ(todo->value("due", 0LL), 1797238800);  // 2026-12-14 09:00 UTC

  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Water the plants is back as it was.");
  const std::string back = readText(file);
  // The due as rescheduling writes it; the start with it, as it was.
  EXPECT_NE(back.find("DTSTART:20261207T090000Z"), std::string::npos) << back;
  const auto item = items->item(id);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->completed);
  EXPECT_EQ(item->due, nyTime(2026, 12, 7, 4, 0));
  const nlohmann::json afterUndo = programs.todos();
  todo = CalendarPrograms::bySummary(afterUndo, "Water the plants");
  ASSERT_NE(todo, nullptr);
  EXPECT_FALSE(todo->value("completed", true));
  EXPECT_EQ(todo->value("due", 0LL), 1796634000);  // 2026-12-07 09:00 UTC
}

// A collection with an event of khal's and a todo of todoman's, as a
// server's collection of both syncs down: the todo is among the todos and
// the lists, the event in the week; new reminders go where they went.
TEST_P(EngineCalendarTreeTest, TheTodosOfACollectionOfEventsAndTodosAreShown) {
  const CalendarTreeCase& c = GetParam();
  fs::create_directories(collections / "mixed");
  programs.configureCalendars({{"home", collections / "home"},
                               {"office", collections / "office"},
                               {"mixed", collections / "mixed"}},
                              c.configured ? "office" : "");
  programs.run(programs.khal(), {"new", "-a", "mixed", "2026-03-11", "12:00", "13:00", "Lunch"});
  // A todo without a due date, which the todos list shows.
  const fs::path todoConfig = programs.configFolder() / "todoman" / "config.py";
  testing::writeText(todoConfig, readText(todoConfig) + "default_due = 0\n");
  programs.run(programs.todo(), {"new", "-l", "mixed", "Mixed todo"});

  const std::string todos = say("todos");
  EXPECT_NE(todos.find("Mixed todo"), std::string::npos) << todos;
  EXPECT_NE(say("week").find("Lunch"), std::string::npos);
  bool asList = false;
  bool asCalendar = false;
  for (const CalendarLists::Source& source : items->allSources()) {
    if (source.id == (c.twoLevels ? "personal/mixed" : "mixed"))
      (source.isReminders ? asList : asCalendar) = true;
  }
  EXPECT_TRUE(asList);
  EXPECT_TRUE(asCalendar);

  // Ticked done from the todos list, as todoman sees it.
  const std::string numbered = say("todos");
  std::smatch number;
  ASSERT_TRUE(std::regex_search(numbered, number, std::regex("(\\d+)\\. Mixed todo"))) << numbered;
  EXPECT_EQ(say("done " + number[1].str()).rfind("\u2705 Mixed todo", 0), 0u);
  bool completed = false;
  EXPECT_EQ(listOfTodo("Mixed todo", &completed), "mixed");
  EXPECT_TRUE(completed);

  send("call mum tomorrow 5pm");
  EXPECT_EQ(listOfTodo("Call mum"), c.reminderList);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, EngineCalendarTreeTest,
    ::testing::Values(
        CalendarTreeCase{"one level, configured", false, true, "office", "errands"},
        CalendarTreeCase{"one level, no configuration", false, false, "home", "chores"},
        CalendarTreeCase{"two levels, configured", true, true, "office", "errands"},
        CalendarTreeCase{"two levels, no configuration", true, false, "home", "chores"}),
    [](const ::testing::TestParamInfo<CalendarTreeCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace pavisk
