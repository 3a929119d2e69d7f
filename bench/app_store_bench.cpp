// The app database's hot operations at realistic sizes, on a file in the
// temporary folder (write-ahead log, synchronous=FULL: every transaction is
// flushed to disk, as in the program).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"

namespace pavisk {
namespace {

class BenchFolder {
 public:
  BenchFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pavisk-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path database() const { return path_ / "pavisk.sqlite"; }

 private:
  std::filesystem::path path_;
};

const Date kStart = Date::fromSecondsSince1970(1740837909.25);

PavItem makeItem(int i) {
  PavItem item;
  item.id = "item-" + std::to_string(i);
  item.externalID = "ext-" + std::to_string(i);
  item.kind = i % 5 == 0 ? ItemKind::event : ItemKind::reminder;
  item.title = "Item number " + std::to_string(i);
  item.listName = "Inbox";
  if (item.kind == ItemKind::event) {
    item.start = kStart.adding(i * 3600.0);
    item.end = kStart.adding(i * 3600.0 + 1800);
  } else {
    item.due = kStart.adding(i * 600.0);
  }
  item.lastModified = kStart.adding(-i);
  return item;
}

// The Messages pipeline recording a backlog: one transaction per message.
void BM_RecordProcessedMessages(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    BenchFolder folder;
    auto store = AppStore::init(folder.database());
    state.ResumeTiming();
    for (int i = 1; i <= count; ++i) {
      store->recordProcessed(i, "guid-" + std::to_string(i), kStart.adding(i),
                             "buy milk " + std::to_string(i), "✅ Saved",
                             "item-" + std::to_string(i), i % 3 == 0);
    }
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordProcessedMessages)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The change tracker's phase one over an index that already holds the items.
void BM_UpsertIndex(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchFolder folder;
  auto store = AppStore::init(folder.database());
  std::vector<PavItem> items;
  for (int i = 0; i < count; ++i)
    items.push_back(makeItem(i));
  for (const auto& item : items)
    store->upsertIndex(item, IndexRow::State::open, kStart);
  for (auto _ : state) {
    for (const auto& item : items) {
      store->upsertIndex(item, IndexRow::State::open, kStart.adding(60));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpsertIndex)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The change tracker's phase two read: every open row of a 2,000-item index.
void BM_IndexRowsOpen(benchmark::State& state) {
  BenchFolder folder;
  auto store = AppStore::init(folder.database());
  for (int i = 0; i < state.range(0); ++i) {
    store->upsertIndex(makeItem(i), IndexRow::State::open, kStart);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->indexRows({IndexRow::State::open}));
  }
}
BENCHMARK(BM_IndexRowsOpen)->Arg(2000)->Unit(benchmark::kMillisecond);

// A numbered list replacing the channel's last one of the same length, as a
// long list command over full calendars does (and a short one).
void BM_SetListContext(benchmark::State& state) {
  BenchFolder folder;
  auto store = AppStore::init(folder.database());
  std::vector<ListEntry> rows;
  for (int i = 1; i <= state.range(0); ++i) {
    rows.push_back(ListEntry{i, "bench-Reminder-" + std::to_string(i), i % 4 ? "reminder" : "todo",
                             i % 5 ? std::optional<Date>(kStart.adding(-i)) : std::nullopt,
                             std::nullopt});
  }
  store->setListContext(rows, kStart, ConversationChannel::phone);
  for (auto _ : state)
    store->setListContext(rows, kStart, ConversationChannel::phone);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetListContext)->Arg(20)->Arg(1500)->Unit(benchmark::kMillisecond);

// The activity page over a table of 10,000 handled messages.
void BM_RecentActivity(benchmark::State& state) {
  BenchFolder folder;
  auto store = AppStore::init(folder.database());
  store->database().write([&](Connection& db) {
    for (int i = 1; i <= 10000; ++i) {
      db.execute(
          "INSERT INTO processed_messages (rowid, guid, received_at, command, result, item_id, "
          "captured) VALUES (?, ?, ?, ?, ?, ?, ?)",
          {i, "guid-" + std::to_string(i), kStart.adding(i), "text", i % 4 == 0 ? "own" : "saved",
           nullptr, i % 2});
    }
  });
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->recentActivity(static_cast<int>(state.range(0))));
  }
}
BENCHMARK(BM_RecentActivity)->Arg(8)->Arg(200);

}  // namespace
}  // namespace pavisk
