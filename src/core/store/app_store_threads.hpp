#pragma once

// The dashboard's assistant conversations in the app database:
// "chat_threads" and "chat_messages".

#include <optional>
#include <string>
#include <vector>

#include "core/store/chat_thread.hpp"
#include "core/store/database.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreThreads {
 public:
  using AIChatThread = pavisk::AIChatThread;
  using AIChatMessage = pavisk::AIChatMessage;

  // `db` must outlive the tables.
  explicit AppStoreThreads(Database& db) : db_(&db) {}

  // Most recently updated first. An answer that is not valid JSON lists no agent.
  std::vector<AIChatThread> chatThreads(int limit);
  std::optional<AIChatThread> chatThread(const std::string& id);
  std::vector<AIChatMessage> chatMessages(const std::string& thread);
  void appendChatExchange(const std::string& thread, const std::string& question,
                          const std::string& agent, const Blob& answer, Date at);
  void setChatName(const std::string& thread, const std::optional<std::string>& title,
                   const std::optional<std::string>& summary);
  bool deleteChatThread(const std::string& id);

 private:
  Database* db_;
};

}  // namespace pavisk
