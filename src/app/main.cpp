// quenbo: the application. Builds the model, then either writes the calendar
// status report (--ek-status FILE) or starts and runs until SIGTERM or
// SIGINT. Without the tray popover in this build it always runs headless.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/app_environment.hpp"
#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "app/ek_status.hpp"
#include "app/main_loop.hpp"
#include "core/support/paths.hpp"

namespace {

void printVersion() {
  std::printf("quenbo %s\n", QUENBO_VERSION);
}

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: quenbo [--headless] [--handle HANDLE] [--ek-status FILE]\n"
               "              [--version] [--help]\n"
               "  --headless         run without the tray popover (the default without a display)\n"
               "  --handle HANDLE    save your phone number or Apple ID (several separated by\n"
               "                     commas) as the settings page does, then run\n"
               "  --ek-status FILE   write what the program sees of the calendars to FILE, exit\n"
               "Data lives in %s (QUENBO_HOME replaces it).\n",
               pavisk::paths::dataDirectory().c_str());
}

struct Options {
  bool headless = false;
  std::optional<std::string> handle;
  std::optional<std::string> statusReport;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--version") {
      printVersion();
      return 0;
    }
    if (argument == "--help" || argument == "-h") {
      printUsage(stdout);
      return 0;
    }
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--handle") {
      if (i + 1 >= arguments.size()) {
        std::fprintf(stderr, "quenbo: --handle needs a phone number or Apple ID after it\n");
        return 2;
      }
      options.handle = arguments[++i];
    } else if (argument == "--ek-status") {
      // The first occurrence counts; as the last argument it is ignored.
      if (i + 1 < arguments.size()) {
        if (!options.statusReport)
          options.statusReport = arguments[i + 1];
        ++i;
      }
    } else {
      std::fprintf(stderr, "quenbo: unknown option %s\n", argument.c_str());
      printUsage(stderr);
      return 2;
    }
  }

  pavisk::MainLoop loop;
  // Before any thread starts, so that every thread leaves the signals to the loop.
  if (!loop.stopOnSignals())
    std::fprintf(stderr, "quenbo: SIGTERM and SIGINT cannot be watched; stop it with SIGKILL\n");

  pavisk::AppEnvironment environment = pavisk::AppEnvironment::system();
  std::shared_ptr<pavisk::AppModel> model;
  try {
    model = pavisk::AppModel::make(environment, loop);
  } catch (const pavisk::AppModel::OpenFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }

  if (options.statusReport) {
    // A store of its own, as the report sees what the folder offers now.
    std::optional<std::string> problem;
    auto store =
        pavisk::openCalendarFolder(pavisk::paths::calendarRoot(), environment.calendar, problem);
    const std::string failure =
        pavisk::writeCalendarStatusReport(*store, environment.calendar, *options.statusReport);
    if (!failure.empty()) {
      std::fprintf(stderr, "quenbo: the calendar status report was not written to %s: %s\n",
                   options.statusReport->c_str(), failure.c_str());
    }
    model.reset();
    return 0;
  }

  if (environment.calendarProblem)
    pavisk::AppLog::app().notice("Calendars: " + *environment.calendarProblem);
  if (!options.headless && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))
    pavisk::AppLog::app().notice("this build has no tray popover yet; running headless");

  if (options.handle)
    model->saveHandle(*options.handle);

  loop.post([&model] {
    model->start();
    // What stands in the way, where the user running it sees it.
    for (pavisk::Check check : pavisk::allChecks()) {
      const auto passed = model->health->find(check);
      if (check == pavisk::Check::intelligence ||
          (passed != model->health->end() && passed->second))
        continue;
      std::string line = "not ready: " + std::string(pavisk::rawValue(check));
      if (auto note = model->healthNote->find(check); note != model->healthNote->end())
        line += ": " + note->second;
      pavisk::AppLog::app().notice(line);
    }
    if (model->lastReply.get())
      pavisk::AppLog::app().notice(*model->lastReply.get());
    pavisk::AppLog::app().notice(model->listenerRunning ? "running; the listener is on"
                                                        : "running; the listener is off");
  });
  loop.run();
  model->shutdown();
  model.reset();
  return 0;
}
