// The alert and alarm plans of a program that keeps running while the
// calendar folder changes: the item store brings the lists it keeps up to
// date with the items that changed, the plans are made from those lists,
// and after every kind of change (and as time passes) they are the plans a
// program started afresh would make, without the open reminders being read
// again from the calendar folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/alerts/alarm_service.hpp"
#include "core/alerts/alert_service.hpp"
#include "core/engine/alert_settings.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "fakes/copying_item_store.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/read_counting_calendar_store.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/folder_engine.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::calendarWith;
using testing::capture;
using testing::dateAt;
using testing::newYork;
using testing::nyTime;
using testing::writeText;

// Both plans, in the order the services keep them.
struct AlertPlans {
  std::vector<PlannedAlert> alerts;
  std::vector<PlannedAlert> alarms;
  bool operator==(const AlertPlans&) const = default;
};

void PrintTo(const AlertPlans& plans, std::ostream* out) {
  const auto list = [&](const char* name, const std::vector<PlannedAlert>& planned) {
    *out << name << ":";
    for (const PlannedAlert& alert : planned) {
      *out << " [" << alert.item.title << " @" << alert.fireAt.secondsSince1970()
           << (alert.snoozed ? " snoozed" : "") << "]";
    }
    *out << "\n";
  };
  list("alerts", plans.alerts);
  list("alarms", plans.alarms);
}

AlertPlans rebuiltPlans(AlertService& alerts, AlarmService& alarms) {
  alarms.rebuild().get();
  alerts.rebuild().get();
  return {alerts.planned().get(), alarms.planned().get()};
}

class AlertPlansChanges : public ::testing::Test {
 protected:
  AlertPlansChanges() {
    reminders = items.reminderList(ItemKind::reminder).identifier;
    calendar = items.eventCalendar().identifier;
  }

  // The plans of services started now over a store that reads everything,
  // and hands out copies: exactly the items of the ranges read.
  AlertPlans freshPlans() {
    EventKitStore freshItems(phone.calendars(), items.config(), newYork());
    testing::CopyingItemStore copying(freshItems);
    AlertService freshAlerts(phone.store(), copying, phone.engine(), clock, newYork());
    AlarmService freshAlarms(phone.store(), copying, phone.engine(), nullptr, clock, newYork());
    return rebuiltPlans(freshAlerts, freshAlarms);
  }

  void setMode(AlertMode mode) {
    AlertSettings settings = AlertSettings::load(phone.store());
    settings.mode = mode;
    settings.save(phone.store());
  }

  fs::path fileIn(const std::string& collection, const std::string& name) const {
    return folder.calendars() / collection / name;
  }

  testing::TempFolder home;
  testing::DataFolder folder{home.path()};
  testing::ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
  // Counts the item store's readings of the folder.
  std::shared_ptr<testing::ReadCountingCalendarStore> counter;
  testing::FolderEngine phone{folder, clock, newYork(), [this](auto folderStore) {
                                counter = std::make_shared<testing::ReadCountingCalendarStore>(
                                    std::move(folderStore));
                                return counter;
                              }};
  EventKitStore& items = phone.items();
  AlertService alerts{phone.store(), items, phone.engine(), clock, newYork()};
  AlarmService alarms{phone.store(), items, phone.engine(), nullptr, clock, newYork()};
  std::string reminders;
  std::string calendar;
};

TEST_F(AlertPlansChanges, PlansFromTheKeptListsAreThePlansOfAFreshStart) {
  // A timed reminder carries an alarm of its own (the alarm service's); a
  // todo alerts at its due time; events alert the lead time before.
  const PavItem bank =
      items.create(capture(ItemKind::reminder, "Call the bank", dateAt(nyTime(2026, 3, 10, 14))));
  const PavItem stamps =
      items.create(capture(ItemKind::todo, "Buy stamps", dateAt(nyTime(2026, 3, 10, 17))));
  const PavItem report =
      items.create(capture(ItemKind::task, "Report", dateAt(nyTime(2026, 3, 14, 10))));
  items.create(capture(ItemKind::todo, "Someday"));
  const PavItem standup = items.create(capture(
      ItemKind::event, "Standup", dateAt(nyTime(2026, 3, 10, 15), true, nyTime(2026, 3, 10, 16))));
  items.create(capture(ItemKind::event, "Trip",
                       dateAt(nyTime(2026, 3, 25, 8), true, nyTime(2026, 3, 25, 20))));
  writeText(fileIn(calendar, "daily.ics"),
            calendarWith("BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Daily check\r\n"
                         "DTSTART:20260310T150000Z\r\nDTEND:20260310T151500Z\r\n"
                         "RRULE:FREQ=DAILY;COUNT=10\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                         "TRIGGER:-PT10M\r\nDESCRIPTION:Daily check\r\nEND:VALARM\r\n"
                         "END:VEVENT\r\n"));
  // Three days past, beyond the events the plans read but within the span
  // the store keeps: its alarm, set for this afternoon, is not planned.
  writeText(fileIn(calendar, "past.ics"),
            calendarWith("BEGIN:VEVENT\r\nUID:past\r\nSUMMARY:Past party\r\n"
                         "DTSTART:20260307T150000Z\r\nDTEND:20260307T160000Z\r\n"
                         "BEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                         "TRIGGER;VALUE=DATE-TIME:20260310T180000Z\r\nDESCRIPTION:Party\r\n"
                         "END:VALARM\r\nEND:VEVENT\r\n"));

  // A step changes the folder, the settings or the time; `readsReminders`
  // says whether the open reminders are read again from the folder (only
  // where it cannot say what changed).
  struct PlanStep {
    std::string name;
    std::function<void()> change;
    bool readsReminders;
  };
  const std::vector<PlanStep> steps = {
      {"a todo saved",
       [&] { items.create(capture(ItemKind::todo, "Post", dateAt(nyTime(2026, 3, 10, 16)))); },
       false},
      {"a todo completed", [&] { items.setCompleted(stamps.id, true); }, false},
      {"a task rescheduled into the window",
       [&] { items.reschedule(report.id, dateAt(nyTime(2026, 3, 11, 10))); }, false},
      {"an event rescheduled",
       [&] { items.reschedule(standup.id, dateAt(nyTime(2026, 3, 11, 9))); }, false},
      {"a reminder with an alarm deleted", [&] { items.deleteItem(bank.id); }, false},
      {"another program adds a todo with a due time",
       [&] {
         writeText(fileIn(reminders, "theirs.ics"),
                   calendarWith("BEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs\r\n"
                                "DUE:20260310T200000Z\r\nEND:VTODO\r\n"));
       },
       false},
      {"another program moves its todo's due time and adds an alarm",
       [&] {
         writeText(fileIn(reminders, "theirs.ics"),
                   calendarWith("BEGIN:VTODO\r\nUID:theirs\r\nSUMMARY:Theirs, later\r\n"
                                "DUE:20260311T140000Z\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                                "TRIGGER:-PT30M\r\nDESCRIPTION:Theirs\r\nEND:VALARM\r\n"
                                "END:VTODO\r\n"));
       },
       false},
      {"another program removes a file", [&] { fs::remove(fileIn(calendar, "daily.ics")); },
       false},
      {"time passes", [&] { clock.advance(6 * 3600); }, false},
      {"an alert snoozed",
       [&] { phone.store().addAlertSnooze(report.id, clock.now().adding(3600)); },
       false},
      {"every item alerts", [&] { setMode(AlertMode::all); }, false},
      {"a day passes", [&] { clock.advance(26 * 3600); }, false},
      {"more changes than the folder tells",
       [&] {
         for (int i = 0; i < 70; ++i)
           items.rename(report.id, "Report " + std::to_string(i));
       },
       true},
      {"a change after a full reading",
       [&] { items.create(capture(ItemKind::todo, "Late one", dateAt(clock.now().adding(7200)))); },
       false},
  };

  const AlertPlans first = rebuiltPlans(alerts, alarms);  // kept from here on
  EXPECT_EQ(first, freshPlans());
  EXPECT_EQ(first.alerts.size(), 2u) << "the todo's due time and the standup's lead";
  EXPECT_EQ(first.alarms.size(), 3u) << "the bank's alarm and two of the daily check's";
  for (const PlanStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const int before = counter->openReminderReads();
    const AlertPlans kept = rebuiltPlans(alerts, alarms);
    EXPECT_EQ(kept, freshPlans());
    EXPECT_EQ(counter->openReminderReads() != before, step.readsReminders)
        << "read the open reminders " << counter->openReminderReads() - before << " times";
  }
}

}  // namespace
}  // namespace pavisk
