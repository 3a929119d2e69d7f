/*
 * Pins down the schema that AppStore builds and how an existing file is brought up to date when it
 * is opened. Some tests read SQLite's own catalogue and compare tables, columns, constraints and
 * indexes with literal expectations. Others first put a file into an older, newer or broken state,
 * then open it with AppStore::init and check which migrations are recorded and what became of the
 * data. Inner blocks set the order of steps there: the connection or stream that prepared the file
 * is closed before the next open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::readText;
using testing::TempFolder;

std::vector<std::string> columns(Database& db, const std::string& table) {
  return db.read([&](Connection& c) {
    return c.fetchAll("SELECT name FROM pragma_table_info(?)", {table},
                      [](const Row& r) { return *r.text("name"); });
  });
}

// A set makes the comparison independent of order, so it does not matter that "v10" sorts before
// "v2" as text.
std::set<std::string> applied(Database& db) {
  const auto ids = DatabaseMigrator::appliedIdentifiers(db);
  return {ids.begin(), ids.end()};
}

// Builds "v1" to "v23". A new migration means raising the bound here, and also the counts and the
// "v24" that another test uses as an unknown identifier.
std::set<std::string> allMigrations() {
  std::set<std::string> ids;
  for (int i = 1; i <= 23; ++i)
    ids.insert("v" + std::to_string(i));
  return ids;
}

TEST(AppStoreSchema, ANewFolderGetsTheWholeSchema) {
  TempFolder folder;
  const auto path = folder / "Pavisk/nested/pavisk.sqlite";
  // SQLite creates a missing database file but not missing folders, so the nested path has to
  // exist before the store is opened.
  std::filesystem::create_directories(path.parent_path());
  auto store = AppStore::init(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(applied(store->database()), allMigrations());

  // Column order is part of the expectation. A column added by ALTER TABLE lands at the end, as
  // spo2 does after updated_at in health_days. The loop below visits just the tables named here,
  // so a new table goes unnoticed until it is added to this map.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"item_index",
       {"item_id", "external_id", "kind", "source_id", "title", "due_at", "start_at", "end_at",
        "completed", "last_modified", "origin", "source_guid", "state", "list_name", "first_seen"}},
      {"item_tags", {"item_id", "tag"}},
      {"bookmarks",
       {"id", "url", "title", "site", "summary", "icon", "source_guid", "created_at", "deleted_at",
        "image_url", "icon_url", "preview_at", "ai_summary", "ai_at"}},
      {"bookmark_tags", {"bookmark_id", "tag"}},
      {"processed_messages",
       {"rowid", "guid", "received_at", "command", "result", "item_id", "captured"}},
      {"sent_messages", {"guid", "sent_at", "kind", "item_id", "change_id"}},
      {"sent_alerts", {"item_id", "fire_at", "sent_at", "late"}},
      {"list_context",
       {"n", "item_id", "kind", "created_at", "last_modified", "channel", "occurrence_start"}},
      {"corrections", {"id", "text", "predicted", "corrected", "created_at"}},
      {"undo_log", {"id", "action", "before_json", "created_at", "channel"}},
      {"undo_changes", {"undo_id", "saved", "entries", "passed"}},
      {"inbox",
       {"id", "text", "source_guid", "created_at", "deleted_at", "title", "ai_summary", "ai_at"}},
      {"settings", {"key", "value"}},
      {"alert_snoozes", {"item_id", "fire_at"}},
      {"chat_threads", {"id", "title", "created_at", "updated_at", "summary"}},
      {"chat_messages", {"id", "thread_id", "role", "text", "agent", "answer", "created_at"}},
      {"outbox",
       {"id", "body", "item_id", "attempts", "next_attempt_at", "created_at", "last_error", "kind",
        "follows", "change_id"}},
      {"entry_merges", {"guid", "ref", "merged_at"}},
      {"source_images", {"guid", "path"}},
      {"health_days", {"day", "steps", "active_kcal", "updated_at", "spo2"}},
      {"fired_alarms", {"item_id", "fire_at", "path", "fired_at", "late"}},
  };
  for (const auto& [table, names] : expected) {
    SCOPED_TRACE(table);
    EXPECT_EQ(columns(store->database(), table), names);
  }
  // The named indexes exist.
  const auto indexes = store->database().read([](Connection& c) {
    // SQLite makes its own indexes for keys and unique columns, with names that begin with
    // "sqlite_autoindex". The filter leaves them out.
    return c.fetchAll(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite%'", {},
        [](const Row& r) { return *r.text("name"); });
  });
  EXPECT_EQ(std::set<std::string>(indexes.begin(), indexes.end()),
            (std::set<std::string>{"item_index_on_external_id", "item_index_on_source_guid",
                                   "item_tags_on_tag", "bookmark_tags_on_tag",
                                   "chat_threads_on_updated_at", "chat_messages_on_thread_id",
                                   "bookmarks_on_created_at"}));
  // Write-ahead logging with full synchronisation, foreign keys on.
  // (Asking for the journal mode counts as a write statement.)
  const auto modes = store->database().write([](Connection& c) {
    // Synchronous and foreign_keys belong to a connection and are not stored in the file, so they
    // have to be read through the store's own connection. SQLite reports full synchronisation as 2
    // and enabled foreign keys as 1, which gives "wal/2/1".
    std::string journal, sync, fk;
    c.forEach("PRAGMA journal_mode", {}, [&](const Row& r) { journal = *r.textAt(0); });
    c.forEach("PRAGMA synchronous", {}, [&](const Row& r) { sync = *r.textAt(0); });
    c.forEach("PRAGMA foreign_keys", {}, [&](const Row& r) { fk = *r.textAt(0); });
    return journal + "/" + sync + "/" + fk;
  });
  EXPECT_EQ(modes, "wal/2/1");
}

// Each column's declared type, NOT NULL, default and primary-key place, the
// unique columns, the references and the tables whose ids are never reused.
TEST(AppStoreSchema, ColumnsCarryTheirDeclaredTypesAndConstraints) {
  auto store = AppStore::inMemory();
  auto& db = store->database();
  // Turns each column into one line of text, so that a mismatch is readable in the test output.
  // For example, the tag column of item_tags has type TEXT, the not-null flag set, no default and
  // key place 2, and becomes "tag TEXT NOT NULL PK2".
  auto describe = [&](const std::string& table) {
    return db.read([&](Connection& c) {
      std::vector<std::string> out;
      // The column name notnull is quoted because NOTNULL is also an operator in SQLite.
      c.forEach("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table},
                [&](const Row& r) {
                  std::string line = *r.text("name") + " " + *r.text("type");
                  if (*r.integer("notnull"))
                    line += " NOT NULL";
                  // The default is NULL when none is declared. Otherwise it is the SQL text of the
                  // default, so string defaults keep their quotes, as in DEFAULT 'open'.
                  if (auto d = r.text("dflt_value"))
                    line += " DEFAULT " + *d;
                  // The value is the column's place within the primary key, counted from 1, and 0
                  // for a column outside it.
                  if (auto pk = *r.integer("pk"))
                    line += " PK" + std::to_string(pk);
                  out.push_back(line);
                });
      return out;
    });
  };
  using V = std::vector<std::string>;
  // NOT NULL appears just where the table declares it. A key such as "id INTEGER PK1" therefore
  // shows none, although SQLite fills an integer primary key itself.
  const std::map<std::string, V> expected = {
      {"item_index",
       {"item_id TEXT NOT NULL PK1", "external_id TEXT", "kind TEXT NOT NULL", "source_id TEXT",
        "title TEXT", "due_at DATETIME", "start_at DATETIME", "end_at DATETIME",
        "completed BOOLEAN NOT NULL DEFAULT 0", "last_modified DATETIME",
        "origin TEXT NOT NULL DEFAULT 'external'", "source_guid TEXT",
        "state TEXT NOT NULL DEFAULT 'open'", "list_name TEXT", "first_seen DATETIME"}},
      {"item_tags", {"item_id TEXT NOT NULL PK1", "tag TEXT NOT NULL PK2"}},
      {"bookmarks",
       {"id INTEGER PK1", "url TEXT NOT NULL", "title TEXT", "site TEXT", "summary TEXT",
        "icon BLOB", "source_guid TEXT", "created_at DATETIME NOT NULL", "deleted_at DATETIME",
        "image_url TEXT", "icon_url TEXT", "preview_at DATETIME", "ai_summary TEXT",
        "ai_at DATETIME"}},
      {"bookmark_tags", {"bookmark_id INTEGER NOT NULL PK1", "tag TEXT NOT NULL PK2"}},
      {"processed_messages",
       {"rowid INTEGER PK1", "guid TEXT NOT NULL", "received_at DATETIME", "command TEXT",
        "result TEXT", "item_id TEXT", "captured BOOLEAN NOT NULL DEFAULT 0"}},
      {"sent_messages",
       {"guid TEXT PK1", "sent_at DATETIME NOT NULL", "kind TEXT", "item_id TEXT",
        "change_id INTEGER"}},
      {"sent_alerts",
       {"item_id TEXT NOT NULL PK1", "fire_at DATETIME NOT NULL PK2", "sent_at DATETIME NOT NULL",
        "late BOOLEAN NOT NULL DEFAULT 0"}},
      {"list_context",
       {"n INTEGER NOT NULL", "item_id TEXT NOT NULL", "kind TEXT NOT NULL",
        "created_at DATETIME NOT NULL", "last_modified DATETIME",
        "channel TEXT NOT NULL DEFAULT 'phone'", "occurrence_start DATETIME"}},
      {"corrections",
       {"id INTEGER PK1", "text TEXT NOT NULL", "predicted TEXT NOT NULL",
        "corrected TEXT NOT NULL", "created_at DATETIME NOT NULL"}},
      {"undo_log",
       {"id INTEGER PK1", "action TEXT NOT NULL", "before_json TEXT NOT NULL",
        "created_at DATETIME NOT NULL", "channel TEXT NOT NULL DEFAULT 'phone'"}},
      {"undo_changes",
       {"undo_id INTEGER PK1", "saved TEXT", "entries TEXT NOT NULL", "passed TEXT"}},
      {"inbox",
       {"id INTEGER PK1", "text TEXT NOT NULL", "source_guid TEXT", "created_at DATETIME NOT NULL",
        "deleted_at DATETIME", "title TEXT", "ai_summary TEXT", "ai_at DATETIME"}},
      {"settings", {"key TEXT NOT NULL PK1", "value TEXT"}},
      {"alert_snoozes", {"item_id TEXT NOT NULL PK1", "fire_at DATETIME NOT NULL PK2"}},
      {"chat_threads",
       {"id TEXT NOT NULL PK1", "title TEXT", "created_at DATETIME NOT NULL",
        "updated_at DATETIME NOT NULL", "summary TEXT"}},
      {"chat_messages",
       {"id INTEGER PK1", "thread_id TEXT NOT NULL", "role TEXT NOT NULL", "text TEXT",
        "agent TEXT", "answer BLOB", "created_at DATETIME NOT NULL"}},
      {"outbox",
       {"id INTEGER PK1", "body TEXT NOT NULL", "item_id TEXT",
        "attempts INTEGER NOT NULL DEFAULT 0", "next_attempt_at DATETIME NOT NULL",
        "created_at DATETIME NOT NULL", "last_error TEXT", "kind TEXT NOT NULL DEFAULT 'reply'",
        "follows INTEGER", "change_id INTEGER"}},
      {"entry_merges", {"guid TEXT PK1", "ref TEXT NOT NULL", "merged_at DATETIME NOT NULL"}},
      {"source_images", {"guid TEXT NOT NULL PK1", "path TEXT NOT NULL"}},
      {"health_days",
       {"day TEXT NOT NULL PK1", "steps INTEGER", "active_kcal INTEGER",
        "updated_at DATETIME NOT NULL", "spo2 DOUBLE"}},
      {"fired_alarms",
       {"item_id TEXT NOT NULL PK1", "fire_at DATETIME NOT NULL PK2", "path TEXT NOT NULL",
        "fired_at DATETIME NOT NULL", "late BOOLEAN NOT NULL DEFAULT 0"}},
  };
  for (const auto& [table, lines] : expected) {
    SCOPED_TRACE(table);
    EXPECT_EQ(describe(table), lines);
  }

  db.read([](Connection& c) {
    // Unique columns besides the keys.
    std::set<std::string> unique;
    // The list also holds tables that are expected to have no unique column: item_index and inbox
    // add nothing to the set, so a unique constraint added to either would fail the comparison.
    for (const char* table : {"bookmarks", "processed_messages", "item_index", "inbox"}) {
      c.forEach(
          "SELECT ii.name AS name FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
          "WHERE il.origin = 'u'",
          {table},
          [&](const Row& r) { unique.insert(std::string(table) + "." + *r.text("name")); });
    }
    EXPECT_EQ(unique, (std::set<std::string>{"bookmarks.url", "processed_messages.guid"}));
    // References, removed with their parent.
    std::set<std::string> references;
    // The tables item_tags and list_context are included to show that they have no reference.
    // Their rows are not removed by a cascade.
    for (const char* table : {"bookmark_tags", "chat_messages", "item_tags", "list_context"}) {
      // The names from, table and to are SQL keywords, so they need quotes to be read as columns.
      c.forEach("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)",
                {table}, [&](const Row& r) {
                  references.insert(std::string(table) + "." + *r.text("from") + " -> " +
                                    *r.text("table") + "." + *r.text("to") + " " +
                                    *r.text("on_delete"));
                });
    }
    EXPECT_EQ(references,
              (std::set<std::string>{"bookmark_tags.bookmark_id -> bookmarks.id CASCADE",
                                     "chat_messages.thread_id -> chat_threads.id CASCADE"}));
    // Ids that are never reused.
    const auto autoincrement = c.fetchAll(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%AUTOINCREMENT%' "
        "ORDER BY name",
        {}, [](const Row& r) { return *r.text("name"); });
    // Without AUTOINCREMENT, SQLite may give a new row the id of a deleted last row, and an id
    // remembered elsewhere would then point at the wrong row.
    EXPECT_EQ(autoincrement, (std::vector<std::string>{"bookmarks", "chat_messages", "corrections",
                                                       "inbox", "outbox", "undo_log"}));
  });
}

// The listings of live bookmarks, newest first, walk the partial index
// instead of sorting every row.
TEST(AppStoreSchema, NewestBookmarksComeFromTheirIndex) {
  auto store = AppStore::inMemory();
  // SQLite can use a partial index only when the query's WHERE clause implies the index's own
  // condition, so the test on deleted_at has to be part of the query.
  const auto plan = store->database().read([](Connection& c) {
    std::string out;
    c.forEach(
        "EXPLAIN QUERY PLAN SELECT b.id FROM bookmarks b WHERE b.deleted_at IS NULL "
        "ORDER BY b.created_at DESC, b.id DESC LIMIT ?",
        {50}, [&](const Row& r) { out += r.text("detail").value_or("") + "\n"; });
    return out;
  });
  EXPECT_NE(plan.find("bookmarks_on_created_at"), std::string::npos) << plan;
  // SQLite writes "USE TEMP B-TREE FOR ORDER BY" in the plan when it has to sort. Finding the
  // index name alone would not rule that step out.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST(AppStoreSchema, DefaultPathCreatesTheDataFolder) {
  const auto path = AppStore::defaultPath();
  EXPECT_EQ(path.filename(), "pavisk.sqlite");
  // No store has been opened in this test, so the folder has to be there as soon as the path is
  // returned.
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
}

TEST(AppStoreSchema, AnOlderDatabaseGetsOnlyWhatItLacks) {
  TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  {
    Database db(path);
    // Stops after "v16", which leaves a file as an older release would have it, with 16 recorded
    // migrations and no spo2 column yet.
    AppStore::migrator().migrate(db, "v16");
    EXPECT_EQ(applied(db).size(), 16u);
    EXPECT_EQ(columns(db, "health_days"),
              (std::vector<std::string>{"day", "steps", "active_kcal", "updated_at"}));
    db.write([](Connection& c) {
      // The fraction .25 is exact in binary and a whole number of milliseconds, so the date can be
      // compared for equality after it was stored and read back.
      c.execute("INSERT INTO health_days (day, steps, active_kcal, updated_at) VALUES (?, ?, ?, ?)",
                {"2025-03-01", 8000, 420, Date::fromSecondsSince1970(1740837909.25)});
    });
  }
  // Opening the store applies what is left, "v17" to "v23", to a table that already holds a row.
  auto store = AppStore::init(path);
  EXPECT_EQ(applied(store->database()), allMigrations());
  EXPECT_EQ(columns(store->database(), "health_days").back(), "spo2");
  const auto row = store->database().read([](Connection& c) {
    return c.fetchOne("SELECT * FROM health_days", {}, [](const Row& r) {
      return std::make_tuple(*r.integer("steps"), *r.integer("active_kcal"), r.real("spo2"),
                             *r.date("updated_at"));
    });
  });
  // Stops the test here if the row is gone, because the next line dereferences it.
  ASSERT_TRUE(row);
  // The old values must be unchanged, and the column added later reads as NULL for a row that was
  // written before it.
  EXPECT_EQ(*row, std::make_tuple(std::int64_t{8000}, std::int64_t{420}, std::optional<double>(),
                                  Date::fromSecondsSince1970(1740837909.25)));
}

TEST(AppStoreSchema, RowsFromBeforeChannelsReadAsPhoneAndDefaultsHold) {
  TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  {
    Database db(path);
    AppStore::migrator().migrate(db, "v10");
    // The inserts name few columns and leave out channel, state, origin, completed and attempts,
    // as well as the outbox kind. Those values must come from declared defaults. That also holds
    // for a column added by a later migration, since SQLite gives existing rows the default of an
    // added column.
    db.write([](Connection& c) {
      const Date at = Date::fromSecondsSince1970(1740837909);
      c.execute(
          "INSERT INTO list_context (n, item_id, kind, created_at) VALUES (1, 'A', 'todo', ?)",
          {at});
      c.execute(
          "INSERT INTO undo_log (action, before_json, created_at) VALUES ('capture', '{}', ?)",
          {at});
      c.execute("INSERT INTO outbox (body, next_attempt_at, created_at) VALUES ('hi', ?, ?)",
                {at, at});
      c.execute("INSERT INTO item_index (item_id, kind) VALUES ('X', 'todo')");
    });
  }
  auto store = AppStore::init(path);
  const auto values = store->database().read([](Connection& c) {
    std::vector<std::string> out;
    // Each table holds one row, so the seven queries give seven values in this order. Reading them
    // as text lets numbers and strings share one list, which is why completed and attempts are
    // expected as "0".
    for (const char* sql : {"SELECT channel FROM list_context", "SELECT channel FROM undo_log",
                            "SELECT kind FROM outbox", "SELECT state FROM item_index",
                            "SELECT origin FROM item_index", "SELECT completed FROM item_index",
                            "SELECT attempts FROM outbox"}) {
      c.forEach(sql, {}, [&](const Row& r) { out.push_back(*r.textAt(0)); });
    }
    return out;
  });
  EXPECT_EQ(values,
            (std::vector<std::string>{"phone", "phone", "reply", "open", "external", "0", "0"}));
}

TEST(AppStoreSchema, AFailingMigrationRollsBackAndALaterStartResumesFromIt) {
  TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  {
    Database db(path);
    AppStore::migrator().migrate(db, "v7");
    // A table in the way of "v8", which creates chat_threads and then chat_messages.
    db.write([](Connection& c) { c.execute("CREATE TABLE chat_threads (x TEXT)"); });
  }
  try {
    AppStore::init(path);
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // does not catch it.
    FAIL() << "a failing migration did not fail the open";
  } catch (const DatabaseError& error) {
    // The error has to name the table that was in the way, so that the cause can be found from the
    // message.
    EXPECT_NE(std::string(error.what()).find("chat_threads"), std::string::npos) << error.what();
  }
  {
    Database db(path);
    auto ids = applied(db);
    // The seven migrations applied earlier remain recorded. The failed one is not, so the next
    // open tries it again.
    EXPECT_EQ(ids.size(), 7u);
    EXPECT_FALSE(ids.contains("v8"));
    EXPECT_TRUE(columns(db, "chat_messages").empty());  // nothing of "v8" stayed
    // Clears the obstacle. The open below can then run "v8" and the migrations after it on the
    // same file.
    db.write([](Connection& c) { c.execute("DROP TABLE chat_threads"); });
  }
  auto store = AppStore::init(path);
  EXPECT_EQ(applied(store->database()), allMigrations());
}

TEST(AppStoreSchema, MigrationsThisReleaseDoesNotKnowAreLeftAlone) {
  TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  {
    auto store = AppStore::init(path);
    store->database().write([](Connection& c) {
      // Imitates a file that a newer release has used: "v24" is the first identifier beyond the 23
      // known here, and it brought a table of its own.
      c.execute("INSERT INTO schema_migrations (identifier) VALUES ('v24')");
      c.execute("CREATE TABLE future_things (x TEXT)");
    });
  }
  // The capture has to begin before the second open, because the message about the unknown
  // migration is written while the store opens.
  ScopedLogCapture log;
  auto store = AppStore::init(path);
  auto ids = applied(store->database());
  EXPECT_TRUE(ids.contains("v24"));
  // The 23 known identifiers plus "v24". Opening neither removes the unknown entry nor adds a
  // second one.
  EXPECT_EQ(ids.size(), 24u);
  EXPECT_EQ(columns(store->database(), "future_things"), std::vector<std::string>{"x"});
  // The store must remain writable, not merely open, when the file holds an unknown migration.
  store->database().write(
      [](Connection& c) { c.execute("INSERT INTO settings VALUES ('k', 'v')"); });
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("v24") != std::string::npos;
  })) << "the unknown migration was not logged";
}

TEST(AppStoreSchema, AFileThatIsNotADatabaseIsRefusedAndLeftUntouched) {
  TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  {
    std::ofstream out(path, std::ios::binary);
    // Writes 36 characters 200 times, 7200 bytes in all. The file must not be empty, since SQLite
    // takes an empty file for a new database. What gives this one away is that it does not begin
    // with SQLite's header.
    for (int i = 0; i < 200; ++i)
      out << "These are my notes, not a database. ";
  }
  const std::string before = readText(path);
  try {
    AppStore::init(path);
    FAIL() << "a text file opened as a database";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("file is not a database"), std::string::npos)
        << error.what();
    // The message must also say which file was refused, not just why.
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
  }
  // Comparing the whole content shows that the failed open wrote nothing into a file that may
  // belong to someone else.
  EXPECT_EQ(readText(path), before);
}

TEST(AppStoreSchema, ADamagedDatabaseIsRefusedAndLeftUntouched) {
  TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  {
    // The store has to be closed before the file is read below. SQLite moves the write-ahead log
    // into the main file when the last connection closes; until then the rows may be missing from
    // it.
    auto store = AppStore::init(path);
    store->database().write([](Connection& c) {
      // At 200 characters each, 300 rows hold 60,000 bytes of text, about 15 pages of 4096 bytes,
      // so the middle of the file is sure to lie among used pages.
      for (int i = 0; i < 300; ++i) {
        c.execute("INSERT INTO inbox (text, created_at) VALUES (?, ?)",
                  {std::string(200, static_cast<char>('a' + i % 26)), Date()});
      }
    });
  }
  std::string bytes = readText(path);
  // With more than 16,384 bytes, the middle lies beyond 8192 and so past the first page. The
  // header there stays intact, and the file still looks like a database at first sight.
  ASSERT_GT(bytes.size(), 4u * 4096u);
  // Scribble over the middle of the file: b-tree pages no longer make sense.
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4096; ++i) {
    // The value changes with each position: an index ending in 0x00 gives 0xA5 and one ending in
    // 0x01 gives 0xA4. The overwritten stretch is therefore not a uniform fill.
    bytes[i] = static_cast<char>(0xA5 ^ (i & 0xff));
  }
  {
    // The inner block closes the stream, so the damaged bytes are written out before the store
    // opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  try {
    AppStore::init(path);
    FAIL() << "a damaged database opened";
  } catch (const DatabaseError& error) {
    // The error differs from the one for a text file, because here the header is valid and the
    // damage lies deeper. Opening must therefore look beyond the first page to notice it.
    EXPECT_NE(std::string(error.what()).find("malformed"), std::string::npos) << error.what();
  }
  // The damaged file must keep its exact bytes, so that whatever is still readable in it is not
  // lost by trying to open it.
  EXPECT_EQ(readText(path), bytes);
}

TEST(AppStoreSchema, InMemoryStoresStartEmptyAndForget) {
  // COUNT returns a row even for an empty table, so both dereferences hold as long as the settings
  // table exists.
  auto count = [](AppStore& store) {
    return store.database().read([](Connection& c) {
      return *c.fetchOne("SELECT COUNT(*) FROM settings", {},
                         [](const Row& r) { return *r.integerAt(0); });
    });
  };
  {
    auto store = AppStore::inMemory();
    EXPECT_EQ(applied(store->database()), allMigrations());
    store->database().write(
        [](Connection& c) { c.execute("INSERT INTO settings VALUES ('a', 'b')"); });
    EXPECT_EQ(count(*store), 1);
  }
  // The first store is gone by now. The new one must have the settings table, or the count would
  // throw, but not the row written before.
  auto fresh = AppStore::inMemory();
  EXPECT_EQ(count(*fresh), 0);
}

}  // namespace
}  // namespace pavisk
