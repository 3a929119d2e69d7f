// Question memory: what an answered question leaves for follow-ups, and the
// done verdict. The text rules of answers (tidying model replies, search
// words, summaries) are AnswerText's (answer_text.hpp).

#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Lengths are counted in graphemes. The answer limit covers the reply and its appended list of
// titles together.
constexpr std::size_t kKeptTurns = 6;
constexpr std::size_t kQuestionLength = 200;
constexpr std::size_t kAnswerLength = 400;
constexpr std::size_t kListedTitles = 8;

}  // namespace

void Engine::remember(const std::string& question, const AskAnswer& answer, Date at) {
  std::string text = cleanAnswer(answer.reply);
  std::vector<std::string> listed;
  for (int n : answer.items) {
    if (listed.size() == kListedTitles)
      break;
    // Numbers outside askFound() are skipped, and the rest are renumbered from 1: with three
    // entries found, items {3, 9, 1} give "1." with the third title, then "2." with the first.
    if (n >= 1 && static_cast<std::size_t>(n) <= askFound().size())
      listed.push_back(std::to_string(listed.size() + 1) + ". " +
                       askFound()[static_cast<std::size_t>(n) - 1].title);
  }
  if (!listed.empty())
    text += " [listed: " + text::joined(listed, "; ") + "]";
  askHistory_.push_back(TimedTurn{AskTurn{text::graphemePrefix(question, kQuestionLength),
                                          text::graphemePrefix(text, kAnswerLength)},
                                  at});
  if (askHistory_.size() > kKeptTurns)
    askHistory_.erase(
        askHistory_.begin(),
        askHistory_.begin() + static_cast<std::ptrdiff_t>(askHistory_.size() - kKeptTurns));
}

// Oldest first, without the times; no turn is left out for its age here.
std::vector<AskTurn> Engine::askTurns() const {
  std::vector<AskTurn> turns;
  for (const TimedTurn& timed : askHistory_)
    turns.push_back(timed.turn);
  return turns;
}

std::optional<AskAnswer> Engine::doneVerdict(const std::string& question) const {
  static const Regex opener(R"(^(is|are|was|were|did|have|has)\b)");
  static const Regex doneWord(R"(\b(done|completed?|finished|paid|ticked|checked)\b)");
  const std::string l = text::lowercased(question);
  if (!opener.search(l))
    return std::nullopt;
  // "is the rent paid" passes by its done word and "did i call anna" by its opening, while "did
  // anna call" has neither and gets no verdict.
  if (!doneWord.search(l) && !l.starts_with("did i ") && !l.starts_with("have i "))
    return std::nullopt;
  for (std::size_t i = 0; i < askFound().size(); ++i) {
    // Entries without a status are passed over, and the first one that has a status decides alone.
    const std::optional<Found::Status>& status = askFound()[i].status;
    if (!status)
      continue;
    std::string reply;
    switch (*status) {
      case Found::Status::open:
        reply = "Not yet.";
        break;
      case Found::Status::overdue:
        reply = "Not yet, and it's overdue.";
        break;
      case Found::Status::done:
        reply = "Yes, it's done.";
        break;
    }
    // Positions are 1-based: a note without status followed by an overdue bill gives items {2}.
    return AskAnswer{reply, {static_cast<int>(i) + 1}, false};
  }
  return std::nullopt;
}

}  // namespace pavisk
