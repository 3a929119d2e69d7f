// The dashboard's assistant routes reach the app-channel engine's question
// answering here.

#include "core/server/ask_bridge.hpp"

#include "core/engine/engine.hpp"

namespace pavisk::askBridge {

// Makes the call on the calling thread and switches no queue itself, so the caller has to be on
// the engine's queue already, as it is inside onEngine().
ChatAnswer dashboardAsk(Engine& engine, const std::string& text, AskAgent agent,
                        const std::optional<std::string>& thread,
                        const std::vector<ChatTurn>& earlier) {
  return engine.dashboardAsk(text, agent, thread, earlier);
}

ChatName chatName(Engine& engine, const std::vector<AskTurn>& turns) {
  return engine.chatName(turns);
}

// Static on the engine, like fallbackTitle(), so a title can be worked out without an engine value
// or a turn on its queue.
std::optional<std::string> cleanTitle(const std::string& title) {
  return Engine::cleanTitle(title);
}

std::string fallbackTitle(const std::string& question) {
  return Engine::fallbackTitle(question);
}

}  // namespace pavisk::askBridge
