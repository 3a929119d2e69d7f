#pragma once

// The SQLite access layer: one connection to one file, serialised by one mutex.
// Every use is a read-only or a read-write transaction; statements take
// positional "?" arguments, bound with their lengths (a U+0000 inside a text
// survives), and rows are read by column name. Named migrations are applied
// once each, each in its own transaction.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "support/date.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace pavisk {

// A failure of the database: what() describes it, with SQLite's own words,
// its result code and where it happened ("while opening ...", the statement).
class DatabaseError : public std::runtime_error {
 public:
  // `code` is SQLite's (extended) result code.
  DatabaseError(int code, std::string_view message, std::string_view context = {});
  int code() const { return code_; }
  // The primary result code (the low byte), e.g. 26 for "file is not a database".
  int primaryCode() const { return code_ & 0xff; }
  // SQLite's message alone ("no such table: x"), without the code and the
  // statement that what() adds.
  const std::string& message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

using Blob = std::vector<std::uint8_t>;

// Dates are stored as "yyyy-MM-dd HH:mm:ss.SSS" in UTC (proleptic Gregorian),
// so their texts sort chronologically. Precision is the millisecond: the date
// is rounded to the nearest one.
std::string formatDatabaseDate(Date date);
// Reads that form (the fraction may be missing or have 1 to 3 digits, a "T"
// may stand for the blank); absent for any other text.
std::optional<Date> parseDatabaseDate(std::string_view text);

// One bound argument.
class DatabaseValue {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

  DatabaseValue() = default;  // NULL
  DatabaseValue(std::nullptr_t) {}
  DatabaseValue(std::nullopt_t) {}
  template <std::integral T>
  DatabaseValue(T value) : storage_(static_cast<std::int64_t>(value)) {}
  DatabaseValue(double value) : storage_(value) {}
  DatabaseValue(std::string value) : storage_(std::move(value)) {}
  DatabaseValue(std::string_view value) : storage_(std::string(value)) {}
  DatabaseValue(const char* value) : storage_(std::string(value)) {}
  DatabaseValue(Blob value) : storage_(std::move(value)) {}
  DatabaseValue(Date date) : storage_(formatDatabaseDate(date)) {}
  template <class T>
  DatabaseValue(const std::optional<T>& value) {
    if (value)
      *this = DatabaseValue(*value);
  }

  const Storage& storage() const { return storage_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }

 private:
  Storage storage_;
};

using Arguments = std::vector<DatabaseValue>;

// The current row of a statement, valid only inside the callback that gets it.
// Columns are found by name; an unknown name is a DatabaseError. NULL reads as
// absent.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  int columnCount() const;
  bool hasColumn(std::string_view name) const;
  bool isNull(std::string_view name) const { return isNullAt(index(name)); }
  std::optional<std::string> text(std::string_view name) const { return textAt(index(name)); }
  std::optional<std::int64_t> integer(std::string_view name) const {
    return integerAt(index(name));
  }
  std::optional<double> real(std::string_view name) const { return realAt(index(name)); }
  // Any non-zero integer is true.
  std::optional<bool> boolean(std::string_view name) const { return booleanAt(index(name)); }
  // Absent for NULL and for a text that is not a stored date.
  std::optional<Date> date(std::string_view name) const { return dateAt(index(name)); }
  std::optional<Blob> blob(std::string_view name) const { return blobAt(index(name)); }

  // By position, for single-value results ("SELECT COUNT(*) ...").
  bool isNullAt(int column) const;
  std::optional<std::string> textAt(int column) const;
  std::optional<std::int64_t> integerAt(int column) const;
  std::optional<double> realAt(int column) const;
  std::optional<bool> booleanAt(int column) const;
  std::optional<Date> dateAt(int column) const;
  std::optional<Blob> blobAt(int column) const;

 private:
  int index(std::string_view name) const;
  sqlite3_stmt* statement_;
  mutable int next_ = 0;  // where the next look-up by name starts
};

class Database;

// The handle an operation uses inside its transaction.
class Connection {
 public:
  // Runs one statement to its end.
  void execute(std::string_view sql, const Arguments& arguments = {});
  // Runs one statement and calls `onRow` for each result row.
  void forEach(std::string_view sql, const Arguments& arguments,
               const std::function<void(const Row&)>& onRow);

  // The first row decoded, or absent when there is none. The statement is
  // still run to its end (a RETURNING clause would otherwise hold the commit).
  template <class F>
  auto fetchOne(std::string_view sql, const Arguments& arguments, F&& decode)
      -> std::optional<std::invoke_result_t<F&, const Row&>> {
    std::optional<std::invoke_result_t<F&, const Row&>> result;
    forEach(sql, arguments, [&](const Row& row) {
      if (!result)
        result.emplace(decode(row));
    });
    return result;
  }

  template <class F>
  auto fetchAll(std::string_view sql, const Arguments& arguments, F&& decode)
      -> std::vector<std::invoke_result_t<F&, const Row&>> {
    std::vector<std::invoke_result_t<F&, const Row&>> result;
    forEach(sql, arguments, [&](const Row& row) { result.push_back(decode(row)); });
    return result;
  }

  // The row id of the last successful INSERT on this connection.
  std::int64_t lastInsertRowID() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const;
  bool isReadOnly() const { return readOnly_; }

 private:
  friend class Database;
  Connection(Database& database, bool readOnly) : database_(database), readOnly_(readOnly) {}
  Database& database_;
  bool readOnly_;
};

// One connection to one database file, used one transaction at a time.
class Database {
 public:
  // Opens (creating when missing) the file at `path` in write-ahead-log mode
  // with synchronous=FULL (see DeferredSyncs) and foreign keys enforced. A file that is not a
  // database or fails SQLite's structural check is refused with a
  // DatabaseError before anything is written to it. Statements may call
  // search_folded(text), the text folded as the program's search compares
  // texts (text::foldedForSearch: case and diacritical marks set aside);
  // NULL for NULL.
  explicit Database(const std::filesystem::path& path);
  // A private in-memory database (foreign keys enforced).
  static std::unique_ptr<Database> inMemory();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A read-only transaction: a statement that would write fails with a
  // DatabaseError. Returns what `body` returns.
  template <class F>
  auto read(F&& body) -> std::invoke_result_t<F&, Connection&> {
    return transaction(false, std::forward<F>(body));
  }
  // A read-write transaction: committed when `body` returns, rolled back
  // whole when it throws (the exception is rethrown).
  template <class F>
  auto write(F&& body) -> std::invoke_result_t<F&, Connection&> {
    return transaction(true, std::forward<F>(body));
  }

  // Runs `body` with foreign keys switched off, inside one write transaction
  // that checks every foreign key once before it commits (a violation
  // rolls back and throws). Used by migrations.
  void writeWithDeferredForeignKeys(const std::function<void(Connection&)>& body);

  const std::string& path() const { return path_; }

  // While one lives, the write transactions of the thread that made it
  // commit without syncing the log: they become durable with the next
  // synced commit on this database, from any thread (the log keeps commits
  // in order, so a crash keeps a prefix of them, never a later one without
  // an earlier one). For a caller that makes such a commit right after and
  // before it tells anyone of the work (the message pipeline records each
  // engine call's outcome that way). Not nested; one thread at a time.
  class DeferredSyncs {
   public:
    explicit DeferredSyncs(Database& database);
    ~DeferredSyncs();
    DeferredSyncs(const DeferredSyncs&) = delete;
    DeferredSyncs& operator=(const DeferredSyncs&) = delete;

   private:
    Database& database_;
  };

  // What has been committed to the file so far, as two counts that only
  // grow: this connection's write transactions (counted once each has ended,
  // committed or not) and SQLite's data version, which moves when another
  // connection or program commits. Equal stamps mean no commit happened in
  // between; read before a set of reads, a stamp describes data at least as
  // new as those reads saw.
  struct ChangeStamp {
    std::uint64_t writes = 0;
    std::int64_t dataVersion = 0;
    bool operator==(const ChangeStamp&) const = default;
  };
  ChangeStamp changeStamp();

 private:
  friend class Connection;
  friend class Row;
  struct InMemoryTag {};
  Database(InMemoryTag);

  template <class F>
  auto transaction(bool write, F&& body) -> std::invoke_result_t<F&, Connection&> {
    using R = std::invoke_result_t<F&, Connection&>;
    if constexpr (std::is_void_v<R>) {
      run(write, [&](Connection& c) { body(c); });
    } else {
      std::optional<R> result;
      run(write, [&](Connection& c) { result.emplace(body(c)); });
      return std::move(*result);
    }
  }

  void run(bool write, const std::function<void(Connection&)>& body);
  void runLocked(bool write, const std::function<void(Connection&)>& body);
  void openChecked(const std::string& path, bool inMemory);
  void executeRaw(std::string_view sql, std::string_view context);
  // The cached statement for `sql`, or, when that one is in use further up
  // the stack, a new one that the caller finalises (`owned`).
  sqlite3_stmt* prepare(std::string_view sql, bool readOnly, bool& owned);
  [[noreturn]] void fail(int code, std::string_view context) const;

  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  // The thread inside a transaction, to refuse a nested one instead of
  // deadlocking.
  std::atomic<std::thread::id> owner_;
  // Write transactions ended on this connection; guarded by mutex_.
  std::uint64_t writes_ = 0;
  // The thread whose commits skip their sync (DeferredSyncs), if any.
  std::atomic<std::thread::id> deferringThread_;
  // synchronous=NORMAL may still be set; guarded by mutex_.
  bool syncLowered_ = false;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// An ordered list of named migrations. The identifiers already applied are
// kept in the table "schema_migrations" of the same database.
class DatabaseMigrator {
 public:
  using Step = std::function<void(Connection&)>;

  void registerMigration(std::string identifier, Step step);
  const std::vector<std::string>& identifiers() const { return order_; }

  // Applies, in registration order, every migration not yet recorded, each in
  // its own transaction with foreign keys verified once before the commit. A
  // failing migration rolls back and its error is thrown; those before it stay
  // applied. With `upTo`, stops after that identifier. Identifiers recorded in
  // the database that are not registered here are left alone and logged.
  void migrate(Database& database, std::optional<std::string> upTo = std::nullopt) const;

  // The identifiers recorded in the database, in no particular order.
  static std::vector<std::string> appliedIdentifiers(Database& database);

 private:
  std::vector<std::string> order_;
  std::unordered_map<std::string, Step> steps_;
};

}  // namespace pavisk
