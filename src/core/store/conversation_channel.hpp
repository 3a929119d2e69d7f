#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "support/name_table.hpp"

namespace pavisk {

// Where a conversation happens: the Messages self-chat, or the program's own
// surfaces (the popover and the dashboard). Each keeps its own numbered list
// and undo history.
enum class ConversationChannel { phone, app };

inline constexpr auto kConversationChannelNames = nameTable<ConversationChannel>(
    {{ConversationChannel::phone, "phone"}, {ConversationChannel::app, "app"}});

inline constexpr std::array<ConversationChannel, 2> kAllConversationChannels =
    kConversationChannelNames.values();

// "phone" or "app": the channel as it is stored.
constexpr std::string_view rawValue(ConversationChannel channel) {
  return kConversationChannelNames.name(channel);
}

// The channel whose word is exactly `raw`; absent for any other text.
constexpr std::optional<ConversationChannel> conversationChannelFromRawValue(std::string_view raw) {
  return kConversationChannelNames.value(raw);
}

}  // namespace pavisk
