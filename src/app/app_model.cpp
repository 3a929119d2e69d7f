/*
 * Builds the application model and loads and saves its stored preferences; it also turns the setup
 * checks and the menu-bar count into text and back. Construction has two stages: make() first puts
 * the object under a shared_ptr, then construct() opens the database, creates the stores, engines
 * and services in order of dependency, and last fills the preference properties. Those properties
 * carry change actions that write new values to the database, so the actions are installed before
 * the stored values are assigned. The destructor takes the parts down in an explicit order, users
 * before what they use.
 */
#include "app/app_model.hpp"

#include <system_error>

#include "app/app_log.hpp"
#include "app/clock_loop.hpp"
#include "core/ask/apple_answerer.hpp"
#include "core/bookmarks/link_metadata_fetcher.hpp"
#include "core/bookmarks/link_summarizer.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/follow_up.hpp"
#include "core/capture/model_image_interpreter.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "core/messages/message_pipeline.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/store/app_store.hpp"
#include "support/decimal.hpp"
#include "support/json.hpp"
#include "core/sync/change_tracker.hpp"

namespace pavisk {

// ---- Enumerations -------------------------------------------------------------

const std::vector<Check>& allChecks() {
  // A new check has to be added here as well as to the enumeration: checkFromRawValue() searches
  // this list, so one left out could not be found from its text.
  static const std::vector<Check> checks{Check::chatDB,    Check::selfChat,  Check::messages,
                                         Check::reminders, Check::calendars, Check::intelligence};
  return checks;
}

// These labels are also lookup keys, so rewording one changes what checkFromRawValue() accepts.
std::string_view rawValue(Check check) {
  switch (check) {
    case Check::chatDB:
      return "Read messages (chat.db)";
    case Check::selfChat:
      return "Self-chat found";
    case Check::messages:
      return "Send through Messages (quenbo-messages)";
    case Check::reminders:
      return "Reminders access";
    case Check::calendars:
      return "Calendar access";
    case Check::intelligence:
      return "Quenbo AI";
  }
  // Reached only for a value outside the enumeration. The switch has no default case, which lets
  // the compiler warn when a new check has no text.
  return {};
}

std::string_view missingText(Check check) {
  switch (check) {
    case Check::chatDB:
      return "can't read messages (chat.db)";
    case Check::selfChat:
      return "no self-chat yet";
    case Check::messages:
      return "can't send through Messages (quenbo-messages)";
    case Check::reminders:
      return "no access to Reminders";
    case Check::calendars:
      return "no access to Calendars";
    case Check::intelligence:
      return "no Quenbo AI";
  }
  return {};
}

// The match is exact, case included: "Calendar access" gives Check::calendars, "calendar access"
// gives nothing.
std::optional<Check> checkFromRawValue(std::string_view raw) {
  for (Check check : allChecks()) {
    if (rawValue(check) == raw)
      return check;
  }
  return std::nullopt;
}

// The texts are what the "menubar_count" setting holds. After a renaming, a row with the old text
// would no longer match and would be read as dueAndOverdue.
std::string_view rawValue(MenuBarCount count) {
  switch (count) {
    case MenuBarCount::dueAndOverdue:
      return "dueAndOverdue";
    case MenuBarCount::all:
      return "all";
    case MenuBarCount::none:
      return "none";
  }
  return {};
}

std::optional<MenuBarCount> menuBarCountFromRawValue(std::string_view raw) {
  // Has to name each count: one missing here could still be saved, but would come back as the
  // default at the next start.
  for (MenuBarCount count : {MenuBarCount::dueAndOverdue, MenuBarCount::all, MenuBarCount::none}) {
    if (rawValue(count) == raw)
      return count;
  }
  return std::nullopt;
}

// ---- Construction ---------------------------------------------------------------

std::shared_ptr<AppModel> AppModel::make(AppEnvironment environment, MainLoop& loop) {
  // The constructor is private, which rules out make_shared. construct() is a separate step
  // because weak_from_this() yields an empty pointer until a shared_ptr owns the object. If
  // construct() throws, the destructor still runs, shutdown() included, with the services not yet
  // built still null.
  std::shared_ptr<AppModel> model(new AppModel(std::move(environment), loop));
  model->construct();
  return model;
}

// sleepGuard_ is built from env_, not from the moved-from parameter, so env_ must stay declared
// before it in the class.
AppModel::AppModel(AppEnvironment environment, MainLoop& loop)
    : env_(std::move(environment)), loop_(loop), sleepGuard_(env_.power, env_.inhibitor) {}

AppModel::~AppModel() {
  shutdown();
  // The dashboard first: its work still under way (a link's page on its
  // way, a change on the engine's queue) finishes while the engines and
  // stores it reaches still exist.
  server_.reset();
  // The actors finish what is queued while their collaborators still exist.
  watcher_.reset();
  pipeline_.reset();
  retiredPipelines_.clear();
  alarms_.reset();
  alerts_.reset();
  // The engines go before the classifier, fetchers, summarizers and answerers they were given.
  // Those are left to the implicit destruction in reverse order of declaration, which releases
  // store_ after the other services.
  appEngine_.reset();
  engine_.reset();
}

AppModel::StoredPreferences AppModel::readPreferences(const SettingReader& read) {
  StoredPreferences stored;
  // The row's text; absent after a failed read, which is logged.
  auto attempt = [&read](const std::string& key, std::string_view operation,
                         bool& succeeded) -> std::optional<std::string> {
    try {
      auto text = read(key);
      // Set for an absent row too: that is a successful read whose answer is the default. Only an
      // exception marks the preference unread.
      succeeded = true;
      return text;
    } catch (const std::exception& error) {
      AppLog::record(operation, AppLog::app(), error);
      succeeded = false;
      return std::nullopt;
    }
  };
  if (auto text = attempt("confidence_threshold", "read confidence-threshold setting",
                          stored.thresholdRead)) {
    // Text that is no number, such as "high", leaves the threshold at 0.8 while thresholdRead
    // stays true.
    if (auto number = decimalNumber(*text))
      stored.askThreshold = *number;
  }
  if (auto text = attempt("menubar_count", "read menu bar count", stored.menuBarCountRead))
    stored.menuBarCount = menuBarCountFromRawValue(*text).value_or(MenuBarCount::dueAndOverdue);
  if (auto text = attempt("prevent_sleep", "read prevent-sleep setting", stored.preventSleepRead))
    stored.preventSleep = *text == "on";
  // The flag is dropped because construct() does not write the handle back. A failed read
  // therefore looks the same as no handle: an empty string.
  bool handleRead = false;
  if (auto text = attempt("allowlist_handle", "read allowlisted handle", handleRead))
    stored.handle = *text;
  return stored;
}

// Called from the properties' change actions, so a failure is logged and not passed on to whoever
// assigned the property. The new value then holds in memory only, and the next start reads the old
// row.
void AppModel::writePreference(const std::string& key, const std::optional<std::string>& value,
                               std::string_view operation) {
  try {
    store_->setSetting(key, value);
  } catch (const std::exception& error) {
    AppLog::record(operation, AppLog::app(), error);
  }
}

void AppModel::construct() {
  // 1. Fields have their initial values; the login item is asked now.
  launchAtLogin = env_.loginItem && env_.loginItem->isEnabled();

  // 2. The app database: the one failure that stops the program.
  try {
    store_ = AppStore::init(env_.appDatabase, *env_.clock);
  } catch (const std::exception& error) {
    AppLog::record("open app database", AppLog::app(), error);
    throw OpenFailure(std::string("Can't open the app database: ") + error.what());
  }

  // 3. The stored source configuration; the stored text is never changed here.
  SourceConfig config;
  try {
    if (auto text = store_->setting("source_config")) {
      try {
        // config is assigned only after the whole text has decoded, so bad JSON leaves the default
        // configuration intact. The outer handler gives a failed read the same result, and
        // construction goes on in both cases.
        config = Json::parse(*text).get<SourceConfig>();
      } catch (const std::exception& error) {
        AppLog::record("decode source configuration", AppLog::app(), error);
      }
    }
  } catch (const std::exception& error) {
    AppLog::record("read source configuration", AppLog::app(), error);
  }

  // 4-9. The item store, one classifier for both engines, the engines, the
  // alert and alarm services and the change tracker.
  items_ = std::make_unique<EventKitStore>(env_.calendars, config, env_.calendar);
  classifier_ = std::make_unique<FoundationModelClassifier>(env_.model, env_.calendar, env_.locale);
  // Each channel gets its own fetcher, summarizer, image interpreter and answerer. The classifier,
  // the item store and the database are shared, so they have to serve calls from both engines.
  phoneLinks_ = std::make_unique<LinkMetadataFetcher>(env_.pages);
  appLinks_ = std::make_unique<LinkMetadataFetcher>(env_.pages);
  phoneSummarizer_ = std::make_unique<FoundationLinkSummarizer>(env_.model);
  appSummarizer_ = std::make_unique<FoundationLinkSummarizer>(env_.model);
  phoneImages_ = std::make_unique<FoundationImageInterpreter>(env_.model, env_.calendar,
                                                              env_.locale, *env_.clock);
  appImages_ = std::make_unique<FoundationImageInterpreter>(env_.model, env_.calendar, env_.locale,
                                                            *env_.clock);
  merger_ = std::make_unique<FoundationModelFollowUp>(env_.model);
  phoneAnswerer_ = std::make_unique<AppleAnswerer>(env_.model, env_.calendar);
  appAnswerer_ = std::make_unique<AppleAnswerer>(env_.model, env_.calendar);
  engine_ = std::make_unique<Engine>(*store_, *items_, *classifier_, phoneLinks_.get(),
                                     phoneSummarizer_.get(), phoneAnswerer_.get(), *phoneImages_,
                                     merger_.get(), EngineOptions{}, ConversationChannel::phone,
                                     *env_.clock, env_.calendar);
  // The nullptr stands where the phone engine receives merger_: the app channel is given no
  // follow-up merger.
  appEngine_ = std::make_unique<Engine>(
      *store_, *items_, *classifier_, appLinks_.get(), appSummarizer_.get(), appAnswerer_.get(),
      *appImages_, nullptr, EngineOptions{}, ConversationChannel::app, *env_.clock, env_.calendar);
  // The pipeline records each call's outcome in a synced commit right after.
  phoneLink_ = std::make_unique<EngineLink>(*engine_, &store_->database());
  EventKitStore* items = items_.get();
  // True only with access to both reminders and events; one alone is not enough. The raw pointer
  // holds because the alert service, the alarm service and the tracker that receive this function
  // are destroyed before items_.
  auto hasAccess = [items] { return items->remindersAuthorized() && items->eventsAuthorized(); };
  alerts_ = std::make_unique<AlertService>(*store_, *items_, *engine_, *env_.clock, env_.calendar,
                                           hasAccess);
  // The model owns the alarm service, so a shared pointer in its callback would form a cycle and
  // keep the model alive for good.
  std::weak_ptr<AppModel> weak = weak_from_this();
  MainLoop* loop = &loop_;
  alarms_ = std::make_unique<AlarmService>(
      *store_, *items_, *engine_, env_.notifications.get(), *env_.clock, env_.calendar,
      [weak, loop](AlarmPath path) {
        // Observable properties belong to the main loop's thread, so the change is posted there.
        // The weak pointer is locked only when the posted work runs, as the model may have gone in
        // between.
        loop->post([weak, path] {
          if (auto model = weak.lock())
            model->alarmPath = path;
        });
      },
      hasAccess);
  tracker_ =
      std::make_unique<ChangeTracker>(*store_, *items_, *env_.clock, hasAccess, env_.calendar, 30);

  // 10. The alert settings.
  alertSettings = AlertSettings::load(*store_);

  // 11-13. The preferences that write themselves back. A value that cannot
  // be read at all is used as its default in memory and nothing is written,
  // so a passing database failure never erases the user's choice.
  askThreshold.setChangeAction([this](const double& value) {
    // The default is saved as no value. The comparison is exact: the literal 0.8 matches, while a
    // computed 0.1 + 0.7, which is 0.7999999999999999, is written out as a number. The same
    // default stands in StoredPreferences and in the property's initial value; the three have to
    // change together.
    writePreference("confidence_threshold",
                    value == 0.8 ? std::nullopt : std::optional(shortestDecimal(value)),
                    "save confidence-threshold setting");
  });
  menuBarCount.setChangeAction([this](const MenuBarCount& value) {
    writePreference("menubar_count",
                    value == MenuBarCount::dueAndOverdue
                        ? std::nullopt
                        : std::optional(std::string(rawValue(value))),
                    "save menu bar count");
  });
  preventSleep.setChangeAction([this](const bool& value) {
    writePreference("prevent_sleep", value ? std::optional<std::string>("on") : std::nullopt,
                    "save prevent-sleep setting");
    // Runs even when the write above failed, since writePreference() does not throw: the guard
    // follows the value in memory.
    sleepGuard_.update(value);
  });

  // Has to come after the change actions are set: a stored "on" reaches sleepGuard_ through the
  // action that the assignment to preventSleep triggers.
  const StoredPreferences stored =
      readPreferences([this](const std::string& key) { return store_->setting(key); });
  if (stored.thresholdRead)
    askThreshold = stored.askThreshold;
  else
    askThreshold.setWithoutAction(stored.askThreshold);
  if (stored.menuBarCountRead)
    menuBarCount = stored.menuBarCount;
  else
    menuBarCount.setWithoutAction(stored.menuBarCount);
  if (stored.preventSleepRead) {
    preventSleep = stored.preventSleep;
  } else {
    preventSleep.setWithoutAction(stored.preventSleep);
    // setWithoutAction() bypasses the action that informs the guard, so it is told here directly;
    // after a failed read the value is false.
    sleepGuard_.update(stored.preventSleep);
  }

  // 14. The handle.
  handle = stored.handle;

  // 15. Pages are fetched without a shared cache here: every fetch is bounded
  // by its own size cap and time-out.

  // 16. The configuration of step 3.
  sourceConfig = config;
}

}  // namespace pavisk
