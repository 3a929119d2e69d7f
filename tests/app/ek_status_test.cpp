#include "app/ek_status.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_environment.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

class CalendarStatusTest : public ::testing::Test {
 protected:
  CalendarStatusTest() {
    VdirCalendarStoreOptions options;
    options.root = temp / "calendars";
    options.timeZone = "Europe/Berlin";
    options.reminderAccess = AuthorizationStatus::fullAccess;
    options.eventAccess = AuthorizationStatus::denied;
    options.createDefaultAccount = false;
    store = std::make_unique<VdirCalendarStore>(options);
  }

  Calendar berlin = *Calendar::inZone("Europe/Berlin");
  TempFolder temp;
  std::unique_ptr<VdirCalendarStore> store;
};

TEST_F(CalendarStatusTest, NoListsGiveEmptyBracketsAndNil) {
  EXPECT_EQ(calendarStatusReport(*store, berlin),
            "reminders=3 events=2 lists=[] default=nil sources=[]\n");
}

TEST_F(CalendarStatusTest, ListsAccountsAndEveryReminderAreReported) {
  const CalendarSource account = store->addSource("Home \"Mac\"", SourceType::calDAV);
  CalendarInfo list;
  list.title = "Kid's \\ list";
  list.sourceIdentifier = account.identifier;
  list.entityType = EntityType::reminder;
  list = store->saveCalendar(list);

  ReminderRecord due;
  due.title = "Dentist";
  due.calendarIdentifier = list.identifier;
  due.dueDateComponents = DueDateComponents{2026, 1, 5, 10, 0, 0, std::string("Europe/Berlin")};
  store->saveReminder(due);
  ReminderRecord untitled;
  untitled.calendarIdentifier = list.identifier;
  untitled.completed = true;
  store->saveReminder(untitled);

  const std::string report = calendarStatusReport(*store, berlin);
  EXPECT_EQ(report.substr(0, report.find('\n') + 1),
            "reminders=3 events=2 lists=[\"Kid\\'s \\\\ list\"] default=Kid's \\ list "
            "sources=[\"Home \\\"Mac\\\":2\"]\n");
  EXPECT_NE(report.find("- Dentist | list=Kid's \\ list | source=Home \"Mac\" | done=false | "
                        "due=2026-01-05 09:00:00 +0000\n"),
            std::string::npos);
  EXPECT_NE(report.find("-  | list=Kid's \\ list | source=Home \"Mac\" | done=true | due=none\n"),
            std::string::npos);
}

TEST(ReportQuotingTest, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quotedForReport("a\"b'c\\d\te\nf\rg"), "\"a\\\"b\\'c\\\\d\\te\\nf\\rg\"");
  EXPECT_EQ(quotedForReport(std::string("x\0y\x01", 4)), "\"x\\0y\\u{1}\"");
  EXPECT_EQ(quotedForReport("Ünïcödé"), "\"Ünïcödé\"");
}

TEST_F(CalendarStatusTest, AReportThatCannotBeWrittenSaysWhy) {
  const auto path = temp / "no such folder" / "report.txt";
  const std::string failure = writeCalendarStatusReport(*store, berlin, path);
  EXPECT_FALSE(failure.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(writeCalendarStatusReport(*store, berlin, temp / "report.txt"), "");
  std::ifstream in(temp / "report.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "reminders=3 events=2 lists=[] default=nil sources=[]");
}

}  // namespace
}  // namespace pavisk::testing
