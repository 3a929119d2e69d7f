#include "core/store/app_store.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/support/paths.hpp"
#include "core/support/text.hpp"

namespace pavisk {

namespace {

DatabaseMigrator makeMigrator() {
  DatabaseMigrator migrator;

  migrator.registerMigration("v1", [](Connection& db) {
    db.execute(
        "CREATE TABLE item_index (item_id TEXT NOT NULL PRIMARY KEY, external_id TEXT, "
        "kind TEXT NOT NULL, source_id TEXT, title TEXT, due_at DATETIME, start_at DATETIME, "
        "end_at DATETIME, completed BOOLEAN NOT NULL DEFAULT 0, last_modified DATETIME, "
        "origin TEXT NOT NULL DEFAULT 'external', source_guid TEXT)");
    db.execute("CREATE INDEX item_index_on_external_id ON item_index(external_id)");
    db.execute("CREATE INDEX item_index_on_source_guid ON item_index(source_guid)");

    db.execute(
        "CREATE TABLE item_tags (item_id TEXT NOT NULL, tag TEXT NOT NULL, "
        "PRIMARY KEY (item_id, tag))");
    db.execute("CREATE INDEX item_tags_on_tag ON item_tags(tag)");

    db.execute(
        "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE, "
        "title TEXT, site TEXT, summary TEXT, icon BLOB, source_guid TEXT, "
        "created_at DATETIME NOT NULL, deleted_at DATETIME)");

    db.execute(
        "CREATE TABLE bookmark_tags (bookmark_id INTEGER NOT NULL "
        "REFERENCES bookmarks(id) ON DELETE CASCADE, tag TEXT NOT NULL, "
        "PRIMARY KEY (bookmark_id, tag))");
    db.execute("CREATE INDEX bookmark_tags_on_tag ON bookmark_tags(tag)");

    db.execute(
        "CREATE TABLE processed_messages (rowid INTEGER PRIMARY KEY, guid TEXT NOT NULL UNIQUE, "
        "received_at DATETIME, command TEXT, result TEXT, item_id TEXT)");

    db.execute(
        "CREATE TABLE sent_messages (guid TEXT PRIMARY KEY, sent_at DATETIME NOT NULL, "
        "kind TEXT, item_id TEXT)");

    db.execute(
        "CREATE TABLE sent_alerts (item_id TEXT NOT NULL, fire_at DATETIME NOT NULL, "
        "sent_at DATETIME NOT NULL, late BOOLEAN NOT NULL DEFAULT 0, "
        "PRIMARY KEY (item_id, fire_at))");

    db.execute(
        "CREATE TABLE list_context (n INTEGER NOT NULL, item_id TEXT NOT NULL, "
        "kind TEXT NOT NULL, created_at DATETIME NOT NULL)");

    db.execute(
        "CREATE TABLE corrections (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, "
        "predicted TEXT NOT NULL, corrected TEXT NOT NULL, created_at DATETIME NOT NULL)");

    db.execute(
        "CREATE TABLE undo_log (id INTEGER PRIMARY KEY AUTOINCREMENT, action TEXT NOT NULL, "
        "before_json TEXT NOT NULL, created_at DATETIME NOT NULL)");

    db.execute(
        "CREATE TABLE inbox (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, "
        "source_guid TEXT, created_at DATETIME NOT NULL, deleted_at DATETIME)");

    db.execute("CREATE TABLE settings (key TEXT NOT NULL PRIMARY KEY, value TEXT)");
  });

  migrator.registerMigration("v2", [](Connection& db) {
    db.execute("ALTER TABLE processed_messages ADD COLUMN captured BOOLEAN NOT NULL DEFAULT 0");
  });

  migrator.registerMigration("v3", [](Connection& db) {
    db.execute("ALTER TABLE bookmarks ADD COLUMN image_url TEXT");
    db.execute("ALTER TABLE bookmarks ADD COLUMN icon_url TEXT");
    db.execute("ALTER TABLE bookmarks ADD COLUMN preview_at DATETIME");
  });

  migrator.registerMigration(
      "v4", [](Connection& db) { db.execute("ALTER TABLE inbox ADD COLUMN title TEXT"); });

  migrator.registerMigration("v5", [](Connection& db) {
    db.execute("ALTER TABLE item_index ADD COLUMN state TEXT NOT NULL DEFAULT 'open'");
    db.execute("ALTER TABLE item_index ADD COLUMN list_name TEXT");
    db.execute("ALTER TABLE item_index ADD COLUMN first_seen DATETIME");
    db.execute("ALTER TABLE list_context ADD COLUMN last_modified DATETIME");
    db.execute(
        "CREATE TABLE alert_snoozes (item_id TEXT NOT NULL, fire_at DATETIME NOT NULL, "
        "PRIMARY KEY (item_id, fire_at))");
  });

  migrator.registerMigration("v6", [](Connection& db) {
    db.execute("ALTER TABLE bookmarks ADD COLUMN ai_summary TEXT");
    db.execute("ALTER TABLE bookmarks ADD COLUMN ai_at DATETIME");
  });

  migrator.registerMigration("v7", [](Connection& db) {
    db.execute("ALTER TABLE inbox ADD COLUMN ai_summary TEXT");
    db.execute("ALTER TABLE inbox ADD COLUMN ai_at DATETIME");
  });

  migrator.registerMigration("v8", [](Connection& db) {
    db.execute(
        "CREATE TABLE chat_threads (id TEXT NOT NULL PRIMARY KEY, title TEXT, "
        "created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL)");
    db.execute("CREATE INDEX chat_threads_on_updated_at ON chat_threads(updated_at)");
    db.execute(
        "CREATE TABLE chat_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "thread_id TEXT NOT NULL REFERENCES chat_threads(id) ON DELETE CASCADE, "
        "role TEXT NOT NULL, text TEXT, agent TEXT, answer BLOB, created_at DATETIME NOT NULL)");
    db.execute("CREATE INDEX chat_messages_on_thread_id ON chat_messages(thread_id)");
  });

  migrator.registerMigration(
      "v9", [](Connection& db) { db.execute("ALTER TABLE chat_threads ADD COLUMN summary TEXT"); });

  migrator.registerMigration("v10", [](Connection& db) {
    db.execute(
        "CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL, "
        "item_id TEXT, attempts INTEGER NOT NULL DEFAULT 0, next_attempt_at DATETIME NOT NULL, "
        "created_at DATETIME NOT NULL, last_error TEXT)");
  });

  migrator.registerMigration("v11", [](Connection& db) {
    db.execute("ALTER TABLE list_context ADD COLUMN channel TEXT NOT NULL DEFAULT 'phone'");
    db.execute("ALTER TABLE undo_log ADD COLUMN channel TEXT NOT NULL DEFAULT 'phone'");
  });

  migrator.registerMigration("v12", [](Connection& db) {
    db.execute("ALTER TABLE outbox ADD COLUMN kind TEXT NOT NULL DEFAULT 'reply'");
  });

  migrator.registerMigration("v13", [](Connection& db) {
    db.execute(
        "CREATE TABLE entry_merges (guid TEXT PRIMARY KEY, ref TEXT NOT NULL, "
        "merged_at DATETIME NOT NULL)");
  });

  migrator.registerMigration(
      "v14", [](Connection& db) { db.execute("DROP TABLE IF EXISTS entry_trail"); });

  migrator.registerMigration("v15", [](Connection& db) {
    db.execute("CREATE TABLE source_images (guid TEXT NOT NULL PRIMARY KEY, path TEXT NOT NULL)");
  });

  migrator.registerMigration("v16", [](Connection& db) {
    db.execute(
        "CREATE TABLE health_days (day TEXT NOT NULL PRIMARY KEY, steps INTEGER, "
        "active_kcal INTEGER, updated_at DATETIME NOT NULL)");
  });

  migrator.registerMigration(
      "v17", [](Connection& db) { db.execute("ALTER TABLE health_days ADD COLUMN spo2 DOUBLE"); });

  return migrator;
}

}  // namespace

std::filesystem::path AppStore::defaultPath() {
  const auto path = paths::appDatabase();
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return path;
}

const DatabaseMigrator& AppStore::migrator() {
  static const DatabaseMigrator instance = makeMigrator();
  return instance;
}

AppStore::AppStore(std::unique_ptr<Database> db, const Clock& clock)
    : db_(std::move(db)), clock_(&clock) {}

std::unique_ptr<AppStore> AppStore::init(const std::filesystem::path& path, const Clock& clock) {
  auto db = std::make_unique<Database>(path);
  migrator().migrate(*db);
  return std::unique_ptr<AppStore>(new AppStore(std::move(db), clock));
}

std::unique_ptr<AppStore> AppStore::inMemory(const Clock& clock) {
  auto db = Database::inMemory();
  migrator().migrate(*db);
  return std::unique_ptr<AppStore>(new AppStore(std::move(db), clock));
}

// MARK: Settings

std::optional<std::string> AppStore::setting(const std::string& key) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT value FROM settings WHERE key = ?", {key},
                  [](const Row& row) { return row.text("value"); })
        .value_or(std::nullopt);
  });
}

void AppStore::setSetting(const std::string& key, const std::optional<std::string>& value) {
  db_->write([&](Connection& db) {
    if (value) {
      db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, *value});
    } else {
      db.execute("DELETE FROM settings WHERE key = ?", {key});
    }
  });
}

namespace {

// The whole text as a decimal number of seconds: no blank, no trailing text,
// an optional sign; not infinite or NaN.
std::optional<double> secondsText(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+')
    digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && digits.size() == 1)) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  if (!std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<Date> AppStore::dateSetting(const std::string& key) {
  const auto text = setting(key);
  if (!text)
    return std::nullopt;
  const auto seconds = secondsText(*text);
  if (!seconds)
    return std::nullopt;
  return Date::fromSecondsSince1970(*seconds);
}

void AppStore::setDateSetting(const std::string& key, const std::optional<Date>& date) {
  if (date) {
    setSetting(key, shortestDecimal(date->secondsSince1970(), true));
  } else {
    setSetting(key, std::nullopt);
  }
}

bool AppStore::capturesGetReplies() {
  return setting("capture_replies") == "on";
}

// MARK: Processed and sent messages

void AppStore::recordProcessed(std::int64_t rowID, const std::string& guid, Date date,
                               const std::optional<std::string>& command,
                               const std::optional<std::string>& result,
                               const std::optional<std::string>& itemID, bool captured) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT OR REPLACE INTO processed_messages (rowid, guid, received_at, command, result, "
        "item_id, captured)\nVALUES (?, ?, ?, ?, ?, ?, ?)",
        {rowID, guid, date, command, result, itemID, captured});
  });
}

bool AppStore::isProcessed(const std::string& guid) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT EXISTS(SELECT 1 FROM processed_messages WHERE guid = ?)", {guid},
                  [](const Row& row) { return row.booleanAt(0).value_or(false); })
        .value_or(false);
  });
}

std::optional<std::int64_t> AppStore::lastProcessedRowID() {
  return db_->read([](Connection& db) {
    return db
        .fetchOne("SELECT MAX(rowid) FROM processed_messages", {},
                  [](const Row& row) { return row.integerAt(0); })
        .value_or(std::nullopt);
  });
}

std::optional<std::string> AppStore::capturedItemID(const std::string& guid) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne(
            "SELECT item_id FROM processed_messages WHERE guid = ? AND captured = 1 AND item_id IS "
            "NOT NULL",
            {guid}, [](const Row& row) { return row.text("item_id"); })
        .value_or(std::nullopt);
  });
}

void AppStore::recordSent(const std::string& guid, const std::optional<std::string>& kind,
                          const std::optional<std::string>& itemID, Date at) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT OR IGNORE INTO sent_messages (guid, sent_at, kind, item_id) VALUES (?, ?, ?, ?)",
        {guid, at, kind, itemID});
  });
}

std::set<std::string> AppStore::sentGUIDs(Date since) {
  return db_->read([&](Connection& db) {
    std::set<std::string> guids;
    db.forEach("SELECT guid FROM sent_messages WHERE sent_at > ?", {since}, [&](const Row& row) {
      if (auto guid = row.text("guid"))
        guids.insert(std::move(*guid));
    });
    return guids;
  });
}

std::optional<AppStore::SentInfo> AppStore::sentInfo(const std::string& guid) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT kind, item_id FROM sent_messages WHERE guid = ?", {guid},
                       [](const Row& row) {
                         return SentInfo{row.text("kind"), row.text("item_id")};
                       });
  });
}

std::optional<std::string> AppStore::itemIDForSentGUID(const std::string& guid) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT item_id FROM sent_messages WHERE guid = ?", {guid},
                  [](const Row& row) { return row.text("item_id"); })
        .value_or(std::nullopt);
  });
}

std::vector<AppStore::Activity> AppStore::recentActivity(int limit) {
  const Date now = clock_->now();
  return db_->read([&](Connection& db) {
    return db.fetchAll(
        "SELECT rowid, received_at, command, result, captured FROM processed_messages\nWHERE "
        "COALESCE(result, '') NOT IN ('own', 'duplicate', 'empty') ORDER BY rowid DESC LIMIT ?",
        {limit}, [&](const Row& row) {
          Activity activity;
          activity.id = row.integer("rowid").value_or(0);
          activity.at = row.date("received_at").value_or(now);
          activity.input = row.text("command");
          activity.result = row.text("result");
          activity.outcome = classifyActivity(row.boolean("captured").value_or(false),
                                              activity.input, activity.result);
          return activity;
        });
  });
}

std::vector<AppStore::RecentCapture> AppStore::recentCaptures(int limit) {
  const Date now = clock_->now();
  return db_->read([&](Connection& db) {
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

// MARK: Item index

namespace {

IndexRow decodeIndexRow(const Row& row) {
  IndexRow index;
  index.itemID = row.text("item_id").value_or("");
  index.externalID = row.text("external_id");
  index.kind = itemKindFromRawValue(row.text("kind").value_or("")).value_or(ItemKind::reminder);
  index.title = row.text("title").value_or("");
  index.listName = row.text("list_name");
  index.due = row.date("due_at");
  index.start = row.date("start_at");
  index.completed = row.boolean("completed").value_or(false);
  index.lastModified = row.date("last_modified");
  index.origin = row.text("origin").value_or("external");
  index.state =
      indexRowStateFromRawValue(row.text("state").value_or("")).value_or(IndexRow::State::open);
  index.firstSeen = row.date("first_seen");
  return index;
}

}  // namespace

void AppStore::upsertIndex(const PavItem& item, IndexRow::State state, Date firstSeen) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO item_index (item_id, external_id, kind, title, list_name, due_at, start_at, "
        "end_at, completed, last_modified, origin, state, first_seen)\nVALUES (?, ?, ?, ?, ?, ?, "
        "?, "
        "?, ?, ?, 'external', ?, ?)\nON CONFLICT(item_id) DO UPDATE SET external_id = "
        "excluded.external_id, kind = excluded.kind, title = excluded.title, list_name = "
        "excluded.list_name, due_at = excluded.due_at, start_at = excluded.start_at, end_at = "
        "excluded.end_at, completed = excluded.completed, last_modified = excluded.last_modified, "
        "state = excluded.state, first_seen = COALESCE(item_index.first_seen, excluded.first_seen)",
        {item.id, item.externalID, rawValue(item.kind), item.title, item.listName, item.due,
         item.start, item.end, item.completed, item.lastModified, rawValue(state), firstSeen});
  });
}

void AppStore::setIndexState(const std::string& id, IndexRow::State state) {
  db_->write([&](Connection& db) {
    db.execute("UPDATE item_index SET state = ? WHERE item_id = ?", {rawValue(state), id});
  });
}

std::vector<IndexRow> AppStore::indexRows(const std::vector<IndexRow::State>& states) {
  if (states.empty())
    return {};
  std::string sql = "SELECT * FROM item_index WHERE state IN (";
  Arguments arguments;
  for (std::size_t i = 0; i < states.size(); ++i) {
    sql += i == 0 ? "?" : ",?";
    arguments.emplace_back(rawValue(states[i]));
  }
  sql += ")";
  return db_->read([&](Connection& db) { return db.fetchAll(sql, arguments, decodeIndexRow); });
}

std::optional<IndexRow> AppStore::indexRow(const std::string& id) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM item_index WHERE item_id = ?", {id}, decodeIndexRow);
  });
}

std::optional<IndexRow> AppStore::indexRowByExternalID(const std::string& externalID) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM item_index WHERE external_id = ? ORDER BY first_seen DESC",
                       {externalID}, decodeIndexRow);
  });
}

void AppStore::renameItemID(const std::string& from, const std::string& to) {
  db_->write([&](Connection& db) {
    const Arguments newThenOld = {to, from};
    db.execute(
        "DELETE FROM item_index WHERE item_id = ? AND EXISTS (SELECT 1 FROM item_index WHERE "
        "item_id = ?)",
        newThenOld);
    db.execute("UPDATE item_index SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE OR IGNORE item_tags SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE sent_messages SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE sent_alerts SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE alert_snoozes SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE list_context SET item_id = ? WHERE item_id = ?", newThenOld);
  });
}

std::vector<IndexRow> AppStore::externalItems(Date since) {
  return db_->read([&](Connection& db) {
    return db.fetchAll(
        "SELECT * FROM item_index WHERE origin = 'external' AND first_seen > ? AND state IN "
        "('open', 'outside')\nORDER BY first_seen",
        {since}, decodeIndexRow);
  });
}

void AppStore::recordAppItem(const std::string& id, const std::optional<std::string>& externalID,
                             ItemKind kind, const std::string& title,
                             const std::optional<std::string>& sourceGUID) {
  const Date now = clock_->now();
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO item_index (item_id, external_id, kind, title, origin, source_guid, "
        "first_seen)\nVALUES (?, ?, ?, ?, 'app', ?, ?)\nON CONFLICT(item_id) DO UPDATE SET origin "
        "= 'app', source_guid = excluded.source_guid",
        {id, externalID, rawValue(kind), title, sourceGUID, now});
  });
}

std::optional<std::string> AppStore::itemIDForSourceGUID(const std::string& sourceGUID) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT item_id FROM item_index WHERE source_guid = ?", {sourceGUID},
                  [](const Row& row) { return row.text("item_id"); })
        .value_or(std::nullopt);
  });
}

std::int64_t AppStore::indexCount() {
  return db_->read([](Connection& db) {
    return db
        .fetchOne("SELECT COUNT(*) FROM item_index", {},
                  [](const Row& row) { return row.integerAt(0).value_or(0); })
        .value_or(0);
  });
}

// MARK: Item tags

void AppStore::setTags(const std::vector<std::string>& tags, const std::string& itemID) {
  const std::set<std::string> distinct(tags.begin(), tags.end());
  db_->write([&](Connection& db) {
    db.execute("DELETE FROM item_tags WHERE item_id = ?", {itemID});
    for (const auto& tag : distinct) {
      db.execute("INSERT INTO item_tags (item_id, tag) VALUES (?, ?)", {itemID, tag});
    }
  });
}

std::vector<std::string> AppStore::tags(const std::string& itemID) {
  return db_->read([&](Connection& db) {
    return db.fetchAll("SELECT tag FROM item_tags WHERE item_id = ? ORDER BY tag", {itemID},
                       [](const Row& row) { return row.text("tag").value_or(""); });
  });
}

std::map<std::string, std::vector<std::string>> AppStore::allItemTags() {
  return db_->read([](Connection& db) {
    std::map<std::string, std::vector<std::string>> result;
    db.forEach("SELECT item_id, tag FROM item_tags ORDER BY tag", {}, [&](const Row& row) {
      result[row.text("item_id").value_or("")].push_back(row.text("tag").value_or(""));
    });
    return result;
  });
}

std::set<std::string> AppStore::itemIDsWithTag(const std::string& tag) {
  const std::string lower = text::lowercased(tag);
  return db_->read([&](Connection& db) {
    std::set<std::string> ids;
    db.forEach("SELECT item_id FROM item_tags WHERE tag = ?", {lower},
               [&](const Row& row) { ids.insert(row.text("item_id").value_or("")); });
    return ids;
  });
}

// MARK: Alert bookkeeping

bool AppStore::alertSent(const std::string& itemID, Date fireAt) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT EXISTS(SELECT 1 FROM sent_alerts WHERE item_id = ? AND fire_at = ?)",
                  {itemID, fireAt}, [](const Row& row) { return row.booleanAt(0).value_or(false); })
        .value_or(false);
  });
}

void AppStore::recordAlert(const std::string& itemID, Date fireAt, Date sentAt, bool late) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT OR IGNORE INTO sent_alerts (item_id, fire_at, sent_at, late) VALUES (?, ?, ?, ?)",
        {itemID, fireAt, sentAt, late});
    db.execute("DELETE FROM sent_alerts WHERE sent_at < ?", {sentAt.adding(-2'592'000)});
  });
}

void AppStore::addAlertSnooze(const std::string& itemID, Date at) {
  db_->write([&](Connection& db) {
    db.execute("INSERT OR IGNORE INTO alert_snoozes (item_id, fire_at) VALUES (?, ?)",
               {itemID, at});
  });
}

std::vector<std::pair<std::string, Date>> AppStore::alertSnoozes(Date after) {
  return db_->write([&](Connection& db) {
    db.execute("DELETE FROM alert_snoozes WHERE fire_at < ?", {after.adding(-172'800)});
    std::vector<std::pair<std::string, Date>> result;
    db.forEach("SELECT * FROM alert_snoozes WHERE fire_at > ?", {after}, [&](const Row& row) {
      if (auto fireAt = row.date("fire_at")) {
        result.emplace_back(row.text("item_id").value_or(""), *fireAt);
      }
    });
    return result;
  });
}

// MARK: List context

void AppStore::setListContext(const std::vector<ListEntry>& entries, Date at,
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

std::optional<ListEntry> AppStore::listEntry(std::int64_t n, Date now, double ttl,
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

void AppStore::touchListEntry(const std::string& itemID, const std::optional<Date>& lastModified) {
  db_->write([&](Connection& db) {
    db.execute("UPDATE list_context SET last_modified = ? WHERE item_id = ?",
               {lastModified, itemID});
  });
}

// MARK: Undo log

std::int64_t AppStore::pushUndo(const std::string& action, const std::string& beforeJSON, Date at,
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

std::optional<std::pair<std::string, std::string>> AppStore::popUndo(std::optional<std::int64_t> id,
                                                                     ConversationChannel channel) {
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

std::vector<std::pair<std::int64_t, std::string>> AppStore::undoEntries(ConversationChannel channel,
                                                                        int limit) {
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

void AppStore::addCorrection(const Correction& correction, Date at) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO corrections (text, predicted, corrected, created_at) VALUES (?, ?, ?, ?)",
        {correction.text, rawValue(correction.predicted), rawValue(correction.corrected), at});
  });
}

std::vector<Correction> AppStore::recentCorrections(int limit) {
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
