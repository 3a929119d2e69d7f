// Agent choice for the dashboard's chat: the rules below are tried in order
// and the first that decides ends the choice.

#include "core/ask/agent_choice.hpp"
#include "core/ask/chat_policy.hpp"
#include "core/ask/question_grammar.hpp"
#include "core/ask/question_router.hpp"
#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/sync/item_store.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// How long an answer counts as recent, in seconds.
constexpr double kRecentWindow = 1800;

std::string withStraightApostrophes(std::string_view text) {
  static const Regex curly("\u2019");
  return curly.replaceAll(text, "'");
}

}  // namespace

AskAgent Engine::chooseAgent(const std::string& text, Date now) {
  using namespace agent_choice;
  const std::string line = questionLine(text);
  const std::string lowered = text::lowercased(line);
  const std::string plain = withStraightApostrophes(lowered);

  if (ChatPolicy::reply(line))
    return AskAgent::quenbo;
  if (!pending_ && CommandParser::aboutQuenbo(line))
    return AskAgent::quenai;
  if (pending_)
    return AskAgent::quenbo;
  if (CommandParser::change(line))
    return AskAgent::quenbo;
  if (CommandParser::wantsToAdd(lowered))
    return AskAgent::quenbo;
  if (CommandParser::parse(line))
    return AskAgent::quenbo;
  if (searchPattern().search(plain))
    return AskAgent::quenbo;
  if (CommandParser::isAboutEntries(line))
    return AskAgent::quenbo;
  if (lastAgent_ == AskAgent::quenbo && isDetailFollowUp(line, now))
    return AskAgent::quenbo;
  if (!ownWords().search(plain) && generalTaskPattern().search(plain))
    return AskAgent::quenai;

  std::optional<AskAgent> recent;
  if (lastAgent_ && lastAgentAt_ && now.secondsSince(*lastAgentAt_) < kRecentWindow)
    recent = lastAgent_;
  std::optional<AskRoute> earlier;
  if (recent == AskAgent::quenbo && lastRoute_ && now.secondsSince(lastRoute_->at) < kRecentWindow)
    earlier = lastRoute_->route;
  const std::optional<AskRoute> route = askRoute(line, earlier);

  const auto byVocabulary = [&] {
    return entriesVocabulary().search(lowered) ? AskAgent::quenbo : AskAgent::quenai;
  };

  if (recent && isFollowUp(line)) {
    if (recent == AskAgent::quenbo && route)
      return AskAgent::quenbo;
    if (!route || route->target == ask_target::search)
      return AskAgent::quenai;
    return byVocabulary();
  }
  if (!route)
    return AskAgent::quenai;
  if (route->target == ask_target::search) {
    // While the calendars cannot be read, what they hold is unknown: the
    // entries agent answers with the access error, as it does when asked.
    if (route->query && entryQuestionOpener().search(lowered))
      return hasEntries(*route->query) || items_.readRefusal(true, true) ? AskAgent::quenbo
                                                                         : AskAgent::quenai;
    return AskAgent::quenai;
  }
  return byVocabulary();
}

}  // namespace pavisk
