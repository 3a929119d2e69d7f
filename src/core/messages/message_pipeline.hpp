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
// Concurrency: the pipeline is an actor with a queue ("MessagePipeline") and
// a few reading threads ("MessageReading"). The slow reads of a batch (the
// wait for an attachment file, transcription, picture reading) run on the
// reading threads, every attachment of the batch side by side, each waiting
// for its own file only, off the pipeline's queue. As soon as a message and
// every message before it (of its batch and of the batches that came
// before) are read, they go to the pipeline's queue with what was read, for
// the intake, the engine calls and the replies: a message is answered when
// it is read, and no message before one that is still read. A batch with
// nothing to read goes to the pipeline's queue at once when no batch is
// being read, else behind them. Whichever thread hands messages to an idle
// pipeline's queue (the caller of process(), or a reading thread) handles
// them itself, in the queue's turn (SerialQueue::tryTurn()): no thread is
// woken on a reply's way (the engine's queue is reached the same way,
// SerialQueue::call()). Reading threads wait for the pipeline's queue,
// never the other way round. So send(), drainOutbox(), outboxStatus(),
// status() and setBacklogThreshold() run while a voice note is transcribed
// or a picture file is awaited: only the state changes and the short steps
// (database, engine, a send) wait their turn. The engine is reached through
// PipelineEngine (as entries of the engine's queue). Nothing the pipeline
// does throws to its callers: failures are logged on the pipeline log
// ("<operation> failed: <error>") and shown through the outbox status.
//
// A late batch (its first work older than the backlog threshold when it is
// reached) keeps its works until its last message is read, and is then
// answered with one summary when it has two works or more.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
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
#include "support/worker_pool.hpp"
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
    // A tapback's: the change the reacted-to reply confirms, when it names one.
    std::optional<std::int64_t> change;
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
  // Ends the attachment reads still running (a wait for a file ends at once;
  // their messages are left unhandled, and so is every message after them),
  // runs the entries already queued, then returns. A batch left unhandled
  // this way is never finished: its future is broken, its callback not run.
  ~MessagePipeline();
  MessagePipeline(const MessagePipeline&) = delete;
  MessagePipeline& operator=(const MessagePipeline&) = delete;

  // What the destructor does first, for an owner that ends first what the
  // reads wait on: the reads still running end (a wait for a file ends at
  // once) and their messages, and every message after them, are left for
  // the next start; what a read still finds is dropped. For good: the
  // attachments of later batches are not read either, and their messages
  // wait the same way. Any thread.
  void stopReads();

  // ---- Actor entries ----

  // Handles one batch, in the order given: reads its attachments on the
  // reading threads, and handles each message on the pipeline's queue once
  // it and the messages before it are read. A batch with nothing to read
  // that finds the pipeline idle is handled on the calling thread before
  // this returns. The future is ready when the whole batch is handled.
  std::future<void> process(std::vector<ChatMessage> batch);
  // The same, calling `done` (on the calling thread before this returns, or
  // on one of the pipeline's threads) when the batch is handled; a failure
  // is logged ("handle new messages") first.
  void process(std::vector<ChatMessage> batch, std::function<void()> done);
  // The same for the watcher: `taken` is called (on the calling thread)
  // once the batch is handed over, which is before it is handled when
  // attachments are read, so that the next batch's attachments are read
  // beside this one's, each waiting for its own file only. A failure is
  // logged ("handle new messages").
  void take(std::vector<ChatMessage> batch, std::function<void()> taken);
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
  // How many attachments the reading threads read at once (those of every
  // batch on its way). Most of them wait for a file to arrive; the readers
  // themselves keep their heavy work to a few at a time.
  static constexpr std::size_t kAttachmentsReadAtOnce = 16;

  // What was read of one message's attachments, on the reading threads.
  struct Reading {
    std::optional<std::string> transcript;          // a voice note's words
    std::optional<std::string> transcriptionError;  // or why there are none
    std::vector<SeenImage> images;                  // the pictures read, in order
    std::vector<std::string> imagePaths;            // their paths
    std::vector<std::string> imageFingerprints;     // what the loop guard compares
    std::optional<std::string> imageError;          // the last picture's failure
  };
  // One message's attachment reads while they run.
  struct PendingReads {
    int running = 0;
    std::vector<std::optional<SeenImage>> pictures;    // by attachment
    std::vector<std::string> fingerprints;             // by attachment, of those read
    std::vector<std::optional<std::string>> failures;  // by attachment
  };
  // How a batch is answered, on the pipeline's queue: `now` is taken when
  // its first work is; a late batch keeps its works until its end.
  struct Answers {
    std::optional<Date> now;
    bool late = false;
    std::vector<Work> kept;
  };
  // One batch on its way.
  struct Batch {
    std::vector<ChatMessage> messages;
    std::vector<Reading> readings;    // written under routing_ until handed on
    std::vector<PendingReads> reads;  // under routing_
    std::size_t handedOn = 0;         // under routing_: messages given to the queue
    std::function<void(std::exception_ptr)> finished;
    Answers answers;             // on the pipeline's queue
    std::exception_ptr failure;  // the first, on the pipeline's queue
  };
  // Messages [from, to) of a batch, read, for the pipeline's queue.
  struct Chunk {
    std::shared_ptr<Batch> batch;
    std::size_t from = 0;
    std::size_t to = 0;
  };
  // One attachment to read: a message's voice note, or one of its pictures.
  struct AttachmentRead {
    std::size_t message = 0;
    std::optional<std::size_t> picture;
  };

  // Hands the batch on as process() says; `finished` gets its failure, if any.
  void route(std::vector<ChatMessage> batch, std::function<void(std::exception_ptr)> finished);
  bool needsReading(const ChatMessage& message) const;
  // The attachments of the batch to read (counted in its `reads`).
  std::vector<AttachmentRead> attachmentReads(Batch& batch);
  void readAttachment(const std::shared_ptr<Batch>& batch, AttachmentRead read);
  std::vector<Chunk> readyChunks();
  std::optional<SerialQueue::Turn> handOn(const std::vector<Chunk>& ready);
  void handleInTurn(SerialQueue::Turn turn, const std::vector<Chunk>& ready);

  // The rest runs on the pipeline's queue only.
  bool handle(const Chunk& chunk);
  std::optional<Work> intake(ChatMessage message, const Reading& reading);
  // Records the message as `log` and tells the user `reply`.
  void attachmentFailed(const ChatMessage& message, const std::string& reply,
                        const std::string& log);
  // Sends `reply`, unless a failure within the repeat window was told.
  void tellAttachmentFailure(const ChatMessage& message, const std::string& reply);
  void record(const ChatMessage& message, const std::optional<std::string>& command,
              const std::string& result, std::string_view operation);
  // Answers the works of a chunk of the batch (`last`: its last chunk).
  void answer(std::vector<Work> works, Answers& batch, bool last);
  // One work's reply: queued, or (`summaryLines`) kept for the summary.
  void answerWork(const Work& work, Date now, std::vector<std::string>* summaryLines);
  EngineReply callEngine(const Work& work);
  std::vector<std::string> pagesOf(const std::string& text);
  void recordAndQueue(const Work& work, const EngineReply& reply,
                      const std::vector<std::string>& pages);
  void queueSummary(const std::vector<Work>& works, const std::vector<std::string>& lines,
                    bool lastLineKeepsMore);
  bool queuePages(const std::vector<std::string>& bodies, const std::optional<std::string>& itemID,
                  const std::string& kind, std::optional<int64_t> change = std::nullopt);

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
  // The batches whose messages have not all reached the pipeline's queue,
  // in order; a batch that skips the reading threads waits for none.
  std::mutex routing_;
  std::deque<std::shared_ptr<Batch>> inFlight_;
  // Requested by stopReads() and the destructor: the reads' waits for
  // their files end.
  std::stop_source stopReads_;

  // Last members, destroyed first, so queued entries never outlive the
  // state: the reading threads first, since what they read goes on to the
  // queue.
  SerialQueue queue_{"MessagePipeline"};
  WorkerPool readers_{"MessageReading", kAttachmentsReadAtOnce};
};

}  // namespace pavisk
