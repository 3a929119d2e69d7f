// The general assistant's conversation: a short memory of recent turns, the
// product's own help for questions about it, the answerer's chat with its
// reply cleaned and checked for claims it cannot make, and fixed texts
// whenever there is no usable model reply. Never fails.

#include <exception>

#include "core/ask/chat_policy.hpp"
#include "core/engine/engine.hpp"
#include "support/core_log.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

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

constexpr std::string_view kCapabilities =
    "I'm Quenbo AI. I keep your reminders, todos, tasks, events, links and notes, and answer "
    "questions about them.\n"
    "\n"
    "📥 Save anything: just text it\n"
    "dentist fri 3pm · call mom tomorrow · a link · a note\n"
    "I pick the kind; start with r, t, k, e or b to choose.\n"
    "\n"
    "💬 Ask about it: start with @quenbo\n"
    "what's on today? · any overdue todos?\n"
    "summarize my week · what did I finish?\n"
    "links about swift · what's in my house note?\n"
    "\n"
    "✏️ Change it\n"
    "@quenbo mark the internet bill done\n"
    "@quenbo move dentist to fri 4pm · undo\n"
    "\n"
    "🔔 Alerts before things are due, and a morning digest\n"
    "\n"
    "🤖 Anything else: start with @quenai\n"
    "@quenai write a birthday message for my sister\n"
    "\n"
    "Text help for every shortcut.";

constexpr std::string_view kSaving =
    "📥 Just text me what to save, with a day or time if it has one:\n"
    "dentist fri 3pm · pay rent on the 1st · buy milk\n"
    "Links are saved as bookmarks, anything else as a note. I pick the kind; to choose, start "
    "with r (reminder), t (todo), k (task), e (event) or b (bookmark).";

constexpr std::string_view kAsking =
    "💬 Start with @quenbo, or end a question with ?:\n"
    "@quenbo what's on today? · what's overdue?\n"
    "@quenbo list my completed todos · and tasks?\n"
    "@quenbo links about food · what's the garage code?\n"
    "I answer from your reminders, todos, tasks, calendar, links and notes.";

constexpr std::string_view kChanging =
    "✏️ Tell me what to change, by name or by its number in my last list:\n"
    "@quenbo mark the internet bill done · reopen it\n"
    "@quenbo move dentist to fri 4pm · snooze 2 1h\n"
    "@quenbo delete the gym class · undo";

constexpr std::string_view kAlerts =
    "🔔 I text you when things are due, and a digest each morning.\n"
    "alerts on · alerts all · alerts off\n"
    "digest 8am · digest off · quiet 23-7";

constexpr std::string_view kChat =
    "🤖 Start with @quenai to ask Quenbo AI anything:\n"
    "@quenai explain compound interest simply\n"
    "@quenai what's 18% of 2,450?\n"
    "@quenai write a birthday message for my sister\n"
    "@quenai make it shorter\n"
    "Use @quenbo to search your saved entries.";

constexpr std::string_view kHello = "Hi! 👋 Ask me about your day, like: @quenbo what's on today?";
constexpr std::string_view kThanks = "Anytime! 🙌";

// A message that leans on the conversation so far.
const Regex& continuing() {
  static const Regex pattern(
      R"(^(and\b|also\b|what about\b|how about\b|why\b|same for\b|then\b|make (it|that)\b|)"
      R"(try again\b|shorter\b|longer\b|continue\b|go on\b|explain (it|that)\b)|)"
      R"(\b(it|that|those|them|these|the ones?)\b)");
  return pattern;
}

}  // namespace

std::string Engine::productHelp(CommandParser::AboutQuenbo topic) {
  using enum CommandParser::AboutQuenbo;
  switch (topic) {
    case capabilities:
      return std::string(kCapabilities);
    case saving:
      return std::string(kSaving);
    case asking:
      return std::string(kAsking);
    case changing:
      return std::string(kChanging);
    case alerts:
      return std::string(kAlerts);
    case chat:
      return std::string(kChat);
    case hello:
      return std::string(kHello);
    case thanks:
      return std::string(kThanks);
  }
  return std::string(kCapabilities);
}

const std::string& Engine::productFacts() {
  using enum CommandParser::AboutQuenbo;
  static const std::string facts =
      text::joined({productHelp(capabilities), productHelp(saving), productHelp(asking),
                    productHelp(changing), productHelp(alerts), productHelp(chat)},
                   "\n\n");
  return facts;
}

EngineReply Engine::converse(const std::string& message,
                             std::optional<CommandParser::AboutQuenbo> help) {
  const std::optional<std::string> fallback =
      help ? std::optional<std::string>(productHelp(*help)) : std::nullopt;
  if (!answerer_ || !answerer_->isAvailable()) {
    const std::string_view unavailable =
        modelInstalled() ? ChatPolicy::cannotGenerate : ChatPolicy::noModelInstalled;
    return textReply(fallback.value_or(std::string(unavailable)));
  }

  const Date now = clock_.now();
  if (!continuing().search(text::lowercased(message)))
    chatHistory_.clear();
  std::vector<AskTurn> history;
  for (const TimedTurn& entry : chatHistory_)
    if (now.secondsSince(entry.at) < kChatWindow)
      history.push_back(entry.turn);
  if (history.size() > kChatTurnsSent)
    history.erase(history.begin(), history.end() - kChatTurnsSent);
  if (ChatPolicy::needsContext(message) && history.empty())
    return textReply(std::string(kNeedsContext));

  // A turn with the assistant ends the entries conversation.
  askHistory_.clear();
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
  if (cleaned.empty())
    return textReply(fallback.value_or(std::string(kAssistantCouldNotAnswer)));
  if (ChatPolicy::claimsFalsely(cleaned)) {
    chatHistory_.clear();
    return textReply(std::string(kNotReliable));
  }
  chatHistory_.push_back(TimedTurn{AskTurn{text::graphemePrefix(message, kQuestionKept),
                                           text::graphemePrefix(cleaned, kAnswerKept)},
                                   now});
  if (chatHistory_.size() > kChatTurnsKept)
    chatHistory_.erase(chatHistory_.begin(), chatHistory_.end() - kChatTurnsKept);
  return textReply(std::move(cleaned));
}

}  // namespace pavisk
