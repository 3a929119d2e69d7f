/*
 * Builds the environment the program runs in from the real system: folders, clock, calendar store,
 * messaging, desktop services and analytics settings. The calendar folder is chosen first,
 * together with the name of what chose it, and that name then decides whether opening the store
 * may create the folder. system() fills the fields in order, since later ones are made from
 * earlier ones. calendarTreeProblem() is separate: system() does not call it, and it only explains
 * why a folder the user named will not do.
 */
#include "app/app_environment.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "app/analytics.hpp"
#include "app/calendar_folder_store.hpp"
#include "app/module_loader.hpp"
#include "app/resources.hpp"
#include "support/date_format.hpp"
#include "support/decimal.hpp"
#include "support/paths.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "platform/http/curl_http_poster.hpp"
#include "platform/linkfetch/curl_page_fetcher.hpp"
#include "platform/messages/child_process.hpp"
#include "platform/messages/message_sender.hpp"
#include "platform/model/unavailable_language_model.hpp"
#include "platform/system/desktop_files.hpp"
#include "platform/system/freedesktop_notifications.hpp"
#include "platform/system/logind.hpp"

namespace pavisk {
// An empty option counts as not given. A relative path is made absolute against the current
// folder, so "cal" given in /srv becomes /srv/cal and a later change of folder does not move it.
// The path need not exist for this.
CalendarTree chooseCalendarTree(const std::optional<std::filesystem::path>& option) {
  if (option && !option->empty()) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(*option, ec);
    // If the path cannot be made absolute, it is kept as it was given.
    return {ec ? *option : absolute, "--calendars"};
  }
  if (auto named = paths::namedCalendarRoot())
    return {*named, "QUENBO_CALENDARS"};
  return {paths::dataDirectory() / "calendars", ""};
}

// The checks go from general to particular, and the first that fails gives the text: the folder
// must exist, be a directory and be accessible before its contents are looked at.
std::string calendarTreeProblem(const CalendarTree& tree) {
  if (!tree.named())
    return {};
  const std::string folder =
      "The calendar folder " + tree.root.string() + " (named by " + tree.namedBy + ")";
  std::error_code ec;
  const auto status = std::filesystem::status(tree.root, ec);
  if (!std::filesystem::exists(status))
    return folder + " does not exist. Name the folder your calendars are in, or make it first.";
  if (!std::filesystem::is_directory(status))
    return folder + " is not a folder. Name the folder your calendars are in.";
  // Listing a directory needs the read permission, and reaching the files in it needs the execute
  // (search) permission, so both are asked for.
  if (::access(tree.root.c_str(), R_OK | X_OK) != 0) {
    // errno is taken at once, before building the text can change it.
    const std::error_code cause(errno, std::generic_category());
    return folder + " cannot be read (" + cause.message() +
           "). Let yourself read and write it (chmod -R u+rwX on it), then start again.";
  }
  if (calendar_detail::isCollectionFolder(tree.root)) {
    // The calendars would be made inside this one calendar: its parent is
    // most likely the folder meant.
    const std::filesystem::path normal = tree.root.lexically_normal();
    // A trailing slash leaves a path without a filename, and its parent_path() only drops the
    // slash. So /srv/cal/work/ first becomes /srv/cal/work, and both spellings end at /srv/cal.
    const std::filesystem::path parent =
        (normal.has_filename() ? normal : normal.parent_path()).parent_path();
    // Written the way the user named the folder, ready to copy: "--calendars /srv/cal" or
    // "QUENBO_CALENDARS=/srv/cal".
    const std::string naming = tree.namedBy == "--calendars" ? "--calendars " + parent.string()
                                                             : tree.namedBy + "=" + parent.string();
    return folder +
           " is a single calendar: it holds its events or todos (.ics files) itself. Name the "
           "folder your calendars are in, such as the one that holds it: " +
           naming;
  }
  return {};
}

std::shared_ptr<CalendarStore> openCalendarFolder(const CalendarTree& tree,
                                                  const Calendar& calendar,
                                                  std::optional<std::string>& problem,
                                                  const CalendarFolderOptions& folder) {
  VdirCalendarStoreOptions options;
  options.root = tree.root;
  options.timeZone = calendar.zoneId();
  options.indexFile = folder.indexFile;
  options.removedItemsFolder = folder.removedItems;
  options.readsOnly = folder.readsOnly;
  // The data folder's own is made when missing (but not to read it only).
  options.createRoot = !tree.named();
  // The opposite of createRoot: a tree is either the program's own and may be made, or the user's
  // and is read as a folder of collections when empty.
  options.emptyRootHoldsCollections = tree.named();
  const std::filesystem::path config = paths::configDirectory();
  options.khalConfig = config / "khal" / "config";
  options.todomanConfig = config / "todoman" / "config.py";
  auto store = std::make_shared<CalendarFolderStore>(options);
  // Overwrites whatever `problem` held, and the store is returned either way, so callers must look
  // at `problem` and not test the pointer.
  problem = store->problem();
  return store;
}

std::shared_ptr<CalendarStore> openCalendarFolder(const std::filesystem::path& root,
                                                  const Calendar& calendar,
                                                  std::optional<std::string>& problem,
                                                  const std::filesystem::path& indexFile) {
  // The empty `namedBy` marks the tree as the data folder's own, so a missing root may be made
  // here.
  return openCalendarFolder(CalendarTree{root, ""}, calendar, problem,
                            CalendarFolderOptions{indexFile, {}, false});
}

// The clock, locale, data folder and calendar tree are set before the services that take them.
// Lambdas kept in the environment capture their values by copy, because they run after this
// function has returned.
AppEnvironment AppEnvironment::system(const std::optional<std::filesystem::path>& calendars) {
  AppEnvironment env(Calendar::current());
  env.dataFolder = paths::dataDirectory();
  // A failure to make the data folder is not reported here.
  std::error_code ignored;
  std::filesystem::create_directories(env.dataFolder, ignored);
  env.appDatabase = paths::appDatabase();
  env.chatDB = paths::messagesDatabase();
  env.clock = &SystemClock::shared();
  env.locale = userLocale();
  env.calendarTree = chooseCalendarTree(calendars);
  // The index and the copies of removed items lie in the data folder, so a calendar folder the
  // user named elsewhere does not receive them.
  env.calendars = openCalendarFolder(
      env.calendarTree, env.calendar, env.calendarProblem,
      {env.dataFolder / "calendars.index", env.dataFolder / "calendars.removed"});
  env.model = std::make_shared<UnavailableLanguageModel>();
  env.pages = std::make_shared<CurlPageFetcher>();

  MessageSender::Options senderOptions;
  senderOptions.database = env.chatDB;
  env.makeSender = [senderOptions](const std::string& guid) -> std::unique_ptr<MessageSending> {
    return std::make_unique<MessageSender>(MessageSender::Target::chat(guid), senderOptions);
  };
  env.messagesCommand = MessageSender::command(senderOptions);
  // std::function needs a target that can be copied; through the shared pointer, copies of the
  // environment use one SenderCheck. check() reports failure by throwing, which becomes -600.
  env.automationStatus = [check = std::make_shared<SenderCheck>(senderOptions)] {
    try {
      check->check();
      return 0;
    } catch (const std::exception&) {
      return -600;
    }
  };
  // The speech and picture modules are loaded when the first voice note or
  // picture comes, not now: most of the time nothing needs them.
  const std::filesystem::path modules = moduleFolder();
  env.makeTranscriber = [locale = env.locale, modules](std::stop_token stop) {
    return moduleTranscriber(modules, locale, 30, SystemClock::shared(), std::move(stop));
  };
  env.makeImageReader = [modules](std::stop_token stop) {
    return moduleImageReader(modules, 30, SystemClock::shared(), std::move(stop));
  };

  env.power = std::make_shared<SysfsPowerSource>();
  env.inhibitor = std::make_shared<LogindIdleInhibitor>();
  env.session = std::make_shared<LogindSession>();
  env.wake = std::make_shared<LogindWakeNotices>();
  const auto program = currentExecutable();
  // quenbo-popover lies beside quenbo; both take --dashboard-url.
  if (program)
    env.programCommand = shellCommand(program->parent_path() / "quenbo");
  env.loginItem = std::make_shared<XdgAutostart>(
      XdgAutostart::defaultEntry(), (program ? program->string() : std::string("quenbo")));
  env.opener = std::make_shared<XdgUrlOpener>();
  env.notifications = std::make_shared<FreedesktopNotifications>();
  env.makeDashboard = [](DashboardParts parts) { return makeLocalDashboard(std::move(parts)); };
  if (const char* port = std::getenv("QUENBO_DASHBOARD_PORT")) {
    const auto value = wholeDecimal(port);
    // Only 1 to 65535 is taken; "0" or "70000" leaves the port unset, as if the variable were
    // missing.
    if (value && *value > 0 && *value <= 65535)
      env.dashboardPort = static_cast<int>(*value);
  }
  // Qualified because the plain name would find this struct's own member webRoot.
  env.webRoot = pavisk::webRoot();
  env.analyticsToken = Analytics::projectToken();
  env.analyticsAddress = Analytics::serviceAddress();
  // The poster is made only when both texts are there; Analytics::start() refuses a null one.
  if (!env.analyticsToken.empty() && !env.analyticsAddress.empty())
    env.analyticsPoster = std::make_shared<CurlHttpPoster>();
  return env;
}

}  // namespace pavisk
