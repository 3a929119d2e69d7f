// The plan of the items' own alarms: which go off at a tick, late or not,
// and what their notices say.

#include "core/alerts/alarm_planner.hpp"

#include <gtest/gtest.h>

#include "core/sync/event_kit_store.hpp"
#include "support/dates.hpp"

namespace pavisk::testing {
namespace {

// A fixed zone keeps the expected texts, such as "3:00 PM" for at(15), independent of the
// machine's own zone.
Calendar ny() {
  return *Calendar::inZone("America/New_York");
}

// The day comes last and defaults to 10 March, which the cases treat as today; at(9, 30, 0, 11) is
// 9:30 the next morning. Daylight saving began on 8 March, so a day between the two dates is
// exactly 86400 seconds.
Date at(int hour, int minute = 0, int second = 0, int day = 10) {
  return ny().date(2026, 3, day, hour, minute, second).value();
}

CalendarAlarm absolute(Date date) {
  CalendarAlarm alarm;
  alarm.absoluteDate = date;
  return alarm;
}

// The sign gives the direction from the item's own time: -900 is 15 minutes before it, 300 is five
// minutes after.
CalendarAlarm relative(double seconds) {
  CalendarAlarm alarm;
  alarm.relativeOffset = seconds;
  return alarm;
}

// A reminder due at `due` with the alarms of its calendar file, resolved as
// the item store resolves them.
PavItem reminder(const std::string& id, Date due, const std::vector<CalendarAlarm>& alarms,
                 bool completed = false) {
  PavItem item;
  item.id = id;
  item.kind = ItemKind::reminder;
  item.title = "Reminder " + id;
  item.listName = "Errands";
  item.due = due;
  item.dueHasTime = true;
  item.completed = completed;
  item.hasAlarms = !alarms.empty();
  item.alarmDates = EventKitStore::alarmDates(alarms, due);
  return item;
}

// Relative alarms count from the start, not the end an hour later: a start at 10:00 with -900
// gives 9:45.
PavItem event(const std::string& id, Date start, const std::vector<CalendarAlarm>& alarms) {
  PavItem item;
  item.id = id;
  item.kind = ItemKind::event;
  item.title = "Event " + id;
  item.listName = "Work";
  item.start = start;
  item.end = start.adding(3600);
  item.hasAlarms = !alarms.empty();
  item.alarmDates = EventKitStore::alarmDates(alarms, start);
  return item;
}

// Equality covers all three fields, so an alarm that goes off at the right time but with the wrong
// lateness fails the case.
struct Going {
  std::string itemID;
  Date fireAt;
  bool late;
  bool operator==(const Going&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Going;
// without it a failure would print raw bytes.
void PrintTo(const Going& going, std::ostream* out) {
  *out << going.itemID << "@" << going.fireAt.secondsSince1970() << (going.late ? " late" : "");
}

TEST(AlarmPlannerTest, WhatGoesOffAtATick) {
  struct Case {
    std::string name;
    std::vector<PavItem> items;
    std::optional<Date> cursor;  // where the last tick left off
    Date now;
    // Keyed by item and fire time together, so a snoozed item can go off again: 9:00 is in the
    // set, but its alarm now stands at 10:00, which is a different key.
    std::set<std::pair<std::string, double>> fired;
    std::vector<Going> expected;
  };
  const Date nine = at(9);
  // The cursor is exclusive and now is inclusive. An alarm 60 seconds old is still on time (9:59
  // at 10:00), while one five minutes old is late. In the 12-hour case the cursor at 8:00 would
  // admit the 8:59 alarm, but at 20:59:01 it lies 12 hours and one second back.
  const std::vector<Case> cases = {
      {"an alarm two seconds ahead, before its time",
       {reminder("a", at(9, 0, 2), {absolute(at(9, 0, 2))})},
       nine,
       at(9, 0, 1),
       {},
       {}},
      {"…and at its time",
       {reminder("a", at(9, 0, 2), {absolute(at(9, 0, 2))})},
       nine,
       at(9, 0, 2),
       {},
       {{"a", at(9, 0, 2), false}}},
      {"missed while the program was stopped: late",
       {reminder("a", at(11), {absolute(at(10))})},
       nine,
       at(11),
       {},
       {{"a", at(10), true}}},
      {"once: what fired before never again",
       {reminder("a", at(11), {absolute(at(10))})},
       nine,
       at(11),
       {{"a", at(10).secondsSince1970()}},
       {}},
      {"the first run ever: nothing from before it",
       {reminder("a", at(9), {absolute(at(9))})},
       std::nullopt,
       at(9, 5),
       {},
       {}},
      {"more than 12 hours back: never",
       {reminder("a", at(9), {absolute(at(8, 59))})},
       at(8),
       at(20, 59, 1),
       {},
       {}},
      {"a completed item never goes off",
       {reminder("a", at(9), {absolute(at(9))}, true)},
       at(8),
       at(9),
       {},
       {}},
      {"snoozed: the alarm moved with the due time goes off at the new time",
       {reminder("a", at(10), {absolute(at(10))})},
       at(9, 30),
       at(10),
       {{"a", at(9).secondsSince1970()}},
       {{"a", at(10), false}}},
      {"relative triggers: 15 minutes before an event, 5 minutes after a reminder",
       {event("e", at(10), {relative(-900)}), reminder("r", at(9, 50), {relative(300)})},
       at(9),
       at(10),
       {},
       {{"e", at(9, 45), true}, {"r", at(9, 55), true}}},
      {"two alarms at one instant go off once; the other alarm of the item too",
       {reminder("a", at(10), {absolute(at(10)), relative(0), relative(-60)})},
       at(9),
       at(10),
       {},
       {{"a", at(9, 59), false}, {"a", at(10), false}}},
      {"an alarm on the cursor was dealt with; one at now is due",
       {reminder("a", at(9), {absolute(at(9))}), reminder("b", at(9, 1), {absolute(at(9, 1))})},
       at(9),
       at(9, 1),
       {},
       {{"b", at(9, 1), false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Planning takes a wide window, from the backlog limit to two days (172800 seconds) ahead;
    // due() then narrows it by the cursor, now and what already fired.
    const auto planned =
        AlarmPlanner::plan(c.items, c.now.adding(-AlarmPlanner::maxBacklog), c.now.adding(172800));
    std::vector<Going> going;
    for (const PlannedAlert& alarm : AlarmPlanner::due(planned, c.cursor, c.now, c.fired))
      going.push_back({alarm.itemID, alarm.fireAt, AlarmPlanner::isLate(alarm, c.now)});
    // Order counts too: the item whose alarms are listed as 10:00, 10:00 and 9:59 must give 9:59
    // first and then a single 10:00.
    EXPECT_EQ(going, c.expected);
  }
}

TEST(AlarmPlannerTest, TheNoticeNamesTitleTimeAndListAndMarksALateOne) {
  struct Case {
    PavItem item;
    Date fireAt;
    Date now;
    std::string body;
    std::vector<std::string> actions;
  };
  // With neither due time nor list, the late mark is the whole body, without a leading space or
  // separator.
  PavItem undated = reminder("u", at(9), {absolute(at(9))});
  undated.due.reset();
  undated.listName.clear();
  // Due at midnight on the 11th but without a time, so the body says only "Due Tomorrow", even
  // though the alarm itself goes off at 9:00 on the 10th.
  PavItem dayOnly = reminder("d", at(0, 0, 0, 11), {absolute(at(9))});
  dayOnly.dueHasTime = false;
  // "Tomorrow" is judged from now, not from the item: the event on the 11th has its alarm a day
  // ahead, at 9:30 on the 10th. Events offer no "done", since only reminders can be completed
  // here.
  const std::vector<Case> cases = {
      {reminder("a", at(15), {absolute(at(15))}),
       at(15),
       at(15),
       "Due 3:00 PM · Errands",
       {"done", "snooze"}},
      {reminder("a", at(15), {absolute(at(15))}),
       at(15),
       at(15, 2, 1),
       "Due 3:00 PM · Errands (late)",
       {"done", "snooze"}},
      {event("e", at(9, 30, 0, 11), {relative(-86400)}),
       at(9, 30),
       at(9, 30),
       "Starts Tomorrow 9:30 AM · Work",
       {"snooze"}},
      {dayOnly, at(9), at(9), "Due Tomorrow · Errands", {"done", "snooze"}},
      {undated, at(9), at(9, 10), "(late)", {"done", "snooze"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The last field is false in every case, so the "(late)" mark has to come from comparing
    // fireAt with now, as with 15:00 seen at 15:02:01.
    const DesktopNotice notice =
        AlarmPlanner::notice(PlannedAlert{c.item.id, c.fireAt, c.item, false}, c.now, ny());
    EXPECT_EQ(notice.title, c.item.title);
    EXPECT_EQ(notice.body, c.body);
    // Only the keys are compared per case; the labels are checked once, after the loop.
    std::vector<std::string> keys;
    for (const auto& [key, label] : notice.actions)
      keys.push_back(key);
    EXPECT_EQ(keys, c.actions);
  }
  const DesktopNotice notice = AlarmPlanner::notice(
      PlannedAlert{"a", at(15), reminder("a", at(15), {absolute(at(15))}), false}, at(15), ny());
  EXPECT_EQ(notice.actions, (std::vector<std::pair<std::string, std::string>>{
                                {"done", "Done"}, {"snooze", "Snooze 1h"}}));
}

}  // namespace
}  // namespace pavisk::testing
