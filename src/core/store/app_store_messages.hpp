#pragma once

// Processed and sent messages of the app database: "processed_messages" (every
// Messages row the pipeline handled) and "sent_messages" (every message the
// program sent), and the activity read from the first.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store/activity.hpp"
#include "core/store/database.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreMessages {
 public:
  using Activity = pavisk::Activity;
  using RecentCapture = pavisk::RecentCapture;

  // `db` and `clock` must outlive the tables; `clock` gives the date of a row
  // that has none.
  AppStoreMessages(Database& db, const Clock& clock) : db_(&db), clock_(&clock) {}

  // Records a handled Messages row, replacing a row with the same row id or
  // guid whole.
  void recordProcessed(std::int64_t rowID, const std::string& guid, Date date,
                       const std::optional<std::string>& command,
                       const std::optional<std::string>& result,
                       const std::optional<std::string>& itemID, bool captured);
  // The same for any message record with `rowID`, `guid` and `date`.
  template <class Message>
  void recordProcessed(const Message& message, const std::optional<std::string>& command,
                       const std::optional<std::string>& result,
                       const std::optional<std::string>& itemID, bool captured) {
    recordProcessed(message.rowID, message.guid, message.date, command, result, itemID, captured);
  }
  // A reply waiting to be queued with the record of the message it answers.
  struct QueuedReply {
    std::string body;
    std::optional<std::string> itemID;
    std::string kind;
    std::optional<int64_t> change = std::nullopt;  // OutboxEntry::change
    bool operator==(const QueuedReply&) const = default;
  };
  // Records a handled message and queues the replies to it (as
  // AppStoreOutbox::enqueueOutbox with `queuedAt` and `cap`, each reply
  // following the one before: they are the pages of one answer) in one
  // transaction: a message is never left recorded without its reply, so a
  // process that ends in between neither loses the reply nor handles the
  // message again. Returns the new outbox ids; throws with nothing written.
  std::vector<int64_t> recordProcessedAndQueue(std::int64_t rowID, const std::string& guid,
                                               Date date, const std::optional<std::string>& command,
                                               const std::optional<std::string>& result,
                                               const std::optional<std::string>& itemID,
                                               bool captured,
                                               const std::vector<QueuedReply>& replies,
                                               Date queuedAt, int cap);
  bool isProcessed(const std::string& guid);
  // The highest Messages row id handled; absent when none was.
  std::optional<std::int64_t> lastProcessedRowID();
  // The entry a message was captured as, when it was captured as one.
  std::optional<std::string> capturedItemID(const std::string& guid);

  // Records a message the program sent, with the change it confirms (an undo
  // row) when it confirms one; a guid recorded before keeps its row.
  void recordSent(const std::string& guid, const std::optional<std::string>& kind,
                  const std::optional<std::string>& itemID, Date at,
                  std::optional<int64_t> change = std::nullopt);
  // The guids of messages sent strictly after `since`.
  std::set<std::string> sentGUIDs(Date since);
  struct SentInfo {
    std::optional<std::string> kind;
    std::optional<std::string> itemID;
    // The change it confirms; absent also for a message sent before replies
    // were recorded with their change.
    std::optional<int64_t> change = std::nullopt;
    bool operator==(const SentInfo&) const = default;
  };
  // The kind, entry and change of a sent message; absent when it was never
  // recorded.
  std::optional<SentInfo> sentInfo(const std::string& guid);
  // The entry of a sent message; absent when unrecorded or without one.
  std::optional<std::string> itemIDForSentGUID(const std::string& guid);

  // The newest handled messages, newest first, without the pipeline's own
  // replies, repeats and empty messages.
  std::vector<Activity> recentActivity(int limit);
  // The newest captured messages, newest first.
  std::vector<RecentCapture> recentCaptures(int limit);

 private:
  Database* db_;
  const Clock* clock_;
};

}  // namespace pavisk
