// What the settings views, the setup checklist and the walkthrough read of
// the application model and ask of it. The model is a main-actor object: the
// views' calls are posted to its loop, so a click returns at once, and the
// reads of the app database run on a queue of their own with the result
// handed back on the loop.

#include <QCoreApplication>

#include "app/analytics.hpp"
#include "app/app_log.hpp"
#include "core/store/app_store.hpp"
#include "ui/popover_source.hpp"

namespace pavisk::ui {

// Reads the model directly, not through later(), so it belongs on the model's loop. The result is
// a snapshot; observeSettings() tells a view when to take a new one. The reply-capture setting and
// recent activity come separately, through loadStoredPageData().
SettingsValues AppModelSource::settingsValues() const {
  SettingsValues values;
  values.health = model_.health.get();
  values.healthNote = model_.healthNote.get();
  values.listenerRunning = model_.listenerRunning.get();
  values.outboxQueued = model_.outboxQueued.get();
  values.sendError = model_.sendError.get();
  values.handle = model_.handle.get();
  values.handles = model_.handles();
  values.askThreshold = model_.askThreshold.get();
  values.launchAtLogin = model_.launchAtLogin.get();
  values.menuBarCount = model_.menuBarCount.get();
  values.preventSleep = model_.preventSleep.get();
  values.alertSettings = model_.alertSettings.get();
  values.alarmPath = model_.alarmPath.get();
  values.sources = model_.sources.get();
  values.sourceConfig = model_.sourceConfig.get();
  values.showingSettings = model_.showingSettings.get();
  values.aiAvailable = model_.intelligenceAvailable();
  values.folders = {model_.messagesFolder(), model_.calendarFolder(),
                    model_.environment().messagesCommand};
  values.calendarRoot = model_.calendarRoot().string();
  // An empty locale in the environment leaves the default of SettingsValues in place.
  if (!model_.environment().locale.empty())
    values.locale = model_.environment().locale;
#ifdef QUENBO_VERSION
  values.version = QUENBO_VERSION;
#endif
  return values;
}

// The observer ignores which property changed, so any notification leads to a call of changed.
// Nothing here removes it again: once the owner of the token is gone it does nothing, and holding
// the token weakly does not keep that owner alive.
void AppModelSource::observeSettings(std::weak_ptr<void> alive, std::function<void()> changed) {
  model_.registrar.observe([alive = std::move(alive), changed = std::move(changed)](
                               std::string_view) {
    if (!alive.expired())
      changed();
  });
}

// Work runs after the caller has returned, so it must capture its arguments by value. If the model
// is destroyed while the work waits, the work is dropped silently. weak_from_this() needs a model
// owned by a shared_ptr; otherwise the pointer is empty and nothing posted here would run.
void AppModelSource::later(std::function<void(AppModel&)> work) {
  std::weak_ptr<AppModel> weak = model_.weak_from_this();
  model_.loop().post([weak, work = std::move(work)] {
    if (auto model = weak.lock())
      work(*model);
  });
}

void AppModelSource::loadStoredPageData(std::weak_ptr<void> alive,
                                        std::function<void(const StoredPageData&)> done) {
  if (!reads_)
    reads_ = std::make_shared<SerialQueue>("settings-reads");
  std::weak_ptr<AppModel> weak = model_.weak_from_this();
  reads_->submit(
      [weak]() -> StoredPageData {
        StoredPageData data;
        auto model = weak.lock();
        // The locked pointer keeps the model alive through both reads; with the model already
        // gone, the defaults are returned.
        if (!model)
          return data;
        // Each read has its own try block, so a failure leaves only its own field at the default
        // and the other is still delivered.
        try {
          data.captureReplies = model->store().capturesGetReplies();
        } catch (const std::exception& error) {
          AppLog::record("read reply-capture setting", AppLog::app(), error);
        }
        try {
          data.activity = model->store().recentActivity(8);
        } catch (const std::exception& error) {
          AppLog::record("load recent activity", AppLog::sync(), error);
        }
        return data;
      },
      model_.loop(),
      [weak, alive = std::move(alive), done = std::move(done)](std::future<StoredPageData> result) {
        const StoredPageData data = result.get();
        // The model takes the activity even when the view that asked has gone; only done depends
        // on the view's token.
        if (auto model = weak.lock())
          model->activity = data.activity;
        if (!alive.expired())
          done(data);
      });
}

void AppModelSource::setShowingSettings(bool on) {
  model_.showingSettings = on;
}

void AppModelSource::saveHandle(const std::string& text) {
  later([text](AppModel& model) { model.saveHandle(text); });
}

void AppModelSource::setCaptureReplies(bool on) {
  later([on](AppModel& model) { model.setCaptureReplies(on); });
}

void AppModelSource::setAskThreshold(double threshold) {
  model_.askThreshold = threshold;
}

void AppModelSource::setLaunchAtLogin(bool on) {
  later([on](AppModel& model) { model.setLaunchAtLogin(on); });
}

void AppModelSource::setMenuBarCount(MenuBarCount count) {
  model_.menuBarCount = count;
}

void AppModelSource::setPreventSleep(bool on) {
  model_.preventSleep = on;
}

// The assignment comes first, so the model holds the new settings before the posted save runs.
// That save carries no copy: after two quick edits, A then B, both saves may run with B already in
// the model.
void AppModelSource::saveAlertSettings(const AlertSettings& settings) {
  model_.alertSettings = settings;
  later([](AppModel& model) { model.saveAlertSettings(); });
}

void AppModelSource::saveSourceConfig(const SourceConfig& config) {
  model_.sourceConfig = config;
  later([](AppModel& model) { model.saveSourceConfig(); });
}

void AppModelSource::setWatched(const EventKitStore::Source& source, bool on) {
  later([source, on](AppModel& model) { model.setWatched(source, on); });
}

void AppModelSource::retry() {
  later([](AppModel& model) { model.retry(); });
}

void AppModelSource::drainOutbox() {
  later([](AppModel& model) { model.drainOutbox(); });
}

void AppModelSource::requestAutomation() {
  later([](AppModel& model) { model.requestAutomation(); });
}

void AppModelSource::checkPermissions() {
  later([](AppModel& model) { model.checkPermissions(); });
}

void AppModelSource::startListener() {
  later([](AppModel& model) { model.startListener(); });
}

// Runs on the calling thread; an environment without an opener makes this do nothing.
void AppModelSource::openAddress(const std::string& address) {
  if (model_.environment().opener)
    model_.environment().opener->open(address);
}

void AppModelSource::track(const std::string& event,
                           const std::map<std::string, std::string>& properties) {
  Analytics::track(event, properties);
}

// The views' own choices are kept with the popover's other stored choices, in
// the app database; one that cannot be read counts as never made.
std::optional<std::string> AppModelSource::viewPreference(const std::string& key) const {
  // Read on the calling thread, unlike the stored page data, because the caller needs the value as
  // the return value.
  try {
    return model_.store().setting(key);
  } catch (const std::exception& error) {
    AppLog::record("read popover setting", AppLog::app(), error);
    return std::nullopt;
  }
}

void AppModelSource::setViewPreference(const std::string& key, const std::string& value) {
  setPreference(key, value);
}

// Only asks the event loop to end; main goes on to finishApplication() once its loop has returned.
void AppModelSource::quit() {
  QCoreApplication::quit();
}

}  // namespace pavisk::ui
