/*
 * Exercises the SQLite layer, from the text form of dates up to the syncing of commits. Work is
 * passed to read or write as a callback, which runs on a Connection inside one transaction; an
 * exception leaving a write callback undoes the whole of it. Row callbacks turn the current row
 * into values that outlive the statement. Many tests share a fixture with an in-memory table,
 * while the sync test needs a real file because it counts unsynced writes to the log.
 */
#include "core/store/database.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/sync_ledger.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using namespace std::string_literals;

TEST(DatabaseDate, WritesTheFixedUtcFormToTheMillisecond) {
  // Negative seconds must round down to the earlier second: -0.001 gives 23:59:59.999 of the day
  // before, not a negative fraction. The year is padded to four characters with the minus sign
  // included, hence "-001".
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {1740837909.25, "2025-03-01 14:05:09.250"},   {0, "1970-01-01 00:00:00.000"},
      {-0.001, "1969-12-31 23:59:59.999"},          {951782400, "2000-02-29 00:00:00.000"},
      {1740837909.2496, "2025-03-01 14:05:09.250"},  // rounds to the nearest millisecond
      // Years of fewer than four digits are padded; others are written as they are.
      {-30610224000.001, "0999-12-31 23:59:59.999"}, {253402300799, "9999-12-31 23:59:59.000"},
      {-62135769600, "0000-12-30 00:00:00.000"},     {253402300800, "10000-01-01 00:00:00.000"},
      {-62184499200, "-001-06-15 00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatDatabaseDate(Date::fromSecondsSince1970(c.seconds)), c.text);
  }
}

TEST(DatabaseDate, ReadsBackEveryMillisecondExactlyAndSortsAsText) {
  // Dates that are whole milliseconds come back equal, including ones whose
  // double form is not exact.
  for (double ms : {1740837909250.0, 1740837909001.0, 1740837909999.0, 123.0, -86399999.0}) {
    // Most of these quotients have no exact double form. For -86399999 ms the result is -86399.999
    // s, one millisecond into 1969-12-31, which also tests reading a date before 1970.
    const Date date = Date::fromSecondsSince1970(ms / 1000.0);
    const auto back = parseDatabaseDate(formatDatabaseDate(date));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(formatDatabaseDate(*back), formatDatabaseDate(date));
    // This compares the doubles exactly, with no tolerance, so the parser has to arrive at the
    // same double as the division above.
    EXPECT_EQ(back->secondsSince1970(), date.secondsSince1970()) << ms;
  }
  // Zero-padded fields of fixed width make text order match time order for four-digit years, so
  // stored dates can be compared as text. Here the seconds "09" and "10" decide.
  EXPECT_LT(formatDatabaseDate(Date::fromSecondsSince1970(1740837909.25)),
            formatDatabaseDate(Date::fromSecondsSince1970(1740837910.0)));
  EXPECT_LT("2025-03-01 14:05:09.250"s, "2025-03-01 14:05:10.000"s);
  // The most distant past survives a round trip and sorts first.
  const auto past = parseDatabaseDate(formatDatabaseDate(Date::distantPast()));
  ASSERT_TRUE(past);
  EXPECT_EQ(*past, Date::distantPast());
  EXPECT_LT(formatDatabaseDate(Date::distantPast()), "1970-01-01 00:00:00.000");
}

TEST(DatabaseDate, RefusesOtherTexts) {
  for (const char* text :
       {"", "yesterday", "2025-03-01", "2025-13-01 00:00:00.000", "2025-03-01 14:05:09.",
        "2025-03-01 14:05:09.250Z", " 2025-03-01 14:05:09"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseDatabaseDate(text).has_value());
  }
  // The fraction may be left out altogether, but a point with no digits after it is refused above.
  EXPECT_TRUE(parseDatabaseDate("2025-03-01 14:05:09").has_value());
}

class DatabaseTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with an empty table. The id is SQLite's row key
  // and is filled in when an insert leaves it out.
  void SetUp() override {
    db = Database::inMemory();
    db->write([](Connection& c) { c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"); });
  }
  std::unique_ptr<Database> db;
};

TEST_F(DatabaseTest, ReadTransactionRefusesWrites) {
  // Written as try and catch because the message matters too: the refusal must come from the
  // read-only state and not from some other SQL error.
  try {
    db->read([](Connection& c) { c.execute("INSERT INTO t (v) VALUES (?)", {"x"}); });
    FAIL() << "a write inside a read transaction succeeded";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
  }
  // Besides finding no row, this second read shows that the failed transaction has ended and the
  // connection can be used again.
  const auto count = db->read([](Connection& c) {
    return c.fetchOne("SELECT COUNT(*) FROM t", {}, [](const Row& r) { return *r.integerAt(0); });
  });
  EXPECT_EQ(count, 0);
}

TEST_F(DatabaseTest, AFailingWriteRollsBackWhole) {
  EXPECT_THROW(db->write([](Connection& c) {
    // This insert succeeds on its own; it must vanish because the next one throws out of the same
    // transaction.
    c.execute("INSERT INTO t (id, v) VALUES (1, 'a')");
    c.execute("INSERT INTO t (id, v) VALUES (1, 'b')");  // primary key conflict
  }),
               DatabaseError);
  const auto rows = db->read([](Connection& c) {
    return c.fetchAll("SELECT v FROM t", {}, [](const Row& r) { return *r.text("v"); });
  });
  EXPECT_TRUE(rows.empty());
}

TEST_F(DatabaseTest, TextsAreBoundWithTheirLength) {
  // The s suffix keeps the zero byte, giving 4 + 1 + 4 = 9 bytes. As a plain C string the title
  // would end after "milk".
  const std::string title = "milk\0eggs"s;
  db->write([&](Connection& c) { c.execute("INSERT INTO t (id, v) VALUES (?, ?)", {1, title}); });
  const auto read = db->read([](Connection& c) {
    // SQLite's length() of a text stops at the first zero character, so the cast to BLOB is needed
    // to count all 9 bytes.
    return c.fetchOne(
        "SELECT v, length(CAST(v AS BLOB)) AS bytes FROM t WHERE id = ?", {1},
        [](const Row& r) { return std::make_pair(*r.text("v"), *r.integer("bytes")); });
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, title);
  EXPECT_EQ(read->second, 9);
}

TEST_F(DatabaseTest, EmptyBytesAndEmptyTextReadBackEmptyNotNull) {
  db->write([](Connection& c) {
    c.execute("CREATE TABLE b (id INTEGER PRIMARY KEY, bytes BLOB, words TEXT)");
    // An empty container may have a null data pointer, and SQLite binds a null pointer as NULL.
    // The two rows differ in how the empty text is passed, as a std::string and as a literal.
    c.execute("INSERT INTO b (id, bytes, words) VALUES (?, ?, ?)", {1, Blob{}, std::string()});
    c.execute("INSERT INTO b (id, bytes, words) VALUES (?, ?, ?)", {2, Blob{}, ""});
  });
  const auto rows = db->read([](Connection& c) {
    // SQL itself is asked whether the values are NULL, since the C++ side alone could turn a
    // stored NULL into an empty value unnoticed.
    return c.fetchAll(
        "SELECT bytes, words, bytes IS NULL AS bytes_null, typeof(bytes) AS type, "
        "words IS NULL AS words_null FROM b ORDER BY id",
        {}, [](const Row& r) {
          EXPECT_FALSE(*r.boolean("bytes_null"));
          EXPECT_FALSE(*r.boolean("words_null"));
          EXPECT_EQ(*r.text("type"), "blob");
          return std::make_pair(r.blob("bytes"), r.text("words"));
        });
  });
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& [bytes, words] : rows) {
    EXPECT_EQ(bytes, std::optional<Blob>(Blob{}));
    EXPECT_EQ(words, std::optional<std::string>(""));
  }
}

// The same statement run again from inside its own row callback must not cut
// the outer loop short; a RETURNING statement read for its first row only is
// still run to its end, so it changes every row and does not hold the commit.
TEST_F(DatabaseTest, StatementsAreNeverLeftHalfRun) {
  db->write([](Connection& c) {
    for (int i = 1; i <= 3; ++i)
      c.execute("INSERT INTO t (id, v) VALUES (?, ?)", {i, std::to_string(i)});
  });
  const std::string sql = "SELECT id, v FROM t WHERE id >= ? ORDER BY id";
  std::vector<std::string> seen;
  db->read([&](Connection& c) {
    // Both loops use the same SQL text while the outer one is still on a row. If they shared one
    // prepared statement, the inner run would rebind and reset it. At outer id 2 the inner loop
    // reads 2 and 3, which gives "2:23".
    c.forEach(sql, {1}, [&](const Row& outer) {
      std::string line = *outer.text("v") + ":";
      c.forEach(sql, {*outer.integer("id")}, [&](const Row& inner) { line += *inner.text("v"); });
      seen.push_back(line);
    });
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1:123", "2:23", "3:3"}));

  // Only the presence of an id is checked afterwards, because RETURNING promises no row order.
  const auto first = db->write([](Connection& c) {
    return c.fetchOne("UPDATE t SET v = v || '!' RETURNING id", {},
                      [](const Row& r) { return *r.integer("id"); });
  });
  EXPECT_TRUE(first.has_value());
  EXPECT_EQ(db->read([](Connection& c) {
    return c.fetchAll("SELECT v FROM t ORDER BY id", {}, [](const Row& r) { return *r.text("v"); });
  }),
            (std::vector<std::string>{"1!", "2!", "3!"}));

  // A row callback that throws leaves the statement reset, and the next
  // transaction writes and commits.
  EXPECT_THROW(db->read([&](Connection& c) {
    // The exception reaches the caller with its own type and is not turned into a DatabaseError.
    c.forEach(sql, {1}, [](const Row&) { throw std::runtime_error("stop"); });
  }),
               std::runtime_error);
  db->write([](Connection& c) { c.execute("DELETE FROM t WHERE id = 3"); });
  EXPECT_EQ(db->read([&](Connection& c) {
    return c.fetchAll(sql, {1}, [](const Row& r) { return *r.integer("id"); });
  }),
            (std::vector<std::int64_t>{1, 2}));
}

TEST(DatabaseMigratorTest, ForeignKeysAreCheckedOnceBeforeTheCommit) {
  auto db = Database::inMemory();
  DatabaseMigrator migrator;
  migrator.registerMigration("a", [](Connection& c) {
    // SQLite lets a table refer to one that does not exist yet, so the child can be created first.
    c.execute("CREATE TABLE child (parent_id INTEGER NOT NULL REFERENCES parent(id))");
    // A child written before its parent is fine: only the end state counts.
    c.execute("INSERT INTO child (parent_id) VALUES (1)");
    c.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    c.execute("INSERT INTO parent (id) VALUES (1)");
  });
  migrator.registerMigration("b", [](Connection& c) {
    c.execute("CREATE TABLE other (x TEXT)");
    // Parent 1 is the only one, so this row still dangles when the migration ends, and the check
    // before the commit must fail.
    c.execute("INSERT INTO child (parent_id) VALUES (2)");  // never gets a parent
  });
  try {
    migrator.migrate(*db);
    FAIL() << "a migration leaving a dangling reference was applied";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("FOREIGN KEY"), std::string::npos) << error.what();
  }
  // Each migration commits by itself: "a" stays applied although "b" failed after it.
  EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db), std::vector<std::string>{"a"});
  // Everything "b" did is undone, both its row and its table, since creating a table is part of
  // the transaction in SQLite. The one child left is the row from "a".
  db->read([](Connection& c) {
    EXPECT_EQ(
        *c.fetchOne("SELECT COUNT(*) FROM child", {}, [](const Row& r) { return *r.integerAt(0); }),
        1);
    EXPECT_FALSE(c.fetchOne("SELECT 1 FROM sqlite_master WHERE name = 'other'", {},
                            [](const Row&) { return true; }));
  });
  // Outside migrations foreign keys are enforced statement by statement again.
  EXPECT_THROW(
      db->write([](Connection& c) { c.execute("INSERT INTO child (parent_id) VALUES (9)"); }),
      DatabaseError);
}

TEST_F(DatabaseTest, MisuseIsReportedNotHidden) {
  // Wrong number of arguments, unknown column, nested transactions.
  EXPECT_THROW(db->write([](Connection& c) { c.execute("INSERT INTO t (v) VALUES (?)", {}); }),
               DatabaseError);
  // The first statement is valid, and its callback does not run because the table is empty. The
  // error comes from asking the second row for a column it does not have.
  EXPECT_THROW(db->read([](Connection& c) {
    c.forEach("SELECT v FROM t", {}, [](const Row&) {});
    c.fetchOne("SELECT 1 AS one", {}, [](const Row& r) { return r.integer("two"); });
  }),
               DatabaseError);
  // A transaction opened inside another on the same thread is reported as an error instead of
  // waiting for itself.
  EXPECT_THROW(db->read([&](Connection&) { db->read([](Connection&) {}); }), DatabaseError);
}

TEST_F(DatabaseTest, TransactionsFromManyThreadsDoNotInterleave) {
  // Each writer reads the count and writes count + 1 in one transaction; any
  // overlap would lose an increment.
  db->write([](Connection& c) { c.execute("INSERT INTO t (id, v) VALUES (1, '0')"); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        db->write([](Connection& c) {
          // Reading and updating must stay in one write call. Split into two, another thread could
          // write between them and both would store the same n + 1.
          const auto n = *c.fetchOne("SELECT v FROM t WHERE id = 1", {},
                                     [](const Row& r) { return std::stoi(*r.text("v")); });
          c.execute("UPDATE t SET v = ? WHERE id = 1", {std::to_string(n + 1)});
        });
      }
    });
  }
  // All threads must finish before the final read, and before the locals they refer to go away.
  // Four threads with 100 increments each give 400.
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(db->read([](Connection& c) {
    return *c.fetchOne("SELECT v FROM t WHERE id = 1", {},
                       [](const Row& r) { return *r.text("v"); });
  }),
            "400");
}

// Commits of the thread that defers its syncs leave their log writes
// unsynced; the next synced commit, from any thread, makes them durable with
// its own; and the thread's commits sync again once it stops deferring.
TEST(DatabaseDeferredSyncs, ACommitWaitsForTheNextSyncedOneFromAnyThread) {
  // Locals are destroyed in reverse order, so the connections close before the folder and the
  // ledger go away.
  testing::SyncLedger ledger;
  testing::TempFolder folder;
  const auto path = folder / "deferred.sqlite";
  Database db(path);
  const auto insert = [&](int id) {
    db.write([&](Connection& c) { c.execute("INSERT INTO t (id) VALUES (?)", {id}); });
  };
  db.write([](Connection& c) { c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY)"); });
  // Starting point: ordinary commits leave nothing unsynced, so later counts come from the
  // deferral alone.
  ASSERT_EQ(ledger.unsyncedWrites(path), 0);
  {
    // The deferral lasts as long as this object and covers the current thread only.
    Database::DeferredSyncs deferred(db);
    insert(1);
    insert(2);
    EXPECT_GT(ledger.unsyncedWrites(path), 0) << "deferred commits are not synced";
    const int syncs = ledger.syncs(path);
    // Joined at once, so this commit falls between inserts 2 and 4. Its single sync must also
    // cover the two deferred commits before it, which is why exactly one more is expected.
    std::thread([&] { insert(3); }).join();
    EXPECT_EQ(ledger.unsyncedWrites(path), 0) << "another thread's commit is synced";
    EXPECT_EQ(ledger.syncs(path), syncs + 1);
    // A sync by another thread does not end the deferral: this thread's next commit is unsynced
    // again.
    insert(4);
    EXPECT_GT(ledger.unsyncedWrites(path), 0);
  }
  insert(5);
  EXPECT_EQ(ledger.unsyncedWrites(path), 0) << "synced again after the deferral";
  // A second connection sees all five rows, so deferring changes when commits are synced, not
  // whether they are visible.
  Database reader(path);
  EXPECT_EQ(reader.read([](Connection& c) {
    return *c.fetchOne("SELECT COUNT(*) FROM t", {}, [](const Row& r) { return *r.integerAt(0); });
  }),
            5);
}

}  // namespace
}  // namespace pavisk
