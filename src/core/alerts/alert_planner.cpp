/*
 * Turns items, settings and snoozes into a time-ordered schedule, and a scheduled alert into one
 * line of text. plan asks fireTimes for the instants of each open item, keeps those inside the
 * window, adds the snoozes and sorts the result. Every planned alert carries its own copy of the
 * item, so line can work later from that copy without the list it came from.
 */
#include "core/alerts/alert_planner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/engine/reply_formatter.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// A reminder due within this many seconds of now is "due now".
constexpr double kDueNowSeconds = 90;

// The minutes from `now` to `date`, rounded half away from zero, kept within
// the 64-bit range so that no far-off date overflows the conversion.
std::int64_t roundedMinutes(Date date, Date now) {
  // The limit lies below 2^63, about 9.22e18, because converting a double outside the integer's
  // range is undefined.
  constexpr double kLimit = 9.0e18;
  const double minutes = std::round(date.secondsSince(now) / 60);
  return static_cast<std::int64_t>(std::clamp(minutes, -kLimit, kLimit));
}

}  // namespace

std::vector<Date> AlertPlanner::fireTimes(const PavItem& item, const AlertSettings& settings) {
  const std::vector<Date> alarms = item.alarmDates.value_or(std::vector<Date>{});
  if (settings.mode == AlertMode::unalarmed && item.hasAlarms)
    return {};
  if (item.isEvent()) {
    if (!item.start || item.allDay)
      return {};
    if (!alarms.empty())
      return alarms;
    // A lead of 15 minutes puts the alert for a 10:30 start at 10:15.
    return {item.start->adding(-static_cast<double>(settings.leadMinutes) * 60)};
  }
  if (!item.due || !item.dueHasTime)
    return {};
  if (!alarms.empty())
    return alarms;
  return {*item.due};
}

std::vector<PlannedAlert> AlertPlanner::plan(const std::vector<PavItem>& items,
                                             const AlertSettings& settings,
                                             const std::vector<AlertSnooze>& snoozes, Date from,
                                             Date to) {
  // The pointers only need to last for this call, since the other overload copies each item it
  // plans.
  std::vector<const PavItem*> pointers;
  pointers.reserve(items.size());
  for (const PavItem& item : items)
    pointers.push_back(&item);
  return plan(pointers, settings, snoozes, from, to);
}

std::vector<PlannedAlert> AlertPlanner::plan(const std::vector<const PavItem*>& items,
                                             const AlertSettings& settings,
                                             const std::vector<AlertSnooze>& snoozes, Date from,
                                             Date to) {
  if (settings.mode == AlertMode::off)
    return {};
  // Open at the start and closed at the end, so windows that meet at an instant plan an alert
  // there once: the earlier one has it, the later one does not.
  const auto inWindow = [&](Date instant) { return from < instant && instant <= to; };

  std::vector<PlannedAlert> planned;
  std::set<std::pair<std::string, double>> seen;
  for (const PavItem* item : items) {
    if (item->completed)
      continue;
    for (const Date instant : fireTimes(*item, settings)) {
      if (!inWindow(instant))
        continue;
      // An item that lists the same alarm twice gets one alert; emplace reports false for the
      // second.
      if (seen.emplace(item->id, instant.secondsSince1970()).second)
        planned.push_back(PlannedAlert{item->id, instant, *item, false});
    }
  }
  // Snoozes bypass `seen`, so one set for the item's own fire time adds a second entry. A snooze
  // whose item is not in the list is dropped.
  for (const auto& [itemID, instant] : snoozes) {
    if (!inWindow(instant))
      continue;
    // Captured by name: clang 14 cannot capture a structured binding.
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&id = itemID](const PavItem* item) { return item->id == id; });
    if (found != items.end())
      planned.push_back(PlannedAlert{itemID, instant, **found, true});
  }
  std::stable_sort(
      planned.begin(), planned.end(),
      [](const PlannedAlert& a, const PlannedAlert& b) { return a.fireAt < b.fireAt; });
  return planned;
}

std::string AlertPlanner::duration(std::int64_t minutes) {
  if (minutes < 60)
    return std::to_string(minutes) + " min";
  if (minutes % 60 == 0)
    return std::to_string(minutes / 60) + "h";
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::string AlertPlanner::line(const PlannedAlert& alert, Date now,
                               const std::set<std::string>& quietLists, const Calendar& calendar) {
  const PavItem& item = alert.item;
  std::vector<std::string> parts;
  if (item.isEvent() && item.start) {
    const Date start = *item.start;
    const std::string time = ReplyFormatter::time(start, calendar);
    // Rounding decides the wording: 90 seconds ahead gives 2 and "in 2 min", 29 seconds past gives
    // 0 and "now", 30 seconds past gives -1 and "started".
    const std::int64_t minutes = roundedMinutes(start, now);
    parts.push_back("\U0001F4C5 " + item.title);
    if (minutes >= 1)
      parts.push_back("in " + duration(minutes) + ", " + time);
    else if (minutes == 0)
      parts.push_back("now, " + time);
    else
      parts.push_back("started " + time);
  } else {
    // Without a due date, as for a snoozed undated reminder, the alert's own instant stands in.
    const Date date = item.due.value_or(alert.fireAt);
    std::string when = ReplyFormatter::time(date, calendar);
    if (!calendar.isSameDay(date, now))
      when = ReplyFormatter::dayLabel(date, now, calendar) + " " + when;
    parts.push_back("\u23F0 " + item.title);
    // Applies on both sides of the due time: 89 seconds early or late reads "due now", while
    // exactly 90 names the time.
    parts.push_back(std::abs(date.secondsSince(now)) < kDueNowSeconds ? "due now" : "due " + when);
  }
  if (!item.listName.empty() && !quietLists.contains(item.listName))
    parts.push_back(item.listName);
  return text::joined(parts, " \u00B7 ");
}

}  // namespace pavisk
