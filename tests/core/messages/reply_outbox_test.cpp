#include "core/messages/reply_outbox.hpp"

#include <gtest/gtest.h>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "fakes/fake_message_sending.hpp"
#include "fakes/manual_clock.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kSigned;

class ReplyOutboxTest : public ::testing::Test {
 protected:
  std::vector<OutboxEntry> rows() {
    return store->database().read([](Connection& c) {
      return c.fetchAll("SELECT * FROM outbox ORDER BY id", {}, AppStore::outboxEntry);
    });
  }
  void queue(const std::string& body, double secondsFromNow = 0) {
    store->enqueueOutbox(body, std::nullopt, "reply", clock.now().adding(secondsFromNow), 100);
  }
  bool logged(const ScopedLogCapture& logs, const std::string& operation) {
    for (const std::string& line : logs.lines())
      if (line.find(operation + " failed: ") != std::string::npos)
        return true;
    return false;
  }

  ScopedLogCapture quiet;  // failures are logged on purpose here
  testing::ManualClock clock;
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
  testing::FakeMessageSending sender;
  LoopGuard guard{std::string(LoopGuard::kDefaultMarker), {}, 5};
  ReplyOutbox outbox{*store, sender, guard, std::string(LoopGuard::kDefaultMarker), clock};
};

TEST_F(ReplyOutboxTest, SendSignsQueuesAndDrains) {
  outbox.send("Saved “milk”.", "item-1", "capture");
  outbox.send("📓 already signed", std::nullopt, "reply");
  EXPECT_EQ(sender.sent(),
            (std::vector<std::string>{kSigned + "Saved “milk”.", "📓 already signed"}));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(outbox.outboxStatus(), (ReplyOutbox::Status{0, std::nullopt}));
  EXPECT_EQ(guard.awaitingCount(), 2u) << "the loop guard expects both echoes";
  EXPECT_FALSE(outbox.isDraining());
}

TEST_F(ReplyOutboxTest, RemembersWhatRepliesAboutEntriesWereForTheirEchoes) {
  outbox.send("plain", std::nullopt, "reply");
  outbox.send("Saved.  \n", "item-1", "capture");  // trailing blanks in the body
  outbox.send("Alert!", std::nullopt, "alert");
  outbox.send("Merged.", "item-2", "merge");
  outbox.send("Merged.", "item-3", "merge");  // the same body again: the newer wins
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
  queue("next");
  struct Step {
    double at;  // seconds after queueing
    std::size_t attempts;
  };
  const Step steps[] = {{0, 1},   {19, 1},  {20, 2},  {79, 2}, {80, 3},
                        {259, 3}, {260, 4}, {679, 4}, {680, 5}};
  const Date start = clock.now();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    clock.set(start.adding(step.at));
    if (step.at == 680) {
      // The fifth try fails too; whatever comes after it goes through.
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

TEST_F(ReplyOutboxTest, AFailureIsShownAndStoredWithTheRow) {
  sender.failAlways("refused");
  queue("x");
  outbox.drainOutbox();
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].attempts, 1);
  const std::string description =
      "Messages send failed: refused. Check System Settings → Privacy & Security → Automation → "
      "Messages.";
  EXPECT_EQ(stored[0].lastError, description);
  EXPECT_EQ(stored[0].nextAttemptAt, clock.now().adding(20));
  EXPECT_EQ(outbox.lastSendError(), description);
  for (double delay : ReplyOutbox::kRetryDelays) {
    clock.advance(delay);
    outbox.drainOutbox();
  }
  EXPECT_EQ(outbox.lastSendError(), "Gave up sending a reply after 5 tries: " + description);
}

TEST_F(ReplyOutboxTest, AHeadWaitingForItsRetryHoldsBackTheRowsBehindIt) {
  queue("soon", 0.0005);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), std::vector<std::string>{"soon"}) << "half a millisecond counts as due";
  queue("later", 0.002);
  queue("behind");
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 1u);
  clock.advance(0.002);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"soon", "later", "behind"}));
}

TEST_F(ReplyOutboxTest, RowsNotSentWithinFifteenMinutesAreDropped) {
  sender.failAlways("offline");
  queue("one");
  clock.advance(1);
  queue("two");
  clock.advance(899);
  outbox.drainOutbox();  // "one" is exactly 900 s old: it stays, and fails again
  EXPECT_EQ(rows().size(), 2u);
  clock.advance(0.5);
  sender.failAlways(std::nullopt);
  sender.failNext("offline");
  outbox.drainOutbox();
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(outbox.lastSendError(),
            "Messages send failed: offline. Check System Settings → Privacy & Security → "
            "Automation → Messages.");
  clock.advance(60);
  outbox.drainOutbox();  // "two" is past its 900 s now as well, with one other
  EXPECT_EQ(outbox.lastSendError(), "1 reply couldn't be sent in time and were dropped.");

  queue("a");
  queue("b");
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
  EXPECT_TRUE(sender.attempts().empty());
}

TEST_F(ReplyOutboxTest, TheRateLimiterPausesRepliesAndTheRowsWait) {
  for (int i = 0; i < 13; ++i)
    queue("r" + std::to_string(i));
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 12u);
  EXPECT_TRUE(outbox.breakerTripped());
  EXPECT_EQ(outbox.lastSendError(), "Paused replies: too many in a minute (possible loop).");
  auto waiting = rows();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].attempts, 0);

  clock.advance(299);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 12u);
  EXPECT_EQ(outbox.limiter().trippedUntil(), waiting[0].createdAt.adding(300))
      << "refusals do not extend the cooldown";
  clock.advance(1);
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent().size(), 13u);
  EXPECT_FALSE(outbox.breakerTripped());
  EXPECT_EQ(outbox.lastSendError(), std::nullopt);
}

TEST_F(ReplyOutboxTest, FailedSendsCountAgainstTheLimiter) {
  sender.failAlways("no");
  for (int i = 0; i < 12; ++i) {
    queue("r" + std::to_string(i));
    outbox.drainOutbox();
    clock.advance(1);
    // Drop the failed row so the next one is the head.
    store->removeOutbox(rows().front().id);
  }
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
    outbox.drainOutbox();  // as a periodic drain would while the send is under way
  };
  outbox.drainOutbox();
  EXPECT_EQ(sender.sent(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(nested, 2);
}

TEST_F(ReplyOutboxTest, ARowThatWentOutIsNeverSentAgainWhenItsRemovalFails) {
  ScopedLogCapture logs;
  queue("once");
  queue("after");
  store->database().write([](Connection& c) {
    c.execute(
        "CREATE TRIGGER keep_rows BEFORE DELETE ON outbox BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END");
  });
  for (int i = 0; i < 5; ++i) {
    clock.advance(10);
    outbox.drainOutbox();
  }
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
  queue("after");
  for (double delay : {0.0, 20.0, 60.0, 180.0}) {
    clock.advance(delay);
    outbox.drainOutbox();
  }
  EXPECT_EQ(sender.attempts().size(), 4u);
  store->database().write([](Connection& c) {
    c.execute(
        "CREATE TRIGGER keep_rows BEFORE DELETE ON outbox BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END");
  });
  sender.failAlways(std::nullopt);
  sender.failNext("offline");
  clock.advance(420);
  outbox.drainOutbox();  // the fifth failure: given up, but the row stays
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
  store->database().write([](Connection& c) { c.execute("DROP TABLE outbox"); });
  outbox.send("lost", std::nullopt, "reply");
  EXPECT_EQ(outbox.lastSendError(), "Couldn't queue a reply: the app database isn't writable.");
  EXPECT_TRUE(sender.attempts().empty()) << "no drain after a failed queueing";
  EXPECT_TRUE(logged(logs, "queue reply"));
  EXPECT_FALSE(outbox.enqueue("page", std::nullopt, "reply"));

  const auto status = outbox.outboxStatus();
  EXPECT_EQ(status.queued, 0);
  EXPECT_EQ(status.error, "Couldn't queue a reply: the app database isn't writable.");
  EXPECT_TRUE(logged(logs, "count outbox"));
  outbox.drainOutbox();
  EXPECT_TRUE(logged(logs, "expire old replies"));
  EXPECT_TRUE(logged(logs, "read outbox"));
}

}  // namespace
}  // namespace pavisk
