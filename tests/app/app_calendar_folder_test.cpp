// The calendar folder as it is now, not as it was at the start: a folder
// that can be used after the start (it was a plain file, or read-only) is
// taken by the health loop's next pass; one that goes away turns the checks
// off at once for captures and lists, and at the next pass for the
// checklist; retry() opens it anew.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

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

  // Starts the model over a calendar folder `spoil` left unusable, then
  // lets `mend` make it usable: before the health loop's next pass only
  // the captures see it, after it the checklist too.
  void startUnusableThenMend(const std::function<void()>& spoil,
                             const std::function<void()>& mend) {
    spoil();
    make();
    model->start();
    EXPECT_FALSE(shown(Check::reminders));
    EXPECT_FALSE(shown(Check::calendars));
    EXPECT_EQ(answer("todo buy milk"), kNoReminderAccess);
    EXPECT_EQ(answer("todos"), kNoReminderAccess);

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
      });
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
      });
}

// A folder that goes away: captures and lists answer the access error at
// once (never "Nothing here."), the checklist at the next pass; retry()
// makes the data folder's own anew.
TEST_F(AppCalendarFolderTest, AFolderThatGoesAwayTurnsTheChecksOffUntilItIsBack) {
  make();
  model->start();
  ASSERT_TRUE(shown(Check::reminders));
  EXPECT_NE(answer("todo buy milk").find("Todo: Buy milk"), std::string::npos);

  fs::remove_all(folder.calendars());
  EXPECT_EQ(answer("todos"), kNoReminderAccess);
  EXPECT_EQ(answer("today"), kNoReminderAccess);
  EXPECT_EQ(answer("todo buy eggs"), kNoReminderAccess);
  EXPECT_FALSE(fs::exists(folder.calendars()));
  model->healthPass();
  EXPECT_FALSE(shown(Check::reminders));
  EXPECT_FALSE(shown(Check::calendars));

  model->retry();
  EXPECT_TRUE(shown(Check::reminders));
  EXPECT_TRUE(shown(Check::calendars));
  EXPECT_EQ(answer("todos"), "Todos\nNothing here.");
  EXPECT_NE(answer("todo buy eggs").find("Todo: Buy eggs"), std::string::npos);
}

}  // namespace
}  // namespace pavisk::testing
