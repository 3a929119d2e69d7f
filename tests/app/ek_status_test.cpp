#include "app/ek_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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

// The report's lines one by one.
std::vector<std::string> reportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find('\n', start);
    lines.push_back(report.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

// No lists: "lists=" with the two brackets alone and "default=nil".
TEST_F(CalendarStatusTest, NoListsGiveEmptyBracketsAndNil) {
  EXPECT_EQ(calendarStatusReport(*store, berlin),
            "reminders=3 events=2 lists=[] default=nil sources=[]\n");
}

// "default=" names the list a new reminder goes to by default: never the
// program's todo or task list (where it would read back as a todo or a
// task), nor a list that takes no changes; nil when a new reminder would
// need a "Reminders" list made first.
TEST_F(CalendarStatusTest, TheDefaultIsTheListANewReminderGoesTo) {
  const CalendarSource account = store->addSource("Home", SourceType::local);
  const auto makeList = [&](const std::string& title) {
    CalendarInfo list;
    list.title = title;
    list.sourceIdentifier = account.identifier;
    list.entityType = EntityType::reminder;
    return store->saveCalendar(list);
  };
  const auto defaultOfReport = [&] {
    const std::string header = reportLines(calendarStatusReport(*store, berlin)).at(0);
    const std::size_t from = header.find(" default=") + 9;
    return header.substr(from, header.find(" sources=") - from);
  };
  makeList("Todos");
  makeList("Tasks");
  EXPECT_EQ(defaultOfReport(), "nil");
  const CalendarInfo errands = makeList("Errands");
  EXPECT_EQ(defaultOfReport(), "Errands");
  store->setCalendarReadOnly(errands.identifier, true);
  EXPECT_EQ(defaultOfReport(), "nil");
  makeList("Reminders");
  EXPECT_EQ(defaultOfReport(), "Reminders");
}

// The header, then one line per reminder in the order the store gives them:
// open ones, then done ones.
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
  // 5 January 2026 at 10:00 in Berlin is 09:00 UTC.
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

  const std::vector<std::string> lines = reportLines(calendarStatusReport(*store, berlin));
  ASSERT_EQ(lines.size(), 4u);
  // The lists in the store's order, which is the order of their folders.
  const std::string lists = list.identifier < second.identifier
                                ? "[\"Kid\\'s \\\\ list\", \"Errands\"]"
                                : "[\"Errands\", \"Kid\\'s \\\\ list\"]";
  EXPECT_EQ(lines[0], "reminders=3 events=2 lists=" + lists +
                          " default=Kid's \\ list sources=[\"Home \\\"Mac\\\":2\"]");
  std::vector<std::string> open(lines.begin() + 1, lines.begin() + 3);
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{
                      "- Dentist | list=Kid's \\ list | source=Home \"Mac\" | done=false | "
                      "due=2026-01-05 09:00:00 +0000",
                      "- Milk\\nand bread | list=Errands | source=Home \"Mac\" | done=false | "
                      "due=none"}));
  // A reminder with no title: the hyphen and space directly followed by
  // " | list=".
  EXPECT_EQ(lines[3], "-  | list=Kid's \\ list | source=Home \"Mac\" | done=true | due=none");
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

// Quotes, controls and separators in names never break a line: inside the
// quoted lists as in the fields outside them.
TEST_F(CalendarStatusTest, NamesWithQuotesAndControlsStayOnTheirLines) {
  CalendarInfo list;
  list.title = "Home\u2028\"Work\"\t\u0085";
  list.entityType = EntityType::reminder;
  list.sourceIdentifier = store->addSource("Lo\ncal", SourceType::local).identifier;
  list = store->saveCalendar(list);
  ReminderRecord reminder;
  reminder.title = "Pay\nrent\u200B";
  reminder.calendarIdentifier = list.identifier;
  store->saveReminder(reminder);
  EXPECT_EQ(reportLines(calendarStatusReport(*store, berlin)),
            (std::vector<std::string>{
                "reminders=3 events=2 lists=[\"Home\\u{2028}\\\"Work\\\"\\t\\u{85}\"] "
                "default=Home\\u{2028}\"Work\"\\t\\u{85} sources=[\"Lo\\ncal:0\"]",
                "- Pay\\nrent\\u{200b} | list=Home\\u{2028}\"Work\"\\t\\u{85} | "
                "source=Lo\\ncal | done=false | due=none"}));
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
