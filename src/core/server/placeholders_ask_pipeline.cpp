// Stand-ins until the engine's dashboard question answering is merged: each
// refuses with a logic error that names what is missing.

#include <stdexcept>

#include "core/server/ask_bridge.hpp"

namespace pavisk::askBridge {

ChatAnswer dashboardAsk(Engine&, const std::string&, AskAgent, const std::optional<std::string>&,
                        const std::vector<ChatTurn>&) {
  throw std::logic_error("dashboardAsk is not built yet");
}

ChatName chatName(Engine&, const std::vector<AskTurn>&) {
  throw std::logic_error("chatName is not built yet");
}

std::optional<std::string> cleanTitle(const std::string&) {
  throw std::logic_error("cleanTitle is not built yet");
}

std::string fallbackTitle(const std::string&) {
  throw std::logic_error("fallbackTitle is not built yet");
}

}  // namespace pavisk::askBridge
