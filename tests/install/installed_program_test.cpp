// The program as it is installed: `cmake --install` into a staging folder
// (DESTDIR), then the installed quenbo run headless from there, on a
// temporary home, with nothing of the build tree on PATH and no
// QUENBO_MODULE_DIR, talking with the installed quenbo-messages. What it
// loads and serves must come from the installed layout.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages/child_process.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk::testing {
namespace {

namespace fs = std::filesystem;

// The build tree installed under `root` (DESTDIR) at the configured prefix.
struct StagedInstall {
  fs::path root;
  fs::path at(const char* installed) const { return root / fs::path(installed).relative_path(); }
  fs::path bin() const { return at(QUENBO_INSTALL_FULL_BINDIR); }
  fs::path modules() const { return at(QUENBO_INSTALL_FULL_MODULEDIR); }
  fs::path data() const { return at(QUENBO_INSTALL_FULL_DATADIR); }
  fs::path userUnit() const { return at(QUENBO_INSTALL_PREFIX "/lib/systemd/user/quenbo.service"); }
  fs::path manPages() const { return at(QUENBO_INSTALL_FULL_MANDIR); }
};

// One install for the whole program, made when the first test asks for it
// and removed when the program ends.
const StagedInstall& staged() {
  static const TempFolder root;
  static const StagedInstall install = [] {
    const ProcessResult result =
        runProcess("/usr/bin/env",
                   {"env", "DESTDIR=" + root.path().string(), QUENBO_CMAKE_COMMAND, "--install",
                    QUENBO_BUILD_FOLDER},
                   kPatienceSeconds);
    if (!result.succeeded())
      throw std::runtime_error("cmake --install failed: " + result.errorOutput + result.output);
    return StagedInstall{root.path()};
  }();
  return install;
}

TEST(InstalledProgramTest, EveryPieceLandsInItsFolder) {
  for (const char* program : {"quenbo", "quenbo-popover", "quenbo-messages", "quenbo-calendar"}) {
    const fs::path file = staged().bin() / program;
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none) << file;
  }
  for (const char* module : {"quenbo-speech.so", "quenbo-vision.so"}) {
    EXPECT_TRUE(fs::is_regular_file(staged().modules() / module)) << module;
    // Modules beside the programs would be found there first.
    EXPECT_FALSE(fs::exists(staged().bin() / module)) << module;
  }
  EXPECT_EQ(staged().modules().filename(), "quenbo");
  for (const char* page : {"quenbo.1.gz", "quenbo-popover.1.gz", "quenbo-messages.1.gz",
                           "quenbo-calendar.1.gz"})
    EXPECT_TRUE(fs::exists(staged().manPages() / "man1" / page)) << page;
  EXPECT_TRUE(fs::is_regular_file(staged().data() / "icons/hicolor/scalable/apps/quenbo.svg"));
  EXPECT_TRUE(fs::is_regular_file(staged().data() / "icons/hicolor/48x48/apps/quenbo.png"));

  const std::string desktop = readText(staged().data() / "applications/quenbo.desktop");
  EXPECT_NE(desktop.find("\nExec=quenbo-popover\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=quenbo\n"), std::string::npos) << desktop;

  const std::string unit = readText(staged().userUnit());
  EXPECT_NE(unit.find("\nExecStart=" QUENBO_INSTALL_FULL_BINDIR "/quenbo --headless\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos) << unit;
}

// systemd checks the unit as it would load it: every key known, the program
// there and executable, the man page it names installed. The unit names the
// program where it will be installed, so the staged copy is checked with
// that path moved into the staging folder.
TEST(InstalledProgramTest, SystemdAcceptsTheUserUnit) {
  // A machine without systemd (a container) cannot check it; everywhere
  // else scripts/install-deps installs it.
  fs::path analyze;
  try {
    analyze = findTool("systemd-analyze");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "systemd-analyze is not installed (package systemd): the unit is not checked";
  }
  TempFolder scratch;
  std::string unit = readText(staged().userUnit());
  const std::string installed = "ExecStart=" QUENBO_INSTALL_FULL_BINDIR "/quenbo";
  const auto at = unit.find(installed);
  ASSERT_NE(at, std::string::npos) << unit;
  unit.replace(at, installed.size(), "ExecStart=" + (staged().bin() / "quenbo").string());
  std::ofstream(scratch / "quenbo.service") << unit;
  fs::create_directories(scratch / "runtime");
  fs::permissions(scratch / "runtime", fs::perms::owner_all);

  // Without a user session: the runtime folder it wants is a temporary one.
  const ProcessResult result =
      runProcess("/usr/bin/env",
                 {"env", "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
                  "MANPATH=" + staged().manPages().string(), analyze.string(), "--user", "verify",
                  (scratch / "quenbo.service").string()},
                 kPatienceSeconds);
  EXPECT_TRUE(result.succeeded()) << result.errorOutput << result.output;
  EXPECT_EQ(result.errorOutput + result.output, "");
}

TEST(InstalledProgramTest, TheInstalledProgramAnswersAndLoadsItsModulesFromTheInstalledLayout) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(staged().bin() / "quenbo-messages", folder);
  phone.init("me@example.com");
  const fs::path picture = home / "parcel.png";
  runTool("convert",
          {"-size", "600x200", "xc:white", "-font",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "48", "-fill", "black",
           "-annotate", "+40+120", "Pick up the parcel", picture.string()});

  // The installed web folder, marked, so that the page the dashboard serves
  // is known to be the installed copy (and not the source tree's web/, the
  // program's last resort).
  const fs::path index = staged().data() / "quenbo/web/index.html";
  ASSERT_TRUE(fs::is_regular_file(index)) << index;
  const std::string mark = "<!-- installed copy -->";
  std::ofstream(index, std::ios::app) << mark << "\n";

  const std::map<std::string, std::optional<std::string>> environment{
      {"HOME", home.path().string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"QUENBO_MODULE_DIR", std::nullopt},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt}};
  ProgramProcess program(staged().bin() / "quenbo", home.path(), home / "quenbo.log",
                         {"--headless", "--handle", "me@example.com"}, environment);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();

  phone.send("replies on");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; })) << phone.show()
                                                                          << program.log();
  // The reply went out through the installed quenbo-messages, found beside
  // the installed program.
  phone.run({"send", "--image", picture.string()});
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 2; }))
      << phone.show() << program.log();
  EXPECT_EQ(phone.show().find("Couldn't read that image"), std::string::npos) << phone.show();
  const std::string maps = readText("/proc/" + std::to_string(program.pid()) + "/maps");
  EXPECT_NE(maps.find((staged().modules() / "quenbo-vision.so").string()), std::string::npos)
      << maps;

  const Json server = Json::parse(readText(home / "server.json"));
  HttpCall page;
  page.target = "/";
  const HttpResult answer = httpRequest(server.at("port").get<std::uint16_t>(), page);
  EXPECT_EQ(answer.status, 200) << answer.error;
  EXPECT_NE(answer.body.find(mark), std::string::npos) << answer.body;
  EXPECT_EQ(program.stop(SIGTERM), 0) << program.log();
}

}  // namespace
}  // namespace pavisk::testing
