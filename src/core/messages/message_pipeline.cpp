// The pipeline's state, its entries and the intake: what each message of a
// batch is, up to the works for the engine.

#include "core/messages/message_pipeline.hpp"

#include <algorithm>
#include <cmath>

#include "core/health/health_import.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/store/app_store.hpp"
#include "support/attachment_file.hpp"
#include "support/core_log.hpp"

namespace pavisk {

namespace {

std::set<std::string> sentGUIDs(AppStore& store, Date now) {
  return store.sentGUIDs(now.adding(-MessagePipeline::kSentLookback));
}

bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// What the loop guard compares of a picture: its fingerprint; for a
// picture in which nothing was read or recognised, that is the same for
// every such picture, so its file's bytes tell it apart (its path when the
// file cannot be read: no second picture has it).
std::string pictureGuardText(const SeenImage& seen, const std::string& path) {
  std::string text = seen.fingerprint();
  if (seen.text.empty() && seen.labels.empty())
    text += "|" + AttachmentFile::contentDigest(path).value_or(path);
  return text;
}

}  // namespace

MessagePipeline::MessagePipeline(AppStore& store, PipelineEngine& engine, MessageSending& sender,
                                 AudioTranscribing* transcriber, ImageReading* imageReader,
                                 std::string marker, Clock& clock, Calendar calendar)
    : store_(store),
      engine_(engine),
      sender_(sender),
      transcriber_(transcriber),
      imageReader_(imageReader),
      marker_(std::move(marker)),
      clock_(clock),
      calendar_(std::move(calendar)),
      loopGuard_(marker_, sentGUIDs(store, clock.now()), kDuplicateWindow),
      outbox_(store, sender, loopGuard_, marker_, clock, calendar_) {}

// The reads still waiting for a file end at once, and what they read is
// dropped: their messages stay unhandled, and the next start reads them
// again. Then the reading threads are joined (readers_ goes first).
MessagePipeline::~MessagePipeline() {
  stopReads();
}

void MessagePipeline::stopReads() {
  stopReads_.request_stop();
}

// MARK: Entries

std::future<void> MessagePipeline::process(std::vector<ChatMessage> batch) {
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> future = promise->get_future();
  route(std::move(batch), [promise](std::exception_ptr error) {
    if (error)
      promise->set_exception(error);
    else
      promise->set_value();
  });
  return future;
}

void MessagePipeline::process(std::vector<ChatMessage> batch, std::function<void()> done) {
  route(std::move(batch), [done = std::move(done)](std::exception_ptr error) {
    if (error)
      CoreLog::record("handle new messages", CoreLog::pipeline(), error);
    done();
  });
}

void MessagePipeline::take(std::vector<ChatMessage> batch, std::function<void()> taken) {
  route(std::move(batch), [](std::exception_ptr error) {
    if (error)
      CoreLog::record("handle new messages", CoreLog::pipeline(), error);
  });
  taken();
}

void MessagePipeline::route(std::vector<ChatMessage> messages,
                            std::function<void(std::exception_ptr)> finished) {
  auto batch = std::make_shared<Batch>();
  batch->messages = std::move(messages);
  batch->readings.resize(batch->messages.size());
  batch->reads.resize(batch->messages.size());
  batch->finished = std::move(finished);
  const std::vector<AttachmentRead> reads = attachmentReads(*batch);

  std::vector<Chunk> ready;
  std::optional<SerialQueue::Turn> turn;
  {
    std::lock_guard lock(routing_);
    if (inFlight_.empty() && reads.empty()) {
      // Nothing to read and nothing before it: the whole batch at once.
      batch->handedOn = batch->messages.size();
      ready.push_back({batch, 0, batch->messages.size()});
    } else {
      inFlight_.push_back(batch);
      for (const AttachmentRead& read : reads)
        readers_.post([this, batch, read] { readAttachment(batch, read); });
      ready = readyChunks();
    }
    turn = handOn(ready);
  }
  if (turn)
    handleInTurn(std::move(*turn), ready);
}

std::future<void> MessagePipeline::send(std::string text, std::optional<std::string> itemID,
                                        std::string kind) {
  return queue_.submit([this, text = std::move(text), itemID = std::move(itemID),
                        kind = std::move(kind)] { outbox_.send(text, itemID, kind); });
}

std::future<void> MessagePipeline::drainOutbox() {
  return queue_.submit([this] { outbox_.drainOutbox(); });
}

void MessagePipeline::drainOutbox(Executor& replyOn,
                                  std::function<void(ReplyOutbox::Status)> done) {
  queue_.submit(
      [this] {
        outbox_.drainOutbox();
        return outbox_.outboxStatus();
      },
      replyOn, [done = std::move(done)](std::future<ReplyOutbox::Status> status) {
        done(status.get());
      });
}

std::future<ReplyOutbox::Status> MessagePipeline::outboxStatus() {
  return queue_.submit([this] { return outbox_.outboxStatus(); });
}

std::future<MessagePipeline::Status> MessagePipeline::status() {
  return queue_.submit([this] {
    return Status{.lastHandled = lastHandled_,
                  .lastSendError = outbox_.lastSendError(),
                  .breakerTripped = outbox_.breakerTripped()};
  });
}

std::future<void> MessagePipeline::setBacklogThreshold(double seconds) {
  return queue_.submit([this, seconds] { backlogThreshold_ = seconds; });
}

// MARK: Reading attachments

bool MessagePipeline::needsReading(const ChatMessage& message) const {
  return (message.isVoiceOnly() && transcriber_ != nullptr) ||
         (message.hasImages() && imageReader_ != nullptr);
}

// What the intake's voice and picture steps will need, as they would read
// it: nothing for a message handled before, no pictures for a sticker
// without text. The voice note and the pictures of a message are read side
// by side too: the pictures are only looked at when the note was heard.
std::vector<MessagePipeline::AttachmentRead> MessagePipeline::attachmentReads(Batch& batch) {
  std::vector<AttachmentRead> reads;
  for (std::size_t i = 0; i < batch.messages.size(); ++i) {
    const ChatMessage& message = batch.messages[i];
    if (!needsReading(message))
      continue;
    try {
      if (store_.isProcessed(message.guid))
        continue;
    } catch (const std::exception&) {
    }
    const bool transcribe = message.isVoiceOnly() && transcriber_ != nullptr;
    const bool pictures = message.hasImages() && imageReader_ != nullptr &&
                          (!message.isSticker || hasText(message.text) || transcribe);
    PendingReads& pending = batch.reads[i];
    if (transcribe) {
      reads.push_back({i, std::nullopt});
      ++pending.running;
    }
    if (pictures) {
      pending.pictures.resize(message.imagePaths.size());
      pending.fingerprints.resize(message.imagePaths.size());
      pending.failures.resize(message.imagePaths.size());
      for (std::size_t k = 0; k < message.imagePaths.size(); ++k) {
        reads.push_back({i, k});
        ++pending.running;
      }
    }
  }
  return reads;
}

// On a reading thread: one voice note or picture, waited for and read; then
// whatever is ready goes on to the pipeline's queue.
void MessagePipeline::readAttachment(const std::shared_ptr<Batch>& batch, AttachmentRead read) {
  const std::stop_token stop = stopReads_.get_token();
  if (stop.stop_requested())
    return;
  const ChatMessage& message = batch->messages[read.message];
  std::optional<std::string> transcript;
  std::optional<SeenImage> seen;
  std::string fingerprint;
  std::optional<std::string> failure;
  try {
    if (read.picture) {
      const std::string& path = message.imagePaths[*read.picture];
      seen = imageReader_->read(path, stop);
      fingerprint = pictureGuardText(*seen, path);
    } else {
      transcript = transcriber_->transcribe(*message.audioPath, stop);
    }
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  // A read the pipeline's end cut short failed for that alone: its message
  // is not handled, nor anything after it.
  if (stop.stop_requested())
    return;

  std::vector<Chunk> ready;
  std::optional<SerialQueue::Turn> turn;
  {
    std::lock_guard lock(routing_);
    Reading& reading = batch->readings[read.message];
    PendingReads& pending = batch->reads[read.message];
    if (read.picture) {
      pending.pictures[*read.picture] = std::move(seen);
      pending.fingerprints[*read.picture] = std::move(fingerprint);
      pending.failures[*read.picture] = std::move(failure);
    } else {
      reading.transcript = std::move(transcript);
      reading.transcriptionError = std::move(failure);
    }
    if (--pending.running == 0) {
      // In attachment order; the last failure is kept.
      for (std::size_t k = 0; k < pending.pictures.size(); ++k) {
        if (pending.pictures[k]) {
          reading.images.push_back(std::move(*pending.pictures[k]));
          reading.imagePaths.push_back(message.imagePaths[k]);
          reading.imageFingerprints.push_back(std::move(pending.fingerprints[k]));
        } else if (pending.failures[k]) {
          reading.imageError = pending.failures[k];
        }
      }
    }
    ready = readyChunks();
    turn = handOn(ready);
  }
  if (turn)
    handleInTurn(std::move(*turn), ready);
}

// The messages of the batches on their way that are read, with all before
// them, taken off the batches. Under routing_.
std::vector<MessagePipeline::Chunk> MessagePipeline::readyChunks() {
  std::vector<Chunk> ready;
  while (!inFlight_.empty()) {
    const std::shared_ptr<Batch>& front = inFlight_.front();
    std::size_t end = front->handedOn;
    while (end < front->messages.size() && front->reads[end].running == 0)
      ++end;
    if (end > front->handedOn || front->messages.empty()) {
      ready.push_back({front, front->handedOn, end});
      front->handedOn = end;
    }
    if (front->handedOn < front->messages.size())
      break;
    inFlight_.pop_front();
  }
  return ready;
}

// Queues the chunks on the pipeline's queue or, when it is idle, takes its
// turn for the caller to handle them. Under routing_, so that the chunks
// reach the queue in the order of their messages.
std::optional<SerialQueue::Turn> MessagePipeline::handOn(const std::vector<Chunk>& ready) {
  if (ready.empty())
    return std::nullopt;
  std::optional<SerialQueue::Turn> turn = queue_.tryTurn();
  if (turn)
    return turn;
  for (const Chunk& chunk : ready) {
    queue_.post([this, chunk] {
      if (handle(chunk))
        chunk.batch->finished(chunk.batch->failure);
    });
  }
  return std::nullopt;
}

// Handles the chunks in the caller's turn; the batches they finish are told
// once the turn is over.
void MessagePipeline::handleInTurn(SerialQueue::Turn turn, const std::vector<Chunk>& ready) {
  std::vector<std::shared_ptr<Batch>> finished;
  for (const Chunk& chunk : ready) {
    if (handle(chunk))
      finished.push_back(chunk.batch);
  }
  { const SerialQueue::Turn over = std::move(turn); }
  for (const std::shared_ptr<Batch>& batch : finished)
    batch->finished(batch->failure);
}

// MARK: Intake

// On the pipeline's queue: the intake of the chunk's messages and the
// replies to them. True when that was the batch's last chunk.
bool MessagePipeline::handle(const Chunk& chunk) {
  Batch& batch = *chunk.batch;
  try {
    std::vector<Work> works;
    for (std::size_t i = chunk.from; i < chunk.to; ++i) {
      if (auto work = intake(batch.messages[i], batch.readings[i]))
        works.push_back(std::move(*work));
    }
    answer(std::move(works), batch.answers, chunk.to == batch.messages.size());
  } catch (...) {
    if (!batch.failure)
      batch.failure = std::current_exception();
  }
  return chunk.to == batch.messages.size();
}

void MessagePipeline::record(const ChatMessage& message, const std::optional<std::string>& command,
                             const std::string& result, std::string_view operation) {
  try {
    store_.recordProcessed(message, command, result, std::nullopt, false);
  } catch (const std::exception& error) {
    CoreLog::record(operation, CoreLog::pipeline(), error);
  }
}

std::optional<MessagePipeline::Work> MessagePipeline::intake(ChatMessage message,
                                                             const Reading& reading) {
  // Handled before (a failed read counts as not).
  try {
    if (store_.isProcessed(message.guid))
      return std::nullopt;
  } catch (const std::exception&) {
  }

  // Attachments the Messages database would not give for too long (the
  // watcher handed the message on without them): said so, and a text that
  // came with them is handled alone (once the guard let it through).
  std::optional<std::string> unreadable;
  if (message.attachmentsUnreadable) {
    unreadable = "📎 Couldn't read that message's attachment (" + *message.attachmentsUnreadable +
                 "). Try sending it again.";
    if (!hasText(message.text)) {
      attachmentFailed(message, *unreadable, "attachment: " + *message.attachmentsUnreadable);
      return std::nullopt;
    }
  }

  // A voice note becomes its transcript (read on a reading thread).
  std::optional<std::string> heard;
  if (message.isVoiceOnly() && transcriber_ != nullptr) {
    if (!reading.transcript) {
      const std::string error = reading.transcriptionError.value_or("unknown error");
      attachmentFailed(
          message,
          "🎙 Couldn't transcribe that voice message (" + error + "). Try again or type it.",
          "voice message: " + error);
      return std::nullopt;
    }
    message.text = reading.transcript;
    heard = reading.transcript;
  }

  if (message.isSticker && !hasText(message.text)) {
    record(message, std::nullopt, "sticker ignored", "log sticker");
    return std::nullopt;
  }

  // Pictures, read side by side; the last failure in attachment order was kept.
  std::vector<SeenImage> images;
  std::vector<std::string> imagePaths;
  if (message.hasImages() && imageReader_ != nullptr) {
    images = reading.images;
    imagePaths = reading.imagePaths;
    if (images.empty() && !hasText(message.text) && reading.imageError) {
      attachmentFailed(message,
                       "🖼 Couldn't read that image (" + *reading.imageError +
                           "). Try sending it again.",
                       "image: " + *reading.imageError);
      return std::nullopt;
    }
  }

  // The guard sees the pictures' fingerprints with the text, so the same
  // picture sent twice in a row is a repeat.
  ChatMessage guardCopy = message;
  if (!images.empty()) {
    std::string text = hasText(message.text) ? *message.text : std::string();
    for (const std::string& fingerprint : reading.imageFingerprints)
      text += (text.empty() ? "" : "\n") + fingerprint;
    guardCopy.text = text;
  }
  const LoopGuard::Result verdict = loopGuard_.check(guardCopy);

  if (verdict.learnedGUID) {
    // One of the program's replies came back: record what it was about.
    const auto awaited = outbox_.takeAwaiting(message.text.value_or(""));
    try {
      store_.recordSent(*verdict.learnedGUID, awaited ? awaited->kind : std::string("reply"),
                        awaited ? awaited->itemID : std::nullopt, message.date,
                        awaited ? awaited->change : std::nullopt);
    } catch (const std::exception& error) {
      CoreLog::record("log sent reply", CoreLog::pipeline(), error);
    }
  }

  switch (verdict.verdict.kind) {
    case LoopGuard::Verdict::Kind::ownReply:
      record(message, std::nullopt, "own", "log own reply");
      return std::nullopt;
    case LoopGuard::Verdict::Kind::duplicate:
      record(message, std::nullopt, "duplicate", "log duplicate");
      return std::nullopt;
    case LoopGuard::Verdict::Kind::ignored:
      record(message, std::nullopt, verdict.verdict.reason, "log ignored message");
      return std::nullopt;
    case LoopGuard::Verdict::Kind::accept:
      break;
  }
  if (unreadable)
    tellAttachmentFailure(message, *unreadable);

  if (!images.empty()) {
    Work work;
    work.message = message;
    work.text = message.text.value_or("");
    work.images = std::move(images);
    work.imagePaths = std::move(imagePaths);
    return work;
  }

  if (message.text && HealthImport::isHealthMessage(*message.text)) {
    const auto reading = HealthImport::parseMessage(*message.text, message.date, calendar_);
    if (reading) {
      try {
        store_.recordHealth(*reading);
      } catch (const std::exception& error) {
        CoreLog::record("save texted health", CoreLog::pipeline(), error);
      }
    }
    record(message, "[health]", reading ? "health saved" : "health: no numbers",
           "log health message");
    return std::nullopt;
  }

  auto work = makeWork(message);
  if (!work) {
    record(message, std::nullopt, "tapback ignored", "log tapback");
    return std::nullopt;
  }
  work->heard = std::move(heard);
  return work;
}

std::optional<MessagePipeline::Work> MessagePipeline::makeWork(const ChatMessage& message) {
  // Database reads that fail count as no match.
  const auto quietly = [](auto read) -> decltype(read()) {
    try {
      return read();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };

  if (message.isTapback()) {
    const auto target = message.tapbackTargetGUID();
    if (!target)
      return std::nullopt;
    const auto tapbackWork = [&](std::string text, std::string itemID,
                                 std::optional<TapbackAction> action,
                                 std::optional<std::int64_t> change = std::nullopt) {
      Work work;
      work.message = message;
      work.text = std::move(text);
      work.replyToItemID = std::move(itemID);
      work.action = action;
      work.change = change;
      return work;
    };
    const int type = message.associatedMessageType;
    // A reaction to one of the program's replies about an entry.
    const auto sent = quietly([&] { return store_.sentInfo(*target); });
    if (sent && sent->itemID) {
      switch (type) {
        case kLike:
          return tapbackWork("done", *sent->itemID, std::nullopt);
        case kDislike:
          if (sent->kind == "capture")
            return tapbackWork("👎 undo", *sent->itemID, TapbackAction::undoCapture, sent->change);
          if (sent->kind == "merge")
            return tapbackWork("👎 undo", *sent->itemID, TapbackAction::undoMerge, sent->change);
          return std::nullopt;
        case kEmphasis:
          return tapbackWork("‼️ important", *sent->itemID, TapbackAction::important);
        default:
          return std::nullopt;
      }
    }
    // A reaction to one of the user's own captured messages.
    const auto captured = quietly([&] { return store_.capturedItemID(*target); });
    if (!captured)
      return std::nullopt;
    switch (type) {
      case kEmphasis:
        return tapbackWork("‼️ important", *captured, TapbackAction::important);
      case kLike:
        return tapbackWork("done", *captured, std::nullopt);
      default:
        return std::nullopt;
    }
  }

  if (!hasText(message.text))
    return std::nullopt;
  std::optional<std::string> replyTo;
  if (message.threadOriginatorGUID) {
    const std::string& originator = *message.threadOriginatorGUID;
    replyTo = quietly([&] { return store_.itemIDForSentGUID(originator); });
    if (!replyTo)
      replyTo = quietly([&] { return store_.capturedItemID(originator); });
  }
  Work work;
  work.message = message;
  work.text = *message.text;
  work.replyToItemID = std::move(replyTo);
  return work;
}

void MessagePipeline::attachmentFailed(const ChatMessage& message, const std::string& reply,
                                       const std::string& log) {
  record(message, std::nullopt, log, "log failed attachment");
  tellAttachmentFailure(message, reply);
}

void MessagePipeline::tellAttachmentFailure(const ChatMessage& message,
                                            const std::string& reply) {
  if (lastAttachmentFailure_ &&
      std::fabs(message.date.secondsSince(*lastAttachmentFailure_)) <= loopGuard_.duplicateWindow())
    return;
  lastAttachmentFailure_ = message.date;
  outbox_.send(reply, std::nullopt, "reply");
}

}  // namespace pavisk
