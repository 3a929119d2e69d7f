// The Messages channel's reading side: one watcher check's read of a full
// window, and the time from a row committed by another connection to the
// watcher's handler (inotify; the poll is set far out of reach).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/messages/chat_db.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "platform/messages/messages_database.hpp"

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

void BM_ReadAWindowOf500(benchmark::State& state) {
  Folder folder;
  const auto path = folder.path / "chat.db";
  auto writer = MessagesDatabase::create(path);
  const auto chat = writer->ensureChat("me@example.com");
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

void BM_RowWrittenToHandler(benchmark::State& state) {
  Folder folder;
  const auto path = folder.path / "chat.db";
  auto writer = MessagesDatabase::create(path);
  const auto chat = writer->ensureChat("me@example.com");
  std::mutex mutex;
  std::condition_variable arrived;
  int64_t seen = 0;
  ChatDBWatcher watcher(std::make_shared<ChatDB>(path), {chat.rowID}, 0, nullptr,
                        [&](std::vector<ChatMessage> batch) {
                          std::lock_guard lock(mutex);
                          seen = batch.back().rowID;
                          arrived.notify_all();
                        });
  watcher.start(3600);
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
  watcher.stop();
}
BENCHMARK(BM_RowWrittenToHandler)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace pavisk
