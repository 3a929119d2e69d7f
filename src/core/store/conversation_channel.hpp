#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pavisk {

// Where a conversation happens: the Messages self-chat, or the program's own
// surfaces (the popover and the dashboard). Each keeps its own numbered list
// and undo history.
enum class ConversationChannel { phone, app };

inline constexpr std::array<ConversationChannel, 2> kAllConversationChannels = {
    ConversationChannel::phone, ConversationChannel::app};

// "phone" or "app": the channel as it is stored.
constexpr std::string_view rawValue(ConversationChannel channel) {
  return channel == ConversationChannel::phone ? "phone" : "app";
}

// The channel whose word is exactly `raw`; absent for any other text.
constexpr std::optional<ConversationChannel> conversationChannelFromRawValue(std::string_view raw) {
  if (raw == "phone")
    return ConversationChannel::phone;
  if (raw == "app")
    return ConversationChannel::app;
  return std::nullopt;
}

}  // namespace pavisk
