// The outbox: texts waiting to be sent into the self-chat, oldest first.

#include "core/store/app_store_outbox.hpp"

namespace pavisk {

// Decodes by column name, so it needs every column of the row, as SELECT * gives them. A NULL
// "kind" reads as "reply"; item_id, last_error, follows and change_id stay absent when NULL, since
// their absence means something.
OutboxEntry AppStoreOutbox::outboxEntry(const Row& row) {
  return OutboxEntry{.id = row.integer("id").value_or(0),
                     .body = row.text("body").value_or(""),
                     .itemID = row.text("item_id"),
                     .attempts = row.integer("attempts").value_or(0),
                     .nextAttemptAt = row.date("next_attempt_at").value_or(Date()),
                     .createdAt = row.date("created_at").value_or(Date()),
                     .lastError = row.text("last_error"),
                     .kind = row.text("kind").value_or("reply"),
                     .follows = row.integer("follows"),
                     .change = row.integer("change_id")};
}

int64_t AppStoreOutbox::enqueueOutbox(const std::string& body,
                                      const std::optional<std::string>& itemID,
                                      const std::string& kind, Date at, int cap,
                                      std::optional<int64_t> follows,
                                      std::optional<int64_t> change) {
  // Insert and trim share one transaction, so a failing trim takes the insert back as well.
  return db_->write([&](Connection& db) {
    return enqueueOutbox(db, body, itemID, kind, at, cap, follows, change);
  });
}

int64_t AppStoreOutbox::enqueueOutbox(Connection& db, const std::string& body,
                                      const std::optional<std::string>& itemID,
                                      const std::string& kind, Date at, int cap,
                                      std::optional<int64_t> follows,
                                      std::optional<int64_t> change) {
  // Both dates get `at`, so a new text is due from the moment it is queued.
  db.execute(
      "INSERT INTO outbox (body, item_id, kind, attempts, next_attempt_at, created_at, follows, "
      "change_id) VALUES (?, ?, ?, 0, ?, ?, ?, ?)",
      {body, itemID, kind, at, at, follows, change});
  const int64_t id = db.lastInsertRowID();
  // The trim goes by id distance, not by row count. With cap 100 and newest id 250, ids up to 150
  // go; if sent rows left gaps above that, fewer than 100 remain.
  db.execute("DELETE FROM outbox WHERE id <= (SELECT MAX(id) FROM outbox) - ?", {cap});
  return id;
}

std::optional<OutboxEntry> AppStoreOutbox::outboxHead() {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM outbox ORDER BY id LIMIT 1", {}, outboxEntry);
  });
}

std::vector<OutboxEntry> AppStoreOutbox::outboxReady() {
  return db_->read([&](Connection& db) {
    // With pages 7, 8 (follows 7) and 9 (follows 8) queued, only 7 comes back; once its row is
    // gone, 8 does. next_attempt_at is not looked at here, so the caller must compare it with the
    // time.
    return db.fetchAll(
        "SELECT * FROM outbox o WHERE o.follows IS NULL OR NOT EXISTS "
        "(SELECT 1 FROM outbox p WHERE p.id = o.follows) ORDER BY o.id",
        {}, outboxEntry);
  });
}

int64_t AppStoreOutbox::outboxCount() {
  return db_->read([&](Connection& db) {
    auto count = db.fetchOne("SELECT COUNT(*) FROM outbox", {},
                             [](const Row& row) { return row.integerAt(0); });
    return count && *count ? **count : 0;
  });
}

// Removing a row also frees the page that follows it for outboxReady.
void AppStoreOutbox::removeOutbox(int64_t id) {
  db_->write([&](Connection& db) { db.execute("DELETE FROM outbox WHERE id = ?", {id}); });
}

// The row keeps its id and so its place in the queue; only its due date moves.
void AppStoreOutbox::failOutbox(int64_t id, const std::string& error, Date retryAt) {
  db_->write([&](Connection& db) {
    db.execute(
        "UPDATE outbox SET attempts = attempts + 1, last_error = ?, next_attempt_at = ? "
        "WHERE id = ?",
        {error, retryAt, id});
  });
}

int64_t AppStoreOutbox::pruneOutbox(Date createdBefore) {
  return db_->write([&](Connection& db) {
    // Dates are stored as fixed-width text, so this text comparison is one of time. A row created
    // exactly at the limit stays.
    db.execute("DELETE FROM outbox WHERE created_at < ?", {createdBefore});
    return static_cast<int64_t>(db.changes());
  });
}

}  // namespace pavisk
