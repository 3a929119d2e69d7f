#pragma once

// The alert service: turns the planner's schedule into messages in the
// self-chat. At every tick it sends the daily digest when it is due, then,
// outside quiet hours, every planned alert whose time has come since the
// previous tick: one message per alert when there are only a few fresh ones,
// one message under a header otherwise. It never sends an alert twice, holds
// alerts back during quiet hours and sends them afterwards, sends what was
// missed while the machine slept (up to 12 hours back), and tells the phone
// channel's engine which item it alerted last, so that a reply without a
// list number ("done", "snooze 10m") acts on that item. After each change
// sync it announces the items added on other devices.
//
// Items with an alarm of their own are left to the alarm service in the
// mode "unalarmed". Where it cannot show them on the desktop, it hands them
// to the chat ("fired_alarms" rows of the way "chat"): every tick outside
// quiet hours sends those that are due and not yet sent, as it sends its
// own alerts, whatever the cursor.
//
// Persistent state lives in the app database: the settings rows
// "alert_cursor" (the instant up to which planned alerts have been dealt
// with, written at every tick outside quiet hours, whether an alert was
// planned or not, so that a start goes on from the last tick before the
// stop), "digest_last" (the day whose digest time was reached) and
// "digest_sent_at" (when the last digest went out), and the tables of sent
// alerts and snoozes. The cursor, the digest's day and instant and the sent
// alerts are kept in memory as well for the life of the process, so that a
// database that refuses writes neither repeats alerts at every tick nor
// sends the digest again and again.
//
// Concurrency: the service is an actor. Its entries run one at a time, in
// arrival order, on the service's own queue, each for its whole length
// (item store reads, the engine's digest and the sends included), and
// return futures. The 20-second loop and an alert sync that tick at the same
// moment therefore never collect the same alerts: the second tick starts
// after the first has recorded what it sent and moved the cursor. The send
// function runs on the service's queue and may wait for the message
// pipeline; the engine is reached on its own queue. Nothing the engine or
// the pipeline runs waits for this service.
//
// Nothing here throws: read failures fall back to defaults, write failures
// are logged on the "alerts" log ("<operation> failed: <error>") and the
// work goes on.

#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alerts/alert_cursor.hpp"
#include "core/alerts/alert_planner.hpp"
#include "core/engine/alert_settings.hpp"
#include "model/pav_item.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/serial_queue.hpp"
#include "core/sync/change_tracker.hpp"

namespace pavisk {

class AppStore;
class Engine;
class ItemStore;

class AlertService {
 public:
  // Delivers a text into the self-chat, about the item when one is given.
  // The application passes the message pipeline's send with the kind
  // "alert". What it does with a failure is its own affair; an exception it
  // throws is logged and the text counts as sent.
  using Send =
      std::function<void(const std::string& text, const std::optional<std::string>& itemID)>;
  // Whether the item store has full access to reminders and calendars.
  using AccessCheck = std::function<bool()>;

  // How far ahead rebuild() plans, in seconds.
  static constexpr double lookahead = 172800;
  // A due alert at least this old is late and goes into the batch.
  static constexpr double lateWindow = 900;
  // How far back missed alerts are still planned and sent.
  static constexpr double maxBacklog = 43200;
  // How long after the digest time the digest may still go out.
  static constexpr double digestWindow = 14400;
  // A single alert sent more than this after its time says " (late)".
  static constexpr double lateMark = 120;
  // How far beyond the planned window events are fetched for their own
  // alarms (mode `all`) or for the lead time: an event whose alarm lies up
  // to this long before its start is still alerted.
  static constexpr double alarmReach = 2592000;
  // Only items created this recently are announced as added elsewhere; an
  // item whose file tells no creation time counts from when the item index
  // first saw it.
  static constexpr double announceReach = 86400;
  // How far back the digest lists items added elsewhere when it has never
  // gone out before.
  static constexpr double firstDigestReach = 86400;

  // List names the alert lines leave out.
  static const std::set<std::string>& quietLists();

  // `engine` is the phone channel's engine; `calendar` the user's calendar
  // (hour of day for quiet hours, the digest time, day keys and the texts).
  // `hasAccess`, when given, tells an item that is gone from one that cannot
  // be read for lack of access. Every referenced object must outlive the
  // service.
  AlertService(AppStore& store, ItemStore& items, Engine& engine, const Clock& clock,
               Calendar calendar, AccessCheck hasAccess = {});
  // Runs the entries already queued, then returns.
  ~AlertService();
  AlertService(const AlertService&) = delete;
  AlertService& operator=(const AlertService&) = delete;

  // ---- Actor entries ----

  // Replaces the send function; an empty one stops every sending (ticks
  // then do nothing and the cursor waits).
  std::future<void> setSender(Send send);
  // Plans the alerts of the last 12 and the next 48 hours afresh.
  std::future<void> rebuild();
  // The first planned alert after `after` (after now when absent).
  std::future<std::optional<PlannedAlert>> next(std::optional<Date> after);
  // Sends the digest when due and the alerts that came due; returns the
  // number of messages sent.
  std::future<int> tick();
  // Announces the items of `changes` that were added outside the program,
  // when the user wants them announced at once; true when it sent a message.
  std::future<bool> announce(std::vector<ItemChange> changes);
  // The current schedule, sorted by fire time.
  std::future<std::vector<PlannedAlert>> planned();

  // The alert settings, read afresh. Any thread.
  AlertSettings settings() const;

  // One item as a line of an announcement: "Dentist · Tomorrow 3:00 PM
  // (Personal)", "Buy milk (Reminders)".
  static std::string describe(const PavItem& item, Date now, const Calendar& calendar);

 private:
  // The rest runs on the queue only.
  void rebuildNow();
  int tickNow();
  bool announceNow(const std::vector<ItemChange>& changes);
  bool sendDigestIfDue(Date now, const AlertSettings& settings);

  // Adds to `due` the alarms handed to the chat that are due and not sent.
  void addChatAlarms(std::vector<PlannedAlert>& due, Date now);

  bool wasSent(const PlannedAlert& alert);
  void recordSent(const PlannedAlert& alert, Date now, bool late);
  void deliver(const std::string& text, const std::optional<std::string>& itemID);
  void setLastAlert(const std::string& itemID);

  AppStore& store_;
  ItemStore& items_;
  Engine& engine_;
  const Clock& clock_;
  Calendar calendar_;
  AccessCheck hasAccess_;

  Send send_;
  std::vector<PlannedAlert> planned_;

  // Kept in memory as well as in the database (see above).
  AlertCursor cursor_;
  std::optional<std::string> digestDay_;
  std::optional<Date> digestSentAt_;
  std::set<std::pair<std::string, double>> sent_;

  // Last member: destroyed first, so queued entries never outlive the state.
  SerialQueue queue_{"AlertService"};
};

}  // namespace pavisk
