// quenbo: the application. Builds the model, then either writes the calendar
// status report (--ek-status FILE) or starts and runs until SIGTERM or
// SIGINT. With a display and without --headless it hands over to
// quenbo-popover (the same application with the tray icon and the popover),
// which lies in its own folder; without that program it runs headless.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_log.hpp"
#include "app/launch.hpp"
#include "app/main_loop.hpp"
#include "platform/messages/child_process.hpp"
#include "support/standard_streams.hpp"

int main(int argc, char** argv) {
  // Before anything is opened: the lock file, the log and the database take
  // no standard stream's number.
  pavisk::openClosedStandardStreams();
  const std::vector<std::string> arguments(argv, argv + argc);
  const pavisk::ParsedCommandLine parsed = pavisk::parseCommandLine("quenbo", arguments);
  if (parsed.exitStatus)
    return *parsed.exitStatus;

  if (pavisk::wantsPopover(parsed.options, [](const char* name) { return std::getenv(name); })) {
    // Before anything starts: exec replaces this process.
    const auto self = pavisk::currentExecutable();
    if (!self) {
      std::fprintf(stderr,
                   "quenbo: the popover cannot be found (the program's own path is "
                   "unknown); running headless\n");
    } else {
      const auto popover = pavisk::popoverProgram(*self);
      const std::string failure = pavisk::execProgram(popover, arguments);
      std::fprintf(stderr, "quenbo: the popover %s cannot be started (%s); running headless\n",
                   popover.c_str(), failure.c_str());
    }
  }

  pavisk::MainLoop loop;
  // Before any thread starts, so that every thread leaves the signals to the loop.
  if (!loop.stopOnSignals())
    std::fprintf(stderr, "quenbo: SIGTERM and SIGINT cannot be watched; stop it with SIGKILL\n");

  pavisk::Launched launched = pavisk::launchApplication("quenbo", parsed.options, loop);
  if (launched.exitStatus)
    return *launched.exitStatus;
  loop.run();
  pavisk::finishApplication(launched.model);
  return 0;
}
