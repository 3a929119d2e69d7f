// The alarm service over the engine fixture, with a fake desktop: each
// alarm goes out once, as a notice or, without one, as the chat's alert.

#include "core/alerts/alarm_service.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_desktop_notifications.hpp"
#include "support/alert_fixture.hpp"

namespace pavisk::testing {
namespace {

class AlarmServiceTest : public AlertTest {
 protected:
  AlarmServiceTest() { alarms = makeAlarms(); }
  ~AlarmServiceTest() override { alarms.reset(); }

  std::unique_ptr<AlarmService> makeAlarms(DesktopNotifications* desktop = nullptr) {
    return std::make_unique<AlarmService>(*store, items, *engine,
                                          desktop ? desktop : &notifications, clock, newYork(),
                                          [this](AlarmPath path) { changes_.push_back(path); });
  }

  // A reminder due at `due` with an alarm of its own at the same time.
  PavItem alarmedAt(const std::string& id, const std::string& title, Date due) {
    PavItem item = reminderAt(id, title, due, "Errands");
    item.hasAlarms = true;
    item.alarmDates = std::vector<Date>{due};
    items.put(item);
    return item;
  }

  // An alarm sync: the alarms and then the chat's alerts, as the application runs them.
  int syncAll() {
    alarms->rebuild().get();
    const int shown = alarms->tick().get();
    sync();
    return shown;
  }
  int tickAll() {
    const int shown = alarms->tick().get();
    tick();
    return shown;
  }

  std::optional<std::string> claimedPath(const std::string& itemID, Date fireAt) {
    const auto path = store->alarmPath(itemID, fireAt);
    return path ? std::optional<std::string>(rawValue(*path)) : std::nullopt;
  }

  FakeDesktopNotifications notifications;
  std::vector<AlarmPath> changes_;
  std::unique_ptr<AlarmService> alarms;
};

TEST_F(AlarmServiceTest, AnAlarmTwoSecondsAheadShowsOneNoticeOnceAcrossRestarts) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  EXPECT_EQ(syncAll(), 0);  // the first tick ever sets the cursor
  alarmedAt("r", "Call the bank", clock.now().adding(2));
  EXPECT_EQ(syncAll(), 0);
  EXPECT_EQ(alarms->path(), AlarmPath::desktop);
  EXPECT_EQ(changes_, std::vector<AlarmPath>{AlarmPath::desktop});

  clock.advance(2);
  EXPECT_EQ(tickAll(), 1);
  ASSERT_EQ(notifications.notices().size(), 1u);
  EXPECT_EQ(notifications.notices()[0].title, "Call the bank");
  EXPECT_EQ(notifications.notices()[0].body, "Due 9:00 AM · Errands");
  EXPECT_EQ(claimedPath("r", clock.now()), "desktop");
  // The chat leaves it to the desktop ("unalarmed").
  EXPECT_TRUE(takeSent().empty());

  clock.advance(20);
  EXPECT_EQ(tickAll(), 0);
  alarms = makeAlarms();
  EXPECT_EQ(syncAll(), 0);
  EXPECT_EQ(notifications.notices().size(), 1u);
  EXPECT_TRUE(takeSent().empty());
}

TEST_F(AlarmServiceTest, AlarmsMissedWhileStoppedGoOffOnceAtStartMarkedLate) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  syncAll();
  alarms.reset();
  alarmedAt("r", "Call the bank", nyTime(2026, 3, 10, 10, 0));
  at(2026, 3, 10, 11, 0);
  alarms = makeAlarms();
  EXPECT_EQ(syncAll(), 1);
  ASSERT_EQ(notifications.notices().size(), 1u);
  EXPECT_EQ(notifications.notices()[0].body, "Due 10:00 AM · Errands (late)");
  const bool late = store->database().read([](Connection& c) {
    return c
        .fetchOne("SELECT late FROM fired_alarms", {},
                  [](const Row& row) { return row.booleanAt(0).value_or(false); })
        .value_or(false);
  });
  EXPECT_TRUE(late);
  alarms = makeAlarms();
  EXPECT_EQ(syncAll(), 0);
  EXPECT_EQ(notifications.notices().size(), 1u);
}

TEST_F(AlarmServiceTest, DoneAndSnoozeActThroughTheEngineAsTheChatsCommandsDo) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  syncAll();
  alarmedAt("a", "Call the bank", nyTime(2026, 3, 10, 9, 1));
  alarmedAt("b", "Water the plants", nyTime(2026, 3, 10, 9, 1));
  syncAll();
  at(2026, 3, 10, 9, 1);
  EXPECT_EQ(tickAll(), 2);

  notifications.invoke(1, AlarmPlanner::doneKey);
  notifications.invoke(2, AlarmPlanner::snoozeKey);
  // An unknown notice and a click on the notice itself change nothing.
  notifications.invoke(7, AlarmPlanner::doneKey);
  alarms->rebuild().get();  // runs after the actions
  EXPECT_TRUE(items.item("a")->completed);
  EXPECT_FALSE(items.item("b")->completed);
  EXPECT_EQ(items.item("b")->due, nyTime(2026, 3, 10, 10, 1));
  // Each has its undo row on the phone channel, as a chat command would.
  EXPECT_EQ(undoRows().size(), 2u);
  EXPECT_GE(changes, 2);
}

// An alarm ahead of its item's due time: the notice's "Snooze 1h" makes the
// item due an hour from now, as the snooze command does, not an hour after
// the due time.
TEST_F(AlarmServiceTest, SnoozeOnANoticeAheadOfTheDueTimeCountsTheHourFromNow) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  syncAll();
  PavItem item = reminderAt("c", "Call mum", nyTime(2026, 3, 10, 11, 0), "Errands");
  item.hasAlarms = true;
  item.alarmDates = std::vector<Date>{nyTime(2026, 3, 10, 9, 1)};
  items.put(item);
  syncAll();
  at(2026, 3, 10, 9, 1);
  EXPECT_EQ(tickAll(), 1);
  notifications.invoke(1, AlarmPlanner::snoozeKey);
  alarms->rebuild().get();  // runs after the action
  EXPECT_EQ(items.item("c")->due, nyTime(2026, 3, 10, 10, 1));
  EXPECT_EQ(undoRows().size(), 1u);
}

TEST_F(AlarmServiceTest, WithoutAServiceTheUnalarmedModeSendsTheChatAlertOnce) {
  notifications.answering = false;
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  syncAll();
  EXPECT_EQ(alarms->path(), AlarmPath::chat);
  alarmedAt("r", "Call the bank", clock.now().adding(2));
  syncAll();
  clock.advance(2);
  tickAll();
  EXPECT_TRUE(notifications.notices().empty());
  EXPECT_EQ(takeSent(),
            (std::vector<SentText>{{"\u23F0 Call the bank \u00B7 due now \u00B7 Errands", "r"}}));
  EXPECT_EQ(claimedPath("r", clock.now()), "chat");
  EXPECT_EQ(engine->lastAlertItemID(), "r");

  // Never again: not by the chat, not by a desktop that comes back.
  clock.advance(20);
  notifications.answering = true;
  tickAll();
  alarms = makeAlarms();
  syncAll();
  EXPECT_TRUE(takeSent().empty());
  EXPECT_TRUE(notifications.notices().empty());
}

TEST_F(AlarmServiceTest, WithoutAServiceTheModesAllAndOffHandNothingToTheChat) {
  notifications.answering = false;
  struct Case {
    AlertMode mode;
    std::size_t chatAlerts;
  };
  for (const Case& c : {Case{AlertMode::all, 1}, Case{AlertMode::off, 0}}) {
    SCOPED_TRACE(std::string(rawValue(c.mode)));
    alarms.reset();
    restart();
    alarms = makeAlarms();
    changeSettings([&](AlertSettings& s) { s.mode = c.mode; });
    cursorAt(nyTime(2026, 3, 10, 9, 0));
    syncAll();
    alarmedAt("r", "Call the bank", clock.now().adding(2));
    syncAll();
    clock.advance(2);
    tickAll();
    // "all": the chat's own alert, once; "off": none.
    EXPECT_EQ(takeSent().size(), c.chatAlerts);
    EXPECT_EQ(claimedPath("r", clock.now()), std::nullopt);
    clock.set(nyTime(2026, 3, 10, 9, 0));
  }
}

// A service that refuses (or stops answering) after the first notice: the
// alarm it did not show goes to the chat, once, and the next one too.
TEST_F(AlarmServiceTest, ANoticeTheServiceRefusesBecomesTheChatAlertOnce) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  syncAll();
  alarmedAt("a", "Call the bank", nyTime(2026, 3, 10, 9, 1));
  alarmedAt("b", "Water the plants", nyTime(2026, 3, 10, 9, 2));
  syncAll();
  at(2026, 3, 10, 9, 1);
  EXPECT_EQ(tickAll(), 1);
  EXPECT_TRUE(takeSent().empty());

  notifications.refusing = true;
  at(2026, 3, 10, 9, 2);
  EXPECT_EQ(alarms->tick().get(), 0);
  EXPECT_EQ(alarms->path(), AlarmPath::chat);
  EXPECT_EQ(claimedPath("b", clock.now()), "chat");
  tick();
  EXPECT_EQ(takeTexts(),
            std::vector<std::string>{"\u23F0 Water the plants \u00B7 due now \u00B7 Errands"});
  clock.advance(20);
  tickAll();
  EXPECT_TRUE(takeSent().empty());
  EXPECT_EQ(notifications.notices().size(), 1u);
}

TEST_F(AlarmServiceTest, CompletedItemsNeverGoOffAndAnEventOffersSnoozeOnly) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  syncAll();
  alarmedAt("r", "Call the bank", nyTime(2026, 3, 10, 9, 1));
  PavItem meeting = eventAt("e", "Standup", nyTime(2026, 3, 10, 9, 15), "Work");
  meeting.hasAlarms = true;
  meeting.alarmDates = std::vector<Date>{nyTime(2026, 3, 10, 9, 1)};
  items.put(meeting);
  syncAll();
  // Done elsewhere after the plan was made.
  PavItem done = *items.item("r");
  done.completed = true;
  items.put(done);
  at(2026, 3, 10, 9, 1);
  EXPECT_EQ(tickAll(), 1);
  ASSERT_EQ(notifications.notices().size(), 1u);
  EXPECT_EQ(notifications.notices()[0].title, "Standup");
  EXPECT_EQ(notifications.notices()[0].body, "Starts 9:15 AM · Work");
  ASSERT_EQ(notifications.notices()[0].actions.size(), 1u);
  EXPECT_EQ(notifications.notices()[0].actions[0].first, AlarmPlanner::snoozeKey);

  // Snoozing the event reminds again in an hour, as the chat's snooze of an
  // alerted event does.
  notifications.invoke(1, AlarmPlanner::snoozeKey);
  alarms->rebuild().get();
  EXPECT_EQ(store->alertSnoozes(clock.now()),
            (std::vector<std::pair<std::string, Date>>{{"e", clock.now().adding(3600)}}));
}

// While the item store reports no change, rebuilds within the hour plan
// from the last reading. Each rebuild must plan what a service that reads
// afresh plans: alarms that come into the window as time passes, and after
// changes (which move the store's count) a completed reminder, a moved
// event and one moved out of reach.
TEST_F(AlarmServiceTest, AKeptReadingPlansWhatAFreshReadingPlans) {
  at(2026, 3, 10, 9, 0);
  items.fixedChangeCount = 1;
  const auto plannedBy = [](AlarmService& service) {
    std::vector<std::pair<std::string, Date>> alarms;
    std::optional<Date> after = Date::distantPast();
    while (const auto alarm = service.next(after).get()) {
      alarms.emplace_back(alarm->itemID, alarm->fireAt);
      after = alarm->fireAt;
    }
    return alarms;
  };
  const auto rebuildAndCompare = [&](const std::string& step) {
    SCOPED_TRACE(step);
    alarms->rebuild().get();
    auto fresh = makeAlarms();
    fresh->rebuild().get();
    const auto planned = plannedBy(*alarms);
    EXPECT_EQ(planned, plannedBy(*fresh));
    return planned;
  };

  alarmedAt("r", "Call the bank", nyTime(2026, 3, 11, 9, 0));
  // It starts just beyond what a rebuild now reads (but within the reading
  // kept for the next hour); one alarm of its own lies in the window, one 30
  // minutes beyond it.
  PavItem far =
      eventAt("far", "Trip", nyTime(2026, 3, 12, 9, 30).adding(AlarmService::alarmReach));
  far.hasAlarms = true;
  far.alarmDates = std::vector<Date>{nyTime(2026, 3, 11, 10, 0), nyTime(2026, 3, 12, 9, 30)};
  items.put(far);
  PavItem standup = eventAt("e", "Standup", nyTime(2026, 3, 10, 15, 0));
  standup.hasAlarms = true;
  standup.alarmDates = std::vector<Date>{nyTime(2026, 3, 10, 14, 50)};
  items.put(standup);
  EXPECT_EQ(rebuildAndCompare("first").size(), 2u);

  // The same reading serves: a store that cannot be read now is not asked.
  at(2026, 3, 10, 9, 45);
  items.failReads = "the store is unavailable";
  alarms->rebuild().get();
  items.failReads.reset();
  EXPECT_EQ(plannedBy(*alarms).size(), 4u) << "the trip is read, its alarms in the window";
  EXPECT_EQ(rebuildAndCompare("later in the hour").size(), 4u);

  PavItem done = *items.item("r");
  done.completed = true;
  items.put(done);
  items.fixedChangeCount = 2;
  EXPECT_EQ(rebuildAndCompare("completed").size(), 3u);

  standup.start = nyTime(2026, 3, 11, 15, 0);
  standup.alarmDates = std::vector<Date>{nyTime(2026, 3, 11, 14, 50)};
  items.put(standup);
  items.fixedChangeCount = 3;
  EXPECT_EQ(rebuildAndCompare("moved").size(), 3u);

  far.start = far.start->adding(86400);
  far.end = far.end->adding(86400);
  items.put(far);
  items.fixedChangeCount = 4;
  EXPECT_EQ(rebuildAndCompare("moved out of reach").size(), 1u);

  at(2026, 3, 10, 11, 0);
  EXPECT_EQ(rebuildAndCompare("beyond the reading").size(), 1u);
}

}  // namespace
}  // namespace pavisk::testing
