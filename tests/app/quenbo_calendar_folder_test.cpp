// The calendar folder the user names (--calendars FOLDER, QUENBO_CALENDARS):
// the real program over a folder khal and todoman made, texted in through
// quenbo-messages; and a named folder that is missing or is no folder, which
// stops the start before anything is made.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_environment.hpp"
#include "app/data_folder_lock.hpp"
#include "app/launch.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

namespace fs = std::filesystem;

// Starts the real program over the calendar folder `tree` with the
// calendar and todo programs' configurations, listening to the self-chat
// of me@example.com (made in `folder`); null, with a failure added, when it
// does not come up listening.
std::unique_ptr<QuenboProgram> startTheProgramOverTree(const DataFolder& folder,
                                                       const CalendarPrograms& programs,
                                                       const fs::path& tree, const fs::path& log) {
  Phone(QUENBO_MESSAGES_PROGRAM, folder).init("me@example.com");
  auto program = std::make_unique<QuenboProgram>(
      folder.root, log,
      std::vector<std::string>{"--headless", "--handle", "me@example.com", "--calendars",
                               tree.string()},
      std::vector<std::string>{"XDG_CONFIG_HOME=" + programs.configFolder().string(),
                               "TZ=America/New_York"});
  if (!eventually([&] {
        return program->log().find("running; the listener is on") != std::string::npos;
      })) {
    ADD_FAILURE() << program->log();
    return nullptr;
  }
  return program;
}

// Starts the real program as startTheProgramOverTree does, texts it
// "replies on" and `messages` through quenbo-messages, and returns the chat
// once each is answered; the program has ended by then.
std::string textTheProgramOverTree(const DataFolder& folder, const CalendarPrograms& programs,
                                   const fs::path& tree, const fs::path& log,
                                   const std::vector<std::string>& messages) {
  const std::unique_ptr<QuenboProgram> program =
      startTheProgramOverTree(folder, programs, tree, log);
  if (!program)
    return {};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.send("replies on");
  for (const std::string& message : messages)
    phone.send(message);
  const std::string marker = "📓";
  const auto answered = static_cast<int>(messages.size()) + 1;
  EXPECT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == answered; },
                         std::chrono::seconds(90)))
      << phone.show() << program->log();
  const std::string chat = phone.show();
  EXPECT_EQ(program->terminate(), 0) << program->log();
  return chat;
}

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

// A named folder that is missing, no folder, or one calendar (it holds .ics
// files, a displayname or a color itself, where the program would make its
// lists inside the user's calendar): the start is refused before anything
// is made, the last naming the folder it is in; the status report alike.
TEST(QuenboCalendarFolderTest, ANamedFolderThatIsMissingNoFolderOrOneCalendarStopsTheStart) {
  TempFolder home;
  TempFolder elsewhere;
  const fs::path log = elsewhere / "quenbo.log";
  const fs::path missing = elsewhere / "calendars";
  const fs::path file = elsewhere / "calendars.txt";
  writeText(file, "not a folder");
  const fs::path tree = elsewhere / "user-calendars";
  const fs::path collection = tree / "home";
  fs::create_directories(collection);
  writeText(collection / "displayname", "Home\n");
  writeText(collection / "color", "#ff0000\n");
  writeText(collection / "a.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
            "DTSTAMP:20250301T100000Z\r\nSUMMARY:Dentist\r\nDTSTART:20250310T140000Z\r\n"
            "DTEND:20250310T150000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(tree))
      names.push_back(fs::relative(entry.path(), tree).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // One calendar with an empty plain folder in it (an archive): its own
  // items show what it is.
  const fs::path work = tree / "work";
  fs::create_directories(work / "archive");
  for (const char* uid : {"standup", "review"})
    writeText(work / (std::string(uid) + ".ics"),
              calendarWith("BEGIN:VEVENT\r\nUID:" + std::string(uid) +
                           "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Standup\r\n"
                           "DTSTART:20250310T140000Z\r\nDTEND:20250310T150000Z\r\nEND:VEVENT\r\n"));
  const std::vector<std::string> before = listing();
  const auto oneCalendarAt = [&](const fs::path& calendar, const std::string& by,
                                 const std::string& naming) {
    return "quenbo: The calendar folder " + calendar.string() + " (named by " + by +
           ") is a single calendar: it holds its events or todos (.ics files) itself. Name the "
           "folder your calendars are in, such as the one that holds it: " +
           naming + "\n";
  };
  const auto oneCalendar = [&](const std::string& by, const std::string& naming) {
    return oneCalendarAt(collection, by, naming);
  };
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
      {"one calendar named by the option",
       {"--headless", "--calendars", collection.string()},
       {},
       oneCalendar("--calendars", "--calendars " + tree.string())},
      {"one calendar named by the variable",
       {"--headless"},
       {"QUENBO_CALENDARS=" + collection.string()},
       oneCalendar("QUENBO_CALENDARS", "QUENBO_CALENDARS=" + tree.string())},
      {"the status report on one calendar",
       {"--ek-status", (elsewhere / "report.txt").string(), "--calendars", collection.string()},
       {},
       oneCalendar("--calendars", "--calendars " + tree.string())},
      {"one calendar with an empty folder in it",
       {"--headless", "--calendars", work.string()},
       {},
       oneCalendarAt(work, "--calendars", "--calendars " + tree.string())},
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
    EXPECT_EQ(listing(), before);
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

  const std::string chat = textTheProgramOverTree(
      folder, programs, tree, home / "quenbo.log",
      {"e dentist tomorrow 3pm", "call mum tomorrow 5pm", "t buy oat milk"});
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

  // Nothing of the program's own went into the folder but the new lists and
  // its hidden settings, and no calendar folder was made in the data folder.
  std::vector<std::string> roots;
  for (const auto& entry : fs::directory_iterator(tree))
    roots.push_back(entry.path().filename().string());
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(roots, (std::vector<std::string>{".quenbo-calendars.json", "chores", "errands",
                                             "personal", "tasks", "todos", "work"}));
  EXPECT_FALSE(fs::exists(folder.calendars()));

  QuenboProgram report(folder.root, home / "quenbo.log",
                       {"--ek-status", (home / "report.txt").string(), "--calendars", tree.string()},
                       {"XDG_CONFIG_HOME=" + programs.configFolder().string()});
  EXPECT_EQ(report.wait(), 0);
  const std::string text = readText(home / "report.txt");
  EXPECT_NE(text.find("\"errands\""), std::string::npos) << text;
  EXPECT_NE(text.find(" default=errands sources="), std::string::npos) << text;
}

// A calendar khal's own configuration marks "readonly = True" (a holiday
// subscription) and a default calendar or list whose folder is 0555 are
// never where new events and reminders go: the next writable ones take
// them, and nothing is written into the others.
TEST(QuenboCalendarFolderTest, ReadOnlyCalendarsAreNeverChosenForNewEventsAndReminders) {
  TempFolder home;
  const DataFolder folder{home.path() / "data"};
  fs::create_directories(folder.root);
  CalendarPrograms programs(home.path() / "user");
  ASSERT_EQ(programs.missing(), "");
  const fs::path tree = home.path() / "user" / "calendars";
  for (const char* name : {"holidays", "personal", "work", "chores", "errands"})
    fs::create_directories(tree / name);
  writeText(tree / "holidays" / "displayname", "Holidays\n");
  programs.configureCalendars(
      {{"holidays", tree / "holidays"}, {"personal", tree / "personal"}, {"work", tree / "work"}},
      "personal", {"holidays"});
  programs.configureTodos((tree / "*").string(), "chores");
  programs.run(programs.todo(), {"new", "-l", "chores", "Sweep the stairs"});
  programs.run(programs.todo(), {"new", "-l", "errands", "Return the library books"});
  // khal itself writes nothing into a calendar it reads as read-only: the
  // subscription's file is as a sync left it.
  writeText(tree / "holidays" / "new-year.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\n"
            "UID:new-year\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:New Year's Day\r\n"
            "DTSTART;VALUE=DATE:20300101\r\nDTEND;VALUE=DATE:20300102\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
  // What a user may not write: 0555 (the program passes them over also
  // when it runs as root, who could).
  struct ReadOnlyFolders {
    std::vector<fs::path> folders;
    ~ReadOnlyFolders() {
      for (const fs::path& f : folders)
        fs::permissions(f, fs::perms(0755));
    }
  } readOnly{{tree / "personal", tree / "chores"}};
  for (const fs::path& f : readOnly.folders)
    fs::permissions(f, fs::perms(0555));
  const auto listing = [](const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto holidaysBefore = listing(tree / "holidays");
  const auto personalBefore = listing(tree / "personal");
  const auto choresBefore = listing(tree / "chores");

  const std::string chat =
      textTheProgramOverTree(folder, programs, tree, home / "quenbo.log",
                             {"e meeting tomorrow 3pm", "call mum tomorrow 5pm"});
  EXPECT_NE(chat.find("Event: Meeting"), std::string::npos) << chat;
  EXPECT_EQ(chat.find("Could not save"), std::string::npos) << chat;
  EXPECT_EQ(chat.find("No access"), std::string::npos) << chat;

  const std::string events = programs.eventsByCalendar("today", "3d");
  EXPECT_NE(events.find("work|Meeting"), std::string::npos) << events << chat;
  const nlohmann::json todos = programs.todos();
  const nlohmann::json* call = CalendarPrograms::bySummary(todos, "Call mum");
  ASSERT_NE(call, nullptr) << todos.dump();
  EXPECT_EQ(call->value("list", ""), "errands");
  EXPECT_EQ(listing(tree / "holidays"), holidaysBefore);
  EXPECT_EQ(listing(tree / "personal"), personalBefore);
  EXPECT_EQ(listing(tree / "chores"), choresBefore);
}

// A folder of calendars with an item file beside them, as an export left at
// its top: the start and the status report take the folder for what it is
// (it holds calendars, also when they are all empty yet), and pass the file
// over, once, with a notice naming it; nothing of it is read, and it is left
// as it was.
TEST(QuenboCalendarFolderTest, AnItemFileBesideTheCalendarsIsPassedOverNotTakenForOneCalendar) {
  struct TreeCase {
    const char* name;
    bool calendarsHoldItems;
  };
  for (const TreeCase& c : {TreeCase{"calendars with items", true},
                            TreeCase{"empty calendars", false}}) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    const DataFolder folder{home.path() / "data"};
    fs::create_directories(folder.root);
    const CalendarPrograms programs(home.path() / "user");
    const fs::path tree = home.path() / "user" / "cals";
    for (const char* name : {"home", "work", "chores"})
      fs::create_directories(tree / name);
    if (c.calendarsHoldItems) {
      writeText(tree / "home" / "dentist.ics",
                calendarWith("BEGIN:VEVENT\r\nUID:dentist\r\nDTSTAMP:20250301T100000Z\r\n"
                             "SUMMARY:Dentist\r\nDTSTART:20250310T140000Z\r\n"
                             "DTEND:20250310T150000Z\r\nEND:VEVENT\r\n"));
      writeText(tree / "chores" / "sweep.ics",
                calendarWith("BEGIN:VTODO\r\nUID:sweep\r\nDTSTAMP:20250301T100000Z\r\n"
                             "SUMMARY:Sweep the stairs\r\nEND:VTODO\r\n"));
    }
    const std::string exported =
        calendarWith("BEGIN:VTODO\r\nUID:old-errand\r\nDTSTAMP:20250301T100000Z\r\n"
                     "SUMMARY:Old errand\r\nEND:VTODO\r\n");
    writeText(tree / "old-export.ics", exported);
    const std::string passedOver =
        "The calendar file " + (tree / "old-export.ics").string() + " is passed over";

    const fs::path reportLog = home / "report.log";
    QuenboProgram report(
        folder.root, reportLog,
        {"--ek-status", (home / "report.txt").string(), "--calendars", tree.string()},
        {"TZ=America/New_York"});
    EXPECT_EQ(report.wait(), 0) << report.log();
    const std::string text = readText(home / "report.txt");
    if (c.calendarsHoldItems) {
      EXPECT_NE(text.find("- Sweep the stairs | list=chores"), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("Old errand"), std::string::npos) << text;
    EXPECT_EQ(occurrences(report.log(), passedOver), 1) << report.log();
    EXPECT_EQ(occurrences(report.log(), "<5>[calendar] " + passedOver), 1) << report.log();

    const fs::path log = home / "quenbo.log";
    const std::string chat = textTheProgramOverTree(folder, programs, tree, log,
                                                    {"e lunch tomorrow 1pm", "t buy oat milk"});
    EXPECT_NE(chat.find("Event: Lunch"), std::string::npos) << chat;
    EXPECT_NE(chat.find("Todo: Buy oat milk"), std::string::npos) << chat;
    EXPECT_EQ(occurrences(readText(log), passedOver), 1) << readText(log);
    EXPECT_EQ(readText(tree / "old-export.ics"), exported);
    // The program's lists are calendars of the folder, beside the user's.
    EXPECT_TRUE(fs::is_directory(tree / "todos"));
    EXPECT_TRUE(fs::is_directory(tree / "tasks"));
  }
}

// A folder of accounts as a sync of two levels leaves it
// (acc/<account>/<calendar>), with an item file beside the calendars of
// the account and the server's Tasks and Todos lists still empty: the
// program reads the account's calendars, takes the empty lists for its own
// rather than making a second Tasks and Todos, passes the file over once,
// and makes nothing at the top of the folder but its settings; khal and
// todoman, reading acc/*/*, see what was texted.
TEST(QuenboCalendarFolderTest, ATreeOfAccountsIsReadAsOneWithItsEmptyListsTaken) {
  TempFolder home;
  const DataFolder folder{home.path() / "data"};
  fs::create_directories(folder.root);
  CalendarPrograms programs(home.path() / "user");
  ASSERT_EQ(programs.missing(), "");
  const fs::path tree = home.path() / "user" / "acc";
  const fs::path account = tree / "acct1";
  for (const char* name : {"home", "chores", "tasks", "todos"})
    fs::create_directories(account / name);
  writeText(account / "tasks" / "displayname", "Tasks\n");
  writeText(account / "todos" / "displayname", "Todos\n");
  writeText(account / "home" / "dentist.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:dentist\r\nDTSTAMP:20250301T100000Z\r\n"
                         "SUMMARY:Dentist\r\nDTSTART:20250310T140000Z\r\n"
                         "DTEND:20250310T150000Z\r\nEND:VEVENT\r\n"));
  writeText(account / "chores" / "sweep.ics",
            calendarWith("BEGIN:VTODO\r\nUID:sweep\r\nDTSTAMP:20250301T100000Z\r\n"
                         "SUMMARY:Sweep the stairs\r\nEND:VTODO\r\n"));
  const std::string stray = calendarWith(
      "BEGIN:VTODO\r\nUID:old-errand\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Old errand\r\n"
      "END:VTODO\r\n");
  writeText(account / "mid.ics", stray);
  programs.configureCalendars({{"home", account / "home"}}, "home");
  programs.configureTodos((tree / "*" / "*").string(), "chores");
  const auto names = [](const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };

  const fs::path log = home / "quenbo.log";
  const std::string chat = textTheProgramOverTree(
      folder, programs, tree, log, {"e lunch tomorrow 1pm", "t buy oat milk", "todos"});
  EXPECT_NE(chat.find("Event: Lunch"), std::string::npos) << chat;
  EXPECT_NE(chat.find("Todo: Buy oat milk"), std::string::npos) << chat;
  EXPECT_NE(chat.find("Sweep the stairs"), std::string::npos) << chat;
  EXPECT_EQ(chat.find("Old errand"), std::string::npos) << chat;
  EXPECT_EQ(occurrences(readText(log),
                        "The calendar file " + (account / "mid.ics").string() + " is passed over"),
            1)
      << readText(log);

  EXPECT_EQ(names(tree), (std::vector<std::string>{"acct1", "quenbo-calendars.json"}));
  EXPECT_EQ(names(account),
            (std::vector<std::string>{"chores", "home", "mid.ics", "tasks", "todos"}));
  EXPECT_EQ(names(account / "tasks"), std::vector<std::string>{"displayname"});
  EXPECT_EQ(readText(account / "mid.ics"), stray);
  EXPECT_NE(programs.eventsByCalendar("today", "3d").find("home|Lunch"), std::string::npos);
  const nlohmann::json todos = programs.todos();
  const nlohmann::json* milk = CalendarPrograms::bySummary(todos, "Buy oat milk");
  ASSERT_NE(milk, nullptr) << todos.dump();
  EXPECT_EQ(milk->value("list", ""), "Todos");
}

// The list new reminders go to (todoman's default_list) made read-only
// after the program set its lists up: a reminder goes to a list that takes
// reminders, here a Reminders list the program makes, never to its own
// Tasks or Todos list, where it would read back as a task or a todo.
TEST(QuenboCalendarFolderTest, AReminderNeverFallsBackToTheTaskOrTodoList) {
  TempFolder home;
  const DataFolder folder{home.path() / "data"};
  fs::create_directories(folder.root);
  CalendarPrograms programs(home.path() / "user");
  ASSERT_EQ(programs.missing(), "");
  const fs::path tree = home.path() / "user" / "calendars";
  for (const char* name : {"errands", "home"})
    fs::create_directories(tree / name);
  programs.configureCalendars({{"home", tree / "home"}}, "home");
  programs.configureTodos((tree / "*").string(), "errands");
  programs.run(programs.todo(), {"new", "-l", "errands", "Return the library books"});
  writeText(tree / "home" / "dentist.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:dentist\r\nDTSTAMP:20250301T100000Z\r\n"
                         "SUMMARY:Dentist\r\nDTSTART:20250310T140000Z\r\n"
                         "DTEND:20250310T150000Z\r\nEND:VEVENT\r\n"));

  const std::unique_ptr<QuenboProgram> program =
      startTheProgramOverTree(folder, programs, tree, home / "quenbo.log");
  ASSERT_TRUE(program);
  ASSERT_TRUE(fs::is_directory(tree / "tasks")) << program->log();
  struct WritableAgain {
    fs::path folder;
    ~WritableAgain() { fs::permissions(folder, fs::perms(0755)); }
  } errands{tree / "errands"};
  fs::permissions(errands.folder, fs::perms(0555));

  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.send("replies on");
  phone.send("call mum tomorrow 5pm");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 2; }))
      << phone.show() << program->log();
  const std::string chat = phone.show();
  EXPECT_NE(chat.find("\u23F0 Reminder: Call mum, Tomorrow 5:00 PM."), std::string::npos) << chat;
  EXPECT_TRUE(fs::is_directory(tree / "reminders")) << program->log();

  const Json server = Json::parse(readText(folder.root / "server.json"));
  HttpCall items;
  items.target = "/api/items";
  items.headers = {"Authorization: Bearer " + server.at("token").get<std::string>()};
  const HttpResult answer = httpRequest(server.at("port").get<std::uint16_t>(), items);
  ASSERT_EQ(answer.status, 200) << answer.body << answer.error;
  const Json listed = Json::parse(answer.body);
  const Json& rows = listed.is_array() ? listed : listed.at("items");
  std::string kind;
  std::string list;
  for (const Json& row : rows) {
    if (row.value("title", "") == "Call mum") {
      kind = row.value("kind", "");
      list = row.value("list", "");
    }
  }
  EXPECT_EQ(kind, "reminder") << answer.body;
  EXPECT_EQ(list, "Reminders") << answer.body;
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

// Every file and folder below `root` with what tells a change: its kind,
// size, modification time and mode (a folder's time moves when anything is
// made or removed in it, a temporary file too).
std::map<std::string, std::string> filesWithTheirTimes(const fs::path& root) {
  std::map<std::string, std::string> state;
  if (!fs::exists(root))
    return state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    state[fs::relative(entry.path(), root).string()] =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  state["."] = std::to_string(fs::last_write_time(root).time_since_epoch().count());
  return state;
}

// The status report reads and writes nothing but its own file: no folder,
// no settings, no list, no index in the calendar folder or the data folder,
// whether the program runs (its lock held) or not; an empty folder gets no
// calendar, and the data folder's own that is not made yet is not made.
TEST(QuenboCalendarFolderTest, TheStatusReportWritesNothingAndRunsBesideTheProgram) {
  TempFolder home;
  TempFolder out;
  const DataFolder folder{home.path() / "data"};
  const fs::path tree = home.path() / "user" / "calendars";
  fs::create_directories(tree / "errands");
  fs::create_directories(tree / "personal");
  fs::create_directories(tree / "empty");
  writeText(tree / "errands" / "displayname", "Errands\n");
  const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n";
  writeText(tree / "errands" / "post.ics",
            head +
                "BEGIN:VTODO\r\nUID:post\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Post office\r\n"
                "DUE:20260105T090000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  writeText(tree / "errands" / "nameless.ics",
            head +
                "BEGIN:VTODO\r\nUID:nameless\r\nDTSTAMP:20250301T100000Z\r\nEND:VTODO\r\n"
                "END:VCALENDAR\r\n");
  writeText(tree / "personal" / "a.ics",
            head +
                "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Dentist\r\n"
                "DTSTART:20250310T140000Z\r\nDTEND:20250310T150000Z\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
  // A data folder as a run over its own calendar folder leaves it: the
  // index of that folder, not of the one the report is asked about.
  fs::create_directories(folder.root);
  {
    VdirCalendarStoreOptions options = folderStoreOptions(folder.calendars());
    options.indexFile = folder.root / "calendars.index";
    VdirCalendarStore own(options);
  }
  ASSERT_TRUE(fs::exists(folder.root / "calendars.index"));
  // The lock a running program holds on the data folder.
  std::unique_ptr<DataFolderLock> lock = DataFolderLock::acquire(folder.root).lock;
  ASSERT_TRUE(lock);
  const auto treeBefore = filesWithTheirTimes(tree);
  const auto dataBefore = filesWithTheirTimes(folder.root);

  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "while the program runs" : "alone");
    if (!running)
      lock.reset();
    const fs::path report = out / (running ? "running.txt" : "alone.txt");
    QuenboProgram program(folder.root, out / "quenbo.log",
                          {"--ek-status", report.string(), "--calendars", tree.string()},
                          {"TZ=America/New_York"});
    EXPECT_EQ(program.wait(), 0) << program.log();
    EXPECT_EQ(filesWithTheirTimes(tree), treeBefore);
    EXPECT_EQ(filesWithTheirTimes(folder.root), dataBefore);
    // The header, then the reminders in the store's order.
    std::vector<std::string> lines;
    std::istringstream text(readText(report));
    for (std::string line; std::getline(text, line);)
      lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << readText(report);
    EXPECT_EQ(lines[0],
              "reminders=3 events=3 lists=[\"Errands\"] default=Errands sources=[\"calendars:0\"]");
    std::sort(lines.begin() + 1, lines.end());
    EXPECT_EQ(lines[1], "-  | list=Errands | source=calendars | done=false | due=none");
    EXPECT_EQ(lines[2],
              "- Post office | list=Errands | source=calendars | done=false | "
              "due=2026-01-05 09:00:00 +0000");
  }

  // An empty folder: no calendar is made in it.
  const fs::path empty = home.path() / "user" / "nothing-yet";
  fs::create_directories(empty);
  QuenboProgram onEmpty(
      folder.root, out / "quenbo.log",
      {"--ek-status", (out / "empty.txt").string(), "--calendars", empty.string()});
  EXPECT_EQ(onEmpty.wait(), 0);
  EXPECT_TRUE(fs::is_empty(empty));
  EXPECT_EQ(readText(out / "empty.txt"),
            "reminders=3 events=3 lists=[] default=nil sources=[\"nothing-yet:0\"]\n");
  EXPECT_EQ(filesWithTheirTimes(folder.root), dataBefore);
}

}  // namespace
}  // namespace pavisk::testing
