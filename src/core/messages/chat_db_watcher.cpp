#include "core/messages/chat_db_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/thread_name.hpp"

namespace pavisk {

namespace {

// A writer that closes the file after its commit (a program that writes one
// message and ends) closes it once the commit is visible: that close needs
// no settling check to be seen.
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MODIFY;

std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ChatDBWatcher::ChatDBWatcher(std::shared_ptr<ChatDB> db, std::vector<int64_t> chatIDs,
                             int64_t cursor, ChatIDProvider chatIDProvider, Handler handler,
                             Clock& clock)
    : ChatDBWatcher(std::move(db), std::move(chatIDs), cursor, std::move(chatIDProvider),
                    std::move(handler), nullptr, clock) {}

ChatDBWatcher::ChatDBWatcher(std::shared_ptr<ChatDB> db, std::vector<int64_t> chatIDs,
                             int64_t cursor, ChatIDProvider chatIDProvider, AsyncHandler handler,
                             Clock& clock)
    : ChatDBWatcher(std::move(db), std::move(chatIDs), cursor, std::move(chatIDProvider), nullptr,
                    std::move(handler), clock) {}

ChatDBWatcher::ChatDBWatcher(std::shared_ptr<ChatDB> db, std::vector<int64_t> chatIDs,
                             int64_t cursor, ChatIDProvider chatIDProvider, Handler handler,
                             AsyncHandler asyncHandler, Clock& clock)
    : db_(std::move(db)),
      chatIDProvider_(std::move(chatIDProvider)),
      handler_(std::move(handler)),
      asyncHandler_(std::move(asyncHandler)),
      clock_(clock),
      databasePath_(db_->path().string()),
      logPath_(db_->path().string() + "-wal"),
      chatIDs_(std::move(chatIDs)),
      cursor_(cursor) {
  const int64_t last = std::max<int64_t>(0, cursor);
  for (int64_t id = std::max<int64_t>(0, cursor - kLookback + 1); id <= last; ++id)
    seen_.insert(id);
}

ChatDBWatcher::~ChatDBWatcher() {
  stop();
  if (handlerThread_.joinable()) {
    handlerThread_.request_stop();
    handlerWake_.notify_all();
    handlerThread_.join();
  }
  {
    std::unique_lock lock(handlerMutex_);
    handlerWake_.wait(lock, [&] { return !asyncInFlight_; });
  }
  if (inotifyFd_ >= 0)
    ::close(inotifyFd_);
  if (wakeFd_ >= 0)
    ::close(wakeFd_);
}

void ChatDBWatcher::start(double pollInterval) {
  std::lock_guard lock(lifecycleMutex_);
  if (started_ || stopped_)
    return;
  started_ = true;
  pollInterval_ = pollInterval > 0 ? pollInterval : kDefaultPollInterval;
  inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0)
    CoreLog::record("watch Messages database", CoreLog::pipeline(), std::strerror(errno));
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (handler_)
    handlerThread_ = std::jthread([this](std::stop_token stop) { runHandler(stop); });
  loop_ = std::thread([this] {
    nameThisThread("ChatDBWatcher");
    runLoop();
  });
  // The poll's first check runs at once, right after the watches are armed
  // and before any settling check: a settling check reads only when no full
  // check came before it, so the order of the first checks stays the same.
  post([this] {
    watchFiles();
    check();
  });
  timer_ = std::jthread([this](std::stop_token stop) { runTimer(stop); });
  // The poll: a check every interval after the first.
  struct Poll {
    static void arm(ChatDBWatcher* self, Date deadline) {
      self->schedule(deadline, [self, deadline] {
        const double interval = self->pollInterval_;
        const double late = self->clock_.now().secondsSince(deadline);
        // Ticks missed while the clock jumped ahead are coalesced into one.
        // The next tick is armed before this one's check is posted, so that
        // it counts from this tick, however long the check takes to start.
        const double steps = late >= interval ? std::floor(late / interval) + 1 : 1;
        arm(self, deadline.adding(steps * interval));
        self->post([self] { self->check(); });
      });
    }
  };
  Poll::arm(this, clock_.now().adding(pollInterval_));
}

void ChatDBWatcher::stop() {
  {
    std::lock_guard lock(lifecycleMutex_);
    if (stopped_)
      return;
    stopped_ = true;
    if (!started_)
      return;
  }
  if (timer_.joinable()) {
    timer_.request_stop();
    timerChanged_.notify_all();
    timer_.join();
  }
  post([this] {
    unwatchFiles();
    std::lock_guard lock(queueMutex_);
    loopExit_ = true;
  });
  if (loop_.joinable())
    loop_.join();
  db_->release();
}

std::vector<int64_t> ChatDBWatcher::watchedChatIDs() const {
  std::lock_guard lock(stateMutex_);
  return chatIDs_;
}

std::optional<std::string> ChatDBWatcher::lastError() const {
  std::lock_guard lock(stateMutex_);
  return lastError_;
}

std::optional<std::string> ChatDBWatcher::attachmentsFailure() const {
  std::lock_guard lock(stateMutex_);
  return attachmentsFailure_;
}

void ChatDBWatcher::observeAttachments(AttachmentsObserver observer) {
  std::lock_guard lock(lifecycleMutex_);
  if (!started_)
    attachmentsObserver_ = std::move(observer);
}

std::optional<Date> ChatDBWatcher::lastCheck() const {
  std::lock_guard lock(stateMutex_);
  return lastCheck_;
}

int64_t ChatDBWatcher::cursor() const {
  std::lock_guard lock(stateMutex_);
  return cursor_;
}

std::vector<std::string> ChatDBWatcher::watchedPaths() const {
  std::lock_guard lock(stateMutex_);
  return watchedPaths_;
}

// MARK: The loop thread

void ChatDBWatcher::post(std::function<void()> work) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(work));
  }
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
  }
}

void ChatDBWatcher::runLoop() {
  using std::chrono::steady_clock;
  while (true) {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(queueMutex_);
      work.swap(queue_);
    }
    for (auto& item : work) {
      item();
      std::lock_guard lock(queueMutex_);
      if (loopExit_)
        return;
    }
    // Without the wake-up descriptor, a look at the queue now and then.
    std::optional<steady_clock::duration> wait;
    if (wakeFd_ < 0)
      wait = std::chrono::milliseconds(100);
    const auto now = steady_clock::now();
    const auto due = settleAt();
    if (due) {
      const auto left = std::max(steady_clock::duration::zero(), *due - now);
      wait = wait ? std::min(*wait, left) : left;
    }
    // Events are read with a check that is due soon, not as they come.
    const bool takeEvents = inotifyFd_ >= 0 && !(due && *due - now <= kEventPause);
    timespec waitFor{};
    if (wait) {
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(*wait).count();
      waitFor.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
      waitFor.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    const nfds_t count = takeEvents ? 2 : 1;
    const int ready = ::ppoll(fds, count, wait ? &waitFor : nullptr, nullptr);
    if (ready < 0 && errno != EINTR)
      return;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      uint64_t value = 0;
      [[maybe_unused]] const auto read = ::read(wakeFd_, &value, sizeof value);
    }
    if (ready > 0 && count == 2 && (fds[1].revents & POLLIN)) {
      // The first events after a quiet spell are looked at at once; later
      // ones of the same burst wait for the settling checks. A writer's
      // close after its commit (its commit shows by then) is looked at at
      // once too, but it wrote nothing that could still be on its way: it
      // starts no settling steps, and while they run it leaves the look to
      // them.
      const FileEvents events = readEvents();
      const auto at = steady_clock::now();
      if (events.wrote)
        startSettling(at);
      const bool quiet = !lastQuickCheck_ || at - *lastQuickCheck_ >= kEventPause;
      if ((events.wrote && quiet) || (events.closed && !events.wrote && (quiet || !settleFrom_))) {
        lastQuickCheck_ = at;
        check(true);
      }
    }
    if (const auto next = settleAt(); next && steady_clock::now() >= *next)
      settle();
  }
}

std::optional<std::chrono::steady_clock::time_point> ChatDBWatcher::settleAt() const {
  if (!settleFrom_)
    return std::nullopt;
  return *settleFrom_ + kSettleSteps[settleStep_];
}

void ChatDBWatcher::startSettling(std::chrono::steady_clock::time_point from) {
  settleFrom_ = from;
  settleStep_ = 0;
  settling_ = true;
  retriedFailedCheck_ = false;
}

void ChatDBWatcher::stopSettling() {
  settleFrom_.reset();
  settling_ = false;
}

void ChatDBWatcher::settle() {
  const auto now = std::chrono::steady_clock::now();
  // Events that came while the check was near. A writer still writing
  // starts the steps over; its commit cannot show before its last write.
  if (inotifyFd_ >= 0 && readEvents().wrote) {
    startSettling(now);
    if (lastQuickCheck_ && now - *lastQuickCheck_ < kBusyWriterCheck)
      return;
  } else {
    // Steps whose time passed while the loop was busy are not run one after
    // the other: the next one is the first still ahead.
    while (settleStep_ < kSettleSteps.size() && *settleFrom_ + kSettleSteps[settleStep_] <= now)
      ++settleStep_;
    if (settleStep_ == kSettleSteps.size()) {
      if (lastWritesAt_ && !sightings_.shownSinceWrites() &&
          now - *lastWritesAt_ < kUnshownWritesPatience) {
        settleFrom_ = now;
        settleStep_ = kSettleSteps.size() - 1;
      } else {
        stopSettling();
      }
    }
  }
  lastQuickCheck_ = now;
  check(true);
  // The window's last check failed (the chats or the database could not be
  // had for a moment): a commit it did not read would wait for the next poll.
  // On a busy machine the loop may not run again before the window is over,
  // so that check can be the first to see the commit: one step more, once a
  // burst of writes, at the window's end.
  if (!settleFrom_ && lastCheckFailed_ && !retriedFailedCheck_) {
    retriedFailedCheck_ = true;
    settleFrom_ = now;
    settleStep_ = kSettleSteps.size() - 1;
    settling_ = true;
  }
}

void ChatDBWatcher::watchFiles() {
  unwatchFiles();
  if (inotifyFd_ < 0)
    return;
  std::vector<std::string> watched;
  for (const std::string& path : {databasePath_, logPath_}) {
    const int wd = ::inotify_add_watch(inotifyFd_, path.c_str(), kFileEvents);
    if (wd < 0)
      continue;  // missing for now: watched after the next re-arm
    struct stat info {};
    Watch watch{.path = path};
    if (::stat(path.c_str(), &info) == 0) {
      watch.device = info.st_dev;
      watch.inode = info.st_ino;
    }
    watches_[wd] = watch;
    watched.push_back(path);
  }
  // The folder, for a database or log file that appears by creation or rename.
  directoryWatch_ = ::inotify_add_watch(inotifyFd_, folderOf(databasePath_).c_str(), kFolderEvents);
  {
    std::lock_guard lock(stateMutex_);
    watchedPaths_ = std::move(watched);
  }
  // A commit whose writes came before the watches were armed makes no event
  // now: the settling checks read it, as after events (see readEvents()).
  // When those writes came is not known.
  sightings_.writesSeen();
  startSettling(std::chrono::steady_clock::now());
}

void ChatDBWatcher::unwatchFiles() {
  for (const auto& [wd, watch] : watches_)
    ::inotify_rm_watch(inotifyFd_, wd);
  watches_.clear();
  if (directoryWatch_ >= 0)
    ::inotify_rm_watch(inotifyFd_, directoryWatch_);
  directoryWatch_ = -1;
  std::lock_guard lock(stateMutex_);
  watchedPaths_.clear();
}

ChatDBWatcher::FileEvents ChatDBWatcher::readEvents() {
  alignas(inotify_event) char buffer[8192];
  bool changed = false;
  bool closed = false;
  bool rearmNow = false;
  bool rearmLater = false;
  while (true) {
    const ssize_t size = ::read(inotifyFd_, buffer, sizeof buffer);
    if (size <= 0)
      break;
    for (ssize_t offset = 0; offset < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        changed = true;
        rearmNow = true;
        continue;
      }
      if (event->wd == directoryWatch_) {
        const std::string name = event->len > 0 ? std::string(event->name) : std::string();
        if (name == fileName(databasePath_) || name == fileName(logPath_)) {
          changed = true;
          // A file that appeared (made, or renamed into place) is watched at
          // once; writes to it count even before its own watch exists.
          if (event->mask & (IN_CREATE | IN_MOVED_TO))
            rearmNow = true;
        }
        continue;
      }
      const auto found = watches_.find(event->wd);
      if (found == watches_.end())
        continue;  // a watch removed by a re-arm
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        changed = true;
        rearmLater = true;
      } else if ((event->mask & IN_ATTRIB) && !(event->mask & IN_MODIFY)) {
        // An unlink shows as a change of the link count: the path then names
        // another file, or none. Any other change of attributes is no new
        // message: SQLite running as root gives the log file its owner again
        // each time a reader opens it, so counting that would make every
        // check start the next one.
        struct stat info {};
        const Watch& watch = found->second;
        if (::stat(watch.path.c_str(), &info) != 0 || info.st_ino != watch.inode ||
            info.st_dev != watch.device) {
          changed = true;
          rearmLater = true;
        }
      } else if ((event->mask & IN_CLOSE_WRITE) && !(event->mask & IN_MODIFY)) {
        closed = true;
      } else {
        changed = true;
      }
    }
  }
  if (rearmNow)
    watchFiles();
  if (rearmLater)
    schedule(clock_.now().adding(kRearmDelay), [this] { post([this] { watchFiles(); }); });
  // A commit becomes visible a moment after its last write to the log, once
  // the log is synced and its shared index updated, which makes no file
  // event: the settling checks after the last events look for it (see
  // runLoop()); the first ones come soon, for a commit that syncs fast.
  if (changed) {
    sightings_.writesSeen();
    lastWritesAt_ = std::chrono::steady_clock::now();
  }
  return FileEvents{.wrote = changed, .closed = closed};
}

// MARK: Checks

void ChatDBWatcher::check(bool quick) {
  {
    std::lock_guard lock(lifecycleMutex_);
    if (stopped_)
      return;
  }
  if (checking_) {
    pending_ = true;
    pendingFull_ = pendingFull_ || !quick;
    ++checksCoalesced_;
    return;
  }
  checking_ = true;
  lastCheckFailed_ = false;
  ++checksRun_;
  std::vector<int64_t> chatIDs;
  int64_t cursor = 0;
  {
    std::lock_guard lock(stateMutex_);
    lastCheck_ = clock_.now();
    chatIDs = chatIDs_;
    cursor = cursor_;
  }
  const auto fail = [&](const std::exception_ptr& error) {
    readStamp_.reset();
    lastCheckFailed_ = true;
    std::lock_guard lock(stateMutex_);
    lastError_ = describeError(error);
    checking_ = false;
  };
  // Taken before anything is read: a commit after it changes the next one.
  std::optional<ChatDB::ChangeStamp> stamp;
  try {
    stamp = db_->changeStamp();
  } catch (...) {
    // The query says what is wrong, if anything is.
  }
  // A commit seen with no write since the last look: what this check reads
  // is all that was written (see CommitSightings).
  const bool allWrittenSeen = sightings_.look(stamp);
  // Nothing committed since the last full check: the window holds the rows
  // it held then, all handed on. A check started by file events or a
  // settling step then ends here, before the chats are asked for (a query
  // of its own); chats that change without a commit are taken by the next
  // poll. The poll (also one folded into the check after a batch) asks for
  // the chats and ends here when they are the same, except every
  // kPollsBetweenReads-th time.
  const bool unchanged = stamp && stamp == readStamp_;
  if (quick && unchanged) {
    checking_ = false;
    return;
  }
  if (chatIDProvider_) {
    try {
      std::vector<int64_t> current = chatIDProvider_();
      if (!current.empty()) {
        chatIDs = current;
        std::lock_guard lock(stateMutex_);
        chatIDs_ = std::move(current);
      }
    } catch (...) {
      fail(std::current_exception());
      return;
    }
  }
  // While attachments cannot be read, every poll goes on to look at them.
  if (unchanged && chatIDs == readChats_ && (quick || !attachmentsFailingSince_) &&
      (quick || ++unreadPolls_ < kPollsBetweenReads)) {
    checking_ = false;
    return;
  }
  unreadPolls_ = 0;
  ChatDB::Window window;
  ++checksRead_;
  try {
    // The rows handed on before are only counted.
    window = db_->messageWindow(chatIDs, std::max<int64_t>(0, cursor - kLookback), kBatchLimit,
                                [this](int64_t rowID) { return seen_.contains(rowID); });
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  // A full window may leave rows behind it: read on once this batch is done.
  const bool full = window.rows >= static_cast<std::size_t>(kBatchLimit);
  // A message of two watched chats comes once per chat: hand it on once.
  std::vector<ChatMessage> fresh;
  std::set<int64_t> taken;
  for (ChatMessage& row : window.messages) {
    if (!seen_.contains(row.rowID) && taken.insert(row.rowID).second)
      fresh.push_back(std::move(row));
  }
  // Without their attachments a voice note or a picture would be taken for
  // its text alone: when the attachments could not be read, the messages
  // from the first one that has any on are kept back (the order stays), and
  // the next check reads them again; a passing failure ends that way. One
  // that lasts kAttachmentsHoldLimit (on the clock) would hold the chat up
  // for good: the messages then go on without their attachments, each
  // marked with why, and so do those that come while it lasts.
  bool keptBack = false;
  const auto hasAttachments = [](const ChatMessage& row) { return row.hasAttachments; };
  if (window.attachmentsFailure) {
    const Date now = clock_.now();
    if (!attachmentsFailingSince_)
      attachmentsFailingSince_ = now;
    if (now.secondsSince(*attachmentsFailingSince_) >= kAttachmentsHoldLimit) {
      for (ChatMessage& row : fresh) {
        if (row.hasAttachments)
          row.attachmentsUnreadable = window.attachmentsFailure;
      }
    } else {
      const auto firstWithAttachments = std::find_if(fresh.begin(), fresh.end(), hasAttachments);
      keptBack = firstWithAttachments != fresh.end();
      fresh.erase(firstWithAttachments, fresh.end());
    }
    noteAttachments(window.attachmentsFailure);
  } else if (std::any_of(fresh.begin(), fresh.end(), hasAttachments)) {
    noteAttachments(std::nullopt);
  } else if (attachmentsFailingSince_ && !quick) {
    // Nothing needed them this time: the poll looks whether they can be
    // read again.
    try {
      noteAttachments(db_->attachmentsProblem());
    } catch (const std::exception&) {
      // The database could not be read at all: the next poll looks again.
    }
  }
  // After a full window the rows behind it are still to be read, whatever
  // the stamp says; so are the rows kept back.
  readStamp_ = full || keptBack ? std::nullopt : stamp;
  readChats_ = chatIDs;
  // Nothing written is on its way any more: the settling steps end here.
  // Writes from now on make file events of their own.
  if (allWrittenSeen)
    stopSettling();
  {
    std::lock_guard lock(stateMutex_);
    if (keptBack)
      lastError_ = window.attachmentsFailure;
    else
      lastError_.reset();
  }
  if (fresh.empty()) {
    checking_ = false;
    return;
  }
  for (const ChatMessage& message : fresh) {
    seen_.insert(message.rowID);
    cursor = std::max(cursor, message.rowID);
  }
  seen_.erase(seen_.begin(), seen_.upper_bound(cursor - kLookback));
  {
    std::lock_guard lock(stateMutex_);
    cursor_ = cursor;
  }
  // Rows kept back wait for the next check, not for this batch.
  if (full && !keptBack)
    pending_ = true;
  handOn(std::move(fresh));
}

void ChatDBWatcher::noteAttachments(const std::optional<std::string>& failure) {
  if (!failure)
    attachmentsFailingSince_.reset();
  bool began = false;
  bool ended = false;
  {
    std::lock_guard lock(stateMutex_);
    if (attachmentsFailure_ == failure)
      return;
    began = !attachmentsFailure_;
    ended = !failure;
    attachmentsFailure_ = failure;
  }
  if (began)
    CoreLog::record("read Messages attachments", CoreLog::pipeline(), *failure);
  if (ended)
    CoreLog::pipeline().notice("Messages attachments can be read again");
  if (attachmentsObserver_)
    attachmentsObserver_(failure);
}

void ChatDBWatcher::handOn(std::vector<ChatMessage> batch) {
  if (!asyncHandler_) {
    {
      std::lock_guard lock(handlerMutex_);
      handlerBatch_ = std::move(batch);
    }
    handlerWake_.notify_all();
    return;
  }
  {
    std::lock_guard lock(handlerMutex_);
    asyncInFlight_ = true;
  }
  // Once, whichever way the call ends.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The next check is posted and the call marked over under one lock: the
  // posted check may hand on the next batch at once, and that batch's mark
  // must not be the one cleared here; and the destructor, which waits for
  // the mark, must not finish before this call stops touching the watcher.
  auto done = [this, finished] {
    if (finished->exchange(true))
      return;
    std::lock_guard lock(handlerMutex_);
    post([this] { handlerFinished(); });
    asyncInFlight_ = false;
    handlerWake_.notify_all();
  };
  try {
    asyncHandler_(std::move(batch), done);
  } catch (...) {
    CoreLog::record("handle new messages", CoreLog::pipeline(), std::current_exception());
    done();
  }
}

void ChatDBWatcher::handlerFinished() {
  checking_ = false;
  if (pending_) {
    // A poll asked for meanwhile makes it a poll's check; file events alone
    // a quick one.
    const bool quick = !pendingFull_;
    pending_ = false;
    pendingFull_ = false;
    check(quick);
  }
}

void ChatDBWatcher::runHandler(std::stop_token stop) {
  while (true) {
    std::vector<ChatMessage> batch;
    {
      std::unique_lock lock(handlerMutex_);
      handlerWake_.wait(lock, stop, [&] { return handlerBatch_.has_value(); });
      // A batch handed over before the stop still runs: its rows are past the
      // cursor and would not be handed on again.
      if (!handlerBatch_)
        return;
      batch = std::move(*handlerBatch_);
      handlerBatch_.reset();
    }
    try {
      handler_(std::move(batch));
    } catch (...) {
      CoreLog::record("handle new messages", CoreLog::pipeline(), std::current_exception());
    }
    post([this] { handlerFinished(); });
  }
}

// MARK: The timer thread

void ChatDBWatcher::schedule(Date deadline, std::function<void()> work) {
  std::lock_guard lock(timerMutex_);
  timers_.emplace(deadline, std::move(work));
  timerInterrupt_.request_stop();
  timerChanged_.notify_all();
}

void ChatDBWatcher::runTimer(std::stop_token stop) {
  std::unique_lock lock(timerMutex_);
  while (!stop.stop_requested()) {
    if (timers_.empty()) {
      timerChanged_.wait(lock, stop, [&] { return !timers_.empty(); });
      continue;
    }
    const Date deadline = timers_.begin()->first;
    timerInterrupt_ = std::stop_source();
    std::stop_source interrupt = timerInterrupt_;
    lock.unlock();
    {
      std::stop_callback onStop(stop, [interrupt]() mutable { interrupt.request_stop(); });
      clock_.waitUntil(deadline, interrupt.get_token());
    }
    lock.lock();
    if (stop.stop_requested())
      break;
    const Date now = clock_.now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
      auto work = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
      lock.unlock();
      work();
      lock.lock();
    }
  }
}

// MARK: Commits seen

void ChatDBWatcher::CommitSightings::writesSeen() {
  wroteSinceLook_ = true;
  shownSinceWrites_ = false;
}

bool ChatDBWatcher::CommitSightings::look(const std::optional<ChatDB::ChangeStamp>& stamp) {
  const bool moved = stamp && last_ && stamp->connection == last_->connection &&
                     stamp->dataVersion != last_->dataVersion;
  const bool allSeen = moved && !wroteSinceLook_;
  if (moved)
    shownSinceWrites_ = true;
  last_ = stamp;
  wroteSinceLook_ = false;
  return allSeen;
}

// MARK: Starting point

std::optional<int64_t> watcherStartCursor(AppStore& store, ChatDB& db) {
  try {
    if (const auto last = store.lastProcessedRowID())
      return *last;
  } catch (const std::exception& error) {
    CoreLog::record("read Messages row cursor", CoreLog::pipeline(), error);
  }
  try {
    return db.maxMessageRowID();
  } catch (const std::exception& error) {
    CoreLog::record("read Messages row cursor", CoreLog::pipeline(), error);
  }
  return std::nullopt;
}

}  // namespace pavisk
