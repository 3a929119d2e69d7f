// Questions from the dashboard's chat: the question state follows one thread
// at a time, the agent is picked, the question goes down the matching road
// and the result is packed with the rows shown and the sources consulted.

#include <exception>

#include "core/ask/agent_choice.hpp"
#include "core/ask/question_grammar.hpp"
#include "core/engine/engine.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// How many earlier exchanges a thread switch takes back into memory, and how
// much of each side.
constexpr std::size_t kReseedTurns = 6;
constexpr std::size_t kReseedQuestion = 300;
constexpr std::size_t kReseedAnswer = 600;

constexpr std::string_view kFromEntries = "Answered from your saved entries.";

}  // namespace

std::optional<std::pair<AskAgent, Date>> Engine::lastAgent() const {
  if (!lastAgent_ || !lastAgentAt_)
    return std::nullopt;
  return std::pair{*lastAgent_, *lastAgentAt_};
}

std::vector<AskTurn> Engine::askHistoryTurns() const {
  std::vector<AskTurn> turns;
  for (const auto& timed : askHistory_)
    turns.push_back(timed.turn);
  return turns;
}

std::vector<AskTurn> Engine::chatHistoryTurns() const {
  std::vector<AskTurn> turns;
  for (const auto& timed : chatHistory_)
    turns.push_back(timed.turn);
  return turns;
}

void Engine::setLastAgent(std::optional<AskAgent> agent, Date at) {
  lastAgent_ = agent;
  lastAgentAt_ = agent ? std::optional<Date>(at) : std::nullopt;
}

ChatAnswer Engine::dashboardAsk(const std::string& text, AskAgent agent,
                                const std::optional<std::string>& thread,
                                const std::vector<ChatTurn>& earlier) {
  // One entry of the queue: a second question waits until the first has
  // answered, so that each answer's catalog, rows and list numbers are its
  // own. The model's tool calls of the current question run inside it.
  return queue_.call([&] { return answerDashboard(text, agent, thread, earlier); });
}

void Engine::switchThread(const std::string& thread, const std::vector<ChatTurn>& earlier) {
  resetAskConversation();
  askThread_ = thread;
  const Date at = clock_.now();
  // The histories are reseeded from the thread alone.
  askHistory_.clear();
  chatHistory_.clear();
  const std::size_t first = earlier.size() > kReseedTurns ? earlier.size() - kReseedTurns : 0;
  for (std::size_t i = first; i < earlier.size(); ++i) {
    const ChatTurn& turn = earlier[i];
    TimedTurn seeded{AskTurn{text::graphemePrefix(turn.question, kReseedQuestion),
                             text::graphemePrefix(turn.answer, kReseedAnswer)},
                     at};
    (turn.agent == AskAgent::quenai ? chatHistory_ : askHistory_).push_back(std::move(seeded));
  }
  setLastAgent(earlier.empty() ? std::nullopt : std::optional<AskAgent>(earlier.back().agent), at);
}

ChatAnswer Engine::answerDashboard(const std::string& rawText, AskAgent agent,
                                   const std::optional<std::string>& thread,
                                   const std::vector<ChatTurn>& earlier) {
  if (thread && thread != askThread_)
    switchThread(*thread, earlier);
  lookups_.clearLookups();

  std::string text = text::trimWhitespaceAndNewlines(text::sanitizeUtf8(rawText));
  if (auto body = CommandParser::chatMessage(text)) {
    agent = AskAgent::quenai;
    text = std::move(*body);
  } else if (auto entriesBody = CommandParser::quenboMessage(text)) {
    agent = AskAgent::quenbo;
    text = std::move(*entriesBody);
  }

  const Date now = clock_.now();
  if (agent == AskAgent::automatic) {
    try {
      agent = chooseAgent(text, now);
    } catch (...) {
      // The entries agent answers every message, whatever it holds.
      CoreLog::record("choose agent", CoreLog::engine(), std::current_exception());
      agent = AskAgent::quenbo;
    }
  }

  lookups_.clearLookups();
  askShown_.reset();

  ChatAnswer out;
  EngineReply reply;
  if (agent == AskAgent::quenai) {
    report(UsageEvent("Ask Used", {{"agent", "quenai"}, {"via", via()}}));
    reply = chat(text);
    if (!askLookups().empty() || askShown_) {
      out.agent = AskAgent::quenbo;
      out.note = std::string(kFromEntries);
    } else {
      out.agent = AskAgent::quenai;
    }
  } else {
    // While a confirmation waits, the text answers it as it stands.
    reply = handle(pending_ ? text : "@quenbo " + text, std::nullopt, std::nullopt, false);
    out.agent = AskAgent::quenbo;
  }

  setLastAgent(out.agent, now);
  if (askShown_) {
    out.text = askShown_->lead;
    out.rows = askShown_->rows;
    out.more = askShown_->more;
  } else {
    out.text = std::move(reply.text);
  }
  out.lookups = askLookups();
  return out;
}

}  // namespace pavisk
