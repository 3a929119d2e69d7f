// Start-up, the periodic loops, the alert sync and the outbox.

#include <algorithm>
#include <atomic>

#include "app/analytics.hpp"
#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "app/clock_loop.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/health/health_import.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "core/messages/message_pipeline.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/change_tracker.hpp"
#include "support/date_format.hpp"
#include "support/text.hpp"

namespace pavisk {

void AppModel::installHooks(Engine& engine) {
  std::weak_ptr<AppModel> weak = weak_from_this();
  MainLoop* loop = &loop_;
  auto status = [weak, loop]() -> std::string {
    if (weak.expired())
      return {};
    return loop->call<std::string>(
        [weak]() -> std::string {
          auto model = weak.lock();
          return model ? model->statusText() : std::string();
        },
        std::string());
  };
  auto dash = [weak, loop](DashView view, const std::optional<std::string>& tag) -> std::string {
    if (weak.expired())
      return {};
    return loop->call<std::string>(
        [weak, view, tag]() -> std::string {
          auto model = weak.lock();
          return model ? model->openDashboard(std::string(rawValue(view)), tag) : std::string();
        },
        std::string());
  };
  auto onChange = [weak, loop] {
    loop->post([weak] {
      if (auto model = weak.lock())
        model->scheduleRefresh(std::nullopt);
    });
  };
  auto onUsage = [loop](const UsageEvent& event) {
    loop->post([event] { Analytics::track(event.name, event.properties); });
  };
  await(engine.queue().submit([&engine, status, dash, onChange, onUsage] {
    engine.setHooks(status, dash, onChange);
    engine.setUsageHook(onUsage);
  }));
}

void AppModel::after(double seconds, std::function<void(AppModel&)> work) {
  std::weak_ptr<AppModel> weak = weak_from_this();
  // Finished timers go first, so the list stays short.
  std::erase_if(timers_, [](const Timer& timer) { return timer.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The moment is taken now, not when the thread gets to wait.
  const Date deadline = now().adding(seconds);
  timers_.push_back({done, std::jthread([weak, deadline, done, work = std::move(work),
                                         clock = env_.clock, loop = &loop_](std::stop_token stop) {
                       // A wait cut short by anything but a stop still runs the work.
                       clock->waitUntil(deadline, stop);
                       if (!stop.stop_requested()) {
                         loop->post([weak, work] {
                           if (auto model = weak.lock())
                             work(*model);
                         });
                       }
                       *done = true;
                     })});
}

void AppModel::start() {
  startServices();
  firstPass();
}

void AppModel::firstPass() {
  refresh();
  syncAndPlan();
  Analytics::dailySnapshot(*this);
}

void AppModel::startServices() {
  Analytics::Setup analytics;
  analytics.token = env_.analyticsToken;
  analytics.serviceAddress = env_.analyticsAddress;
  analytics.poster = env_.analyticsPoster;
  analytics.clock = env_.clock;
  analytics.store = store_.get();
  analytics.appVersion = QUENBO_VERSION;
  analyticsTicket_ = Analytics::start(analytics);
  classifier_->prewarm();
  sleepGuard_.update(preventSleep);
  installHooks(*engine_);
  installHooks(*appEngine_);
  prepareCalendars();

  std::weak_ptr<AppModel> weak = weak_from_this();
  MainLoop* loop = &loop_;
  changeObserver_ = env_.calendars->addStoreChangedObserver([weak, loop] {
    loop->post([weak] {
      if (auto model = weak.lock()) {
        // A folder that came, came back or went is told of at once, not at
        // the health loop's next pass.
        model->checkCalendarAccess();
        model->scheduleRefresh(LiveScope::items);
      }
    });
  });
  if (env_.wake) {
    wakeObserver_ = env_.wake->observe([weak, loop] {
      loop->post([weak] {
        if (auto model = weak.lock())
          model->after(kWakeDelay, [](AppModel& m) { m.wakePass(); });
      });
    });
  }

  startListener();
  startServer();

  auto pass = [weak](void (AppModel::*member)()) {
    return [weak, member] {
      if (auto model = weak.lock())
        ((*model).*member)();
    };
  };
  loops_.push_back(std::make_unique<ClockLoop>(*env_.clock, loop_, kRefreshPeriod, false,
                                               pass(&AppModel::refreshPass)));
  loops_.push_back(std::make_unique<ClockLoop>(*env_.clock, loop_, kHealthPeriod, true,
                                               pass(&AppModel::healthPass)));
  loops_.push_back(std::make_unique<ClockLoop>(*env_.clock, loop_, kAlertPeriod, false,
                                               pass(&AppModel::alertPass)));
}

void AppModel::shutdown() {
  // The pipelines' reads end first, by the pipelines' own stop: a voice note
  // or picture still waiting for its file is left for the next start. The
  // modules' stop (stop_, below) would end the same waits as if the file
  // never came, and its message would be answered as failed.
  if (pipeline_)
    pipeline_->stopReads();
  for (const auto& retired : retiredPipelines_)
    retired->stopReads();
  for (auto& loop : loops_)
    loop->stop();
  loops_.clear();
  // The client reads this model's clock: it ends with the model's run.
  Analytics::stop(analyticsTicket_);
  analyticsTicket_ = 0;
  wakeObserver_.reset();
  if (changeObserver_ && env_.calendars) {
    env_.calendars->removeStoreChangedObserver(*changeObserver_);
    changeObserver_.reset();
  }
  for (auto& timer : timers_)
    timer.thread.request_stop();
  timers_.clear();
  stop_.request_stop();
  listenerRetry_.reset();
  if (backfill_.thread.joinable()) {
    backfill_.thread.request_stop();
    backfill_.thread.join();
  }
  if (watcher_) {
    watcher_->stop();
    listenerRunning = false;
  }
  if (alerts_)
    alerts_->setSender({}).wait();
}

void AppModel::refreshPass() {
  refresh();
  syncAndPlan();
  Analytics::dailySnapshot(*this);
}

std::filesystem::path AppModel::healthFile() {
  // The file the settings name, else the health file of this data folder.
  const auto configured = HealthImport::configuredPath(*store_);
  if (configured == HealthImport::defaultPath())
    return env_.dataFolder / configured.filename();
  return configured;
}

void AppModel::healthPass() {
  checkCalendarAccess();
  const auto modified = HealthImport::refresh(*store_, healthFile(), env_.calendar);
  if (modified && (!lastHealthDate_ || *lastHealthDate_ != *modified)) {
    lastHealthDate_ = modified;
    if (server_)
      server_->broadcast(LiveScope::health);
  }
}

void AppModel::alertPass() {
  await(alarms_->tick());
  alarmPath = alarms_->path();
  await(alerts_->tick());
  drainOutbox();
  sleepGuard_.update(preventSleep);
}

void AppModel::wakePass() {
  refresh();
  syncAndPlan();
  drainOutbox();
}

void AppModel::syncAndPlan() {
  try {
    auto changes = tracker_->sync();
    await(alerts_->announce(std::move(changes)));
  } catch (const std::exception& error) {
    AppLog::record("sync EventKit changes", AppLog::sync(), error);
  }
  // The alarms first: what they hand to the chat goes out in the alert tick.
  await(alarms_->rebuild());
  await(alarms_->tick());
  alarmPath = alarms_->path();
  await(alerts_->rebuild());
  await(alerts_->tick());
  nextAlert = nextPlannedAlert();
}

std::optional<PlannedAlert> AppModel::nextPlannedAlert() {
  std::optional<PlannedAlert> next = await(alerts_->next(std::nullopt));
  // Alarms the chat sends in place of the desktop are its alerts too.
  if (alarms_->path() == AlarmPath::chat &&
      AlertSettings::load(*store_).mode == AlertMode::unalarmed) {
    auto alarm = await(alarms_->next(std::nullopt));
    if (alarm && (!next || alarm->fireAt < next->fireAt))
      next = std::move(alarm);
  }
  return next;
}

void AppModel::drainOutbox() {
  if (!pipeline_) {
    outboxQueued = 0;
    return;
  }
  // The drain runs on the pipeline's queue and its status comes back to the
  // main loop: the loop never waits for the pipeline, whatever the pipeline
  // is doing.
  std::weak_ptr<AppModel> weak = weak_from_this();
  pipeline_->drainOutbox(loop_, [weak](ReplyOutbox::Status status) {
    if (auto model = weak.lock())
      model->applyOutboxStatus(status);
  });
}

void AppModel::applyOutboxStatus(const ReplyOutbox::Status& status) {
  outboxQueued = static_cast<int>(status.queued);
  sendError = status.error;
  const bool newPause = status.pausedUntil && status.pausedUntil != repliesPausedUntil.get();
  repliesPausedUntil = status.pausedUntil;
  // What waits goes out when the pause ends, not at the next pass of the
  // alert loop.
  if (newPause) {
    after(std::max(0.0, status.pausedUntil->secondsSince(now())),
          [](AppModel& model) { model.drainOutbox(); });
  }
}

std::optional<std::string> AppModel::replyPauseEnd() const {
  const auto& until = repliesPausedUntil.get();
  if (!until || now().secondsSince(*until) >= 0)
    return std::nullopt;
  const std::string locale = env_.locale.empty() ? std::string(kLocaleEnUS) : env_.locale;
  return formatDate(*until, clockTimePattern(locale), env_.calendar, locale);
}

std::optional<std::string> AppModel::replyPauseText() const {
  const auto end = replyPauseEnd();
  if (!end)
    return std::nullopt;
  const double window = ReplyOutbox::kRateWindow;
  return "Replies paused until " + *end + ": " + std::to_string(ReplyOutbox::kRepliesPerWindow) +
         " replies within " +
         (window == 60 ? std::string("a minute")
                       : std::to_string(static_cast<long long>(window)) + " seconds");
}

std::vector<std::string> AppModel::handles() const {
  std::vector<std::string> result;
  const std::string& text = handle.get();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos)
      end = text.size();
    std::string piece = text.substr(start, end - start);
    const auto first = piece.find_first_not_of(" \t");
    if (first != std::string::npos) {
      const auto last = piece.find_last_not_of(" \t");
      result.push_back(piece.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return result;
}

}  // namespace pavisk
