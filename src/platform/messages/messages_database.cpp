/*
 * Creates, fills and reads a chat.db through one SQLite connection per MessagesDatabase object.
 * Queries run through a short-lived Statement wrapper, which borrows a prepared statement from the
 * connection's cache or prepares its own when the cached one is in the middle of a run. Writes
 * that touch several tables go through inTransaction, so a chat or message appears with all its
 * rows or not at all. Attachment files are copied to disk before that transaction begins, and
 * their rows then name the copies. A prepare, bind or step that fails throws MessagesDatabaseError
 * with the connection's own message.
 */
#include "platform/messages/messages_database.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <unordered_map>
#include <variant>

#include "platform/messages/typed_stream.hpp"
#include "support/cloexec_files.hpp"

namespace pavisk {

namespace {

// The Messages database schema: the tables Messages keeps, with their
// columns, defaults, keys and the usual indexes.
constexpr const char* kSchema = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));
CREATE TABLE deleted_messages (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL);
CREATE TABLE sync_deleted_messages (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT );
CREATE TABLE sync_deleted_chats (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT,timestamp INTEGER);
CREATE TABLE sync_deleted_attachments (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT );
CREATE TABLE kvtable (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, key TEXT UNIQUE NOT NULL, value BLOB NOT NULL);
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, service TEXT NOT NULL, uncanonicalized_id TEXT, person_centric_id TEXT, UNIQUE (id, service) );
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT, group_id TEXT, is_filtered INTEGER DEFAULT 0, successful_query INTEGER, engram_id TEXT, server_change_token TEXT, ck_sync_state INTEGER DEFAULT 0, original_group_id TEXT, last_read_message_timestamp INTEGER DEFAULT 0, cloudkit_record_id TEXT, last_addressed_sim_id TEXT, is_blackholed INTEGER DEFAULT 0, syndication_date INTEGER DEFAULT 0, syndication_type INTEGER DEFAULT 0, is_recovered INTEGER DEFAULT 0, is_deleting_incoming_messages INTEGER DEFAULT 0);
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0, is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, is_system_message INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, has_dd_results INTEGER DEFAULT 0, is_service_message INTEGER DEFAULT 0, is_forward INTEGER DEFAULT 0, was_downgraded INTEGER DEFAULT 0, is_archive INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT, was_data_detected INTEGER DEFAULT 0, was_deduplicated INTEGER DEFAULT 0, is_audio_message INTEGER DEFAULT 0, is_played INTEGER DEFAULT 0, date_played INTEGER, item_type INTEGER DEFAULT 0, other_handle INTEGER DEFAULT 0, group_title TEXT, group_action_type INTEGER DEFAULT 0, share_status INTEGER DEFAULT 0, share_direction INTEGER DEFAULT 0, is_expirable INTEGER DEFAULT 0, expire_state INTEGER DEFAULT 0, message_action_type INTEGER DEFAULT 0, message_source INTEGER DEFAULT 0, associated_message_guid TEXT, associated_message_type INTEGER DEFAULT 0, balloon_bundle_id TEXT, payload_data BLOB, expressive_send_style_id TEXT, associated_message_range_location INTEGER DEFAULT 0, associated_message_range_length INTEGER DEFAULT 0, time_expressive_send_played INTEGER, message_summary_info BLOB, ck_sync_state INTEGER DEFAULT 0, ck_record_id TEXT, ck_record_change_tag TEXT, destination_caller_id TEXT, is_corrupt INTEGER DEFAULT 0, reply_to_guid TEXT, sort_id INTEGER, is_spam INTEGER DEFAULT 0, has_unseen_mention INTEGER DEFAULT 0, thread_originator_guid TEXT, thread_originator_part TEXT, syndication_ranges TEXT, synced_syndication_ranges TEXT, was_delivered_quietly INTEGER DEFAULT 0, did_notify_recipient INTEGER DEFAULT 0, date_retracted INTEGER DEFAULT 0, date_edited INTEGER DEFAULT 0, was_detonated INTEGER DEFAULT 0, part_count INTEGER, is_stewie INTEGER DEFAULT 0, is_kt_verified INTEGER DEFAULT 0, is_sos INTEGER DEFAULT 0, is_critical INTEGER DEFAULT 0, bia_reference_id TEXT DEFAULT NULL, fallback_hash TEXT DEFAULT NULL, associated_message_emoji TEXT DEFAULT NULL, is_pending_satellite_send INTEGER DEFAULT 0, needs_relay INTEGER DEFAULT 0, schedule_type INTEGER DEFAULT 0, schedule_state INTEGER DEFAULT 0, sent_or_received_off_grid INTEGER DEFAULT 0);
CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0, user_info BLOB, transfer_name TEXT, total_bytes INTEGER DEFAULT 0, is_sticker INTEGER DEFAULT 0, sticker_user_info BLOB, attribution_info BLOB, hide_attachment INTEGER DEFAULT 0, ck_sync_state INTEGER DEFAULT 0, ck_server_change_token_blob BLOB, ck_record_id TEXT, original_guid TEXT UNIQUE NOT NULL, sr_ck_sync_state INTEGER DEFAULT 0, sr_ck_server_change_token_blob BLOB, sr_ck_record_id TEXT, is_commsafety_sensitive INTEGER DEFAULT 0, emoji_image_content_identifier TEXT DEFAULT NULL, emoji_image_short_description TEXT DEFAULT NULL, preview_generation_state INTEGER DEFAULT 0);
CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id));
CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, message_date INTEGER DEFAULT 0, PRIMARY KEY (chat_id, message_id));
CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE, UNIQUE(message_id, attachment_id));
CREATE INDEX message_idx_is_read ON message(is_read, is_from_me, is_finished);
CREATE INDEX message_idx_handle ON message(handle_id, date);
CREATE INDEX message_idx_date ON message(date);
CREATE INDEX message_idx_thread_originator_guid ON message(thread_originator_guid);
CREATE INDEX message_idx_associated_message2 ON message(associated_message_guid);
CREATE INDEX chat_idx_chat_identifier ON chat(chat_identifier);
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);
CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, message_date, message_id);
CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join(message_id);
CREATE INDEX attachment_idx_purged_attachments_v2 ON attachment(hide_attachment, ck_sync_state, transfer_state) WHERE hide_attachment=0 AND (ck_sync_state=1 OR ck_sync_state=4) AND transfer_state=0;
INSERT INTO _SqliteDatabaseProperties (key, value) VALUES ('_ClientVersion', '18016');
)sql";

using Value = std::variant<std::monostate, int64_t, std::string, std::vector<uint8_t>>;

// The caller owns the returned statement and must finalize it, unless the cache keeps it. The
// flags are 0 for a single use and SQLITE_PREPARE_PERSISTENT for a statement that is kept.
sqlite3_stmt* prepareMessagesStatement(sqlite3* db, const std::string& sql, unsigned flags) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), flags, &statement,
                         nullptr) != SQLITE_OK) {
    // After a failed prepare the statement is null, so this does nothing and the error text read
    // next is still that of the prepare.
    sqlite3_finalize(statement);
    throw MessagesDatabaseError(std::string("chat.db: ") + sqlite3_errmsg(db));
  }
  return statement;
}

}  // namespace

// The statements of one connection, prepared once and kept while it is open.
class MessagesStatementCache {
 public:
  explicit MessagesStatementCache(sqlite3* db) : db_(db) {}
  ~MessagesStatementCache() {
    // Needs the connection still open, which is why ~MessagesDatabase drops the cache before it
    // closes the connection.
    for (auto& [sql, statement] : statements_)
      sqlite3_finalize(statement);
  }
  // A copy would hold the same statements and finalize them a second time.
  MessagesStatementCache(const MessagesStatementCache&) = delete;
  MessagesStatementCache& operator=(const MessagesStatementCache&) = delete;

  sqlite3* db() const { return db_; }
  // The kept statement for `sql`; null when it is in use (stepped further
  // up the stack), so that the caller prepares one of its own.
  sqlite3_stmt* take(const std::string& sql) {
    // A statement is busy from its first row until it finishes or is reset. If a row callback ran
    // the same SQL again on the shared statement, it would disturb the outer loop's position, so
    // the inner use gets null here and prepares its own.
    if (const auto found = statements_.find(sql); found != statements_.end())
      return sqlite3_stmt_busy(found->second) != 0 ? nullptr : found->second;
    // The SQL text is the key, so it should stay fixed, with changing values bound through "?". A
    // value written into the text would add one more kept statement for each distinct value. If
    // the prepare throws, nothing is stored.
    sqlite3_stmt* statement = prepareMessagesStatement(db_, sql, SQLITE_PREPARE_PERSISTENT);
    statements_.emplace(sql, statement);
    return statement;
  }

 private:
  // Borrowed: MessagesDatabase closes it.
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

namespace {

// One statement run: prepared for this use alone, or a kept one that is
// reset and cleared again afterwards.
class Statement {
 public:
  // For use without a cache, as in hasMessageTable. kept_ stays false, so the destructor finalizes
  // the statement.
  Statement(sqlite3* db, const std::string& sql)
      : db_(db), statement_(prepareMessagesStatement(db, sql, 0)) {}
  Statement(MessagesStatementCache& cache, const std::string& sql) : db_(cache.db()) {
    statement_ = cache.take(sql);
    // Records who owns the statement: the cache when it handed one out, this object when it had to
    // prepare one itself.
    kept_ = statement_ != nullptr;
    if (!kept_)
      statement_ = prepareMessagesStatement(db_, sql, 0);
  }
  ~Statement() {
    if (!kept_) {
      sqlite3_finalize(statement_);
      return;
    }
    // The reset ends the run, so the cache can hand the statement out again and no read stays open
    // on the database. Its result repeats an error that the step already reported, so it is
    // ignored. Clearing the bindings frees the copied values and keeps them from leaking into the
    // next use.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds by position and returns the object, so that construction, bind and run chain in one
  // expression on a temporary. That temporary lives to the end of the expression, and its
  // statement is released there. More values than placeholders is an error; placeholders left
  // without a value read as NULL.
  Statement& bind(const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // SQLite counts parameters from 1, so values[0] goes to the first "?".
      const int at = static_cast<int>(i) + 1;
      int rc = SQLITE_OK;
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the values need not outlive this call. An
      // empty vector may have a null data pointer, which SQLite would bind as NULL; the
      // zero-length zeroblob keeps an empty blob distinct from a missing one. The monostate
      // alternative becomes NULL.
      if (const auto* integer = std::get_if<int64_t>(&values[i]))
        rc = sqlite3_bind_int64(statement_, at, *integer);
      else if (const auto* text = std::get_if<std::string>(&values[i]))
        rc = sqlite3_bind_text64(statement_, at, text->data(), text->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
      else if (const auto* blob = std::get_if<std::vector<uint8_t>>(&values[i]))
        rc = blob->empty() ? sqlite3_bind_zeroblob(statement_, at, 0)
                           : sqlite3_bind_blob64(statement_, at, blob->data(), blob->size(),
                                                 SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_null(statement_, at);
      if (rc != SQLITE_OK)
        fail();
    }
    return *this;
  }

  // Steps to the end, calling `onRow` for each row.
  void run(const std::function<void(Statement&)>& onRow = {}) {
    // An INSERT or UPDATE without results is done at the first step. For a query, the callback
    // sees the statement placed on the current row and must take its values there, since the next
    // step replaces them; text() and blob() return copies for that reason.
    while (true) {
      const int rc = sqlite3_step(statement_);
      if (rc == SQLITE_ROW) {
        if (onRow)
          onRow(*this);
      } else if (rc == SQLITE_DONE) {
        return;
      } else {
        fail();
      }
    }
  }

  bool isNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  // A NULL reads as 0 here, so a caller that must tell the two apart has to ask isNull first.
  int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::optional<std::string> text(int column) {
    if (isNull(column))
      return std::nullopt;
    // The text is fetched before its size, because fetching may convert the value to UTF-8 and
    // sqlite3_column_bytes then gives the length of the converted form. Using that length also
    // keeps any zero bytes inside the text.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return std::string(bytes == nullptr ? "" : bytes,
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  std::optional<std::vector<uint8_t>> blob(int column) {
    if (isNull(column))
      return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    // SQLite gives a null pointer for a blob of length zero. NULL was ruled out above, so this is
    // an empty value and not a missing one.
    if (bytes == nullptr)
      return std::vector<uint8_t>();
    return std::vector<uint8_t>(bytes, bytes + size);
  }

 private:
  // Must be called right after the failing call, since later calls on the connection can replace
  // the error text.
  [[noreturn]] void fail() {
    throw MessagesDatabaseError(std::string("chat.db: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  bool kept_ = false;
};

// Runs every statement in the string, which is how the whole of kSchema goes through in one call.
// It takes no bound values and drops any result rows.
void execute(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text is copied before SQLite's buffer is freed; the connection's message stands in when
    // no buffer was given.
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw MessagesDatabaseError("chat.db: " + message);
  }
}

// Without `create` a missing file is an error rather than a new empty database. FULLMUTEX makes
// SQLite serialise calls on the connection, so threads can share the handle itself. The caller
// must close the result.
sqlite3* openFile(const std::filesystem::path& path, bool create) {
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the error and has to be closed; it
    // is null only when there was no memory for it. The message is copied before the close
    // destroys it.
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw MessagesDatabaseError("Can't open " + path.string() + ": " + message);
  }
  // When another connection holds the lock, a statement retries for up to 5000 ms before it fails
  // as busy.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// SQLite reads a file only when first asked for something in it, so a file that is no database at
// all can make this throw instead of returning false.
bool hasMessageTable(sqlite3* db) {
  bool found = false;
  Statement(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'message'")
      .run([&](Statement&) { found = true; });
  return found;
}

// Only a missing value becomes NULL; an empty string is stored as an empty string.
Value nullable(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value();
}

// For fields that have no separate "missing" state: here the empty string itself becomes NULL.
Value nullableText(const std::string& text) {
  return text.empty() ? Value() : Value(text);
}

// Runs `body` in one write transaction, rolled back when it throws.
template <class F>
auto inTransaction(sqlite3* db, F&& body) {
  // IMMEDIATE takes the write lock at once, so what the body reads cannot be changed by another
  // writer before it writes. It stands outside the try because there is nothing to roll back when
  // it fails. Calls must not nest: SQLite refuses a BEGIN inside a transaction.
  execute(db, "BEGIN IMMEDIATE");
  try {
    // The body has to return a value, since the result is held until after the commit; a body with
    // nothing to say returns a dummy, as create() does.
    auto result = body();
    execute(db, "COMMIT");
    return result;
  } catch (...) {
    // Also reached when the COMMIT itself fails. The rollback's own result is ignored so that the
    // first error is the one the caller sees.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The account a handle is reached under, as Messages writes it.
std::string accountFor(const std::string& handle) {
  // An at sign decides the prefix: "a@b" becomes "E:a@b", while "555" becomes "P:555".
  return (handle.find('@') != std::string::npos ? "E:" : "P:") + handle;
}

}  // namespace

std::string MessagesDatabase::makeGUID() {
  // Each thread has its own engine, seeded once, so no lock is needed.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<uint64_t> random;
  const uint64_t high = random(engine);
  const uint64_t low = random(engine);
  // 32 hex digits, 4 dashes and the closing zero make 37.
  char buffer[37];
  // Builds a random GUID of version 4. The third group is a fixed 4 and 12 random bits. The fourth
  // keeps 14 random bits and sets the top bit, so it runs from 8000 to BFFF: bits FFFF are masked
  // to 3FFF and become BFFF.
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-4%03X-%04X-%012llX",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0x0FFF),
                static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return buffer;
}

// Takes over the connection. The cache is built from the parameter, not from db_, so it does not
// depend on the order in which the members are set.
MessagesDatabase::MessagesDatabase(std::filesystem::path path, sqlite3* db)
    : path_(std::move(path)), db_(db), statements_(std::make_unique<MessagesStatementCache>(db)) {}

MessagesDatabase::~MessagesDatabase() {
  // The statements go first: sqlite3_close_v2 would otherwise keep the connection open behind the
  // scenes until the last of them was finalized.
  statements_.reset();
  sqlite3_close_v2(db_);
}

// Can be called on a database that already exists: the tables are made only when the message table
// is missing, so stored messages stay.
std::unique_ptr<MessagesDatabase> MessagesDatabase::create(const std::filesystem::path& path) {
  std::error_code error;
  // A failure here is not reported by itself; if the folder is missing, opening the file fails
  // next and throws.
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path(), error);
  sqlite3* db = openFile(path, true);
  // From here on the object owns the connection, so a throw in the steps below closes it.
  std::unique_ptr<MessagesDatabase> result(new MessagesDatabase(path, db));
  // Set outside a transaction, since SQLite cannot switch to or from WAL inside one. The mode is
  // stored in the file, so open() need not set it again. It lets others read while a message is
  // being written.
  execute(db, "PRAGMA journal_mode=WAL");
  if (!hasMessageTable(db))
    inTransaction(db, [&] {
      // In one transaction, because hasMessageTable looks for a single table: a schema left half
      // made could pass that check and lack the rest.
      execute(db, kSchema);
      return 0;
    });
  // An error is passed over here because append makes the folders it needs and throws if it can't.
  std::filesystem::create_directories(result->attachmentsFolder(), error);
  return result;
}

std::unique_ptr<MessagesDatabase> MessagesDatabase::open(const std::filesystem::path& path) {
  std::error_code error;
  // Checked first to give a message that tells the user what to run. A path that can't be examined
  // counts as missing too.
  if (!std::filesystem::exists(path, error))
    throw MessagesDatabaseError("No Messages database at " + path.string() +
                                " (run \"quenbo-messages init HANDLE\" first)");
  sqlite3* db = openFile(path, false);
  std::unique_ptr<MessagesDatabase> result(new MessagesDatabase(path, db));
  // A database without the message table is refused, not filled in; only create() makes tables.
  if (!hasMessageTable(db))
    throw MessagesDatabaseError(path.string() + " is not a Messages database");
  return result;
}

std::filesystem::path MessagesDatabase::attachmentsFolder() const {
  // A path of just "chat.db" has an empty parent, which gives a folder relative to the working
  // directory.
  return path_.parent_path() / "Attachments";
}

namespace {

// The column numbers follow the order in kChatColumns, so the two must change together. A NULL
// text becomes an empty string.
MessagesChat readChat(Statement& row) {
  return MessagesChat{.rowID = row.integer(0),
                      .guid = row.text(1).value_or(""),
                      .identifier = row.text(2).value_or(""),
                      .style = static_cast<int>(row.integer(3)),
                      .service = row.text(4).value_or("")};
}

// Ends in a space so that a WHERE or ORDER BY clause can be joined on directly.
constexpr const char* kChatColumns =
    "SELECT ROWID, guid, chat_identifier, style, service_name FROM chat ";

}  // namespace

MessagesChat MessagesDatabase::ensureChat(const std::string& handle) {
  // The lookup is inside the write transaction, so two programs asking for the same new handle
  // can't both insert it: the second waits for the lock and then finds the first one's chat.
  return inTransaction(db_, [&] {
    std::optional<MessagesChat> found;
    Statement(*statements_, std::string(kChatColumns) + "WHERE chat_identifier = ? AND style = 45 LIMIT 1")
        .bind({handle})
        .run([&](Statement& row) { found = readChat(row); });
    if (found)
      return *found;
    // The handle may already be there without a chat. UNIQUE (id, service) makes the insert do
    // nothing then, and the last insert id would not belong to this handle, so the row id is
    // looked up by a query instead.
    Statement(*statements_,
              "INSERT OR IGNORE INTO handle (id, country, service) VALUES (?, 'us', 'iMessage')")
        .bind({handle})
        .run();
    int64_t handleID = 0;
    Statement(*statements_, "SELECT ROWID FROM handle WHERE id = ? AND service = 'iMessage'")
        .bind({handle})
        .run([&](Statement& row) { handleID = row.integer(0); });
    // For the handle "a@b" the row gets the guid "iMessage;-;a@b" and the login "E:a@b". The guid
    // is UNIQUE, so a second row with it would fail and undo the transaction.
    Statement(*statements_,
              "INSERT INTO chat (guid, style, state, account_id, chat_identifier, service_name, "
              "account_login, last_addressed_handle, successful_query) "
              "VALUES (?, 45, 3, ?, ?, 'iMessage', ?, ?, 1)")
        .bind({"iMessage;-;" + handle, makeGUID(), handle, accountFor(handle), handle})
        .run();
    // Read before the join row is inserted, since that insert changes the last row id.
    const int64_t chatID = sqlite3_last_insert_rowid(db_);
    Statement(*statements_, "INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?, ?)")
        .bind({chatID, handleID})
        .run();
    return MessagesChat{.rowID = chatID,
                        .guid = "iMessage;-;" + handle,
                        .identifier = handle,
                        .style = 45,
                        .service = "iMessage"};
  });
}

std::vector<MessagesChat> MessagesDatabase::chats() {
  std::vector<MessagesChat> result;
  Statement(*statements_, std::string(kChatColumns) + "ORDER BY ROWID").run([&](Statement& row) {
    result.push_back(readChat(row));
  });
  return result;
}

std::optional<MessagesChat> MessagesDatabase::chat(const std::string& guid) {
  std::optional<MessagesChat> found;
  // The guid is UNIQUE, so there is at most one row.
  Statement(*statements_, std::string(kChatColumns) + "WHERE guid = ?")
      .bind({guid})
      .run([&](Statement& row) { found = readChat(row); });
  return found;
}

std::optional<MessagesChat> MessagesDatabase::firstChat() {
  std::optional<MessagesChat> found;
  Statement(*statements_, std::string(kChatColumns) + "ORDER BY ROWID LIMIT 1").run([&](Statement& row) {
    found = readChat(row);
  });
  return found;
}

// Copies the attachments, then writes the message, its link to the chat, the attachment rows and
// the chat's read time in one transaction. The chat's row id and identifier are used as given, so
// it should come from this database. The result is returned only after the commit.
WrittenMessage MessagesDatabase::append(const MessagesChat& chat, const NewMessage& message) {
  WrittenMessage written;
  written.guid = makeGUID();

  // Copy the files first: a row never names a file that is not there.
  struct Copied {
    std::string guid;
    std::string path;
    std::string transferName;
    int64_t size = 0;
  };
  std::vector<Copied> copied;
  for (const NewAttachment& attachment : message.attachments) {
    Copied file;
    file.guid = makeGUID();
    file.transferName = attachment.transferName.empty() ? attachment.source.filename().string()
                                                        : attachment.transferName;
    // The last two hex digits, in lower case, choose the first folder, which spreads the files
    // out: a GUID ending in "9AF3" goes to "f3/00/<GUID>/". The folder named by the whole GUID
    // keeps files with equal names apart.
    std::string lower = file.guid;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const std::filesystem::path folder =
        attachmentsFolder() / lower.substr(lower.size() - 2) / "00" / file.guid;
    // This form throws std::filesystem::filesystem_error, not MessagesDatabaseError, so callers
    // can meet both types.
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / file.transferName;
    std::error_code error;
    if (!copyFile(attachment.source, target, true, error))
      throw MessagesDatabaseError("Can't copy " + attachment.source.string() + ": " +
                                  error.message());
    // The copy takes the source's permissions; in the data folder it is the
    // user's alone, as everything there is (the folders above it are made
    // under the program's private file mode).
    std::filesystem::permissions(
        target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, error);
    if (error)
      throw MessagesDatabaseError("Can't make " + target.string() + " private: " +
                                  error.message());
    // Stored as an absolute path, so that a reader with another working directory finds the file.
    file.path = std::filesystem::absolute(target).string();
    file.size = static_cast<int64_t>(std::filesystem::file_size(target, error));
    copied.push_back(std::move(file));
    // Read back from the vector, because `file` has just been moved from.
    written.attachmentPaths.push_back(copied.back().path);
  }

  written.rowID = inTransaction(db_, [&] {
    // Stays 0, the column's default, when no handle matches the chat's identifier. One id can have
    // a row per service; the lowest row id is taken.
    int64_t handleID = 0;
    Statement(*statements_, "SELECT ROWID FROM handle WHERE id = ? ORDER BY ROWID LIMIT 1")
        .bind({chat.identifier})
        .run([&](Statement& row) { handleID = row.integer(0); });

    // The visible text: U+FFFC stands for each attachment in front of it.
    std::string body;
    // These three bytes are U+FFFC in UTF-8, so two attachments and the text "hi" give a body of 3
    // + 3 + 2 = 8 bytes.
    for (std::size_t i = 0; i < message.attachments.size(); ++i)
      body += "\xEF\xBF\xBC";
    body += message.text.value_or("");
    // Without text and attachments both columns are NULL, while an empty text that is present is
    // stored as empty. With textOnlyInBody the text column is NULL and only attributedBody holds
    // the text.
    const bool hasText = message.text.has_value() || !message.attachments.empty();
    const Value textColumn = hasText && !message.textOnlyInBody ? Value(body) : Value();
    const Value bodyColumn = hasText ? Value(typed_stream::attributedBody(body)) : Value();
    // Narrower than isFromMe: a message of the user's that was not sent from this computer still
    // gets is_from_me and is_sent, but not is_prepared, nor is_outgoing on its attachments.
    const bool fromHere = message.isFromMe && message.sentFromThisComputer;
    const int64_t date = message.dateNanos;
    const Value threadPart =
        message.threadOriginatorGUID ? Value("0:0:" + std::to_string(body.size())) : Value();

    // The bound values must follow the column order, passing over the four literals: version 10,
    // type 0, is_delivered 1 and is_finished 1. An incoming message counts as read at its own
    // date; one from the user gets is_read 0 and date_read 0. part_count is one per attachment
    // plus one for a text, but at least 1: two attachments with a text give 3, an empty message
    // gives 1.
    Statement(*statements_,
              "INSERT INTO message (guid, text, handle_id, attributedBody, version, type, service, "
              "account, account_guid, date, date_read, date_delivered, is_delivered, "
              "is_finished, is_from_me, is_prepared, is_read, is_sent, cache_has_attachments, "
              "is_audio_message, associated_message_guid, associated_message_type, "
              "associated_message_range_length, destination_caller_id, thread_originator_guid, "
              "thread_originator_part, part_count) "
              "VALUES (?, ?, ?, ?, 10, 0, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?)")
        .bind({written.guid,
               textColumn,
               handleID,
               bodyColumn,
               chat.service,
               accountFor(chat.identifier),
               "iMessage;-;" + chat.identifier,
               date,
               message.isFromMe ? int64_t{0} : date,
               date,
               int64_t{message.isFromMe},
               int64_t{fromHere},
               int64_t{!message.isFromMe},
               int64_t{message.isFromMe},
               int64_t{!message.attachments.empty()},
               int64_t{message.isAudioMessage},
               nullable(message.associatedMessageGUID),
               int64_t{message.associatedMessageType},
               int64_t{message.associatedMessageType != 0 ? 1 : 0},
               chat.identifier,
               nullable(message.threadOriginatorGUID),
               threadPart,
               static_cast<int64_t>(
                   std::max<std::size_t>(1, message.attachments.size() + (message.text ? 1 : 0)))})
        .run();
    // Taken before the next insert changes it; the join rows below depend on it.
    const int64_t messageID = sqlite3_last_insert_rowid(db_);
    Statement(*statements_,
              "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?, ?, ?)")
        .bind({chat.rowID, messageID, date})
        .run();

    // The copy loop added one entry per attachment or threw, so the same index fits both lists.
    for (std::size_t i = 0; i < copied.size(); ++i) {
      const NewAttachment& attachment = message.attachments[i];
      // created_date is in whole seconds while the message date is in nanoseconds: 5,500,000,000
      // becomes 5. The GUID is also written to original_guid, which may not be NULL and must be
      // unique.
      Statement(*statements_,
                "INSERT INTO attachment (guid, created_date, filename, uti, mime_type, "
                "transfer_state, is_outgoing, transfer_name, total_bytes, is_sticker, "
                "original_guid) VALUES (?, ?, ?, ?, ?, 5, ?, ?, ?, ?, ?)")
          .bind({copied[i].guid, date / 1'000'000'000, copied[i].path, nullableText(attachment.uti),
                 nullableText(attachment.mimeType), int64_t{fromHere}, copied[i].transferName,
                 copied[i].size, int64_t{attachment.isSticker}, copied[i].guid})
          .run();
      const int64_t attachmentID = sqlite3_last_insert_rowid(db_);
      Statement(*statements_,
                "INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?, ?)")
          .bind({messageID, attachmentID})
          .run();
    }
    // Done for messages in both directions.
    Statement(*statements_, "UPDATE chat SET last_read_message_timestamp = ? WHERE ROWID = ?")
        .bind({date, chat.rowID})
        .run();
    return messageID;
  });
  return written;
}

// `where` becomes part of the SQL, so it must be a fixed fragment with exactly one "?", to which
// `argument` is bound. It follows "FROM message m" and may therefore begin with a JOIN. The result
// is in the order of row ids, that is of writing, not of date.
std::vector<StoredMessage> MessagesDatabase::readMessages(const std::string& where,
                                                          const std::string& argument) {
  std::vector<StoredMessage> result;
  Statement(*statements_,
            "SELECT m.ROWID, m.guid, m.text, m.attributedBody, m.is_from_me, "
            "m.is_sent, m.date, m.associated_message_type, m.associated_message_guid, "
            "m.thread_originator_guid FROM message m " +
                where + " ORDER BY m.ROWID")
      .bind({argument})
      .run([&](Statement& row) {
        // A NULL text stays missing, so a caller can see that the text has to come from
        // attributedBody.
        result.push_back(StoredMessage{.rowID = row.integer(0),
                                       .guid = row.text(1).value_or(""),
                                       .text = row.text(2),
                                       .attributedBody = row.blob(3),
                                       .isFromMe = row.integer(4) == 1,
                                       .isSent = row.integer(5) == 1,
                                       .dateNanos = row.integer(6),
                                       .associatedMessageType = static_cast<int>(row.integer(7)),
                                       .associatedMessageGUID = row.text(8),
                                       .threadOriginatorGUID = row.text(9),
                                       .attachments = {}});
      });
  // A second pass with one query per message, all through the same kept statement, which is reset
  // after each. Ordering by attachment id gives the order in which append wrote them, the same as
  // that of the U+FFFC marks.
  for (StoredMessage& message : result) {
    Statement(*statements_,
              "SELECT a.filename, a.mime_type, a.uti, a.transfer_name, a.is_sticker "
              "FROM message_attachment_join j JOIN attachment a ON a.ROWID = j.attachment_id "
              "WHERE j.message_id = ? ORDER BY j.attachment_id")
        .bind({message.rowID})
        .run([&](Statement& row) {
          message.attachments.push_back(StoredAttachment{.path = row.text(0).value_or(""),
                                                         .mimeType = row.text(1),
                                                         .uti = row.text(2),
                                                         .transferName = row.text(3),
                                                         .isSticker = row.integer(4) == 1});
        });
  }
  return result;
}

std::optional<StoredMessage> MessagesDatabase::message(const std::string& guid) {
  auto found = readMessages("WHERE m.guid = ?", guid);
  if (found.empty())
    return std::nullopt;
  return found.front();
}

std::vector<StoredMessage> MessagesDatabase::messages(const MessagesChat& chat) {
  // The chat is found by its guid, not by the row id in `chat`. For an unknown guid the subquery
  // gives NULL, which equals nothing, so the list is empty and no error is thrown.
  return readMessages(
      "JOIN chat_message_join j ON j.message_id = m.ROWID WHERE j.chat_id = "
      "(SELECT ROWID FROM chat WHERE guid = ?)",
      chat.guid);
}

}  // namespace pavisk
