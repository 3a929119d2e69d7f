// A newcomer's first hour with the real program: quenbo started headless on
// a fresh data folder, quenbo-messages playing the phone. The dashboard's
// address where no browser opens, a Messages database made after the start,
// the private data folder, the pause of the reply rate limiter, and the
// pages of the links texted.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/messages/child_process.hpp"
#include "support/dashboard_command_line.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/local_http_server.hpp"
#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// The permission bits of the file or folder itself (a link is not followed).
unsigned permissionsOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return 07777;
  return info.st_mode & 07777;
}

// The dashboard's address with its key, as server.json names it.
std::string dashboardAddressOf(const std::filesystem::path& home) {
  const Json server = Json::parse(readText(home / "server.json"));
  return "http://127.0.0.1:" + std::to_string(server.at("port").get<int>()) +
         "/#/today?t=" + server.at("token").get<std::string>();
}

// `quenbo --dashboard-url` on the data folder.
ProcessResult askForTheDashboardAddress(const std::filesystem::path& home) {
  return runProcess("/usr/bin/env",
                    {"env", "QUENBO_HOME=" + home.string(), QUENBO_PROGRAM, "--dashboard-url"}, 60);
}

std::string systemPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

// Every file and folder of the data folder that others may read, write or
// enter, with its permissions.
std::vector<std::string> openToOthers(const std::filesystem::path& folder) {
  std::vector<std::string> open;
  if (permissionsOf(folder) != 0700)
    open.push_back(folder.string());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const unsigned mode = permissionsOf(entry.path());
    const unsigned wanted = entry.is_directory() ? 0700u : 0600u;
    if (mode != wanted) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%o", mode);
      open.push_back(entry.path().string() + " " + octal);
    }
  }
  return open;
}

// "dash" answers with the address where nothing could show it: a display
// whose opener fails (as xdg-open does without a browser), and no display at
// all; where the opener works, the page opens there. --dashboard-url prints
// the same address while the program runs, and says when none runs.
TEST(QuenboFirstUseTest, DashGivesTheAddressWhereNothingCouldOpenItAndTheCommandPrintsIt) {
  TempFolder home;
  TempFolder tools;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto opener = tools / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\n"
                        << "echo \"$1\" >> '" << (tools / "opened").string() << "'\n"
                        << "if [ -e '" << (tools / "fail").string() << "' ]; then\n"
                        << "  echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3\n"
                        << "fi\n";
  ::chmod(opener.c_str(), 0755);
  std::ofstream(tools / "fail") << "1";

  const ProcessResult none = askForTheDashboardAddress(home.path());
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_NE(none.errorOutput.find("Quenbo is not running for " + home.path().string()),
            std::string::npos)
      << none.errorOutput;

  auto program = std::make_unique<QuenboProgram>(
      home.path(), tools / "quenbo.log",
      std::vector<std::string>{"--headless", "--handle", "me@example.com"},
      std::vector<std::string>{"DISPLAY=:99",
                               "PATH=" + tools.path().string() + ":" + systemPath()});
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is on") != std::string::npos;
  })) << program->log();
  const std::string address = dashboardAddressOf(home.path());

  const ProcessResult printed = askForTheDashboardAddress(home.path());
  EXPECT_EQ(printed.exitStatus, 0) << printed.errorOutput;
  EXPECT_EQ(printed.output, address + "\n");

  phone.send("dash");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; })) << program->log();
  EXPECT_NE(phone.show().find("💻 Nothing on this computer could open the dashboard. Open " +
                              address + " in a browser here."),
            std::string::npos)
      << phone.show();
  EXPECT_EQ(readText(tools / "opened"), address + "\n") << "the opener was tried";

  std::filesystem::remove(tools / "fail");
  phone.send("dash links");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 2; })) << program->log();
  EXPECT_NE(phone.show().find("💻 Dashboard opened on this computer."), std::string::npos)
      << phone.show();
  EXPECT_EQ(occurrences(phone.show(), "?t="), 1) << "the key is given only where it is needed";
  EXPECT_EQ(program->terminate(), 0) << program->log();

  // Without a display nothing is tried: the address is the answer.
  program = std::make_unique<QuenboProgram>(
      home.path(), tools / "quenbo.log", std::vector<std::string>{"--headless"},
      std::vector<std::string>{"PATH=" + tools.path().string() + ":" + systemPath()});
  ASSERT_TRUE(eventually([&] {
    return occurrences(program->log(), "running; the listener is on") == 2;
  })) << program->log();
  const std::string restarted = dashboardAddressOf(home.path());
  EXPECT_NE(restarted, address) << "a new key at every start";
  EXPECT_EQ(askForTheDashboardAddress(home.path()).output, restarted + "\n");
  phone.send("dash");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 3; })) << program->log();
  EXPECT_NE(phone.show().find("Open " + restarted + " in a browser here."), std::string::npos)
      << phone.show();
  EXPECT_EQ(occurrences(readText(tools / "opened"), "http"), 2);
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

// Started before there is a Messages database, the program says what to
// run (no button to click here) and starts listening once the database is
// made; what was texted meanwhile is answered. Everything in the data
// folder is the user's alone, and a folder an older release left open is
// closed at the next start, with one line in the log.
TEST(QuenboFirstUseTest, ADatabaseMadeAfterTheStartIsPickedUpAndTheDataFolderIsPrivate) {
  TempFolder home;
  TempFolder logs;
  const DataFolder folder{home.path()};
  ::chmod(home.path().c_str(), 0755);
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  const auto log = logs / "quenbo.log";

  auto program = std::make_unique<QuenboProgram>(
      home.path(), log, std::vector<std::string>{"--headless", "--handle", "me@example.com"});
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is off") != std::string::npos;
  })) << program->log();
  const std::string started = program->log();
  EXPECT_NE(started.find("<5>[app] not ready: can't read messages (chat.db): There's no Messages "
                         "database at " +
                         folder.chatDB().string() +
                         " yet. Run quenbo-messages init me@example.com; Quenbo starts listening "
                         "once it is there."),
            std::string::npos)
      << started;
  // What a first start meets is no failure.
  EXPECT_EQ(started.find("<3>"), std::string::npos) << started;
  EXPECT_EQ(started.find("Retry"), std::string::npos) << started;
  EXPECT_EQ(occurrences(started, "made the data folder " + home.path().string() +
                                     " private: 1 file or folder was open to other users"),
            1)
      << started;

  // The database is made and texted at once, before or after the listener
  // finds it: both messages are handled.
  phone.init("me@example.com");
  phone.send("todo: buy milk");
  phone.send("todos");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; }))
      << phone.show() << program->log();
  EXPECT_NE(phone.show().find("Buy milk"), std::string::npos) << phone.show();
  EXPECT_EQ(occurrences(program->log(), "the listener is on now"), 1) << program->log();
  EXPECT_EQ(program->terminate(), 0) << program->log();

  // Made by the program and the stand-in alike: folders 0700, files 0600.
  EXPECT_EQ(openToOthers(home.path()), std::vector<std::string>{});
  bool filed = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars()))
    filed = filed || entry.path().extension() == ".ics";
  EXPECT_TRUE(filed);
  for (const char* name : {"pavisk.sqlite", "calendars.index", "server.json", "Messages/chat.db"})
    EXPECT_TRUE(std::filesystem::exists(home / name)) << name;

  // An older release left some of it open: the next start closes it.
  ::chmod(home.path().c_str(), 0755);
  ::chmod(folder.appDatabase().c_str(), 0644);
  ::chmod(folder.chatDB().parent_path().c_str(), 0755);
  ::chmod(folder.chatDB().c_str(), 0664);
  program =
      std::make_unique<QuenboProgram>(home.path(), log, std::vector<std::string>{"--headless"});
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is on") != std::string::npos;
  })) << program->log();
  EXPECT_EQ(occurrences(program->log(), "private: 4 files and folders were open to other users"), 1)
      << program->log();
  EXPECT_EQ(openToOthers(home.path()), std::vector<std::string>{});
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

// A newcomer's shell: the build folder is not on its PATH.
const std::string kNewcomersPath = "/usr/local/bin:/usr/bin:/bin";

// Started headless without a handle and before there is a Messages
// database, from a shell whose PATH lacks the build folder: the start's log
// names the data folder, the calendar folder and the dashboard's address
// (its key only through --dashboard-url), once; it logs no error, and the
// chat.db note it shows names --handle and the stand-in as that shell runs
// it. Once the database is made with that very command, the log says the
// handle is what is missing (not the self-chat, which is there), as
// "status" does; a start with --handle, as the note says, answers in the
// chat, and so does the next start without one: the handle is stored, and
// each start's log names the handle it listens for.
TEST(QuenboFirstUseTest, StartedWithoutAHandleItSaysToStartWithOneInTheLogAndInStatus) {
  const std::filesystem::path build = std::filesystem::path(QUENBO_PROGRAM).parent_path();
  std::istringstream folders(kNewcomersPath);
  for (std::string entry; std::getline(folders, entry, ':');) {
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(entry) / "quenbo-messages"))
        << "a quenbo-messages in " << entry << " would hide what this shows";
  }
  TempFolder home;
  TempFolder logs;
  const DataFolder folder{home.path()};
  const std::map<std::string, std::optional<std::string>> shell{
      {"PATH", kNewcomersPath}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  auto program = std::make_unique<ProgramProcess>(QUENBO_PROGRAM, home.path(),
                                                  logs / "quenbo.log",
                                                  std::vector<std::string>{"--headless"}, shell);
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is off") != std::string::npos;
  })) << program->log();
  const std::string started = program->log();
  EXPECT_EQ(started.find("<3>"), std::string::npos) << "no error: " << started;

  // Where it keeps what; the dashboard's key stays out of the log.
  const Json server = Json::parse(readText(home / "server.json"));
  const std::string where = "<5>[app] data folder " + home.path().string() + "; calendar folder " +
                            (home / "calendars").string() + "; dashboard at http://127.0.0.1:" +
                            std::to_string(server.at("port").get<int>()) + "/ (" +
                            shellWord(QUENBO_PROGRAM) +
                            " --dashboard-url prints its address with the key)";
  EXPECT_EQ(occurrences(started, where), 1) << started;
  EXPECT_EQ(started.find(server.at("token").get<std::string>()), std::string::npos) << started;

  const std::string messages = shellWord((build / "quenbo-messages").string());
  const std::string again =
      "stop Quenbo and start it again with --handle YOUR-HANDLE (your phone number or e-mail "
      "address).";
  EXPECT_NE(started.find("<5>[app] not ready: can't read messages (chat.db): There's no Messages "
                         "database at " +
                         folder.chatDB().string() + " yet. Run " + messages +
                         " init YOUR-HANDLE, then " + again),
            std::string::npos)
      << started;

  // The command as the note gives it, in that shell.
  const ProcessResult made = runProcess(
      "/usr/bin/env",
      {"env", "PATH=" + kNewcomersPath, "QUENBO_HOME=" + home.path().string(), "/bin/sh", "-c",
       messages + " init me@example.com"},
      kPatienceSeconds);
  ASSERT_TRUE(made.succeeded()) << made.output << made.errorOutput;
  const std::string noHandle =
      "not ready: no handle given: Stop Quenbo, then start it again with --handle YOUR-HANDLE "
      "(your phone number or e-mail address).";
  ASSERT_TRUE(eventually([&] { return program->log().find(noHandle) != std::string::npos; }))
      << program->log();
  const std::string status = dashboardCommandReply(home.path(), "status");
  EXPECT_NE(status.find("✅ Read messages (chat.db)"), std::string::npos) << status;
  EXPECT_NE(status.find("❌ Self-chat found: Stop Quenbo, then start it again with --handle "
                        "YOUR-HANDLE (your phone number or e-mail address)."),
            std::string::npos)
      << status;
  EXPECT_EQ(program->stop(SIGTERM), 0) << program->log();
  const std::string stopped = program->log();
  EXPECT_EQ(occurrences(stopped, noHandle), 1) << "said once: " << stopped;
  EXPECT_EQ(stopped.find("no self-chat yet"), std::string::npos) << stopped;
  EXPECT_EQ(stopped.find("<3>"), std::string::npos) << stopped;

  // As the note says: started again with the handle, it answers; started
  // once more without one, it listens for the handle stored.
  const std::string listening = "<5>[app] running; the listener is on for me@example.com\n";
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--headless", "--handle", "me@example.com"},
        std::vector<std::string>{"--headless"}}) {
    SCOPED_TRACE(arguments.size() == 1 ? "without --handle" : "with --handle");
    const int runs = occurrences(program->log(), "running; the listener is");
    const int starts = occurrences(program->log(), listening);
    program = std::make_unique<ProgramProcess>(QUENBO_PROGRAM, home.path(), logs / "quenbo.log",
                                               arguments, shell);
    ASSERT_TRUE(eventually([&] {
      return occurrences(program->log(), "running; the listener is") == runs + 1;
    })) << program->log();
    EXPECT_EQ(occurrences(program->log(), listening), starts + 1) << program->log();
    const std::optional<std::string> answer = replyTo(phone, "status");
    ASSERT_TRUE(answer) << phone.show() << program->log();
    EXPECT_NE(answer->find("✅ Self-chat found"), std::string::npos) << *answer;
    EXPECT_EQ(program->stop(SIGTERM), 0) << program->log();
  }
}

// More than 12 replies within a minute: 12 go out, the rest wait, and the
// pause is said in the log (once, with its end) and by the dashboard's
// outbox. The messages come in one batch, texted while the program was
// stopped, so that the replies go out together.
TEST(QuenboFirstUseTest, TheReplyPauseIsLoggedAndReported) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto log = home / "quenbo.log";
  auto program = std::make_unique<QuenboProgram>(
      home.path(), log, std::vector<std::string>{"--headless", "--handle", "me@example.com"});
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is on") != std::string::npos;
  })) << program->log();
  phone.send("replies on");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; })) << phone.show();
  EXPECT_EQ(program->terminate(), 0) << program->log();

  for (int i = 1; i <= 13; ++i)
    phone.send("note: idea number " + std::to_string(i));
  program =
      std::make_unique<QuenboProgram>(home.path(), log, std::vector<std::string>{"--headless"});
  ASSERT_TRUE(eventually([&] {
    return program->log().find("replies within a minute") != std::string::npos;
  })) << program->log();
  const std::string paused = program->log();
  const auto at = paused.find("<4>[pipeline] replies paused until ");
  ASSERT_NE(at, std::string::npos) << paused;
  const std::string line = paused.substr(at, paused.find('\n', at) - at);
  EXPECT_NE(line.find(": 12 replies within a minute"), std::string::npos) << line;
  EXPECT_EQ(occurrences(paused, "replies paused until"), 1) << paused;
  EXPECT_EQ(occurrences(phone.show(), "📓"), 13) << phone.show();

  // The dashboard tells the same, with the reply that waits.
  const Json server = Json::parse(readText(home / "server.json"));
  HttpCall call;
  call.target = "/api/outbox";
  call.headers = {"Authorization: Bearer " + server.at("token").get<std::string>()};
  const HttpResult answer = httpRequest(server.at("port").get<std::uint16_t>(), call);
  ASSERT_EQ(answer.status, 200) << answer.body << answer.error;
  const Json outbox = Json::parse(answer.body);
  EXPECT_EQ(outbox.at("queued"), 1) << answer.body;
  EXPECT_TRUE(outbox.contains("pausedUntil")) << answer.body;
  const std::string pause = outbox.at("pause").get<std::string>();
  EXPECT_EQ(pause.rfind("Replies paused until ", 0), 0u) << pause;
  // The same end as the log's line.
  const std::string end =
      line.substr(line.find("until ") + 6, line.find(": 12") - line.find("until ") - 6);
  EXPECT_EQ(pause, "Replies paused until " + end + ": 12 replies within a minute") << line;
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

// A texted link's page is fetched once: at its capture, and not again by the
// next start's catch-up of previews. A link texted while its page could not
// be had (its server hung up, or failed) is saved by its host and filled in
// at the next start, once its page is there.
TEST(QuenboFirstUseTest, ALinksPageIsFetchedOnceAndOneThatWasAwayIsFilledInLater) {
  LocalHttpServer pages;
  pages.hangUp("/tart");
  pages.page("/pie", "<title>Apple pie</title>", 503);
  pages.page("/cake", "<html><head><title>Lemon cake</title></head></html>");
  TempFolder home;
  TempFolder logs;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto log = logs / "quenbo.log";
  auto program = std::make_unique<QuenboProgram>(
      home.path(), log, std::vector<std::string>{"--headless", "--handle", "me@example.com"});
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is on") != std::string::npos;
  })) << program->log();
  const auto text = [&](const std::string& message, int replies) {
    phone.send(message);
    ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == replies; }))
        << message << "\n"
        << phone.show() << program->log();
  };
  text("replies on", 1);
  // The page that is read comes last: were it left waiting, the catch-up,
  // newest first, would ask for it before the others.
  text(pages.url("/tart"), 2);
  text(pages.url("/pie"), 3);
  text(pages.url("/cake"), 4);
  EXPECT_EQ(occurrences(phone.show(), "🔖 Saved: 127.0.0.1 (127.0.0.1)."), 2) << phone.show();
  EXPECT_EQ(occurrences(phone.show(), "🔖 Saved: Lemon cake (127.0.0.1)."), 1) << phone.show();
  EXPECT_EQ(program->terminate(), 0) << program->log();
  EXPECT_EQ(pages.paths(), (std::vector<std::string>{"/tart", "/pie", "/cake"}));

  pages.page("/tart", "<title>Plum tart</title>");
  pages.page("/pie", "<title>Apple pie</title>");
  program =
      std::make_unique<QuenboProgram>(home.path(), log, std::vector<std::string>{"--headless"});
  ASSERT_TRUE(eventually([&] {
    return occurrences(program->log(), "running; the listener is on") == 2;
  })) << program->log();
  // The links as the dashboard lists them.
  const Json server = Json::parse(readText(home / "server.json"));
  HttpCall call;
  call.target = "/api/bookmarks";
  call.headers = {"Authorization: Bearer " + server.at("token").get<std::string>()};
  std::set<std::string> titles;
  const bool filled = eventually([&] {
    const HttpResult answer = httpRequest(server.at("port").get<std::uint16_t>(), call);
    titles.clear();
    if (answer.status == 200) {
      for (const Json& link : Json::parse(answer.body))
        titles.insert(link.at("title").get<std::string>());
    }
    return titles.contains("Plum tart") && titles.contains("Apple pie");
  });
  EXPECT_TRUE(filled) << program->log();
  EXPECT_EQ(titles, (std::set<std::string>{"Plum tart", "Apple pie", "Lemon cake"}));
  EXPECT_EQ(pages.paths(), (std::vector<std::string>{"/tart", "/pie", "/cake", "/pie", "/tart"}));
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

}  // namespace
}  // namespace pavisk::testing
