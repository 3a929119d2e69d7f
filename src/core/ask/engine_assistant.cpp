// The general assistant's conversation: a short memory of recent turns, the
// product's own help (AnswerText) for questions about it, the answerer's
// chat with its reply cleaned and checked for claims it cannot make, and
// fixed texts whenever there is no usable model reply. Never fails.

#include <exception>

#include "core/ask/chat_policy.hpp"
#include "core/engine/engine.hpp"
#include "support/core_log.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// A turn exactly this many seconds old is already too old to be sent.
constexpr double kChatWindow = 1800;
constexpr std::size_t kChatTurnsSent = 3;
constexpr std::size_t kChatTurnsKept = 6;
constexpr std::size_t kQuestionKept = 300;
constexpr std::size_t kAnswerKept = 600;

constexpr std::string_view kNeedsContext =
    "What are you referring to? Share the detail or text you'd like help with.";
constexpr std::string_view kAssistantCouldNotAnswer =
    "I couldn't answer that just now. Try again in a moment.";
constexpr std::string_view kNotReliable =
    "I don't have enough information to answer that reliably. Tell me more about what you need "
    "help with.";

// A message that leans on the conversation so far.
const Regex& continuing() {
  // The first group counts only at the start of the message, the pronouns of the second anywhere:
  // "shorter please" and "what does that mean" both continue, "name a shorter word" does not.
  static const Regex pattern(
      R"(^(and\b|also\b|what about\b|how about\b|why\b|same for\b|then\b|make (it|that)\b|)"
      R"(try again\b|shorter\b|longer\b|continue\b|go on\b|explain (it|that)\b)|)"
      R"(\b(it|that|those|them|these|the ones?)\b)");
  return pattern;
}

}  // namespace

EngineReply Engine::converse(const std::string& message,
                             std::optional<CommandParser::AboutQuenbo> help) {
  // The help text stands in when no model is available, when the chat throws and when nothing is
  // left of the reply after cleaning. A reply rejected for a false claim does not fall back to it.
  const std::optional<std::string> fallback =
      help ? std::optional<std::string>(productHelp(*help)) : std::nullopt;
  if (!answerer_ || !answerer_->isAvailable()) {
    const std::string_view unavailable =
        modelInstalled() ? ChatPolicy::cannotGenerate : ChatPolicy::noModelInstalled;
    return textReply(fallback.value_or(std::string(unavailable)));
  }

  const Date now = clock_.now();
  // A message that does not lean on earlier turns starts afresh, so the model is not led by an
  // unrelated topic.
  if (!continuing().search(text::lowercased(message)))
    chatHistory_.clear();
  std::vector<AskTurn> history;
  for (const TimedTurn& entry : chatHistory_)
    if (now.secondsSince(entry.at) < kChatWindow)
      history.push_back(entry.turn);
  // Only the copy is cut: of five recent turns the last three are sent, while chatHistory_ keeps
  // all five.
  if (history.size() > kChatTurnsSent)
    history.erase(history.begin(), history.end() - kChatTurnsSent);
  // Returns before the entries conversation is cleared below, so asking for the missing detail
  // leaves that conversation intact.
  if (ChatPolicy::needsContext(message) && history.empty())
    return textReply(std::string(kNeedsContext));

  // A turn with the assistant ends the entries conversation.
  askHistory_.clear();
  // chooseAgent reads this route and isDetailFollowUp the shown entries, so without the resets a
  // later "when is it" could still go back to the entries. They hold even if the chat below fails.
  lastRoute_.reset();
  lastShown_.reset();
  clarifyUntil.reset();

  const std::optional<std::string> context =
      help ? std::optional<std::string>(productFacts()) : std::nullopt;
  std::string said;
  try {
    said = answerer_->chat(message, history, now, context);
  } catch (const std::exception& e) {
    CoreLog::record("assistant chat", CoreLog::engine(), e);
    return textReply(fallback.value_or(std::string(kAssistantCouldNotAnswer)));
  }

  std::string cleaned = removingSignOff(plainText(said));
  cleaned = ChatPolicy::removingProviderIdentity(cleaned);
  // Tested after the removals, since a reply made up only of a sign-off can end up empty here.
  if (cleaned.empty())
    return textReply(fallback.value_or(std::string(kAssistantCouldNotAnswer)));
  if (ChatPolicy::claimsFalsely(cleaned)) {
    // The rejected reply is never stored, and the turns before it go too, so the next message
    // starts without history.
    chatHistory_.clear();
    return textReply(std::string(kNotReliable));
  }
  // The cleaned text is what later prompts see, stamped with the time the question came in, not
  // the time the reply arrived.
  chatHistory_.push_back(TimedTurn{AskTurn{text::graphemePrefix(message, kQuestionKept),
                                           text::graphemePrefix(cleaned, kAnswerKept)},
                                   now});
  if (chatHistory_.size() > kChatTurnsKept)
    chatHistory_.erase(chatHistory_.begin(), chatHistory_.end() - kChatTurnsKept);
  return textReply(std::move(cleaned));
}

}  // namespace pavisk
