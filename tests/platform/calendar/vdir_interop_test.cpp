// The calendar folder is shared with the Linux programs that use the vdir
// layout: the todo manager (todoman) and the calendar (khal) must read what the
// store writes, and the store must read what they write and notice it.
// Both programs must be installed: a missing one fails the test.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/change_waiter.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::CalendarPrograms;
using testing::ChangeWaiter;
using testing::TempFolder;

using testing::unixTime;

// Runs the store and two installed command line programs against one temporary folder and compares
// what each side sees. SetUp makes a reminder list, takes the store's default calendar, and only
// then configures the programs, because their settings need the folder names that the store chose.
// In one direction a test saves through the store and searches the program's output. In the other
// it runs a program, waits for the store's change notification and queries the store. The expected
// times assume that both sides work in New York time.
class VdirInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an unset
    // store or program.
    ASSERT_EQ(programs_.missing(), "");
    todo_ = programs_.todo();
    khal_ = programs_.khal();

    root_ = home_.path() / "calendars";
    store_ = std::make_unique<VdirCalendarStore>(testing::folderStoreOptions(root_));
    CalendarInfo list;
    list.title = "Groceries";
    list.sourceIdentifier = "local";
    list.entityType = EntityType::reminder;
    // The returned record is kept because it carries the identifier that the store assigned; the
    // one passed in has none.
    list_ = store_->saveCalendar(list);
    calendar_ = *store_->defaultCalendarForNewEvents();

    programs_.configureTodos((root_ / list_.identifier).string(), "Groceries");
    programs_.configureCalendar(root_ / calendar_.identifier);
  }

  std::string run(const std::string& program, const std::vector<std::string>& args) {
    return programs_.run(program, args);
  }

  nlohmann::json todos() { return programs_.todos(); }

  // Gives null when no entry has that summary. The result is a pointer, so the list searched must
  // outlive its use: a temporary list will do only within a single expression.
  static const nlohmann::json* bySummary(const nlohmann::json& list, const std::string& s) {
    return CalendarPrograms::bySummary(list, s);
  }

  // The order of these members matters: programs_ is built from home_'s path, and store_ is
  // destroyed before home_, so the folder outlives the store working in it.
  TempFolder home_;
  CalendarPrograms programs_{home_.path()};
  fs::path root_;
  std::string todo_;
  std::string khal_;
  std::unique_ptr<VdirCalendarStore> store_;
  CalendarInfo list_;
  CalendarInfo calendar_;
};

TEST_F(VdirInteropTest, TodoManagerListsTheStoresRemindersWithDueDateAndCompletion) {
  ReminderRecord zoned;
  zoned.title = "Buy oat milk";
  zoned.calendarIdentifier = list_.identifier;
  zoned.priority = 1;
  zoned.dueDateComponents =
      DueDateComponents{2025, 3, 14, 16, 45, std::nullopt, "America/New_York"};
  store_->saveReminder(zoned);
  // The result of the first save was not assigned to `zoned`, so this copy has no identifier and
  // is stored as a second reminder instead of replacing the first.
  ReminderRecord floating = zoned;
  floating.title = "Call mum";
  floating.priority = 0;
  floating.dueDateComponents = DueDateComponents{2025, 3, 15, 10, 30, std::nullopt, std::nullopt};
  store_->saveReminder(floating);
  ReminderRecord done;
  done.title = "Paid rent";
  done.calendarIdentifier = list_.identifier;
  done.completed = true;
  done.completionDate = unixTime(1741608000);
  store_->saveReminder(done);

  nlohmann::json list = todos();
  ASSERT_EQ(list.size(), 3u) << list.dump();
  const nlohmann::json* milk = bySummary(list, "Buy oat milk");
  ASSERT_NE(milk, nullptr);
  // New York is on summer time by 14 March 2025, four hours behind UTC, so 16:45 there is 20:45
  // UTC.
  EXPECT_EQ(milk->at("due"), 1741985100);  // 16:45 in New York
  EXPECT_EQ(milk->at("completed"), false);
  EXPECT_EQ(milk->at("list"), "Groceries");
  EXPECT_EQ(milk->at("priority"), 1);
  const nlohmann::json* mum = bySummary(list, "Call mum");
  ASSERT_NE(mum, nullptr);
  EXPECT_EQ(mum->at("due"), 1742049000);  // floating 10:30, read in the program's zone
  const nlohmann::json* rent = bySummary(list, "Paid rent");
  ASSERT_NE(rent, nullptr);
  EXPECT_EQ(rent->at("completed"), true);
  EXPECT_EQ(rent->at("completed_at"), 1741608000);

  // Reopened by the store: the todo manager sees it open again.
  ReminderRecord reopened = store_->completedReminders(std::nullopt, std::nullopt, std::nullopt)[0];
  reopened.completed = false;
  store_->saveReminder(reopened);
  EXPECT_EQ(bySummary(todos(), "Paid rent")->at("completed"), false);
}

TEST_F(VdirInteropTest, StoreReadsAndNoticesTodosMadeAndCompletedByTheTodoManager) {
  ChangeWaiter waiter(*store_);
  // The count is taken before the program runs, so a notification that comes before the wait
  // begins still counts.
  int seen = waiter.count();
  run(todo_, {"new", "-l", "Groceries", "-d", "2025-03-15 10:30", "--priority", "high", "Eggs"});
  ASSERT_TRUE(waiter.waitBeyond(seen)) << "no store-changed notification for the new todo";
  std::vector<ReminderRecord> open =
      store_->incompleteReminders(unixTime(1742049001), std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  const ReminderRecord& eggs = open[0];
  EXPECT_EQ(eggs.title, "Eggs");
  EXPECT_EQ(eggs.calendarIdentifier, list_.identifier);
  EXPECT_FALSE(eggs.completed);
  // In iCalendar the priorities 1 to 4 all mean high, so the test doesn't depend on which of them
  // the program writes for "high".
  EXPECT_GE(eggs.priority, 1);
  EXPECT_LE(eggs.priority, 4);
  ASSERT_TRUE(eggs.dueDateComponents);
  EXPECT_TRUE(store_->incompleteReminders(unixTime(1742049000), std::nullopt).empty());
  EXPECT_EQ(store_->fileOf(eggs.identifier)->stem().string(), eggs.externalIdentifier);

  // Counted afresh, since further notifications may have come from the first change and would end
  // the wait too early.
  seen = waiter.count();
  run(todo_, {"done", "1"});
  ASSERT_TRUE(waiter.waitBeyond(seen)) << "no store-changed notification for the completion";
  // Looked up again by the old identifier: `eggs` is a snapshot from before the completion, and
  // the item must keep its identity when another program rewrites it.
  std::optional<CalendarItem> item = store_->calendarItem(eggs.identifier);
  ASSERT_TRUE(item);
  const ReminderRecord& completed = std::get<ReminderRecord>(*item);
  EXPECT_TRUE(completed.completed);
  EXPECT_TRUE(completed.completionDate);
  EXPECT_EQ(completed.title, "Eggs");
}

TEST_F(VdirInteropTest, CalendarListsTheStoresEventsIncludingOneRemovedOccurrence) {
  EventRecord dentist;
  dentist.title = "Dentist";
  dentist.calendarIdentifier = calendar_.identifier;
  dentist.startDate = unixTime(1748973600);  // 2025-06-03 14:00 New York
  dentist.endDate = unixTime(1748979000);
  store_->saveEvent(dentist, EventSpan::thisEvent);
  EventRecord standup;
  standup.title = "Standup";
  standup.calendarIdentifier = calendar_.identifier;
  standup.startDate = unixTime(1748869200);  // 2025-06-02 09:00
  standup.endDate = unixTime(1748869200 + 900);
  // Three weekly occurrences: 2, 9 and 16 June.
  standup.recurrenceRules = {"FREQ=WEEKLY;COUNT=3"};
  standup = store_->saveEvent(standup, EventSpan::thisEvent);
  EventRecord second = standup;
  // The occurrence to remove is named by its original start, 9 June at 09:00. The record's
  // startDate is still that of the first one, and the span limits the removal to a single
  // occurrence.
  second.occurrenceDate = unixTime(1748869200 + 7 * 86400);
  store_->removeEvent(second, EventSpan::thisEvent);

  std::string out =
      run(khal_, {"list", "--format", "{start} {end} {title}", "2025-06-01", "2025-06-30"});
  EXPECT_NE(out.find("2025-06-03 14:00 2025-06-03 15:30 Dentist"), std::string::npos) << out;
  EXPECT_NE(out.find("2025-06-02 09:00 2025-06-02 09:15 Standup"), std::string::npos) << out;
  // The removed day must be missing while 2 and 16 June remain, which shows that the program
  // honours the exception and that the series didn't end early.
  EXPECT_EQ(out.find("2025-06-09 09:00 2025-06-09 09:15 Standup"), std::string::npos) << out;
  EXPECT_NE(out.find("2025-06-16 09:00 2025-06-16 09:15 Standup"), std::string::npos) << out;
}

TEST_F(VdirInteropTest, StoreReadsAndNoticesEventsMadeByTheCalendar) {
  ChangeWaiter waiter(*store_);
  int seen = waiter.count();
  run(khal_, {"new", "-a", "home", "2025-06-03", "14:00", "15:30", "Haircut"});
  ASSERT_TRUE(waiter.waitBeyond(seen)) << "no store-changed notification for the new event";
  // The range runs from midnight on 1 June to midnight on 1 July, New York time.
  std::vector<EventRecord> june =
      store_->events(unixTime(1748750400), unixTime(1751342400), std::nullopt);
  ASSERT_EQ(june.size(), 1u);
  EXPECT_EQ(june[0].title, "Haircut");
  EXPECT_EQ(june[0].startDate, unixTime(1748973600));
  EXPECT_EQ(june[0].endDate, unixTime(1748979000));
  EXPECT_FALSE(june[0].allDay);
  // The zone must be read from the file as well: the right instant alone would not tell a zoned
  // start from one in UTC.
  EXPECT_EQ(june[0].timeZone, "America/New_York");
  EXPECT_EQ(june[0].calendarIdentifier, calendar_.identifier);

  // Our edit of their file keeps what they wrote and they still read it.
  EventRecord moved = june[0];
  moved.title = "Haircut at Sam's";
  store_->saveEvent(moved, EventSpan::thisEvent);
  std::string out =
      run(khal_, {"list", "--format", "{start} {end} {title}", "2025-06-01", "2025-06-30"});
  EXPECT_NE(out.find("2025-06-03 14:00 2025-06-03 15:30 Haircut at Sam's"), std::string::npos)
      << out;
}

TEST_F(VdirInteropTest, ControlCharactersInTextsNeverReachTheFilesAndTheProgramsReadThem) {
  using namespace std::string_literals;
  // Control characters other than tab and line breaks are dropped from
  // every text property.
  ReminderRecord milk;
  // The `s` suffix makes a std::string that keeps its length. As a plain literal the title would
  // end at the zero byte, after "Buy", and the rest would go untested.
  milk.title = "Buy\0 oat\x01 milk\x1b"s;
  milk.notes = "two\x07\nlines\tand a tab\x7f"s;
  milk.calendarIdentifier = list_.identifier;
  milk.dueDateComponents = DueDateComponents{2025, 3, 14, 16, 45, std::nullopt, "America/New_York"};
  milk.alarms = {CalendarAlarm{.absoluteDate = unixTime(1741985100)}};
  milk = store_->saveReminder(milk);
  EventRecord dentist;
  dentist.title = "Dentist\0\x02"s;
  dentist.location = "Main St\x1f 5"s;
  dentist.calendarIdentifier = calendar_.identifier;
  dentist.startDate = unixTime(1748973600);  // 2025-06-03 14:00 New York
  dentist.endDate = unixTime(1748979000);
  dentist = store_->saveEvent(dentist, EventSpan::thisEvent);

  for (const std::string& id : {milk.identifier, dentist.identifier}) {
    const std::string file = testing::readText(*store_->fileOf(id));
    SCOPED_TRACE(file);
    // An empty file would pass the loop below without a single check.
    ASSERT_FALSE(file.empty());
    for (char c : file) {
      // char may be signed, and then the bytes of non-ASCII UTF-8 text would be negative and fail
      // the comparison with 0x20.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 ? byte != 0x7F : (c == '\t' || c == '\r' || c == '\n'))
          << "control byte " << int(byte);
    }
  }
  const auto read = std::get<ReminderRecord>(*store_->calendarItem(milk.identifier));
  EXPECT_EQ(read.title, "Buy oat milk");
  EXPECT_EQ(read.notes, "two\nlines\tand a tab");
  EXPECT_EQ(std::get<EventRecord>(*store_->calendarItem(dentist.identifier)).location, "Main St 5");

  EXPECT_NE(bySummary(todos(), "Buy oat milk"), nullptr) << todos().dump();
  const std::string out =
      run(khal_, {"list", "--format", "{start} {title}", "2025-06-01", "2025-06-30"});
  EXPECT_NE(out.find("2025-06-03 14:00 Dentist"), std::string::npos) << out;
}

}  // namespace
}  // namespace pavisk
