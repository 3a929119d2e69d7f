#include "app/ek_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// One item per line, the values lined up.
TEST_F(CalendarStatusTest, NoListsSayNone) {
  EXPECT_EQ(calendarStatusReport(*store, berlin),
            "reminders  3 (full access)\n"
            "events     2 (denied)\n"
            "default    none\n"
            "lists      none\n"
            "sources    none\n");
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

  CalendarInfo second;
  second.title = "Errands";
  second.sourceIdentifier = account.identifier;
  second.entityType = EntityType::reminder;
  second = store->saveCalendar(second);
  ReminderRecord twoLines;
  twoLines.title = "Milk\nand bread";
  twoLines.calendarIdentifier = second.identifier;
  store->saveReminder(twoLines);

  const std::string report = calendarStatusReport(*store, berlin);
  const std::string header = report.substr(0, report.find("\n\n") + 1);
  const std::string lists =
      header.substr(header.find("lists"), header.find("sources") - header.find("lists"));
  EXPECT_EQ(header.substr(0, header.find("lists")),
            "reminders  3 (full access)\n"
            "events     2 (denied)\n"
            "default    Kid's \\ list\n");
  // Each list on a line of its own, quoted as before.
  EXPECT_TRUE(lists == "lists      \"Kid\\'s \\\\ list\"\n           \"Errands\"\n" ||
              lists == "lists      \"Errands\"\n           \"Kid\\'s \\\\ list\"\n")
      << lists;
  EXPECT_EQ(header.substr(header.find("sources")), "sources    \"Home \\\"Mac\\\"\" (2, CalDAV)\n");

  // The reminders as a table whose columns line up, one line each.
  const std::string table = report.substr(report.find("\n\n") + 2);
  EXPECT_NE(table.find("TITLE            LIST          SOURCE      DONE  DUE (UTC)\n"),
            std::string::npos)
      << table;
  EXPECT_NE(
      table.find("Dentist          Kid's \\ list  Home \"Mac\"  no    2026-01-05 09:00:00 +0000\n"),
      std::string::npos)
      << table;
  EXPECT_NE(table.find("(untitled)       Kid's \\ list  Home \"Mac\"  yes   none\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Milk\\nand bread  Errands       Home \"Mac\"  no    none\n"),
            std::string::npos)
      << table;
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;
}

TEST(ReportQuotingTest, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quotedForReport("a\"b'c\\d\te\nf\rg"), "\"a\\\"b\\'c\\\\d\\te\\nf\\rg\"");
  EXPECT_EQ(quotedForReport(std::string("x\0y\x01", 4)), "\"x\\0y\\u{1}\"");
  EXPECT_EQ(quotedForReport("Ünïcödé"), "\"Ünïcödé\"");
}

TEST(ReportQuotingTest, CharactersThatShowNothingAreWrittenAsTheirCodePoints) {
  struct QuotingCase {
    std::string title;
    std::string quoted;
  };
  const QuotingCase cases[] = {
      // Controls (Cc), C0 and C1.
      {"a\x01-", "a\\u{1}-"},
      {"a\x1f\x7f", "a\\u{1f}\\u{7f}"},
      {"next\u0085line", "next\\u{85}line"},
      {"\u009f", "\\u{9f}"},
      // Line and paragraph separators (Zl, Zp).
      {"one\u2028two\u2029three", "one\\u{2028}two\\u{2029}three"},
      // Format characters (Cf).
      {"zero\u200Bwidth", "zero\\u{200b}width"},
      {"\uFEFFbom", "\\u{feff}bom"},
      {"soft\u00ADhyphen", "soft\\u{ad}hyphen"},
      {"right\u202Eleft", "right\\u{202e}left"},
      {"tag\U000E0041", "tag\\u{e0041}"},
      // Unassigned code points (Cn), noncharacters among them.
      {"\xCD\xB8", "\\u{378}"},
      {"\xEF\xBF\xBF", "\\u{ffff}"},
      {"\xF3\xB0\x80\x80", "\xF3\xB0\x80\x80"},  // U+F0000, private use: shown
      // Characters that show something stay as they are.
      {"caf\u00E9 e\u0301", "caf\u00E9 e\u0301"},
      {"no\u00A0break", "no\u00A0break"},
      {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},
      {"\u4E2D\u6587", "\u4E2D\u6587"},
      // Bytes that are no UTF-8 come out as the replacement character.
      {"bad\xFF-byte", "bad\uFFFD-byte"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quotedForReport(c.title), "\"" + c.quoted + "\"") << c.quoted;
}

TEST_F(CalendarStatusTest, AListTitleWithALineSeparatorStaysOnTheHeaderLine) {
  CalendarInfo list;
  list.title = "Home\u2028Work\u0085";
  list.entityType = EntityType::reminder;
  list.sourceIdentifier = store->addSource("Local", SourceType::local).identifier;
  store->saveCalendar(list);
  EXPECT_EQ(calendarStatusReport(*store, berlin),
            "reminders  3 (full access)\n"
            "events     2 (denied)\n"
            "default    Home\\u{2028}Work\\u{85}\n"
            "lists      \"Home\\u{2028}Work\\u{85}\"\n"
            "sources    \"Local\" (0, local)\n");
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
  EXPECT_EQ(line, "reminders  3 (full access)");
}

}  // namespace
}  // namespace pavisk::testing
