// The digest and the announcements of the alert service.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/alerts/alert_service.hpp"
#include "support/core_log.hpp"
#include "core/sync/change_tracker.hpp"
#include "support/alert_fixture.hpp"
#include "support/items.hpp"
#include "support/refusals.hpp"

namespace pavisk::testing {
namespace {

// Today's list of the fixture's empty item store, as the digest shows it.
constexpr const char* kEmptyDigest = "\u2600\uFE0F Tue, Mar 10\nNothing due today. \U0001F389";

class AlertDigestTest : public AlertTest {
 protected:
  AlertDigestTest() { connect(); }

  void digestAt(int hour, int minute) {
    changeSettings([&](AlertSettings& s) { s.digestTime = DigestTime{hour, minute}; });
  }

  // An index row of an item first met outside the program, `hoursAgo` before now.
  void addedElsewhere(const std::string& title, double hoursAgo) {
    PavItem item = listedItem("ext-" + title, ItemKind::todo, title, "Inbox");
    store->upsertIndex(item, IndexRow::State::open, clock.now().adding(-hoursAgo * 3600));
  }
};

TEST_F(AlertDigestTest, GoesOutOnceADayAtTheFirstTickAfterItsTime) {
  digestAt(8, 0);
  at(2026, 3, 10, 7, 59);
  EXPECT_EQ(tick(), 0);
  at(2026, 3, 10, 8, 0);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeSent(), (std::vector<SentText>{{kEmptyDigest, std::nullopt}}));
  EXPECT_EQ(store->setting("digest_last"), "2026-03-10");
  EXPECT_EQ(store->dateSetting("digest_sent_at"), clock.now());
  at(2026, 3, 10, 8, 1);
  EXPECT_EQ(tick(), 0);
  at(2026, 3, 10, 23, 59);
  EXPECT_EQ(tick(), 0);
  at(2026, 3, 11, 8, 0);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeTexts(), (std::vector<std::string>{"\u2600\uFE0F Wed, Mar 11\nNothing due today. "
                                                   "\U0001F389"}));
}

TEST_F(AlertDigestTest, WithinFourHoursOfItsTimeOrNotThatDay) {
  struct Case {
    std::string name;
    int hour;
    int minute;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"started at 11:59", 11, 59, true},
      {"started at 12:00", 12, 0, false},
      {"awake again at 13:00", 13, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    connect();
    digestAt(8, 0);
    at(2026, 3, 10, c.hour, c.minute);
    EXPECT_EQ(tick(), c.sent ? 1 : 0);
    EXPECT_EQ(takeSent().size(), c.sent ? 1u : 0u);
    // The day is marked either way: no digest later that day.
    EXPECT_EQ(store->setting("digest_last"), "2026-03-10");
    clock.advance(60);
    EXPECT_EQ(tick(), 0);
  }
}

TEST_F(AlertDigestTest, ListsItemsAddedElsewhereOnlyWhenTheUserChoseTheDigest) {
  addedElsewhere("Fresh", 23);
  addedElsewhere("Stale", 25);
  const std::string block = "\n\U0001F195 Added elsewhere:\n\u2022 Fresh (Inbox)";
  struct Case {
    AnnounceMode announce;
    std::string expected;
  };
  for (const Case& c :
       {Case{AnnounceMode::digest, kEmptyDigest + block}, Case{AnnounceMode::instant, kEmptyDigest},
        Case{AnnounceMode::off, kEmptyDigest}}) {
    SCOPED_TRACE(std::string(rawValue(c.announce)));
    store->setSetting("digest_last", std::nullopt);
    store->setSetting("digest_sent_at", std::nullopt);
    changeSettings([&](AlertSettings& s) {
      s.digestTime = DigestTime{9, 0};
      s.announce = c.announce;
    });
    // A fresh service: the digest's memory is the process's, like the rows.
    service = makeService();
    connect();
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(takeTexts(), (std::vector<std::string>{c.expected}));
  }
  // The next digest lists what came after the last one.
  at(2026, 3, 10, 10, 0);
  addedElsewhere("Later", 0);
  changeSettings([](AlertSettings& s) { s.announce = AnnounceMode::digest; });
  at(2026, 3, 11, 9, 0);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeTexts(),
            (std::vector<std::string>{"\u2600\uFE0F Wed, Mar 11\nNothing due today. \U0001F389"
                                      "\n\U0001F195 Added elsewhere:\n\u2022 Later (Inbox)"}));
}

TEST_F(AlertDigestTest, GoesOutWithAlertsOffAndDuringQuietHours) {
  changeSettings([](AlertSettings& s) {
    s.mode = AlertMode::off;
    s.quietHours = QuietHours{0, 0};  // every hour
    s.digestTime = DigestTime{9, 0};
  });
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeTexts(), (std::vector<std::string>{kEmptyDigest}));
}

TEST_F(AlertDigestTest, OnClockChangeDaysATimeThatDoesNotExistFallsOnTheNextOne) {
  // 8 March 2026: New York's clocks go from 2:00 to 3:00.
  digestAt(2, 30);
  at(2026, 3, 8, 1, 59);
  EXPECT_EQ(tick(), 0);
  clock.advance(60);  // 3:00 EDT
  ASSERT_EQ(nyText(clock.now()), "2026-03-08 03:00");
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(store->setting("digest_last"), "2026-03-08");

  // 1 November 2026: 1:30 happens twice; the first one counts.
  digestAt(1, 30);
  clock.set(nyTime(2026, 11, 1, 1, 29));
  EXPECT_EQ(tick(), 0);
  clock.advance(60);  // 1:30 EDT
  EXPECT_EQ(tick(), 1);
  clock.advance(3600);  // 1:30 EST
  ASSERT_EQ(nyText(clock.now()), "2026-11-01 01:30");
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(takeSent().size(), 2u);
}

TEST_F(AlertDigestTest, ADigestThatCannotBeMadeIsNotCountedAsSent) {
  const Date lastSent = nyTime(2026, 3, 9, 9, 0);
  store->setDateSetting("digest_sent_at", lastSent);
  digestAt(9, 0);
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 15, 0));  // a numbered list to write
  refuseInserts(*store, "list_context");
  ScopedLogCapture logs;
  EXPECT_EQ(tick(), 1);
  const auto texts = takeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("\u26A0\uFE0F ", 0), 0u) << texts[0];
  // The day is done, but the next digest still starts from the last good one.
  EXPECT_EQ(store->setting("digest_last"), "2026-03-10");
  EXPECT_EQ(store->dateSetting("digest_sent_at"), lastSent);
}

// MARK: Announcements

class AlertAnnounceTest : public AlertDigestTest {
 protected:
  AlertAnnounceTest() {
    changeSettings([](AlertSettings& s) { s.announce = AnnounceMode::instant; });
  }

  // An item made on another device a minute ago.
  PavItem madeElsewhere(const std::string& id, const std::string& title,
                        const std::string& list = "Inbox") {
    PavItem item = listedItem(id, ItemKind::reminder, title, list);
    item.createdAt = clock.now().adding(-60);
    return item;
  }

  static ItemChange added(const PavItem& item) {
    return {ItemChange::Kind::added, item.id, item.title, item, false};
  }

  bool announce(std::vector<ItemChange> changes) {
    return service->announce(std::move(changes)).get();
  }
};

TEST_F(AlertAnnounceTest, OneItemIsNamedWithItsIdentifier) {
  PavItem dentist = madeElsewhere("e1", "Dentist", "Personal");
  dentist.kind = ItemKind::event;
  dentist.start = nyTime(2026, 3, 11, 15, 0);
  EXPECT_TRUE(announce({added(dentist)}));
  EXPECT_EQ(takeSent(),
            (std::vector<SentText>{
                {"\U0001F195 Added elsewhere: Dentist \u00B7 Tomorrow 3:00 PM (Personal)", "e1"}}));
}

TEST_F(AlertAnnounceTest, SeveralItemsAreListedUpToEight) {
  for (const int count : {2, 8, 9, 10}) {
    SCOPED_TRACE(count);
    std::vector<ItemChange> changes;
    std::string expected = "\U0001F195 " + std::to_string(count) + " added elsewhere:";
    for (int i = 1; i <= count; ++i) {
      const std::string title = "Item " + std::to_string(i);
      changes.push_back(added(madeElsewhere("i" + std::to_string(i), title)));
      if (i <= 8)
        expected += "\n\u2022 " + title + " (Inbox)";
    }
    if (count > 8)
      expected += "\n\u2026and " + std::to_string(count - 8) + " more";
    EXPECT_TRUE(announce(changes));
    EXPECT_EQ(takeSent(), (std::vector<SentText>{{expected, std::nullopt}}));
  }
}

TEST_F(AlertAnnounceTest, OnlyRecentAdditionsOutsideTheProgramCount) {
  const PavItem item = madeElsewhere("a", "Buy milk");
  PavItem old = madeElsewhere("old", "Old event");
  old.createdAt = clock.now().adding(-AlertService::announceReach - 1);
  PavItem undated = madeElsewhere("undated", "No creation date");
  undated.createdAt.reset();
  const std::vector<ItemChange> ignored = {
      {ItemChange::Kind::changed, "a", "Buy milk", item, false},
      {ItemChange::Kind::completed, "a", "Buy milk", item, false},
      {ItemChange::Kind::deleted, "a", "Buy milk", std::nullopt, false},
      {ItemChange::Kind::added, "a", "Buy milk", item, true},
      {ItemChange::Kind::added, "gone", "Gone", std::nullopt, false},
      added(old),
      added(undated),
  };
  EXPECT_FALSE(announce(ignored));
  std::vector<ItemChange> withOne = ignored;
  withOne.push_back(added(item));
  EXPECT_TRUE(announce(withOne));
  EXPECT_EQ(takeTexts(),
            (std::vector<std::string>{"\U0001F195 Added elsewhere: Buy milk (Inbox)"}));
}

// Some programs write no creation time (khal): the time the item index first
// saw the item stands in for it.
TEST_F(AlertAnnounceTest, WithoutACreationTimeTheIndexsFirstSightCounts) {
  struct Case {
    std::optional<double> seenAgo;  // none: no index row
    bool announced;
  };
  const Case cases[] = {
      {0, true},
      {AlertService::announceReach - 60, true},
      {AlertService::announceReach + 60, false},
      {std::nullopt, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seenAgo.value_or(-1));
    PavItem item = madeElsewhere("k" + std::to_string(++n), "Dentist", "Home");
    item.createdAt.reset();
    if (c.seenAgo)
      store->upsertIndex(item, IndexRow::State::open, clock.now().adding(-*c.seenAgo));
    EXPECT_EQ(announce({added(item)}), c.announced);
    EXPECT_EQ(takeTexts(), c.announced ? std::vector<std::string>{"\U0001F195 Added elsewhere: "
                                                                  "Dentist (Home)"}
                                       : std::vector<std::string>{});
  }
}

TEST_F(AlertAnnounceTest, NothingWithoutTheChoiceASenderOrOutsideQuietHours) {
  const std::vector<ItemChange> changes = {added(madeElsewhere("a", "Buy milk"))};
  changeSettings([](AlertSettings& s) { s.announce = AnnounceMode::digest; });
  EXPECT_FALSE(announce(changes));
  changeSettings([](AlertSettings& s) {
    s.announce = AnnounceMode::instant;
    s.quietHours = QuietHours{8, 10};
  });
  EXPECT_FALSE(announce(changes));  // 9:00 is quiet: dropped, not kept
  changeSettings([](AlertSettings& s) { s.quietHours.reset(); });
  service->setSender({}).get();
  EXPECT_FALSE(announce(changes));
  EXPECT_TRUE(takeSent().empty());
}

// The change tracker reports as added every item it has not met before. Old
// events that move into its 30-day window and the items of a list that is
// watched for the first time are among them; only what was just made is news.
TEST_F(AlertAnnounceTest, OldItemsEnteringTheTrackersViewAreNotAnnounced) {
  ChangeTracker tracker(
      *store, items, clock, [] { return true; }, newYork(), 30);
  PavItem party = eventAt("party", "Party", nyTime(2026, 4, 9, 20, 0));  // 30 days ahead
  party.createdAt = nyTime(2026, 1, 5, 12, 0);
  items.put(party);
  EXPECT_TRUE(tracker.sync().empty());  // the first run only learns the items

  // A day later the party is inside the window; a list is newly watched with
  // two old reminders in it; and one reminder was just made on the phone.
  clock.advance(86400);
  for (const std::string id : {"old-1", "old-2"}) {
    PavItem old = putItem(id, ItemKind::reminder, "Old " + id);
    old.createdAt = nyTime(2025, 6, 1, 9, 0);
    items.put(old);
  }
  PavItem fresh = putItem("fresh", ItemKind::reminder, "Call the plumber");
  fresh.createdAt = clock.now().adding(-120);
  items.put(fresh);

  const std::vector<ItemChange> changes = tracker.sync();
  std::vector<std::string> reported;
  for (const auto& change : changes) {
    if (change.isExternalAdd())
      reported.push_back(change.itemID);
  }
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::string>{"fresh", "old-1", "old-2", "party"}));
  EXPECT_TRUE(announce(changes));
  EXPECT_EQ(takeSent(),
            (std::vector<SentText>{
                {"\U0001F195 Added elsewhere: Call the plumber (Reminders)", "fresh"}}));
}

}  // namespace
}  // namespace pavisk::testing
