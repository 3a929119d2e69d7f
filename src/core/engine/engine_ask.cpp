// The engine's question answering as far as it stands without the language
// model's answerer: the usage text, the help text and the fixed fallbacks.

#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/support/core_log.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kChatUsage =
    "🤖 Start with @quenai to ask Quenbo AI anything:\n"
    "@quenai explain compound interest simply\n"
    "@quenai what's 18% of 2,450?\n"
    "@quenai write a birthday message for my sister\n"
    "@quenai make it shorter\n"
    "Use @quenbo to search your saved entries.";

constexpr std::string_view kCannotGenerate =
    "Quenbo AI can't generate a reply right now. You can still search and manage your saved "
    "entries.";
constexpr std::string_view kCouldNotAnswer = "I couldn't answer that just now.";
constexpr std::string_view kTryCommands =
    " Try: today, week, todos, tasks, overdue, links or find <word>.";

}  // namespace

EngineReply Engine::chat(const std::string& text) {
  if (text.empty())
    return textReply(std::string(kChatUsage));
  return textReply(std::string(kCannotGenerate));
}

EngineReply Engine::ask(const std::string& question, const std::optional<std::string>& replyTo) {
  (void)replyTo;
  if (question.empty())
    return textReply(std::string(CommandParser::helpText));
  // A question ends the window in which plain texts were taken as answers.
  clarifyUntil.reset();
  const bool available = answerer_ && answerer_->isAvailable();
  return textReply(std::string(available ? kCouldNotAnswer : kCannotGenerate) +
                   std::string(kTryCommands));
}

void Engine::resetAskConversation() {
  clarifyUntil.reset();
  lastCapture_.reset();
  pending_.reset();
  pages_.clear();
  try {
    store_.setListContext({}, clock_.now(), channel_);
  } catch (const std::exception& e) {
    CoreLog::record("clear list context", CoreLog::engine(), e);
  }
}

}  // namespace pavisk
