#include "core/engine/engine.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/ask/question_grammar.hpp"
#include "core/commands/command_parser.hpp"
#include "core/engine/reply_formatter.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// "⚠️ " and what went wrong, in the words of the error.
std::string errorText(const std::exception_ptr& error) {
  return "\u26A0\uFE0F " + describeError(error);
}

UsageEvent askUsed(std::string_view agent, std::string via) {
  return UsageEvent("Ask Used", {{"agent", std::string(agent)}, {"via", std::move(via)}});
}

}  // namespace

Engine::Engine(AppStore& store, ItemStore& items, CaptureClassifier& classifier,
               LinkMetadataFetching* links, LinkSummarizing* summarizer,
               QuestionAnswering* answerer, ImageInterpreting& images, EntryMerging* merger,
               EngineOptions options, ConversationChannel channel, Clock& clock, Calendar calendar)
    : store_(store),
      items_(items),
      classifier_(classifier),
      links_(links),
      summarizer_(summarizer),
      images_(images),
      merger_(merger),
      options_(std::move(options)),
      channel_(channel),
      clock_(clock),
      calendar_(std::move(calendar)),
      answerer_(answerer),
      lookups_(store_, items_, options_, clock_, calendar_),
      queue_("engine-" + std::string(rawValue(channel))) {}

Engine::~Engine() = default;

void Engine::setHooks(StatusProvider status, DashOpener dash, ChangeNotice onChange) {
  statusProvider_ = std::move(status);
  dashOpener_ = std::move(dash);
  onChange_ = std::move(onChange);
}

void Engine::setUsageHook(UsageHook hook) {
  onUsage_ = std::move(hook);
}

void Engine::setLastAlert(std::optional<std::string> itemID) {
  lastAlertItemID_ = std::move(itemID);
}

void Engine::settingsChanged() {
  changed();
}

void Engine::setAnswerer(QuestionAnswering* answerer) {
  answerer_ = answerer;
}

bool Engine::modelInstalled() const {
  return answerer_ && answerer_->isInstalled();
}

std::string_view Engine::helpText() const {
  return modelInstalled() ? CommandParser::helpText : CommandParser::helpTextWithoutModel;
}

std::string Engine::via() const {
  return std::string(rawValue(channel_));
}

void Engine::changed() {
  if (noticesHeld_)
    changeHeld_ = true;
  else if (onChange_)
    onChange_();
}

void Engine::report(const UsageEvent& event) {
  if (noticesHeld_)
    usageHeld_.push_back(event);
  else if (onUsage_)
    onUsage_(event);
}

void Engine::holdNotices() {
  noticesHeld_ = true;
}

void Engine::releaseNotices() {
  noticesHeld_ = false;
  const std::vector<UsageEvent> usage = std::exchange(usageHeld_, {});
  for (const UsageEvent& event : usage)
    report(event);
  if (std::exchange(changeHeld_, false))
    changed();
}

EngineReply Engine::handle(const std::string& text, const std::optional<std::string>& sourceGUID,
                           const std::optional<std::string>& replyToItemID, bool paged) {
  // Invalid UTF-8 would reach the database and the JSON of undo rows; it is
  // read as U+FFFD from here on.
  const std::string trimmed = text::trimWhitespaceAndNewlines(text::sanitizeUtf8(text));
  if (trimmed.empty())
    return {};
  // A change remembered as having no undo row goes into the log as soon as
  // the log takes rows again, so that it outlives the program.
  writeUnrecordedMarkers();

  Overtaken overtaken;
  try {
    if (pending_) {
      const EnginePending open = *pending_;
      if (auto answer = answerPending(open, trimmed))
        return paged ? paginate(std::move(*answer)) : std::move(*answer);
      pending_.reset();
      if (const auto* ask = std::get_if<pending::Ask>(&open))
        overtaken = overtake(*ask);
    }
    bool storedPage = false;
    EngineReply reply = route(trimmed, sourceGUID, replyToItemID, storedPage);
    reply.text = overtaken.prefix + reply.text;
    return paged && !storedPage ? paginate(std::move(reply)) : reply;
  } catch (...) {
    // A prefix that says the earlier capture was saved is dropped; one that
    // says it was not stays, so that the user learns of it. When the save of
    // the earlier capture failed, the new input was not handled at all: the
    // reply is that failure alone.
    const std::string prefix = overtaken.saved ? std::string() : overtaken.prefix;
    return textReply(prefix + errorText(std::current_exception()));
  }
}

Engine::Overtaken Engine::overtake(const pending::Ask& ask) {
  // The same rule as a confirmed capture: an event without a day or time is
  // not saved (the item store would refuse it), and the user is told so
  // before the new input is handled. A save that fails throws: the new input
  // is then not handled, and the earlier capture is no longer pending.
  const EngineReply reply = saveChecked(ask.capture, ask.text, ask.sourceGUID);
  if (reply.isCapture)
    return {"Saved earlier: " + reply.text + "\n", true};
  return {reply.text + "\n", false};
}

EngineReply Engine::route(const std::string& text, const std::optional<std::string>& sourceGUID,
                          const std::optional<std::string>& replyTo, bool& storedPage) {
  if (const auto message = CommandParser::chatMessage(text)) {
    report(askUsed("quenai", via()));
    return chat(*message);
  }
  if (const auto question = CommandParser::question(text)) {
    report(askUsed("quenbo", via()));
    return ask(*question, replyTo);
  }
  const std::optional<Command> command = CommandParser::parse(text);
  if (!command && clarifyUntil && clock_.now() < *clarifyUntil)
    return ask(text, replyTo);
  if (command) {
    report(UsageEvent::command(*command, via()));
    storedPage = std::holds_alternative<command::More>(*command);
    return run(*command, replyTo);
  }
  return capture(text, sourceGUID, replyTo);
}

EngineReply Engine::paginate(EngineReply reply) {
  ReplyFormatter::CutText cut = ReplyFormatter::cutForDelivery(std::move(reply.text));
  pages_ = std::move(cut.kept);
  reply.text = std::move(cut.now);
  return reply;
}

Engine::TakenPages Engine::takePages(std::size_t count) {
  TakenPages result;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> page = pages_.next();
    if (!page)
      break;
    result.pages.push_back(std::move(*page));
  }
  result.more = pages_.hasMore();
  return result;
}

std::vector<std::string> Engine::storedPages() const {
  ReplyFormatter::PageCutter rest = pages_;
  std::vector<std::string> pages;
  while (auto page = rest.next())
    pages.push_back(std::move(*page));
  return pages;
}

}  // namespace pavisk
