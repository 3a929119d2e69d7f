#pragma once

// One text waiting in the outbox to be sent into the self-chat.

#include <cstdint>
#include <optional>
#include <string>

#include "support/date.hpp"

namespace pavisk {

struct OutboxEntry {
  int64_t id = 0;  // queue order: lower ids were enqueued earlier
  std::string body;
  std::optional<std::string> itemID;
  int64_t attempts = 0;
  Date nextAttemptAt;
  Date createdAt;
  std::optional<std::string> lastError;
  std::string kind = "reply";  // "reply", "capture", "merge" or "alert"
  // The row of the page before this one of the same text, which goes out
  // first; none for a first or only page.
  std::optional<int64_t> follows;
  // The change the reply confirms (its undo row), which a dislike on the
  // reply takes back.
  std::optional<int64_t> change = std::nullopt;
  bool operator==(const OutboxEntry&) const = default;
};

}  // namespace pavisk
