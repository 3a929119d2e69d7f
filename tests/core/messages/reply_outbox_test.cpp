/*
 * Drives a ReplyOutbox against an in-memory store, a fake sender and a hand-moved clock, so that
 * retries, expiry and pauses can be checked to the second. Texts enter either through send, which
 * signs, queues and drains in one call, or through the queue helper, which writes the bare row and
 * leaves the drain to the test. Results are then read in three places: sent holds what went out,
 * attempts also holds the tries that failed, and the outbox table holds what still waits. Since
 * time moves only when a test moves the clock, the order of queueing, advancing and draining
 * decides which rows are due.
 */
#include "core/messages/reply_outbox.hpp"

#include <gtest/gtest.h>

#include "core/store/app_store.hpp"
#include "fakes/fake_message_sending.hpp"
#include "fakes/manual_clock.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kSigned;

class ReplyOutboxTest : public ::testing::Test {
 protected:
  // Ordered by id, so an index into the result is the place in queueing order.
  std::vector<OutboxEntry> rows() {
    return store->database().read([](Connection& c) {
      return c.fetchAll("SELECT * FROM outbox ORDER BY id", {}, AppStore::outboxEntry);
    });
  }
  // Goes straight to the store, so the body stays unsigned and nothing is drained. A positive
  // secondsFromNow sets the first attempt in the future, which makes a row that is not yet due.
  void queue(const std::string& body, double secondsFromNow = 0) {
    store->enqueueOutbox(body, std::nullopt, "reply", clock.now().adding(secondsFromNow), 100);
  }
  // Matches the operation together with " failed: ", so a line that merely mentions the operation
  // does not count.
  bool logged(const ScopedLogCapture& logs, const std::string& operation) {
    for (const std::string& line : logs.lines())
      if (line.find(operation + " failed: ") != std::string::npos)
        return true;
    return false;
  }

  // Declared first so that it is destroyed last and also covers the set-up and teardown of the
  // members below.
  ScopedLogCapture quiet;  // failures are logged on purpose here
  testing::ManualClock clock;
  // The members from here on depend on declaration order: the store is built from the clock, and
  // the outbox from everything above it.
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
  testing::FakeMessageSending sender;
  LoopGuard guard{std::string(LoopGuard::kDefaultMarker), {}, 5};
  Calendar newYork = *Calendar::inZone("America/New_York");
  ReplyOutbox outbox{*store, sender, guard, std::string(LoopGuard::kDefaultMarker), clock, newYork};
};

TEST_F(ReplyOutboxTest, SendSignsQueuesAndDrains) {
  outbox.send("Saved “milk”.", "item-1", "capture");
  // This body already begins with the marker, so it must go out unchanged, while the one before it
  // gets the kSigned prefix.
  outbox.send("📓 already signed", std::nullopt, "reply");
  EXPECT_EQ(sender.sent(),
            (std::vector<std::string>{kSigned + "Saved “milk”.", "📓 already signed"}));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(outbox.outboxStatus(), (ReplyOutbox::Status{0, std::nullopt, std::nullopt}));
  EXPECT_EQ(guard.awaitingCount(), 2u) << "the loop guard expects both echoes";
  EXPECT_FALSE(outbox.isDraining());
}

TEST_F(ReplyOutboxTest, RemembersWhatRepliesAboutEntriesWereForTheirEchoes) {
  outbox.send("plain", std::nullopt, "reply");
  outbox.send("Saved.  \n", "item-1", "capture");  // trailing blanks in the body
  outbox.send("Alert!", std::nullopt, "alert");
  outbox.send("Merged.", "item-2", "merge");
  outbox.send("Merged.", "item-3", "merge");  // the same body again: the newer wins
  // A "reply" without an item leaves nothing to take back. The "alert" further down has no item
  // either, yet it is remembered, so the command matters as well as the item.
  EXPECT_EQ(outbox.takeAwaiting(kSigned + "plain"), std::nullopt);
  // The echo comes back trimmed, as the reader gives it.
  EXPECT_EQ(outbox.takeAwaiting(kSigned + "Saved."), (ReplyOutbox::Awaited{"item-1", "capture"}));
  EXPECT_EQ(outbox.takeAwaiting(kSigned + "Saved."), std::nullopt) << "taken once";
  EXPECT_EQ(outbox.takeAwaiting(kSigned + "Alert!"), (ReplyOutbox::Awaited{std::nullopt, "alert"}));
  EXPECT_EQ(outbox.takeAwaiting(kSigned + "Merged."), (ReplyOutbox::Awaited{"item-3", "merge"}));
}

TEST_F(ReplyOutboxTest, RetriesAfterGrowingDelaysAndGivesUpAfterFiveFailures) {
  sender.failAlways("Messages is not running");
  queue("doomed");
  struct Step {
    double at;  // seconds after queueing
    std::size_t attempts;
  };
  // The tries fall at 0, 20, 80, 260 and 680 s, which are gaps of 20, 60, 180 and 420 s. Each
  // retry is also probed one second early, where the count must not move. The last one is still
  // under the 900 s after which a row would be dropped for its age.
  const Step steps[] = {{0, 1},   {19, 1},  {20, 2},  {79, 2}, {80, 3},
                        {259, 3}, {260, 4}, {679, 4}, {680, 5}};
  const Date start = clock.now();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    clock.set(start.adding(step.at));
    if (step.at == 680) {
      // The fifth try fails too; what is queued after it goes through.
      queue("next");
      // The standing failure is lifted and a single one armed. "doomed" has the lower id and uses
      // it up, so "next" succeeds in the same drain and the total is 5 + 1 = 6 attempts.
      sender.failAlways(std::nullopt);
      sender.failNext("Messages is not running");
    }
    outbox.drainOutbox();
    EXPECT_EQ(sender.attempts().size(), step.attempts + (step.at == 680 ? 1 : 0));
  }
  // The fifth failure drops the row and the next one goes out in the same drain.
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"next"});
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(outbox.lastSendError(), std::nullopt) << "the send after it succeeded";
}

TEST_F(ReplyOutboxTest, AFailingRowWaitsForItsRetryWhileTheRowsBehindItGoOut) {
  // Only one failure is armed, and the first row takes it. The success of "second" then keeps the
  // drain from meeting two failures in a row, which would end it.
  sender.failNext("the text was refused");
  queue("undeliverable");
  queue("second");
  queue("third");
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"second", "third"}));
  auto left = rows();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].body, "undeliverable");
  EXPECT_EQ(left[0].attempts, 1);
  EXPECT_EQ(left[0].nextAttemptAt, clock.now().adding(20));
  EXPECT_EQ(outbox.lastSendError(), std::nullopt) << "the sends after it succeeded";

  // What comes later goes out at once too, while the row waits for its retry.
  sender.failAlways("the text was refused");
  // At 19 s the first row is still one second short of its retry. So the fourth attempt is
  // "fourth" itself, which fails and becomes due at 19 + 20 = 39 s.
  clock.advance(19);
  outbox.send("fourth", std::nullopt, "reply");
  EXPECT_EQ(sender.attempts().size(), 4u) << "the failed row was not due";
  sender.failAlways(std::nullopt);
  outbox.send("fifth", std::nullopt, "reply");
  EXPECT_EQ(sender.sent().back(), kSigned + "fifth");
  // "undeliverable", due at 20 s, and "fourth", due at 39 s, are left. The two advances below
  // reach these times one after the other.
  ASSERT_EQ(rows().size(), 2u);
  clock.advance(1);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().back(), "undeliverable") << "due 20 s after its failure";
  clock.advance(19);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"second", "third", kSigned + "fifth",
                                                     "undeliverable", kSigned + "fourth"}));
  EXPECT_TRUE(rows().empty());
}

TEST_F(ReplyOutboxTest, ThePagesOfOneTextKeepTheirOrder) {
  // Passes the id of the preceding page as follows, which ties a page to the row before it. Rows
  // queued without it are independent of each other.
  const auto page = [&](const std::string& body, std::optional<int64_t> follows) {
    return store->enqueueOutbox(body, std::nullopt, "reply", clock.now(), 100, follows);
  };
  const int64_t first = page("page 1", std::nullopt);
  const int64_t second = page("page 2", first);
  page("page 3", second);
  queue("another reply");
  sender.failNext("offline");
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"another reply"})
      << "the later pages wait for the first";
  // Page 1 is due again after its 20 s. Pages 2 and 3 were due all along and held back only by
  // their predecessor, so one drain now sends all three in order.
  clock.advance(20);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(),
            (std::vector<std::string>{"another reply", "page 1", "page 2", "page 3"}));
}

TEST_F(ReplyOutboxTest, ADrainStopsAtTheSecondFailureInARow) {
  sender.failAlways("Messages is offline");
  for (const char* body : {"a", "b", "c", "d"})
    queue(body);
  outbox.drainOutbox();
  // Two failures in a row end the drain before "c" and "d" are tried.
  EXPECT_EQ(sender.attempts(), (std::vector<std::string>{"a", "b"}));
  const auto left = rows();
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[2].attempts, 0) << "untried rows keep their place and attempts";
  // Ending a drain early is not the rate limiter's pause: the next drain may send at once. It
  // passes over "a" and "b", which are not due, and so reaches "c" and "d".
  EXPECT_FALSE(outbox.breakerTripped());
  outbox.drainOutbox();
  EXPECT_EQ(sender.attempts(), (std::vector<std::string>{"a", "b", "c", "d"}))
      << "the failed rows wait for their retries";
  sender.failAlways(std::nullopt);
  clock.advance(20);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(ReplyOutboxTest, AFailureIsShownAndStoredWithTheRow) {
  sender.failAlways("refused");
  queue("x");
  outbox.drainOutbox();
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].attempts, 1);
  const std::string description =
      "Messages send failed: refused. Check that quenbo-messages runs (quenbo-messages "
      "version).";
  EXPECT_EQ(stored[0].lastError, description);
  EXPECT_EQ(stored[0].nextAttemptAt, clock.now().adding(20));
  EXPECT_EQ(outbox.lastSendError(), description);
  // The drain above was the first try. Each delay brings the clock exactly to the next retry,
  // until the fifth failure gives the row up and puts the giving-up notice before the last error.
  for (double delay : ReplyOutbox::kRetryDelays) {
    clock.advance(delay);
    outbox.drainOutbox();
  }
  EXPECT_EQ(outbox.lastSendError(), "Gave up sending a reply after 5 tries: " + description);
}

TEST_F(ReplyOutboxTest, ARowNotYetDueWaitsWhileTheRowsBehindItGoOut) {
  queue("soon", 0.0005);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"soon"}) << "half a millisecond counts as due";
  // Two milliseconds ahead is too early, while half a millisecond was not, so the tolerance for
  // being due lies between the two. Rows are due by their own time, and "behind" overtakes this
  // one.
  queue("later", 0.002);
  queue("behind");
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"soon", "behind"}));
  clock.advance(0.002);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"soon", "behind", "later"}));
}

TEST_F(ReplyOutboxTest, RowsNotSentWithinFifteenMinutesAreDropped) {
  sender.failAlways("offline");
  queue("one");
  clock.advance(1);
  queue("two");
  clock.advance(899);
  // "two" is 899 s old here and fails as well, so both rows would next be due 20 s later.
  outbox.drainOutbox();  // "one" is exactly 900 s old: it stays, and fails again
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(outbox.lastSendError(),
            "Messages send failed: offline. Check that quenbo-messages runs (quenbo-messages "
            "version).");
  // Now "one" is 900.5 s old and goes, while "two" at 899.5 s stays. Nothing is due for a retry,
  // so the notice about the dropped row remains the last error.
  clock.advance(0.5);
  outbox.drainOutbox();
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(outbox.lastSendError(), "1 reply couldn't be sent in time and were dropped.");
  clock.advance(60);
  outbox.drainOutbox();  // "two" is past its 900 s now as well
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(outbox.lastSendError(), "1 reply couldn't be sent in time and were dropped.");

  sender.failAlways(std::nullopt);
  queue("a");
  queue("b");
  // "a" and "b" pass the limit together, and "fresh" is queued after the advance, so it is new.
  // The drain first drops the two and then sends, which is why the notice is already cleared at
  // the end.
  clock.advance(901);
  queue("fresh");
  outbox.drainOutbox();
  EXPECT_EQ(outbox.lastSendError(), std::nullopt) << "a successful send clears the notice";
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"fresh"});
}

TEST_F(ReplyOutboxTest, DroppingSeveralRowsSaysHowMany) {
  queue("a");
  queue("b");
  sender.failAlways("offline");
  clock.advance(1000);
  outbox.drainOutbox();
  EXPECT_EQ(outbox.lastSendError(), "2 replies couldn't be sent in time and were dropped.");
  // Expiry runs before sending: rows that are too old are dropped without another try, even though
  // they had never been tried.
  EXPECT_TRUE(sender.attempts().empty());
}

TEST_F(ReplyOutboxTest, TheRateLimiterPausesRepliesAndTheRowsWait) {
  ScopedLogCapture logs(LogLevel::warning);
  // One more than the twelve sends the limiter lets through in a minute. The clock stands still,
  // so all of them fall into the same instant.
  for (int i = 0; i < 13; ++i)
    queue("r" + std::to_string(i));
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 12u);
  EXPECT_TRUE(outbox.breakerTripped());
  EXPECT_EQ(outbox.lastSendError(), "Paused replies: too many in a minute (possible loop).");
  auto waiting = rows();
  ASSERT_EQ(waiting.size(), 1u);
  // Being refused by the limiter is not a failed try, so the row does not move towards its fifth
  // failure.
  EXPECT_EQ(waiting[0].attempts, 0);
  // The clock has not moved since the rows were queued, so a row's creation time is also the
  // moment the pause began, and the pause ends 300 s after it.
  const Date until = waiting[0].createdAt.adding(300);
  EXPECT_EQ(
      outbox.outboxStatus(),
      (ReplyOutbox::Status{1, "Paused replies: too many in a minute (possible loop).", until}));

  // The pause is said once when it starts, with its end in the user's
  // zone and as the locale writes a clock time.
  const std::string locale = userLocale();
  const std::string end = formatDate(until, clockTimePattern(locale), newYork, locale);
  const std::vector<std::string> paused{"[pipeline] replies paused until " + end +
                                        ": 12 replies within a minute"};
  EXPECT_EQ(logs.lines(), paused);
  EXPECT_EQ(logs.entries().at(0).level, LogLevel::warning);

  clock.advance(299);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 12u);
  EXPECT_EQ(outbox.limiter().trippedUntil(), until) << "refusals do not extend the cooldown";
  EXPECT_EQ(outbox.outboxStatus().pausedUntil, until);
  EXPECT_EQ(logs.lines(), paused) << "said once";

  // Its end is said once, by the status as by a drain.
  clock.advance(1);
  // Asking for the status is enough to end the pause and log it. The drain that follows must not
  // log it a second time, but it does send the waiting row, which at 300 s is well within its 900
  // s.
  EXPECT_EQ(outbox.outboxStatus().pausedUntil, std::nullopt);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 13u);
  EXPECT_FALSE(outbox.breakerTripped());
  EXPECT_EQ(outbox.lastSendError(), std::nullopt);
  auto said = paused;
  said.push_back("[pipeline] replies resumed: the pause until " + end + " is over");
  EXPECT_EQ(logs.lines(), said);
}

TEST_F(ReplyOutboxTest, FailedSendsCountAgainstTheLimiter) {
  sender.failAlways("no");
  for (int i = 0; i < 12; ++i) {
    queue("r" + std::to_string(i));
    outbox.drainOutbox();
    // The twelve failures fall at 0 to 11 s and the thirteenth row comes at 12 s, so all of them
    // lie within one minute.
    clock.advance(1);
    // Drop the failed row so the next one is the head.
    store->removeOutbox(rows().front().id);
  }
  // The sender works again, so an empty sent list can only mean that the limiter refused the row.
  sender.failAlways(std::nullopt);
  queue("thirteenth");
  outbox.drainOutbox();
  EXPECT_TRUE(sender.sent().empty());
  EXPECT_TRUE(outbox.breakerTripped());
}

TEST_F(ReplyOutboxTest, ADrainDuringADrainReturnsAtOnce) {
  queue("one");
  queue("two");
  int nested = 0;
  sender.onSend = [&] {
    ++nested;
    // The row being sent is still in the table at this point. If the inner drain did any work, it
    // would find that row and send it a second time.
    outbox.drainOutbox();  // as a periodic drain would while the send is under way
  };
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"one", "two"}));
  // One inner call for each of the two sends.
  EXPECT_EQ(nested, 2);
}

TEST_F(ReplyOutboxTest, ARowThatWentOutIsNeverSentAgainWhenItsRemovalFails) {
  ScopedLogCapture logs;
  queue("once");
  queue("after");
  // The trigger makes every DELETE on the table fail, while inserts and reads still work.
  store->database().write([](Connection& c) {
    c.execute(
        "CREATE TRIGGER keep_rows BEFORE DELETE ON outbox BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END");
  });
  for (int i = 0; i < 5; ++i) {
    clock.advance(10);
    outbox.drainOutbox();
  }
  // "after" is held back too: as long as the sent row cannot be removed, a drain goes no further.
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"once"})
      << "only the removal is tried again, not the send";
  EXPECT_TRUE(logged(logs, "remove sent reply"));
  EXPECT_EQ(rows().size(), 2u);

  store->database().write([](Connection& c) { c.execute("DROP TRIGGER keep_rows"); });
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"once", "after"}));
  EXPECT_TRUE(rows().empty());
}

TEST_F(ReplyOutboxTest, AGivenUpRowIsNeverSentAgainWhenItsRemovalFails) {
  ScopedLogCapture logs;
  sender.failAlways("offline");
  queue("doomed");
  // Brings the row to its fourth failure at 260 s, so that the next one is the last.
  for (double delay : {0.0, 20.0, 60.0, 180.0}) {
    clock.advance(delay);
    outbox.drainOutbox();
  }
  EXPECT_EQ(sender.attempts().size(), 4u);
  queue("after");
  store->database().write([](Connection& c) {
    c.execute(
        "CREATE TRIGGER keep_rows BEFORE DELETE ON outbox BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END");
  });
  sender.failAlways(std::nullopt);
  // Only the fifth try fails. Any further try of "doomed" would succeed and show up in sent and
  // attempts.
  sender.failNext("offline");
  clock.advance(420);
  outbox.drainOutbox();  // the fifth failure: given up, but the row stays
  // Ends at 680 + 180 = 860 s, still short of 900 s, so the row cannot leave by expiry instead.
  for (int i = 0; i < 3; ++i) {
    clock.advance(60);
    outbox.drainOutbox();
  }
  EXPECT_EQ(sender.attempts().size(), 5u) << "only the removal is tried again";
  EXPECT_TRUE(logged(logs, "remove abandoned reply"));

  store->database().write([](Connection& c) { c.execute("DROP TRIGGER keep_rows"); });
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"after"});
  EXPECT_TRUE(rows().empty());
}

TEST_F(ReplyOutboxTest, AnUnwritableDatabaseLosesTheTextAndSaysSo) {
  ScopedLogCapture logs;
  // Without the table, every read and write of the outbox fails, not only removals.
  store->database().write([](Connection& c) { c.execute("DROP TABLE outbox"); });
  outbox.send("lost", std::nullopt, "reply");
  EXPECT_EQ(outbox.lastSendError(), "Couldn't queue a reply: the app database isn't writable.");
  EXPECT_TRUE(sender.attempts().empty()) << "no drain after a failed queueing";
  EXPECT_TRUE(logged(logs, "queue reply"));
  // A failed queueing is reported through the return value and does not throw.
  EXPECT_FALSE(outbox.enqueue("page", std::nullopt, "reply"));

  const auto status = outbox.outboxStatus();
  // The count cannot be read, so the status falls back to 0 and still carries the last error.
  EXPECT_EQ(status.queued, 0);
  EXPECT_EQ(status.error, "Couldn't queue a reply: the app database isn't writable.");
  EXPECT_TRUE(logged(logs, "count outbox"));
  outbox.drainOutbox();
  // Both lines come from the one drain: a failing expiry is logged and the drain still goes on to
  // read the rows.
  EXPECT_TRUE(logged(logs, "expire old replies"));
  EXPECT_TRUE(logged(logs, "read outbox"));
}

}  // namespace
}  // namespace pavisk
