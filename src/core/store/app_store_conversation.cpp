// List context, undo log and corrections.

#include "core/store/app_store_conversation.hpp"

#include <algorithm>

namespace pavisk {

// MARK: List context

void AppStoreConversation::setListContext(const std::vector<ListEntry>& entries, Date at,
                                          ConversationChannel channel) {
  db_->write([&](Connection& db) {
    db.execute("DELETE FROM list_context WHERE channel = ?", {rawValue(channel)});
    for (const auto& entry : entries) {
      db.execute(
          "INSERT INTO list_context (n, item_id, kind, created_at, last_modified, channel) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {entry.n, entry.itemID, entry.kind, at, entry.lastModified, rawValue(channel)});
    }
  });
}

std::optional<ListEntry> AppStoreConversation::listEntry(std::int64_t n, Date now, double ttl,
                                                         ConversationChannel channel) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM list_context WHERE n = ? AND created_at > ? AND channel = ?",
                       {n, now.adding(-ttl), rawValue(channel)}, [](const Row& row) {
                         return ListEntry{row.integer("n").value_or(0),
                                          row.text("item_id").value_or(""),
                                          row.text("kind").value_or(""), row.date("last_modified")};
                       });
  });
}

void AppStoreConversation::touchListEntry(const std::string& itemID,
                                          const std::optional<Date>& lastModified) {
  db_->write([&](Connection& db) {
    db.execute("UPDATE list_context SET last_modified = ? WHERE item_id = ?",
               {lastModified, itemID});
  });
}

// MARK: Undo log

std::int64_t AppStoreConversation::pushUndo(const std::string& action,
                                            const std::string& beforeJSON, Date at,
                                            ConversationChannel channel) {
  return db_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO undo_log (action, before_json, created_at, channel) VALUES (?, ?, ?, ?)",
        {action, beforeJSON, at, rawValue(channel)});
    const std::int64_t id = db.lastInsertRowID();
    db.execute(
        "DELETE FROM undo_log WHERE id NOT IN (SELECT id FROM undo_log ORDER BY id DESC LIMIT 50)");
    return id;
  });
}

std::optional<std::pair<std::string, std::string>> AppStoreConversation::popUndo(
    std::optional<std::int64_t> id, ConversationChannel channel) {
  return db_->write([&](Connection& db) -> std::optional<std::pair<std::string, std::string>> {
    struct Found {
      std::int64_t id;
      std::string action;
      std::string beforeJSON;
    };
    auto decode = [](const Row& row) {
      return Found{row.integer("id").value_or(0), row.text("action").value_or(""),
                   row.text("before_json").value_or("")};
    };
    const auto found =
        id ? db.fetchOne("SELECT * FROM undo_log WHERE id = ?", {*id}, decode)
           : db.fetchOne("SELECT * FROM undo_log WHERE channel = ? ORDER BY id DESC LIMIT 1",
                         {rawValue(channel)}, decode);
    if (!found)
      return std::nullopt;
    db.execute("DELETE FROM undo_log WHERE id = ?", {found->id});
    return std::make_pair(found->action, found->beforeJSON);
  });
}

std::vector<std::pair<std::int64_t, std::string>> AppStoreConversation::undoEntries(
    ConversationChannel channel, int limit) {
  return db_->read([&](Connection& db) {
    return db.fetchAll(
        "SELECT id, before_json FROM undo_log WHERE channel = ? ORDER BY id DESC LIMIT ?",
        {rawValue(channel), limit}, [](const Row& row) {
          return std::make_pair(row.integer("id").value_or(0),
                                row.text("before_json").value_or(""));
        });
  });
}

// MARK: Corrections

void AppStoreConversation::addCorrection(const Correction& correction, Date at) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO corrections (text, predicted, corrected, created_at) VALUES (?, ?, ?, ?)",
        {correction.text, rawValue(correction.predicted), rawValue(correction.corrected), at});
  });
}

std::vector<Correction> AppStoreConversation::recentCorrections(int limit) {
  auto rows = db_->read([&](Connection& db) {
    std::vector<Correction> corrections;
    db.forEach("SELECT * FROM corrections ORDER BY id DESC LIMIT ?", {limit}, [&](const Row& row) {
      const auto predicted = itemKindFromRawValue(row.text("predicted").value_or(""));
      const auto corrected = itemKindFromRawValue(row.text("corrected").value_or(""));
      if (!predicted || !corrected)
        return;
      corrections.push_back(Correction{row.text("text").value_or(""), *predicted, *corrected});
    });
    return corrections;
  });
  std::reverse(rows.begin(), rows.end());
  return rows;
}

}  // namespace pavisk
