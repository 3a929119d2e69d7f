// The calendar folder that goes and comes back while the real program runs,
// texted through quenbo-messages: a folder put where a plain file stood gets
// every list of the first start, the program's own folder removed is made
// again, and one the user named is said to be missing, by its name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

namespace fs = std::filesystem;

// The names in `dir`, sorted.
std::vector<std::string> namesInFolder(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The real program on a data folder of its own, headless, listening to the
// self-chat of me@example.com, with replies to captures on.
class CalendarFolderRun {
 public:
  explicit CalendarFolderRun(const fs::path& home, std::vector<std::string> arguments = {})
      : folder_{home / "data"}, phone_(QUENBO_MESSAGES_PROGRAM, folder_) {
    fs::create_directories(folder_.root);
    phone_.init("me@example.com");
    arguments_ = {"--headless", "--handle", "me@example.com"};
    arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
    log_ = home / "quenbo.log";
  }

  const DataFolder& folder() const { return folder_; }
  const Phone& phone() const { return phone_; }
  QuenboProgram& program() { return *program_; }

  // Starts the program and turns capture replies on; false when it did not
  // come up listening.
  bool start() {
    program_ = std::make_unique<QuenboProgram>(folder_.root, log_, arguments_,
                                               std::vector<std::string>{"TZ=America/New_York"});
    if (!eventually([&] {
          return program_->log().find("running; the listener is on") != std::string::npos;
        }))
      return false;
    return !say("replies on").empty();
  }

  // Texts `text` and returns the chat from the program's answer to it on
  // (empty when none came). The same text twice within a few seconds is a
  // repeat, which is not answered: a test texts each text once.
  std::string say(const std::string& text) {
    phone_.send(text);
    ++sent_;
    if (!eventually([&] { return occurrences(phone_.show(), "📓") == sent_; })) {
      ADD_FAILURE() << "no answer to " << text << "\n" << phone_.show() << program_->log();
      return {};
    }
    const std::string chat = phone_.show();
    return chat.substr(chat.rfind("📓"));
  }

 private:
  DataFolder folder_;
  Phone phone_;
  std::vector<std::string> arguments_;
  fs::path log_;
  std::unique_ptr<QuenboProgram> program_;
  int sent_ = 0;
};

// A plain file stands where the program's own calendar folder goes at the
// start; an empty folder is put in its place and a todo texted at once: the
// todo is saved there, and the start's calendar steps run as at a first
// start, whatever came first (the refresh after the todo shows the folder
// usable before the health loop looks): the default calendar, Reminders,
// Todos and Tasks, each made once; a reminder then goes to Reminders.
TEST(QuenboCalendarFolderReturnsTest, AFolderPutWhereAFileStoodGetsEveryListOfTheFirstStart) {
  TempFolder home;
  CalendarFolderRun run(home.path());
  const fs::path calendars = run.folder().calendars();
  writeText(calendars, "not a folder");
  ASSERT_TRUE(run.start()) << run.program().log();
  EXPECT_NE(run.say("todos").find("No access to Reminders"), std::string::npos);

  fs::create_directory(home / "empty");
  swapInPlace(calendars, home / "empty");
  EXPECT_NE(run.say("todo buy eggs").find("Todo: Buy eggs"), std::string::npos)
      << run.phone().show();
  const std::vector<std::string> everyList{"calendar", "reminders", "tasks", "todos"};
  EXPECT_TRUE(eventually([&] { return namesInFolder(calendars / "local") == everyList; }))
      << ::testing::PrintToString(namesInFolder(calendars / "local")) << run.program().log();
  EXPECT_NE(run.say("call mum tomorrow 5pm").find("Reminder: Call mum, Tomorrow 5:00 PM."),
            std::string::npos)
      << run.phone().show();
  EXPECT_EQ(namesInFolder(calendars / "local"), everyList);
  EXPECT_EQ(run.program().terminate(), 0) << run.program().log();
}

// The program's own calendar folder while it runs: a plain file put in its
// place is said to be no folder (not that permissions are missing), and the
// log tells of it in notices only; the folder put back is read again; the
// folder removed is made again, as at the first start: the next todo is
// saved, and the default calendar and every list are there again.
TEST(QuenboCalendarFolderReturnsTest, TheProgramsOwnFolderReplacedOrRemovedWhileItRunsComesBack) {
  TempFolder home;
  CalendarFolderRun run(home.path());
  const fs::path calendars = run.folder().calendars();
  ASSERT_TRUE(run.start()) << run.program().log();
  EXPECT_NE(run.say("todo buy milk").find("Todo: Buy milk"), std::string::npos);

  const std::size_t before = run.program().log().size();
  const fs::path aside = home / "aside";
  writeText(aside, "not a folder");
  swapInPlace(calendars, aside);
  EXPECT_TRUE(eventually([&] {
    return run.program().log().find("cannot be used now", before) != std::string::npos;
  })) << run.program().log().substr(before);
  EXPECT_NE(run.say("today").find("\u26A0\uFE0F No access to Reminders: the calendar folder " +
                                  calendars.string() +
                                  " is not a folder. Put the folder back, then try again."),
            std::string::npos)
      << run.phone().show();
  const std::string logged = run.program().log().substr(before);
  EXPECT_EQ(logged.find("<3>"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("<4>"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("quenbo-calendars.json"), std::string::npos) << logged;
  EXPECT_TRUE(fs::is_regular_file(calendars));

  swapInPlace(calendars, aside);
  EXPECT_NE(run.say("todos").find("Buy milk"), std::string::npos) << run.phone().show();

  fs::remove_all(calendars);
  EXPECT_NE(run.say("todo buy eggs").find("Todo: Buy eggs"), std::string::npos)
      << run.phone().show();
  const std::vector<std::string> everyList{"calendar", "reminders", "tasks", "todos"};
  EXPECT_TRUE(eventually([&] { return namesInFolder(calendars / "local") == everyList; }))
      << ::testing::PrintToString(namesInFolder(calendars / "local")) << run.program().log();
  EXPECT_NE(run.say("e dentist tomorrow 3pm").find("Event: Dentist"), std::string::npos)
      << run.phone().show();
  EXPECT_EQ(run.program().terminate(), 0) << run.program().log();
}

// A calendar folder the user named (--calendars) removed while the program
// runs is never made again: captures and lists say it is missing, by its
// name, rather than to change permissions.
TEST(QuenboCalendarFolderReturnsTest, ANamedFolderRemovedWhileTheProgramRunsIsSaidToBeMissing) {
  TempFolder home;
  const fs::path tree = home.path() / "user" / "calendars";
  fs::create_directories(tree / "home");
  CalendarFolderRun run(home.path(), {"--calendars", tree.string()});
  ASSERT_TRUE(run.start()) << run.program().log();
  EXPECT_NE(run.say("todo buy milk").find("Todo: Buy milk"), std::string::npos);

  fs::remove_all(tree);
  const std::string missing = "\u26A0\uFE0F No access to Reminders: the calendar folder " +
                              tree.string() +
                              " does not exist. Put the folder back, then try again.";
  EXPECT_NE(run.say("todo buy eggs").find(missing), std::string::npos) << run.phone().show();
  EXPECT_NE(run.say("todos").find(missing), std::string::npos) << run.phone().show();
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(run.program().terminate(), 0) << run.program().log();
}

}  // namespace
}  // namespace pavisk::testing
