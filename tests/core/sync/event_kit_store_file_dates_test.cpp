// The dates the item store writes into a real calendar folder and reads back:
// proleptic Gregorian, as iCalendar's dates are, in every year the files can
// hold (0001 to 9999), and nothing written for a date outside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/sync/event_kit_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/captures.hpp"
#include "support/civil_days.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

using testing::capture;
using testing::dateAt;
using testing::failureText;
using testing::readText;
using testing::writeText;

// 10:00 UTC on a proleptic Gregorian day, counted without any calendar.
Date utcTenOClock(int year, unsigned month, unsigned day) {
  // Days from 1 January 1970 become seconds, and ten hours are added. 2 January 1970 is day 1, so
  // it gives 86400 + 36000 = 122400. The expected values therefore rest on plain arithmetic, not
  // on the Calendar class the store is given.
  return Date::fromSecondsSince1970(
      static_cast<double>(daysFromCivil(year, month, day) * kSecondsPerDay + 10 * 3600));
}

// Every file of the folder with its text.
std::map<std::string, std::string> folderContents(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The walk goes into subfolders, because the items' files lie in list folders below the root.
  // The keys are relative to the root, so two snapshots of one folder compare equal when nothing
  // has changed.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders get an entry of their own, so a list folder made and left empty still makes two
    // snapshots differ.
    out[entry.path().lexically_relative(root).string()] =
        entry.is_regular_file() ? readText(entry.path()) : "(folder)";
  }
  return out;
}

// An item store in UTC over a fresh folder, with the program's lists.
class EventKitStoreFileDates : public ::testing::Test {
 protected:
  // The members below are already built when the constructor body runs, so the lists exist before
  // the test's first line.
  EventKitStoreFileDates() { store.ensureLists(); }

  // Reads the file from disk, so the tests see what was written and not what the store remembers.
  // The result of fileOf is dereferenced unchecked: the id must belong to an item that has a file.
  std::string fileText(const std::string& id) { return readText(*vdir->fileOf(id)); }

  // The order of these three members matters: vdir is taken from backend and store is built on
  // vdir, and C++ initialises members in the order they are declared.
  testing::FolderCalendarBackend backend;
  std::shared_ptr<VdirCalendarStore> vdir = backend.shared();
  EventKitStore store{vdir, SourceConfig{}, Calendar::utc()};
};

struct FileDateCase {
  int year;
  unsigned month;
  unsigned day;
  const char* text;  // the date as the file writes it
};

TEST_F(EventKitStoreFileDates, DatesOfEveryEraAreWrittenAsNamedAndReadBackTheSame) {
  // The first and last rows are the ends of the range. 4 and 15 October 1582 stand on either side
  // of the switch from the Julian to the Gregorian calendar. 1700 and 1900 are leap years in the
  // Julian calendar but not in the Gregorian, so a Julian day count would give another day for 1
  // March.
  const FileDateCase cases[] = {
      {1, 1, 1, "00010101"},        {1500, 6, 1, "15000601"},   {1582, 10, 4, "15821004"},
      {1582, 10, 15, "15821015"},   {1700, 3, 1, "17000301"},   {1900, 3, 1, "19000301"},
      {9999, 12, 31, "99991231"},
  };
  for (const FileDateCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string day = c.text;
    const Date at10 = utcTenOClock(c.year, c.month, c.day);

    const PavItem timed = store.create(capture(ItemKind::reminder, "Timed " + day, dateAt(at10)));
    const std::string timedFile = fileText(timed.id);
    // The line breaks on both sides make this match a whole line, such as DUE:15000601T100000Z.
    // The Z is there because the store works in UTC.
    EXPECT_NE(timedFile.find("\r\nDUE:" + day + "T100000Z\r\n"), std::string::npos) << timedFile;
    // The alarm is written as a moment of its own, not as an offset from the due date, so its date
    // has to come out right separately.
    EXPECT_NE(timedFile.find("\r\nTRIGGER;VALUE=DATE-TIME:" + day + "T100000Z\r\n"),
              std::string::npos)
        << timedFile;
    EXPECT_EQ(store.item(timed.id)->due, at10);

    const PavItem dayOnly =
        store.create(capture(ItemKind::todo, "Day " + day, dateAt(at10, false)));
    const std::string dayFile = fileText(dayOnly.id);
    EXPECT_NE(dayFile.find("\r\nDUE;VALUE=DATE:" + day + "\r\n"), std::string::npos) << dayFile;
    // A day without a time reads back as its midnight: ten o'clock less ten hours. The hour passed
    // to create is dropped.
    EXPECT_EQ(store.item(dayOnly.id)->due, at10.adding(-10 * 3600));

    const PavItem event = store.create(
        capture(ItemKind::event, "Meeting " + day, dateAt(at10, true, at10.adding(3600))));
    const std::string eventFile = fileText(event.id);
    // The search starts at the colon, so it holds whatever parameters stand between the property
    // name and its value.
    EXPECT_NE(eventFile.find(":" + day + "T100000Z\r\n"), std::string::npos) << eventFile;
    EXPECT_NE(eventFile.find("DTSTART"), std::string::npos) << eventFile;
    const std::optional<PavItem> read = store.item(event.id);
    // The value is dereferenced below, so the test must stop here if the event is not found.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->start, at10);
    EXPECT_EQ(read->end, at10.adding(3600));
  }

  // The todo manager reads the days as they are named (its JSON gives the
  // due as seconds since 1970).
  testing::TempFolder home;
  testing::CalendarPrograms programs(home.path());
  ASSERT_EQ(programs.missing(), "");
  const PavItem sample = *store.item(
      store.create(capture(ItemKind::reminder, "Sample", dateAt(utcTenOClock(1500, 6, 1)))).id);
  programs.configureTodos(vdir->fileOf(sample.id)->parent_path().string(), "");
  const nlohmann::json todos = programs.todos();
  for (const char* title : {"Timed 15000601", "Timed 15821004", "Timed 19000301"}) {
    SCOPED_TRACE(title);
    const nlohmann::json* todo = testing::CalendarPrograms::bySummary(todos, title);
    ASSERT_NE(todo, nullptr) << todos.dump();
    // Cuts off the six characters of "Timed ", leaving the date. "15000601" then splits into 1500,
    // 06 and 01, and stoi reads the leading zeros as decimal.
    const std::string text = std::string(title).substr(6);
    const Date expected = utcTenOClock(std::stoi(text.substr(0, 4)),
                                       static_cast<unsigned>(std::stoi(text.substr(4, 2))),
                                       static_cast<unsigned>(std::stoi(text.substr(6, 2))));
    EXPECT_EQ(todo->at("due").get<double>(), expected.secondsSince1970());
  }
}

// A date another program wrote is read as the day it names, before 1582 too.
TEST_F(EventKitStoreFileDates, DaysOtherProgramsWroteBefore1582ReadAsNamed) {
  const PavItem made = store.create(capture(ItemKind::todo, "Made here"));
  const fs::path list = vdir->fileOf(made.id)->parent_path();
  writeText(list / "old.ics", testing::calendarWith("BEGIN:VTODO\r\nUID:old\r\nSUMMARY:Old\r\n"
                                                    "DUE;VALUE=DATE:15000601\r\nEND:VTODO\r\n"));
  // A second store is opened over the same folder, so the result cannot depend on anything the
  // first one holds in memory.
  auto reopened = std::make_shared<VdirCalendarStore>(testing::folderStoreOptions(backend.root()));
  EventKitStore again(reopened, SourceConfig{}, Calendar::utc());
  // Without this flag the test would pass when the item is not listed at all, since the check on
  // its date would never run.
  bool found = false;
  for (const PavItem& item : again.incompleteReminders(std::nullopt)) {
    if (item.title == "Old") {
      found = true;
      EXPECT_EQ(item.due, utcTenOClock(1500, 6, 1).adding(-10 * 3600));
    }
  }
  EXPECT_TRUE(found);
}

// A date the files cannot hold is refused, naming it, and nothing is written:
// not the item, not a list made for it.
TEST(EventKitStoreFileYears, DatesOutsideTheFilesYearsAreRefusedWithNothingWritten) {
  struct YearCase {
    const char* name;
    ItemKind kind;
    Date start;
    bool hasTime;
    std::optional<Date> end;
    const char* error;
  };
  const Date yearZero = utcTenOClock(0, 1, 1);
  const Date year10000 = utcTenOClock(10000, 1, 1);
  const Date inRange = utcTenOClock(2025, 3, 14);
  const YearCase cases[] = {
      {"due in year 0", ItemKind::reminder, yearZero, true, std::nullopt,
       "The due date must be between the years 1 and 9999."},
      {"day in year 0", ItemKind::todo, yearZero, false, std::nullopt,
       "The due date must be between the years 1 and 9999."},
      {"due in year 10000", ItemKind::task, year10000, true, std::nullopt,
       "The due date must be between the years 1 and 9999."},
      {"start in year 0", ItemKind::event, yearZero, true, std::nullopt,
       "The start date must be between the years 1 and 9999."},
      {"end in year 10000", ItemKind::event, inRange, true, year10000,
       "The end date must be between the years 1 and 9999."},
  };
  for (const YearCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a fresh folder without ensureLists, so a list made on the way to the refusal
    // would show up in the comparison below.
    testing::FolderCalendarBackend backend;
    EventKitStore store(backend.shared(), SourceConfig{}, Calendar::utc());
    const auto before = folderContents(backend.root());
    EXPECT_EQ(failureText([&] { store.create(capture(c.kind, "x", dateAt(c.start, c.hasTime, c.end))); }),
              c.error);
    EXPECT_EQ(folderContents(backend.root()), before);
  }
}

// Edits and moves are refused alike, leaving the item's file as it was; so
// is a date the store itself is handed for its files.
TEST_F(EventKitStoreFileDates, EditsToYearsTheFilesCannotHoldLeaveTheFileAsItWas) {
  const PavItem todo =
      store.create(capture(ItemKind::reminder, "Pay", dateAt(utcTenOClock(2025, 3, 14))));
  const PavItem event = store.create(capture(
      ItemKind::event, "Meet", dateAt(utcTenOClock(2025, 3, 14), true, utcTenOClock(2025, 3, 15))));
  // Taken once both items exist. The comparison at the end of the test covers all the refused
  // changes in between.
  const auto before = folderContents(backend.root());
  const std::string dueText = "The due date must be between the years 1 and 9999.";

  PavItem edited = *store.item(todo.id);
  edited.due = utcTenOClock(0, 6, 1);
  EXPECT_EQ(failureText([&] { store.update(edited, std::nullopt); }), dueText);
  EXPECT_EQ(failureText([&] { store.reschedule(todo.id, dateAt(utcTenOClock(10000, 1, 1))); }),
            dueText);
  // The start stays in 2025, so the end is the one date out of range and the error has to name it.
  PavItem movedEvent = *store.item(event.id);
  movedEvent.end = utcTenOClock(10000, 1, 1);
  EXPECT_EQ(failureText([&] { store.update(movedEvent, std::nullopt); }),
            "The end date must be between the years 1 and 9999.");
  EXPECT_EQ(failureText([&] { store.reschedule(event.id, dateAt(utcTenOClock(0, 12, 31))); }),
            "The start date must be between the years 1 and 9999.");

  // The calendar store refuses such a date on its own.
  ReminderRecord record = std::get<ReminderRecord>(*vdir->calendarItem(todo.id));
  // Year 0, 1 January, 10:00 in UTC, put together by hand so that the item store's own check is
  // not involved.
  record.dueDateComponents = DueDateComponents{0, 1, 1, 10, 0, std::nullopt, "UTC"};
  EXPECT_EQ(failureText([&] { vdir->saveReminder(record); }), dueText);
  // With both identifiers empty the record no longer points at a saved reminder, so the refusal is
  // checked for a new one as well as for a change.
  record.identifier.clear();
  record.externalIdentifier.clear();
  EXPECT_EQ(failureText([&] { vdir->saveReminder(record); }), dueText);
  EventRecord eventRecord = std::get<EventRecord>(*vdir->calendarItem(event.id));
  eventRecord.startDate = utcTenOClock(0, 1, 1);
  EXPECT_EQ(failureText([&] { vdir->saveEvent(eventRecord, EventSpan::thisEvent); }),
            "The start date must be between the years 1 and 9999.");
  EXPECT_EQ(folderContents(backend.root()), before);
}

}  // namespace
}  // namespace pavisk
