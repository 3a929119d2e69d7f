/*
 * Checks how alerts are derived from items and worded, through the static functions of
 * AlertPlanner. Items are built by hand with the small helpers below, and every instant, the
 * present one included, is passed in, so no clock, database or item store takes part. The tests
 * follow an alert's path: the instants one item fires at, the plan that merges those of many items
 * with the snoozes inside a window, and the line of text made from a planned alert. Expected
 * values are New York wall times.
 */
#include "core/alerts/alert_planner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/dates.hpp"
#include "support/items.hpp"

namespace pavisk {
namespace {

using testing::newYork;
using testing::nyText;
using testing::nyTime;

// Lists whose name a line leaves out; other names are appended after the time. Reminders made here
// are in "Reminders" unless told otherwise, so their lines end with the time.
const std::set<std::string> kQuietLists = {"Reminders", "Todos"};

// The start is optional so that a case can have an event that gives no instant to count the lead
// back from.
PavItem event(const std::string& id, std::optional<Date> start, const std::string& list = "Work") {
  PavItem item = testing::listedItem(id, ItemKind::event, "Standup", list);
  item.start = start;
  return item;
}

// The time flag is separate from the date: a reminder due on a day still carries an instant in
// `due`, and only `dueHasTime` keeps it from firing at that hour.
PavItem reminder(const std::string& id, std::optional<Date> due, bool hasTime = true,
                 const std::string& list = "Reminders") {
  PavItem item = testing::listedItem(id, ItemKind::reminder, "Call the bank", list);
  item.due = due;
  item.dueHasTime = hasTime;
  return item;
}

// Works on its own copy, so one base item can serve several cases. The flag is set even for an
// empty list of alarms, which lets a case have an item that claims alarms but names no instants.
PavItem withAlarms(PavItem item, std::vector<Date> alarms) {
  item.hasAlarms = true;
  item.alarmDates = std::move(alarms);
  return item;
}

AlertSettings settingsWith(AlertMode mode, std::int64_t lead = 10) {
  AlertSettings settings;
  settings.mode = mode;
  settings.leadMinutes = lead;
  return settings;
}

// The text stops at the minute, so instants that differ only by seconds look equal here.
std::vector<std::string> texts(const std::vector<Date>& dates) {
  std::vector<std::string> out;
  for (const Date date : dates)
    out.push_back(nyText(date));
  return out;
}

// "<item>@<time>" with "+snooze" for snoozed alerts.
std::vector<std::string> texts(const std::vector<PlannedAlert>& plan) {
  // The plan's order is kept, so comparing these texts checks the sorting as well.
  std::vector<std::string> out;
  for (const auto& alert : plan)
    out.push_back(alert.itemID + "@" + nyText(alert.fireAt) + (alert.snoozed ? "+snooze" : ""));
  return out;
}

TEST(AlertPlannerFireTimes, FollowTheItemsKindDatesAndAlarms) {
  const Date ten = nyTime(2026, 3, 10, 10, 0);
  const Date nine = nyTime(2026, 3, 10, 9, 0);
  const Date nineThirty = nyTime(2026, 3, 10, 9, 30);
  // It has a start at 10:00 like the timed events, so only the all-day flag can be what leaves it
  // without an alert.
  PavItem allDay = event("e", ten);
  allDay.allDay = true;
  struct Case {
    std::string name;
    PavItem item;
    AlertSettings settings;
    std::vector<std::string> expected;
  };
  // With the mode `all`, an item's own alarms replace the computed time: alarms at 9:00 and 9:30
  // give these two and no 9:50. Without instants the event falls back to its start less the lead,
  // 10:00 - 10 min = 9:50. With `unalarmed`, an item that has alarms gives nothing.
  const std::vector<Case> cases = {
      {"event, lead 10", event("e", ten), settingsWith(AlertMode::unalarmed), {"2026-03-10 09:50"}},
      {"event, lead 0", event("e", ten), settingsWith(AlertMode::all, 0), {"2026-03-10 10:00"}},
      {"event without start", event("e", std::nullopt), settingsWith(AlertMode::all), {}},
      {"all-day event", allDay, settingsWith(AlertMode::all), {}},
      {"all-day event with alarm", withAlarms(allDay, {nine}), settingsWith(AlertMode::all), {}},
      {"event with alarms, unalarmed",
       withAlarms(event("e", ten), {nine}),
       settingsWith(AlertMode::unalarmed),
       {}},
      {"event with alarms, all",
       withAlarms(event("e", ten), {nine, nineThirty}),
       settingsWith(AlertMode::all),
       {"2026-03-10 09:00", "2026-03-10 09:30"}},
      {"event with an alarm flag but no instants, all",
       withAlarms(event("e", ten), {}),
       settingsWith(AlertMode::all),
       {"2026-03-10 09:50"}},
      {"reminder, lead ignored",
       reminder("r", ten),
       settingsWith(AlertMode::unalarmed, 30),
       {"2026-03-10 10:00"}},
      {"reminder without due", reminder("r", std::nullopt), settingsWith(AlertMode::all), {}},
      {"reminder due on a day", reminder("r", ten, false), settingsWith(AlertMode::all), {}},
      {"date-only reminder with alarm",
       withAlarms(reminder("r", ten, false), {nine}),
       settingsWith(AlertMode::all),
       {}},
      {"reminder with alarm, unalarmed",
       withAlarms(reminder("r", ten), {nine}),
       settingsWith(AlertMode::unalarmed),
       {}},
      {"reminder with alarm, all",
       withAlarms(reminder("r", ten), {nine}),
       settingsWith(AlertMode::all),
       {"2026-03-10 09:00"}},
      // The planner, not fireTimes, looks at the mode off.
      {"mode off", reminder("r", ten), settingsWith(AlertMode::off), {"2026-03-10 10:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(AlertPlanner::fireTimes(c.item, c.settings)), c.expected);
  }
}

TEST(AlertPlannerPlan, TakesTheWindowWithoutItsStartAndWithItsEnd) {
  const Date from = nyTime(2026, 3, 10, 9, 0);
  const Date to = nyTime(2026, 3, 10, 11, 0);
  // Windows that meet at a boundary must neither repeat nor lose an alert: the one at 9:00 belongs
  // to the window before, the one at 11:00 to this one, and the one a second later to the next.
  const std::vector<PavItem> items = {
      reminder("at-start", from),
      reminder("at-end", to),
      reminder("after", to.adding(1)),
      reminder("inside", nyTime(2026, 3, 10, 10, 0)),
      event("event", nyTime(2026, 3, 10, 9, 5)),  // fires 8:55, before the window
  };
  EXPECT_EQ(texts(AlertPlanner::plan(items, settingsWith(AlertMode::unalarmed), {}, from, to)),
            (std::vector<std::string>{"inside@2026-03-10 10:00", "at-end@2026-03-10 11:00"}));
}

TEST(AlertPlannerPlan, SnoozesAndRepeatedInstants) {
  const Date from = nyTime(2026, 3, 10, 0, 0);
  const Date to = nyTime(2026, 3, 11, 0, 0);
  const Date nine = nyTime(2026, 3, 10, 9, 0);
  // Its due time of 8:00 lies inside the window, yet no alert at 8:00 is expected, since a
  // completed item fires only through a snooze.
  PavItem done = reminder("done", nyTime(2026, 3, 10, 8, 0));
  done.completed = true;
  // The same alarm given twice must collapse into one alert, while a snooze at that very instant
  // stays separate.
  const std::vector<PavItem> items = {
      withAlarms(event("twice", nyTime(2026, 3, 10, 10, 0)), {nine, nine}),
      reminder("other", nine),
      done,
  };
  const std::vector<AlertSnooze> snoozes = {
      {"twice", nine},                          // a second alert, marked
      {"missing", nyTime(2026, 3, 10, 12, 0)},  // not among the items: dropped
      {"done", nyTime(2026, 3, 10, 13, 0)},     // completed, but snoozed: planned
      {"other", nyTime(2026, 3, 11, 0, 1)},     // after the window
      {"other", nyTime(2026, 3, 10, 7, 0)},     // sorted before the rest
  };
  // Three alerts share 9:00, and their order is fixed too: the ordinary ones as their items were
  // given, then the snoozed one.
  EXPECT_EQ(texts(AlertPlanner::plan(items, settingsWith(AlertMode::all), snoozes, from, to)),
            (std::vector<std::string>{
                "other@2026-03-10 07:00+snooze",
                "twice@2026-03-10 09:00",
                "other@2026-03-10 09:00",
                "twice@2026-03-10 09:00+snooze",
                "done@2026-03-10 13:00+snooze",
            }));
  // The mode `off` silences snoozes as well, not only the alerts computed from items.
  EXPECT_TRUE(AlertPlanner::plan(items, settingsWith(AlertMode::off), snoozes, from, to).empty());
}

TEST(AlertPlannerPlan, KeepsTheItemCopyInTheAlert) {
  const PavItem item = reminder("r", nyTime(2026, 3, 10, 9, 0));
  const auto plan = AlertPlanner::plan({item}, settingsWith(AlertMode::unalarmed), {},
                                       nyTime(2026, 3, 10), nyTime(2026, 3, 11));
  ASSERT_EQ(plan.size(), 1u);
  // The whole item is compared, because a line is later written from this copy alone, without
  // another lookup.
  EXPECT_EQ(plan[0], (PlannedAlert{"r", *item.due, item, false}));
}

TEST(AlertPlannerDuration, WritesMinutesHoursOrBoth) {
  // Hours start at 60 minutes, a zero part is left out, and there is no unit above the hour, so a
  // full day reads "24h".
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {1, "1 min"},  {45, "45 min"}, {59, "59 min"}, {60, "1h"},
      {61, "1h 1m"}, {90, "1h 30m"}, {120, "2h"},    {1440, "24h"},
  };
  for (const auto& [minutes, expected] : cases)
    EXPECT_EQ(AlertPlanner::duration(minutes), expected) << minutes;
}

TEST(AlertPlannerLine, NamesAnEventsStartRelativeToNow) {
  const Date start = nyTime(2026, 3, 10, 10, 30);
  const PlannedAlert alert{"e", start.adding(-600), event("e", start), false};
  // The wording depends on the start and the present, not on the fire time. Seconds round to the
  // nearest minute: 30 still reads as 1 min, 29 as now. After the start, "now" lasts through 29
  // seconds and "started" begins at 30.
  const std::vector<std::pair<double, std::string>> cases = {
      // seconds from now to the start
      {5400, "📅 Standup · in 1h 30m, 10:30 AM · Work"},
      {600, "📅 Standup · in 10 min, 10:30 AM · Work"},
      {30, "📅 Standup · in 1 min, 10:30 AM · Work"},
      {29, "📅 Standup · now, 10:30 AM · Work"},
      {-29, "📅 Standup · now, 10:30 AM · Work"},
      {-30, "📅 Standup · started 10:30 AM · Work"},
      {-31, "📅 Standup · started 10:30 AM · Work"},
  };
  for (const auto& [ahead, expected] : cases) {
    // A positive `ahead` puts the present before the start, a negative one after it.
    EXPECT_EQ(AlertPlanner::line(alert, start.adding(-ahead), kQuietLists, newYork()), expected)
        << ahead;
  }
}

TEST(AlertPlannerLine, NamesAReminderDueTime) {
  const Date due = nyTime(2026, 3, 10, 15, 0);
  struct Case {
    std::string name;
    PavItem item;
    Date fireAt;
    Date now;
    std::string expected;
  };
  PavItem undated = reminder("r", std::nullopt, false, "Errands");
  // "Due now" covers less than 90 seconds on either side of the due time. Beyond that the time is
  // written, with the day in front when it is not today: seen a day later, 3:00 PM becomes "Tue,
  // Mar 10 3:00 PM". The item's own due time wins over the fire time, so an alert fired at 3:30 PM
  // still says 3:00 PM.
  const std::vector<Case> cases = {
      {"on time, quiet list", reminder("r", due), due, due, "⏰ Call the bank · due now"},
      {"89 s early", reminder("r", due), due, due.adding(-89), "⏰ Call the bank · due now"},
      {"89 s late", reminder("r", due), due, due.adding(89), "⏰ Call the bank · due now"},
      {"90 s early", reminder("r", due), due, due.adding(-90), "⏰ Call the bank · due 3:00 PM"},
      {"named list", reminder("r", due, true, "Errands"), due, due.adding(600),
       "⏰ Call the bank · due 3:00 PM · Errands"},
      {"empty list", reminder("r", due, true, ""), due, due.adding(600),
       "⏰ Call the bank · due 3:00 PM"},
      {"snoozed: its own due time", reminder("r", due), due.adding(1800), due.adding(1800),
       "⏰ Call the bank · due 3:00 PM"},
      {"due yesterday", reminder("r", due), due, due.adding(86400),
       "⏰ Call the bank · due Tue, Mar 10 3:00 PM"},
      {"due tomorrow", reminder("r", due), due, due.adding(-86400),
       "⏰ Call the bank · due Tomorrow 3:00 PM"},
      {"no due: the fire time", undated, due, due.adding(300),
       "⏰ Call the bank · due 3:00 PM · Errands"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The snooze flag stays false even for the snoozed case; the later fire time alone sets that
    // case apart.
    const PlannedAlert alert{c.item.id, c.fireAt, c.item, false};
    EXPECT_EQ(AlertPlanner::line(alert, c.now, kQuietLists, newYork()), c.expected);
  }
}

TEST(AlertPlannerLine, AnEventWithoutStartReadsAsDue) {
  const Date fireAt = nyTime(2026, 3, 10, 9, 0);
  // Without a start there is nothing to count down to, so the event takes the reminder's form and
  // its fire time stands in for the due time. Here that equals the present, hence "due now".
  const PlannedAlert alert{"e", fireAt, event("e", std::nullopt, "Todos"), true};
  EXPECT_EQ(AlertPlanner::line(alert, fireAt, kQuietLists, newYork()), "⏰ Standup · due now");
}

}  // namespace
}  // namespace pavisk
