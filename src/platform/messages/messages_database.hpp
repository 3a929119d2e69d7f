#pragma once

// The writing side of the Messages database (chat.db): what the phone and
// the Messages app put into it. Creates a database with the Messages schema
// (tables message, handle, chat, attachment and their join tables, in
// write-ahead-log mode) and appends messages the way Messages records them:
// GUIDs, dates in nanoseconds since 2001, an attributed body with every text,
// attachment rows for files copied into the "Attachments" folder beside the
// database, the chat membership rows. Used by the Messages stand-in
// (quenbo-messages) and by tests that build chat.db fixtures.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace pavisk {

class MessagesStatementCache;

class MessagesDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MessagesChat {
  int64_t rowID = 0;
  std::string guid;        // "iMessage;-;" and the handle
  std::string identifier;  // chat_identifier: the other party's handle
  int style = 45;          // 45: one-to-one
  std::string service = "iMessage";
  bool operator==(const MessagesChat&) const = default;
};

struct NewAttachment {
  std::filesystem::path source;  // copied into the attachments folder
  std::string mimeType;          // empty: NULL
  std::string uti;               // empty: NULL
  std::string transferName;      // empty: the source's file name
  bool isSticker = false;
};

struct NewMessage {
  std::optional<std::string> text;
  // The text column stays NULL; the text is only in the attributed body.
  bool textOnlyInBody = false;
  bool isFromMe = true;
  // Sent by the Messages app on this computer (rather than synced from the
  // phone): marked sent and outgoing.
  bool sentFromThisComputer = false;
  int64_t dateNanos = 0;  // nanoseconds since 2001-01-01 00:00:00 UTC
  std::vector<NewAttachment> attachments;
  bool isAudioMessage = false;
  std::optional<std::string> threadOriginatorGUID;   // an inline reply to this message
  int associatedMessageType = 0;                     // 2000-2005: tapbacks
  std::optional<std::string> associatedMessageGUID;  // "p:0/" and the target's GUID
};

struct StoredAttachment {
  std::string path;
  std::optional<std::string> mimeType;
  std::optional<std::string> uti;
  std::optional<std::string> transferName;
  bool isSticker = false;
  bool operator==(const StoredAttachment&) const = default;
};

struct StoredMessage {
  int64_t rowID = 0;
  std::string guid;
  std::optional<std::string> text;
  std::optional<std::vector<uint8_t>> attributedBody;
  bool isFromMe = false;
  bool isSent = false;
  int64_t dateNanos = 0;
  int associatedMessageType = 0;
  std::optional<std::string> associatedMessageGUID;
  std::optional<std::string> threadOriginatorGUID;
  std::vector<StoredAttachment> attachments;
  bool operator==(const StoredMessage&) const = default;
};

struct WrittenMessage {
  int64_t rowID = 0;
  std::string guid;
  std::vector<std::string> attachmentPaths;
  bool operator==(const WrittenMessage&) const = default;
};

class MessagesDatabase {
 public:
  // Creates the file (and its folder) with the Messages schema, or opens it
  // when it already has the message table.
  static std::unique_ptr<MessagesDatabase> create(const std::filesystem::path& path);
  // Opens an existing database; throws MessagesDatabaseError when the file is
  // missing or has no message table.
  static std::unique_ptr<MessagesDatabase> open(const std::filesystem::path& path);
  ~MessagesDatabase();
  MessagesDatabase(const MessagesDatabase&) = delete;
  MessagesDatabase& operator=(const MessagesDatabase&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // "Attachments" beside the database file.
  std::filesystem::path attachmentsFolder() const;

  // The one-to-one chat with the handle (exact identifier), made with its
  // handle row when missing.
  MessagesChat ensureChat(const std::string& handle);
  std::vector<MessagesChat> chats();
  std::optional<MessagesChat> chat(const std::string& guid);
  // The chat made first: the self-chat that "init" created.
  std::optional<MessagesChat> firstChat();

  // Appends a message to the chat in one transaction, copying its attachment
  // files first. A fresh GUID is made for the message and each attachment.
  WrittenMessage append(const MessagesChat& chat, const NewMessage& message);

  std::optional<StoredMessage> message(const std::string& guid);
  // The chat's messages, oldest first.
  std::vector<StoredMessage> messages(const MessagesChat& chat);

  // A new upper-case UUID, as Messages writes GUIDs.
  static std::string makeGUID();

 private:
  MessagesDatabase(std::filesystem::path path, sqlite3* db);
  std::vector<StoredMessage> readMessages(const std::string& where, const std::string& argument);

  std::filesystem::path path_;
  sqlite3* db_;
  // Prepared once per connection: a helper that keeps the database open
  // runs the same few statements for every message.
  std::unique_ptr<MessagesStatementCache> statements_;
};

}  // namespace pavisk
