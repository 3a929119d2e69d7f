// The second half of a batch: the works go to the engine one by one, as
// their messages are read, each answer is recorded and queued in the outbox
// as signed pages, and a late batch is answered with one summary.

#include "core/engine/reply_formatter.hpp"
#include "core/messages/message_pipeline.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kMore = ReplyFormatter::moreMarker;  // "\n(more)"
constexpr std::string_view kAlreadySaved = "Already saved.";

bool endsWithMore(std::string_view text) {
  return text.ends_with(kMore);
}

std::string withoutMore(std::string_view text) {
  return std::string(endsWithMore(text) ? text.substr(0, text.size() - kMore.size()) : text);
}

// "merge", "capture" or "reply": what the outbox remembers a reply was about.
std::string outboxKind(const EngineReply& reply) {
  if (reply.merged)
    return "merge";
  return reply.isCapture ? "capture" : "reply";
}

// A summary line: "• " and the reply, its later lines indented by two spaces.
std::string summaryLine(std::string_view reply) {
  std::string line = "• ";
  for (char c : reply) {
    line += c;
    if (c == '\n')
      line += "  ";
  }
  return line;
}

}  // namespace

void MessagePipeline::answer(std::vector<Work> works, Answers& batch, bool last) {
  const bool summaryDue = last && batch.late && !batch.kept.empty();
  if (works.empty() && !summaryDue)
    return;
  // What the application does about the engine's changes (a refresh) waits
  // until the replies are out.
  engine_.holdNotices();
  struct ReleaseEngineNotices {
    PipelineEngine& engine;
    ~ReleaseEngineNotices() { engine.releaseNotices(); }
  } release{engine_};

  for (Work& work : works) {
    // The batch is late when its first work is older than the threshold
    // when it is reached; the decision holds for the whole batch.
    if (!batch.now) {
      batch.now = clock_.now();
      batch.late = batch.now->secondsSince(work.message.date) > backlogThreshold_;
    }
    if (batch.late)
      batch.kept.push_back(std::move(work));
    else
      answerWork(work, *batch.now, nullptr);
  }
  if (!last || !batch.late || batch.kept.empty())
    return;

  if (batch.kept.size() < kBacklogMinimumWorks) {
    for (const Work& work : batch.kept)
      answerWork(work, *batch.now, nullptr);
    return;
  }
  std::vector<std::string> lines;  // the summary's replies, as the engine gave them
  for (const Work& work : batch.kept)
    answerWork(work, *batch.now, &lines);
  if (!lines.empty()) {
    // The engine keeps the further pages of its last paged answer only, so
    // only the summary's last line may offer "(more)", and only while those
    // pages are still kept.
    const bool keepMore = endsWithMore(lines.back()) && engine_.takePages(0).more;
    queueSummary(batch.kept, lines, keepMore);
  }
}

void MessagePipeline::answerWork(const Work& work, Date now,
                                 std::vector<std::string>* summaryLines) {
  const EngineReply reply = callEngine(work);
  lastHandled_ = now;

  std::vector<std::string> pages;
  if (!reply.text.empty()) {
    std::string text = reply.text;
    if (work.heard)
      text = "🎙 “" + *work.heard + "”\n\n" + text;
    bool confirmationsOn = true;
    if (reply.isCapture) {
      try {
        confirmationsOn = store_.setting("capture_replies") == "on";
      } catch (const std::exception&) {
        confirmationsOn = false;
      }
    }
    if (confirmationsOn) {
      if (summaryLines != nullptr)
        summaryLines->push_back(std::move(text));
      else
        pages = pagesOf(text);
    }
  }
  recordAndQueue(work, reply, pages);
}

EngineReply MessagePipeline::callEngine(const Work& work) {
  if (work.action && work.replyToItemID)
    return engine_.tapback(*work.action, *work.replyToItemID, work.change);
  if (!work.images.empty()) {
    try {
      store_.recordSourceImages(work.message.guid, work.imagePaths);
    } catch (const std::exception& error) {
      CoreLog::record("log source images", CoreLog::pipeline(), error);
    }
    return engine_.captureImages(work.images, work.text, work.message.guid);
  }
  return engine_.handle(work.text, work.message.guid, work.replyToItemID, true);
}

// The reply as it goes out: its first page, and when the engine keeps more,
// one further page, which offers "(more)" again while pages remain.
std::vector<std::string> MessagePipeline::pagesOf(const std::string& text) {
  if (!endsWithMore(text))
    return {text};
  std::vector<std::string> pages = {withoutMore(text)};
  Engine::TakenPages taken = engine_.takePages(1);
  for (std::string& page : taken.pages)
    pages.push_back(std::move(page));
  if (taken.more)
    pages.back() += kMore;
  return pages;
}

// The record of the work and its reply pages go into the app database in one
// transaction, so that a reply is neither lost nor sent for a message that
// is handled again. When that fails, each is tried on its own.
void MessagePipeline::recordAndQueue(const Work& work, const EngineReply& reply,
                                     const std::vector<std::string>& pages) {
  std::optional<std::string> command = work.text;
  if (!work.images.empty())
    command = work.text.empty() ? "[image]" : "[image] " + work.text;
  const bool captured = reply.isCapture && reply.text != kAlreadySaved;
  const std::string kind = outboxKind(reply);
  std::vector<AppStore::QueuedReply> replies;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    replies.push_back({.body = LoopGuard::signedText(pages[i], marker_),
                       .itemID = i == 0 ? reply.itemID : std::nullopt,
                       .kind = kind,
                       .change = i == 0 ? reply.change : std::nullopt});
  }

  const ChatMessage& message = work.message;
  try {
    store_.recordProcessedAndQueue(message.rowID, message.guid, message.date, command, reply.text,
                                   reply.itemID, captured, replies, clock_.now(),
                                   ReplyOutbox::kCap);
  } catch (const std::exception&) {
    try {
      store_.recordProcessed(message, command, reply.text, reply.itemID, captured);
    } catch (const std::exception& error) {
      CoreLog::record("log handled message", CoreLog::pipeline(), error);
    }
    std::vector<std::string> bodies;
    for (const AppStore::QueuedReply& page : replies)
      bodies.push_back(page.body);
    if (!queuePages(bodies, reply.itemID, kind, reply.change))
      return;
  }
  if (!replies.empty())
    outbox_.drainOutbox();
}

void MessagePipeline::queueSummary(const std::vector<Work>& works,
                                   const std::vector<std::string>& lines, bool lastLineKeepsMore) {
  const auto time = [&](Date date) { return formatDate(date, "h:mm", calendar_, kLocaleEnUS); };
  const std::string first = time(works.front().message.date);
  const std::string last = time(works.back().message.date);
  const std::string span = first == last ? "at " + first : "from " + first + "–" + last;
  std::string text = "Caught up on " + std::to_string(works.size()) + " messages " + span + ".";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool keepMore = i + 1 == lines.size() && lastLineKeepsMore;
    text += "\n" + summaryLine(keepMore ? lines[i] : withoutMore(lines[i]));
  }
  std::vector<std::string> bodies;
  for (const std::string& page : ReplyFormatter::paginate(text, ReplyFormatter::pageLimit))
    bodies.push_back(LoopGuard::signedText(page, marker_));
  if (queuePages(bodies, std::nullopt, "reply"))
    outbox_.drainOutbox();
}

// Queues the signed pages of one text one by one, the item on the first,
// each after the page before it that was queued. False when none could be.
bool MessagePipeline::queuePages(const std::vector<std::string>& bodies,
                                 const std::optional<std::string>& itemID, const std::string& kind,
                                 std::optional<int64_t> change) {
  std::optional<int64_t> previous;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const bool first = i == 0;
    if (const auto id = outbox_.enqueue(bodies[i], first ? itemID : std::nullopt, kind, previous,
                                        first ? change : std::nullopt))
      previous = id;
  }
  return previous.has_value();
}

}  // namespace pavisk
