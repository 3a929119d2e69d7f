// The calendar folder the user names (--calendars FOLDER, QUENBO_CALENDARS):
// the real program over a folder khal and todoman made, texted in through
// quenbo-messages; and a named folder that is missing or is no folder, which
// stops the start before anything is made.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_environment.hpp"
#include "app/launch.hpp"
#include "support/calendar_programs.hpp"
#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

namespace fs = std::filesystem;

TEST(QuenboCalendarFolderTest, TheOptionNamesTheFolderBeforeTheVariable) {
  ::setenv("QUENBO_CALENDARS", "/srv/calendars", 1);
  EXPECT_EQ(chooseCalendarTree(std::nullopt).root, "/srv/calendars");
  EXPECT_EQ(chooseCalendarTree(std::nullopt).namedBy, "QUENBO_CALENDARS");
  const CalendarTree option = chooseCalendarTree(fs::path("cal"));
  EXPECT_EQ(option.root, fs::current_path() / "cal");
  EXPECT_EQ(option.namedBy, "--calendars");
  ::unsetenv("QUENBO_CALENDARS");
  const CalendarTree own = chooseCalendarTree(std::nullopt);
  EXPECT_FALSE(own.named());
  EXPECT_EQ(calendarTreeProblem(own), "");
}

TEST(QuenboCalendarFolderTest, ANamedFolderThatIsMissingOrNoFolderStopsTheStartAndNothingIsMade) {
  TempFolder home;
  TempFolder elsewhere;
  const fs::path log = elsewhere / "quenbo.log";
  const fs::path missing = elsewhere / "calendars";
  const fs::path file = elsewhere / "calendars.txt";
  writeText(file, "not a folder");
  struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string said;
  };
  const StartCase cases[] = {
      {"named by the option",
       {"--headless", "--calendars", missing.string()},
       {},
       "quenbo: The calendar folder " + missing.string() +
           " (named by --calendars) does not exist. Name the folder your calendars are in, or "
           "make it first.\n"},
      {"named by the variable",
       {"--headless"},
       {"QUENBO_CALENDARS=" + missing.string()},
       "quenbo: The calendar folder " + missing.string() +
           " (named by QUENBO_CALENDARS) does not exist. Name the folder your calendars are in, "
           "or make it first.\n"},
      {"a file",
       {"--headless", "--calendars", file.string()},
       {},
       "quenbo: The calendar folder " + file.string() +
           " (named by --calendars) is not a folder. Name the folder your calendars are in.\n"},
      {"the status report",
       {"--ek-status", (elsewhere / "report.txt").string(), "--calendars", missing.string()},
       {},
       "quenbo: The calendar folder " + missing.string() +
           " (named by --calendars) does not exist. Name the folder your calendars are in, or "
           "make it first.\n"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    QuenboProgram program(home.path() / "data", log, c.arguments, c.environment);
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(program.log(), c.said);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(home.path() / "data"));
    EXPECT_FALSE(fs::exists(elsewhere / "report.txt"));
  }
}

// The folder khal and todoman use, with their configurations naming the
// default calendar and list: what is texted in lands there, the programs
// list it, and the status report and the program's own files stay out of it.
TEST(QuenboCalendarFolderTest, TheRealProgramSavesIntoTheFolderKhalAndTodomanUse) {
  TempFolder home;
  const DataFolder folder{home.path() / "data"};
  fs::create_directories(folder.root);
  CalendarPrograms programs(home.path() / "user");
  ASSERT_EQ(programs.missing(), "");
  const fs::path tree = home.path() / "user" / "calendars";
  for (const char* name : {"personal", "work", "chores", "errands"})
    fs::create_directories(tree / name);
  programs.configureCalendars({{"personal", tree / "personal"}, {"work", tree / "work"}}, "work");
  programs.configureTodos((tree / "*").string(), "errands");
  programs.run(programs.todo(), {"new", "-l", "chores", "Sweep the stairs"});
  programs.run(programs.todo(), {"new", "-l", "errands", "Return the library books"});

  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const std::vector<std::string> environment = {
      "XDG_CONFIG_HOME=" + programs.configFolder().string(), "TZ=America/New_York"};
  QuenboProgram program(folder.root, home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com", "--calendars", tree.string()},
                        environment);
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();
  const std::string marker = "📓";
  phone.send("replies on");
  phone.send("e dentist tomorrow 3pm");
  phone.send("call mum tomorrow 5pm");
  phone.send("t buy oat milk");
  ASSERT_TRUE(
      eventually([&] { return occurrences(phone.show(), marker) == 4; }, std::chrono::seconds(90)))
      << phone.show() << program.log();
  const std::string chat = phone.show();
  EXPECT_NE(chat.find("Event: Dentist"), std::string::npos) << chat;
  EXPECT_EQ(chat.find("No access"), std::string::npos) << chat;

  EXPECT_NE(programs.eventsByCalendar("today", "3d").find("work|Dentist"), std::string::npos);
  const nlohmann::json todos = programs.todos();
  const nlohmann::json* call = CalendarPrograms::bySummary(todos, "Call mum");
  ASSERT_NE(call, nullptr) << todos.dump();
  EXPECT_EQ(call->value("list", ""), "errands");
  const nlohmann::json* milk = CalendarPrograms::bySummary(todos, "Buy oat milk");
  ASSERT_NE(milk, nullptr) << todos.dump();
  EXPECT_EQ(milk->value("list", ""), "Todos");
  EXPECT_EQ(program.terminate(), 0) << program.log();

  // Nothing of the program's own went into the folder but the new lists and
  // its hidden settings, and no calendar folder was made in the data folder.
  std::vector<std::string> roots;
  for (const auto& entry : fs::directory_iterator(tree))
    roots.push_back(entry.path().filename().string());
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(roots, (std::vector<std::string>{".quenbo-calendars.json", "chores", "errands",
                                             "personal", "tasks", "todos", "work"}));
  EXPECT_FALSE(fs::exists(folder.calendars()));

  QuenboProgram report(
      folder.root, home / "quenbo.log",
      {"--ek-status", (home / "report.txt").string(), "--calendars", tree.string()}, environment);
  EXPECT_EQ(report.wait(), 0);
  const std::string text = readText(home / "report.txt");
  EXPECT_NE(text.find("\"errands\""), std::string::npos) << text;
  EXPECT_NE(text.find("\ndefault    errands\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace pavisk::testing
