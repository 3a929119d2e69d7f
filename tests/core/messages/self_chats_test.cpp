#include <gtest/gtest.h>

#include "core/messages/chat_db.hpp"

namespace pavisk {
namespace {

ChatInfo chat(int64_t rowID, int style, std::optional<std::string> service, int messages) {
  return ChatInfo{rowID,   "guid-" + std::to_string(rowID), "me@example.com", style, service,
                  messages};
}

std::vector<int64_t> rows(const std::vector<ChatInfo>& chats) {
  std::vector<int64_t> out;
  for (const ChatInfo& c : chats)
    out.push_back(c.rowID);
  return out;
}

TEST(SelfChatsFirstTest, OneToOneOnlyIMessageFirstThenTheBusiest) {
  // SMS with many messages, iMessage with few, a group, another iMessage.
  EXPECT_EQ(rows(selfChatsFirst({chat(1, 45, "SMS", 900), chat(2, 45, "iMessage", 3),
                                 chat(3, 43, "iMessage", 5000), chat(4, 45, "iMessage", 40)})),
            (std::vector<int64_t>{4, 2, 1}));
  // Equal counts keep the lookup's order; no service counts as another service.
  EXPECT_EQ(rows(selfChatsFirst({chat(5, 45, "iMessage", 7), chat(6, 45, "iMessage", 7),
                                 chat(7, 45, std::nullopt, 70)})),
            (std::vector<int64_t>{5, 6, 7}));
  EXPECT_TRUE(selfChatsFirst({chat(8, 43, "iMessage", 1)}).empty());
}

}  // namespace
}  // namespace pavisk
