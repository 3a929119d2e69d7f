// The entries question pipeline and the general assistant's dispatcher.
//
// A question first gets the fixed answers that need no look-up (refusals,
// the clock, questions about the product, changes and additions asked for in
// words, when/where follow-ups). Otherwise it is routed to one look-up, may
// be answered straight from what was found, else by the answerer with the
// looked-up text or by the looked-up text itself; the answer is shaped,
// rendered into numbered rows (which later commands act on) and remembered.

#include <algorithm>
#include <exception>
#include <utility>

#include "core/ask/chat_policy.hpp"
#include "core/ask/question_grammar.hpp"
#include "core/ask/question_router.hpp"
#include "core/ask/question_words.hpp"
#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// How long a route or an exchange stays the one a follow-up builds on.
constexpr double kFollowUpWindow = 1800;
// Exchanges handed to the answerer with a follow-up.
constexpr std::size_t kHistoryTurns = 4;
// A search that finds this many entries at most answers when/where at once.
constexpr std::size_t kShortSearch = 3;

constexpr std::string_view kAskCouldNotAnswer = "I couldn't answer that just now.";
constexpr std::string_view kTryCommands =
    " Try: today, week, todos, tasks, overdue, links or find <word>.";
constexpr std::string_view kNothingFound = "I couldn't find that in your saved Quenbo entries.";
constexpr std::string_view kMatching = "Here are matching saved entries. Check the details below:";

// 1 to `count`: every entry of the catalog.
std::vector<int> allOf(std::size_t count) {
  std::vector<int> items;
  for (std::size_t i = 1; i <= count; ++i)
    items.push_back(static_cast<int>(i));
  return items;
}

// The catalog numbers of the entries `keep` lets through, one of each title
// (a repeating event's occurrences share theirs): the one `before` puts
// first. In the order the titles first come.
template <typename Keep, typename Before>
std::vector<int> oneFoundPerTitle(const std::vector<Found>& found, Keep keep, Before before) {
  std::vector<int> kept;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found& entry = found[i];
    if (!keep(entry))
      continue;
    const auto sameTitle = std::find_if(kept.begin(), kept.end(), [&](int n) {
      return found[static_cast<std::size_t>(n - 1)].title == entry.title;
    });
    if (sameTitle == kept.end())
      kept.push_back(static_cast<int>(i + 1));
    else if (before(entry, found[static_cast<std::size_t>(*sameTitle - 1)]))
      *sameTitle = static_cast<int>(i + 1);
  }
  return kept;
}

// Whether `a` is sooner than `b`; a day comes before none.
bool foundSooner(const Found& a, const Found& b) {
  return a.day && (!b.day || *a.day < *b.day);
}

// The catalog numbers a when-question about a named entry is answered with.
// Asking what is coming: the entries not yet past (of the past ones only
// when nothing is coming), of each title the soonest, in catalog order.
// Asking in the past tense ("when did I last see …", "when was …"): of each
// title the latest entry before now, the latest first, then the soonest one
// from now on.
std::vector<int> whenAnsweredNumbers(const std::vector<Found>& found, bool pastTense, Date now,
                                     Date startOfToday) {
  if (pastTense) {
    const auto before = [&](const Found& entry) { return entry.day && *entry.day < now; };
    std::vector<int> numbers = oneFoundPerTitle(
        found, before, [](const Found& a, const Found& b) { return foundSooner(b, a); });
    std::sort(numbers.begin(), numbers.end(), [&](int a, int b) {
      return *found[static_cast<std::size_t>(b - 1)].day <
             *found[static_cast<std::size_t>(a - 1)].day;
    });
    std::vector<int> coming = oneFoundPerTitle(
        found, [&](const Found& entry) { return !before(entry); }, foundSooner);
    std::sort(coming.begin(), coming.end());
    numbers.insert(numbers.end(), coming.begin(), coming.end());
    return numbers;
  }
  const auto past = [&](const Found& entry) {
    return entry.kind == Found::Kind::event && entry.day && *entry.day < startOfToday;
  };
  const bool anyComing =
      std::any_of(found.begin(), found.end(), [&](const Found& entry) { return !past(entry); });
  std::vector<int> numbers = oneFoundPerTitle(
      found, [&](const Found& entry) { return !anyComing || !past(entry); }, foundSooner);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Whether the question opens with a question word ("which one is done?",
// "what is finished?"): then it asks about entries and changes none, even
// when the rest reads like a change. A polite request ("can you mark …")
// still is one.
bool opensWithQuestionWord(std::string_view question) {
  static const Regex polite(R"(^(can|could|would) you\b)");
  static const Regex curly("\u2019");
  const std::string lower = curly.replaceAll(text::lowercased(question), "'");
  if (polite.search(lower))
    return false;
  const std::vector<std::string> words =
      text::runs(lower, [](UChar32 c) { return text::isLetter(c) || c == U'\''; });
  return !words.empty() && CommandParser::questionWords().contains(words.front());
}

}  // namespace

EngineReply Engine::chat(const std::string& text) {
  // The usage text is the help about the assistant.
  if (text.empty())
    return textReply(productHelp(CommandParser::AboutQuenbo::chat));
  const Date now = clock_.now();
  if (auto reply = clockReply(text, now))
    return std::move(*reply);
  if (auto refusal = ChatPolicy::reply(text)) {
    chatHistory_.clear();
    return textReply(std::move(*refusal));
  }
  if (const auto topic = CommandParser::aboutQuenbo(text))
    return converse(text, topic);
  if (CommandParser::isAboutEntries(questionLine(text))) {
    try {
      return ask(text, std::nullopt);
    } catch (const std::exception& e) {
      // The assistant answers what the entries pipeline could not.
      CoreLog::record("answer assistant question from entries", CoreLog::engine(), e);
    }
  }
  return converse(text, std::nullopt);
}

EngineReply Engine::ask(const std::string& question, const std::optional<std::string>& replyTo) {
  if (question.empty())
    return textReply(std::string(helpText()));

  const Date now = clock_.now();
  askReplyTo_ = replyTo;
  const bool clarifying = clarifyUntil && now < *clarifyUntil;
  clarifyUntil.reset();
  chatHistory_.clear();
  try {
    EngineReply reply = answer(question, now, clarifying);
    askReplyTo_.reset();
    return reply;
  } catch (...) {
    askReplyTo_.reset();
    throw;
  }
}

EngineReply Engine::answer(const std::string& question, Date now, bool clarifying) {
  // Fixed shapes.
  if (auto refusal = ChatPolicy::reply(question))
    return textReply(std::move(*refusal));
  if (auto reply = clockReply(question, now))
    return std::move(*reply);
  if (const auto topic = CommandParser::aboutQuenbo(question))
    return converse(question, topic);
  if (!opensWithQuestionWord(question)) {
    if (const auto asked = CommandParser::change(question))
      return change(*asked);
  }
  if (const auto request = CommandParser::addRequest(question))
    return create(*request);
  if (auto reply = detailFollowUp(question, now))
    return std::move(*reply);

  // Route and look up.
  lookups_.clear();
  std::optional<AskRoute> previous;
  if (lastRoute_ && now.secondsSince(lastRoute_->at) < kFollowUpWindow)
    previous = lastRoute_->route;
  // A when-question looks for what it names only when that is saved.
  const std::optional<AskRoute> route = askRoute(question, previous, savedEntryFinder(now));
  std::optional<std::string> lookedUp;
  if (route) {
    lookedUp = lookup(*route);
    // Calendars that cannot be read are no empty day: the question gets the
    // access error the lists give.
    if (lookups_.refusal())
      return EntryLookups::refusalReply(*lookups_.refusal());
    lastRoute_ = TimedRoute{*route, now};
    const std::vector<Found>& found = askFound();

    // Straight from the look-up. A when-question asks about what is coming
    // (the next occurrence of a repeating event, not the last one) unless it
    // asks in the past tense.
    static const Regex whenOrWhere(R"(^(when|where|what time|which day|what day)\b)");
    const std::string lowered = text::lowercased(question);
    if (route->target == ask_target::search && !found.empty() && whenOrWhere.search(lowered)) {
      const std::vector<int> numbers =
          lowered.starts_with("where")
              ? allOf(found.size())
              : whenAnsweredNumbers(found, CommandParser::asksAboutThePast(question), now,
                                    calendar_.startOfDay(now));
      if (numbers.size() <= kShortSearch) {
        std::vector<Found> shown;
        for (int n : numbers)
          shown.push_back(found[static_cast<std::size_t>(n - 1)]);
        const std::string lines = text::joined(detailLines(shown, question, now), "\n");
        return renderAndRemember(question, AskAnswer{lines, numbers, false}, now,
                                 /*deterministic=*/true);
      }
    }
    if (route->target == ask_target::notes || route->target == ask_target::links ||
        (route->target == ask_target::search && CommandParser::isAboutEntries(question))) {
      const std::string_view lead = found.empty() ? kNothingFound : kMatching;
      return renderAndRemember(question, AskAnswer{std::string(lead), allOf(found.size()), false},
                               now, /*deterministic=*/true);
    }
  }

  // The answerer. Its tools add to the catalog; the look-up's catalog is
  // kept to go back to when its answer is not taken.
  std::optional<AskAnswer> modelAnswer;
  std::optional<std::vector<Found>> lookedUpCatalog;
  if (answerer_ && answerer_->isAvailable()) {
    if (route)
      lookedUpCatalog = askFound();
    std::vector<AskTurn> history;
    if (isFollowUp(question) || clarifying) {
      for (const TimedTurn& entry : askHistory_)
        if (now.secondsSince(entry.at) < kFollowUpWindow)
          history.push_back(entry.turn);
      if (history.size() > kHistoryTurns)
        history.erase(history.begin(), history.end() - kHistoryTurns);
    }
    try {
      AskAnswer said = answerer_->answer(question, history, lookedUp, now, *this);
      if (!cleanAnswer(said.reply).empty() || !said.items.empty())
        modelAnswer = std::move(said);
    } catch (const std::exception& e) {
      CoreLog::record("answer question", CoreLog::engine(), e);
    }
  }

  AskAnswer answered;
  bool fromModel = false;
  if (modelAnswer) {
    answered = std::move(*modelAnswer);
    fromModel = true;
  } else if (!lookedUp) {
    const bool available = answerer_ && answerer_->isAvailable();
    const std::string_view unavailable =
        modelInstalled() ? ChatPolicy::cannotGenerate : ChatPolicy::noModelInstalled;
    return textReply(std::string(available ? kAskCouldNotAnswer : unavailable) +
                     std::string(kTryCommands));
  } else {
    // Whatever the answerer's tools catalogued goes with its answer.
    if (lookedUpCatalog)
      lookups_.setFound(std::move(*lookedUpCatalog));
    lookups_.clearIndex();
    static const Regex schedulePrefix("^Schedule, ");
    const std::string firstLine = lookedUp->substr(0, lookedUp->find('\n'));
    answered =
        AskAnswer{schedulePrefix.replaceFirst(firstLine, ""), allOf(askFound().size()), false};
  }

  const ShapedAnswer shaped = shapeAnswer(question, now, route, lookedUp, answered, fromModel);
  return renderAndRemember(question, AskAnswer{shaped.reply, shaped.items, shaped.asksBack}, now,
                           shaped.deterministic);
}

EngineReply Engine::renderAndRemember(const std::string& question, const AskAnswer& answer,
                                      Date now, bool deterministic) {
  std::string text = render(answer, now, /*checkCounts=*/!deterministic);
  remember(question, AskAnswer{answer.reply, answer.items, false}, now);
  return textReply(std::move(text));
}

void Engine::resetAskConversation() {
  askHistory_.clear();
  chatHistory_.clear();
  lookups_.clear();
  askShown_.reset();
  lastAgent_.reset();
  lastAgentAt_.reset();
  lastRoute_.reset();
  lastShown_.reset();
  clarifyUntil.reset();
  lastCapture_.reset();
  pending_.reset();
  pages_ = {};
  try {
    store_.setListContext({}, clock_.now(), channel_);
  } catch (const std::exception& e) {
    CoreLog::record("clear list context", CoreLog::engine(), e);
  }
}

}  // namespace pavisk
