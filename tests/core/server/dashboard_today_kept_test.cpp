// The home page's text is kept between requests: every change to what it is
// made from must show in the next answer, which must equal the answer a new
// API (nothing kept) gives at that moment, byte for byte. The stores are the
// real ones: the calendar folder behind the item store, the app database.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/server/dashboard_api.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/folder_engine.hpp"
#include "support/idle_dashboard_hooks.hpp"
#include "support/temp_folder.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

// Holds one long-lived API, whose kept page is under test, over real stores in a temporary folder.
// Tests change something, ask that API again and compare with a new API over the same stores and
// clock, so any difference comes from what was kept.
class DashboardTodayKeptTest : public ::testing::Test {
 public:
  // The data folder is made before the engine opens it.
  DashboardTodayKeptTest() : clock(nyTime(2026, 3, 10, 10, 30)) {
    std::filesystem::create_directories(folder.root);
    engine = std::make_unique<testing::FolderEngine>(folder, clock, testing::newYork());
    api = makeAPI();
  }

  std::unique_ptr<DashboardAPI> makeAPI() {
    DashboardAPI::Hooks hooks = testing::idleDashboardHooks();
    // Making a page asks for the completed reminders, so counting these calls tells a page made
    // anew from one served as kept. APIs made by `fresh` raise the same count, so a test must
    // compare it before calling `fresh`.
    hooks.completed = [this](Date since) {
      ++pagesMade;
      return engine->items().completedReminders(since, 200);
    };
    return std::make_unique<DashboardAPI>(engine->store(), engine->items(), engine->engine(),
                                          hooks, clock, healthFile(), testing::newYork());
  }

  // The answer without its "date" member, which moves every second.
  static std::string rest(const std::string& answer) {
    // Cuts from the greeting on, which relies on "date" standing before it in the answer.
    return answer.substr(answer.find("\"greeting\""));
  }
  static std::string text(const DashboardAPI& from) {
    const auto response = from.handle("GET", "/api/today", {}, "");
    EXPECT_EQ(response.status, 200) << response.body;
    return response.body;
  }
  // Asks for the page, which is then kept, and remembers it; asked again,
  // it comes from what was kept.
  void mark() {
    before = text(*api);
    // The count is taken after the first request, which may rightly make the page; only the second
    // must not.
    const int made = pagesMade;
    EXPECT_EQ(text(*api), before);
    EXPECT_EQ(pagesMade, made) << "the unchanged page was made again";
  }
  // The answer of an API that has kept nothing.
  std::string fresh() { return text(*makeAPI()); }

  std::filesystem::path healthFile() const { return temp / "health.json"; }
  void writeHealth(const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next request looks at it.
    std::ofstream(healthFile(), std::ios::binary | std::ios::trunc) << bytes;
  }

  CalendarStore& calendars() { return engine->items().ek(); }
  // Returns the record as the store saved it. Later changes go through that record, whose
  // identifier makes them change this reminder and not add another.
  ReminderRecord reminder(const std::string& title, int hour, int minute) {
    ReminderRecord record;
    record.title = title;
    record.calendarIdentifier = engine->items().reminderList(ItemKind::reminder).identifier;
    record.dueDateComponents = DueDateComponents{2026, 3, 10, hour, minute, 0, std::nullopt};
    return calendars().saveReminder(record);
  }
  EventRecord event(const std::string& title, Date start, Date end) {
    EventRecord record;
    record.title = title;
    record.calendarIdentifier = engine->items().eventCalendar().identifier;
    record.startDate = start;
    record.endDate = end;
    return calendars().saveEvent(record, EventSpan::thisEvent);
  }
  void bookmark(Date at) {
    // Each call takes a new number for the address, so no two bookmarks of a test share one.
    engine->store().saveBookmark(testing::url("https://example.com/" + std::to_string(++links)),
                                 "x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {},
                                 std::nullopt, at);
  }

  // The order of these members matters: the engine works in the folder and the API refers to the
  // engine, and destruction runs backwards, API first and folder last.
  testing::TempFolder temp;
  testing::DataFolder folder{temp / "data"};
  testing::ManualClock clock;
  std::unique_ptr<testing::FolderEngine> engine;
  std::unique_ptr<DashboardAPI> api;
  // Atomic because the reader threads may make pages at the same time.
  std::atomic<int> pagesMade{0};
  std::string before;
  int links = 0;
};

TEST_F(DashboardTodayKeptTest, AnUnchangedPageIsServedFromWhatWasKeptWithTheDateToTheSecond) {
  reminder("call the bank", 16, 0);
  event("standup", nyTime(2026, 3, 10, 11), nyTime(2026, 3, 10, 11, 15));
  const std::string first = text(*api);
  const int made = pagesMade;
  EXPECT_EQ(text(*api), first);
  // The time becomes 10:31:07.6 in New York, four hours behind UTC on this day, so the answer must
  // say 14:31:07Z with the fraction dropped. More than a minute passes and the page is still not
  // made again; only its date is new.
  clock.set(nyTime(2026, 3, 10, 10, 31).adding(7.6));
  const std::string later = text(*api);
  // Checked before `fresh` below, which makes a page of its own.
  EXPECT_EQ(pagesMade, made) << "the page was made again with nothing changed";
  EXPECT_NE(later.find("\"date\":\"2026-03-10T14:31:07Z\""), std::string::npos) << later;
  EXPECT_EQ(later, fresh());
}

// Each change, made after the page was kept, shows in the next answer.
TEST_F(DashboardTodayKeptTest, EveryChangeShowsInTheNextAnswer) {
  // A change may set up what it changes first; the page is kept at `mark`.
  struct Case {
    const char* name;
    std::function<void(DashboardTodayKeptTest&)> change;
    // False for a change the page does not show: the answer must still equal a fresh one, but need
    // not differ from the kept one.
    bool pageChanges = true;
  };
  // The cases run in this order on one fixture, and what one adds stays there for the next.
  const Case cases[] = {
      {"a reminder added through the store", [](auto& t) { t.reminder("new one", 15, 0); }},
      {"a reminder completed",
       [](auto& t) {
         // The reminder has to be on the kept page first. Without the second `mark`, `before`
         // would be the page without it, and the final comparison would pass on the adding alone.
         ReminderRecord done = t.reminder("to finish", 17, 0);
         t.mark();  // kept with it open
         done.completed = true;
         t.calendars().saveReminder(done);
       }},
      {"a reminder retitled",
       [](auto& t) {
         ReminderRecord record = t.reminder("old title", 17, 0);
         t.mark();
         record.title = "new title";
         t.calendars().saveReminder(record);
       }},
      {"an event removed",
       [](auto& t) {
         const EventRecord record =
             t.event("lunch", nyTime(2026, 3, 10, 12), nyTime(2026, 3, 10, 13));
         t.mark();
         t.calendars().removeEvent(record, EventSpan::thisEvent);
       }},
      {"a file rewritten by another program",
       [](auto& t) {
         const ReminderRecord record = t.reminder("Written here", 17, 0);
         t.mark();
         // The reference cast throws if the store is not the folder one, the only kind with a file
         // to rewrite.
         auto& vdir = dynamic_cast<VdirCalendarStore&>(t.calendars());
         const std::filesystem::path file = *vdir.fileOf(record.identifier);
         std::ifstream in(file, std::ios::binary);
         std::string bytes{std::istreambuf_iterator<char>(in), {}};
         in.close();
         const auto at = bytes.find("Written here");
         ASSERT_NE(at, std::string::npos) << bytes;
         // The change goes straight to the file, past the store, so the store has to notice it on
         // disk. The new text is 13 bytes for 12, so the file's size changes too.
         bytes.replace(at, 12, "Written there");
         std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
       }},
      {"a bookmark saved", [](auto& t) { t.bookmark(nyTime(2026, 3, 10, 9)); }},
      {"tags stored for a listed item",
       [](auto& t) {
         const ReminderRecord record = t.reminder("tag me", 17, 0);
         t.mark();
         t.engine->store().setTags({"errand"}, record.identifier);
       }},
      {"a note added (not on the page)",
       [](auto& t) { t.engine->store().addNote("milk", std::nullopt, std::nullopt, t.clock.now()); },
       false},
      {"the health file written",
       [](auto& t) { t.writeHealth(R"({"date":"2026-03-10","steps":4321})"); }},
      {"the health file rewritten within the same modification time",
       [](auto& t) {
         t.writeHealth(R"({"date":"2026-03-10","steps":1111})");
         t.mark();
         // Both texts have the same length and the old time is put back, so neither size nor
         // modification time gives the rewrite away.
         const auto stamp = std::filesystem::last_write_time(t.healthFile());
         t.writeHealth(R"({"date":"2026-03-10","steps":2222})");
         std::filesystem::last_write_time(t.healthFile(), stamp);
       }},
      {"the watched calendars chosen again",
       [](auto& t) {
         t.event("hidden", nyTime(2026, 3, 10, 14), nyTime(2026, 3, 10, 15));
         t.mark();
         SourceConfig config = t.engine->items().config();
         // Hides the calendar that the new events go to, so the event just shown must vanish
         // although no calendar file changed. It stays hidden for the rest of the test, so a later
         // case could not count on an event showing.
         config.hiddenIDs = std::set<std::string>{t.engine->items().eventCalendar().identifier};
         t.engine->items().setConfig(config);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DashboardTodayKeptTest& self = *this;
    // Makes sure a page is kept before each change; a case that sets something up calls `mark`
    // again itself.
    mark();
    c.change(self);
    const std::string after = text(*api);
    EXPECT_EQ(after, fresh());
    if (c.pageChanges) {
      EXPECT_NE(after, before);
    }
  }
}

// The page turns over with the clock alone: each step is taken after the
// page was kept, and the answer then equals a freshly made one.
TEST_F(DashboardTodayKeptTest, ThePageTurnsOverWithTheClock) {
  reminder("at a quarter to eleven", 10, 45);
  event("standup", nyTime(2026, 3, 10, 10), nyTime(2026, 3, 10, 11, 20));
  bookmark(nyTime(2026, 3, 3, 10, 40));  // leaves the week at 10:40 today
  // Lies seven days and 80 minutes after the starting time, so it is outside the week until 11:50
  // today.
  event("next week", nyTime(2026, 3, 17, 11, 50), nyTime(2026, 3, 17, 12));

  struct Step {
    const char* name;
    Date now;
  };
  // The times only go forward, and each step crosses one edge. Some land exactly on it and others
  // just past it, where the exact instant still belongs to the old state.
  const Step steps[] = {
      {"a bookmark leaves the week", nyTime(2026, 3, 10, 10, 40).adding(0.5)},
      {"a timed reminder falls overdue", nyTime(2026, 3, 10, 10, 45).adding(0.5)},
      {"the day's last event ends", nyTime(2026, 3, 10, 11, 20)},
      {"an event comes into the week", nyTime(2026, 3, 10, 11, 50).adding(1)},
      {"noon changes the greeting", nyTime(2026, 3, 10, 12)},
      {"the next day", nyTime(2026, 3, 11, 0, 0)},
  };
  text(*api);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // One second earlier the old state must still hold: for the first step that is 10:39:59.5,
    // when the bookmark is still within its week. This request also keeps the page that the step
    // then has to replace.
    clock.set(step.now.adding(-1));
    const std::string justBefore = text(*api);
    EXPECT_EQ(justBefore, fresh()) << "just before";
    clock.set(step.now);
    const std::string after = text(*api);
    EXPECT_EQ(after, fresh());
    // The dates differ by a second anyway, so only the remainder shows that the page itself turned
    // over.
    EXPECT_NE(rest(after), rest(justBefore));
  }
}

// Kept text never outlives a change made while several threads ask.
TEST_F(DashboardTodayKeptTest, ConcurrentReadersSeeEveryCompletedChange) {
  reminder("first", 16, 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      // The readers keep asking while reminders are added, so a page begun before a change may be
      // finished after it. Keeping that one as current would hide the new reminder from the
      // request below.
      while (!stop)
        text(*api);
    });
  for (int i = 0; i < 10; ++i) {
    reminder("added " + std::to_string(i), 16, i);
    // The save has returned by now, so this answer has to show the reminder whatever the readers
    // are doing.
    const std::string seen = text(*api);
    // A failure here lets the loop go on. Leaving the test at this point would destroy threads not
    // yet joined, which ends the whole program.
    EXPECT_NE(seen.find("added " + std::to_string(i)), std::string::npos) << i;
  }
  // Must come before the joins, since the readers loop until they see it.
  stop = true;
  for (std::thread& reader : readers)
    reader.join();
}

}  // namespace
}  // namespace pavisk
