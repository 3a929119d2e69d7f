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
// thread and says when it is done: it may hand the batch on and return, or
// handle it there (no thread is woken on the batch's way; events wait for
// it).
//
// When either file is deleted, renamed or replaced, the watches are armed
// again 0.5 s later (on the clock); a file that appears in the folder is
// watched at once, and the folder's own events count for both files. File
// events are followed by checks 0.1 ms to 0.2 s after the last of them,
// closer together at first (the settling checks): a writer's commit becomes
// visible only once its log is synced, some time after its last write, and
// that makes no file event. Events after a quiet spell start a check at
// once (a writer's close after its commit); those of a writer's burst of
// writes do not each start one: while a check is due within 0.25 ms the
// loop reads them when it is due, and a check that finds the writer still
// writing is put off (at most 1 ms since the last one). The settling delays
// are elapsed time (the monotonic clock), not the injected one, since they
// wait for another process to publish its commit. The settling checks end
// early at the check that reads a commit which showed after the last write
// was seen (CommitSightings): nothing written is on its way then. A
// writer's close of either file starts a check at once too, but no settling
// checks: it wrote nothing. Arming the watches is followed by the same
// settling checks, for a commit whose writes came before. A check
// started by events or a settling step that finds the database's change
// stamp as the last full check left it ends there, before the chats are
// asked for: a look at the stamp is all such a check costs. The poll (and
// the check after a handler call into which a poll was folded) asks for the
// chats too, and reads the messages when the stamp or the chats moved, and every
// kPollsBetweenReads-th time in any case; so chats that change without a
// commit are taken by the next poll. A check reads only the new rows in
// full: the rows of its window that were handed on before are counted, not
// decoded. When the attachments of new rows cannot be read, the rows from
// the first one with attachments on are kept back and read again by the
// next check (the poll at the latest): handed on without them, a voice note
// or a picture would be taken for its text. A failure that lasts
// kAttachmentsHoldLimit would stop the chat: the rows then go on without
// their attachments, marked (ChatMessage::attachmentsUnreadable), and while
// it lasts the poll looks whether they can be read again
// (attachmentsFailure()). The watcher persists nothing:
// the caller gives the cursor to start from (see watcherStartCursor()).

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
  // A handler that calls `done` (on any thread, once; also before it
  // returns) when the batch is handled: it is called on the watcher's
  // thread, so the batch goes to its receiver, or is handled, without waking
  // a thread in between.
  using AsyncHandler =
      std::function<void(std::vector<ChatMessage> batch, std::function<void()> done)>;
  // The current list of chats to watch; may throw.
  using ChatIDProvider = std::function<std::vector<int64_t>()>;
  // Told (on the watcher's thread) when the attachments of new messages
  // cannot be read any more (why) or can be again (none).
  using AttachmentsObserver = std::function<void(const std::optional<std::string>& failure)>;

  static constexpr int64_t kLookback = 200;
  static constexpr int kBatchLimit = 500;
  static constexpr double kRearmDelay = 0.5;
  static constexpr double kDefaultPollInterval = 2;
  // After file events, the settling checks run this long after the last of
  // them, in elapsed time (see readEvents()); the last one at kSettleDelay.
  // A commit shows once its log is synced, mostly within a few ms, on a busy
  // disk within some tens: a check every 0.15 to 0.2 ms for 2 ms, fewer
  // later. A settling check that finds the database unchanged since the last
  // full check (ChatDB::changeStamp()) reads nothing more.
  static constexpr std::array<std::chrono::microseconds, 36> kSettleSteps = {
      std::chrono::microseconds{100},    std::chrono::microseconds{250},
      std::chrono::microseconds{400},    std::chrono::microseconds{550},
      std::chrono::microseconds{700},    std::chrono::microseconds{850},
      std::chrono::microseconds{1000},   std::chrono::microseconds{1200},
      std::chrono::microseconds{1400},   std::chrono::microseconds{1600},
      std::chrono::microseconds{1800},   std::chrono::microseconds{2000},
      std::chrono::microseconds{2500},   std::chrono::microseconds{3000},
      std::chrono::microseconds{3500},   std::chrono::microseconds{4000},
      std::chrono::microseconds{5000},   std::chrono::microseconds{6000},
      std::chrono::microseconds{7000},   std::chrono::microseconds{8000},
      std::chrono::microseconds{9000},   std::chrono::microseconds{10000},
      std::chrono::microseconds{12000},  std::chrono::microseconds{14000},
      std::chrono::microseconds{16000},  std::chrono::microseconds{18000},
      std::chrono::microseconds{20000},  std::chrono::microseconds{25000},
      std::chrono::microseconds{30000},  std::chrono::microseconds{40000},
      std::chrono::microseconds{50000},  std::chrono::microseconds{60000},
      std::chrono::microseconds{80000},  std::chrono::microseconds{100000},
      std::chrono::microseconds{150000}, std::chrono::microseconds{200000}};
  static constexpr std::chrono::microseconds kSettleDelay = kSettleSteps.back();
  // A writer syncs its log before its commit shows, and on a busy disk that
  // sync can take longer than the steps: while no commit has shown since
  // file events that wrote, the checks go on every kSettleDelay, for up to
  // this long after those events.
  static constexpr std::chrono::seconds kUnshownWritesPatience{10};
  // While a settling check is due within this, the loop does not wait for
  // file events: those of a writer's burst of writes are read when the check
  // is due (one wake-up, not one per write), and a check whose events show
  // the writer still writing is put off, though never by more than
  // kBusyWriterCheck since the last one. Events that wake the loop start a
  // check at once when none ran for kEventPause.
  static constexpr std::chrono::microseconds kEventPause{250};
  static constexpr std::chrono::microseconds kBusyWriterCheck{1000};
  // How long, on the clock, messages whose attachments cannot be read are
  // kept back for the next checks; then they are handed on without them.
  static constexpr double kAttachmentsHoldLimit = 60;
  // A poll (also one folded into the check after a batch) that finds the
  // database and the chats as the last full check left them reads nothing,
  // except every this many times in a row (30 s at the default interval).
  static constexpr int kPollsBetweenReads = 15;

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
  // A handler call in flight is not waited for, unless it runs on the
  // watcher's thread; no check runs after it. The reader's connection to the
  // database is let go (ChatDB::release()).
  void stop();

  std::vector<int64_t> watchedChatIDs() const;
  // The description of the last check's failure (also of an attachment
  // query that kept rows back); cleared by the next successful query.
  std::optional<std::string> lastError() const;
  // Why the attachments of new messages cannot be read, from the first
  // check that found so until one reads them (or, every poll meanwhile,
  // finds that they could be read).
  std::optional<std::string> attachmentsFailure() const;
  // Sets the observer of attachmentsFailure(); only before start().
  void observeAttachments(AttachmentsObserver observer);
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
  // Whether settling checks are still due, for status and tests.
  bool settling() const { return settling_; }

  // Tells, from the looks at the database's change stamp and the file
  // events between them, when a check has seen everything written so far.
  // Writers commit one after the other: a transaction writes its pages only
  // once the one before it shows. So when the stamp moved between two looks
  // and no write was seen between them (file events are read before each
  // look), the commit that moved it is the last one written, and it shows:
  // nothing written is still on its way, and a write after the second look
  // makes file events of its own. A close is not a write; arming the
  // watches counts as one (writes before it are not known).
  class CommitSightings {
   public:
    void writesSeen();
    // A look at the stamp (none: it could not be read); true when every
    // write seen so far shows in it.
    bool look(const std::optional<ChatDB::ChangeStamp>& stamp);
    // Whether the stamp moved at a look since the last writes seen: a
    // commit, theirs or one before it, has shown since.
    bool shownSinceWrites() const { return shownSinceWrites_; }

   private:
    std::optional<ChatDB::ChangeStamp> last_;
    bool wroteSinceLook_ = true;
    bool shownSinceWrites_ = false;
  };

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
  // What the file events read at once told: a write (or a file that was
  // replaced: anything that may mean a commit; settling checks then start
  // over, from now), a writer's close after writing.
  struct FileEvents {
    bool wrote = false;
    bool closed = false;
  };
  // Reads the file events that arrived and re-arms as they ask.
  FileEvents readEvents();
  // When the next settling check is due, if one is.
  std::optional<std::chrono::steady_clock::time_point> settleAt() const;
  // Runs the settling check that is due, and sets up the next one.
  void settle();
  void startSettling(std::chrono::steady_clock::time_point from);
  void stopSettling();
  void watchFiles();
  void unwatchFiles();
  // A check started by file events or a settling step (`quick`) stops when
  // the database did not change since the last full check; the poll (also
  // one folded into the check after a handler call) stops only when the
  // chats did not change either, and not every time (kPollsBetweenReads).
  void check(bool quick = false);
  // Whether the attachments can be read (none) or why not, as a check
  // found; logs and tells the observer when that changes.
  void noteAttachments(const std::optional<std::string>& failure);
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
  // A poll's check was among those coalesced into the pending one.
  bool pendingFull_ = false;
  std::map<int, Watch> watches_;  // inotify watch descriptor -> file
  int directoryWatch_ = -1;
  // While settling checks are due: the time of the last file events, and
  // the step of kSettleSteps that comes next.
  std::optional<std::chrono::steady_clock::time_point> settleFrom_;
  std::size_t settleStep_ = 0;
  // When file events last showed writes (arming the watches is no such
  // event), for kUnshownWritesPatience.
  std::optional<std::chrono::steady_clock::time_point> lastWritesAt_;
  // The last check failed, and a failed last step of the window was tried
  // once more (see settle()).
  bool lastCheckFailed_ = false;
  bool retriedFailedCheck_ = false;
  // When the last check started by file events or a settling step ran.
  std::optional<std::chrono::steady_clock::time_point> lastQuickCheck_;
  // What the last full check that succeeded saw: the database's change
  // stamp, taken before it read, and the chats it read.
  std::optional<ChatDB::ChangeStamp> readStamp_;
  std::vector<int64_t> readChats_;
  // Polls in a row that read nothing (see kPollsBetweenReads).
  int unreadPolls_ = 0;
  // Since when the attachments could not be read, while that lasts.
  std::optional<Date> attachmentsFailingSince_;
  AttachmentsObserver attachmentsObserver_;  // set before start()
  CommitSightings sightings_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;

  // Shared with readers on other threads.
  mutable std::mutex stateMutex_;
  std::vector<int64_t> chatIDs_;
  int64_t cursor_ = 0;
  std::optional<std::string> lastError_;
  std::optional<std::string> attachmentsFailure_;
  std::optional<Date> lastCheck_;
  std::vector<std::string> watchedPaths_;
  std::atomic<int> checksRun_{0};
  std::atomic<int> checksCoalesced_{0};
  std::atomic<int> checksRead_{0};
  std::atomic<bool> settling_{false};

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
