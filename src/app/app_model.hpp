#pragma once

// The application model: the one object the popover, the settings and the
// onboarding read and call. It owns the app database, the item store, the two
// engines (phone and app channel), the alert service and the change tracker;
// it starts the Messages listener, the dashboard server and the periodic
// loops, keeps the data the views show as observable properties, and carries
// out the user's actions.
//
// The model is a main-actor object: every member runs on the thread of the
// MainLoop it was built with. Operations that wait for another actor (the
// engines, the alert service, the pipeline, the dashboard) wait through the
// loop's await, which keeps running posted main-actor work meanwhile. Hooks,
// observers and periodic passes hold the model through weak references and
// post their work to the loop.
//
// The members are defined in one source file per concern:
//   app_model.cpp              construction and the stored preferences
//   app_model_start.cpp        start-up, the periodic loops, alert sync, outbox
//   app_model_listener.cpp     the Messages listener
//   app_model_permissions.cpp  the setup checks
//   app_model_refresh.cpp      the view data, link previews, note summaries
//   app_model_status.cpp       the status report and the menu-bar label
//   app_model_actions.cpp      the user's actions
//   app_model_dashboard.cpp    the dashboard server and opening it
//   app_model_entries.cpp      entries by tab

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/app_environment.hpp"
#include "app/item_list.hpp"
#include "app/main_loop.hpp"
#include "app/observable.hpp"
#include "app/sleep_guard.hpp"
#include "core/alerts/alarm_service.hpp"
#include "core/alerts/alert_service.hpp"
#include "core/engine/alert_settings.hpp"
#include "core/engine/engine.hpp"
#include "core/messages/chat_db.hpp"
#include "core/messages/reply_outbox.hpp"
#include "model/pav_item.hpp"
#include "core/store/activity.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/inbox_note.hpp"
#include "core/sync/event_kit_store.hpp"
#include "core/sync/source_config.hpp"

namespace pavisk {

class AppStore;
class CaptureClassifier;
class ChangeTracker;
class ChatDBWatcher;
class FoundationModelClassifier;
class LinkMetadataFetching;
class LinkSummarizing;
class ImageInterpreting;
class EntryMerging;
class MessagePipeline;
class PipelineEngine;
class QuestionAnswering;
class ClockLoop;

// The setup checks; the raw values are also the labels.
enum class Check { chatDB, selfChat, messages, reminders, calendars, intelligence };
const std::vector<Check>& allChecks();
std::string_view rawValue(Check check);
std::optional<Check> checkFromRawValue(std::string_view raw);
// What is missing while the check fails, as the log says it ("no self-chat
// yet"): the labels name what is there when it passes.
std::string_view missingText(Check check);

// What the menu-bar label counts.
enum class MenuBarCount { dueAndOverdue, all, none };
std::string_view rawValue(MenuBarCount count);
std::optional<MenuBarCount> menuBarCountFromRawValue(std::string_view raw);

// What the composer's Undo takes back: an undo-log row, or the app channel's
// latest capture or command.
struct UndoKind {
  std::optional<std::int64_t> id;  // byID when set, latest otherwise
  static UndoKind byID(std::int64_t id) { return {id}; }
  static UndoKind latest() { return {}; }
  bool operator==(const UndoKind&) const = default;
};

// The popover's tabs.
enum class EntryTab { today, events, reminders, todos, tasks, links, notes };
// The item kind a tab lists; none for today.
std::optional<ItemKind> kindOf(EntryTab tab);

// One row of the popover: an item, a link or a note.
struct Entry {
  std::variant<PavItem, Bookmark, InboxNote> value;
  // "item:<id>", "link:<id>" or "note:<id>".
  std::string id() const;
  bool operator==(const Entry&) const = default;
};

// The menu-bar label's colours.
enum class LabelColor { orange, red };

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  using HealthMap = std::map<Check, bool>;
  using NoteMap = std::map<Check, std::string>;

  // Timing of the loops and delays, in seconds.
  static constexpr double kRefreshPeriod = 300;
  static constexpr double kHealthPeriod = 60;
  static constexpr double kAlertPeriod = 20;
  static constexpr double kWakeDelay = 5;
  static constexpr double kDebounce = 1;
  // How often the files are looked at while the listener waits for the
  // Messages database or the self-chat.
  static constexpr double kListenerRetryPeriod = 2;
  static constexpr int kPreferredPort = 47821;

  // Builds the model (steps of construction in app_model.cpp). Throws
  // AppModel::OpenFailure, whose text is "Can't open the app database: " and
  // the error, when the app database cannot be opened; nothing else starts.
  static std::shared_ptr<AppModel> make(AppEnvironment environment, MainLoop& loop);
  struct OpenFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  ObservationRegistrar registrar;

  // ---- Observable properties ----
  Observable<HealthMap> health{registrar, "health"};
  Observable<NoteMap> healthNote{registrar, "healthNote"};
  Observable<bool> listenerRunning{registrar, "listenerRunning", false};
  Observable<int> outboxQueued{registrar, "outboxQueued", 0};
  Observable<std::optional<std::string>> sendError{registrar, "sendError"};
  // While the reply rate limiter holds the replies back: until when.
  Observable<std::optional<Date>> repliesPausedUntil{registrar, "repliesPausedUntil"};
  Observable<std::vector<PavItem>> events{registrar, "events"};
  Observable<std::vector<PavItem>> dueToday{registrar, "dueToday"};
  Observable<std::vector<PavItem>> overdue{registrar, "overdue"};
  Observable<std::vector<PavItem>> undated{registrar, "undated"};
  // The item store's own list of the open reminders, todos and tasks.
  Observable<ItemList> openItems{registrar, "openItems"};
  Observable<std::vector<PavItem>> upcomingEvents{registrar, "upcomingEvents"};
  Observable<std::vector<Bookmark>> bookmarks{registrar, "bookmarks"};
  Observable<std::vector<InboxNote>> notes{registrar, "notes"};
  Observable<std::vector<Activity>> activity{registrar, "activity"};
  Observable<std::int64_t> bookmarksThisWeek{registrar, "bookmarksThisWeek", 0};
  Observable<std::int64_t> completedToday{registrar, "completedToday", 0};
  Observable<std::optional<std::string>> lastReply{registrar, "lastReply"};
  Observable<std::optional<UndoKind>> lastUndo{registrar, "lastUndo"};
  Observable<std::optional<Date>> lastRefresh{registrar, "lastRefresh"};
  Observable<std::vector<PavItem>> checkedOff{registrar, "checkedOff"};
  Observable<std::vector<PavItem>> completed{registrar, "completed"};
  Observable<std::string> draft{registrar, "draft"};
  Observable<bool> showingSettings{registrar, "showingSettings", false};
  Observable<int> focusComposer{registrar, "focusComposer", 0};
  Observable<bool> previewsFilled{registrar, "previewsFilled", false};
  Observable<MenuBarCount> menuBarCount{registrar, "menuBarCount", MenuBarCount::dueAndOverdue};
  Observable<std::string> handle{registrar, "handle"};
  Observable<std::vector<ChatInfo>> watchedChats{registrar, "watchedChats"};
  Observable<SourceConfig> sourceConfig{registrar, "sourceConfig"};
  Observable<std::vector<EventKitStore::Source>> sources{registrar, "sources"};
  Observable<bool> launchAtLogin{registrar, "launchAtLogin", false};
  Observable<AlertSettings> alertSettings{registrar, "alertSettings"};
  Observable<bool> preventSleep{registrar, "preventSleep", false};
  Observable<double> askThreshold{registrar, "askThreshold", 0.8};
  Observable<bool> serverRunning{registrar, "server", false};
  Observable<std::optional<PlannedAlert>> nextAlert{registrar, "nextAlert"};
  // The way the items' own alarms go out: desktop notices while a
  // notification service answers, the chat otherwise.
  Observable<AlarmPath> alarmPath{registrar, "alarmPath", AlarmPath::chat};
  Observable<std::optional<std::string>> selfChatGUID{registrar, "selfChatGUID"};
  // Today overview: the starts of the days with a completion, newest first,
  // from today back to the first day without one (the streak's days).
  Observable<std::vector<Date>> completionDays{registrar, "completionDays"};

  // ---- Services ----
  AppStore& store() { return *store_; }
  EventKitStore& items() { return *items_; }
  Engine& engine() { return *engine_; }
  Engine& appEngine() { return *appEngine_; }
  AlertService& alerts() { return *alerts_; }
  AlarmService& alarms() { return *alarms_; }
  ChangeTracker& tracker() { return *tracker_; }
  SleepGuard& sleepGuard() { return sleepGuard_; }
  MessagePipeline* pipeline() { return pipeline_.get(); }
  DashboardServer* server() { return server_.get(); }
  MainLoop& loop() { return loop_; }
  const AppEnvironment& environment() const { return env_; }

  // ---- Start-up and loops (app_model_start.cpp) ----
  // startServices(), then firstPass().
  void start();
  // What "running" needs: the hooks, the lists, the listener, the server
  // and the loops.
  void startServices();
  // The first reading of the items for the views, the change tracker's
  // first sync and the alert plan; the program posts it to run after it says
  // it is running, so that a start over many items answers at once.
  void firstPass();
  // Stops the loops, the observers, the watcher and the server; for the
  // program's clean exit (the model itself has no other tear-down).
  void shutdown();
  void syncAndPlan();
  // The next alert of the chat: its own, or an alarm it sends in place of
  // the desktop.
  std::optional<PlannedAlert> nextPlannedAlert();
  // Sends what the outbox holds; the queue's length and the send error are
  // updated on the main loop when the drain is done.
  void drainOutbox();
  std::vector<std::string> handles() const;
  // Takes in what the pipeline says of its outbox: the queue's length, the
  // send error and the pause, whose end then drains the outbox.
  void applyOutboxStatus(const ReplyOutbox::Status& status);
  // "Replies paused until 9:14 PM: 12 replies within a minute" while the
  // rate limiter holds the replies back (the time in the user's zone, as
  // the locale writes it); none otherwise.
  std::optional<std::string> replyPauseText() const;
  // The end of that pause alone ("9:14 PM").
  std::optional<std::string> replyPauseEnd() const;
  // One pass of each loop and the wake handler's work (the loops call these).
  void refreshPass();
  void healthPass();
  void alertPass();
  void wakePass();
  // Where the health shortcut's file is read from.
  std::filesystem::path healthFile();

  // ---- Listener (app_model_listener.cpp) ----
  void startListener();
  // Whether the popover's Settings are there to take the handle (the
  // environment's settingsWindow); the popover program says so before the
  // loop runs the start when it ends up without windows.
  void setSettingsWindow(bool shown) { env_.settingsWindow = shown; }

  // ---- Permissions (app_model_permissions.cpp) ----
  void checkPermissions();
  void requestAutomation();
  void retry();
  // The calendar steps of the start and of retry(): access asked for (which
  // opens the calendar folder anew when it came or came back), the
  // program's lists made where missing, the watched configuration migrated
  // once, the sources listed.
  void prepareCalendars();
  // The look at the calendar folder of the health loop's pass and of every
  // store-changed notice: when access to it came or went since the last
  // look (or the calendar steps) saw it, or the folder came (or came back)
  // since the calendar steps last ran (a folder made after the start, one
  // put back or made again, one made writable), whatever a refresh showed
  // meanwhile, it is logged as a notice, the calendar steps run again (with
  // access), and the views and the checks are refreshed.
  void checkCalendarAccess();
  bool intelligenceAvailable() const;
  // The folders the setup checks concern, to open in the file manager: the
  // Messages database's folder and the calendar folder, each the nearest
  // folder of its path that exists.
  std::filesystem::path messagesFolder() const;
  std::filesystem::path calendarFolder() const;
  // The calendar folder the program uses (--calendars, QUENBO_CALENDARS or
  // the data folder's own), as the settings show it.
  std::filesystem::path calendarRoot() const;

  // ---- View data (app_model_refresh.cpp) ----
  void refresh();
  void scheduleRefresh(std::optional<LiveScope> scope);
  bool summarizeNotes();
  void fillPreviews();
  std::vector<std::string> knownTags() const;

  // ---- Status and label (app_model_status.cpp) ----
  std::string statusText();
  // Logs "not ready: <what is missing>: <note>" as a notice for each of
  // `checks` that fails (the model's check excepted: it is optional), where
  // the user running it headless sees it; a line is not written again while
  // it stays the same.
  void logWhatIsMissing(const std::vector<Check>& checks);
  std::string label() const;
  std::string labelSymbol() const;
  std::optional<LabelColor> labelColor() const;

  // ---- User actions (app_model_actions.cpp) ----
  void quickAdd(const std::string& text);
  void undo(const UndoKind& kind);
  void setCompleted(const PavItem& item, bool done);
  void snooze(const PavItem& item, const std::string& phrase);
  void tidy(const PavItem& item);
  void deleteItem(const PavItem& item);
  void deleteBookmark(const Bookmark& bookmark);
  void deleteNote(const InboxNote& note);
  void open(const PavItem& item);
  void openInDashboard(const Entry& entry);
  // Stores the handle text (trimmed) and restarts the listener for it.
  void saveHandle(const std::string& text);
  // Stores the handle text only, for a listener not started yet.
  void storeHandle(const std::string& text);
  void saveSourceConfig();
  void setWatched(const EventKitStore::Source& source, bool shown);
  bool captureReplies();
  void setCaptureReplies(bool on);
  void setLaunchAtLogin(bool on);
  void saveAlertSettings();
  // The when-suffix of a snooze reply (" to Tomorrow 9:00 AM", " to Fri").
  static std::string snoozeSuffix(const PavItem& updated, Date now, const Calendar& calendar);
  // The dashboard path of an entry.
  static std::string dashboardPath(const Entry& entry);

  // ---- Popover actions that report their outcome (app_model_popover.cpp) ----
  // Each does what the action of the same name does, reply line included,
  // and tells whether the change was made, so the popover can keep or undo
  // what it showed at once.
  // The draft was handed to the app engine and answered; a failure to reach
  // it is logged and answered with "Couldn't save that: " and the error.
  bool quickAddSaved(const std::string& text);
  bool snoozeSaved(const PavItem& item, const std::string& phrase);
  bool deleteItemSaved(const PavItem& item);
  bool deleteBookmarkSaved(const Bookmark& bookmark);
  bool deleteNoteSaved(const InboxNote& note);

  // ---- Dashboard (app_model_dashboard.cpp) ----
  void startServer();
  // Why a file cannot go to the self-chat yet: "Quenbo hasn't found your
  // self-chat yet." and, headless, what the setup notes say is missing
  // (with the popover: where its status is).
  std::string noSelfChatText() const;
  // The port the dashboard server listens on; none while it does not run.
  std::optional<int> dashboardPort() const;
  std::string openDashboard(const std::string& path, const std::optional<std::string>& tag);
  std::optional<std::filesystem::path> healthShortcut() const;

  // ---- Entries by tab (app_model_entries.cpp) ----
  std::vector<Entry> entries(EntryTab tab) const;
  std::vector<PavItem> completedEntries(EntryTab tab) const;
  std::optional<PavItem> nextEvent() const;
  bool hasAnyEntries() const;

  // ---- Today overview (app_model_today.cpp) ----
  // Whether the overdue section of the Today tab is expanded: the stored view
  // preference "showOverdue", true when it was never set or cannot be read.
  bool showOverdue() const;
  // Stores the choice at once; a failed write is logged and changes nothing.
  void setShowOverdue(bool expanded);

  // The preferences construction reads. A preference whose read failed has
  // its default and is marked unread: it is not written back, so a passing
  // database failure never erases what the user chose.
  struct StoredPreferences {
    double askThreshold = 0.8;
    bool thresholdRead = false;
    MenuBarCount menuBarCount = MenuBarCount::dueAndOverdue;
    bool menuBarCountRead = false;
    bool preventSleep = false;
    bool preventSleepRead = false;
    std::string handle;
    bool operator==(const StoredPreferences&) const = default;
  };
  using SettingReader = std::function<std::optional<std::string>(const std::string& key)>;
  static StoredPreferences readPreferences(const SettingReader& read);

  // Refreshes started and applied so far (each refresh is numbered; one that
  // finishes after a newer one has applied its lists is dropped).
  std::uint64_t refreshesStarted() const { return refreshesStarted_; }
  std::uint64_t refreshesApplied() const { return lastAppliedRefresh_; }

 private:
  AppModel(AppEnvironment environment, MainLoop& loop);
  void construct();
  void writePreference(const std::string& key, const std::optional<std::string>& value,
                       std::string_view operation);
  Date now() const { return env_.clock->now(); }
  template <typename T>
  T await(std::future<T> future) {
    return loop_.await(std::move(future));
  }
  // Runs `work` on the main loop after `seconds` on the clock, unless `stop`
  // is requested first.
  void after(double seconds, std::function<void(AppModel&)> work);
  void installHooks(Engine& engine);
  // Runs a link's or note's deletion on the app engine, waiting for it on
  // the main loop, and reports it in the reply line as the deletions of the
  // popover do: `deletedText` when the deletion stands without its undo row,
  // `failureText` and the error when it failed; false when it failed.
  bool deletionSaved(std::function<Engine::DashboardDeletion(Engine&)> erase,
                     const std::string& deletedText, const std::string& failureText,
                     std::string_view operation);
  // The link or note leaves the model's list at once, before the engine has
  // answered; the refresh after the deletion brings it back if it failed.
  void dropBookmark(std::int64_t id);
  void dropNote(std::int64_t id);
  void listenerFailed(std::string_view operation);
  // The chat.db check while the listener runs: failed with a note when its
  // start found missing columns, or while the attachments cannot be read.
  void showChatDBCheck();
  // The watcher of start number `generation` found that the attachments
  // cannot be read (why), or can be again (none).
  void attachmentsChanged(std::uint64_t generation, std::optional<std::string> failure);
  // After a start that found no Messages database or no self-chat: tries
  // again whenever the database's files change.
  void waitForMessagesDatabase();

  AppEnvironment env_;
  MainLoop& loop_;
  SleepGuard sleepGuard_;

  std::unique_ptr<AppStore> store_;
  std::unique_ptr<EventKitStore> items_;
  std::unique_ptr<FoundationModelClassifier> classifier_;
  std::unique_ptr<LinkMetadataFetching> phoneLinks_, appLinks_;
  std::unique_ptr<LinkSummarizing> phoneSummarizer_, appSummarizer_;
  std::unique_ptr<ImageInterpreting> phoneImages_, appImages_;
  std::unique_ptr<EntryMerging> merger_;
  std::unique_ptr<QuestionAnswering> phoneAnswerer_, appAnswerer_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Engine> appEngine_;
  std::unique_ptr<PipelineEngine> phoneLink_;
  std::unique_ptr<AlertService> alerts_;
  std::unique_ptr<AlarmService> alarms_;
  std::unique_ptr<ChangeTracker> tracker_;

  // The listener's parts; a pipeline is kept until a new one replaces it.
  std::shared_ptr<ChatDB> chatDB_;
  std::unique_ptr<MessageSending> sender_;
  std::unique_ptr<AudioTranscribing> transcriber_;
  std::unique_ptr<ImageReading> imageReader_;
  std::shared_ptr<MessagePipeline> pipeline_;
  std::unique_ptr<ChatDBWatcher> watcher_;
  // What the chat.db check shows while the listener runs (showChatDBCheck()):
  // the missing columns the start found, and why the watcher cannot read
  // the attachments of new messages, while that lasts. The generation counts
  // the starts, so that word from a watcher stopped since is passed over.
  std::vector<std::string> chatDBProblems_;
  std::optional<std::string> attachmentsFailure_;
  std::uint64_t listenerGeneration_ = 0;
  // Pipelines replaced by a restart; kept until shutdown, since an alert
  // send or a watcher handler may still hold them.
  std::vector<std::shared_ptr<MessagePipeline>> retiredPipelines_;
  std::vector<std::unique_ptr<MessageSending>> retiredSenders_;
  // Requested by shutdown(): the backfill, the listener's retry and the
  // modules' waits for a file end (the pipelines' reads are stopped first).
  std::stop_source stop_;
  // While the listener waits for the Messages database or the self-chat:
  // the look at its files, how they were at the last try, and since when
  // it waits (what was texted since then is answered once it starts).
  std::unique_ptr<ClockLoop> listenerRetry_;
  std::string retryStamp_;
  std::optional<Date> waitingSince_;

  std::unique_ptr<DashboardServer> server_;
  int serverPort_ = 0;
  // The "not ready" lines logged last, by check (logWhatIsMissing).
  std::map<Check, std::string> missingLogged_;

  std::vector<std::unique_ptr<ClockLoop>> loops_;
  // The analytics client this model started (Analytics::start), 0 when none.
  std::uint64_t analyticsTicket_ = 0;
  std::shared_ptr<void> wakeObserver_;
  std::optional<StoreObserverToken> changeObserver_;
  // The calendar store's count of arrivals when the calendar steps last ran,
  // and the access to reminders and events the calendar look last saw.
  std::uint64_t calendarArrivals_ = 0;
  std::optional<std::pair<bool, bool>> calendarAccess_;
  std::optional<Date> lastHealthDate_;

  // The debounced refresh.
  std::uint64_t refreshGeneration_ = 0;
  std::set<LiveScope> pendingScopes_;
  bool pendingEverything_ = false;
  std::uint64_t refreshesStarted_ = 0;
  std::uint64_t lastAppliedRefresh_ = 0;

  struct Timer {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Timer> timers_;

  // The source-image backfill the listener start runs at low priority; one
  // at a time, stopped and joined by shutdown() (declared last, so it is
  // joined before the store it writes to goes).
  struct Backfill {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  void startBackfill(std::shared_ptr<ChatDB> db);
  Backfill backfill_;
};

}  // namespace pavisk
