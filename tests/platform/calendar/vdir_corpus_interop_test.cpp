// Files from the corpus of real-world calendar files (support/ical_corpus.hpp),
// chosen for their shapes, edited through the store, then read by the other
// programs that share the folder: khal must list the same occurrences as the
// store, the edits included, todoman the same todos, and what the edits did
// not touch must still be in the files. Skipped without the corpus or without
// khal and todoman.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/ical_corpus.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::unixTime;

// A yearly series in Los Angeles time with an excluded year and an override
// that moved the first occurrence half an hour earlier.
constexpr const char* kZonedSeries = "rie/issue_151_macos_linux_difference.ics";
constexpr const char* kAllDay = "rie/one_day_event.ics";
// A todo due at its start (Paris time) plus its duration, without a title.
constexpr const char* kTodoWithDuration = "radicale/todo1.ics";
// A yearly todo with a due time, priority, class and categories.
constexpr const char* kTodoWithDue = "rie/issue_97_simple_todo.ics";
// Events and a todo, none with a UID, in one file.
constexpr const char* kNameless = "icalendar/issue_722_missing_timezones.ics";

constexpr const char* kVespers = "Vespers for the Feast of St. Joseph";

class VdirCorpusInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = programs_.missing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    const fs::path archive = testing::icalCorpusArchive();
    if (!fs::exists(archive)) {
      GTEST_SKIP() << "no corpus at " << archive;
    }
    ASSERT_TRUE(testing::unpackIcalCorpus(
        archive, unpacked_.path(),
        {kZonedSeries, kAllDay, kTodoWithDuration, kTodoWithDue, kNameless}))
        << "the corpus at " << archive << " lacks one of the files";

    root_ = home_.path() / "calendars";
    open();
    CalendarInfo list;
    list.title = "Tasks";
    list.sourceIdentifier = "local";
    list.entityType = EntityType::reminder;
    listDir_ = root_ / store_->saveCalendar(list).identifier;
    calendarDir_ = root_ / store_->defaultCalendarForNewEvents()->identifier;
    // Written whole, as other programs write, so that the store's watcher
    // never reads half a file.
    for (const char* name : {kZonedSeries, kAllDay}) {
      testing::writeText(calendarDir_ / fs::path(name).filename(),
                         testing::readText(unpacked_.path() / name));
    }
    for (const char* name : {kTodoWithDuration, kTodoWithDue}) {
      testing::writeText(listDir_ / fs::path(name).filename(),
                         testing::readText(unpacked_.path() / name));
    }
    open();
    programs_.configureCalendar(calendarDir_);
    programs_.configureTodos(listDir_.string(), "Tasks");
  }

  void open() {
    store_.reset();
    store_ = std::make_unique<VdirCalendarStore>(
        testing::folderStoreOptions(root_, [] { return unixTime(1748000000); }));
  }

  // The store's occurrences of 2014 to 2019 as khal prints them ("{start}
  // {end} {title}", New York time; an all-day event's end is its last day),
  // sorted.
  std::vector<std::string> storeLines() const {
    const Calendar ny = *Calendar::inZone("America/New_York");
    auto day = [&](Date d) {
      char buf[16];
      DateComponents c = ny.components(d);
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
      return std::string(buf);
    };
    auto minute = [&](Date d) {
      char buf[8];
      DateComponents c = ny.components(d);
      std::snprintf(buf, sizeof buf, "%02d:%02d", c.hour, c.minute);
      return day(d) + " " + buf;
    };
    std::vector<std::string> out;
    for (const EventRecord& e :
         store_->events(unixTime(1388552400), unixTime(1577854800), std::nullopt)) {
      if (e.allDay) {
        out.push_back(day(e.startDate) + " " + day(*ny.addingDays(e.endDate, -1)) + " " + e.title);
      } else {
        out.push_back(minute(e.startDate) + " " + minute(e.endDate) + " " + e.title);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // khal's occurrences of the same years (its end is the last day it lists),
  // each once (it prints an event on every day it covers), without its day
  // headings, sorted.
  std::vector<std::string> khalLines() const {
    std::set<std::string> lines;
    std::istringstream in(programs_.events("2014-01-01", "2019-12-31"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        lines.insert(line);
      }
    }
    return {lines.begin(), lines.end()};
  }

  EventRecord occurrence(int year) const {
    for (const EventRecord& e :
         store_->events(unixTime(1388552400), unixTime(1577854800), std::nullopt)) {
      if (e.title == kVespers && ny().components(e.startDate).year == year) {
        return e;
      }
    }
    ADD_FAILURE() << "no occurrence in " << year;
    return {};
  }

  ReminderRecord todo(const std::string& uid) const {
    for (const ReminderRecord& r : store_->incompleteReminders(std::nullopt, std::nullopt)) {
      if (r.externalIdentifier == uid) {
        return r;
      }
    }
    ADD_FAILURE() << "no open todo " << uid;
    return {};
  }

  static Calendar ny() { return *Calendar::inZone("America/New_York"); }

  testing::TempFolder unpacked_;
  testing::TempFolder home_;
  testing::CalendarPrograms programs_{home_.path()};
  fs::path root_;
  fs::path calendarDir_;
  fs::path listDir_;
  std::unique_ptr<VdirCalendarStore> store_;
};

TEST_F(VdirCorpusInteropTest, KhalReadsTheStoresEditsOfASeriesAndAnAllDayEvent) {
  const std::string seriesText =
      testing::readText(calendarDir_ / "issue_151_macos_linux_difference.ics");
  const std::vector<std::string> before = storeLines();
  ASSERT_EQ(before, khalLines());
  ASSERT_EQ(before.size(), 6u);  // 2014 (moved), 2015, 2017, 2018, 2019; the all-day event

  // The whole series a day later, then its 2017 occurrence an hour later and
  // retitled, and its 2018 occurrence removed.
  std::optional<CalendarItem> master = store_->calendarItem(occurrence(2015).identifier);
  ASSERT_TRUE(master);
  EventRecord series = std::get<EventRecord>(*master);
  series.startDate = series.startDate.adding(86400);
  series.endDate = series.endDate.adding(86400);
  store_->saveEvent(series, EventSpan::thisEvent);
  EventRecord one = occurrence(2017);
  one.title = "Vespers (moved)";
  one.startDate = one.startDate.adding(3600);
  one.endDate = one.endDate.adding(3600);
  store_->saveEvent(one, EventSpan::thisEvent);
  store_->removeEvent(occurrence(2018), EventSpan::thisEvent);

  // The all-day event a day later and retitled.
  std::vector<EventRecord> all =
      store_->events(unixTime(1551416400), unixTime(1554091200), std::nullopt);
  ASSERT_EQ(all.size(), 1u);
  EventRecord day = all[0];
  day.title = "test2 moved";
  day.startDate = *ny().addingDays(day.startDate, 1);
  day.endDate = *ny().addingDays(day.endDate, 1);
  store_->saveEvent(day, EventSpan::thisEvent);

  open();
  const std::vector<std::string> after = storeLines();
  EXPECT_EQ(after, khalLines());
  EXPECT_EQ(after, (std::vector<std::string>{
                       "2014-08-01 21:30 2014-08-01 22:30 Vespers for the Feast of St. Joseph",
                       "2015-08-02 22:00 2015-08-02 23:00 Vespers for the Feast of St. Joseph",
                       "2017-08-02 23:00 2017-08-03 00:00 Vespers (moved)",
                       "2019-03-05 2019-03-05 test2 moved",
                       "2019-08-02 22:00 2019-08-02 23:00 Vespers for the Feast of St. Joseph",
                   }));

  // What the edits did not touch is still there: the alarms of the master
  // and of the override, the calendar's own properties.
  const std::string text = testing::readText(calendarDir_ / "issue_151_macos_linux_difference.ics");
  for (const char* kept :
       {"X-WR-ALARMUID:0D3A9816-AC61-499A-A594-930AA281666B",
        "X-WR-ALARMUID:8744D632-C9F8-483C-B095-590E0A3D2E39", "X-WR-CALNAME:Saint Marina Calendar",
        "TRIGGER;VALUE=DATE-TIME:19760401T005545Z", "CREATED:20140331T192650Z"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
  EXPECT_NE(seriesText, text);
  EXPECT_NE(
      testing::readText(calendarDir_ / "one_day_event.ics").find("X-APPLE-CALENDAR-COLOR:#e78074"),
      std::string::npos);
}

TEST_F(VdirCorpusInteropTest, TodomanReadsTheStoresEditsOfTodosWithDueAndDuration) {
  nlohmann::json before = programs_.todos();
  ASSERT_EQ(before.size(), 2u) << before.dump();

  // Due two days later and done: DUE replaces DURATION, which may not stand
  // beside it.
  ReminderRecord paris = todo("todo");
  ASSERT_TRUE(paris.dueDateComponents);
  EXPECT_EQ(*paris.dueDateComponents,
            (DueDateComponents{2013, 9, 1, 23, 0, std::nullopt, std::string("Europe/Paris")}));
  paris.dueDateComponents->day = 3;
  paris.completed = true;
  store_->saveReminder(paris);
  // Retitled.
  ReminderRecord tax = todo("19920901T130000Z-123408@host.com");
  tax.title = "Yearly Income Tax Preparation (filed)";
  store_->saveReminder(tax);

  nlohmann::json after = programs_.todos();
  ASSERT_EQ(after.size(), 2u) << after.dump();
  const nlohmann::json* done = testing::CalendarPrograms::bySummary(after, "Todo");
  ASSERT_NE(done, nullptr) << after.dump();
  EXPECT_EQ(done->at("due"), 1378242000);  // 2013-09-03 23:00 in Paris
  EXPECT_EQ(done->at("completed"), true);
  const nlohmann::json* filed =
      testing::CalendarPrograms::bySummary(after, "Yearly Income Tax Preparation (filed)");
  ASSERT_NE(filed, nullptr) << after.dump();
  EXPECT_EQ(filed->at("due"), 705992399);
  EXPECT_EQ(filed->at("priority"), 1);
  EXPECT_EQ(filed->at("completed"), false);

  const std::string durationText = testing::readText(listDir_ / "todo1.ics");
  EXPECT_EQ(durationText.find("DURATION"), std::string::npos) << durationText;
  const std::string dueText = testing::readText(listDir_ / "issue_97_simple_todo.ics");
  for (const char* kept : {"CATEGORIES:FAMILY,FINANCE", "CLASS:CONFIDENTIAL", "RRULE:FREQ=YEARLY",
                           "DTSTART:19920415T133000Z", "DUE:19920516T045959Z"}) {
    EXPECT_NE(dueText.find(kept), std::string::npos) << kept << "\n" << dueText;
  }
}

TEST_F(VdirCorpusInteropTest, TodomanReadsATodoWithoutAUidBesideEventsWithoutOne) {
  testing::writeText(listDir_ / "nameless.ics", testing::readText(unpacked_.path() / kNameless));
  open();
  ASSERT_EQ(programs_.todos().size(), 3u);
  // The todo is the third component of the file, the first without a UID
  // takes the file's name.
  ReminderRecord todo = this->todo("nameless#3");
  ASSERT_TRUE(todo.dueDateComponents);
  EXPECT_EQ(*todo.dueDateComponents,
            (DueDateComponents{2014, 8, 29, 8, 0, std::nullopt, std::string("Asia/Singapore")}));
  todo.completed = true;
  store_->saveReminder(todo);

  nlohmann::json after = programs_.todos();
  ASSERT_EQ(after.size(), 3u) << after.dump();
  int completed = 0;
  for (const nlohmann::json& t : after) {
    completed += t.at("completed") == true ? 1 : 0;
  }
  EXPECT_EQ(completed, 1) << after.dump();
  const std::string text = testing::readText(listDir_ / "nameless.ics");
  for (const char* kept :
       {"UID:nameless\r\n", "UID:nameless#2\r\n", "UID:nameless#3\r\n", "UID:nameless#4\r\n",
        "RDATE;TZID=America/Noronha:20190309T020000", "SUMMARY:an event with a custom tz name"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
}

}  // namespace
}  // namespace pavisk
