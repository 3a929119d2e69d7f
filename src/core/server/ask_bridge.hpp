#pragma once

// The app-channel engine's question answering as the dashboard's assistant
// routes reach it: its dashboard entry, conversation naming and the two
// title rules.

#include <optional>
#include <string>
#include <vector>

#include "core/ask/ask_types.hpp"

namespace pavisk {

class Engine;

namespace askBridge {

// The engine's answer to a dashboard question in `thread`, given the
// thread's earlier exchanges. Runs on the engine's queue.
ChatAnswer dashboardAsk(Engine& engine, const std::string& text, AskAgent agent,
                        const std::optional<std::string>& thread,
                        const std::vector<ChatTurn>& earlier);
// The name of a conversation. Runs on the engine's queue.
ChatName chatName(Engine& engine, const std::vector<AskTurn>& turns);
// A stored title cleaned for showing; absent when nothing usable is left.
std::optional<std::string> cleanTitle(const std::string& title);
// The title a conversation gets from its first question; never empty.
std::string fallbackTitle(const std::string& question);

}  // namespace askBridge
}  // namespace pavisk
