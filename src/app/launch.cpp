#include "app/launch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "app/app_environment.hpp"
#include "app/app_log.hpp"
#include "app/data_folder_lock.hpp"
#include "app/ek_status.hpp"
#include "app/private_files.hpp"
#include "support/cloexec_files.hpp"
#include "support/json.hpp"
#include "support/paths.hpp"

namespace pavisk {
namespace {

void printUsage(std::FILE* out, std::string_view program) {
  const std::string name(program);
  // The second line of the usage lines up under the first's options.
  const std::string indent(std::string_view("usage: ").size() + name.size() + 1, ' ');
  std::fprintf(out,
               "usage: %s [--headless] [--handle HANDLE] [--ek-status FILE]\n"
               "%s[--calendars FOLDER] [--dashboard-url] [--version] [--help]\n"
               "  --headless         run without the tray popover (the default without a display)\n"
               "  --handle HANDLE    save your phone number or e-mail address (several separated\n"
               "                     by commas) as the settings page does, then run\n"
               "  --ek-status FILE   write what the program sees of the calendars to FILE, exit\n"
               "  --calendars FOLDER use the calendars in FOLDER (QUENBO_CALENDARS names it too),\n"
               "                     such as the one khal, todoman or vdirsyncer use\n"
               "  --dashboard-url    print the dashboard's address (with its key) of the program\n"
               "                     running now, exit\n"
               "Data lives in %s (QUENBO_HOME replaces it); calendars in %s.\n",
               name.c_str(), indent.c_str(), paths::dataDirectory().c_str(),
               paths::calendarRoot().c_str());
}

// `--ek-status FILE`: the report on what the calendar folder offers now,
// read from a store of its own that writes nothing, in the calendar folder
// or in the data folder (no index, no lists, no settings, no folder made):
// whether or not the program runs on that data folder, the report only
// reads, so it neither takes the folder's lock nor minds who holds it.
// Exits 0 whether or not the file could be written.
int writeStatusReportFor(const std::string& name, const CalendarTree& tree,
                         const Calendar& calendar, const std::string& path) {
  std::optional<std::string> problem;
  CalendarFolderOptions readsOnly;
  readsOnly.readsOnly = true;
  auto store = openCalendarFolder(tree, calendar, problem, readsOnly);
  const std::string failure = writeCalendarStatusReport(*store, calendar, path);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: the calendar status report was not written to %s: %s\n", name.c_str(),
                 path.c_str(), failure.c_str());
  }
  return 0;
}

// The handles whose self-chat the listener follows: "me@example.com",
// "a@example.com, +15550100".
std::string listenedHandles(const AppModel& model) {
  std::string text;
  for (const std::string& handle : model.handles())
    text += (text.empty() ? "" : ", ") + handle;
  return text;
}

}  // namespace

std::string startReport(const AppModel& model) {
  const AppEnvironment& environment = model.environment();
  std::string report = "data folder " + environment.dataFolder.string() + "; calendar folder " +
                       model.calendarRoot().string() + "; ";
  if (const auto port = model.dashboardPort()) {
    // The key is a secret: the log, which the journal keeps, does not carry it.
    report += "dashboard at http://127.0.0.1:" + std::to_string(*port) + "/ (" +
              environment.programCommand + " --dashboard-url prints its address with the key)";
  } else {
    report += "no dashboard";
  }
  return report;
}

ParsedCommandLine parseCommandLine(std::string_view program,
                                   const std::vector<std::string>& arguments, std::FILE* out,
                                   std::FILE* err) {
  ParsedCommandLine parsed;
  LaunchOptions& options = parsed.options;
  const std::string name(program);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--version") {
      std::fprintf(out, "%s %s\n", name.c_str(), QUENBO_VERSION);
      parsed.exitStatus = 0;
      return parsed;
    }
    if (argument == "--help" || argument == "-h") {
      printUsage(out, program);
      parsed.exitStatus = 0;
      return parsed;
    }
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--dashboard-url") {
      options.dashboardURL = true;
    } else if (argument == "--handle") {
      if (i + 1 >= arguments.size()) {
        std::fprintf(err, "%s: --handle needs a phone number or e-mail address after it\n",
                     name.c_str());
        parsed.exitStatus = 2;
        return parsed;
      }
      options.handle = arguments[++i];
    } else if (argument == "--calendars") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        std::fprintf(err, "%s: --calendars needs a folder after it\n", name.c_str());
        parsed.exitStatus = 2;
        return parsed;
      }
      options.calendars = arguments[++i];
    } else if (argument == "--ek-status") {
      // The first occurrence counts; as the last argument it is ignored.
      if (i + 1 < arguments.size()) {
        if (!options.statusReport)
          options.statusReport = arguments[i + 1];
        ++i;
      }
    } else {
      std::fprintf(err, "%s: unknown option %s\n", name.c_str(), argument.c_str());
      printUsage(err, program);
      parsed.exitStatus = 2;
      return parsed;
    }
  }
  return parsed;
}

int printDashboardAddress(const std::filesystem::path& folder, std::FILE* out, std::FILE* err) {
  if (!DataFolderLock::isHeld(folder)) {
    std::fprintf(err, "Quenbo is not running for %s: start it, then ask again.\n", folder.c_str());
    return 1;
  }
  // The file is written once the dashboard listens, after the lock was
  // taken: an older one is the previous run's.
  const std::filesystem::path info = folder / "server.json";
  std::error_code error;
  const auto written = std::filesystem::last_write_time(info, error);
  std::error_code lockError;
  const auto started =
      std::filesystem::last_write_time(folder / DataFolderLock::kFileName, lockError);
  if (error || (!lockError && written < started)) {
    std::fprintf(err,
                 "Quenbo is running for %s, but its dashboard has no address yet (it is starting, "
                 "or its server could not start: see its log).\n",
                 folder.c_str());
    return 1;
  }
  try {
    InputFile in(info);
    const Json server = Json::parse(std::string((std::istreambuf_iterator<char>(in)), {}));
    const int port = server.at("port").get<int>();
    const std::string token = server.at("token").get<std::string>();
    std::fprintf(out, "http://127.0.0.1:%d/#/today?t=%s\n", port, token.c_str());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(err, "Quenbo's dashboard address cannot be read from %s: %s\n", info.c_str(),
                 failure.what());
    return 1;
  }
}

Launched launchApplication(std::string_view program, const LaunchOptions& options, MainLoop& loop) {
  if (options.dashboardURL) {
    Launched printed;
    printed.exitStatus = printDashboardAddress(paths::dataDirectory(), stdout, stderr);
    return printed;
  }
  // A calendar folder the user named must be there: before anything is
  // made, here or in the data folder.
  const std::optional<std::filesystem::path> calendars =
      options.calendars ? std::optional<std::filesystem::path>(*options.calendars) : std::nullopt;
  if (const std::string problem = calendarTreeProblem(chooseCalendarTree(calendars));
      !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), problem.c_str());
    Launched refused;
    refused.exitStatus = 1;
    return refused;
  }
  if (options.statusReport) {
    Launched reported;
    reported.exitStatus = writeStatusReportFor(std::string(program), chooseCalendarTree(calendars),
                                               Calendar::current(), *options.statusReport);
    return reported;
  }
  // Before anything reads or writes the folder: what is made in it from
  // now on is the user's alone.
  keepNewFilesPrivate();
  const std::filesystem::path folder = paths::dataDirectory();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  DataFolderLock::Outcome outcome = DataFolderLock::acquire(folder);
  if (!outcome.lock) {
    std::fprintf(stderr, "%s\n", outcome.problem.c_str());
    Launched refused;
    refused.exitStatus = 1;
    return refused;
  }
  std::unique_ptr<DataFolderLock> lock = std::move(outcome.lock);
  // What an earlier run left readable by others is closed, once.
  if (const std::size_t opened = makeFolderPrivate(folder)) {
    AppLog::app().notice(
        "made the data folder " + folder.string() + " private: " + std::to_string(opened) +
        (opened == 1 ? " file or folder was" : " files and folders were") + " open to other users");
  }
  AppEnvironment environment = AppEnvironment::system(calendars);
  environment.settingsWindow = options.popover;
  Launched launched = launchApplication(program, options, loop, std::move(environment));
  launched.folderLock = std::move(lock);
  return launched;
}

Launched launchApplication(std::string_view program, const LaunchOptions& options, MainLoop& loop,
                           AppEnvironment environment) {
  const std::string name(program);
  Launched launched;
  if (options.statusReport) {
    // Nothing of the model is used by the report, and making it would
    // write the data folder.
    const CalendarTree tree = environment.calendarTree.root.empty()
                                  ? chooseCalendarTree(std::nullopt)
                                  : environment.calendarTree;
    launched.exitStatus =
        writeStatusReportFor(name, tree, environment.calendar, *options.statusReport);
    return launched;
  }
  try {
    launched.model = AppModel::make(environment, loop);
  } catch (const AppModel::OpenFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    launched.exitStatus = 1;
    return launched;
  }

  if (environment.calendarProblem)
    AppLog::app().notice("Calendars: " + *environment.calendarProblem);
  // Stored only: the listener starts once, with the model.
  if (options.handle)
    launched.model->storeHandle(*options.handle);

  std::weak_ptr<AppModel> weak = launched.model;
  loop.post([weak] {
    auto model = weak.lock();
    if (!model)
      return;
    model->startServices();
    // Where it keeps what, once: headless nothing else shows it.
    AppLog::app().notice(startReport(*model));
    // What stands in the way, where the user running it sees it.
    model->logWhatIsMissing(allChecks());
    if (model->lastReply.get())
      AppLog::app().notice(*model->lastReply.get());
    // The handle it listens for, also when an earlier start stored it.
    AppLog::app().notice(model->listenerRunning
                             ? "running; the listener is on for " + listenedHandles(*model)
                             : std::string("running; the listener is off"));
    // Next on the loop, before the first loop pass or refresh it posts.
    model->firstPass();
  });
  return launched;
}

void finishApplication(std::shared_ptr<AppModel>& model) {
  if (!model)
    return;
  model->shutdown();
  model.reset();
}

bool wantsPopover(const LaunchOptions& options,
                  const std::function<const char*(const char*)>& getEnvironment) {
  if (options.headless || options.statusReport || options.dashboardURL)
    return false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = getEnvironment(name);
    if (value && *value)
      return true;
  }
  return false;
}

std::filesystem::path popoverProgram(const std::filesystem::path& self) {
  return self.parent_path() / "quenbo-popover";
}

std::string execProgram(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) {
  std::vector<std::string> copy = arguments;
  if (copy.empty())
    copy.emplace_back();
  copy[0] = program.string();
  std::vector<char*> argv;
  for (std::string& argument : copy)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return std::strerror(errno);
}

}  // namespace pavisk
