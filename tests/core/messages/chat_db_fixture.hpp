#pragma once

// A chat.db with the real schema in a temporary folder, written by the same
// code the Messages stand-in uses, with a self-chat for one handle. Raw
// statements go through a separate connection for rows the stand-in never
// writes (NULL dates, odd attachments, another schema).

#include <fstream>
#include <memory>
#include <string>

#include "core/messages/chat_message.hpp"
#include "core/store/database.hpp"
#include "core/store/temp_folder.hpp"
#include "platform/messages/messages_database.hpp"

namespace pavisk::testing {

class ChatDBFixture {
 public:
  explicit ChatDBFixture(const std::string& handle = "+15551234567")
      : path(folder.path() / "Messages" / "chat.db"),
        writer(MessagesDatabase::create(path)),
        chat(writer->ensureChat(handle)) {}

  // A phone message with `text`, dated `seconds` after 2001-01-01.
  WrittenMessage add(const std::string& text, double seconds = 700'000'000) {
    NewMessage message;
    message.text = text;
    message.dateNanos = AppleDate::toNanos(Date::fromSecondsSinceReference(seconds));
    return writer->append(chat, message);
  }
  WrittenMessage add(const NewMessage& message) { return writer->append(chat, message); }

  // Runs one statement in its own write transaction on its own connection.
  void sql(std::string_view statement, const Arguments& arguments = {}) {
    Database db(path);
    db.write([&](Connection& c) { c.execute(statement, arguments); });
  }

  // A file in the temporary folder.
  std::filesystem::path file(const std::string& name, const std::string& contents = "data") {
    const auto target = folder.path() / name;
    std::ofstream(target, std::ios::binary) << contents;
    return target;
  }

  TempFolder folder;
  std::filesystem::path path;
  std::unique_ptr<MessagesDatabase> writer;
  MessagesChat chat;
};

}  // namespace pavisk::testing
