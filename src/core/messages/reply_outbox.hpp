#pragma once

// The reply outbox: everything the program says in the self-chat is first
// written, signed, to the app database's outbox table and then sent in queue
// order through the sender. The outbox keeps at most 100 rows, drops rows not
// sent within 15 minutes of queueing, retries a failed send after 20, 60, 180
// and 420 s, gives up after five failures, and sends nothing while the rate
// limiter has tripped. The pause is said in the log, once when it starts
// ("replies paused until 21:14: 12 replies within a minute") and once when
// it ends, and the status tells until when it lasts.
//
// A row that failed waits for its own retry and holds back only the later
// pages of the same text (a row names the page it follows); the rows behind
// it go out meanwhile, in queue order. A drain goes on after a failed send
// but stops at the second failure in a row: then the sending itself fails,
// and the rows left wait for the next drain instead of spending the rate
// limit. Before each send it tells the loop guard the body, so
// the echo is recognised, and remembers the entry and kind of replies that
// are about an entry, so the pipeline can record them when the echo comes
// back (takeAwaiting()).
//
// The outbox is part of the message pipeline's state: all of its operations
// run on the pipeline's queue, one at a time. Nothing here throws; failures
// are logged on the pipeline log and shown through lastSendError().

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/loop_guard.hpp"
#include "ports/message_sending.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"

namespace pavisk {

class AppStore;

class ReplyOutbox {
 public:
  static constexpr int kCap = 100;
  static constexpr double kExpiry = 900;
  static constexpr double kDueTolerance = 0.001;
  static constexpr std::array<double, 4> kRetryDelays = {20, 60, 180, 420};
  static constexpr int kMaxFailures = 5;
  static constexpr int kFailuresThatStopADrain = 2;
  // The rate limiter: at most this many replies within the window, else a
  // pause of the cooldown (a guard against replies answering replies).
  static constexpr int kRepliesPerWindow = 12;
  static constexpr double kRateWindow = 60;
  static constexpr double kRateCooldown = 300;

  struct Status {
    int64_t queued = 0;
    std::optional<std::string> error;
    // While the rate limiter holds the replies back: until when.
    std::optional<Date> pausedUntil;
    bool operator==(const Status&) const = default;
  };

  // What a reply was about, remembered until its echo comes back.
  struct Awaited {
    std::optional<std::string> itemID;
    std::string kind;
    std::optional<int64_t> change = std::nullopt;  // the change it confirms
    bool operator==(const Awaited&) const = default;
  };

  // `store`, `sender`, `loopGuard` and `clock` must outlive the outbox. The
  // limiter allows 12 replies per 60 s and cools down for 300 s. `calendar`
  // tells the times of a pause in the log.
  ReplyOutbox(AppStore& store, MessageSending& sender, LoopGuard& loopGuard, std::string marker,
              const Clock& clock, Calendar calendar);

  // Signs the text, queues it and drains.
  void send(const std::string& text, const std::optional<std::string>& itemID,
            const std::string& kind);
  // Queues an already signed body (no drain), after the page `follows` of
  // the same text when given, with the change it confirms. Returns the new
  // row's id; none, with the failure logged as "queue reply" and shown, when
  // the app database refused it.
  std::optional<int64_t> enqueue(const std::string& body, const std::optional<std::string>& itemID,
                                 const std::string& kind,
                                 std::optional<int64_t> follows = std::nullopt,
                                 std::optional<int64_t> change = std::nullopt);
  // Sends what is due, oldest first; returns when no row is due (or every
  // due row was tried), the limiter refuses, or two sends in a row failed.
  void drainOutbox();
  Status outboxStatus();

  // Takes out what was remembered for a reply whose echo has this text
  // (compared trimmed, in NFC).
  std::optional<Awaited> takeAwaiting(std::string_view echoText);

  const std::optional<std::string>& lastSendError() const { return lastSendError_; }
  void setLastSendError(std::optional<std::string> error) { lastSendError_ = std::move(error); }
  bool breakerTripped() const { return breakerTripped_; }
  // The end of the limiter's pause while it lasts at `now`.
  std::optional<Date> pausedUntil(Date now) const;
  bool isDraining() const { return draining_; }
  const std::string& marker() const { return marker_; }
  ReplyRateLimiter& limiter() { return limiter_; }

  static constexpr std::string_view kQueueFailure =
      "Couldn't queue a reply: the app database isn't writable.";
  static constexpr std::string_view kPaused =
      "Paused replies: too many in a minute (possible loop).";

 private:
  void drainLocked();
  // Says in the log that the pause began, once for each pause.
  void notePause();
  // Says in the log that the pause said to have begun is over, once it is.
  void noteResumed();
  std::string clockTime(Date date) const;

  AppStore& store_;
  MessageSending& sender_;
  LoopGuard& loopGuard_;
  std::string marker_;
  const Clock& clock_;
  Calendar calendar_;
  ReplyRateLimiter limiter_{kRepliesPerWindow, kRateWindow, kRateCooldown};
  // The end of the pause whose start the log said, until its end is said.
  std::optional<Date> announcedPause_;
  std::map<std::string, Awaited> awaiting_;  // keyed by the trimmed NFC body
  // Rows that are done with (sent, or given up after the last failure) but
  // whose removal failed: never sent again, only their removal is retried.
  std::set<int64_t> doneNotRemoved_;
  bool draining_ = false;
  std::optional<std::string> lastSendError_;
  bool breakerTripped_ = false;
};

}  // namespace pavisk
