#pragma once

// The outbox of the app database: texts waiting to be sent into the
// self-chat, oldest first ("outbox").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/database.hpp"
#include "core/store/outbox_entry.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreOutbox {
 public:
  using OutboxEntry = pavisk::OutboxEntry;

  // `db` must outlive the table.
  explicit AppStoreOutbox(Database& db) : db_(&db) {}

  // Inserts the text and keeps only the rows whose id lies within `cap` of the
  // new id. Returns the new id. `follows` names the row of the previous page
  // of the same text, which must go out first; `change` the change the reply
  // confirms (OutboxEntry::change).
  int64_t enqueueOutbox(const std::string& body, const std::optional<std::string>& itemID,
                        const std::string& kind, Date at, int cap,
                        std::optional<int64_t> follows = std::nullopt,
                        std::optional<int64_t> change = std::nullopt);
  // The same inside a write transaction that does more.
  static int64_t enqueueOutbox(Connection& db, const std::string& body,
                               const std::optional<std::string>& itemID, const std::string& kind,
                               Date at, int cap, std::optional<int64_t> follows = std::nullopt,
                               std::optional<int64_t> change = std::nullopt);
  // The oldest row, whether due or not.
  std::optional<OutboxEntry> outboxHead();
  // The rows, oldest first, that wait for no earlier page still queued:
  // those that may go out as soon as they are due.
  std::vector<OutboxEntry> outboxReady();
  int64_t outboxCount();
  void removeOutbox(int64_t id);
  void failOutbox(int64_t id, const std::string& error, Date retryAt);
  int64_t pruneOutbox(Date createdBefore);
  static OutboxEntry outboxEntry(const Row& row);

 private:
  Database* db_;
};

}  // namespace pavisk
