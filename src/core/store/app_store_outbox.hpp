#pragma once

// The outbox of the app database: texts waiting to be sent into the
// self-chat, oldest first ("outbox").

#include <cstdint>
#include <optional>
#include <string>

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
  // new id. Returns the new id.
  int64_t enqueueOutbox(const std::string& body, const std::optional<std::string>& itemID,
                        const std::string& kind, Date at, int cap);
  // The same inside a write transaction that does more.
  static int64_t enqueueOutbox(Connection& db, const std::string& body,
                               const std::optional<std::string>& itemID, const std::string& kind,
                               Date at, int cap);
  std::optional<OutboxEntry> outboxHead();
  int64_t outboxCount();
  void removeOutbox(int64_t id);
  void failOutbox(int64_t id, const std::string& error, Date retryAt);
  int64_t pruneOutbox(Date createdBefore);
  static OutboxEntry outboxEntry(const Row& row);

 private:
  Database* db_;
};

}  // namespace pavisk
