/*
 * Turns items into a list of alarms sorted by time, picks from it those to fire now, and words
 * their notices. Nothing is kept between calls: the caller passes the plan from plan() to due(),
 * along with its own cursor and set of fired alarms. Firing an alarm changes nothing here, so the
 * caller must record it or due() can return it again.
 */
#include "core/alerts/alarm_planner.hpp"

#include <algorithm>

#include "core/engine/reply_formatter.hpp"

namespace pavisk {

std::vector<PlannedAlert> AlarmPlanner::plan(const std::vector<PavItem>& items, Date from,
                                             Date to) {
  std::vector<const PavItem*> pointers;
  pointers.reserve(items.size());
  for (const PavItem& item : items)
    pointers.push_back(&item);
  return plan(pointers, from, to);
}

std::vector<PlannedAlert> AlarmPlanner::plan(const std::vector<const PavItem*>& items, Date from,
                                             Date to) {
  std::vector<PlannedAlert> planned;
  std::set<std::pair<std::string, double>> seen;
  for (const PavItem* itemPointer : items) {
    const PavItem& item = *itemPointer;
    if (item.completed || !item.alarmDates || item.alarmDates->empty())
      continue;
    for (const Date instant : *item.alarmDates) {
      if (!(from < instant && instant <= to))
        continue;
      // The insert fails for a pair already seen, so an item listed twice, or one naming an
      // instant twice, yields one alarm.
      if (seen.emplace(item.id, instant.secondsSince1970()).second)
        planned.push_back(PlannedAlert{item.id, instant, item, false});
    }
  }
  std::stable_sort(
      planned.begin(), planned.end(),
      [](const PlannedAlert& a, const PlannedAlert& b) { return a.fireAt < b.fireAt; });
  return planned;
}

std::vector<PlannedAlert> AlarmPlanner::due(const std::vector<PlannedAlert>& planned,
                                            std::optional<Date> cursor, Date now,
                                            const std::set<std::pair<std::string, double>>& fired) {
  if (!cursor)
    return {};
  // The later bound wins: with a cursor 20 hours old, an alarm from 15 hours ago is dropped and
  // one from 11 hours ago goes off.
  const Date since = std::max(*cursor, now.adding(-maxBacklog));
  std::vector<PlannedAlert> due;
  for (const PlannedAlert& alarm : planned) {
    if (!(since < alarm.fireAt && alarm.fireAt <= now))
      continue;
    // The seconds are compared exactly, so `fired` must hold the alarm's own instant, unrounded.
    if (fired.contains({alarm.itemID, alarm.fireAt.secondsSince1970()}))
      continue;
    due.push_back(alarm);
  }
  return due;
}

DesktopNotice AlarmPlanner::notice(const PlannedAlert& alarm, Date now, const Calendar& calendar) {
  const PavItem& item = alarm.item;
  std::vector<std::string> parts;
  if (const std::optional<Date> date = item.when()) {
    const bool hasTime = item.isEvent() ? !item.allDay : item.dueHasTime;
    std::string when;
    // A date without a time shows its day even when that is today; a timed one today shows the
    // time alone.
    if (!hasTime)
      when = ReplyFormatter::dayLabel(*date, now, calendar);
    else if (calendar.isSameDay(*date, now))
      when = ReplyFormatter::time(*date, calendar);
    else
      when = ReplyFormatter::dayLabel(*date, now, calendar) + " " +
             ReplyFormatter::time(*date, calendar);
    parts.push_back((item.isEvent() ? "Starts " : "Due ") + when);
  }
  if (!item.listName.empty())
    parts.push_back(item.listName);
  std::string body;
  for (std::size_t i = 0; i < parts.size(); ++i)
    body += (i ? " \u00B7 " : "") + parts[i];
  // An item with neither date nor list has an empty body, so the mark then goes without its
  // leading space.
  if (isLate(alarm, now))
    body += body.empty() ? "(late)" : " (late)";

  DesktopNotice notice;
  notice.title = item.title;
  notice.body = body;
  if (!item.isEvent())
    notice.actions.emplace_back(doneKey, "Done");
  notice.actions.emplace_back(snoozeKey, "Snooze 1h");
  return notice;
}

}  // namespace pavisk
