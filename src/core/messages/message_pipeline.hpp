#pragma once

// The message pipeline: the actor between the Messages database and the
// phone channel's engine. The watcher hands it every batch of new self-chat
// messages; it decides what each one is and answers in the chat through the
// outbox.
//
// A batch is handled in two passes. The intake (message_pipeline.cpp) takes
// each message in order: it skips what was handled before, transcribes voice
// notes, reads pictures, lets the loop guard recognise the program's own
// replies, repeats and empty messages, stores health readings, turns tapbacks
// and inline replies into work aimed at an entry, and answers attachment
// failures. Every message it examines gets exactly one processed-message
// record. The works then go to the engine one by one (pipeline_replies.cpp):
// each answer is recorded, split into pages, signed and queued with its record
// in one transaction, and the outbox is drained; a late batch (two works or
// more, the first older than the backlog threshold) is answered with one
// summary instead. The engine's notices to the application (its changes,
// usage events) are held until the batch is answered, so that what they
// start (a refresh) does not compete with the replies.
//
// Concurrency: the pipeline is an actor with two queues. The slow reads of
// a batch (the wait for an attachment file, transcription, picture reading)
// run on the reading queue ("MessageReading"), one batch at a time, in
// arrival order, off the pipeline's queue; each batch then goes to the
// pipeline's queue ("MessagePipeline") with what was read, for the intake,
// the engine calls and the replies. A batch with nothing to read goes to the
// pipeline's queue at once when no batch is on the reading queue, else
// behind them. Whichever thread hands a batch to an idle pipeline's queue
// (the caller of process(), or the reading queue) handles it itself, in the
// queue's turn (SerialQueue::tryTurn()): no thread is woken on a reply's way
// (the engine's queue is reached the same way, SerialQueue::call()). The
// reading queue waits for the pipeline's queue, never the other way round.
// So send(), drainOutbox(), outboxStatus(), status() and
// setBacklogThreshold() run while a voice note is transcribed or a picture
// file is awaited: only the state changes and the short steps (database,
// engine, a send) wait their turn. Batches are read and handled in the
// order process() was called, so replies keep the order of the messages.
// The engine is reached through PipelineEngine (as entries of the engine's
// queue). Nothing the pipeline does throws to its callers:
// failures are logged on the pipeline log ("<operation> failed: <error>") and
// shown through the outbox status.

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/tapback_action.hpp"
#include "core/messages/chat_message.hpp"
#include "core/messages/loop_guard.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/messages/reply_outbox.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/serial_queue.hpp"
#include "ports/audio_transcribing.hpp"
#include "ports/image_reading.hpp"
#include "ports/message_sending.hpp"
#include "ports/seen_image.hpp"

namespace pavisk {

class AppStore;

class MessagePipeline {
 public:
  // One message the engine must see.
  struct Work {
    ChatMessage message;  // as the intake left it (a voice note carries its transcript)
    // What the engine gets: the text; a picture message's caption (may be
    // empty); a tapback's fixed text ("done", "👎 undo", "‼️ important").
    std::string text;
    std::optional<std::string> replyToItemID;  // the entry the message answers or reacts to
    std::optional<std::string> heard;          // a voice note's transcript
    std::vector<SeenImage> images;             // the pictures read, in attachment order
    std::vector<std::string> imagePaths;       // their paths, parallel to images
    std::optional<TapbackAction> action;
    bool operator==(const Work&) const = default;
  };

  // What the status card shows.
  struct Status {
    std::optional<Date> lastHandled;  // start of the last batch whose works were handled
    std::optional<std::string> lastSendError;
    bool breakerTripped = false;
    bool operator==(const Status&) const = default;
  };

  // How far back the GUIDs of sent replies are read at construction.
  static constexpr double kSentLookback = 604800;
  // The loop guard's repeat window; also the window in which a second
  // attachment failure gets no reply.
  static constexpr double kDuplicateWindow = 5;
  static constexpr double kDefaultBacklogThreshold = 120;
  static constexpr std::size_t kBacklogMinimumWorks = 2;

  // Messages' associated types the pipeline acts on.
  static constexpr int kLike = 2001;
  static constexpr int kDislike = 2002;
  static constexpr int kEmphasis = 2004;

  // Reads the GUIDs of the replies sent in the last 7 days (by `clock`) for
  // the loop guard; throws the app database's error when it cannot. Every
  // referenced object must outlive the pipeline; the transcriber and the
  // image reader may be null (voice notes and pictures are then not read).
  // `calendar` names the days of health messages and the times of the
  // backlog summary.
  MessagePipeline(AppStore& store, PipelineEngine& engine, MessageSending& sender,
                  AudioTranscribing* transcriber, ImageReading* imageReader, std::string marker,
                  Clock& clock, Calendar calendar);
  // Runs the entries already queued, then returns.
  ~MessagePipeline();
  MessagePipeline(const MessagePipeline&) = delete;
  MessagePipeline& operator=(const MessagePipeline&) = delete;

  // ---- Actor entries ----

  // Handles one batch, in the order given: reads its attachments on the
  // reading queue, then handles it on the pipeline's queue. A batch with
  // nothing to read that finds the pipeline idle is handled on the calling
  // thread before this returns. The future is ready when the batch is
  // handled.
  std::future<void> process(std::vector<ChatMessage> batch);
  // The same, calling `done` (on the calling thread before this returns, or
  // on one of the pipeline's threads) when the batch is handled; a failure
  // is logged ("handle new messages") first.
  void process(std::vector<ChatMessage> batch, std::function<void()> done);
  // Signs the text, queues it and drains (alerts use it with the kind "alert").
  std::future<void> send(std::string text, std::optional<std::string> itemID, std::string kind);
  // Sends what is due.
  std::future<void> drainOutbox();
  // Sends what is due, then posts the outbox status to `done` on `replyOn`
  // (the caller's executor; it must outlive the pipeline's queue).
  void drainOutbox(Executor& replyOn, std::function<void(ReplyOutbox::Status)> done);
  std::future<ReplyOutbox::Status> outboxStatus();
  std::future<Status> status();
  std::future<void> setBacklogThreshold(double seconds);

  // The work a message asks of the engine, or none. Reads only the app
  // database, so it may be called from any thread.
  std::optional<Work> makeWork(const ChatMessage& message);

 private:
  // What was read of one message's attachments, on the reading queue.
  struct Reading {
    std::optional<std::string> transcript;          // a voice note's words
    std::optional<std::string> transcriptionError;  // or why there are none
    std::vector<SeenImage> images;                  // the pictures read, in order
    std::vector<std::string> imagePaths;            // their paths
    std::optional<std::string> imageError;          // the last picture's failure
  };
  // Hands the batch on as process() says; `finished` gets its failure, if any.
  void route(std::vector<ChatMessage> batch, std::function<void(std::exception_ptr)> finished);
  // Whether any message of the batch has something for the reading queue.
  bool needsReading(const std::vector<ChatMessage>& batch) const;
  bool needsReading(const ChatMessage& message) const;
  // On the reading queue: transcribes and reads what the intake will need.
  std::vector<Reading> readAttachments(const std::vector<ChatMessage>& batch);
  Reading readAttachments(ChatMessage message);

  // The rest runs on the pipeline's queue only.
  void processNow(const std::vector<ChatMessage>& batch, const std::vector<Reading>& readings);
  std::optional<Work> intake(ChatMessage message, const Reading& reading);
  void attachmentFailed(const ChatMessage& message, const std::string& reply,
                        const std::string& log);
  void record(const ChatMessage& message, const std::optional<std::string>& command,
              const std::string& result, std::string_view operation);
  void answer(const std::vector<Work>& works);
  EngineReply callEngine(const Work& work);
  std::vector<std::string> pagesOf(const std::string& text);
  void recordAndQueue(const Work& work, const EngineReply& reply,
                      const std::vector<std::string>& pages);
  void queueSummary(const std::vector<Work>& works, const std::vector<std::string>& lines,
                    bool lastLineKeepsMore);
  bool queuePages(const std::vector<std::string>& bodies, const std::optional<std::string>& itemID,
                  const std::string& kind);

  AppStore& store_;
  PipelineEngine& engine_;
  MessageSending& sender_;
  AudioTranscribing* transcriber_;
  ImageReading* imageReader_;
  std::string marker_;
  Clock& clock_;
  Calendar calendar_;
  LoopGuard loopGuard_;
  ReplyOutbox outbox_;
  std::optional<Date> lastAttachmentFailure_;
  std::optional<Date> lastHandled_;
  double backlogThreshold_ = kDefaultBacklogThreshold;
  // Batches on the reading queue that have not reached the pipeline's queue
  // yet; a batch that skips the reading queue waits for none.
  std::mutex routing_;
  int batchesReading_ = 0;

  // Last members, destroyed first, so queued entries never outlive the
  // state: the reading queue first, since its batches go on to the queue.
  SerialQueue queue_{"MessagePipeline"};
  SerialQueue reading_{"MessageReading"};
};

}  // namespace pavisk
