#pragma once

// The reader of the Messages database (chat.db): the program's only access to
// it. It never writes. Every operation reads inside one read transaction on
// a read-only connection, so rows that other programs commit through the
// write-ahead log are seen by the next read. The connection is kept from one
// read to the next (opening one reads the whole schema); a database file that
// is replaced or made anew between reads is opened afresh, and so is the
// file after a read that failed. Reads are serialised.
//
// The SQL texts here are the program's whole protocol with the Messages
// database; the columns it relies on are listed in requiredColumns().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "core/messages/chat_message.hpp"

namespace pavisk {

class AppStore;
class Row;

namespace chat_db_detail {
class KeptConnection;
}

// A failure the user sees; what() is the text shown.
class ChatDBError : public std::runtime_error {
 public:
  enum class Kind { notReadable, schemaMismatch };

  // "Can't open <path> (<reason>)."
  static ChatDBError notReadable(const std::string& path, const std::string& reason);
  // "chat.db schema changed; missing columns: a, b"
  static ChatDBError schemaMismatch(const std::vector<std::string>& missing);

  Kind kind() const { return kind_; }

 private:
  ChatDBError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind_;
};

// One chat row.
struct ChatInfo {
  int64_t rowID = 0;
  std::string guid;
  std::string identifier;  // chat_identifier; "" when NULL
  int style = 0;           // 45: a one-to-one chat
  std::optional<std::string> service;
  int messageCount = 0;

  bool isOneToOne() const { return style == 45; }
  bool operator==(const ChatInfo&) const = default;
};

namespace AttachmentKind {
// The uniform type identifiers that count as images.
const std::set<std::string>& imageUTIs();
}  // namespace AttachmentKind

class ChatDB {
 public:
  using ColumnMap = std::map<std::string, std::vector<std::string>>;

  // "Messages/chat.db" in the data folder.
  static std::filesystem::path defaultPath();
  // The columns the queries read, by table.
  static const ColumnMap& requiredColumns();
  // attachment: is_sticker, emoji_image_content_identifier, mime_type, uti,
  // transfer_name; message: date_edited, date_retracted.
  static const ColumnMap& optionalColumns();

  // Opens the file read-only and reads it once. Throws
  // ChatDBError::notReadable when it is missing, unreadable or not a database.
  explicit ChatDB(std::filesystem::path path);
  ~ChatDB();
  ChatDB(const ChatDB&) = delete;
  ChatDB& operator=(const ChatDB&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The required columns that are missing, as "table.column", sorted. Column
  // names are compared without regard to case. A missing table throws the
  // database's "no such table" error.
  std::vector<std::string> schemaProblems();
  std::vector<std::string> missingOptionalColumns();

  // Closes the kept connection; the next read opens one again. A stopped
  // watcher leaves the file free this way for a program that wants it to
  // itself (a reader's open connection keeps others from locking it whole).
  void release();

  // Changes when another connection commits to the file, or when the file
  // was replaced (the reader then opens it again): the same stamp twice
  // means that no read in between could have found anything new. A cheap
  // look, without a transaction (SQLite's data version). Throws as a read
  // does.
  struct ChangeStamp {
    uint64_t connection = 0;  // which connection of the reader counted
    int64_t dataVersion = 0;
    bool operator==(const ChangeStamp&) const = default;
  };
  ChangeStamp changeStamp();

  // The largest message ROWID; 0 for an empty table.
  int64_t maxMessageRowID();
  // The newest row among the messages dated before `date` (0 when none is).
  int64_t lastMessageRowIDBefore(Date date);
  // Every chat with its message count, most messages first.
  std::vector<ChatInfo> allChats();
  // The chats of allChats() whose identifier matches one of the handles.
  std::vector<ChatInfo> chats(const std::vector<std::string>& handles);
  // Row ids of the one-to-one chats whose identifier matches one of the handles.
  std::vector<int64_t> oneToOneChatIDs(const std::vector<std::string>& handles);

  // The messages of the chats with a ROWID above `afterRowID`, ascending, at
  // most `limit`, attachments resolved. No chats: empty, without a query.
  std::vector<ChatMessage> messages(const std::vector<int64_t>& chatIDs, int64_t afterRowID,
                                    int limit);
  // What messageWindow() read: the messages it kept, and how many rows the
  // window held, kept or passed over. When the attachment query failed,
  // why: the messages that have attachments came without them.
  struct Window {
    std::vector<ChatMessage> messages;
    std::size_t rows = 0;
    std::optional<std::string> attachmentsFailure;
  };
  // As messages(), but the rows whose ROWID `passOver` accepts are only
  // counted: they are neither decoded nor returned, and their attachments
  // are not read. The watcher passes over the rows it handed on before.
  Window messageWindow(const std::vector<int64_t>& chatIDs, int64_t afterRowID, int limit,
                       const std::function<bool(int64_t)>& passOver);
  // Why the attachments of messages cannot be read now (the attachment
  // query's failure, as messageWindow() tells it); none when they can. Reads
  // no row. Throws as a read does when the database cannot be read at all.
  std::optional<std::string> attachmentsProblem();
  // The newest `limit` messages of the chats, oldest first.
  std::vector<ChatMessage> recentMessages(const std::vector<int64_t>& chatIDs, int limit);
  // One message by GUID; absent when no row has it.
  std::optional<ChatMessage> message(const std::string& guid);

  // How many processed picture messages one backfill looks at.
  static constexpr int kBackfillLimit = 500;
  // Records the picture files of processed picture messages that have none
  // recorded yet (newest first, at most kBackfillLimit): each is read again
  // by GUID and its image attachments' paths go into the app database. A
  // message no longer in this database, or one without image attachments,
  // is passed over. The first failing read or write ends the pass and is
  // thrown; a stop request ends it quietly before the next message.
  void backfillSourceImages(AppStore& store, std::stop_token stop = {});

  // One row of the message query as a record (attachments not yet resolved).
  static ChatMessage decode(const Row& row);

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  std::unique_ptr<chat_db_detail::KeptConnection> connection_;  // used under mutex_
};

// The chats replies may go to, best first: only one-to-one chats, those of
// the service "iMessage" before the others, then the one with more messages;
// otherwise in the order given. The first is the self-chat.
std::vector<ChatInfo> selfChatsFirst(std::vector<ChatInfo> chats);

}  // namespace pavisk
