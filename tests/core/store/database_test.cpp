#include "core/store/database.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pavisk {
namespace {

using namespace std::string_literals;

TEST(DatabaseDate, WritesTheFixedUtcFormToTheMillisecond) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {1740837909.25, "2025-03-01 14:05:09.250"},   {0, "1970-01-01 00:00:00.000"},
      {-0.001, "1969-12-31 23:59:59.999"},          {951782400, "2000-02-29 00:00:00.000"},
      {1740837909.2496, "2025-03-01 14:05:09.250"},  // rounds to the nearest millisecond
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
    const Date date = Date::fromSecondsSince1970(ms / 1000.0);
    const auto back = parseDatabaseDate(formatDatabaseDate(date));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(formatDatabaseDate(*back), formatDatabaseDate(date));
    EXPECT_EQ(back->secondsSince1970(), date.secondsSince1970()) << ms;
  }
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
  EXPECT_TRUE(parseDatabaseDate("2025-03-01 14:05:09").has_value());
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Database::inMemory();
    db->write([](Connection& c) { c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"); });
  }
  std::unique_ptr<Database> db;
};

TEST_F(DatabaseTest, ReadTransactionRefusesWrites) {
  try {
    db->read([](Connection& c) { c.execute("INSERT INTO t (v) VALUES (?)", {"x"}); });
    FAIL() << "a write inside a read transaction succeeded";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
  }
  const auto count = db->read([](Connection& c) {
    return c.fetchOne("SELECT COUNT(*) FROM t", {}, [](const Row& r) { return *r.integerAt(0); });
  });
  EXPECT_EQ(count, 0);
}

TEST_F(DatabaseTest, AFailingWriteRollsBackWhole) {
  EXPECT_THROW(db->write([](Connection& c) {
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
  const std::string title = "milk\0eggs"s;
  db->write([&](Connection& c) { c.execute("INSERT INTO t (id, v) VALUES (?, ?)", {1, title}); });
  const auto read = db->read([](Connection& c) {
    return c.fetchOne(
        "SELECT v, length(CAST(v AS BLOB)) AS bytes FROM t WHERE id = ?", {1},
        [](const Row& r) { return std::make_pair(*r.text("v"), *r.integer("bytes")); });
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, title);
  EXPECT_EQ(read->second, 9);
}

TEST_F(DatabaseTest, MisuseIsReportedNotHidden) {
  // Wrong number of arguments, unknown column, nested transactions.
  EXPECT_THROW(db->write([](Connection& c) { c.execute("INSERT INTO t (v) VALUES (?)", {}); }),
               DatabaseError);
  EXPECT_THROW(db->read([](Connection& c) {
    c.forEach("SELECT v FROM t", {}, [](const Row&) {});
    c.fetchOne("SELECT 1 AS one", {}, [](const Row& r) { return r.integer("two"); });
  }),
               DatabaseError);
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
          const auto n = *c.fetchOne("SELECT v FROM t WHERE id = 1", {},
                                     [](const Row& r) { return std::stoi(*r.text("v")); });
          c.execute("UPDATE t SET v = ? WHERE id = 1", {std::to_string(n + 1)});
        });
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(db->read([](Connection& c) {
    return *c.fetchOne("SELECT v FROM t WHERE id = 1", {},
                       [](const Row& r) { return *r.text("v"); });
  }),
            "400");
}

}  // namespace
}  // namespace pavisk
