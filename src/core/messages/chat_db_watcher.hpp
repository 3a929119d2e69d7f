#pragma once

// Notices new message rows of the watched chats and hands them, in batches,
// oldest first and none twice, to a handler.
//
// Two triggers run the same check: inotify on the database file and its
// write-ahead log ("-wal"), and a poll every `pollInterval` seconds on the
// injected clock. A check reads the rows after the cursor less a look-back
// window of 200 row ids (so a row of a chat that joined the watched list late
// is still found), drops the rows already handed on, advances the cursor and
// gives the rest to the handler. All state lives on the watcher's own thread
// ("ChatDBWatcher"); one check, including the handler call it starts, runs at
// a time, and checks asked for meanwhile are coalesced into one that runs
// when the handler returns; a check whose window was full runs again then
// too, so a backlog is read without waiting for the next trigger. A plain
// handler runs on a thread of its own, so file events keep being taken while
// it works; an asynchronous one (AsyncHandler) is called on the watcher's
// thread, hands the batch on and returns, and says when it is done.
//
// When either file is deleted, renamed or replaced, the watches are armed
// again 0.5 s later (on the clock); a file that appears in the folder is
// watched at once, and the folder's own events count for both files. A check
// started by file events is followed by settling checks 1 ms to 0.2 s after
// the last events, closer together at first, for a commit that was not yet
// visible when its events arrived: a writer's commit becomes visible only
// once its log is synced, a few milliseconds after its last write, and that
// makes no file event. The settling delays are elapsed time (the monotonic
// clock), not the injected one, since they wait for another process to
// publish its commit. A writer's close of either file counts as an event
// too (a writer that closes after its commit needs no settling check).
// Arming the watches is followed by the same settling checks, for a commit
// whose writes came before. A check started by events or a settling step
// reads no messages when the database's change stamp and the chats are those
// of the last full check; the poll and the check after a handler call always
// read. A check reads only the new rows in full: the rows of its window that
// were handed on before are counted, not decoded. The
// watcher persists nothing: the caller gives the cursor to start from (see
// watcherStartCursor()).

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/messages/chat_db.hpp"
#include "support/clock.hpp"

namespace pavisk {

class AppStore;

class ChatDBWatcher {
 public:
  using Handler = std::function<void(std::vector<ChatMessage> batch)>;
  // A handler that returns at once and calls `done` (on any thread, once)
  // when the batch is handled: it is called on the watcher's thread, so the
  // batch goes to its receiver without waking a thread in between.
  using AsyncHandler =
      std::function<void(std::vector<ChatMessage> batch, std::function<void()> done)>;
  // The current list of chats to watch; may throw.
  using ChatIDProvider = std::function<std::vector<int64_t>()>;

  static constexpr int64_t kLookback = 200;
  static constexpr int kBatchLimit = 500;
  static constexpr double kRearmDelay = 0.5;
  static constexpr double kDefaultPollInterval = 2;
  // After file events, the settling checks run this long after the last of
  // them, in elapsed time (see readEvents()); the last one at kSettleDelay.
  // A commit mostly shows within a few ms (its log synced), on a busy disk
  // within some tens: a check each ms for 20 ms, fewer later. A settling
  // check that finds the database unchanged since the last full check
  // (ChatDB::changeStamp()) and the same chats reads no messages.
  static constexpr std::array<std::chrono::milliseconds, 29> kSettleSteps = {
      std::chrono::milliseconds{1},   std::chrono::milliseconds{2},   std::chrono::milliseconds{3},
      std::chrono::milliseconds{4},   std::chrono::milliseconds{5},   std::chrono::milliseconds{6},
      std::chrono::milliseconds{7},   std::chrono::milliseconds{8},   std::chrono::milliseconds{9},
      std::chrono::milliseconds{10},  std::chrono::milliseconds{11},  std::chrono::milliseconds{12},
      std::chrono::milliseconds{13},  std::chrono::milliseconds{14},  std::chrono::milliseconds{15},
      std::chrono::milliseconds{16},  std::chrono::milliseconds{17},  std::chrono::milliseconds{18},
      std::chrono::milliseconds{19},  std::chrono::milliseconds{20},  std::chrono::milliseconds{25},
      std::chrono::milliseconds{30},  std::chrono::milliseconds{40},  std::chrono::milliseconds{50},
      std::chrono::milliseconds{60},  std::chrono::milliseconds{80},  std::chrono::milliseconds{100},
      std::chrono::milliseconds{150}, std::chrono::milliseconds{200}};
  static constexpr std::chrono::milliseconds kSettleDelay = kSettleSteps.back();

  // Seeds the rows already handed on with the 200 row ids up to and including
  // `cursor`. Starts nothing. `clock` must outlive the watcher.
  ChatDBWatcher(std::shared_ptr<ChatDB> db, std::vector<int64_t> chatIDs, int64_t cursor,
                ChatIDProvider chatIDProvider, Handler handler,
                Clock& clock = SystemClock::shared());
  ChatDBWatcher(std::shared_ptr<ChatDB> db, std::vector<int64_t> chatIDs, int64_t cursor,
                ChatIDProvider chatIDProvider, AsyncHandler handler,
                Clock& clock = SystemClock::shared());
  // Stops, then waits for a handler call in flight. Must not run on the
  // handler's thread.
  ~ChatDBWatcher();
  ChatDBWatcher(const ChatDBWatcher&) = delete;
  ChatDBWatcher& operator=(const ChatDBWatcher&) = delete;

  // Arms the file watches and the poll (whose first check runs at once) and
  // returns. A second call does nothing.
  void start(double pollInterval = kDefaultPollInterval);
  // Removes the watches and the poll and returns when no check runs any more.
  // A handler call in flight is not waited for; no check runs after it. The
  // reader's connection to the database is let go (ChatDB::release()).
  void stop();

  std::vector<int64_t> watchedChatIDs() const;
  // The description of the last check's failure; cleared by the next
  // successful query.
  std::optional<std::string> lastError() const;
  // When the last check that was not coalesced began.
  std::optional<Date> lastCheck() const;
  // The largest row id handed on (or the starting cursor).
  int64_t cursor() const;
  // The paths watched by inotify right now, for status and tests.
  std::vector<std::string> watchedPaths() const;
  // Checks that ran, and checks asked for while one was in progress (folded
  // into the one that follows it).
  int checksRun() const { return checksRun_; }
  int checksCoalesced() const { return checksCoalesced_; }
  // Checks that read the messages (the others found nothing changed).
  int checksRead() const { return checksRead_; }

 private:
  ChatDBWatcher(std::shared_ptr<ChatDB> db, std::vector<int64_t> chatIDs, int64_t cursor,
                ChatIDProvider chatIDProvider, Handler handler, AsyncHandler asyncHandler,
                Clock& clock);

  struct Watch {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
  };

  void post(std::function<void()> work);
  void runLoop();
  void runTimer(std::stop_token stop);
  void schedule(Date deadline, std::function<void()> work);
  void readEvents();
  // When the next settling check is due, if one is.
  std::optional<std::chrono::steady_clock::time_point> settleAt() const;
  // Runs the settling check that is due, and sets up the next one.
  void settle();
  void watchFiles();
  void unwatchFiles();
  // A check started by file events or a settling step may stop when the
  // database did not change since the last full check (`quick`); the poll
  // and the check after a handler call always read.
  void check(bool quick = false);
  void handOn(std::vector<ChatMessage> batch);
  void handlerFinished();
  void runHandler(std::stop_token stop);

  const std::shared_ptr<ChatDB> db_;
  const ChatIDProvider chatIDProvider_;
  const Handler handler_;
  const AsyncHandler asyncHandler_;
  Clock& clock_;
  const std::string databasePath_;
  const std::string logPath_;

  // Owned by the loop thread, except where noted.
  std::set<int64_t> seen_;
  bool checking_ = false;
  bool pending_ = false;
  std::map<int, Watch> watches_;  // inotify watch descriptor -> file
  int directoryWatch_ = -1;
  // While settling checks are due: the time of the last file events, and
  // the step of kSettleSteps that comes next.
  std::optional<std::chrono::steady_clock::time_point> settleFrom_;
  std::size_t settleStep_ = 0;
  // What the last full check that succeeded saw: the database's change
  // stamp, taken before it read, and the chats it read.
  std::optional<ChatDB::ChangeStamp> readStamp_;
  std::vector<int64_t> readChats_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;

  // Shared with readers on other threads.
  mutable std::mutex stateMutex_;
  std::vector<int64_t> chatIDs_;
  int64_t cursor_ = 0;
  std::optional<std::string> lastError_;
  std::optional<Date> lastCheck_;
  std::vector<std::string> watchedPaths_;
  std::atomic<int> checksRun_{0};
  std::atomic<int> checksCoalesced_{0};
  std::atomic<int> checksRead_{0};

  // The loop thread's work queue.
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;
  bool loopExit_ = false;

  // The timer thread: the poll and scheduled re-arms, on the clock.
  std::mutex timerMutex_;
  std::condition_variable_any timerChanged_;
  std::multimap<Date, std::function<void()>> timers_;
  std::stop_source timerInterrupt_;
  double pollInterval_ = kDefaultPollInterval;

  // The handler thread: at most one batch in flight.
  std::mutex handlerMutex_;
  std::condition_variable_any handlerWake_;
  std::optional<std::vector<ChatMessage>> handlerBatch_;
  // An asynchronous handler's call in flight, until its `done`.
  bool asyncInFlight_ = false;

  std::mutex lifecycleMutex_;
  bool started_ = false;
  bool stopped_ = false;
  std::thread loop_;
  std::jthread timer_;
  std::jthread handlerThread_;
};

// Where a new watcher starts: the largest row id recorded as processed in the
// app database; when there is none or it cannot be read, the newest row of
// chat.db (only messages from now on are handled). Absent when that cannot be
// read either: the caller tries again later rather than start from row 0 and
// take the whole history for new messages. Failures are logged as "read
// Messages row cursor".
std::optional<int64_t> watcherStartCursor(AppStore& store, ChatDB& db);

}  // namespace pavisk
