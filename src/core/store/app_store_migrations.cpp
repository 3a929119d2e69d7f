// The migrations of the app database, "v1" to "v20", in order: the schema
// every table of the store reads and writes.

#include "core/store/app_store.hpp"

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

  // The live bookmarks newest first, as every listing reads them: the newest
  // few come from the index instead of a sort of every row.
  migrator.registerMigration("v18", [](Connection& db) {
    db.execute(
        "CREATE INDEX bookmarks_on_created_at ON bookmarks(created_at DESC, id DESC) "
        "WHERE deleted_at IS NULL");
  });

  // The alarms of the items: which of them went out, and by which way (a
  // desktop notification or a chat alert), so that none goes out twice.
  migrator.registerMigration("v19", [](Connection& db) {
    db.execute(
        "CREATE TABLE fired_alarms (item_id TEXT NOT NULL, fire_at DATETIME NOT NULL, "
        "path TEXT NOT NULL, fired_at DATETIME NOT NULL, late BOOLEAN NOT NULL DEFAULT 0, "
        "PRIMARY KEY (item_id, fire_at))");
  });

  // The outbox row an earlier page of the same text holds, which must go out
  // first: a row that keeps failing holds back only the pages after it.
  migrator.registerMigration("v20", [](Connection& db) {
    db.execute("ALTER TABLE outbox ADD COLUMN follows INTEGER");
  });

  // Which occurrence of a repeating event a list line showed: its lines share
  // the event's identifier.
  migrator.registerMigration("v21", [](Connection& db) {
    db.execute("ALTER TABLE list_context ADD COLUMN occurrence_start DATETIME");
  });

  // What each change left of the entries it touched, beside its undo row
  // (the row's id), and the change a reply confirms: a dislike on the reply
  // takes back that change while it stands.
  migrator.registerMigration("v22", [](Connection& db) {
    db.execute(
        "CREATE TABLE undo_changes (undo_id INTEGER PRIMARY KEY, saved TEXT, "
        "entries TEXT NOT NULL)");
    db.execute("ALTER TABLE outbox ADD COLUMN change_id INTEGER");
    db.execute("ALTER TABLE sent_messages ADD COLUMN change_id INTEGER");
  });

  // A change that is no change of what messages saved (an emphasis, the
  // snooze of an alarm) keeps the state it found each entry in, so that the
  // change before it still stands. The states of the rows before this
  // version (whole entries) stay as they are: the engine reads them as
  // earlier fingerprints.
  migrator.registerMigration(
      "v23", [](Connection& db) { db.execute("ALTER TABLE undo_changes ADD COLUMN passed TEXT"); });

  return migrator;
}

}  // namespace

const DatabaseMigrator& AppStore::migrator() {
  static const DatabaseMigrator instance = makeMigrator();
  return instance;
}

}  // namespace pavisk
