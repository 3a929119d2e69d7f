#include "core/messages/chat_db_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/messages/chat_db_fixture.hpp"
#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/messages/child_process.hpp"
#include "support/core_log.hpp"
#include "support/messages_channel.hpp"

namespace pavisk {
namespace {

using namespace std::chrono_literals;
using testing::ChatDBFixture;
using testing::eventually;
using testing::kPatience;

// Collects the batches a watcher hands on; can hold the handler at a gate.
class Batches {
 public:
  ChatDBWatcher::Handler handler() {
    return [this](std::vector<ChatMessage> batch) {
      std::unique_lock lock(mutex_);
      batches_.push_back(std::move(batch));
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    };
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `count` rows were handed on in all.
  bool waitForRows(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return rowCount() >= count; });
  }
  bool waitForBatches(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return batches_.size() >= count; });
  }
  std::vector<std::vector<ChatMessage>> batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  std::vector<int64_t> rowIDs() const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> ids;
    for (const auto& batch : batches_)
      for (const ChatMessage& m : batch)
        ids.push_back(m.rowID);
    return ids;
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& batch : batches_)
      for (const ChatMessage& m : batch)
        result.push_back(m.text.value_or(""));
    return result;
  }

 private:
  std::size_t rowCount() const {
    std::size_t n = 0;
    for (const auto& batch : batches_)
      n += batch.size();
    return n;
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<ChatMessage>> batches_;
  bool open_ = true;
};

std::vector<int64_t> range(int64_t from, int64_t to) {
  std::vector<int64_t> ids;
  for (int64_t i = from; i <= to; ++i)
    ids.push_back(i);
  return ids;
}

NewMessage textMessage(const std::string& text) {
  NewMessage message;
  message.text = text;
  return message;
}

// Messages with the row ids from...to in the chat, in one transaction.
void addRows(const ChatDBFixture& db, int64_t from, int64_t to, int64_t chatID) {
  Database raw(db.path);
  raw.write([&](Connection& c) {
    for (int64_t id = from; id <= to; ++id) {
      c.execute(
          "INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id) "
          "VALUES (?, ?, ?, 1, 1, 1)",
          {id, "G" + std::to_string(id), "text " + std::to_string(id)});
      c.execute("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)", {chatID, id});
    }
  });
}

class ChatDBWatcherTest : public ::testing::Test {
 protected:
  void rows(int64_t from, int64_t to, int64_t chatID = 0) {
    addRows(db, from, to, chatID == 0 ? db.chat.rowID : chatID);
  }

  std::unique_ptr<ChatDBWatcher> watcher(int64_t cursor,
                                         ChatDBWatcher::ChatIDProvider provider = nullptr,
                                         std::vector<int64_t> chats = {}) {
    if (chats.empty())
      chats = {db.chat.rowID};
    return std::make_unique<ChatDBWatcher>(std::make_shared<ChatDB>(db.path), chats, cursor,
                                           std::move(provider), batches.handler(), clock);
  }

  ChatDBFixture db;
  testing::ManualClock clock;
  Batches batches;
};

TEST_F(ChatDBWatcherTest, TheCursorDecidesWhereHandingOnStarts) {
  struct Case {
    int64_t cursor;
    int64_t lastRow;
    std::vector<int64_t> handedOn;
  };
  const Case cases[] = {
      {0, 5, range(1, 5)},          // no starting point: from the oldest row
      {150, 160, range(151, 160)},  // seeded 0...150
      {1000, 1010, range(1001, 1010)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    ChatDBFixture local;
    addRows(local, std::max<int64_t>(1, c.cursor - 300), c.lastRow, local.chat.rowID);
    Batches collected;
    ChatDBWatcher w(std::make_shared<ChatDB>(local.path), {local.chat.rowID}, c.cursor, nullptr,
                    collected.handler(), clock);
    w.start();
    ASSERT_TRUE(collected.waitForRows(c.handedOn.size()));
    EXPECT_EQ(collected.rowIDs(), c.handedOn);
    EXPECT_EQ(w.cursor(), c.lastRow);
    w.stop();
  }
}

TEST_F(ChatDBWatcherTest, ABacklogOf700RowsArrivesInOrderNoneTwice) {
  rows(1, 700);
  auto w = watcher(0);
  w->start();
  ASSERT_TRUE(batches.waitForRows(700));
  EXPECT_EQ(batches.rowIDs(), range(1, 700));
  const auto all = batches.batches();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].size(), 500u) << "one window per check";
  EXPECT_EQ(w->cursor(), 700);
}

TEST_F(ChatDBWatcherTest, RowsOfOtherChatsAreNotHandedOn) {
  const auto other = db.writer->ensureChat("friend@example.com");
  db.add("mine");
  db.writer->append(other, textMessage("theirs"));
  db.add("mine again");
  auto w = watcher(0);
  w->start();
  ASSERT_TRUE(batches.waitForRows(2));
  EXPECT_EQ(batches.texts(), (std::vector<std::string>{"mine", "mine again"}));
}

TEST_F(ChatDBWatcherTest, NoticesRowsAnotherConnectionWritesWithoutPolling) {
  auto w = watcher(0);
  w->start();
  // Each write starts a check by its file events (and the settling check
  // after them); the clock never moves, so no poll runs.
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1; }));
  auto other = MessagesDatabase::open(db.path);
  for (int i = 0; i < 5; ++i) {
    NewMessage message;
    message.text = "row " + std::to_string(i);
    const int before = w->checksRun();
    other->append(db.chat, message);
    ASSERT_TRUE(eventually([&] { return w->checksRun() > before; })) << "the write was noticed";
    ASSERT_TRUE(
        eventually([&] { return batches.rowIDs().size() >= static_cast<std::size_t>(i) + 1; }));
  }
  EXPECT_EQ(batches.texts(),
            (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3", "row 4"}));
}

TEST_F(ChatDBWatcherTest, NoticesRowsAnotherProcessWrites) {
  db.writer.reset();
  auto w = watcher(0);
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1; }));
  for (const char* text : {"buy milk tomorrow", "call mum"}) {
    const ProcessResult result = runProcess(
        QUENBO_MESSAGES_PROGRAM, {QUENBO_MESSAGES_PROGRAM, "--db", db.path.string(), "send", text},
        testing::kPatienceSeconds);
    ASSERT_TRUE(result.succeeded()) << result.errorOutput;
  }
  ASSERT_TRUE(batches.waitForRows(2));
  EXPECT_EQ(batches.texts(), (std::vector<std::string>{"buy milk tomorrow", "call mum"}));
}

TEST_F(ChatDBWatcherTest, WatchesTheLogAgainWhenItIsDeletedAndMadeAgain) {
  db.writer.reset();
  const std::string wal = db.path.string() + "-wal";
  auto w = watcher(0);
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1; }));
  // Each writer is the last connection: closing it checkpoints and deletes
  // the log, and the next one makes a new file. The rows written through each
  // new log are noticed without a poll.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(eventually([&] { return w->watchedPaths().size() == 2; }))
        << "the log (made again by the last read) is watched";
    auto writer = MessagesDatabase::open(db.path);
    writer->append(db.chat, textMessage("round " + std::to_string(round)));
    writer.reset();
    for (int i = 0; i < 10 && std::filesystem::exists(wal); ++i)
      MessagesDatabase::open(db.path).reset();
    ASSERT_TRUE(batches.waitForRows(static_cast<std::size_t>(round) + 1));
    // The delayed re-arm after the deletion runs on the clock, well short of
    // a poll.
    clock.advance(ChatDBWatcher::kRearmDelay);
  }
  EXPECT_EQ(batches.texts(), (std::vector<std::string>{"round 0", "round 1", "round 2"}));
  EXPECT_EQ(batches.rowIDs(), range(1, 3));
}

TEST_F(ChatDBWatcherTest, ADatabasePutInThePlaceOfTheFileIsWatchedAndRead) {
  rows(1, 1);
  db.writer.reset();
  auto w = watcher(1);
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1; }));
  // Another database with more rows, moved over the file; the reader's kept
  // connection is to the file that was there.
  ChatDBFixture replacement;
  addRows(replacement, 1, 3, replacement.chat.rowID);
  replacement.writer.reset();
  std::filesystem::rename(replacement.path, db.path);
  ASSERT_TRUE(batches.waitForRows(2)) << "read from the new file without a poll";
  EXPECT_EQ(batches.rowIDs(), range(2, 3));
  // Its log is watched once the delayed re-arm ran (on the clock), and rows
  // written through it are noticed.
  clock.advance(ChatDBWatcher::kRearmDelay);
  ASSERT_TRUE(eventually([&] { return w->watchedPaths().size() == 2; }));
  auto writer = MessagesDatabase::open(db.path);
  writer->append(replacement.chat, textMessage("through the new log"));
  ASSERT_TRUE(batches.waitForRows(3));
  EXPECT_EQ(batches.texts().back(), "through the new log");
}

TEST_F(ChatDBWatcherTest, ChecksAskedForDuringAHandlerCallRunOnceAfterIt) {
  // Rows of a second chat that the provider adds while the first batch is
  // still being handled; the look-back window finds them.
  const auto other = db.writer->ensureChat("me@example.com");
  rows(1, 3);
  rows(4, 6, other.rowID);
  std::vector<int64_t> provided = {db.chat.rowID};
  std::mutex providerMutex;
  std::atomic<int> providerCalls{0};
  auto w = watcher(0, [&] {
    ++providerCalls;
    std::lock_guard lock(providerMutex);
    return provided;
  });
  batches.close();
  w->start();
  ASSERT_TRUE(batches.waitForBatches(1));
  {
    std::lock_guard lock(providerMutex);
    provided = {db.chat.rowID, other.rowID};
  }
  const int before = w->checksCoalesced();
  for (int tick = 1; tick <= 3; ++tick) {
    clock.advance(ChatDBWatcher::kDefaultPollInterval);
    ASSERT_TRUE(eventually([&] { return w->checksCoalesced() >= before + tick; }));
  }
  EXPECT_EQ(providerCalls, 1) << "coalesced checks run nothing";
  EXPECT_EQ(w->checksRun(), 1);
  batches.open();
  ASSERT_TRUE(batches.waitForRows(6));
  EXPECT_GE(providerCalls, 2);
  const auto all = batches.batches();
  ASSERT_EQ(all.size(), 2u) << "the three requests became one check";
  EXPECT_EQ(batches.rowIDs(), range(1, 6));
  EXPECT_EQ(w->watchedChatIDs(), (std::vector<int64_t>{db.chat.rowID, other.rowID}));
}

TEST_F(ChatDBWatcherTest, FileEventsAreFollowedByASettlingCheck) {
  // A row that the check its file events start does not read (here: that
  // check fails, as the chats cannot be had for a moment; the row's chat is
  // watched from then on) is read by a settling check, without a poll: the
  // clock does not move.
  const auto other = db.writer->ensureChat("me@example.com");
  std::mutex mutex;
  int calls = 0;
  std::optional<int> writtenAt;  // calls made before the write
  auto w = watcher(0, [&] {
    std::lock_guard lock(mutex);
    ++calls;
    if (!writtenAt)
      return std::vector<int64_t>{db.chat.rowID};
    if (calls == *writtenAt + 1)
      throw std::runtime_error("chats unavailable for a moment");
    return std::vector<int64_t>{db.chat.rowID, other.rowID};
  });
  const auto provided = [&] {
    std::lock_guard lock(mutex);
    return calls;
  };
  w->start();
  ASSERT_TRUE(eventually([&] { return provided() >= 1; }));
  {
    std::lock_guard lock(mutex);
    writtenAt = calls;
  }
  db.writer->append(other, textMessage("late"));
  ASSERT_TRUE(eventually([&] { return !batches.rowIDs().empty(); }));
  EXPECT_GE(provided(), *writtenAt + 2) << "read by a second check after the write";
  EXPECT_EQ(batches.texts(), std::vector<std::string>{"late"});
}

TEST_F(ChatDBWatcherTest, ArmingTheWatchesIsFollowedBySettlingChecks) {
  // A row written before the watches were armed makes no file event after
  // them; a commit still on its way then would be missed by the first check
  // and left for the poll. Here the row is missed by the first check because
  // that check fails (the chats cannot be had for a moment); the clock never
  // moves.
  const auto other = db.writer->ensureChat("me@example.com");
  db.writer->append(other, textMessage("written before the start"));
  std::atomic<int> calls{0};
  auto w = watcher(0, [&]() -> std::vector<int64_t> {
    if (++calls == 1)
      throw std::runtime_error("chats unavailable for a moment");
    return {db.chat.rowID, other.rowID};
  });
  w->start();
  ASSERT_TRUE(batches.waitForRows(1)) << "read by a settling check, without a poll";
  EXPECT_EQ(batches.texts(), std::vector<std::string>{"written before the start"});
}

TEST_F(ChatDBWatcherTest, FileEventsWithoutACommitReadNoMessages) {
  // A writer that opens the log and closes it again, or writes pages of a
  // commit that is not visible yet, makes file events but no new rows: the
  // checks they start find the database unchanged and read nothing. The
  // clock never moves, so no poll runs.
  rows(1, 1);
  auto w = watcher(1);
  w->start();
  // The poll's first check and the first settling check after arming (no
  // batch is handed on, so neither waits for the other).
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 2; }));
  const std::string wal = db.path.string() + "-wal";
  ASSERT_TRUE(std::filesystem::exists(wal));
  const int readBefore = w->checksRead();
  const int runBefore = w->checksRun();
  for (int i = 0; i < 3; ++i) {
    const int fd = ::open(wal.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);  // a close after writing (IN_CLOSE_WRITE) starts a check
  }
  ASSERT_TRUE(eventually([&] { return w->checksRun() > runBefore; }));
  EXPECT_EQ(w->checksRead(), readBefore) << "nothing changed: no messages read";
  // A commit changes the database: the next check reads it.
  db.writer->append(db.chat, textMessage("after the closes"));
  ASSERT_TRUE(batches.waitForRows(1));
  EXPECT_GT(w->checksRead(), readBefore);
  EXPECT_EQ(batches.texts(), std::vector<std::string>{"after the closes"});
}

TEST(ChatDBWatcherCommitSightings, TellWhenEveryWriteSeenShows) {
  using Stamp = ChatDB::ChangeStamp;
  // One step: file events with writes before the look (or none), then a
  // look at the stamp, whether every write seen shows in it, and whether a
  // commit has shown since the last writes (while none has, the settling
  // checks go on past their steps).
  struct SightingStep {
    bool wrote;
    std::optional<Stamp> stamp;
    bool allSeen;
    bool shown;
  };
  struct SightingCase {
    const char* name;
    std::vector<SightingStep> steps;
  };
  const Stamp first{1, 5};
  const Stamp committed{1, 6};
  const Stamp later{1, 7};
  const Stamp reopened{2, 6};
  const SightingCase cases[] = {
      {"the first look knows nothing before it", {{false, committed, false, false}}},
      {"a commit that shows after the last write",
       {{true, first, false, false}, {false, committed, true, true}}},
      {"writes between the looks: the commit may be an earlier one",
       {{false, first, false, false},
        {true, committed, false, true},
        {false, committed, false, true}}},
      {"the next commit after writes seen again",
       {{false, first, false, false}, {true, committed, false, true}, {false, later, true, true}}},
      {"nothing committed since the last look",
       {{true, first, false, false}, {false, first, false, false}, {false, first, false, false}}},
      {"writes after a commit that showed wait for one of their own",
       {{true, first, false, false},
        {false, committed, true, true},
        {true, committed, false, false}}},
      {"a stamp of another connection is no commit",
       {{false, first, false, false}, {false, reopened, false, false}}},
      {"a stamp that could not be read",
       {{false, first, false, false},
        {false, std::nullopt, false, false},
        {false, committed, false, false}}},
  };
  for (const SightingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChatDBWatcher::CommitSightings sightings;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      if (c.steps[i].wrote)
        sightings.writesSeen();
      EXPECT_EQ(sightings.look(c.steps[i].stamp), c.steps[i].allSeen) << "step " << i;
      EXPECT_EQ(sightings.shownSinceWrites(), c.steps[i].shown) << "step " << i;
    }
  }
}

TEST_F(ChatDBWatcherTest, AWrittenRowCostsOneChatQueryAndOneRead) {
  // The checks its file events and the settling steps start look at the
  // change stamp only; the one that sees the commit asks for the chats and
  // reads. The clock never moves, so no poll runs.
  std::atomic<int> provided{0};
  auto w = watcher(0, [&] {
    ++provided;
    return std::vector<int64_t>{db.chat.rowID};
  });
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1 && !w->settling(); }));
  auto other = MessagesDatabase::open(db.path);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int runBefore = w->checksRun();
    const int readBefore = w->checksRead();
    const int providedBefore = provided;
    other->append(db.chat, textMessage("row " + std::to_string(i)));
    ASSERT_TRUE(batches.waitForRows(static_cast<std::size_t>(i) + 1));
    ASSERT_TRUE(eventually([&] { return !w->settling(); }));
    EXPECT_GE(w->checksRun(), runBefore + 1);
    EXPECT_EQ(w->checksRead(), readBefore + 1);
    EXPECT_EQ(provided, providedBefore + 1);
  }
  EXPECT_EQ(batches.texts(), (std::vector<std::string>{"row 0", "row 1", "row 2"}));
}

TEST_F(ChatDBWatcherTest, RowsCommittedOneAfterAnotherAreAllReadWithoutAPoll) {
  // Two writers commit one row at a time, back to back: the settling steps
  // may end at a check that read a commit only when nothing written after
  // it is still on its way. Every row is handed on, once, without a poll.
  auto w = watcher(0);
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1; }));
  constexpr int kRowsPerWriter = 15;
  const auto write = [&](const std::string& who) {
    auto writer = MessagesDatabase::open(db.path);
    for (int i = 0; i < kRowsPerWriter; ++i)
      writer->append(db.chat, textMessage(who + " " + std::to_string(i)));
  };
  std::thread first(write, "first");
  std::thread second(write, "second");
  first.join();
  second.join();
  ASSERT_TRUE(batches.waitForRows(2 * kRowsPerWriter));
  EXPECT_EQ(batches.rowIDs(), range(1, 2 * kRowsPerWriter));
}

TEST_F(ChatDBWatcherTest, AWritersCloseIsLookedAtWithoutSettlingChecks) {
  rows(1, 1);
  auto w = watcher(1);
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1 && !w->settling(); }));
  const std::string wal = db.path.string() + "-wal";
  const int runBefore = w->checksRun();
  const int readBefore = w->checksRead();
  const int fd = ::open(wal.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);  // a close after writing, with nothing written
  ASSERT_TRUE(eventually([&] { return w->checksRun() > runBefore; })) << "looked at at once";
  EXPECT_FALSE(w->settling()) << "nothing written is on its way";
  EXPECT_EQ(w->checksRead(), readBefore);
}

TEST_F(ChatDBWatcherTest, ChatsAddedWithoutAWriteAreTakenByTheNextPoll) {
  const auto other = db.writer->ensureChat("me@example.com");
  rows(1, 2);
  rows(3, 4, other.rowID);
  std::atomic<bool> both{false};
  std::atomic<int> provided{0};
  auto w = watcher(0, [&] {
    ++provided;
    return both ? std::vector<int64_t>{db.chat.rowID, other.rowID}
                : std::vector<int64_t>{db.chat.rowID};
  });
  w->start();
  ASSERT_TRUE(batches.waitForRows(2));
  ASSERT_TRUE(eventually([&] { return !w->settling(); }));
  both = true;
  // File events without a commit: the check they start asks for no chats.
  const int runBefore = w->checksRun();
  const int providedBefore = provided;
  const int fd = ::open((db.path.string() + "-wal").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_TRUE(eventually([&] { return w->checksRun() > runBefore; }));
  EXPECT_EQ(provided, providedBefore);
  EXPECT_EQ(batches.rowIDs(), range(1, 2));
  // The poll asks, and reads the rows of the chat that came.
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(batches.waitForRows(4));
  EXPECT_EQ(batches.rowIDs(), range(1, 4));
  EXPECT_EQ(w->watchedChatIDs(), (std::vector<int64_t>{db.chat.rowID, other.rowID}));
}

TEST_F(ChatDBWatcherTest, APollReadsWhenSomethingChangedAndNowAndThen) {
  rows(1, 3);
  auto w = watcher(3);
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1 && !w->settling(); }));
  const int readBefore = w->checksRead();
  // Nothing changed: only every kPollsBetweenReads-th poll reads. (A check
  // counts as run when it starts; the next one starts after it ended.)
  for (int poll = 1; poll < ChatDBWatcher::kPollsBetweenReads; ++poll) {
    SCOPED_TRACE(poll);
    const int runBefore = w->checksRun();
    clock.advance(ChatDBWatcher::kDefaultPollInterval);
    ASSERT_TRUE(eventually([&] { return w->checksRun() > runBefore; }));
    EXPECT_EQ(w->checksRead(), readBefore);
  }
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  EXPECT_TRUE(eventually([&] { return w->checksRead() == readBefore + 1; }));
  // A commit is read at once (its file events start the check).
  const int readAfter = w->checksRead();
  rows(4, 4);
  ASSERT_TRUE(batches.waitForRows(1));
  EXPECT_GT(w->checksRead(), readAfter);
  EXPECT_EQ(batches.rowIDs(), range(4, 4));
}

TEST_F(ChatDBWatcherTest, AnAsynchronousHandlerHoldsTheNextCheckUntilItIsDone) {
  rows(1, 2);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<int64_t>> handed;
  std::function<void()> pendingDone;
  std::thread::id handlerThread;
  auto w = std::make_unique<ChatDBWatcher>(
      std::make_shared<ChatDB>(db.path), std::vector<int64_t>{db.chat.rowID}, 0, nullptr,
      [&](std::vector<ChatMessage> batch, std::function<void()> done) {
        std::lock_guard lock(mutex);
        std::vector<int64_t> ids;
        for (const ChatMessage& m : batch)
          ids.push_back(m.rowID);
        handed.push_back(ids);
        handlerThread = std::this_thread::get_id();
        pendingDone = std::move(done);
        changed.notify_all();
      },
      clock);
  const auto batchesHanded = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, [&] { return handed.size() >= count; });
  };
  w->start();
  ASSERT_TRUE(batchesHanded(1));
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  // Rows and polls while the batch is not done: the checks are folded into
  // one that runs when it is.
  rows(3, 3);
  const int coalesced = w->checksCoalesced();
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return w->checksCoalesced() > coalesced; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(handed.size(), 1u);
  }
  std::function<void()> done;
  {
    std::lock_guard lock(mutex);
    done = std::move(pendingDone);
  }
  done();
  done();  // a second call changes nothing
  ASSERT_TRUE(batchesHanded(2));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(handed, (std::vector<std::vector<int64_t>>{{1, 2}, {3}}));
    done = std::move(pendingDone);
  }
  // Destruction waits for the call in flight.
  std::thread finish([&] { done(); });
  w.reset();
  finish.join();
}

TEST_F(ChatDBWatcherTest, AFailedCheckKeepsItsPlaceAndTheNextOneReads) {
  rows(1, 2);
  bool failProvider = true;
  std::mutex mutex;
  auto w = watcher(0, [&]() -> std::vector<int64_t> {
    std::lock_guard lock(mutex);
    if (failProvider)
      throw std::runtime_error("chat list unavailable");
    return {};  // empty: the chats the watcher has stay
  });
  w->start();
  ASSERT_TRUE(eventually([&] { return w->lastError().has_value(); }));
  EXPECT_EQ(w->lastError(), "chat list unavailable");
  EXPECT_EQ(w->cursor(), 0);
  EXPECT_TRUE(batches.rowIDs().empty());

  db.sql("ALTER TABLE chat_message_join RENAME TO moved");
  {
    std::lock_guard lock(mutex);
    failProvider = false;
  }
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] {
    const auto error = w->lastError();
    return error && error->find("chat_message_join") != std::string::npos;
  }));
  EXPECT_EQ(w->cursor(), 0);

  db.sql("ALTER TABLE moved RENAME TO chat_message_join");
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(batches.waitForRows(2));
  EXPECT_EQ(batches.rowIDs(), range(1, 2));
  EXPECT_TRUE(eventually([&] { return !w->lastError().has_value(); }));
  EXPECT_EQ(w->watchedChatIDs(), std::vector<int64_t>{db.chat.rowID});
}

TEST_F(ChatDBWatcherTest, AWatcherWithoutChatsWaitsForTheProvider) {
  rows(1, 2);
  std::atomic<bool> known{false};
  auto w = watcher(0,
                   [&]() -> std::vector<int64_t> {
                     if (known)
                       return {db.chat.rowID};
                     return {};
                   },
                   {-1});
  w->start();
  ASSERT_TRUE(eventually([&] { return w->checksRun() >= 1; }));
  EXPECT_TRUE(batches.rowIDs().empty());
  known = true;
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(batches.waitForRows(2));
}

TEST_F(ChatDBWatcherTest, StopRightAfterStartAndDestructionAreSafe) {
  for (int i = 0; i < 20; ++i) {
    auto w = watcher(0);
    w->start();
    w->stop();
    EXPECT_TRUE(w->watchedPaths().empty());
    w->stop();
  }
  auto unstarted = watcher(0);
  unstarted->stop();
  unstarted->start();  // a stopped watcher stays stopped
  EXPECT_EQ(unstarted->checksRun(), 0);
}

TEST_F(ChatDBWatcherTest, DestroyingAWatcherWaitsForItsHandler) {
  rows(1, 3);
  batches.close();
  {
    auto w = watcher(0);
    w->start();
    ASSERT_TRUE(batches.waitForBatches(1));
    std::thread release([&] { batches.open(); });
    w.reset();  // waits for the handler in flight
    release.join();
  }
  EXPECT_EQ(batches.rowIDs(), range(1, 3));
}

TEST_F(ChatDBWatcherTest, RowsWhoseAttachmentsCannotBeReadWaitForACheckThatCanReadThem) {
  db.add("before");
  NewMessage picture;
  picture.attachments.push_back({.source = db.file("IMG_0001.heic"),
                                 .mimeType = "image/heic",
                                 .uti = "public.heic",
                                 .transferName = "IMG_0001.heic",
                                 .isSticker = false});
  const WrittenMessage written = db.add(picture);
  db.add("after");
  ScopedLogCapture logs;
  db.sql("ALTER TABLE attachment RENAME TO attachment_away");

  auto w = watcher(0);
  w->start();
  ASSERT_TRUE(batches.waitForRows(1));
  // More checks (the poll, and those of the file events) keep them back too.
  const int checks = w->checksRead();
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return w->checksRead() > checks; }, kPatience));
  EXPECT_EQ(batches.texts(), std::vector<std::string>{"before"})
      << "the picture and what came after it wait";
  EXPECT_TRUE(w->lastError());
  int logged = 0;
  for (const std::string& line : logs.lines())
    logged += line.find("read Messages attachments failed") != std::string::npos ? 1 : 0;
  EXPECT_EQ(logged, 1) << "said once, while it lasts";

  db.sql("ALTER TABLE attachment_away RENAME TO attachment");
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(batches.waitForRows(3));
  const auto all = batches.batches();
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all[1].size(), 2u);
  EXPECT_EQ(all[1][0].rowID, written.rowID);
  EXPECT_EQ(all[1][0].imagePaths, written.attachmentPaths) << "with its picture, once";
  EXPECT_EQ(all[1][1].text, "after");
  EXPECT_FALSE(w->lastError());
}

TEST_F(ChatDBWatcherTest, RowsWhoseAttachmentsStayUnreadableGoOnWithoutThemAfterAMinute) {
  // Rows that say they have attachments, while the attachment table is
  // renamed (the attachment rows themselves are never reached).
  const auto rowWithAttachments = [&](int64_t id) {
    Database raw(db.path);
    raw.write([&](Connection& c) {
      c.execute(
          "INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id, "
          "cache_has_attachments) VALUES (?, ?, '', 1, 1, 1, 1)",
          {id, "G" + std::to_string(id)});
      c.execute("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)",
                {db.chat.rowID, id});
    });
  };
  ScopedLogCapture logs;
  db.sql("ALTER TABLE message_attachment_join RENAME TO message_attachment_join_away");
  rows(1, 1);
  rowWithAttachments(2);
  rows(3, 3);
  std::mutex toldMutex;
  std::vector<std::optional<std::string>> told;
  auto w = watcher(0);
  w->observeAttachments([&](const std::optional<std::string>& failure) {
    std::lock_guard lock(toldMutex);
    told.push_back(failure);
  });
  const auto toldSoFar = [&] {
    std::lock_guard lock(toldMutex);
    return told;
  };
  w->start();
  ASSERT_TRUE(batches.waitForRows(1));
  ASSERT_TRUE(eventually([&] { return w->attachmentsFailure().has_value(); }));
  const std::string failure = *w->attachmentsFailure();
  EXPECT_NE(failure.find("message_attachment_join"), std::string::npos) << failure;

  // Kept back for a minute on the clock, from the first check that could
  // not read them.
  clock.advance(ChatDBWatcher::kAttachmentsHoldLimit - 1);
  ASSERT_TRUE(eventually([&] { return w->lastCheck() == clock.now(); }));
  EXPECT_EQ(batches.rowIDs(), range(1, 1));
  clock.advance(1);
  ASSERT_TRUE(batches.waitForRows(3));
  auto all = batches.batches();
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all[1].size(), 2u);
  EXPECT_EQ(all[1][0].rowID, 2);
  EXPECT_EQ(all[1][0].attachmentsUnreadable, failure);
  EXPECT_TRUE(all[1][0].imagePaths.empty() && !all[1][0].audioPath);
  EXPECT_EQ(all[1][1].attachmentsUnreadable, std::nullopt) << "a row without attachments";

  // While it lasts, rows with attachments go on at once (no poll).
  rowWithAttachments(4);
  ASSERT_TRUE(batches.waitForRows(4));
  EXPECT_EQ(batches.batches().back().at(0).attachmentsUnreadable, failure);
  EXPECT_EQ(w->attachmentsFailure(), failure);

  // The table is back: the next poll looks, though no row needs it.
  db.sql("ALTER TABLE message_attachment_join_away RENAME TO message_attachment_join");
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return !w->attachmentsFailure().has_value(); }));
  ASSERT_TRUE(eventually([&] { return toldSoFar().size() == 2; }));
  EXPECT_EQ(toldSoFar(), (std::vector<std::optional<std::string>>{failure, std::nullopt}));
  int failed = 0;
  int readAgain = 0;
  for (const std::string& line : logs.lines()) {
    failed += line.find("read Messages attachments failed") != std::string::npos ? 1 : 0;
    readAgain += line.find("Messages attachments can be read again") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(failed, 1) << "said once, while it lasts";
  EXPECT_EQ(readAgain, 1);

  // A failure that starts again is held for a minute again.
  db.sql("ALTER TABLE message_attachment_join RENAME TO message_attachment_join_away");
  rowWithAttachments(5);
  ASSERT_TRUE(eventually([&] { return w->attachmentsFailure().has_value(); }));
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return w->lastCheck() == clock.now(); }));
  EXPECT_EQ(batches.rowIDs(), range(1, 4));
}

TEST(WatcherStartCursor, StartsAfterTheLastProcessedRowElseAtTheNewestRow) {
  ChatDBFixture db;
  db.add("a");
  const auto newest = db.add("b");
  ChatDB chat(db.path);
  auto store = AppStore::inMemory();
  EXPECT_EQ(watcherStartCursor(*store, chat), newest.rowID) << "nothing processed yet";
  store->recordProcessed(1, "G1", Date(), std::nullopt, "own", std::nullopt, false);
  EXPECT_EQ(watcherStartCursor(*store, chat), 1);

  ScopedLogCapture logs;
  store->database().write([](Connection& c) { c.execute("DROP TABLE processed_messages"); });
  EXPECT_EQ(watcherStartCursor(*store, chat), newest.rowID);
  std::filesystem::remove(db.path);
  std::filesystem::remove(db.path.string() + "-wal");
  std::filesystem::remove(db.path.string() + "-shm");
  EXPECT_EQ(watcherStartCursor(*store, chat), std::nullopt)
      << "no starting row: not from row 0, which would replay the whole history";
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines)
    EXPECT_NE(line.find("read Messages row cursor failed: "), std::string::npos) << line;
}

}  // namespace
}  // namespace pavisk
