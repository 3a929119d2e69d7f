#pragma once

// The start-up both programs share: `quenbo` (headless, its own loop) and
// `quenbo-popover` (the same application driven by Qt's event loop, with the
// tray icon and the popover). Each parses the same command line, builds the
// model over its loop, writes the calendar status report when asked, and
// otherwise posts the model's start to the loop and runs it.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_environment.hpp"
#include "app/app_model.hpp"
#include "app/data_folder_lock.hpp"
#include "app/main_loop.hpp"

namespace pavisk {

struct LaunchOptions {
  bool headless = false;
  std::optional<std::string> handle;
  std::optional<std::string> statusReport;
  // --calendars FOLDER: the calendar folder (QUENBO_CALENDARS otherwise).
  std::optional<std::string> calendars;
  bool dashboardURL = false;
  // Not an option of the command line: quenbo-popover sets it, whose
  // Settings take the handle (AppEnvironment::settingsWindow).
  bool popover = false;
  bool operator==(const LaunchOptions&) const = default;
};

// The command line read: the options, or the exit status when the program
// ends here (--version and --help: 0, after printing to standard output; a
// wrong command line: 2, after explaining on standard error). `program` is
// the name the messages carry; arguments[0] is the program's path.
struct ParsedCommandLine {
  LaunchOptions options;
  std::optional<int> exitStatus;
};
ParsedCommandLine parseCommandLine(std::string_view program,
                                   const std::vector<std::string>& arguments,
                                   std::FILE* out = stdout, std::FILE* err = stderr);

// The model built over `loop`, or the exit status when the program ends
// before running (1: the calendar folder the user named is missing or
// cannot be read, before anything is made; another program runs on the
// data folder, or its lock or the app database cannot be had; each said on
// standard error; 0: the
// calendar status report was asked for and is written). When it runs, the
// handle of --handle is saved and the model's start is posted to the loop.
// The lock on the data folder is held as long as the result lives; the
// status report takes none, as it neither answers nor writes the folder's
// files.
struct Launched {
  std::shared_ptr<AppModel> model;
  std::optional<int> exitStatus;
  std::unique_ptr<DataFolderLock> folderLock;
};
Launched launchApplication(std::string_view program, const LaunchOptions& options, MainLoop& loop);
// The same over a given environment, without the lock (tests).
Launched launchApplication(std::string_view program, const LaunchOptions& options, MainLoop& loop,
                           AppEnvironment environment);

// The start's one line of where things are: "data folder <folder>; calendar
// folder <folder>; dashboard at http://127.0.0.1:<port>/ (<quenbo>
// --dashboard-url prints its address with the key)", or "no dashboard"
// where the server does not run.
std::string startReport(const AppModel& model);

// `quenbo --dashboard-url`: prints the address of the dashboard of the
// program running on `folder` (from its server.json) to `out` and returns 0;
// says on `err` why there is none and returns 1.
int printDashboardAddress(const std::filesystem::path& folder, std::FILE* out, std::FILE* err);

// After the loop ended: stops the model's loops, watcher and server.
void finishApplication(std::shared_ptr<AppModel>& model);

// Whether `quenbo` hands over to the popover program: a display is there
// (DISPLAY or WAYLAND_DISPLAY not empty), --headless was not given and no
// status report or dashboard address is asked for (they need no window).
bool wantsPopover(const LaunchOptions& options,
                  const std::function<const char*(const char*)>& getEnvironment);

// The popover program's path: "quenbo-popover" in the folder of `self`.
std::filesystem::path popoverProgram(const std::filesystem::path& self);

// Replaces the process with `program` and the same arguments (arguments[0]
// becomes the program's path). Returns only when that failed: the reason.
std::string execProgram(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments);

}  // namespace pavisk
