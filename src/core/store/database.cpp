/*
 * Runs the program's SQLite access: it opens and checks a database, wraps work in transactions,
 * and turns values into bindings and columns back into values. Transactions pass through
 * runLocked, which begins, hands the body a Connection, and commits or rolls back.
 * Connection::forEach then takes a statement from Database::prepare, binds the arguments and
 * passes each Row to a callback. One handle and one statement cache are shared by all threads, so
 * mutex_ must be held around their use, while owner_ catches a thread that starts a second
 * transaction inside its first. DatabaseMigrator builds on these transactions.
 */
#include "core/store/database.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// search_folded(text): the text folded as the program's search compares
// texts (text::foldedForSearch); NULL stays NULL.
void searchFoldedFunction(sqlite3_context* context, int, sqlite3_value** values) {
  // NULL has to be sorted out first: sqlite3_value_text returns a null pointer for it too, which
  // below is taken for lack of memory.
  if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // Text pointer first, then its length (SQLite's documented order).
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const int size = sqlite3_value_bytes(values[0]);
  if (bytes == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  // No exception may cross SQLite's C code, so each one becomes an error of the running statement.
  try {
    const std::string folded =
        text::foldedForSearch(std::string_view(bytes, static_cast<std::size_t>(size)));
    // SQLITE_TRANSIENT makes SQLite copy the text, since `folded` is gone when this returns.
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  }
}

// Builds the full text of an error: code 5 with "database is locked" gives "database is locked
// (SQLite error 5)", followed by the context if there is one.
std::string describe(int code, std::string_view message, std::string_view context) {
  std::string text(message);
  text += " (SQLite error ";
  text += std::to_string(code);
  text += ")";
  if (!context.empty()) {
    text += " ";
    text += context;
  }
  return text;
}

std::string statementContext(std::string_view sql) {
  return "in statement \"" + std::string(sql) + "\"";
}

// Reads exactly `count` digits. `pos` moves only on success; on failure `value` may hold a partial
// number, as 20 from "20a4".
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size())
    return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

// Accepts blanks and semicolons after the first statement. Anything else, even a comment after the
// semicolon, counts as a second statement.
bool isBlankTail(const char* tail) {
  if (tail == nullptr)
    return true;
  for (; *tail != '\0'; ++tail) {
    if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
      return false;
  }
  return true;
}

// Built on first use, so it does not depend on the order in which globals are initialised.
const Logger& databaseLog() {
  static const Logger logger(std::string(kBundleIdentifier), "database");
  return logger;
}

}  // namespace

DatabaseError::DatabaseError(int code, std::string_view message, std::string_view context)
    : std::runtime_error(describe(code, message, context)), code_(code), message_(message) {}

// Writes UTC as "YYYY-MM-DD HH:MM:SS.mmm". Within years 0 to 9999 the width is fixed, so queries
// can compare and sort stored dates as text.
std::string formatDatabaseDate(Date date) {
  // Rounds to whole milliseconds, so a finer fraction is lost: 1.2346 s is stored as 1.235.
  const double ms = std::round(date.secondsSince1970() * 1000.0);
  const auto total = static_cast<std::int64_t>(ms);
  // Floor division keeps `rest` from going negative before 1970. For -0.5 s the total is -500,
  // days is -1 and rest is 86,399,500, which gives 1969-12-31 23:59:59.500.
  const std::int64_t days = floorDiv(total, 86'400'000);
  std::int64_t rest = total - days * 86'400'000;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civilFromDays(days, year, month, day);
  const int hour = static_cast<int>(rest / 3'600'000);
  rest %= 3'600'000;
  const int minute = static_cast<int>(rest / 60'000);
  rest %= 60'000;
  const int second = static_cast<int>(rest / 1000);
  const int milli = static_cast<int>(rest % 1000);
  // The template below has room for four year digits and no sign.
  if (year < 0 || year > 9999) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d:%02d.%03d",
                  static_cast<long long>(year), month, day, hour, minute, second, milli);
    return buffer;
  }
  // The same text written digit by digit: dates are bound by the thousand.
  std::string out = "0000-00-00 00:00:00.000";
  // `end` is the position just after the field, filled from right to left: put(7, 3, 2) sets index
  // 6 to '3' and index 5 to '0'.
  const auto put = [&out](std::size_t end, std::int64_t value, int digits) {
    for (int i = 1; i <= digits; ++i, value /= 10)
      out[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(4, year, 4);
  put(7, month, 2);
  put(10, day, 2);
  put(13, hour, 2);
  put(16, minute, 2);
  put(19, second, 2);
  put(23, milli, 3);
  return out;
}

// Reads the form formatDatabaseDate writes, and also a 'T' between date and time or no fraction.
// Anything left over, such as a trailing "Z", makes the whole text invalid.
std::optional<Date> parseDatabaseDate(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  auto expect = [&](char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  // Each call advances `pos` for the next one, so this chain relies on running left to right and
  // stopping at the first mismatch.
  if (!readDigits(text, pos, 4, year) || !expect('-') || !readDigits(text, pos, 2, month) ||
      !expect('-') || !readDigits(text, pos, 2, day)) {
    return std::nullopt;
  }
  if (!(expect(' ') || expect('T')))
    return std::nullopt;
  if (!readDigits(text, pos, 2, hour) || !expect(':') || !readDigits(text, pos, 2, minute) ||
      !expect(':') || !readDigits(text, pos, 2, second)) {
    return std::nullopt;
  }
  int milli = 0;
  if (expect('.')) {
    std::size_t digits = 0;
    // Takes three digits at most; a fourth stays unread and fails the end-of-text check below.
    while (pos < text.size() && digits < 3 && text[pos] >= '0' && text[pos] <= '9') {
      milli = milli * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    // Scales short fractions to milliseconds: ".5" goes from 5 to 500, ".05" from 5 to 50... with
    // two digits read, one step is enough.
    for (; digits < 3; ++digits)
      milli *= 10;
  }
  if (pos != text.size())
    return std::nullopt;
  // Second 60 is let through and carries over: 23:59:60 becomes 00:00:00 of the next day.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  const std::int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // For "1970-01-02 00:00:01.5" days is 1, so this is 86,400,000 + 1000 + 500 = 86,401,500 ms, or
  // 86401.5 s.
  const std::int64_t ms = ((days * 24 + hour) * 60 + minute) * 60'000 +
                          static_cast<std::int64_t>(second) * 1000 + milli;
  return Date::fromSecondsSince1970(static_cast<double>(ms) / 1000.0);
}

// MARK: Row

int Row::columnCount() const {
  return sqlite3_column_count(statement_);
}

// Matches the name exactly, case included. Unlike index it neither throws nor moves the search
// start.
bool Row::hasColumn(std::string_view name) const {
  const int count = sqlite3_column_count(statement_);
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(statement_, i);
    if (column != nullptr && name == column)
      return true;
  }
  return false;
}

// An unknown name throws, so a misspelt column cannot pass for a NULL one.
int Row::index(std::string_view name) const {
  // Decoders mostly read the columns in their order: the search starts after
  // the column found last and goes round.
  const int count = sqlite3_column_count(statement_);
  for (int n = 0; n < count; ++n) {
    // With 4 columns and next_ at 3 the order is 3, 0, 1, 2. next_ may equal the count after the
    // last column; the remainder brings it back to 0.
    const int i = (next_ + n) % count;
    const char* column = sqlite3_column_name(statement_, i);
    if (column != nullptr && name == column) {
      next_ = i + 1;
      return i;
    }
  }
  throw DatabaseError(SQLITE_RANGE, "no column named \"" + std::string(name) + "\" in the result",
                      statementContext(sqlite3_sql(statement_)));
}

bool Row::isNullAt(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::optional<std::string> Row::textAt(int column) const {
  if (isNullAt(column))
    return std::nullopt;
  // The text must be fetched before its size: the fetch may convert the value, and the size has to
  // be that of the converted text.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr)
    return std::string();
  return std::string(bytes, static_cast<std::size_t>(size));
}

std::optional<std::int64_t> Row::integerAt(int column) const {
  if (isNullAt(column))
    return std::nullopt;
  // Only NULL is absent. SQLite converts other types itself, so a text that is no number reads as
  // 0.
  return sqlite3_column_int64(statement_, column);
}

std::optional<double> Row::realAt(int column) const {
  if (isNullAt(column))
    return std::nullopt;
  return sqlite3_column_double(statement_, column);
}

std::optional<bool> Row::booleanAt(int column) const {
  if (isNullAt(column))
    return std::nullopt;
  return sqlite3_column_int64(statement_, column) != 0;
}

// Absent both for NULL and for text parseDatabaseDate refuses; the caller cannot tell the two
// apart.
std::optional<Date> Row::dateAt(int column) const {
  const auto text = textAt(column);
  if (!text)
    return std::nullopt;
  return parseDatabaseDate(*text);
}

std::optional<Blob> Row::blobAt(int column) const {
  if (isNullAt(column))
    return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  // SQLite returns a null pointer for a blob of length zero, which must still read as present and
  // empty.
  if (bytes == nullptr)
    return Blob();
  return Blob(bytes, bytes + size);
}

// MARK: Connection

namespace {

// Resets a statement and clears its bindings however the step loop ends, so
// no half-stepped statement holds the transaction open; a statement made for
// one use only is finalised instead.
struct StatementReset {
  sqlite3_stmt* statement;
  bool owned;
  ~StatementReset() {
    if (owned) {
      sqlite3_finalize(statement);
      return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

// Steps the statement to its end and ignores any rows.
void Connection::execute(std::string_view sql, const Arguments& arguments) {
  forEach(sql, arguments, [](const Row&) {});
}

// Prepares, binds, and steps through the result. The one Row reads straight from the statement, so
// it is valid only inside the callback, which must copy what it wants to keep.
void Connection::forEach(std::string_view sql, const Arguments& arguments,
                         const std::function<void(const Row&)>& onRow) {
  sqlite3* db = database_.db_;
  bool owned = false;
  sqlite3_stmt* statement = database_.prepare(sql, readOnly_, owned);
  // Set up before anything below can throw, so a wrong argument count, a failed binding or an
  // exception from the callback still releases the statement.
  StatementReset reset{statement, owned};
  const int expected = sqlite3_bind_parameter_count(statement);
  // SQLite treats an unbound parameter as NULL, so without this check a forgotten argument would
  // run as one.
  if (expected != static_cast<int>(arguments.size())) {
    throw DatabaseError(SQLITE_RANGE,
                        "the statement takes " + std::to_string(expected) + " arguments, " +
                            std::to_string(arguments.size()) + " were given",
                        statementContext(sql));
  }
  // The arguments outlive the statement's run (it is reset and its bindings
  // cleared before this returns), so SQLite reads texts and bytes where they
  // are rather than copying each one.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // SQLite counts parameters from 1.
    const int position = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    const auto& storage = arguments[i].storage();
    if (std::holds_alternative<std::monostate>(storage)) {
      rc = sqlite3_bind_null(statement, position);
    } else if (const auto* integer = std::get_if<std::int64_t>(&storage)) {
      rc = sqlite3_bind_int64(statement, position, *integer);
    } else if (const auto* real = std::get_if<double>(&storage)) {
      rc = sqlite3_bind_double(statement, position, *real);
    } else if (const auto* text = std::get_if<std::string>(&storage)) {
      rc = sqlite3_bind_text64(statement, position, text->data(), text->size(), SQLITE_STATIC,
                               SQLITE_UTF8);
    } else if (const auto* blob = std::get_if<Blob>(&storage)) {
      // An empty vector may have no buffer, and a null pointer would bind
      // NULL: empty bytes must read back as empty, not as absent.
      rc = blob->empty() ? sqlite3_bind_zeroblob(statement, position, 0)
                         : sqlite3_bind_blob64(statement, position, blob->data(), blob->size(),
                                               SQLITE_STATIC);
    }
    if (rc != SQLITE_OK)
      database_.fail(rc, statementContext(sql));
  }
  const Row row(statement);
  while (true) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      onRow(row);
    } else if (rc == SQLITE_DONE) {
      break;
    } else {
      // The message is copied into the error here, before unwinding resets the statement.
      throw DatabaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db), statementContext(sql));
    }
  }
}

std::int64_t Connection::lastInsertRowID() const {
  return sqlite3_last_insert_rowid(database_.db_);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE only, so it must be read before the next
// one runs.
int Connection::changes() const {
  return sqlite3_changes(database_.db_);
}

// MARK: Database

Database::Database(const std::filesystem::path& path) : path_(path.string()) {
  openChecked(path_, false);
}

Database::Database(InMemoryTag) : path_(":memory:") {
  openChecked(path_, true);
}

std::unique_ptr<Database> Database::inMemory() {
  return std::unique_ptr<Database>(new Database(InMemoryTag{}));
}

Database::~Database() {
  // Statements go before the handle: sqlite3_close_v2 keeps a connection alive as long as any of
  // its statements is not finalised.
  for (auto& [sql, statement] : statements_)
    sqlite3_finalize(statement);
  statements_.clear();
  if (db_ != nullptr)
    sqlite3_close_v2(db_);
}

void Database::openChecked(const std::string& path, bool inMemory) {
  const std::string context =
      inMemory ? "while opening an in-memory database" : "while opening \"" + path + "\"";
  // NOMUTEX switches off SQLite's own locking of the connection, which leaves mutex_ to keep
  // threads apart.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message =
        db_ != nullptr ? sqlite3_errmsg(db_) : std::string(sqlite3_errstr(rc));
    // A failed open can still yield a handle that has to be closed; its message was copied just
    // before.
    if (db_ != nullptr)
      sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseError(rc, message, context);
  }
  sqlite3_extended_result_codes(db_, 1);
  try {
    // Read before anything is written: a file that is not a database, or
    // whose structure is damaged, is refused here and left as it is (switching
    // the journal mode would already rewrite its header).
    executeRaw("PRAGMA schema_version", context);
    if (!inMemory) {
      std::string verdict;
      sqlite3_stmt* check = nullptr;
      // The argument 1 ends the check at the first problem found.
      if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) {
        fail(sqlite3_extended_errcode(db_), context);
      }
      const int step = sqlite3_step(check);
      if (step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        verdict = text != nullptr ? text : "";
      }
      // Code and message are taken before sqlite3_finalize, since later calls on the handle may
      // replace them.
      const int code = sqlite3_extended_errcode(db_);
      const std::string message = sqlite3_errmsg(db_);
      sqlite3_finalize(check);
      if (step != SQLITE_ROW && step != SQLITE_DONE)
        throw DatabaseError(code, message, context);
      // Damage is reported as an ordinary result row, not as a failed step, so the text needs a
      // test of its own; a sound file gives the single row "ok".
      if (verdict != "ok") {
        throw DatabaseError(SQLITE_CORRUPT,
                            "database disk image is malformed: " +
                                (verdict.empty() ? std::string("no check result") : verdict),
                            context);
      }
      executeRaw("PRAGMA journal_mode = WAL", context);
    }
    executeRaw("PRAGMA synchronous = FULL", context);
    // SQLite keeps this setting per connection, not in the file, so each opening has to set it.
    executeRaw("PRAGMA foreign_keys = ON", context);
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    // The function belongs to this connection, too, and must exist before any SQL that names it is
    // prepared.
    const int registered = sqlite3_create_function_v2(
        db_, "search_folded", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        searchFoldedFunction, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK)
      fail(registered, context);
  } catch (...) {
    // This runs while a constructor is failing, so ~Database will not be called and the cleanup
    // has to happen here.
    for (auto& [sql, statement] : statements_)
      sqlite3_finalize(statement);
    statements_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

void Database::fail(int code, std::string_view context) const {
  // Takes the handle's latest message, so it must be called right after the failing call, before
  // another one on the same handle.
  throw DatabaseError(code, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code), context);
}

void Database::executeRaw(std::string_view sql, std::string_view context) {
  sqlite3_stmt* statement = nullptr;
  const std::string text(sql);
  if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    fail(sqlite3_extended_errcode(db_), context.empty() ? statementContext(sql) : context);
  }
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW)
    rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) {
    const int code = sqlite3_extended_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    throw DatabaseError(code, message, context.empty() ? statementContext(sql) : context);
  }
  sqlite3_finalize(statement);
}

// Returns a statement ready for binding, cached under its exact SQL text. Cached ones live until
// the database closes, so values belong in arguments, not in the text. When `owned` comes back
// true the caller must finalise the statement.
sqlite3_stmt* Database::prepare(std::string_view sql, bool readOnly, bool& owned) {
  std::string key(sql);
  sqlite3_stmt* statement = nullptr;
  owned = false;
  auto found = statements_.find(key);
  // The cached statement is still being stepped when the same SQL runs again
  // from inside its row callback: resetting it would cut the outer loop short,
  // so this use gets a statement of its own.
  const bool busy = found != statements_.end() && sqlite3_stmt_busy(found->second) != 0;
  if (found != statements_.end() && !busy) {
    statement = found->second;
  } else {
    const char* tail = nullptr;
    // `tail` points into `key`, so it has to be checked before `key` is moved into the cache
    // below.
    const int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(statement);
      fail(sqlite3_extended_errcode(db_), statementContext(sql));
    }
    // Empty or comment-only SQL compiles without an error but yields no statement.
    if (statement == nullptr) {
      throw DatabaseError(SQLITE_MISUSE, "the statement is empty", statementContext(sql));
    }
    // SQLite compiles only the first statement of a text; the rest would otherwise be dropped
    // without notice.
    if (!isBlankTail(tail)) {
      sqlite3_finalize(statement);
      throw DatabaseError(SQLITE_MISUSE, "only one statement may be run at a time",
                          statementContext(sql));
    }
    if (busy) {
      owned = true;
    } else {
      statements_.emplace(std::move(key), statement);
    }
  }
  // Checked on each use, not just on compiling: a statement cached by a write transaction may be
  // asked for again in a read.
  if (readOnly && sqlite3_stmt_readonly(statement) == 0) {
    if (owned)
      sqlite3_finalize(statement);
    throw DatabaseError(SQLITE_READONLY, "attempt to write in a read-only transaction",
                        statementContext(sql));
  }
  return statement;
}

void Database::run(bool write, const std::function<void(Connection&)>& body) {
  // A thread stores only its own id, so a match means this thread is already inside. Locking the
  // mutex again would then hang or worse, so it throws instead.
  if (owner_ == std::this_thread::get_id()) {
    throw DatabaseError(SQLITE_MISUSE, "a database transaction was started inside another one");
  }
  std::lock_guard lock(mutex_);
  owner_ = std::this_thread::get_id();
  try {
    runLocked(write, body);
  } catch (...) {
    // Cleared on failure as well; otherwise this thread's next transaction would be refused as
    // nested.
    owner_ = std::thread::id();
    throw;
  }
  owner_ = std::thread::id();
}

// The caller must hold mutex_ and have set owner_. `body` runs between BEGIN and COMMIT, and any
// exception from it or from the COMMIT undoes the whole transaction and is passed on.
void Database::runLocked(bool write, const std::function<void(Connection&)>& body) {
  // Counted however the transaction ends: a failed COMMIT may still have
  // changed the file, and an extra count only costs a reader a fresh look.
  struct CountWrite {
    std::uint64_t* writes;
    ~CountWrite() {
      if (writes)
        ++*writes;
    }
  } countWrite{write ? &writes_ : nullptr};
  // A deferred commit writes its log frames without syncing them; every
  // other commit syncs the log, and with it the frames written before. The
  // mode is set back right after a deferred transaction, and a commit that
  // must sync makes sure of it first.
  const bool deferred = write && deferringThread_.load() == std::this_thread::get_id();
  if (deferred) {
    syncLowered_ = true;
    executeRaw("PRAGMA synchronous = NORMAL", {});
  } else if (write && syncLowered_) {
    // Has to come before BEGIN, as SQLite refuses to change this mode inside a transaction. The
    // flag is cleared only once it has succeeded.
    executeRaw("PRAGMA synchronous = FULL", {});
    syncLowered_ = false;
  }
  struct RestoreSync {
    // Declared before BEGIN, so its destructor runs after COMMIT or ROLLBACK, when the mode can be
    // changed again.
    Database* database;
    ~RestoreSync() {
      if (database == nullptr)
        return;
      try {
        database->executeRaw("PRAGMA synchronous = FULL", {});
        database->syncLowered_ = false;
      } catch (...) {
        // Still lowered: the next commit that must sync sets it first.
      }
    }
  } restoreSync{deferred ? this : nullptr};
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before the
  // body runs rather than at its first write.
  executeRaw(write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED", {});
  try {
    Connection connection(*this, !write);
    body(connection);
    executeRaw("COMMIT", {});
  } catch (...) {
    // After some errors, such as a full disk, SQLite has already rolled back by itself; autocommit
    // is then on again and there is nothing to undo.
    if (sqlite3_get_autocommit(db_) == 0) {
      try {
        executeRaw("ROLLBACK", {});
      } catch (...) {
        // The original failure is the one to report.
      }
    }
    throw;
  }
}

// While this object lives, writes of the creating thread commit without syncing the log; other
// threads still sync. The destructor clears the thread rather than restoring an earlier one, so
// these scopes do not nest.
Database::DeferredSyncs::DeferredSyncs(Database& database) : database_(database) {
  database_.deferringThread_ = std::this_thread::get_id();
}

Database::DeferredSyncs::~DeferredSyncs() {
  database_.deferringThread_ = std::thread::id();
}

// Two stamps differ when the database may have changed between them. SQLite's data_version moves
// only for commits of other connections, so writes_ adds those made through this one.
Database::ChangeStamp Database::changeStamp() {
  if (owner_ == std::this_thread::get_id()) {
    throw DatabaseError(SQLITE_MISUSE, "a database change stamp was asked for inside a transaction");
  }
  std::lock_guard lock(mutex_);
  bool owned = false;
  sqlite3_stmt* statement = prepare("PRAGMA data_version", true, owned);
  const int code = sqlite3_step(statement);
  // Read before the reset, which ends the row.
  const std::int64_t version = code == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_reset(statement);
  if (owned)
    sqlite3_finalize(statement);
  if (code != SQLITE_ROW)
    fail(code, "while reading the data version");
  return ChangeStamp{writes_, version};
}

// Lets a body break references for a while, as when a table is rebuilt, and checks the whole
// database before the commit.
void Database::writeWithDeferredForeignKeys(const std::function<void(Connection&)>& body) {
  if (owner_ == std::this_thread::get_id()) {
    throw DatabaseError(SQLITE_MISUSE, "a database transaction was started inside another one");
  }
  std::lock_guard lock(mutex_);
  owner_ = std::this_thread::get_id();
  struct Restore {
    Database& database;
    // Runs after the transaction has ended but before the lock is released, so no other thread
    // meets the connection with foreign keys off.
    ~Restore() {
      try {
        database.executeRaw("PRAGMA foreign_keys = ON", {});
      } catch (...) {
      }
      database.owner_ = std::thread::id();
    }
  } restore{*this};
  executeRaw("PRAGMA foreign_keys = OFF", {});
  runLocked(true, [&](Connection& connection) {
    body(connection);
    std::string violation;
    // Each row is one violation, with the table's name in column 0; only the first is kept for the
    // message.
    connection.forEach("PRAGMA foreign_key_check", {}, [&](const Row& row) {
      if (violation.empty())
        violation = row.textAt(0).value_or("?");
    });
    if (!violation.empty()) {
      // Thrown inside the body, so runLocked rolls everything back.
      throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                          "FOREIGN KEY constraint failed in table " + violation);
    }
  });
}

// MARK: DatabaseMigrator

void DatabaseMigrator::registerMigration(std::string identifier, Step step) {
  if (steps_.contains(identifier)) {
    throw std::logic_error("migration registered twice: " + identifier);
  }
  // order_ fixes the sequence in which migrations run, steps_ finds them by name. The identifier
  // is copied here before the next line moves it.
  order_.push_back(identifier);
  steps_.emplace(std::move(identifier), std::move(step));
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Database& database) {
  return database.read([](Connection& db) {
    // Selecting from a missing table would fail on preparing, so a database that was never
    // migrated is recognised here and yields an empty list.
    const bool exists = db.fetchOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                    {"schema_migrations"}, [](const Row&) { return true; })
                            .value_or(false);
    if (!exists)
      return std::vector<std::string>{};
    return db.fetchAll("SELECT identifier FROM schema_migrations", {},
                       [](const Row& row) { return row.text("identifier").value_or(""); });
  });
}

// Runs the registered steps not yet recorded, each in a transaction of its own. If one fails,
// those before it stay applied and the next call resumes at the failed one.
void DatabaseMigrator::migrate(Database& database, std::optional<std::string> upTo) const {
  database.write([](Connection& db) {
    db.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
  });
  const auto recorded = appliedIdentifiers(database);
  const std::set<std::string> applied(recorded.begin(), recorded.end());

  std::vector<std::string> unknown;
  for (const auto& identifier : applied) {
    if (!steps_.contains(identifier))
      unknown.push_back(identifier);
  }
  if (!unknown.empty()) {
    std::string list;
    for (const auto& identifier : unknown) {
      if (!list.empty())
        list += ", ";
      list += identifier;
    }
    databaseLog().notice("The database at " + database.path() +
                         " records migrations this release does not know (" + list +
                         "); it is opened read-write and they are left as they are");
  }

  for (const auto& identifier : order_) {
    // Decided by name, not by position: a step registered between two applied ones still runs.
    if (!applied.contains(identifier)) {
      const Step& step = steps_.at(identifier);
      // The step and its record commit together, so a step is never recorded without its changes
      // or applied without its record.
      database.writeWithDeferredForeignKeys([&](Connection& db) {
        step(db);
        db.execute("INSERT INTO schema_migrations (identifier) VALUES (?)", {identifier});
      });
    }
    // Tested for steps already applied too, and inclusive: with a, b, c registered and upTo b, a
    // and b are considered and c is not.
    if (upTo && identifier == *upTo)
      break;
  }
}

}  // namespace pavisk
