// The Messages listener: the self-chat, the pipeline and the watcher.

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "app/clock_loop.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "core/messages/loop_guard.hpp"
#include "core/messages/message_pipeline.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/store/app_store.hpp"
#include "platform/messages/child_process.hpp"

namespace pavisk {
namespace {

// The command that makes the self-chat of the first handle; `program` is
// how the user's shell runs the stand-in.
std::string initCommand(const std::string& program, const std::vector<std::string>& handles) {
  return program + " init " +
         (handles.empty() ? std::string("YOUR-HANDLE") : shellWord(handles.front()));
}

// Headless, the handle is given on the command line of the next start.
constexpr std::string_view kStartWithHandle =
    "start it again with --handle YOUR-HANDLE (your phone number or e-mail address).";

// Where the user gives the handle: the popover's Settings, else the
// command line of the next start.
std::string noHandleNote(bool settingsWindow) {
  return settingsWindow ? "Enter your phone number or e-mail address in Settings."
                        : "Stop Quenbo, then " + std::string(kStartWithHandle);
}

bool noMessagesDatabaseAt(const std::filesystem::path& path) {
  std::error_code error;
  return !std::filesystem::exists(path, error) && !error;
}

// What to do when the Messages database cannot be opened: make it when
// there is none (and, headless without a handle, start again with one),
// else see that it is one you may read. The listener tries again by itself
// when the file changes.
std::string chatDBNote(const std::filesystem::path& path, const std::string& program,
                       const std::vector<std::string>& handles, bool settingsWindow) {
  if (noMessagesDatabaseAt(path)) {
    const std::string missing =
        "There's no Messages database at " + path.string() + " yet. Run " +
        initCommand(program, handles);
    if (handles.empty() && !settingsWindow)
      return missing + ", then stop Quenbo and " + std::string(kStartWithHandle);
    return missing + "; Quenbo starts listening once it is there.";
  }
  return "Quenbo can't read " + path.string() +
         ". Check that it is a Messages database you may read (chmod u+r " +
         shellWord(path.string()) + "); Quenbo tries again when it changes.";
}

// What the Messages database and its log look like now (whether they are
// there, their file, size and change times), to tell when another program
// changed them. Reading the database changes neither.
std::string messagesDatabaseStamp(const std::filesystem::path& path) {
  std::string stamp;
  for (const std::filesystem::path& file : {path, std::filesystem::path(path.string() + "-wal")}) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
      stamp += "-;";
      continue;
    }
    stamp += std::to_string(info.st_ino) + "," + std::to_string(info.st_size) + "," +
             std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
             "," + std::to_string(info.st_ctim.tv_sec) + "." +
             std::to_string(info.st_ctim.tv_nsec) + ";";
  }
  return stamp;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0)
      text += separator;
    text += pieces[i];
  }
  return text;
}

// Makes the calling thread yield to the rest of the system: batch
// scheduling and a nice value of 10. Failures leave it as it was.
void lowerThisThreadsPriority() {
  sched_param parameters{};
  parameters.sched_priority = 0;
  (void)::sched_setscheduler(0, SCHED_BATCH, &parameters);
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

// The backfill's failure costs nothing but the pictures it would have
// recorded, which the next start tries again: it is logged and dropped.
void backfillQuietly(ChatDB& db, AppStore& store, std::stop_token stop) {
  try {
    db.backfillSourceImages(store, stop);
  } catch (const std::exception&) {
    AppLog::record("backfill source images", AppLog::listener(), std::current_exception());
  }
}

}  // namespace

void AppModel::startBackfill(std::shared_ptr<ChatDB> db) {
  if (stop_.stop_requested())
    return;
  if (env_.background) {
    std::weak_ptr<AppModel> weak = weak_from_this();
    env_.background->post([weak, db] {
      if (auto model = weak.lock())
        backfillQuietly(*db, *model->store_, model->stop_.get_token());
    });
    return;
  }
  if (backfill_.thread.joinable()) {
    // A pass still running does the same work; the new one is not needed.
    if (!backfill_.done->load())
      return;
    backfill_.thread.join();
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  backfill_.done = done;
  // The thread uses the model's store: shutdown() stops and joins it, and as
  // the model's last member it is joined before any other member goes.
  backfill_.thread = std::jthread([this, db, done](std::stop_token stop) {
    lowerThisThreadsPriority();
    backfillQuietly(*db, *store_, stop);
    done->store(true);
  });
}

void AppModel::listenerFailed(std::string_view operation) {
  AppLog::record(operation, AppLog::listener(), std::current_exception());
}

void AppModel::showChatDBCheck() {
  std::optional<std::string> note;
  if (!chatDBProblems_.empty())
    note = "chat.db changed: " + joined(chatDBProblems_, ", ");
  else if (attachmentsFailure_)
    note = "Attachments can't be read (" + *attachmentsFailure_ +
           "). Messages that have them are answered without them after a minute.";
  health.modify([&](HealthMap& h) { h[Check::chatDB] = !note; });
  healthNote.modify([&](NoteMap& n) {
    if (note)
      n[Check::chatDB] = *note;
    else
      n.erase(Check::chatDB);
  });
}

void AppModel::attachmentsChanged(std::uint64_t generation, std::optional<std::string> failure) {
  if (generation != listenerGeneration_ || !listenerRunning)
    return;
  attachmentsFailure_ = std::move(failure);
  showChatDBCheck();
}

void AppModel::waitForMessagesDatabase() {
  // Taken after the failed start, whose reads are over by now.
  retryStamp_ = messagesDatabaseStamp(env_.chatDB);
  if (!waitingSince_)
    waitingSince_ = now();
  if (listenerRetry_ || stop_.stop_requested())
    return;
  // A look at the files every 2 s, as the watcher polls; a start is tried
  // when they changed.
  std::weak_ptr<AppModel> weak = weak_from_this();
  listenerRetry_ =
      std::make_unique<ClockLoop>(*env_.clock, loop_, kListenerRetryPeriod, false, [weak] {
        auto model = weak.lock();
        if (model && !model->listenerRunning &&
            messagesDatabaseStamp(model->env_.chatDB) != model->retryStamp_) {
          model->startListener();
          // What still stands in the way, where a user without the popover
          // sees it: the log (once for each new reason).
          if (!model->listenerRunning)
            model->logWhatIsMissing({Check::chatDB, Check::selfChat});
        }
      });
}

void AppModel::startListener() {
  // 1. The previous watcher stops first.
  if (watcher_) {
    watcher_->stop();
    watcher_.reset();
  }
  listenerRunning = false;
  const std::uint64_t generation = ++listenerGeneration_;
  attachmentsFailure_.reset();
  chatDBProblems_.clear();
  // Until this start succeeds no chat is watched or answered in: a failed
  // start must not leave the previous self-chat looking current.
  bool started = false;
  struct ClearUnlessStarted {
    AppModel& model;
    bool& started;
    ~ClearUnlessStarted() {
      if (!started) {
        model.watchedChats = {};
        model.selfChatGUID = std::nullopt;
      }
    }
  } clearUnlessStarted{*this, started};

  // 2. No alert goes out while the listener is rebuilt.
  std::weak_ptr<AppModel> weak = weak_from_this();
  loop_.post([weak] {
    if (auto model = weak.lock())
      model->await(model->alerts_->setSender({}));
  });

  // 3-5. The Messages database and its schema.
  std::shared_ptr<ChatDB> db;
  std::vector<std::string> problems;
  try {
    db = std::make_shared<ChatDB>(env_.chatDB);
    health.modify([](HealthMap& h) { h[Check::chatDB] = true; });
    problems = db->schemaProblems();
  } catch (const std::exception& error) {
    // No database yet is what a first start meets, and one that cannot be
    // read (or is still being made) is waited for as well: neither is a
    // failure of the program. The note, which the log shows as what is
    // missing, says what to do; the reason of a database that is there
    // names the file and what SQLite said of it, nothing of the messages.
    if (!noMessagesDatabaseAt(env_.chatDB))
      AppLog::listener().notice(std::string("the Messages database cannot be read: ") +
                                error.what());
    health.modify([](HealthMap& h) { h[Check::chatDB] = false; });
    const std::string note =
        chatDBNote(env_.chatDB, env_.messagesCommand, handles(), env_.settingsWindow);
    healthNote.modify([&](NoteMap& n) { n[Check::chatDB] = note; });
    waitForMessagesDatabase();
    checkPermissions();
    return;
  }
  chatDBProblems_ = problems;
  showChatDBCheck();

  // 6. No handle yet.
  if (handle->empty()) {
    health.modify([](HealthMap& h) { h[Check::selfChat] = false; });
    const std::string note = noHandleNote(env_.settingsWindow);
    healthNote.modify([&](NoteMap& n) { n[Check::selfChat] = note; });
    // Only a handle helps now: the files are looked at again when they
    // change, not at every look.
    if (listenerRetry_)
      retryStamp_ = messagesDatabaseStamp(env_.chatDB);
    checkPermissions();
    return;
  }

  // 7-9. The one-to-one chats of the handles, iMessage first, then the busiest.
  const std::vector<std::string> handleList = handles();
  std::vector<ChatInfo> chats;
  try {
    chats = selfChatsFirst(db->chats(handleList));
  } catch (const std::exception&) {
    listenerFailed("find allowlisted chats");
    chats.clear();
  }
  if (chats.empty()) {
    const std::string note = "No chat with " + joined(handleList, " or ") +
                             " yet. Text yourself once from your phone, or run " +
                             initCommand(env_.messagesCommand, handleList) +
                             "; Quenbo starts listening once it is there.";
    health.modify([](HealthMap& h) { h[Check::selfChat] = false; });
    healthNote.modify([&](NoteMap& n) { n[Check::selfChat] = note; });
    waitForMessagesDatabase();
    checkPermissions();
    return;
  }

  // 10. The first chat is the self-chat.
  health.modify([](HealthMap& h) { h[Check::selfChat] = true; });
  healthNote.modify([](NoteMap& n) { n.erase(Check::selfChat); });

  // 11-13. The sender aimed at the self-chat and the pipeline.
  std::unique_ptr<MessageSending> sender = env_.makeSender(chats.front().guid);
  if (!transcriber_ && env_.makeTranscriber)
    transcriber_ = env_.makeTranscriber(stop_.get_token());
  if (!imageReader_ && env_.makeImageReader)
    imageReader_ = env_.makeImageReader(stop_.get_token());
  std::shared_ptr<MessagePipeline> pipeline;
  try {
    pipeline = std::make_shared<MessagePipeline>(
        *store_, *phoneLink_, *sender, transcriber_.get(), imageReader_.get(),
        std::string(LoopGuard::kDefaultMarker), *env_.clock, env_.calendar);
  } catch (const std::exception& error) {
    listenerFailed("start Messages watcher");
    // Without a pipeline nothing is read or answered: the check fails.
    const std::string note = error.what();
    health.modify([](HealthMap& h) { h[Check::chatDB] = false; });
    healthNote.modify([&](NoteMap& n) { n[Check::chatDB] = note; });
    checkPermissions();
    return;
  }
  if (pipeline_)
    retiredPipelines_.push_back(pipeline_);
  if (sender_)
    retiredSenders_.push_back(std::move(sender_));
  pipeline_ = pipeline;
  sender_ = std::move(sender);
  chatDB_ = db;

  // 14. Pictures of earlier picture messages, off the main loop.
  startBackfill(db);

  // 15. Where the watcher starts: the last processed row, else the newest row.
  std::optional<int64_t> processed;
  try {
    processed = store_->lastProcessedRowID();
  } catch (const std::exception&) {
    listenerFailed("read message cursor");
  }
  int64_t cursor = 0;
  if (processed) {
    cursor = *processed;
  } else {
    // What was texted while the listener waited for the database or the
    // self-chat is new; what was there before it began waiting is not.
    try {
      cursor = waitingSince_ ? db->lastMessageRowIDBefore(*waitingSince_) : db->maxMessageRowID();
    } catch (const std::exception&) {
      listenerFailed("read Messages row cursor");
    }
  }

  // 16-17. The watcher on every chosen chat, with chats that appear later.
  std::vector<int64_t> chatIDs;
  for (const ChatInfo& chat : chats)
    chatIDs.push_back(chat.rowID);
  try {
    watcher_ = std::make_unique<ChatDBWatcher>(
        db, chatIDs, cursor, [db, handleList] { return db->oneToOneChatIDs(handleList); },
        [pipeline](std::vector<ChatMessage> batch, std::function<void()> done) {
          pipeline->take(std::move(batch), std::move(done));
        },
        *env_.clock);
    MainLoop* loop = &loop_;
    watcher_->observeAttachments(
        [weak, loop, generation](const std::optional<std::string>& failure) {
          loop->post([weak, generation, failure] {
            if (auto model = weak.lock())
              model->attachmentsChanged(generation, failure);
          });
        });
    watcher_->start(2);
  } catch (const std::exception&) {
    listenerFailed("start Messages watcher");
    watcher_.reset();
    checkPermissions();
    return;
  }
  started = true;
  watchedChats = chats;
  selfChatGUID = chats.front().guid;
  listenerRunning = true;
  if (listenerRetry_) {
    AppLog::listener().notice("the listener is on now: the self-chat is in " +
                              env_.chatDB.string());
    listenerRetry_.reset();
  }
  waitingSince_.reset();

  // 18-19. Alerts go through the new pipeline; the outbox is drained once.
  loop_.post([weak, pipeline] {
    if (auto model = weak.lock()) {
      model->await(model->alerts_->setSender(
          [pipeline](const std::string& text, const std::optional<std::string>& itemID) {
            pipeline->send(text, itemID, "alert").get();
          }));
    }
  });
  loop_.post([weak] {
    if (auto model = weak.lock())
      model->drainOutbox();
  });

  // 20.
  checkPermissions();
}

}  // namespace pavisk
