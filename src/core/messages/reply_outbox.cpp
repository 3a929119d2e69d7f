/*
 * Stores signed replies as rows and works through them one at a time. send() signs and enqueues,
 * and a stored row starts drainOutbox(), which logs the end of a pause before it hands over to
 * drainLocked(). That loop reads the ready rows afresh on each turn, retries a failed removal
 * first, then picks one due row, asks the limiter, tells the loop guard and calls the sender. The
 * last problem stays in lastSendError_ for outboxStatus(), and takeAwaiting() hands back what the
 * drain noted about a sent body.
 */
#include "core/messages/reply_outbox.hpp"

#include <algorithm>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"

namespace pavisk {

ReplyOutbox::ReplyOutbox(AppStore& store, MessageSending& sender, LoopGuard& loopGuard,
                         std::string marker, const Clock& clock, Calendar calendar)
    : store_(store),
      sender_(sender),
      loopGuard_(loopGuard),
      marker_(std::move(marker)),
      clock_(clock),
      calendar_(std::move(calendar)) {}

void ReplyOutbox::send(const std::string& text, const std::optional<std::string>& itemID,
                       const std::string& kind) {
  // The test is for the presence of an id, not its value. A refused row starts no drain, so the
  // queue failure stays visible in lastSendError_.
  if (enqueue(LoopGuard::signedText(text, marker_), itemID, kind))
    drainOutbox();
}

std::optional<int64_t> ReplyOutbox::enqueue(const std::string& body,
                                            const std::optional<std::string>& itemID,
                                            const std::string& kind, std::optional<int64_t> follows,
                                            std::optional<int64_t> change) {
  try {
    return store_.enqueueOutbox(body, itemID, kind, clock_.now(), kCap, follows, change);
  } catch (const std::exception& error) {
    CoreLog::record("queue reply", CoreLog::pipeline(), error);
    lastSendError_ = std::string(kQueueFailure);
    return std::nullopt;
  }
}

void ReplyOutbox::drainOutbox() {
  // A nested call, say from a sender that comes back here during send(), returns at once. The
  // outer loop reads the rows again on its next turn and can pick up what was queued meanwhile.
  if (draining_)
    return;
  draining_ = true;
  // The destructor resets the flag on an exception too; left true, it would make later drains
  // return without sending.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{draining_};
  noteResumed();
  drainLocked();
}

std::optional<Date> ReplyOutbox::pausedUntil(Date now) const {
  const std::optional<Date>& until = limiter_.trippedUntil();
  // A negative difference means `now` lies before the end. At the exact end the difference is 0
  // and the pause counts as over.
  if (until && now.secondsSince(*until) < 0)
    return until;
  return std::nullopt;
}

std::string ReplyOutbox::clockTime(Date date) const {
  const std::string locale = userLocale();
  return formatDate(date, clockTimePattern(locale), calendar_, locale);
}

void ReplyOutbox::notePause() {
  const std::optional<Date>& until = limiter_.trippedUntil();
  // The end time identifies the pause: while the limiter reports the same end, further refused
  // drains log nothing.
  if (!until || announcedPause_ == until)
    return;
  announcedPause_ = until;
  const double window = limiter_.window();
  // The fraction is cut off: a window of 90.5 would read "90 seconds".
  const std::string within = window == 60
                                 ? std::string("a minute")
                                 : std::to_string(static_cast<long long>(window)) + " seconds";
  CoreLog::pipeline().warning("replies paused until " + clockTime(*until) + ": " +
                              std::to_string(limiter_.maxPerWindow()) + " replies within " +
                              within);
}

void ReplyOutbox::noteResumed() {
  // Without an announced start there is no end to log, which keeps the two lines paired. The line
  // comes with the first drain or status request after the end, which may be well after the time
  // it names.
  if (!announcedPause_ || clock_.now().secondsSince(*announcedPause_) < 0)
    return;
  CoreLog::pipeline().warning("replies resumed: the pause until " + clockTime(*announcedPause_) +
                              " is over");
  announcedPause_.reset();
}

void ReplyOutbox::drainLocked() {
  const auto log = [](std::string_view operation, const std::exception& error) {
    CoreLog::record(operation, CoreLog::pipeline(), error);
  };

  try {
    // Expiry runs before the first send, so that a row past its 900 s is not sent late. If it
    // fails, the drain still goes on.
    const int64_t dropped = store_.pruneOutbox(clock_.now().adding(-kExpiry));
    if (dropped > 0) {
      lastSendError_ = std::to_string(dropped) + " repl" + (dropped == 1 ? "y" : "ies") +
                       " couldn't be sent in time and were dropped.";
    }
  } catch (const std::exception& error) {
    log("expire old replies", error);
  }

  // Rows tried in this drain: a failed one waits for its retry even when
  // that could not be stored.
  std::set<int64_t> tried;
  int failuresInARow = 0;
  while (true) {
    std::vector<OutboxEntry> ready;
    try {
      ready = store_.outboxReady();
    } catch (const std::exception& error) {
      log("read outbox", error);
      return;
    }
    // Rows no longer queued are gone, whether removed or expired.
    std::erase_if(doneNotRemoved_, [&](int64_t id) {
      return std::none_of(ready.begin(), ready.end(),
                          [id](const OutboxEntry& row) { return row.id == id; });
    });

    // A row that went out (or was given up) but could not be removed is not
    // sent again; while its removal fails, nothing else is sent either.
    const auto done = std::find_if(ready.begin(), ready.end(), [&](const OutboxEntry& row) {
      return doneNotRemoved_.contains(row.id);
    });
    if (done != ready.end()) {
      try {
        store_.removeOutbox(done->id);
        doneNotRemoved_.erase(done->id);
        // Starts over with a fresh read, because `ready` still holds the removed row.
        continue;
      } catch (const std::exception& error) {
        log("remove sent reply", error);
        return;
      }
    }

    // The oldest row that is due: a row waiting for its retry holds back
    // only the later pages of its own text, never the rows behind it.
    const Date now = clock_.now();
    // Takes the first match, so the order of sending is the order in which the store returns the
    // rows. The tolerance lets a row due 0.0005 s from now go out in this turn.
    const auto next = std::find_if(ready.begin(), ready.end(), [&](const OutboxEntry& row) {
      return !tried.contains(row.id) && row.nextAttemptAt.secondsSince(now) <= kDueTolerance;
    });
    if (next == ready.end())
      return;
    const OutboxEntry head = *next;
    // Marked before the outcome is known; this is what keeps the loop finite when a failed row
    // still looks due.
    tried.insert(head.id);

    // A refusal comes before the loop guard and the sender are involved and does not count as a
    // failed attempt. `tried` is local, so the next drain can take the same row.
    if (!limiter_.allow(clock_.now())) {
      breakerTripped_ = true;
      lastSendError_ = std::string(kPaused);
      notePause();
      return;
    }
    breakerTripped_ = false;
    loopGuard_.didSend(head.body, clock_.now());
    // A plain "reply" without an item has nothing to remember. The key is the body, so a second
    // reply with the same text replaces the first one's entry.
    if (head.itemID || head.kind != "reply")
      awaiting_[replyKey(head.body)] = Awaited{head.itemID, head.kind, head.change};

    std::optional<std::string> failure;
    try {
      sender_.send(head.body);
    } catch (const std::exception& error) {
      failure = error.what();
      log("send reply", error);
    } catch (...) {
      // Catches what is not a std::exception, which would otherwise leave the drain with the
      // failure uncounted.
      failure = "unknown error";
      CoreLog::record("send reply", CoreLog::pipeline(), std::current_exception());
    }

    if (!failure) {
      failuresInARow = 0;
      lastSendError_.reset();
      try {
        store_.removeOutbox(head.id);
      } catch (const std::exception& error) {
        log("remove sent reply", error);
        doneNotRemoved_.insert(head.id);
        return;
      }
      continue;
    }

    lastSendError_ = *failure;
    // `attempts` holds the failures before this one. With 0 this is failure 1 and the delay is 20
    // s; with 3 it is failure 4 and 420 s; with 4 it is failure 5, which is not below the limit,
    // so the row is given up.
    const int64_t failures = head.attempts + 1;
    if (failures < kMaxFailures) {
      // The clamp keeps a stored count outside 0 to 3 from indexing past the four delays.
      const auto index = static_cast<std::size_t>(
          std::clamp<int64_t>(head.attempts, 0, static_cast<int64_t>(kRetryDelays.size()) - 1));
      try {
        store_.failOutbox(head.id, *failure, clock_.now().adding(kRetryDelays[index]));
      } catch (const std::exception& error) {
        log("schedule reply retry", error);
      }
    } else {
      try {
        store_.removeOutbox(head.id);
      } catch (const std::exception& error) {
        log("remove abandoned reply", error);
        doneNotRemoved_.insert(head.id);
      }
      lastSendError_ =
          "Gave up sending a reply after " + std::to_string(failures) + " tries: " + *failure;
    }
    // One failure may be the row's own; a second in a row says the sending
    // itself fails, and the rows left wait for the next drain rather than
    // spending the rate limit on sends that fail.
    if (++failuresInARow >= kFailuresThatStopADrain)
      return;
  }
}

ReplyOutbox::Status ReplyOutbox::outboxStatus() {
  noteResumed();
  Status status;
  status.pausedUntil = pausedUntil(clock_.now());
  // When the count fails, `queued` keeps its default of 0, and the rest of the status is still
  // filled.
  try {
    status.queued = store_.outboxCount();
  } catch (const std::exception& error) {
    CoreLog::record("count outbox", CoreLog::pipeline(), error);
  }
  status.error = lastSendError_;
  return status;
}

std::optional<ReplyOutbox::Awaited> ReplyOutbox::takeAwaiting(std::string_view echoText) {
  const auto found = awaiting_.find(replyKey(echoText));
  if (found == awaiting_.end())
    return std::nullopt;
  // Moved out before the erase, which destroys the map's element. A second echo of the same text
  // then finds nothing.
  Awaited awaited = std::move(found->second);
  awaiting_.erase(found);
  return awaited;
}

}  // namespace pavisk
