// Names of dashboard conversations: a title and a one-line summary from the
// answerer when it can give them, else a title made from the first question.
// How a title and a summary are tidied is AnswerText's (answer_text.hpp).

#include <exception>

#include "core/engine/engine.hpp"
#include "support/core_log.hpp"

namespace pavisk {

ChatName Engine::chatName(const std::vector<AskTurn>& turns) {
  const std::string fallback =
      fallbackTitle(turns.empty() ? std::string() : turns.front().question);
  if (!answerer_ || turns.empty() || !answerer_->isAvailable())
    return ChatName{fallback, std::nullopt};
  ChatName named;
  try {
    named = answerer_->name(turns);
  } catch (const std::exception& e) {
    CoreLog::record("name conversation", CoreLog::engine(), e);
    return ChatName{fallback, std::nullopt};
  }
  ChatName result{cleanTitle(named.title).value_or(fallback), std::nullopt};
  if (named.summary)
    result.summary = cleanSummary(*named.summary);
  return result;
}

}  // namespace pavisk
