// The alert service under concurrent ticks, a database that refuses writes,
// an item store that fails or loses its access, and settings rows of any
// content.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/alerts/alert_service.hpp"
#include "support/core_log.hpp"
#include "support/periodic_loop.hpp"
#include "support/alert_fixture.hpp"
#include "support/refusals.hpp"

namespace pavisk::testing {
namespace {

class AlertFaultsTest : public AlertTest {
 protected:
  // How many alert lines of the sent texts are about `title`.
  static int mentions(const std::vector<std::string>& texts, const std::string& title) {
    int count = 0;
    for (const auto& text : texts) {
      for (std::size_t at = text.find(title + " \u00B7"); at != std::string::npos;
           at = text.find(title + " \u00B7", at + 1))
        ++count;
    }
    return count;
  }

  static bool logged(const ScopedLogCapture& logs, const std::string& text) {
    const auto lines = logs.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
};

// A tick waits for the item store while it reads the due reminders again,
// before it has moved the cursor; a second tick must not collect the same
// alerts in that gap.
TEST_F(AlertFaultsTest, TwoThreadsTickingAtOnceSendNothingTwice) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("a", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  reminderAt("b", "Pay rent", nyTime(2026, 3, 10, 9, 6));
  rebuild();
  at(2026, 3, 10, 9, 6);

  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> lookups{0};
  items.onLookup = [&](const std::string&) {
    if (lookups.fetch_add(1) == 0) {
      entered.set_value();
      released.wait();
    }
  };
  int loopCount = 0;
  std::thread loop([&] { loopCount = service->tick().get(); });
  entered.get_future().wait();  // the loop's tick is reading the first reminder
  // An alert sync rebuilds and ticks from this thread meanwhile.
  std::future<void> rebuilt = service->rebuild();
  std::future<int> syncTick = service->tick();
  // Were ticks not serialised, the second one would now read the same
  // reminders while the first still waits; give it the chance.
  for (int i = 0; i < 100000 && lookups.load() < 3; ++i)
    std::this_thread::yield();
  release.set_value();
  loop.join();
  rebuilt.get();
  EXPECT_EQ(loopCount + syncTick.get(), 2);
  EXPECT_EQ(takeTexts(), (std::vector<std::string>{"\u23F0 Call Ann \u00B7 due now",
                                                   "\u23F0 Pay rent \u00B7 due now"}));
}

TEST_F(AlertFaultsTest, TheTwentySecondLoopAndAlertSyncsSendEveryAlertOnce) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  std::vector<std::string> titles;
  for (int minute = 1; minute <= 10; ++minute) {
    titles.push_back("Task " + std::to_string(minute));
    reminderAt("r" + std::to_string(minute), titles.back(), nyTime(2026, 3, 10, 9, minute));
  }
  rebuild();
  PeriodicLoop loop("alert tick", clock, 20, 0, [this] { service->tick().get(); });
  loop.start();
  for (int step = 0; step < 40; ++step) {  // 20 seconds a step: 9:00 to 9:13:20
    clock.awaitWaiters();
    clock.advance(20);
    sync();  // an alert sync at the same moment as the loop's tick
  }
  loop.stop();
  tick();
  const auto texts = takeTexts();
  for (const auto& title : titles)
    EXPECT_EQ(mentions(texts, title), 1) << title;
}

TEST_F(AlertFaultsTest, ADatabaseThatRefusesEveryWriteSendsTheDigestAndEachAlertOnce) {
  changeSettings([](AlertSettings& s) { s.digestTime = DigestTime{8, 0}; });
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 8, 5));
  eventAt("e", "Standup", nyTime(2026, 3, 10, 8, 30));
  clock.set(nyTime(2026, 3, 10, 7, 0));
  connect();
  store->database().write([](Connection& c) { c.execute("PRAGMA query_only = 1"); });
  ScopedLogCapture logs;
  rebuild();
  ASSERT_EQ(service->planned().get().size(), 2u);
  for (int step = 0; step <= 3 * 180; ++step) {  // every 20 seconds until 10:00
    tick();
    clock.advance(20);
  }
  const auto texts = takeTexts();
  ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  // Today's list cannot be numbered without writing: the digest says so, once.
  EXPECT_EQ(texts[0].rfind("\u26A0\uFE0F ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "\u23F0 Call Ann \u00B7 due now");
  EXPECT_EQ(texts[2], "\U0001F4C5 Standup \u00B7 in 10 min, 8:30 AM \u00B7 Calendar");
  for (const char* operation :
       {"save alert cursor failed: ", "save digest day failed: ", "record sent alert failed: "}) {
    EXPECT_TRUE(logged(logs, operation)) << operation;
  }
}

TEST_F(AlertFaultsTest, RefusedAlertRowsKeepTheRealDigestToOnce) {
  changeSettings([](AlertSettings& s) { s.digestTime = DigestTime{8, 0}; });
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 8, 5));
  cursorAt(nyTime(2026, 3, 10, 7, 0));
  refuseInserts(*store, "settings");
  refuseInserts(*store, "sent_alerts");
  ScopedLogCapture logs;
  for (int step = 0; step <= 3 * 180; ++step) {
    tick();
    clock.advance(20);
  }
  EXPECT_EQ(takeTexts(), (std::vector<std::string>{"\u2600\uFE0F Tue, Mar 10\n\n"
                                                   "\u23F0 1. Call Ann\n\u2003\u2003\u20028:05 AM",
                                                   "\u23F0 Call Ann \u00B7 due now"}));
}

TEST_F(AlertFaultsTest, AnItemStoreThatFailsHoldsTheAlertUntilItCanBeRead) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  eventAt("e", "Standup", nyTime(2026, 3, 10, 9, 15));
  rebuild();
  items.failLookups = true;
  at(2026, 3, 10, 9, 5);
  ScopedLogCapture logs;
  EXPECT_EQ(tick(), 1);  // the event needs no fresh read
  EXPECT_TRUE(logged(logs, "read alerted item failed: the store is unavailable"));
  // The stored cursor stops just before the alert that could not be read.
  const auto cursor = store->dateSetting("alert_cursor");
  ASSERT_TRUE(cursor);
  EXPECT_GT(*cursor, nyTime(2026, 3, 10, 9, 0));
  EXPECT_LT(*cursor, nyTime(2026, 3, 10, 9, 5));
  clock.advance(20);
  EXPECT_EQ(tick(), 0);
  items.failLookups = false;
  clock.advance(40);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeSent(), (std::vector<SentText>{
                            {"\U0001F4C5 Standup \u00B7 in 10 min, 9:15 AM \u00B7 Calendar", "e"},
                            {"\u23F0 Call Ann \u00B7 due now", "r"}}));
  EXPECT_EQ(store->dateSetting("alert_cursor"), clock.now());
}

TEST_F(AlertFaultsTest, AnAlertWhoseItemCannotBeSeenForLackOfAccessWaitsForIt) {
  service = makeService([this] { return items.hasFullAccess(); });
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  reminderAt("done", "Pay rent", nyTime(2026, 3, 10, 9, 5));
  rebuild();
  items.at("done").completed = true;
  items.reminderAccess = false;
  at(2026, 3, 10, 9, 5);
  EXPECT_EQ(tick(), 0);
  at(2026, 3, 10, 9, 30);
  items.reminderAccess = true;
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeSent(), (std::vector<SentText>{{"\U0001F4A4 Missed while this computer was asleep:\n"
                                                "\u23F0 Call Ann \u00B7 due 9:05 AM",
                                                std::nullopt}}));
}

TEST_F(AlertFaultsTest, SettingsRowsOfAnyContentReadAsTheDefaults) {
  const std::vector<std::string> keys = {"alert_mode",  "alert_lead",    "quiet_hours",
                                         "digest_time", "announce_new",  "alert_cursor",
                                         "digest_last", "digest_sent_at"};
  const std::vector<std::string> values = {
      "",
      " ",
      "-",
      "nan",
      "inf",
      "1e999",
      "+-3",
      "\xff\xfe",
      "0x10",
      "08:00 ",
      "24-7",
      std::string("a\0b", 3),
      std::string(100000, '9'),
      "'; DROP TABLE settings; --",
  };
  for (const auto& value : values) {
    SCOPED_TRACE(::testing::PrintToString(value));
    restart();
    for (const auto& key : keys)
      store->setSetting(key, value);
    reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 0).adding(60));
    clock.set(nyTime(2026, 3, 10, 9, 0));
    EXPECT_EQ(service->settings(), AlertSettings{});
    connect();
    rebuild();
    EXPECT_EQ(service->planned().get().size(), 1u);
    EXPECT_EQ(tick(), 0);  // no cursor could be read: this is the first tick
    clock.advance(60);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(takeTexts(), (std::vector<std::string>{"\u23F0 Call Ann \u00B7 due now"}));
  }
}

TEST_F(AlertFaultsTest, AnOutlandishLeadPlansNothingAndFailsNothing) {
  store->setSetting("alert_lead", "9223372036854775807");
  eventAt("e", "Standup", nyTime(2026, 3, 12, 9, 0));
  connect();
  rebuild();
  EXPECT_TRUE(service->planned().get().empty());
  EXPECT_EQ(tick(), 0);
}

}  // namespace
}  // namespace pavisk::testing
