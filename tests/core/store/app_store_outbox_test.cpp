/*
 * Checks the queue of outgoing messages that AppStore keeps in the outbox table: adding under a
 * cap, reading the head and the ready rows, noting failed attempts, pruning by age, and storing a
 * handled message together with its replies. Ids grow with each insert, and the cap, the head and
 * the order of pages rest on them. The fixture gives each test a new in-memory store, which is why
 * literal ids such as 1 and 101 can be expected.
 */
#include <gtest/gtest.h>

#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/refusals.hpp"

namespace pavisk {
namespace {

using testing::tick;

class OutboxStoreTest : public ::testing::Test {
 protected:
  // Returns the id of the new row. The default cap of 100 trims nothing except in the test that
  // fills the outbox on purpose.
  int64_t enqueue(int cap = 100, Date when = tick(0)) {
    return store->enqueueOutbox("body", std::nullopt, "reply", when, cap);
  }
  // Reads the table directly, so the surviving rows are checked without relying on the outbox
  // methods under test.
  std::vector<int64_t> ids() {
    return store->database().read([](Connection& c) {
      return c.fetchAll("SELECT id FROM outbox ORDER BY id", {},
                        [](const Row& r) { return *r.integer("id"); });
    });
  }
  static std::vector<int64_t> range(int64_t from, int64_t to) {
    std::vector<int64_t> result;
    for (int64_t i = from; i <= to; ++i)
      result.push_back(i);
    return result;
  }

  testing::ManualClock clock{tick(0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
};

TEST_F(OutboxStoreTest, TheCapKeepsTheNewestRows) {
  for (int i = 0; i < 100; ++i)
    enqueue();
  EXPECT_EQ(ids(), range(1, 100));
  // Id 101 with a cap of 100 drops ids up to 101 - 100 = 1, which leaves 2 to 101.
  EXPECT_EQ(enqueue(), 101);
  EXPECT_EQ(ids(), range(2, 101));
  EXPECT_EQ(store->outboxCount(), 100);
  EXPECT_EQ(store->outboxHead()->id, 2);
}

TEST_F(OutboxStoreTest, TheCapCountsIdsNotRows) {
  for (int i = 0; i < 50; ++i)
    enqueue();
  // Leaves a gap in the ids, so that counting rows and counting ids give different answers below.
  for (int64_t id = 3; id <= 49; ++id)
    store->removeOutbox(id);
  EXPECT_EQ(ids(), (std::vector<int64_t>{1, 2, 50}));
  // Id 51 with a cap of 3 drops ids up to 48, so rows 1 and 2 go. Counting rows instead would have
  // kept 2, 50 and 51.
  EXPECT_EQ(enqueue(3), 51);
  EXPECT_EQ(ids(), (std::vector<int64_t>{50, 51}));
}

TEST_F(OutboxStoreTest, ACapOfZeroOrLessEmptiesTheOutbox) {
  for (int cap : {0, -1}) {
    SCOPED_TRACE(cap);
    enqueue();
    enqueue();
    // With a cap of 0 the cut-off is the new id itself, so the row just added goes too. The call
    // still returns its id.
    const int64_t id = enqueue(cap);
    EXPECT_EQ(store->outboxCount(), 0);
    EXPECT_FALSE(store->outboxHead().has_value());
    // Ids are never reused.
    EXPECT_EQ(enqueue(), id + 1);
    store->removeOutbox(id + 1);
  }
}

TEST_F(OutboxStoreTest, ANewRowIsDueAtOnce) {
  EXPECT_FALSE(store->outboxHead().has_value());
  EXPECT_EQ(store->outboxCount(), 0);
  // The one time passed in becomes both the creation time and the time of the first attempt.
  const int64_t id = store->enqueueOutbox("✅ Saved", "note:4", "capture", tick(7), 100);
  EXPECT_EQ(store->outboxHead(), (OutboxEntry{.id = id,
                                              .body = "✅ Saved",
                                              .itemID = "note:4",
                                              .attempts = 0,
                                              .nextAttemptAt = tick(7),
                                              .createdAt = tick(7),
                                              .lastError = std::nullopt,
                                              .kind = "capture",
                                              .follows = std::nullopt}));
}

// A capture's reply keeps the change it confirms until it is sent.
TEST_F(OutboxStoreTest, ARowKeepsTheChangeItsReplyConfirms) {
  // The last two arguments are the row this one follows, none here, and the change it confirms.
  const int64_t id =
      store->enqueueOutbox("✅ Saved", "item-1", "capture", tick(0), 100, std::nullopt, 12);
  const OutboxEntry head = *store->outboxHead();
  EXPECT_EQ(head.id, id);
  EXPECT_EQ(head.change, 12);
  EXPECT_EQ(store->outboxReady().at(0).change, 12);
}

TEST_F(OutboxStoreTest, TheHeadIsTheOldestRowWhetherDueOrNot) {
  const int64_t first = enqueue();
  enqueue();
  // Each failure adds one to the attempts and replaces the error and the next attempt time. The
  // row keeps its place at the head even though the second row is due earlier.
  store->failOutbox(first, "Messages is not running", tick(600));
  store->failOutbox(first, "timed out", tick(1200));
  const OutboxEntry head = *store->outboxHead();
  EXPECT_EQ(head.id, first);
  EXPECT_EQ(head.attempts, 2);
  EXPECT_EQ(head.lastError, "timed out");
  EXPECT_EQ(head.nextAttemptAt, tick(1200));
  EXPECT_EQ(head.createdAt, tick(0));
  EXPECT_NO_THROW(store->failOutbox(999, "x", tick(1)));
  EXPECT_NO_THROW(store->removeOutbox(999));
}

TEST_F(OutboxStoreTest, ARowIsReadyUnlessThePageItFollowsIsStillQueued) {
  const int64_t alone = enqueue();
  const int64_t first = store->enqueueOutbox("page 1", std::nullopt, "reply", tick(0), 100);
  // Each page names the one before it, which makes a chain: the third page waits for the second,
  // not for the first.
  const int64_t second = store->enqueueOutbox("page 2", std::nullopt, "reply", tick(0), 100, first);
  const int64_t third = store->enqueueOutbox("page 3", std::nullopt, "reply", tick(0), 100, second);
  const int64_t later = enqueue();
  const auto readyIDs = [&] {
    std::vector<int64_t> result;
    for (const OutboxEntry& row : store->outboxReady())
      result.push_back(row.id);
    return result;
  };
  // Due or not: readiness is only about the order of pages.
  store->failOutbox(first, "Messages is offline", tick(600));
  EXPECT_EQ(readyIDs(), (std::vector<int64_t>{alone, first, later}));
  EXPECT_EQ(store->outboxReady()[1].nextAttemptAt, tick(600));
  // Removing a page releases just its direct follower. The third page stays back because the
  // second is still queued.
  store->removeOutbox(first);
  EXPECT_EQ(readyIDs(), (std::vector<int64_t>{alone, second, later}));
  // The reference to the removed row stays in place. What makes the page ready is that the row it
  // names is no longer in the outbox.
  EXPECT_EQ(store->outboxReady()[1].follows, first);
  store->removeOutbox(second);
  EXPECT_EQ(readyIDs(), (std::vector<int64_t>{alone, third, later}));
}

TEST_F(OutboxStoreTest, PruneRemovesOnlyStrictlyOlderRows) {
  enqueue(100, tick(0));
  enqueue(100, tick(10));
  enqueue(100, tick(20));
  // The row created at tick 10 survives a limit of tick 10. The result is the number of rows
  // removed.
  EXPECT_EQ(store->pruneOutbox(tick(10)), 1);
  EXPECT_EQ(ids(), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(store->pruneOutbox(tick(10)), 0);
  EXPECT_EQ(store->pruneOutbox(tick(100)), 2);
}

TEST_F(OutboxStoreTest, ARowWithoutKindReadsAsReply) {
  // Plain SQL is used because enqueueOutbox takes a kind, while this row must leave the column to
  // its default.
  store->database().write([](Connection& c) {
    c.execute(
        "INSERT INTO outbox (body, next_attempt_at, created_at) VALUES "
        "('x', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
  });
  EXPECT_EQ(store->outboxHead()->kind, "reply");
}

TEST_F(OutboxStoreTest, AHandledMessageIsRecordedWithItsRepliesOrNotAtAll) {
  const std::vector<AppStore::QueuedReply> replies = {{"📓 page 1", "R1", "capture"},
                                                      {"📓 page 2", std::nullopt, "capture"}};
  // The ids come back in page order, and the second reply is stored as following the first.
  EXPECT_EQ(store->recordProcessedAndQueue(7, "G7", tick(1), "buy milk", "Saved", "R1", true,
                                           replies, tick(2), 100),
            (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(store->isProcessed("G7"));
  EXPECT_EQ(store->capturedItemID("G7"), "R1");
  const auto head = store->outboxHead();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->body, "📓 page 1");
  EXPECT_EQ(head->itemID, "R1");
  EXPECT_EQ(head->kind, "capture");
  EXPECT_EQ(head->createdAt, tick(2));
  EXPECT_EQ(head->follows, std::nullopt);
  EXPECT_EQ(store->outboxCount(), 2);
  // The second page waits for the first.
  const auto ready = store->outboxReady();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].id, 1);

  // A reply the outbox refuses takes the record with it.
  testing::refuseInserts(*store, "outbox");
  // The record and its replies stand or fall together. If the record stayed behind, the message
  // would count as processed although its replies were never queued.
  EXPECT_THROW(store->recordProcessedAndQueue(8, "G8", tick(3), "x", "y", std::nullopt, false,
                                              replies, tick(3), 100),
               DatabaseError);
  EXPECT_FALSE(store->isProcessed("G8"));
  // Without replies it is a plain record.
  EXPECT_TRUE(store
                  ->recordProcessedAndQueue(8, "G8", tick(3), "x", "", std::nullopt, false, {},
                                            tick(3), 100)
                  .empty());
  EXPECT_TRUE(store->isProcessed("G8"));
}

}  // namespace
}  // namespace pavisk
