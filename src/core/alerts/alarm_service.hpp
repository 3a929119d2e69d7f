#pragma once

// The alarm service: fires the items' own alarms (the VALARMs of the items
// in the watched lists and calendars). Each alarm goes out once, by one of
// two ways:
//
// - a desktop notification, while a notification service answers: the
//   item's title, its time and list, and the actions "Done" and
//   "Snooze 1h", which act on the item through the phone channel's engine,
//   as the chat's "done" and "snooze 1h" do;
// - otherwise, in the alert mode "unalarmed", the chat: the items with an
//   alarm of their own then count as unalarmed. The service hands the alarm
//   to the alert service by claiming it for the chat in the app database
//   ("fired_alarms"); the alert service sends what was handed to it at its
//   next tick, and records it as sent. In the mode "all" the alert service
//   alerts such items by itself, and in the mode "off" nothing is sent in
//   the chat, so then nothing is handed over.
//
// Whether a service answers is asked at every tick. An alarm the service
// fails to show (it refused, did not answer in time or went away) is handed
// to the chat as above; a claim in the app database, made before the notice
// goes out, keeps an alarm from going out twice, across restarts too.
// Alarms missed while the program was not running (up to 12 hours back) go
// off at the first tick, marked late; alarms due before the first run ever
// never do. The quiet hours are the chat's: desktop notices are the
// system's own and come at any hour.
//
// Persistent state: the settings row "alarm_cursor" (the instant up to
// which alarms have been dealt with) and the table "fired_alarms".
//
// Concurrency: an actor. Entries run one at a time on the service's queue;
// it never waits there for the notification service: a notice's outcome
// and the user's actions come back as entries of their own. It waits for
// the engine (below it) to carry out an action. Nothing the engine runs
// waits for this service.

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alerts/alarm_planner.hpp"
#include "core/alerts/alert_cursor.hpp"
#include "core/alerts/alert_planner.hpp"
#include "model/alarm_path.hpp"
#include "model/pav_item.hpp"
#include "ports/desktop_notifications.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/serial_queue.hpp"

namespace pavisk {

class AppStore;
class Engine;
class ItemStore;

class AlarmService {
 public:
  // Told (on the service's queue) when the way alarms go out changes.
  using PathChanged = std::function<void(AlarmPath path)>;
  // Whether the item store has full access (an item that reads as gone may
  // then still be there).
  using AccessCheck = std::function<bool()>;

  // How far ahead rebuild() plans, in seconds.
  static constexpr double lookahead = 172800;
  // How far beyond the window events are fetched: an event whose alarm lies
  // up to this long before its start, or a day after it, still alarms.
  static constexpr double alarmReach = 2592000;
  // How much further events are read than a rebuild needs, so that the
  // rebuilds of the next hour plan from the same reading while the item
  // store reports no change.
  static constexpr double readAhead = 3600;

  // `notifications` may be null (no desktop here): every alarm is then the
  // chat's. Every referenced object must outlive the service.
  AlarmService(AppStore& store, ItemStore& items, Engine& engine,
               DesktopNotifications* notifications, const Clock& clock, Calendar calendar,
               PathChanged onPathChanged = {}, AccessCheck hasAccess = {});
  // Stops listening to the notifications, then runs the entries already queued.
  ~AlarmService();
  AlarmService(const AlarmService&) = delete;
  AlarmService& operator=(const AlarmService&) = delete;

  // ---- Actor entries ----

  // Plans the alarms of the last 12 and the next 48 hours afresh.
  std::future<void> rebuild();
  // Asks whether a notification service answers, then fires the alarms
  // that came due: as notices, or handed to the chat. Ready when every
  // notice sent has been answered (each within the service's timeout);
  // holds the number of notices shown.
  std::future<int> tick();
  // The first planned alarm after `after` (after now when absent).
  std::future<std::optional<PlannedAlert>> next(std::optional<Date> after);
  // The current plan, sorted by fire time.
  std::future<std::vector<PlannedAlert>> planned();

  // The way alarms go out as of the last tick (the chat until a service has
  // answered). Any thread.
  AlarmPath path() const { return path_.load(); }

 private:
  struct Mailbox;
  struct Round;
  // What the last rebuild read of the item store, at its change count: the
  // store's own lists, shared with its other readers.
  struct Reading {
    std::uint64_t changeCount = 0;
    Date eventsFrom;  // the events overlapping [eventsFrom, eventsTo)
    Date eventsTo;
    std::shared_ptr<const std::vector<PavItem>> reminders;
    std::shared_ptr<const std::vector<PavItem>> events;  // among others around them
  };

  void rebuildNow();
  // The kept reading's open reminders and its events that overlap
  // [eventsFrom, eventsTo), in the order read.
  std::vector<const PavItem*> itemsWithin(Date eventsFrom, Date eventsTo) const;
  void fire(const std::shared_ptr<Round>& round);
  void shown(const PlannedAlert& alarm, const NoticeOutcome& outcome);
  void act(std::uint32_t id, const std::string& key);
  void setPath(AlarmPath path);

  // Takes the alarm for `path`; false when it was taken already. A claim
  // that cannot be written is logged and counts as made (this run keeps it).
  bool claim(const PlannedAlert& alarm, AlarmPath path, Date now);

  AppStore& store_;
  ItemStore& items_;
  Engine& engine_;
  DesktopNotifications* notifications_;
  const Clock& clock_;
  Calendar calendar_;
  PathChanged onPathChanged_;
  AccessCheck hasAccess_;

  std::atomic<AlarmPath> path_{AlarmPath::chat};
  std::optional<Reading> reading_;
  std::vector<PlannedAlert> planned_;
  AlertCursor cursor_;
  // Alarms this run dealt with (item, seconds since 1970), as well as in
  // the database.
  std::set<std::pair<std::string, double>> fired_;
  // The notices shown this run and still open: id → the alarm.
  std::map<std::uint32_t, PlannedAlert> notices_;

  std::shared_ptr<Mailbox> mailbox_;
  // Last member: destroyed first, so queued entries never outlive the state.
  SerialQueue queue_{"AlarmService"};
};

}  // namespace pavisk
