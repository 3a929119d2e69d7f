#pragma once

// The world the application model runs in: its folders, clock and calendar,
// and the platform services it builds its core services over. The program
// takes the system's (AppEnvironment::system()); tests put fakes in.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/dashboard_server.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/serial_queue.hpp"
#include "ports/audio_transcribing.hpp"
#include "ports/calendar_store.hpp"
#include "ports/desktop.hpp"
#include "ports/desktop_notifications.hpp"
#include "ports/http_posting.hpp"
#include "ports/image_reading.hpp"
#include "ports/language_model.hpp"
#include "ports/message_sending.hpp"
#include "ports/page_fetcher.hpp"

namespace pavisk {

// The calendar folder the program uses: the one `option` (--calendars)
// names, else the one QUENBO_CALENDARS names (made absolute), else
// "calendars" in the data folder.
struct CalendarTree {
  std::filesystem::path root;
  // What named it: "--calendars" or "QUENBO_CALENDARS"; empty for the data
  // folder's own.
  std::string namedBy;
  bool named() const { return !namedBy.empty(); }
};

struct AppEnvironment {
  // `calendar` is the user's calendar (days, times and texts).
  explicit AppEnvironment(Calendar calendar) : calendar(std::move(calendar)) {}

  // The data folder: the app database, server.json and the health file.
  std::filesystem::path dataFolder;
  std::filesystem::path appDatabase;
  std::filesystem::path chatDB;
  Clock* clock = nullptr;
  Calendar calendar;
  std::string locale;

  // The calendar folder; empty root: "calendars" in the data folder.
  CalendarTree calendarTree;
  // The calendar store; when it could not be made, `calendarProblem` says
  // why and the store is one that grants nothing.
  std::shared_ptr<CalendarStore> calendars;
  std::optional<std::string> calendarProblem;
  std::shared_ptr<LanguageModel> model;
  std::shared_ptr<PageFetcher> pages;

  // Sends into the chat with that GUID.
  std::function<std::unique_ptr<MessageSending>(const std::string& chatGUID)> makeSender;
  // The permission to send through Messages: 0 when the sender's helper is
  // there and runs, -600 when it cannot be found or run.
  std::function<int()> automationStatus;
  // How the user runs the Messages stand-in from a shell (the setup notes
  // name it): its name, or its whole path where PATH does not find it.
  std::string messagesCommand = "quenbo-messages";
  // How the user runs quenbo itself from a shell (the start's log names
  // `<it> --dashboard-url`), by the same rule.
  std::string programCommand = "quenbo";
  // The popover runs beside the model (quenbo-popover): the setup notes
  // send the user to its Settings for the handle. Headless there is none,
  // and they say to start again with --handle.
  bool settingsWindow = false;
  // Voice notes and pictures; null when they cannot be read here.
  std::function<std::unique_ptr<AudioTranscribing>(std::stop_token)> makeTranscriber;
  std::function<std::unique_ptr<ImageReading>(std::stop_token)> makeImageReader;

  std::shared_ptr<PowerSource> power;
  std::shared_ptr<IdleInhibitor> inhibitor;
  std::shared_ptr<SessionState> session;
  std::shared_ptr<WakeNotices> wake;
  std::shared_ptr<LoginItem> loginItem;
  std::shared_ptr<UrlOpener> opener;
  // The items' own alarms as desktop notices; null: none here (the chat
  // alerts them in the mode "unalarmed").
  std::shared_ptr<DesktopNotifications> notifications;

  // Where the model's low-priority upkeep runs (the source-image backfill);
  // null: on a low-priority thread the model owns and joins on shutdown.
  Executor* background = nullptr;

  // Usage analytics: off unless all three are there (AppEnvironment::system()
  // gives the build's token and service address, empty by default).
  std::string analyticsToken;
  std::string analyticsAddress;
  std::shared_ptr<HttpPosting> analyticsPoster;

  // Null: this build has no dashboard server.
  DashboardFactory makeDashboard;
  // The port the dashboard server tries first; none: the program's own
  // (QUENBO_DASHBOARD_PORT replaces it, so that a restarted program is found
  // at the same address where another program holds that one).
  std::optional<int> dashboardPort;
  // The dashboard's web files, when the build ships them.
  std::optional<std::filesystem::path> webRoot;

  // The system's: the data folder of the program (QUENBO_HOME, else
  // $XDG_DATA_HOME/Pavisk), the system clock, the user's calendar, the
  // calendar folder (`calendars`: the one --calendars named, else
  // chooseCalendarTree's), and logind, sysfs, xdg-open, XDG autostart and
  // the notification service of the session bus.
  static AppEnvironment system(const std::optional<std::filesystem::path>& calendars = {});
};

CalendarTree chooseCalendarTree(const std::optional<std::filesystem::path>& option);
// Why a folder the user named cannot be the calendar folder: "The calendar
// folder X (named by --calendars) does not exist. …"; one that is a single
// calendar (calendar_detail::isCollectionFolder: a displayname or color of
// its own, or .ics files with no folders but hidden ones, or with folders
// that hold nothing of a calendar when its files show it is one) is refused
// too, naming the folder it lies in, since the program would make its lists
// inside the user's calendar. A folder of calendars with an item file beside
// them is no single calendar: the file is passed over. Empty when it can
// be, or when it is the data folder's own (made when missing).
std::string calendarTreeProblem(const CalendarTree& tree);

// How the calendar folder is opened: the files the store keeps beside it,
// in the data folder, and whether it may write at all.
struct CalendarFolderOptions {
  // Its index between runs, so that a start reads only the files that changed.
  std::filesystem::path indexFile;
  // Copies of the items removed whole, so that an undo puts back the same file.
  std::filesystem::path removedItems;
  // Reads only (the status report): nothing is made, changed or removed, in
  // the folder or beside it, and the data folder's own is not made.
  bool readsOnly = false;
};

// The calendar store over the folder of `tree` (CalendarFolderStore: access
// is granted while the folder can be read and written, looked at on every
// call, and a folder that comes or comes back is opened by itself). The data
// folder's own is made when missing; one the user named never is, and when
// empty it is taken for a folder of collections, as other programs make
// one. When the folder cannot be used now, `problem` says why. The default
// calendar and list that khal's and todoman's configurations (in
// paths::configDirectory()) name are used, and the calendars khal marks
// read-only are.
std::shared_ptr<CalendarStore> openCalendarFolder(const CalendarTree& tree,
                                                  const Calendar& calendar,
                                                  std::optional<std::string>& problem,
                                                  const CalendarFolderOptions& options = {});
// The same for the data folder's own tree at `root`.
std::shared_ptr<CalendarStore> openCalendarFolder(const std::filesystem::path& root,
                                                  const Calendar& calendar,
                                                  std::optional<std::string>& problem,
                                                  const std::filesystem::path& indexFile = {});

}  // namespace pavisk
