// The calendar folder as it is now, not as it was at the start: a folder
// that can be used after the start (it was a plain file, or read-only) is
// taken by the health loop's next pass; the program's own folder that goes
// away is made again; one the user named that goes away turns the checks
// off at once for captures and lists (which name it), and at the next pass
// for the checklist, until it is back.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fakes/recording_calendar_store.hpp"
#include "support/app_fixture.hpp"
#include "support/files.hpp"

namespace pavisk::testing {
namespace {

namespace fs = std::filesystem;

// As every failure is answered, with the warning sign.
constexpr std::string_view kNoReminderAccess =
    "\u26A0\uFE0F No access to Reminders. Let yourself read and write the calendar folder (chmod "
    "-R u+rwX on "
    "it), then try again.";

class AppCalendarFolderTest : public AppFixture {
 protected:
  // What the chat answers to `text`.
  std::string answer(const std::string& text) {
    Engine& engine = model->appEngine();
    return engine.queue()
        .submit([&] { return engine.handle(text, std::nullopt, std::nullopt, false); })
        .get()
        .text;
  }
  bool shown(Check check) {
    const auto found = model->health->find(check);
    return found != model->health->end() && found->second;
  }

  // Starts the model over a calendar folder `spoil` left unusable (the
  // captures and lists answering `refusal`), then lets `mend` make it
  // usable: before the health loop's next pass only the captures see it,
  // after it the checklist too.
  void startUnusableThenMend(const std::function<void()>& spoil,
                             const std::function<void()>& mend, const std::string& refusal) {
    spoil();
    make();
    model->start();
    EXPECT_FALSE(shown(Check::reminders));
    EXPECT_FALSE(shown(Check::calendars));
    EXPECT_EQ(answer("todo buy milk"), refusal);
    EXPECT_EQ(answer("todos"), refusal);

    mend();
    model->healthPass();
    EXPECT_TRUE(shown(Check::reminders));
    EXPECT_TRUE(shown(Check::calendars));
    EXPECT_NE(answer("todo buy milk").find("Todo: Buy milk"), std::string::npos);
    EXPECT_NE(answer("todos").find("Buy milk"), std::string::npos);
    // The program's lists are made as at a start.
    EXPECT_TRUE(fs::exists(folder.calendars() / "local" / "todos")) << folder.calendars().string();
  }
};

TEST_F(AppCalendarFolderTest, AFolderMadeWhereAPlainFileStoodIsTakenByTheHealthLoopsPass) {
  startUnusableThenMend(
      [&] {
        fs::create_directories(folder.root);
        writeText(folder.calendars(), "not a folder");
      },
      [&] {
        fs::remove(folder.calendars());
        fs::create_directory(folder.calendars());
      },
      "\u26A0\uFE0F No access to Reminders: the calendar folder " + folder.calendars().string() +
          " is not a folder. Put the folder back, then try again.");
}

// Read-only at the start (0555, which counts for root too): the folder is
// read without a change made in it, then opened to write once it can be.
TEST_F(AppCalendarFolderTest, AFolderThatBecomesWritableIsTakenByTheHealthLoopsPass) {
  startUnusableThenMend(
      [&] {
        fs::create_directories(folder.calendars());
        fs::permissions(folder.calendars(), fs::perms(0555));
      },
      [&] {
        EXPECT_TRUE(fs::is_empty(folder.calendars()));
        fs::permissions(folder.calendars(), fs::perms(0755));
      },
      std::string(kNoReminderAccess));
}

// A folder the user named that goes away: captures and lists answer that
// it is missing, naming it, at once (never "Nothing here.", nor to change
// permissions), the checklist at the next pass; it is never made again, and
// once it is back the health loop's pass takes it, with the program's lists.
TEST_F(AppCalendarFolderTest, ANamedFolderThatGoesAwayTurnsTheChecksOffUntilItIsBack) {
  const fs::path tree = temp.path() / "user-calendars";
  fs::create_directories(tree / "home");
  make([&](AppEnvironment& env) {
    env.calendarTree = CalendarTree{tree, "--calendars"};
    std::optional<std::string> problem;
    calendarStore = std::make_shared<RecordingCalendarStore>(
        openCalendarFolder(env.calendarTree, env.calendar, problem), journal);
    env.calendars = calendarStore;
  });
  model->start();
  ASSERT_TRUE(shown(Check::reminders));
  EXPECT_NE(answer("todo buy milk").find("Todo: Buy milk"), std::string::npos);

  fs::remove_all(tree);
  const std::string missing = "\u26A0\uFE0F No access to Reminders: the calendar folder " +
                              tree.string() +
                              " does not exist. Put the folder back, then try again.";
  EXPECT_EQ(answer("todos"), missing);
  EXPECT_EQ(answer("todo buy eggs"), missing);
  EXPECT_EQ(answer("today"), missing);
  model->healthPass();
  EXPECT_FALSE(shown(Check::reminders));
  EXPECT_FALSE(shown(Check::calendars));
  model->retry();
  EXPECT_FALSE(fs::exists(tree));

  fs::create_directories(tree / "home");
  model->healthPass();
  EXPECT_TRUE(shown(Check::reminders));
  EXPECT_TRUE(shown(Check::calendars));
  EXPECT_TRUE(fs::is_directory(tree / "todos"));
  EXPECT_TRUE(fs::is_directory(tree / "tasks"));
  EXPECT_EQ(answer("todos"), "Todos\nNothing here.");
  EXPECT_NE(answer("todo buy eggs").find("Todo: Buy eggs"), std::string::npos);
}

// The program's own folder that goes away is made again by the next call
// that finds it missing, as at the first start: the capture is saved, and
// the health loop's pass (or the store's change notice, whichever comes
// first) runs the calendar steps, although the checks never showed the
// folder gone.
TEST_F(AppCalendarFolderTest, TheProgramsOwnFolderThatGoesAwayIsMadeAgain) {
  make();
  model->start();
  ASSERT_TRUE(shown(Check::reminders));
  EXPECT_NE(answer("todo buy milk").find("Todo: Buy milk"), std::string::npos);

  fs::remove_all(folder.calendars());
  EXPECT_EQ(answer("todos"), "Todos\nNothing here.");
  EXPECT_NE(answer("todo buy eggs").find("Todo: Buy eggs"), std::string::npos);
  model->refresh();
  EXPECT_TRUE(shown(Check::reminders));
  model->healthPass();
  for (const char* list : {"calendar", "reminders", "todos", "tasks"})
    EXPECT_TRUE(fs::is_directory(folder.calendars() / "local" / list)) << list;
  EXPECT_NE(answer("call mum tomorrow 5pm").find("Reminder: Call mum"), std::string::npos);
}

// The program's own Reminders list that cannot be written (0555, which
// counts for root too): a reminder is refused, naming the list's folder,
// and is saved nowhere else: not in the task or todo list, where it would
// read back as a task or a todo, and in no second Reminders list.
TEST_F(AppCalendarFolderTest, AReminderRefusedByItsOwnListIsSavedNowhereElse) {
  make();
  model->start();
  ASSERT_TRUE(shown(Check::reminders));
  const fs::path reminders = folder.calendars() / "local" / "reminders";
  ASSERT_TRUE(fs::is_directory(reminders));
  struct WritableAgain {
    fs::path folder;
    ~WritableAgain() { fs::permissions(folder, fs::perms(0755)); }
  } writable{reminders};
  fs::permissions(reminders, fs::perms(0555));

  EXPECT_EQ(answer("call mum tomorrow 5pm"), "\u26A0\uFE0F Could not save the item in " +
                                                 reminders.string() + ": Permission denied.");
  EXPECT_EQ(answer("tasks"), "Tasks\nNothing here.");
  EXPECT_EQ(answer("todos"), "Todos\nNothing here.");
  std::vector<std::string> lists;
  for (const auto& entry : fs::directory_iterator(folder.calendars() / "local")) {
    lists.push_back(entry.path().filename().string());
    if (!entry.is_directory())
      continue;
    for (const auto& file : fs::directory_iterator(entry.path()))
      EXPECT_NE(file.path().extension(), ".ics") << file.path();
  }
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"calendar", "reminders", "tasks", "todos"}));
}

}  // namespace
}  // namespace pavisk::testing
