#include <algorithm>
#include <fstream>

#include "core/store/app_store.hpp"
#include "fakes/forwarding_calendar_store.hpp"
#include "support/app_fixture.hpp"
#include "support/core_log.hpp"

namespace pavisk::testing {
namespace {

TEST_F(AppFixture, ARefreshThatFinishesAfterANewerOneIsDropped) {
  AppModel& model = make();
  model.start();
  model.quickAdd("todo first");
  ASSERT_EQ(model.openItems->size(), 1u);
  const auto addTodo = [&](const std::string& text) {
    model.appEngine()
        .queue()
        .submit([&] { return model.appEngine().handle(text, std::nullopt, std::nullopt, false); })
        .get();
  };
  // Added since the lists the model shows: the next refresh reads.
  addTodo("todo second");

  // The first refresh reads, then is held; meanwhile a todo is added and a
  // second refresh runs to the end. When the first one finishes, its lists
  // are older than what is shown.
  calendarStore->holdNextRead();
  loop.post([&] {
    addTodo("todo third");
    model.refresh();
    calendarStore->open();
  });
  const auto before = model.refreshesStarted();
  model.refresh();
  EXPECT_EQ(model.refreshesStarted(), before + 2);
  EXPECT_EQ(model.refreshesApplied(), before + 2);
  EXPECT_EQ(model.openItems->size(), 3u);
}

TEST_F(AppFixture, ABurstOfNoticesGivesOneRefreshAndOneUnscopedBroadcast) {
  AppModel& model = make();
  model.startServer();
  const auto before = model.refreshesStarted();
  model.scheduleRefresh(LiveScope::items);
  model.scheduleRefresh(std::nullopt);
  model.scheduleRefresh(LiveScope::items);
  // Each notice restarted the one-second wait.
  clock.awaitWaiters(3);
  clock.advance(AppModel::kDebounce);
  loop.runUntil([&] { return journal.count("broadcast all") == 1; });
  loop.runPending();
  EXPECT_EQ(model.refreshesStarted(), before + 1);
  EXPECT_EQ(journal.count("broadcast items"), 0);
}

TEST_F(AppFixture, TheHealthLoopNotifiesOncePerNewFile) {
  AppModel& model = make();
  model.startServer();
  model.healthPass();
  EXPECT_EQ(journal.count("broadcast health"), 0);
  std::ofstream(folder.root / "quenbo-health.json") << R"({"steps": 1200})";
  model.healthPass();
  model.healthPass();
  EXPECT_EQ(journal.count("broadcast health"), 1);
}

TEST_F(AppFixture, RefreshSortsItemsIntoTheirLists) {
  AppModel& model = make();
  model.start();
  model.quickAdd("todo pay rent yesterday");
  model.quickAdd("todo call mum today at 11pm");
  model.quickAdd("todo someday tidy the garage");
  model.quickAdd("task write report");
  model.refresh();
  ASSERT_EQ(model.overdue->size(), 1u);
  EXPECT_EQ(model.overdue->front().title, "Pay rent");
  ASSERT_EQ(model.dueToday->size(), 1u);
  ASSERT_EQ(model.undated->size(), 2u);
  EXPECT_EQ(model.undated->back().kind, ItemKind::task);
  EXPECT_EQ(model.label(), "2");
}

// Saves a link created at `at`, as a capture would.
void saveLinkAt(AppModel& model, const std::string& address, Date at) {
  model.store().saveBookmark(*Url::parse(address), std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, {}, std::nullopt, at);
}

TEST_F(AppFixture, LinksThisWeekGoBackSevenDaysOnTheCalendarAcrossAChangeOfClocks) {
  AppModel& model = make();
  const Calendar zone = newYork();
  const auto at = [&](int month, int day, int hour, int minute) {
    return zone.date(2026, month, day, hour, minute).value();
  };
  struct WeekCase {
    const char* change;
    Date now;
    Date inside;   // the same day a week back, half an hour after now's time
    Date outside;  // half an hour before it
  };
  // Clocks go forward on 8 March (the week back is 169 hours long) and back
  // on 1 November (167 hours).
  const WeekCase cases[] = {
      {"spring", at(3, 10, 15, 0), at(3, 3, 15, 30), at(3, 3, 14, 30)},
      {"autumn", at(11, 3, 15, 0), at(10, 27, 15, 30), at(10, 27, 14, 30)},
  };
  int link = 0;
  for (const auto& c : cases) {
    clock.set(c.now);
    saveLinkAt(model, "https://example.com/in/" + std::to_string(++link), c.inside);
    saveLinkAt(model, "https://example.com/out/" + std::to_string(++link), c.outside);
    saveLinkAt(model, "https://example.com/today/" + std::to_string(++link), c.now);
    model.refresh();
    EXPECT_EQ(model.bookmarksThisWeek.get(), 2) << c.change;
  }
}

// A calendar store whose readings of open reminders and of events fail, as
// a folder gone unreadable would.
class UnreadableListsCalendarStore final : public ForwardingCalendarStore {
 public:
  using ForwardingCalendarStore::ForwardingCalendarStore;
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date>, const std::optional<std::vector<std::string>>&) const override {
    throw CalendarStoreError(CalendarStoreErrorCode::io, "reminders unreadable");
  }
  std::vector<EventRecord> events(Date, Date,
                                  const std::optional<std::vector<std::string>>&) const override {
    throw CalendarStoreError(CalendarStoreErrorCode::io, "events unreadable");
  }
};

TEST_F(AppFixture, ReadingsThatFailAreLoggedForEveryListTheyFillAndTheRestIsShown) {
  AppModel& model = make([](AppEnvironment& env) {
    // A reminder list, so that reminders are read at all.
    CalendarInfo list;
    list.title = "Todos";
    list.entityType = EntityType::reminder;
    list.sourceIdentifier = env.calendars->sources().at(0).identifier;
    env.calendars->saveCalendar(list);
    env.calendars = std::make_shared<UnreadableListsCalendarStore>(env.calendars);
  });
  saveLinkAt(model, "https://example.com/kept", start());
  model.store().addNote("Kept note", std::nullopt, std::nullopt, start());

  ScopedLogCapture log;
  model.refresh();

  std::vector<std::string> failures;
  for (const LogEntry& entry : log.entries()) {
    if (entry.category == "sync" && entry.level == LogLevel::error)
      failures.push_back(entry.message);
  }
  std::sort(failures.begin(), failures.end());
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "load due reminders failed: ",
                          "load open reminders failed: ",
                          "load today's events failed: ",
                          "load upcoming events failed: ",
                      }));
  EXPECT_TRUE(model.events->empty());
  EXPECT_TRUE(model.openItems->empty());
  EXPECT_TRUE(model.upcomingEvents->empty());
  EXPECT_TRUE(model.overdue->empty());
  EXPECT_TRUE(model.dueToday->empty());
  EXPECT_EQ(model.bookmarks->size(), 1u);
  EXPECT_EQ(model.notes->size(), 1u);
  EXPECT_EQ(model.bookmarksThisWeek.get(), 1);
  EXPECT_EQ(model.lastRefresh.get(), start());
}

}  // namespace
}  // namespace pavisk::testing
