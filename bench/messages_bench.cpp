// The Messages channel: one watcher check's read of a full window; the time
// from a row committed by another connection to the watcher's handler
// (inotify; the poll is set far out of reach); the whole round from a
// message row written to its reply row written, through the watcher, the
// pipeline, the engine over a calendar folder and the sender running the
// Messages stand-in; and a backlog of 1,000 messages handled at start. And
// the reply's last leg: one send through the sender's kept helper
// ("quenbo-messages serve", chat.db kept open) to its row committed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/messages/chat_db.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/messages/message_sender.hpp"
#include "platform/messages/messages_database.hpp"
#include "support/folder_engine.hpp"
#include "support/messages_channel.hpp"

namespace pavisk {
namespace {

struct Folder {
  Folder() {
    path = std::filesystem::temp_directory_path() /
           ("pavisk-messages-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
  static inline int count = 0;
};

NewMessage text(int i) {
  NewMessage message;
  message.text = "message number " + std::to_string(i) + " buy milk tomorrow at 5pm";
  message.dateNanos = 700'000'000'000'000'000 + int64_t{i} * 1'000'000'000;
  return message;
}

// A fresh chat.db with the self-chat, and its writer.
struct SelfChatDB {
  Folder folder;
  std::filesystem::path path = folder.path / "chat.db";
  std::unique_ptr<MessagesDatabase> writer = MessagesDatabase::create(path);
  MessagesChat chat = writer->ensureChat("me@example.com");
};

void BM_ReadAWindowOf500(benchmark::State& state) {
  SelfChatDB self;
  const auto& path = self.path;
  auto& writer = self.writer;
  const auto& chat = self.chat;
  for (int i = 0; i < 600; ++i)
    writer->append(chat, text(i));
  ChatDB db(path);
  for (auto _ : state) {
    auto rows = db.messages({chat.rowID}, 50, ChatDBWatcher::kBatchLimit);
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * ChatDBWatcher::kBatchLimit);
}
BENCHMARK(BM_ReadAWindowOf500)->Unit(benchmark::kMillisecond);

// The CPU time the watcher's own thread ("ChatDBWatcher") has used, in
// seconds, from the scheduler's count; 0 when there is no such thread.
double watcherThreadSeconds() {
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "ChatDBWatcher")
      continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double nanos = 0;
    schedstat >> nanos;
    return nanos / 1e9;
  }
  return 0;
}

// As the program asks for its chats: the one-to-one chats of the user's
// handles, read from the chat table (Arg 1), or no provider (Arg 0).
ChatDBWatcher::ChatIDProvider handleChats(const std::shared_ptr<ChatDB>& db, bool provider) {
  if (!provider)
    return nullptr;
  return [db] { return db->oneToOneChatIDs({"me@example.com"}); };
}

// What each kind of check costs on its own, over a chat.db of 400 rows in
// one chat and 50 other chats: the change stamp (all a check costs that
// finds nothing committed), the chats asked for as the program does, and
// the look at the window of a check that reads but finds nothing new (the
// 200 rows below the cursor, handed on before, only counted; and with the
// newest row new).
struct QuietChatDB {
  explicit QuietChatDB(int otherChats = 50) {
    auto writer = MessagesDatabase::create(path);
    const MessagesChat self = writer->ensureChat("me@example.com");
    chat = self.rowID;
    for (int i = 0; i < otherChats; ++i)
      writer->ensureChat("+1555000" + std::to_string(1000 + i));
    for (int i = 0; i < 400; ++i)
      writer->append(self, text(i));
  }
  Folder folder;
  std::filesystem::path path = folder.path / "chat.db";
  int64_t chat = 0;
};

void BM_CheckChangeStamp(benchmark::State& state) {
  QuietChatDB quiet;
  ChatDB db(quiet.path);
  for (auto _ : state)
    benchmark::DoNotOptimize(db.changeStamp());
}
BENCHMARK(BM_CheckChangeStamp)->Unit(benchmark::kMicrosecond);

void BM_CheckChatProvider(benchmark::State& state) {
  QuietChatDB quiet;
  ChatDB db(quiet.path);
  for (auto _ : state)
    benchmark::DoNotOptimize(db.oneToOneChatIDs({"me@example.com"}));
}
BENCHMARK(BM_CheckChatProvider)->Unit(benchmark::kMicrosecond);

void BM_CheckWindowHandedOnBefore(benchmark::State& state) {
  QuietChatDB quiet;
  ChatDB db(quiet.path);
  // Arg: how many of the newest rows are new (not handed on before).
  const int64_t last = db.maxMessageRowID() - state.range(0);
  std::set<int64_t> seen;
  for (int64_t id = last - ChatDBWatcher::kLookback + 1; id <= last; ++id)
    seen.insert(id);
  const std::vector<int64_t> chats = db.oneToOneChatIDs({"me@example.com"});
  for (auto _ : state) {
    auto window =
        db.messageWindow(chats, last - ChatDBWatcher::kLookback, ChatDBWatcher::kBatchLimit,
                         [&](int64_t rowID) { return seen.contains(rowID); });
    benchmark::DoNotOptimize(window);
  }
}
BENCHMARK(BM_CheckWindowHandedOnBefore)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RowWrittenToHandler(benchmark::State& state) {
  SelfChatDB self;
  const auto& path = self.path;
  auto& writer = self.writer;
  const auto& chat = self.chat;
  std::mutex mutex;
  std::condition_variable arrived;
  int64_t seen = 0;
  auto db = std::make_shared<ChatDB>(path);
  ChatDBWatcher watcher(db, {chat.rowID}, 0, handleChats(db, state.range(0) != 0),
                        [&](std::vector<ChatMessage> batch) {
                          std::lock_guard lock(mutex);
                          seen = batch.back().rowID;
                          arrived.notify_all();
                        });
  watcher.start(3600);
  const int checksBefore = watcher.checksRun();
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t row = writer->append(chat, text(i++)).rowID;
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return seen >= row; })) {
      state.SkipWithError("the row was not noticed within 10 s");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The checks the file events and the settling steps started, per row.
  state.counters["checks_per_row"] =
      static_cast<double>(watcher.checksRun() - checksBefore) / static_cast<double>(std::max(i, 1));
  watcher.stop();
}
BENCHMARK(BM_RowWrittenToHandler)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The watcher's work for one message of the user's and the program's reply
// to it, as in the program: the chats asked for at each check as the program
// does, a handler on the watcher's thread that hands the reply to the
// sender's kept helper ("quenbo-messages serve", another process) and waits
// for it, the reply's row then handed on in its turn. Each round waits until
// the watcher has settled (no settling check is due) before the next
// message; the poll is out of reach. Counters per message: the checks, the
// checks that read messages, and the CPU time of the watcher's thread
// (without the reply's own writing, which the helper does).
void BM_MessageAndReplyChecks(benchmark::State& state) {
  SelfChatDB self;
  const auto& path = self.path;
  auto& writer = self.writer;
  const auto& chat = self.chat;
  MessageSender::Options options;
  options.program = QUENBO_MESSAGES_PROGRAM;
  options.database = path;
  MessageSender sender(MessageSender::Target::chat(chat.guid), options);
  sender.send("the helper starts");
  std::mutex mutex;
  std::condition_variable arrived;
  int64_t lastReply = 0;
  auto db = std::make_shared<ChatDB>(path);
  ChatDBWatcher watcher(
      db, {chat.rowID}, db->maxMessageRowID(), handleChats(db, true),
      [&](std::vector<ChatMessage> batch, std::function<void()> done) {
        for (const ChatMessage& message : batch) {
          if (message.text && message.text->starts_with("reply ")) {
            std::lock_guard lock(mutex);
            lastReply = message.rowID;
            arrived.notify_all();
          } else {
            sender.send("reply to " + message.guid);
          }
        }
        done();
      });
  watcher.start(3600);
  // Past the first checks after the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int checksBefore = watcher.checksRun() + watcher.checksCoalesced();
  const int readsBefore = watcher.checksRead();
  const double cpuBefore = watcherThreadSeconds();
  int i = 0;
  for (auto _ : state) {
    const int64_t row = writer->append(chat, text(i++)).rowID;
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return lastReply > row; })) {
      state.SkipWithError("the reply was not handed on within 10 s");
      break;
    }
    lock.unlock();
    // The last settling check comes 0.2 s after the last file events.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const double rounds = std::max(i, 1);
  state.counters["checks_per_msg"] =
      (watcher.checksRun() + watcher.checksCoalesced() - checksBefore) / rounds;
  state.counters["reads_per_msg"] = (watcher.checksRead() - readsBefore) / rounds;
  state.counters["watcher_cpu_ms_per_msg"] = (watcherThreadSeconds() - cpuBefore) * 1000 / rounds;
  watcher.stop();
}
BENCHMARK(BM_MessageAndReplyChecks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The watcher on a quiet database with the poll every 10 ms: the CPU time of
// its thread per poll (each poll asks for the chats as the program does and
// looks at the window of the last 200 rows, all handed on before).
void BM_QuietPoll(benchmark::State& state) {
  QuietChatDB quiet(0);
  auto db = std::make_shared<ChatDB>(quiet.path);
  ChatDBWatcher watcher(db, {quiet.chat}, db->maxMessageRowID(), handleChats(db, true),
                        [](std::vector<ChatMessage>) {});
  watcher.start(0.01);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int checksBefore = watcher.checksRun();
  const int readsBefore = watcher.checksRead();
  const double cpuBefore = watcherThreadSeconds();
  for (auto _ : state)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double checks = std::max(watcher.checksRun() - checksBefore, 1);
  state.counters["checks"] = checks;
  state.counters["reads_per_check"] = (watcher.checksRead() - readsBefore) / checks;
  state.counters["watcher_cpu_us_per_check"] = (watcherThreadSeconds() - cpuBefore) * 1e6 / checks;
  watcher.stop();
}
BENCHMARK(BM_QuietPoll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// File events that bring no commit (the log opened for writing and closed):
// the checks of one series of settling steps and the CPU time of the
// watcher's thread for them, per series.
void BM_SettlingWithoutACommit(benchmark::State& state) {
  QuietChatDB quiet;
  auto db = std::make_shared<ChatDB>(quiet.path);
  ChatDBWatcher watcher(db, {quiet.chat}, db->maxMessageRowID(), handleChats(db, true),
                        [](std::vector<ChatMessage>) {});
  watcher.start(3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string log = quiet.path.string() + "-wal";
  const int checksBefore = watcher.checksRun();
  const int readsBefore = watcher.checksRead();
  const double cpuBefore = watcherThreadSeconds();
  int series = 0;
  for (auto _ : state) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
      ::close(fd);
    ++series;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const double rounds = std::max(series, 1);
  state.counters["checks_per_series"] = (watcher.checksRun() - checksBefore) / rounds;
  state.counters["reads_per_series"] = (watcher.checksRead() - readsBefore) / rounds;
  state.counters["watcher_cpu_us_per_series"] =
      (watcherThreadSeconds() - cpuBefore) * 1e6 / rounds;
  watcher.stop();
}
BENCHMARK(BM_SettlingWithoutACommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The program's channel over a fresh data folder, as in the end-to-end
// tests: chat.db with a self-chat, capture replies on.
struct Channel {
  Channel() : writer(MessagesDatabase::create(data.chatDB())) {
    chat = writer->ensureChat("me@example.com");
    engine.store().setSetting("capture_replies", "on");
  }
  void start() {
    intake = std::make_unique<testing::ChannelIntake>(
        data, engine.store(), engine.link(), QUENBO_MESSAGES_PROGRAM,
        std::vector<std::string>{"me@example.com"}, clock, calendar, 3600);
  }
  // The newest row of the chat when it is one of the program's replies.
  int64_t newestReply() {
    const auto rows = ChatDB(data.chatDB()).recentMessages({chat.rowID}, 1);
    return !rows.empty() && rows[0].text && rows[0].text->starts_with("\xF0\x9F\x93\x93")
               ? rows[0].rowID
               : 0;
  }

  Folder folder;
  testing::DataFolder data{folder.path};
  Calendar calendar = *Calendar::inZone("America/New_York");
  testing::ManualClock clock{SystemClock::shared().now()};
  std::unique_ptr<MessagesDatabase> writer;
  MessagesChat chat;
  testing::FolderEngine engine{data, clock, calendar};
  std::unique_ptr<testing::ChannelIntake> intake;
};

NewMessage capture(int i, Date at) {
  NewMessage message;
  message.text = "buy item " + std::to_string(i) + " tomorrow";
  message.dateNanos = AppleDate::toNanos(at);
  return message;
}

// Reports the median and the 90th percentile of the rounds as counters
// ("p50_ms", "p90_ms"), beside the mean that the benchmark itself gives.
void BM_MessageToReplyRow(benchmark::State& state) {
  Channel channel;
  channel.start();
  std::vector<double> rounds;
  int i = 0;
  for (auto _ : state) {
    // A minute apart on the pipeline's clock, so the rate limiter never trips.
    channel.clock.advance(61);
    const auto start = std::chrono::steady_clock::now();
    const int64_t row =
        channel.writer->append(channel.chat, capture(i++, SystemClock::shared().now())).rowID;
    const bool replied =
        testing::eventually([&] { return channel.newestReply() > row; }, std::chrono::seconds(30));
    const auto end = std::chrono::steady_clock::now();
    if (!replied) {
      state.SkipWithError("no reply within 30 s");
      break;
    }
    rounds.push_back(std::chrono::duration<double>(end - start).count());
    state.SetIterationTime(rounds.back());
  }
  if (rounds.empty())
    return;
  std::sort(rounds.begin(), rounds.end());
  state.counters["p50_ms"] = rounds[rounds.size() / 2] * 1000;
  state.counters["p90_ms"] = rounds[rounds.size() * 9 / 10] * 1000;
}
BENCHMARK(BM_MessageToReplyRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One reply handed to the sender and written by its helper, which keeps
// chat.db open between calls: the call, the helper's insert and commit, its
// answer. The first send (which starts the helper) is not timed.
void BM_SenderSendThroughKeptHelper(benchmark::State& state) {
  Folder folder;
  const auto path = folder.path / "chat.db";
  MessagesDatabase::create(path)->ensureChat("me@example.com");
  MessageSender::Options options;
  options.program = QUENBO_MESSAGES_PROGRAM;
  options.database = path;
  MessageSender sender(MessageSender::Target::chat("iMessage;-;me@example.com"), options);
  sender.send("the helper starts");
  int i = 0;
  for (auto _ : state)
    sender.send("📓 Quenbo:\n\n✅ Reminder " + std::to_string(i++) + ": buy milk tomorrow.");
  if (sender.helperStarts() != 1)
    state.SkipWithError("the helper was started again");
}
BENCHMARK(BM_SenderSendThroughKeptHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_BacklogOf1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto channel = std::make_unique<Channel>();
    // One message handled before the program stopped, then 1,000 written
    // while it was not running, the oldest ten minutes ago.
    const Date start = SystemClock::shared().now().adding(-600);
    const int64_t first = channel->writer->append(channel->chat, capture(0, start)).rowID;
    channel->engine.store().recordProcessed(first, "FIRST", start, std::nullopt, "own",
                                            std::nullopt, false);
    int64_t last = 0;
    for (int i = 1; i <= 1000; ++i)
      last = channel->writer->append(channel->chat, capture(i, start.adding(i * 0.5))).rowID;
    state.ResumeTiming();
    channel->start();
    const bool done =
        testing::eventually([&] { return channel->engine.store().lastProcessedRowID() >= last; },
                            std::chrono::seconds(600));
    state.PauseTiming();
    if (!done)
      state.SkipWithError("the backlog was not handled within 600 s");
    channel.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BacklogOf1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
}  // namespace pavisk
