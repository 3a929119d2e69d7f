#pragma once

// The dashboard's assistant conversations: a thread and its messages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/date.hpp"

namespace pavisk {

// A thread as listed: its row plus values computed from its messages.
struct AIChatThread {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> summary;
  Date createdAt;
  Date updatedAt;
  std::optional<std::string> firstMessage;  // text of the first "user" message
  int64_t messageCount = 0;                 // message rows of both roles
  std::optional<std::string> lastAgent;     // "agent" of the newest answer's JSON
  bool operator==(const AIChatThread&) const = default;
};

// One message row: a question ("user") or a stored answer ("assistant").
struct AIChatMessage {
  int64_t id = 0;
  std::string role;
  std::optional<std::string> text;
  std::optional<std::string> agent;
  std::optional<std::vector<uint8_t>> answer;  // the stored answer JSON
  Date createdAt;
  bool operator==(const AIChatMessage&) const = default;
};

}  // namespace pavisk
