// quenbo hands over to quenbo-popover when a display is there; the command
// line both programs share.

#include <gtest/gtest.h>

#include <cstdio>

#include "app/launch.hpp"
#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// The caller still owns `file` and closes it. The rewind is needed because the parser has just
// written through the same stream, which leaves its position at the end of the text.
std::string readBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[512];
  // `fread` returns 0 at the end of the file, which ends the loop. A last short block is appended
  // by its count `n`, as the buffer holds no terminating null.
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
    text.append(buffer, n);
  return text;
}

TEST(CommandLineTest, OptionsAndEndingsAreTheSameForBothPrograms) {
  struct Case {
    std::vector<std::string> arguments;
    LaunchOptions options;
    // Empty when the program should go on with the parsed options; otherwise the status to end
    // with: 0 after help or version, 2 for a command line that is refused.
    std::optional<int> exitStatus;
    std::string out;  // a piece of standard output
    std::string err;  // a piece of standard error
  };
  // Options are given by position: headless, handle, report file, calendar folder, dashboard URL.
  // `--ek-status` takes the next argument whatever it looks like, so `--ek-status --headless`
  // gives a file named "--headless" and headless stays false. Given twice, the first file stays;
  // with no value it is passed over, where `--calendars` and `--handle` end with 2. `--version`
  // ends parsing before the unknown option after it is reported.
  const std::vector<Case> cases = {
      {{}, {}, std::nullopt, "", ""},
      {{"--headless", "--handle", "+15550100"}, {true, "+15550100", {}, {}}, std::nullopt, "", ""},
      {{"--calendars", "cal", "--headless"}, {true, {}, {}, "cal"}, std::nullopt, "", ""},
      {{"--calendars"}, {}, 2, "", "quenbo-popover: --calendars needs a folder"},
      {{"--help"}, {}, 0, "--calendars FOLDER", ""},
      {{"--ek-status", "a.txt", "--ek-status", "b.txt"},
       {false, {}, "a.txt", {}},
       std::nullopt,
       "",
       ""},
      {{"--ek-status"}, {}, std::nullopt, "", ""},
      {{"--ek-status", "--headless"}, {false, {}, "--headless", {}}, std::nullopt, "", ""},
      {{"--dashboard-url"}, {false, {}, {}, {}, true}, std::nullopt, "", ""},
      {{"--version", "--frobnicate"}, {}, 0, "quenbo-popover ", ""},
      {{"--help"}, {}, 0, "usage: quenbo-popover [--headless]", ""},
      {{"-h"}, {}, 0, "--ek-status FILE", ""},
      {{"--help"}, {}, 0, "--dashboard-url", ""},
      {{"--handle"}, {}, 2, "", "quenbo-popover: --handle needs a phone number"},
      {{"--frobnicate"}, {}, 2, "", "quenbo-popover: unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // The program's path takes index 0, as in `argv`, so the options under test start at index 1.
    arguments.insert(arguments.begin(), "/opt/quenbo/quenbo-popover");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const ParsedCommandLine parsed = parseCommandLine("quenbo-popover", arguments, out, err);
    // Both streams are read before they are closed, since closing a `tmpfile` deletes it.
    const std::string printed = readBack(out), explained = readBack(err);
    std::fclose(out);
    std::fclose(err);
    SCOPED_TRACE(arguments.size() > 1 ? arguments[1] : "(none)");
    EXPECT_EQ(parsed.exitStatus, c.exitStatus);
    // When parsing ends the program, the options in the row are only a placeholder and are not
    // compared.
    if (!c.exitStatus) {
      EXPECT_EQ(parsed.options, c.options);
    }
    // An empty expectation means that nothing at all was printed. It needs its own branch because
    // searching for an empty string succeeds in any text.
    if (c.out.empty()) {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_NE(printed.find(c.out), std::string::npos) << printed;
    }
    if (c.err.empty()) {
      EXPECT_EQ(explained, "");
    } else {
      EXPECT_NE(explained.find(c.err), std::string::npos) << explained;
    }
  }
}

TEST(PopoverHandoverTest, OnlyADisplayWithoutHeadlessOrReportHandsOver) {
  struct Case {
    // Null stands for a variable that is not set, which is kept apart from one set to an empty
    // string.
    const char* display;
    const char* wayland;
    LaunchOptions options;
    bool handsOver;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, {}, false},
      {":0", nullptr, {}, true},
      {nullptr, "wayland-0", {}, true},
      {"", "", {}, false},  // set but empty is no display
      {"", "wayland-0", {}, true},
      {":0", nullptr, {true, {}, {}, {}}, false},
      {":0", nullptr, {false, "me@example.com", {}, {}}, true},
      {":0", "wayland-0", {false, {}, "report.txt", {}}, false},
      {":0", nullptr, {false, {}, {}, "cal"}, true},
      {":0", nullptr, {false, {}, {}, {}, true}, false},
  };
  for (const Case& c : cases) {
    // The lookup is passed in, so the rows never touch the real environment. Any name other than
    // DISPLAY gets the Wayland value.
    const auto environment = [&](const char* name) -> const char* {
      return std::string_view(name) == "DISPLAY" ? c.display : c.wayland;
    };
    EXPECT_EQ(wantsPopover(c.options, environment), c.handsOver)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
  }
  EXPECT_EQ(popoverProgram("/opt/quenbo/bin/quenbo"), "/opt/quenbo/bin/quenbo-popover");
}

// quenbo alone in a folder: with a display it cannot hand over, says so and
// runs headless; --headless never tries.
TEST(PopoverHandoverTest, AMissingPopoverProgramIsExplainedAndTheProgramRunsHeadless) {
  TempFolder home;
  const auto folder = home / "bin";
  std::filesystem::create_directories(folder);
  // A hard link keeps the program's own path in the new folder (a symbolic
  // link would lead back to the build's); a copy where links cannot be made.
  std::error_code linkFailure;
  // With the error code, a link that cannot be made is reported in `linkFailure` instead of
  // thrown. The copy below has no such argument, so its failure throws and fails the test.
  std::filesystem::create_hard_link(QUENBO_PROGRAM, folder / "quenbo", linkFailure);
  if (linkFailure)
    std::filesystem::copy_file(QUENBO_PROGRAM, folder / "quenbo");

  ProgramProcess displayed(folder / "quenbo", home.path(), home / "displayed.log", {},
                           {{"DISPLAY", ":93"}, {"WAYLAND_DISPLAY", std::nullopt}});
  ASSERT_TRUE(displayed.started());
  ASSERT_TRUE(eventually([&] {
    return displayed.log().find("running; the listener is") != std::string::npos;
  })) << displayed.log();
  // One copy of the log serves both the check and its failure message, so they show the same text
  // even if the program logs more in between.
  const std::string log = displayed.log();
  EXPECT_NE(log.find("quenbo: the popover " + (folder / "quenbo-popover").string() +
                     " cannot be started (No such file or directory); running headless"),
            std::string::npos)
      << log;
  EXPECT_EQ(displayed.stop(), 0) << displayed.log();

  // This run has its own log file, so the popover message of the first run cannot be found in it.
  ProgramProcess headless(folder / "quenbo", home.path(), home / "headless.log", {"--headless"},
                          {{"DISPLAY", ":93"}});
  // The wait has to come before the search for "popover": a log that is still empty would pass
  // that check without showing anything.
  ASSERT_TRUE(eventually([&] {
    return headless.log().find("running; the listener is") != std::string::npos;
  })) << headless.log();
  EXPECT_EQ(headless.log().find("popover"), std::string::npos) << headless.log();
  EXPECT_EQ(headless.stop(SIGINT), 0) << headless.log();
}

}  // namespace
}  // namespace pavisk::testing
