/*
 * Reads the Messages database through one kept read-only connection. The queries lock `mutex_` and
 * run in readTransaction(), which gets the connection from KeptConnection, puts the body between
 * BEGIN and COMMIT, and drops the connection if the body throws; changeStamp() does without the
 * transaction. ReadConnection runs the SQL and keeps compiled statements. decode() turns a row
 * into a message, and withAttachments() adds its files in the same transaction, so that both see
 * the same state. The lock is held while callbacks run, so these must not call back into ChatDB.
 */
#include "core/messages/chat_db.hpp"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/messages/attributed_body_decoder.hpp"
#include "core/store/app_store.hpp"
#include "core/store/database.hpp"
#include "support/core_log.hpp"
#include "support/file_identity.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"

namespace pavisk {

ChatDBError ChatDBError::notReadable(const std::string& path, const std::string& reason) {
  // What to do about it is the caller's to say: the application's setup
  // note names the command that makes the database, as the user runs it.
  return ChatDBError(Kind::notReadable, "Can't open " + path + " (" + reason + ").");
}

ChatDBError ChatDBError::schemaMismatch(const std::vector<std::string>& missing) {
  std::string text = "chat.db schema changed; missing columns: ";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0)
      text += ", ";
    text += missing[i];
  }
  return ChatDBError(Kind::schemaMismatch, text);
}

namespace AttachmentKind {
// Entries are in lower case, because withAttachments() lower-cases a row's type before looking it
// up here.
const std::set<std::string>& imageUTIs() {
  static const std::set<std::string> utis = {
      "public.jpeg", "public.png",   "public.heic",        "public.heif",
      "public.tiff", "public.image", "com.compuserve.gif", "org.webmproject.webp"};
  return utis;
}
}  // namespace AttachmentKind

namespace {

// The message select every message query starts with.
constexpr std::string_view kMessageSelect =
    "SELECT m.ROWID AS rowid, m.guid, m.text, m.attributedBody, m.is_from_me, m.date, m.service,\n"
    "       m.thread_originator_guid, m.associated_message_type, m.associated_message_guid,\n"
    "       m.cache_has_attachments, j.chat_id, h.id AS handle\n"
    "FROM message m\n"
    "JOIN chat_message_join j ON j.message_id = m.ROWID\n"
    "LEFT JOIN handle h ON h.ROWID = m.handle_id\n";

using Argument = std::variant<int64_t, std::string>;

}  // namespace

namespace chat_db_detail {

// One read-only connection used for one read transaction.
class ReadConnection {
 public:
  // The destructor does not run when a constructor throws, so the handle, which SQLite can hand
  // out even on failure, is closed by hand, after the message that belongs to it has been copied.
  // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection; ChatDB's `mutex_` takes
  // its place.
  explicit ReadConnection(const std::filesystem::path& path) : path_(path.string()) {
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string reason =
          db_ != nullptr ? std::string(sqlite3_errmsg(db_)) : std::string(sqlite3_errstr(rc));
      std::error_code ignored;
      if (!std::filesystem::exists(path, ignored))
        reason = "no such file";
      close();
      throw ChatDBError::notReadable(path_, reason);
    }
    // Another program may hold a write lock for a moment.
    sqlite3_busy_timeout(db_, 2000);
  }
  ~ReadConnection() { close(); }
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;

  void execute(std::string_view sql) {
    forEach(sql, {}, [](const Row&) {});
  }

  // Runs one statement and calls `onRow` for each row, with the arguments bound in order from
  // position 1. `row` stands for the statement's current row, so what is needed later must be
  // copied inside `onRow`. SQLite's errors are thrown as DatabaseError.
  void forEach(std::string_view sql, const std::vector<Argument>& arguments,
               const std::function<void(const Row&)>& onRow) {
    // The statements are kept with the connection: the watcher's checks run
    // the same few again and again, and compiling one costs more than
    // running it. Reset when done, so that no read stays open between reads.
    sqlite3_stmt* statement = nullptr;
    bool kept = false;
    const std::string key(sql);
    // A kept statement still in use, because `onRow` runs the same SQL again, cannot be shared;
    // that inner call compiles its own copy, which is finalized at its end.
    if (auto found = statements_.find(key);
        found != statements_.end() && sqlite3_stmt_busy(found->second) == 0) {
      statement = found->second;
      kept = true;
    } else {
      const bool keep = found == statements_.end();
      const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                        keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
      if (rc != SQLITE_OK)
        fail(sql);
      if (keep) {
        // Queries with ids written into their text, such as those of attachmentRowsSQL(), differ
        // from one set of ids to the next, so the map would grow without end if it had no limit.
        if (statements_.size() >= kChatDBKeptStatements)
          finalizeStatements();
        statements_.emplace(key, statement);
        kept = true;
      }
    }
    // The clean-up sits in a destructor so that it also runs when binding, stepping or `onRow`
    // throws. fail() has copied SQLite's code and message by then, before the reset.
    struct Finish {
      sqlite3_stmt* statement;
      bool kept;
      ~Finish() {
        if (kept) {
          sqlite3_reset(statement);
          sqlite3_clear_bindings(statement);
        } else {
          sqlite3_finalize(statement);
        }
      }
    } finish{statement, kept};
    int rc = SQLITE_OK;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const int position = static_cast<int>(i) + 1;
      if (const auto* integer = std::get_if<int64_t>(&arguments[i])) {
        rc = sqlite3_bind_int64(statement, position, *integer);
      } else {
        const auto& text = std::get<std::string>(arguments[i]);
        rc = sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
      }
      if (rc != SQLITE_OK)
        fail(sql);
    }
    const Row row(statement);
    while (true) {
      rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW)
        onRow(row);
      else if (rc == SQLITE_DONE)
        break;
      else
        fail(sql);
    }
  }

  template <class F>
  auto fetchAll(std::string_view sql, const std::vector<Argument>& arguments, F&& decode)
      -> std::vector<std::invoke_result_t<F&, const Row&>> {
    std::vector<std::invoke_result_t<F&, const Row&>> result;
    forEach(sql, arguments, [&](const Row& row) { result.push_back(decode(row)); });
    return result;
  }

 private:
  [[noreturn]] void fail(std::string_view sql) {
    throw DatabaseError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_),
                        "in statement \"" + std::string(sql) + "\"");
  }
  void finalizeStatements() {
    for (auto& [sql, statement] : statements_)
      sqlite3_finalize(statement);
    statements_.clear();
  }
  // Statements go first, since a connection with open statements would linger after
  // sqlite3_close_v2(). A second call finds nothing left to do.
  void close() {
    finalizeStatements();
    if (db_ != nullptr)
      sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // More distinct statements than the reader has are dropped all at once.
  static constexpr std::size_t kChatDBKeptStatements = 64;

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// The reader's connection, kept from one read to the next: opening one reads
// the whole schema again, which would be most of the cost of every check for
// new messages. It is opened afresh when the file at the path is no longer
// the one it has open (replaced or made anew), and after a read that failed.
class KeptConnection {
 public:
  explicit KeptConnection(std::filesystem::path path) : path_(std::move(path)) {}

  // The reference holds until the next get() or drop(). If the file's identity cannot be read, the
  // old connection is given up as well, and a fresh open decides. An open that throws leaves
  // `connection_` empty and `opens_` unchanged, so the next call tries again.
  ReadConnection& get() {
    // The file's identity is taken before the open: a file replaced in
    // between is then taken for a change at the next read, never missed.
    const auto identity = FileIdentity::of(path_);
    if (connection_ && (!identity || identity != opened_))
      connection_.reset();
    if (!connection_) {
      connection_ = std::make_unique<ReadConnection>(path_);
      opened_ = identity;
      ++opens_;
    }
    return *connection_;
  }

  void drop() { connection_.reset(); }
  // How many connections were opened: a new one counts its changes afresh.
  uint64_t opens() const { return opens_; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<ReadConnection> connection_;
  std::optional<FileIdentity> opened_;
  uint64_t opens_ = 0;
};

}  // namespace chat_db_detail

namespace {

using chat_db_detail::KeptConnection;
using chat_db_detail::ReadConnection;

// Runs `body` inside one read transaction, so that it sees the rows other
// programs committed before it began. A failure closes the connection (and
// with it the transaction); the next read opens a new one.
template <class F>
auto readTransaction(KeptConnection& kept, F&& body) {
  ReadConnection& connection = kept.get();
  using R = std::invoke_result_t<F&, ReadConnection&>;
  try {
    // SQLite refuses a BEGIN inside a transaction, so a body must not call readTransaction()
    // itself.
    connection.execute("BEGIN");
    if constexpr (std::is_void_v<R>) {
      body(connection);
      connection.execute("COMMIT");
    } else {
      R result = body(connection);
      connection.execute("COMMIT");
      return result;
    }
  } catch (...) {
    kept.drop();
    throw;
  }
}

// Writes the ids as "3,7" straight into SQL text, which is possible because they are integers. An
// empty list gives "", and SQLite accepts "IN ()" as matching no row; attachmentsProblem() depends
// on that.
std::string joinIDs(const std::vector<int64_t>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0)
      text += ",";
    text += std::to_string(ids[i]);
  }
  return text;
}

// For columns that some databases lack: a missing column reads as absent, just as NULL does.
std::optional<std::string> optionalText(const Row& row, std::string_view column) {
  return row.hasColumn(column) ? row.text(column) : std::nullopt;
}

std::optional<int64_t> optionalInteger(const Row& row, std::string_view column) {
  return row.hasColumn(column) ? row.integer(column) : std::nullopt;
}

// The home folder of the user `name`, or of the current user when empty.
std::string homeDirectory(const std::string& name) {
  if (name.empty()) {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
      return home;
  }
  // `entry` points into `buffer`, so the folder is copied into the returned string before the
  // buffer goes. An unknown user is reported as 0 with `found` null.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const int rc = name.empty()
                     ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                     : ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr)
    return "";
  return found->pw_dir;
}

// "~" and "~/..." name the user's home folder, "~name/..." another user's.
std::string expandTilde(const std::string& path) {
  if (!path.starts_with("~"))
    return path;
  const std::size_t slash = path.find('/');
  // "~name/x" has its slash at 5, so the user is the 4 characters from 1 and the result is that
  // home plus "/x"; "~/x" has it at 1 and gives an empty name, the current user. An unknown home
  // leaves the path as it was.
  const std::string user =
      path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string home = homeDirectory(user);
  if (home.empty())
    return path;
  return slash == std::string::npos ? home : home + path.substr(slash);
}

// The attachment rows of the messages with these row ids (none: the query
// reads no row, and fails as it would for any).
std::string attachmentRowsSQL(const std::vector<int64_t>& messageIDs) {
  // "a.*" takes whatever columns the table has, so a missing optional one does not make the query
  // fail. The order decides which audio file comes first and how the images follow each other.
  return "SELECT j.message_id AS message_id, a.*\n"
         "FROM message_attachment_join j JOIN attachment a ON a.ROWID = j.attachment_id\n"
         "WHERE j.message_id IN (" +
         joinIDs(messageIDs) + ")\nORDER BY j.message_id, j.attachment_id";
}

// Sets audioPath, imagePaths and isSticker of every message from its
// attachment rows. A failing attachment query (a damaged or changed
// attachment table, a read error) counts as no rows: the messages come
// without attachments, and the failure (SQLite's message alone: the same for
// every batch) goes to `failure` when the caller takes it (the watcher keeps
// those messages back and reads them again), else to the log.
std::vector<ChatMessage> withAttachments(ReadConnection& db, std::vector<ChatMessage> messages,
                                         std::optional<std::string>* failure = nullptr) {
  std::vector<int64_t> ids;
  for (const ChatMessage& message : messages) {
    if (message.hasAttachments)
      ids.push_back(message.rowID);
  }
  // No query is needed, and the messages keep their attachment fields as decode() left them.
  if (ids.empty())
    return messages;

  std::unordered_map<int64_t, std::string> audio;
  std::unordered_map<int64_t, std::vector<std::string>> images;
  std::unordered_set<int64_t> stickers;
  const std::string sql = attachmentRowsSQL(ids);
  const auto classify = [&](const Row& row) {
    const auto messageID = optionalInteger(row, "message_id");
    const auto filename = optionalText(row, "filename");
    if (!messageID || !filename)
      return;
    const std::string path = expandTilde(*filename);
    const std::string mime = text::lowercased(optionalText(row, "mime_type").value_or(""));
    const std::string uti = text::lowercased(optionalText(row, "uti").value_or(""));
    const auto transferName = optionalText(row, "transfer_name");
    const bool isSticker = optionalInteger(row, "is_sticker") == 1;
    const auto emoji = optionalText(row, "emoji_image_content_identifier");
    const std::string searchName = text::lowercased(path + " " + transferName.value_or(""));

    // The order of the tests matters. A sticker can have an image type too, so it is tested before
    // the image types and does not end up in `imagePaths`.
    if (mime.starts_with("audio/") || uti == "com.apple.coreaudio-format") {
      // The first audio attachment wins, the one with the lowest attachment id.
      audio.try_emplace(*messageID, path);
    } else if (isSticker || (emoji && !emoji->empty()) ||
               searchName.find("stickercache") != std::string::npos ||
               searchName.find("memoji") != std::string::npos ||
               searchName.find("genmoji") != std::string::npos) {
      stickers.insert(*messageID);
    } else if (mime.starts_with("image/") || AttachmentKind::imageUTIs().contains(uti)) {
      images[*messageID].push_back(path);
    }
  };
  try {
    db.forEach(sql, {}, classify);
  } catch (const DatabaseError& error) {
    if (failure != nullptr)
      *failure = error.message();
    else
      CoreLog::record("read Messages attachments", CoreLog::pipeline(), error);
    // Rows may have arrived before the failure; without clearing, some messages would look as if
    // they had all their attachments.
    audio.clear();
    images.clear();
    stickers.clear();
  }

  for (ChatMessage& message : messages) {
    const auto a = audio.find(message.rowID);
    message.audioPath = a == audio.end() ? std::nullopt : std::optional(a->second);
    const auto i = images.find(message.rowID);
    // Copied and not moved: a message that belongs to several of the chats appears once per chat,
    // with the same row id.
    message.imagePaths = i == images.end() ? std::vector<std::string>() : i->second;
    message.isSticker = stickers.contains(message.rowID);
  }
  return messages;
}

std::vector<std::string> missingColumns(KeptConnection& connection,
                                        const ChatDB::ColumnMap& map) {
  return readTransaction(connection, [&](ReadConnection& db) {
    std::vector<std::string> missing;
    for (const auto& [table, columns] : map) {
      std::set<std::string> present;
      db.forEach("SELECT name FROM pragma_table_info(?)", {table}, [&](const Row& row) {
        present.insert(text::lowercased(row.textAt(0).value_or("")));
      });
      if (present.empty())
        throw DatabaseError(SQLITE_ERROR, "no such table: " + table);
      for (const std::string& column : columns) {
        if (!present.contains(text::lowercased(column)))
          missing.push_back(table + "." + column);
      }
    }
    std::sort(missing.begin(), missing.end());
    return missing;
  });
}

ChatInfo chatInfo(const Row& row) {
  return ChatInfo{.rowID = row.integer("rowid").value_or(0),
                  .guid = row.text("guid").value_or(""),
                  .identifier = row.text("chat_identifier").value_or(""),
                  .style = static_cast<int>(row.integer("style").value_or(0)),
                  .service = row.text("service_name"),
                  .messageCount = static_cast<int>(row.integer("n").value_or(0))};
}

}  // namespace

std::filesystem::path ChatDB::defaultPath() {
  return paths::messagesDatabase();
}

const ChatDB::ColumnMap& ChatDB::requiredColumns() {
  // The columns that the message and chat queries name. One added to kMessageSelect or to the chat
  // queries belongs here too, so that schemaProblems() can name it when it is missing.
  static const ColumnMap map = {
      {"message",
       {"ROWID", "guid", "text", "attributedBody", "is_from_me", "date", "handle_id", "service",
        "thread_originator_guid", "associated_message_type", "associated_message_guid",
        "cache_has_attachments"}},
      {"chat", {"ROWID", "guid", "chat_identifier", "style", "service_name"}},
      {"chat_message_join", {"chat_id", "message_id"}},
      {"handle", {"ROWID", "id"}},
  };
  return map;
}

const ChatDB::ColumnMap& ChatDB::optionalColumns() {
  // withAttachments() reads the attachment columns through optionalText() and optionalInteger(),
  // so it works without them.
  static const ColumnMap map = {
      {"attachment",
       {"is_sticker", "emoji_image_content_identifier", "mime_type", "uti", "transfer_name"}},
      {"message", {"date_edited", "date_retracted"}},
  };
  return map;
}

ChatDB::ChatDB(std::filesystem::path path)
    : path_(std::move(path)), connection_(std::make_unique<KeptConnection>(path_)) {
  // Opening does not yet read the file: SQLite does so at the first statement that needs it. The
  // query makes a file that is no database, or cannot be read, fail here and not at a later call.
  try {
    readTransaction(*connection_, [](ReadConnection& db) {
      db.forEach("SELECT count(*) FROM sqlite_master", {}, [](const Row&) {});
    });
  } catch (const DatabaseError& error) {
    throw ChatDBError::notReadable(path_.string(), sqlite3_errstr(error.code()));
  }
}

// Defined here, where KeptConnection is complete, since the unique_ptr has to delete it.
ChatDB::~ChatDB() = default;

std::vector<std::string> ChatDB::schemaProblems() {
  std::lock_guard lock(mutex_);
  return missingColumns(*connection_, requiredColumns());
}

std::vector<std::string> ChatDB::missingOptionalColumns() {
  std::lock_guard lock(mutex_);
  return missingColumns(*connection_, optionalColumns());
}

// The next read opens the file again, which raises opens(), so a stamp from before carries another
// connection number.
void ChatDB::release() {
  std::lock_guard lock(mutex_);
  connection_->drop();
}

ChatDB::ChangeStamp ChatDB::changeStamp() {
  std::lock_guard lock(mutex_);
  try {
    ReadConnection& db = connection_->get();
    ChangeStamp stamp;
    db.forEach("PRAGMA data_version", {},
               [&](const Row& row) { stamp.dataVersion = row.integerAt(0).value_or(0); });
    stamp.connection = connection_->opens();
    return stamp;
  } catch (...) {
    connection_->drop();
    throw;
  }
}

int64_t ChatDB::maxMessageRowID() {
  std::lock_guard lock(mutex_);
  return readTransaction(*connection_, [](ReadConnection& db) {
    int64_t value = 0;
    db.forEach("SELECT IFNULL(MAX(ROWID), 0) FROM message", {},
               [&](const Row& row) { value = row.integerAt(0).value_or(0); });
    return value;
  });
}

int64_t ChatDB::lastMessageRowIDBefore(Date date) {
  std::lock_guard lock(mutex_);
  // A stored date of 700,000,000 is taken as seconds and compared as 700,000,000,000,000,000. The
  // comparison is strict, so a message at exactly `date` is not counted; with none earlier the
  // result is 0.
  const int64_t before = AppleDate::toNanos(date);
  return readTransaction(*connection_, [before](ReadConnection& db) {
    int64_t value = 0;
    // The column holds seconds up to 10,000,000,000, nanoseconds above.
    db.forEach(
        "SELECT IFNULL(MAX(ROWID), 0) FROM message WHERE (CASE WHEN date > 10000000000 THEN date "
        "ELSE date * 1000000000 END) < ?",
        {before}, [&](const Row& row) { value = row.integerAt(0).value_or(0); });
    return value;
  });
}

std::vector<ChatInfo> ChatDB::allChats() {
  std::lock_guard lock(mutex_);
  return readTransaction(*connection_, [](ReadConnection& db) {
    return db.fetchAll(
        "SELECT c.ROWID AS rowid, c.guid, c.chat_identifier, c.style, c.service_name,\n"
        "       (SELECT count(*) FROM chat_message_join j WHERE j.chat_id = c.ROWID) AS n\n"
        "FROM chat c ORDER BY n DESC",
        {}, chatInfo);
  });
}

// Takes no lock itself, because allChats() does. The result keeps the order of allChats(), the
// chats with the most messages first.
std::vector<ChatInfo> ChatDB::chats(const std::vector<std::string>& handles) {
  if (handles.empty())
    return {};
  std::vector<ChatInfo> result;
  for (ChatInfo& chat : allChats()) {
    const bool matched = std::any_of(handles.begin(), handles.end(), [&](const std::string& h) {
      return HandleNormalizer::matches(h, chat.identifier);
    });
    if (matched)
      result.push_back(std::move(chat));
  }
  return result;
}

std::vector<int64_t> ChatDB::oneToOneChatIDs(const std::vector<std::string>& handles) {
  std::lock_guard lock(mutex_);
  return readTransaction(*connection_, [&](ReadConnection& db) {
    std::vector<int64_t> ids;
    db.forEach("SELECT ROWID AS rowid, chat_identifier, style FROM chat", {}, [&](const Row& row) {
      const auto style = row.integer("style");
      const auto identifier = row.text("chat_identifier");
      const auto rowID = row.integer("rowid");
      if (!style || *style != 45 || !identifier || !rowID)
        return;
      for (const std::string& handle : handles) {
        // Returning from the callback ends this row, so a chat that matches several handles is
        // listed once.
        if (HandleNormalizer::matches(handle, *identifier)) {
          ids.push_back(*rowID);
          return;
        }
      }
    });
    return ids;
  });
}

ChatMessage ChatDB::decode(const Row& row) {
  ChatMessage message;
  // `attributedBody` is read only when the text column is NULL or empty. A text of nothing but
  // U+FFFC ends up empty.
  std::optional<std::string> textValue = row.text("text");
  if (!textValue || textValue->empty()) {
    if (const auto body = row.blob("attributedBody"))
      textValue = AttributedBodyDecoder::decode(*body);
  }
  if (textValue) {
    // Copies the stretches between the U+FFFC marks, three bytes each, so "a", mark, "b" becomes
    // "ab". When no mark is left, the rest is copied and the loop ends.
    std::string cleaned;
    cleaned.reserve(textValue->size());
    constexpr std::string_view objectReplacement = "\xEF\xBF\xBC";  // U+FFFC
    std::size_t from = 0;
    while (true) {
      const std::size_t at = textValue->find(objectReplacement, from);
      cleaned.append(*textValue, from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos)
        break;
      from = at + objectReplacement.size();
    }
    // Sanitized before trimming and normalizing, so that these two get well-formed UTF-8.
    message.text = text::nfc(text::trimWhitespaceAndNewlines(text::sanitizeUtf8(cleaned)));
  }
  message.rowID = row.integer("rowid").value_or(0);
  message.guid = row.text("guid").value_or("");
  message.isFromMe = row.integer("is_from_me") == 1;
  message.date = AppleDate::from(row.integer("date").value_or(0));
  message.chatID = row.integer("chat_id").value_or(0);
  message.handle = row.text("handle");
  message.service = row.text("service");
  message.threadOriginatorGUID = row.text("thread_originator_guid");
  message.associatedMessageType =
      static_cast<int>(row.integer("associated_message_type").value_or(0));
  message.associatedMessageGUID = row.text("associated_message_guid");
  message.hasAttachments = row.integer("cache_has_attachments") == 1;
  return message;
}

std::vector<ChatMessage> ChatDB::messages(const std::vector<int64_t>& chatIDs, int64_t afterRowID,
                                          int limit) {
  // The empty `passOver` keeps every row of the window. messageWindow() only hands back an
  // attachment failure, so it is logged here.
  Window window = messageWindow(chatIDs, afterRowID, limit, {});
  if (window.attachmentsFailure)
    CoreLog::record("read Messages attachments", CoreLog::pipeline(), *window.attachmentsFailure);
  return std::move(window.messages);
}

// `limit` bounds the rows looked at, not the messages returned, and `rows` counts them all, so the
// caller can tell a window of passed-over rows from an empty one. `passOver` may be asked twice
// about an id and has to answer the same both times.
ChatDB::Window ChatDB::messageWindow(const std::vector<int64_t>& chatIDs, int64_t afterRowID,
                                     int limit, const std::function<bool(int64_t)>& passOver) {
  if (chatIDs.empty())
    return {};
  const std::string chats = joinIDs(chatIDs);
  const std::string sql = std::string(kMessageSelect) + "WHERE j.chat_id IN (" + chats +
                          ") AND m.ROWID > ?\nORDER BY m.ROWID ASC LIMIT ?";
  std::lock_guard lock(mutex_);
  return readTransaction(*connection_, [&](ReadConnection& db) {
    Window window;
    int64_t from = afterRowID;
    int64_t count = limit;
    if (passOver) {
      // The window's row ids first, without their columns: mostly they are
      // all passed over, and then nothing more is read. Otherwise the rows
      // from the first one not passed over on, the same rows as in the
      // window (one read transaction).
      const std::string idSQL =
          "SELECT m.ROWID FROM chat_message_join j JOIN message m ON m.ROWID = j.message_id\n"
          "WHERE j.chat_id IN (" +
          chats + ") AND m.ROWID > ?\nORDER BY m.ROWID ASC LIMIT ?";
      std::vector<int64_t> ids;
      db.forEach(idSQL, {afterRowID, int64_t{limit}},
                 [&](const Row& row) { ids.push_back(row.integerAt(0).value_or(0)); });
      window.rows = ids.size();
      const auto first = std::find_if(ids.begin(), ids.end(),
                                      [&](int64_t rowID) { return !passOver(rowID); });
      if (first == ids.end())
        return window;
      // With ids 11, 12, 13 and 14, of which 11 and 12 are passed over, `from` is 12 and `count`
      // is 2, so the query gives 13 and 14 and does not reach past the window.
      from = *first - 1;
      count = static_cast<int64_t>(ids.end() - first);
    }
    std::vector<ChatMessage> kept;
    std::size_t rows = 0;
    db.forEach(sql, {from, count}, [&](const Row& row) {
      ++rows;
      // Rows after the first kept one may be passed over as well, so each is asked about again.
      if (!passOver || !passOver(row.integer("rowid").value_or(0)))
        kept.push_back(decode(row));
    });
    if (!passOver)
      window.rows = rows;
    window.messages = withAttachments(db, std::move(kept), &window.attachmentsFailure);
    return window;
  });
}

std::optional<std::string> ChatDB::attachmentsProblem() {
  std::lock_guard lock(mutex_);
  return readTransaction(*connection_, [&](ReadConnection& db) -> std::optional<std::string> {
    // Caught inside the body, so that readTransaction() does not take it for a failed read and
    // drop the connection.
    try {
      db.forEach(attachmentRowsSQL({}), {}, [](const Row&) {});
    } catch (const DatabaseError& error) {
      return error.message();
    }
    return std::nullopt;
  });
}

std::vector<ChatMessage> ChatDB::recentMessages(const std::vector<int64_t>& chatIDs, int limit) {
  if (chatIDs.empty())
    return {};
  // Newest first with a limit picks the latest rows; the reverse below then gives them oldest
  // first.
  const std::string sql = std::string(kMessageSelect) + "WHERE j.chat_id IN (" + joinIDs(chatIDs) +
                          ") ORDER BY m.ROWID DESC LIMIT ?";
  std::lock_guard lock(mutex_);
  auto result = readTransaction(*connection_, [&](ReadConnection& db) {
    return withAttachments(db, db.fetchAll(sql, {int64_t{limit}}, decode));
  });
  std::reverse(result.begin(), result.end());
  return result;
}

std::optional<ChatMessage> ChatDB::message(const std::string& guid) {
  const std::string sql = std::string(kMessageSelect) + "WHERE m.guid = ?";
  std::lock_guard lock(mutex_);
  return readTransaction(*connection_, [&](ReadConnection& db) -> std::optional<ChatMessage> {
    std::vector<ChatMessage> found;
    // A message in several chats gives a row for each; the first one is kept.
    db.forEach(sql, {guid}, [&](const Row& row) {
      if (found.empty())
        found.push_back(decode(row));
    });
    if (found.empty())
      return std::nullopt;
    return withAttachments(db, std::move(found)).front();
  });
}

void ChatDB::backfillSourceImages(AppStore& store, std::stop_token stop) {
  for (const std::string& guid : store.imageMessagesMissingSource(kBackfillLimit)) {
    if (stop.stop_requested())
      return;
    // message() locks for each lookup by itself, so other reads can get in between, and a stop
    // request waits for one message at most.
    const std::optional<ChatMessage> found = message(guid);
    // A message deleted from Messages since is no failure: failing on it
    // would hold back every older message on every later pass.
    if (found && !found->imagePaths.empty())
      store.recordSourceImages(guid, found->imagePaths);
  }
}

// Drops chats that are not one-to-one, then puts iMessage chats first and, within both groups,
// those with more messages: an iMessage chat with 3 messages comes before an SMS chat with 500.
// The stable sort keeps the given order on a tie. A chat without a service counts as not iMessage.
std::vector<ChatInfo> selfChatsFirst(std::vector<ChatInfo> chats) {
  std::erase_if(chats, [](const ChatInfo& chat) { return !chat.isOneToOne(); });
  std::stable_sort(chats.begin(), chats.end(), [](const ChatInfo& a, const ChatInfo& b) {
    const bool aPreferred = a.service == "iMessage";
    const bool bPreferred = b.service == "iMessage";
    if (aPreferred != bPreferred)
      return aPreferred;
    return a.messageCount > b.messageCount;
  });
  return chats;
}

}  // namespace pavisk
