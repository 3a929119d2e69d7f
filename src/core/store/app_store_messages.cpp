// Processed and sent messages, and the activity read from them.

#include "core/store/app_store_messages.hpp"

#include "core/store/app_store_outbox.hpp"

namespace pavisk {

namespace {

// Keeps one record of handled messages and one of sent messages, and answers questions about both
// by guid. This insert is shared by the two ways of recording a handled message; it takes an open
// connection so that it joins the caller's write, where replies can be queued beside it. The
// captured flag and the result text stored here later decide which rows appear as captures and
// which as activity.
void insertProcessed(Connection& db, std::int64_t rowID, const std::string& guid, Date date,
                     const std::optional<std::string>& command,
                     const std::optional<std::string>& result,
                     const std::optional<std::string>& itemID, bool captured) {
  // Both rowid and guid are unique, so a replacement can remove two rows: with (5, "A") and (6,
  // "B") stored, writing (5, "B") deletes both and leaves one.
  db.execute(
      "INSERT OR REPLACE INTO processed_messages (rowid, guid, received_at, command, result, "
      "item_id, captured)\nVALUES (?, ?, ?, ?, ?, ?, ?)",
      {rowID, guid, date, command, result, itemID, captured});
}

}  // namespace

void AppStoreMessages::recordProcessed(std::int64_t rowID, const std::string& guid, Date date,
                                       const std::optional<std::string>& command,
                                       const std::optional<std::string>& result,
                                       const std::optional<std::string>& itemID, bool captured) {
  db_->write([&](Connection& db) {
    insertProcessed(db, rowID, guid, date, command, result, itemID, captured);
  });
}

std::vector<int64_t> AppStoreMessages::recordProcessedAndQueue(
    std::int64_t rowID, const std::string& guid, Date date,
    const std::optional<std::string>& command, const std::optional<std::string>& result,
    const std::optional<std::string>& itemID, bool captured,
    const std::vector<QueuedReply>& replies, Date queuedAt, int cap) {
  return db_->write([&](Connection& db) {
    // The message goes in first, on the same connection as its replies; an exception from any step
    // must leave this lambda for the whole write to be undone.
    insertProcessed(db, rowID, guid, date, command, result, itemID, captured);
    std::vector<int64_t> ids;
    for (const QueuedReply& reply : replies) {
      // Each reply names the id queued just before it. If three replies get ids 10, 11 and 12,
      // their follows values are none, 10 and 11.
      const std::optional<int64_t> follows =
          ids.empty() ? std::nullopt : std::optional(ids.back());
      ids.push_back(AppStoreOutbox::enqueueOutbox(db, reply.body, reply.itemID, reply.kind,
                                                  queuedAt, cap, follows, reply.change));
    }
    // The ids stand in the order of the replies; without replies the message is still recorded and
    // the list is empty.
    return ids;
  });
}

bool AppStoreMessages::isProcessed(const std::string& guid) {
  return db_->read([&](Connection& db) {
    // EXISTS gives one row holding 0 or 1, so an unknown guid is a false value and not a missing
    // row.
    return db
        .fetchOne("SELECT EXISTS(SELECT 1 FROM processed_messages WHERE guid = ?)", {guid},
                  [](const Row& row) { return row.booleanAt(0).value_or(false); })
        .value_or(false);
  });
}

std::optional<std::int64_t> AppStoreMessages::lastProcessedRowID() {
  return db_->read([](Connection& db) {
    // MAX over an empty table still gives one row, holding NULL. The outer optional is then set
    // and the inner one empty, and value_or passes the inner one on.
    return db
        .fetchOne("SELECT MAX(rowid) FROM processed_messages", {},
                  [](const Row& row) { return row.integerAt(0); })
        .value_or(std::nullopt);
  });
}

std::optional<std::string> AppStoreMessages::capturedItemID(const std::string& guid) {
  return db_->read([&](Connection& db) {
    // An item_id alone is not enough: a row may name an entry without its message having been
    // captured as one, so the flag is tested too.
    return db
        .fetchOne(
            "SELECT item_id FROM processed_messages WHERE guid = ? AND captured = 1 AND item_id IS "
            "NOT NULL",
            {guid}, [](const Row& row) { return row.text("item_id"); })
        .value_or(std::nullopt);
  });
}

void AppStoreMessages::recordSent(const std::string& guid, const std::optional<std::string>& kind,
                                  const std::optional<std::string>& itemID, Date at,
                                  std::optional<int64_t> change) {
  db_->write([&](Connection& db) {
    // IGNORE, where handled messages use REPLACE: the first record of a guid keeps its kind, entry
    // and change, whatever a later call passes.
    db.execute(
        "INSERT OR IGNORE INTO sent_messages (guid, sent_at, kind, item_id, change_id) VALUES "
        "(?, ?, ?, ?, ?)",
        {guid, at, kind, itemID, change});
  });
}

std::set<std::string> AppStoreMessages::sentGUIDs(Date since) {
  return db_->read([&](Connection& db) {
    std::set<std::string> guids;
    // A message sent exactly at `since` is left out.
    db.forEach("SELECT guid FROM sent_messages WHERE sent_at > ?", {since}, [&](const Row& row) {
      // SQLite lets a text primary key hold NULL unless it is declared NOT NULL, and this column
      // is not, so a row without a guid is skipped.
      if (auto guid = row.text("guid"))
        guids.insert(std::move(*guid));
    });
    return guids;
  });
}

std::optional<AppStoreMessages::SentInfo> AppStoreMessages::sentInfo(const std::string& guid) {
  return db_->read([&](Connection& db) {
    // A recorded message with no kind, entry or change gives a SentInfo with empty fields, which
    // callers can tell from an absent result.
    return db.fetchOne(
        "SELECT kind, item_id, change_id FROM sent_messages WHERE guid = ?", {guid},
        [](const Row& row) {
          return SentInfo{row.text("kind"), row.text("item_id"), row.integer("change_id")};
        });
  });
}

std::optional<std::string> AppStoreMessages::itemIDForSentGUID(const std::string& guid) {
  return db_->read([&](Connection& db) {
    // Unlike sentInfo, this folds an unrecorded message and one without an entry into the same
    // nullopt.
    return db
        .fetchOne("SELECT item_id FROM sent_messages WHERE guid = ?", {guid},
                  [](const Row& row) { return row.text("item_id"); })
        .value_or(std::nullopt);
  });
}

std::vector<AppStoreMessages::Activity> AppStoreMessages::recentActivity(int limit) {
  // Read once before the query, so that all undated rows of one call get the same time.
  const Date now = clock_->now();
  return db_->read([&](Connection& db) {
    // NULL NOT IN (...) is NULL, which WHERE treats as no match; COALESCE keeps the rows without a
    // result. The filter runs before LIMIT, so hidden rows do not use up the count.
    return db.fetchAll(
        "SELECT rowid, received_at, command, result, captured FROM processed_messages\nWHERE "
        "COALESCE(result, '') NOT IN ('own', 'duplicate', 'empty') ORDER BY rowid DESC LIMIT ?",
        {limit}, [&](const Row& row) {
          Activity activity;
          activity.id = row.integer("rowid").value_or(0);
          activity.at = row.date("received_at").value_or(now);
          activity.input = row.text("command");
          activity.result = row.text("result");
          // Needs input and result, so it comes after both are set.
          activity.outcome = classifyActivity(row.boolean("captured").value_or(false),
                                              activity.input, activity.result);
          return activity;
        });
  });
}

std::vector<AppStoreMessages::RecentCapture> AppStoreMessages::recentCaptures(int limit) {
  const Date now = clock_->now();
  return db_->read([&](Connection& db) {
    // Only the flag filters here; the result text does not hide a captured message. Row id gives
    // the order, not received_at, which may be absent.
    return db.fetchAll(
        "SELECT rowid, received_at, result FROM processed_messages WHERE captured = 1 ORDER BY "
        "rowid DESC LIMIT ?",
        {limit}, [&](const Row& row) {
          return RecentCapture{row.integer("rowid").value_or(0),
                               row.date("received_at").value_or(now),
                               row.text("result").value_or("")};
        });
  });
}

}  // namespace pavisk
