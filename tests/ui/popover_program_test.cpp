// quenbo-popover as a user starts it, drawing offscreen on a data folder of
// its own: where no system tray is, the popover opens as a window; the
// dashboard's server.json is written; a stop signal ends it with status 0.
// quenbo hands over to it when a display is there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

bool running(const ProgramProcess& program) {
  return program.log().find("running; the listener is") != std::string::npos;
}

TEST(PopoverProgramTest, StartsWithoutATrayWritesServerJsonAndStopsCleanly) {
  TempFolder home;
  ProgramProcess program(QUENBO_POPOVER_PROGRAM, home.path(), home / "popover.log", {},
                         {{"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] {
    return running(program) && std::filesystem::exists(home / "server.json");
  })) << program.log();
  EXPECT_NE(program.log().find("no system tray here; the popover opens as a window"),
            std::string::npos)
      << program.log();
  EXPECT_NE(std::filesystem::file_size(home / "server.json"), 0u);
  EXPECT_EQ(program.stop(SIGTERM), 0) << program.log();
}

// Started from the desktop with its standard descriptors closed: they are
// /dev/null before anything is opened, so the lock file, opened next, holds
// its process id and nothing of the log.
TEST(PopoverProgramTest, StartedWithItsStandardStreamsClosedItsLockHoldsOnlyItsId) {
  TempFolder home;
  ProgramProcess program(QUENBO_POPOVER_PROGRAM, home.path(), home / "popover.log", {},
                         {{"QT_QPA_PLATFORM", "offscreen"}}, {0, 1, 2});
  ASSERT_TRUE(program.started());
  // Written in the start's turn of the loop, which logs its lines first.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "server.json"); }));
  for (const int fd : {0, 1, 2}) {
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(
                  "/proc/" + std::to_string(program.pid()) + "/fd/" + std::to_string(fd), error),
              "/dev/null");
  }
  const pid_t pid = program.pid();
  EXPECT_EQ(program.stop(SIGTERM), 0);
  EXPECT_EQ(readText(home / "quenbo.lock"), std::to_string(pid) + "\n");
}

TEST(PopoverProgramTest, QuenboHandsOverWhenADisplayIsThere) {
  TempFolder home;
  ProgramProcess program(QUENBO_PROGRAM, home.path(), home / "quenbo.log", {},
                         {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":93"}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] { return running(program); })) << program.log();
  // The same process now is the popover program.
  EXPECT_TRUE(std::filesystem::equivalent(
      std::filesystem::read_symlink("/proc/" + std::to_string(program.pid()) + "/exe"),
      QUENBO_POPOVER_PROGRAM));
  EXPECT_NE(program.log().find("the popover opens as a window"), std::string::npos)
      << program.log();
  EXPECT_EQ(program.log().find("running headless"), std::string::npos) << program.log();
  EXPECT_EQ(program.stop(SIGINT), 0) << program.log();
}

TEST(PopoverProgramTest, ADisplayThatCannotBeOpenedLeavesItRunningWithoutWindows) {
  TempFolder home;
  ProgramProcess program(QUENBO_POPOVER_PROGRAM, home.path(), home / "popover.log", {},
                         {{"QT_QPA_PLATFORM", std::nullopt},
                          {"DISPLAY", ":9793"},
                          {"WAYLAND_DISPLAY", std::nullopt},
                          {"XDG_SESSION_TYPE", std::nullopt}});
  ASSERT_TRUE(eventually([&] { return running(program); })) << program.log();
  EXPECT_NE(program.log().find(
                "the display cannot be opened; running without the tray icon and the popover"),
            std::string::npos)
      << program.log();
  EXPECT_EQ(program.stop(SIGTERM), 0) << program.log();
}

TEST(PopoverProgramTest, ItsVersionAndABadCommandLineEndAtOnce) {
  TempFolder home;
  ProgramProcess version(QUENBO_POPOVER_PROGRAM, home.path(), home / "version.log", {"--version"});
  EXPECT_EQ(version.wait(), 0);
  ProgramProcess wrong(QUENBO_POPOVER_PROGRAM, home.path(), home / "wrong.log", {"--frobnicate"});
  EXPECT_EQ(wrong.wait(), 2);
  EXPECT_NE(wrong.log().find("quenbo-popover: unknown option --frobnicate"), std::string::npos);
  // No database was made: nothing started.
  EXPECT_FALSE(std::filesystem::exists(home / "pavisk.sqlite"));

  // The calendar status report needs no display and opens no window.
  ProgramProcess report(QUENBO_POPOVER_PROGRAM, home.path(), home / "report.log",
                        {"--ek-status", (home / "report.txt").string()},
                        {{"QT_QPA_PLATFORM", "no-such-platform"}});
  EXPECT_EQ(report.wait(), 0) << report.log();
  std::ifstream written(home / "report.txt");
  std::string first;
  std::getline(written, first);
  // The data folder's own calendar folder is not made yet: access is not
  // determined, and the report makes nothing.
  EXPECT_EQ(first, "reminders=0 events=0 lists=[] default=nil sources=[]");
  EXPECT_FALSE(std::filesystem::exists(home / "calendars"));
}

// quenbo started with a display while a headless one runs on the same home:
// the popover program it hands over to says so and ends, as the headless one would.
TEST(PopoverProgramTest, WithAHeadlessProgramOnTheHomeThePopoverSaysSoAndEnds) {
  TempFolder home;
  ProgramProcess headless(QUENBO_PROGRAM, home.path(), home / "headless.log", {"--headless"});
  ASSERT_TRUE(eventually([&] { return running(headless); })) << headless.log();
  ProgramProcess popover(QUENBO_PROGRAM, home.path(), home / "popover.log", {},
                         {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":93"}});
  EXPECT_EQ(popover.wait(), 1);
  EXPECT_EQ(popover.log(), "Quenbo is already running for " + home.path().string() + " (process " +
                               std::to_string(headless.pid()) + ").\n");
  EXPECT_EQ(headless.stop(SIGTERM), 0) << headless.log();
}

}  // namespace
}  // namespace pavisk::testing
