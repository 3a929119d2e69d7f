#include "core/alerts/alert_service.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/engine/engine.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

constexpr const char* kAlertCursorKey = "alert_cursor";
constexpr const char* kDigestDayKey = "digest_last";
constexpr const char* kDigestSentKey = "digest_sent_at";

// How many items an announcement of several names before it counts the rest.
constexpr std::size_t kAnnouncedLines = 8;

// The later of two optional instants.
std::optional<Date> later(std::optional<Date> a, std::optional<Date> b) {
  if (!a || !b)
    return a ? a : b;
  return std::max(*a, *b);
}

}  // namespace

const std::set<std::string>& AlertService::quietLists() {
  static const std::set<std::string> lists = {"Reminders", "Todos"};
  return lists;
}

AlertService::AlertService(AppStore& store, ItemStore& items, Engine& engine, const Clock& clock,
                           Calendar calendar, AccessCheck hasAccess)
    : store_(store),
      items_(items),
      engine_(engine),
      clock_(clock),
      calendar_(std::move(calendar)),
      hasAccess_(std::move(hasAccess)),
      cursor_(store, kAlertCursorKey, "alert cursor") {}

AlertService::~AlertService() = default;

// MARK: Entries

std::future<void> AlertService::setSender(Send send) {
  return queue_.submit([this, send = std::move(send)]() mutable { send_ = std::move(send); });
}

std::future<void> AlertService::rebuild() {
  return queue_.submit([this] { rebuildNow(); });
}

std::future<std::optional<PlannedAlert>> AlertService::next(std::optional<Date> after) {
  return queue_.submit([this, after]() -> std::optional<PlannedAlert> {
    const Date reference = after.value_or(clock_.now());
    for (const PlannedAlert& alert : planned_) {
      if (alert.fireAt > reference)
        return alert;
    }
    return std::nullopt;
  });
}

std::future<int> AlertService::tick() {
  return queue_.submit([this] { return tickNow(); });
}

std::future<bool> AlertService::announce(std::vector<ItemChange> changes) {
  return queue_.submit([this, changes = std::move(changes)] { return announceNow(changes); });
}

std::future<std::vector<PlannedAlert>> AlertService::planned() {
  return queue_.submit([this] { return planned_; });
}

AlertSettings AlertService::settings() const {
  return AlertSettings::load(store_);
}

// MARK: Planning

void AlertService::rebuildNow() {
  const Date now = clock_.now();
  const AlertSettings settings = AlertSettings::load(store_);
  if (settings.mode == AlertMode::off) {
    planned_.clear();
    return;
  }
  const Date from = now.adding(-maxBacklog);
  const Date to = now.adding(lookahead);
  const bool all = settings.mode == AlertMode::all;

  // In mode `all` an item may alert at an alarm of its own long before its
  // due date or start: every open reminder counts, and events well beyond
  // the window. Otherwise a reminder alerts at its due time (those due
  // before the window's end count) and an event the lead time before its
  // start. The item store's own lists, shared rather than copied: it brings
  // them up to date with the items that changed since it last read them.
  std::vector<const PavItem*> items;
  ItemStore::SharedItems reminders;
  try {
    reminders = items_.sharedOpenReminders();
    for (const PavItem& reminder : *reminders) {
      if (all || ItemStore::dueBefore(reminder, to))
        items.push_back(&reminder);
    }
  } catch (...) {
    logAlertFailure("read reminders for alerts");
  }
  const double leadSeconds = static_cast<double>(settings.leadMinutes) * 60;
  const Date eventsTo = to.adding(all ? alarmReach : std::min(leadSeconds, alarmReach));
  ItemStore::SharedItems events;
  try {
    events = items_.sharedEvents(from, eventsTo);
    const std::vector<const PavItem*> inRange = ItemStore::eventsInRange(*events, from, eventsTo);
    items.insert(items.end(), inRange.begin(), inRange.end());
  } catch (...) {
    logAlertFailure("read events for alerts");
  }
  std::vector<AlertSnooze> snoozes;
  try {
    snoozes = store_.alertSnoozes(from);
  } catch (...) {
    logAlertFailure("read alert snoozes");
  }
  planned_ = AlertPlanner::plan(items, settings, snoozes, from, to);
}

// MARK: Ticks

int AlertService::tickNow() {
  const Date now = clock_.now();
  const AlertSettings settings = AlertSettings::load(store_);
  if (!send_)
    return 0;
  int count = sendDigestIfDue(now, settings) ? 1 : 0;

  const std::optional<Date> cursor = cursor_.read();
  if (!cursor || settings.mode == AlertMode::off) {
    cursor_.save(now);
    return count;
  }
  const auto& quiet = settings.quietHours;
  if (quiet && quiet->contains(now, calendar_))
    return count;

  const Date since = std::max(*cursor, now.adding(-maxBacklog));
  // Alerts at or before `since` are never looked at again.
  std::erase_if(sent_, [&](const auto& key) { return key.second <= since.secondsSince1970(); });

  std::vector<PlannedAlert> due;
  // The first due alert whose item could not be read: the cursor stops
  // before it, so that a later tick tries it again.
  std::optional<Date> unread;
  // No rebuild can replace the schedule meanwhile: entries run one at a time.
  for (const PlannedAlert& alert : planned_) {
    if (!(since < alert.fireAt && alert.fireAt <= now))
      continue;
    if (wasSent(alert))
      continue;
    const Recheck state = recheck(items_, alert, hasAccess_, "read alerted item");
    if (state == Recheck::unknown && !unread)
      unread = alert.fireAt;
    if (state == Recheck::due)
      due.push_back(alert);
  }
  // Alarms the alarm service handed to the chat, as no desktop showed them:
  // in the mode "unalarmed" their items count as unalarmed. They were dealt
  // with there, so the cursor does not hold them back.
  if (settings.mode == AlertMode::unalarmed)
    addChatAlarms(due, now);
  // Written at every tick that gets here, planned alerts or not, and before
  // anything is sent: a later start goes on from this tick.
  cursor_.save(unread ? AlertCursor::justBefore(*unread) : now);
  if (due.empty())
    return count;

  std::vector<PlannedAlert> fresh;
  std::vector<PlannedAlert> late;
  for (const PlannedAlert& alert : due)
    (now.secondsSince(alert.fireAt) < lateWindow ? fresh : late).push_back(alert);

  std::vector<PlannedAlert> batch;
  if (!fresh.empty() && fresh.size() <= 3) {
    for (const PlannedAlert& alert : fresh) {
      const bool tardy = now.secondsSince(alert.fireAt) > lateMark;
      std::string text = AlertPlanner::line(alert, now, quietLists(), calendar_);
      if (tardy)
        text += " (late)";
      deliver(text, alert.itemID);
      setLastAlert(alert.itemID);
      recordSent(alert, now, tardy);
      ++count;
    }
    batch = late;
  } else {
    batch = fresh;
    batch.insert(batch.end(), late.begin(), late.end());
  }
  if (batch.empty())
    return count;

  std::vector<std::string> lines;
  if (late.empty()) {
    lines.push_back("\U0001F514 " + std::to_string(batch.size()) + " alerts");
  } else {
    const auto held = quiet ? std::count_if(late.begin(), late.end(),
                                            [&](const PlannedAlert& alert) {
                                              return quiet->contains(alert.fireAt, calendar_);
                                            })
                            : 0;
    lines.push_back(2 * static_cast<std::size_t>(held) < late.size()
                        ? "\U0001F4A4 Missed while this computer was asleep:"
                        : "\U0001F319 During quiet hours:");
  }
  for (const PlannedAlert& alert : batch)
    lines.push_back(AlertPlanner::line(alert, now, quietLists(), calendar_));
  deliver(text::joined(lines, "\n"), std::nullopt);
  for (const PlannedAlert& alert : batch)
    recordSent(alert, now, true);
  if (batch.size() == 1)
    setLastAlert(batch.front().itemID);
  return count + 1;
}

void AlertService::addChatAlarms(std::vector<PlannedAlert>& due, Date now) {
  std::vector<std::pair<std::string, Date>> handed;
  try {
    handed = store_.chatAlarms(now.adding(-maxBacklog));
  } catch (...) {
    logAlertFailure("read alarms handed to the chat");
    return;
  }
  bool added = false;
  for (const auto& [itemID, fireAt] : handed) {
    if (fireAt > now)
      continue;
    PlannedAlert alert{itemID, fireAt, {}, false};
    const bool listed = std::any_of(due.begin(), due.end(), [&](const PlannedAlert& other) {
      return firingKey(other) == firingKey(alert);
    });
    if (listed || wasSent(alert))
      continue;
    std::optional<PavItem> item;
    try {
      item = items_.item(itemID);
    } catch (...) {
      logAlertFailure("read alarmed item");
      continue;
    }
    // Gone or done since: nothing to alert. A later tick looks again while
    // it is within the backlog, should the read have been wrong.
    if (!item || item->completed)
      continue;
    alert.item = std::move(*item);
    due.push_back(std::move(alert));
    added = true;
  }
  if (added) {
    std::stable_sort(due.begin(), due.end(), [](const PlannedAlert& a, const PlannedAlert& b) {
      return a.fireAt < b.fireAt;
    });
  }
}

bool AlertService::wasSent(const PlannedAlert& alert) {
  if (sent_.contains(firingKey(alert)))
    return true;
  try {
    return store_.alertSent(alert.itemID, alert.fireAt);
  } catch (...) {
    logAlertFailure("check sent alert");
    return false;
  }
}

void AlertService::recordSent(const PlannedAlert& alert, Date now, bool late) {
  sent_.insert(firingKey(alert));
  try {
    store_.recordAlert(alert.itemID, alert.fireAt, now, late);
  } catch (...) {
    logAlertFailure("record sent alert");
  }
}

void AlertService::deliver(const std::string& text, const std::optional<std::string>& itemID) {
  try {
    send_(text, itemID);
  } catch (...) {
    logAlertFailure("send alert");
  }
}

void AlertService::setLastAlert(const std::string& itemID) {
  engine_.queue().call([&] { engine_.setLastAlert(itemID); });
}

// MARK: Digest

bool AlertService::sendDigestIfDue(Date now, const AlertSettings& settings) {
  if (!settings.digestTime)
    return false;
  // A time that a clock change skips falls on the next existing time; one
  // that happens twice on the first.
  const std::optional<Date> at =
      calendar_.settingTime(now, settings.digestTime->hour, settings.digestTime->minute, 0);
  if (!at || now < *at)
    return false;

  const std::string day = dayKey(now, calendar_);
  std::optional<std::string> last;
  try {
    last = store_.setting(kDigestDayKey);
  } catch (...) {
    logAlertFailure("read digest day");
  }
  if (last == day || digestDay_ == day)
    return false;
  // The day is marked before the window is looked at: a day whose digest
  // time passed long ago (the machine slept through it) gets no digest.
  digestDay_ = day;
  try {
    store_.setSetting(kDigestDayKey, day);
  } catch (...) {
    logAlertFailure("save digest day");
  }
  if (now.secondsSince(*at) >= digestWindow)
    return false;

  std::optional<Date> newSince;
  if (settings.announce == AnnounceMode::digest) {
    std::optional<Date> sentAt;
    try {
      sentAt = store_.dateSetting(kDigestSentKey);
    } catch (...) {
      logAlertFailure("read digest time");
    }
    newSince = later(sentAt, digestSentAt_).value_or(now.adding(-firstDigestReach));
  }
  const Engine::ScheduledDigest digest =
      engine_.queue().call([&] { return engine_.digest(newSince); });
  // A digest that could not be made is no digest: the next one still lists
  // what was added elsewhere since the last one that went out.
  if (!digest.failed) {
    digestSentAt_ = now;
    try {
      store_.setDateSetting(kDigestSentKey, now);
    } catch (...) {
      logAlertFailure("save digest time");
    }
  }
  deliver(digest.reply.text, std::nullopt);
  return true;
}

// MARK: Announcements

bool AlertService::announceNow(const std::vector<ItemChange>& changes) {
  const AlertSettings settings = AlertSettings::load(store_);
  const Date now = clock_.now();
  if (settings.announce != AnnounceMode::instant || !send_)
    return false;
  // Changes seen during quiet hours are dropped, not kept for later.
  if (settings.quietHours && settings.quietHours->contains(now, calendar_))
    return false;

  // The change tracker reports every item it has not met before as added:
  // besides items just made on another device, also old events that move
  // into its window and every item of a list that has just been watched.
  // Only items made recently are news. An item whose file tells no creation
  // time (the calendar store reads the file's stamp where it has no CREATED
  // line) counts from when the index first saw it, which for an item added
  // since the last sync is that sync.
  std::vector<PavItem> added;
  for (const ItemChange& change : changes) {
    if (!change.isExternalAdd() || !change.item)
      continue;
    std::optional<Date> created = change.item->createdAt;
    if (!created) {
      try {
        const auto row = store_.indexRow(change.itemID);
        created = row ? row->firstSeen : std::nullopt;
      } catch (...) {
        // Unknown: the item is announced rather than lost.
        logAlertFailure("read item index for announcements");
        created = now;
      }
    }
    if (created && *created >= now.adding(-announceReach))
      added.push_back(*change.item);
  }
  if (added.empty())
    return false;
  if (added.size() == 1) {
    deliver("\U0001F195 Added elsewhere: " + describe(added.front(), now, calendar_),
            added.front().id);
    return true;
  }
  std::vector<std::string> lines = {"\U0001F195 " + std::to_string(added.size()) +
                                    " added elsewhere:"};
  for (std::size_t i = 0; i < added.size() && i < kAnnouncedLines; ++i)
    lines.push_back("\u2022 " + describe(added[i], now, calendar_));
  if (added.size() > kAnnouncedLines)
    lines.push_back("\u2026and " + std::to_string(added.size() - kAnnouncedLines) + " more");
  deliver(text::joined(lines, "\n"), std::nullopt);
  return true;
}

std::string AlertService::describe(const PavItem& item, Date now, const Calendar& calendar) {
  std::string line = item.title;
  if (const std::optional<Date> date = item.when()) {
    line += " \u00B7 " + ReplyFormatter::dayLabel(*date, now, calendar);
    const bool hasTime = item.isEvent() ? !item.allDay : item.dueHasTime;
    if (hasTime)
      line += " " + ReplyFormatter::time(*date, calendar);
  }
  if (!item.listName.empty())
    line += " (" + item.listName + ")";
  return line;
}

}  // namespace pavisk
