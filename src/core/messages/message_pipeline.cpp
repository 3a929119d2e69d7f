// The pipeline's state, its entries and the intake: what each message of a
// batch is, up to the works for the engine.

#include "core/messages/message_pipeline.hpp"

#include <algorithm>
#include <cmath>

#include "core/health/health_import.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"

namespace pavisk {

namespace {

std::set<std::string> sentGUIDs(AppStore& store, Date now) {
  return store.sentGUIDs(now.adding(-MessagePipeline::kSentLookback));
}

bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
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

MessagePipeline::~MessagePipeline() = default;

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

void MessagePipeline::route(std::vector<ChatMessage> batch,
                            std::function<void(std::exception_ptr)> finished) {
  const auto handle = [this](const std::vector<ChatMessage>& messages,
                             const std::vector<Reading>& readings) -> std::exception_ptr {
    try {
      processNow(messages, readings);
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  };
  std::optional<SerialQueue::Turn> turn;
  {
    std::lock_guard lock(routing_);
    if (batchesReading_ > 0 || needsReading(batch)) {
      ++batchesReading_;
      reading_.post([this, handle, batch = std::move(batch), finished = std::move(finished)] {
        std::vector<Reading> readings;
        std::exception_ptr error;
        try {
          readings = readAttachments(batch);
        } catch (...) {
          error = std::current_exception();
        }
        std::optional<SerialQueue::Turn> turn;
        std::future<std::exception_ptr> handled;
        {
          std::lock_guard lock(routing_);
          if (!error) {
            turn = queue_.tryTurn();
            if (!turn)
              handled = queue_.submit([&] { return handle(batch, readings); });
          }
          --batchesReading_;
        }
        if (turn) {
          error = handle(batch, readings);
          turn.reset();
        } else if (!error) {
          // Waits downwards: nothing on the pipeline's queue waits for this one.
          error = handled.get();
        }
        finished(error);
      });
      return;
    }
    // An idle pipeline handles the batch on the calling thread, before this
    // returns: no thread is woken on the reply's way. A busy one queues it.
    turn = queue_.tryTurn();
    if (!turn) {
      queue_.post([handle, batch = std::move(batch), finished = std::move(finished)] {
        finished(handle(batch, std::vector<Reading>(batch.size())));
      });
      return;
    }
  }
  const std::exception_ptr error = handle(batch, std::vector<Reading>(batch.size()));
  turn.reset();
  finished(error);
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

bool MessagePipeline::needsReading(const std::vector<ChatMessage>& batch) const {
  return std::any_of(batch.begin(), batch.end(),
                     [this](const ChatMessage& message) { return needsReading(message); });
}

std::vector<MessagePipeline::Reading> MessagePipeline::readAttachments(
    const std::vector<ChatMessage>& batch) {
  std::vector<Reading> readings;
  readings.reserve(batch.size());
  for (const ChatMessage& message : batch)
    readings.push_back(readAttachments(message));
  return readings;
}

// What the intake's voice and picture steps need, read as they would read
// it: nothing for a message handled before, no pictures for a sticker
// without text.
MessagePipeline::Reading MessagePipeline::readAttachments(ChatMessage message) {
  Reading reading;
  const bool transcribe = message.isVoiceOnly() && transcriber_ != nullptr;
  if (!needsReading(message))
    return reading;
  try {
    if (store_.isProcessed(message.guid))
      return reading;
  } catch (const std::exception&) {
  }
  if (transcribe) {
    try {
      reading.transcript = transcriber_->transcribe(*message.audioPath);
      message.text = reading.transcript;
    } catch (...) {
      reading.transcriptionError = describeError(std::current_exception());
      return reading;
    }
  }
  if (message.isSticker && !hasText(message.text))
    return reading;
  if (message.hasImages() && imageReader_ != nullptr) {
    for (const std::string& path : message.imagePaths) {
      try {
        reading.images.push_back(imageReader_->read(path));
        reading.imagePaths.push_back(path);
      } catch (...) {
        reading.imageError = describeError(std::current_exception());
      }
    }
  }
  return reading;
}

// MARK: Intake

void MessagePipeline::processNow(const std::vector<ChatMessage>& batch,
                                 const std::vector<Reading>& readings) {
  std::vector<Work> works;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (auto work = intake(batch[i], readings[i]))
      works.push_back(std::move(*work));
  }
  if (works.empty())
    return;
  // What the application does about the engine's changes (a refresh) waits
  // until the replies are out.
  engine_.holdNotices();
  struct ReleaseEngineNotices {
    PipelineEngine& engine;
    ~ReleaseEngineNotices() { engine.releaseNotices(); }
  } release{engine_};
  answer(works);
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

  // A voice note becomes its transcript (read on the reading queue).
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

  // Pictures, read one after the other; the last failure was kept.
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
    for (const SeenImage& image : images)
      text += (text.empty() ? "" : "\n") + image.fingerprint();
    guardCopy.text = text;
  }
  const LoopGuard::Result verdict = loopGuard_.check(guardCopy);

  if (verdict.learnedGUID) {
    // One of the program's replies came back: record what it was about.
    const auto awaited = outbox_.takeAwaiting(message.text.value_or(""));
    try {
      store_.recordSent(*verdict.learnedGUID, awaited ? awaited->kind : std::string("reply"),
                        awaited ? awaited->itemID : std::nullopt, message.date);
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
                                 std::optional<TapbackAction> action) {
      Work work;
      work.message = message;
      work.text = std::move(text);
      work.replyToItemID = std::move(itemID);
      work.action = action;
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
            return tapbackWork("👎 undo", *sent->itemID, TapbackAction::undoCapture);
          if (sent->kind == "merge")
            return tapbackWork("👎 undo", *sent->itemID, TapbackAction::undoMerge);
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
  if (lastAttachmentFailure_ &&
      std::fabs(message.date.secondsSince(*lastAttachmentFailure_)) <= loopGuard_.duplicateWindow())
    return;
  lastAttachmentFailure_ = message.date;
  outbox_.send(reply, std::nullopt, "reply");
}

}  // namespace pavisk
