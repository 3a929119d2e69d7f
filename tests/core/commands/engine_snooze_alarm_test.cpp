// A snooze by a duration over the calendar folder, as the user texts it:
// the reminder's due date and its alarm name the same instant in the file,
// so the alarm goes off when the reminder is due, whatever second the
// snooze was sent at.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/folder_engine.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

TEST(EngineSnoozeAlarmTest, ASnoozedReminderAlarmsWhenItIsDue) {
  testing::TempFolder home;
  testing::ManualClock clock(nyTime(2026, 3, 10, 9, 12).adding(58));
  testing::FolderEngine folder(testing::DataFolder{home.path()}, clock, testing::newYork());
  Engine& engine = folder.engine();
  engine.handle("replies on", std::nullopt, std::nullopt, true);
  engine.handle("remind me to call mum today at 5pm", std::nullopt, std::nullopt, true);
  ASSERT_NE(engine.handle("today", std::nullopt, std::nullopt, true).text.find("Call mum"),
            std::string::npos);

  EXPECT_EQ(engine.handle("snooze 1 1h", std::nullopt, std::nullopt, true).text,
            "\U0001F4A4 Call mum moved to Today 10:12 AM.");
  const std::vector<PavItem> open = folder.items().incompleteReminders(std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].due, nyTime(2026, 3, 10, 10, 12));
  EXPECT_EQ(open[0].alarmDates, std::vector<Date>{nyTime(2026, 3, 10, 10, 12)});
  const std::string file = testing::readText(*folder.calendars()->fileOf(open[0].id));
  EXPECT_NE(file.find("DUE;TZID=America/New_York:20260310T101200\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("TRIGGER;VALUE=DATE-TIME:20260310T141200Z\r\n"), std::string::npos) << file;
}

}  // namespace
}  // namespace pavisk
