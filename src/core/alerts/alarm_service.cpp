#include "core/alerts/alarm_service.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/engine/alert_settings.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/engine_ref.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"
#include "support/core_log.hpp"

namespace pavisk {

namespace {

constexpr const char* kAlarmCursorKey = "alarm_cursor";

}  // namespace

// Where the notification service's answers are posted: the service's queue
// while it lives, nowhere once it is going.
struct AlarmService::Mailbox {
  std::mutex mutex;
  SerialQueue* queue = nullptr;

  void post(std::function<void()> work) {
    std::lock_guard lock(mutex);
    if (queue)
      queue->post(std::move(work));
  }
  void close() {
    std::lock_guard lock(mutex);
    queue = nullptr;
  }
};

// One tick: ready when the firing is done and every notice it sent has
// been answered. Touched on the queue only.
struct AlarmService::Round {
  std::promise<int> promise;
  int open = 1;
  int shown = 0;

  void settle() {
    if (--open == 0)
      promise.set_value(shown);
  }
};

AlarmService::AlarmService(AppStore& store, ItemStore& items, Engine& engine,
                           DesktopNotifications* notifications, const Clock& clock,
                           Calendar calendar, PathChanged onPathChanged, AccessCheck hasAccess)
    : store_(store),
      items_(items),
      engine_(engine),
      notifications_(notifications),
      clock_(clock),
      calendar_(std::move(calendar)),
      onPathChanged_(std::move(onPathChanged)),
      hasAccess_(std::move(hasAccess)),
      cursor_(store, kAlarmCursorKey, "alarm cursor"),
      mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->queue = &queue_;
  if (notifications_) {
    notifications_->setHandlers(
        [this, mailbox = mailbox_](std::uint32_t id, const std::string& key) {
          mailbox->post([this, id, key] { act(id, key); });
        },
        [this, mailbox = mailbox_](std::uint32_t id) {
          mailbox->post([this, id] { notices_.erase(id); });
        });
  }
}

AlarmService::~AlarmService() {
  if (notifications_)
    notifications_->setHandlers({}, {});
  mailbox_->close();
}

// MARK: Entries

std::future<void> AlarmService::rebuild() {
  return queue_.submit([this] { rebuildNow(); });
}

std::future<int> AlarmService::tick() {
  auto round = std::make_shared<Round>();
  std::future<int> result = round->promise.get_future();
  queue_.post([this, round] {
    if (!notifications_) {
      setPath(AlarmPath::chat);
      fire(round);
      return;
    }
    notifications_->probe([this, round, mailbox = mailbox_](bool answered) {
      mailbox->post([this, round, answered] {
        setPath(answered ? AlarmPath::desktop : AlarmPath::chat);
        fire(round);
      });
    });
  });
  return result;
}

std::future<std::optional<PlannedAlert>> AlarmService::next(std::optional<Date> after) {
  return queue_.submit([this, after]() -> std::optional<PlannedAlert> {
    const Date reference = after.value_or(clock_.now());
    for (const PlannedAlert& alarm : planned_) {
      if (alarm.fireAt > reference)
        return alarm;
    }
    return std::nullopt;
  });
}

std::future<std::vector<PlannedAlert>> AlarmService::planned() {
  return queue_.submit([this] { return planned_; });
}

// MARK: Planning

void AlarmService::rebuildNow() {
  const Date now = clock_.now();
  const Date from = now.adding(-AlarmPlanner::maxBacklog);
  const Date to = now.adding(lookahead);
  // An alarm may lie anywhere relative to its item: every open reminder is
  // read, and the events around the window.
  const Date eventsFrom = from.adding(-86400);
  const Date eventsTo = to.adding(alarmReach);
  // Read before the items: an equal count later means an equal reading.
  const std::uint64_t changeCount = items_.changeCount();
  if (!reading_ || reading_->changeCount != changeCount || eventsFrom < reading_->eventsFrom ||
      reading_->eventsTo < eventsTo) {
    reading_.reset();
    const auto none = std::make_shared<const std::vector<PavItem>>();
    Reading reading{changeCount, eventsFrom, eventsTo.adding(readAhead), none, none};
    bool complete = true;
    try {
      reading.reminders = items_.sharedOpenReminders();
    } catch (...) {
      logAlertFailure("read reminders for alarms");
      complete = false;
    }
    try {
      reading.events = items_.sharedEvents(reading.eventsFrom, reading.eventsTo);
    } catch (...) {
      logAlertFailure("read events for alarms");
      complete = false;
    }
    reading_ = std::move(reading);
    planned_ = AlarmPlanner::plan(itemsWithin(eventsFrom, eventsTo), from, to);
    // A failed reading is not kept: the next rebuild reads again.
    if (!complete)
      reading_.reset();
    return;
  }
  planned_ = AlarmPlanner::plan(itemsWithin(eventsFrom, eventsTo), from, to);
}

std::vector<const PavItem*> AlarmService::itemsWithin(Date eventsFrom, Date eventsTo) const {
  std::vector<const PavItem*> items;
  items.reserve(reading_->reminders->size() + reading_->events->size());
  for (const PavItem& reminder : *reading_->reminders)
    items.push_back(&reminder);
  // The reading may reach further than this rebuild asks: the events it
  // would have read by itself.
  const std::vector<const PavItem*> inRange =
      ItemStore::eventsInRange(*reading_->events, eventsFrom, eventsTo);
  items.insert(items.end(), inRange.begin(), inRange.end());
  return items;
}

// MARK: Firing

void AlarmService::setPath(AlarmPath path) {
  if (path_.exchange(path) != path && onPathChanged_)
    onPathChanged_(path);
}

void AlarmService::fire(const std::shared_ptr<Round>& round) {
  const Date now = clock_.now();
  const std::optional<Date> cursor = cursor_.read();
  if (!cursor) {
    // The first run ever: what was due before it never goes off.
    cursor_.saveWhenPassing(now, planned_);
    round->settle();
    return;
  }
  const AlertMode mode = AlertSettings::load(store_).mode;
  const AlarmPath path = path_.load();
  // Up to the first alarm whose item could not be read: the cursor stops
  // before it, so that a later tick tries it again.
  std::optional<Date> unread;
  for (const PlannedAlert& alarm : AlarmPlanner::due(planned_, cursor, now, fired_)) {
    std::optional<AlarmPath> taken;
    try {
      taken = store_.alarmPath(alarm.itemID, alarm.fireAt);
    } catch (...) {
      logAlertFailure("check fired alarm");
      if (!unread)
        unread = alarm.fireAt;
      continue;
    }
    if (taken) {
      fired_.insert(firingKey(alarm));
      continue;
    }
    const Recheck state = recheck(items_, alarm, hasAccess_, "read alarmed item");
    if (state == Recheck::unknown && !unread)
      unread = alarm.fireAt;
    if (state != Recheck::due)
      continue;

    if (path == AlarmPath::desktop) {
      if (!claim(alarm, AlarmPath::desktop, now))
        continue;
      ++round->open;
      notifications_->notify(
          AlarmPlanner::notice(alarm, now, calendar_),
          [this, round, alarm, mailbox = mailbox_](const NoticeOutcome& outcome) {
            mailbox->post([this, round, alarm, outcome] {
              shown(alarm, outcome);
              if (outcome.shown())
                ++round->shown;
              round->settle();
            });
          });
    } else if (mode == AlertMode::unalarmed) {
      // The alert service sends it at its next tick.
      claim(alarm, AlarmPath::chat, now);
    } else {
      // "all": the alert service alerts it by itself; "off": nobody does.
      fired_.insert(firingKey(alarm));
    }
  }
  cursor_.saveWhenPassing(unread ? AlertCursor::justBefore(*unread) : now, planned_);
  round->settle();
}

void AlarmService::shown(const PlannedAlert& alarm, const NoticeOutcome& outcome) {
  if (outcome.shown()) {
    notices_[*outcome.id] = alarm;
    return;
  }
  CoreLog::record("show alarm notification", CoreLog::alerts(), outcome.error);
  setPath(AlarmPath::chat);
  // Not shown: in the mode "unalarmed" the chat sends it instead.
  if (AlertSettings::load(store_).mode != AlertMode::unalarmed)
    return;
  try {
    store_.setAlarmPath(alarm.itemID, alarm.fireAt, AlarmPath::chat);
  } catch (...) {
    logAlertFailure("hand alarm to the chat");
  }
}

void AlarmService::act(std::uint32_t id, const std::string& key) {
  const auto found = notices_.find(id);
  if (found == notices_.end())
    return;
  const std::string itemID = found->second.itemID;
  const EngineRef ref = EngineRef::item(itemID);
  try {
    if (key == AlarmPlanner::doneKey) {
      engine_.queue().call([&] { return engine_.done(std::nullopt, std::nullopt, ref); });
    } else if (key == AlarmPlanner::snoozeKey) {
      engine_.queue().call([&] {
        return engine_.snooze(std::nullopt, AlarmPlanner::snoozePhrase, itemID, ref, true);
      });
    } else {
      // A click on the notice itself: nothing to do.
      return;
    }
  } catch (...) {
    logAlertFailure(key == AlarmPlanner::doneKey ? "complete alarmed item" : "snooze alarmed item");
    return;
  }
  notices_.erase(found);
}

bool AlarmService::claim(const PlannedAlert& alarm, AlarmPath path, Date now) {
  fired_.insert(firingKey(alarm));
  try {
    return store_.claimAlarm(alarm.itemID, alarm.fireAt, path, now,
                             AlarmPlanner::isLate(alarm, now));
  } catch (...) {
    // Kept in memory for this run; the alarm goes out rather than nowhere.
    logAlertFailure("record fired alarm");
    return true;
  }
}

}  // namespace pavisk
