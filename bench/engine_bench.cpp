// One text through Engine::handle, in to reply out, on the real stores: a
// capture the rules classify (the calendar file written, the item index, its
// tags and the undo row in the database file) and the "today" command (the
// calendar folder read, the list context written). The data folder is on
// tmpfs (/dev/shm) and on disk (the temporary folder); each run reports the
// median and the 95th percentile of single messages as counters.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

// A data folder of its own under `parent`: the calendar folder and the app
// database, removed at the end.
class EngineSetup {
 public:
  explicit EngineSetup(const fs::path& parent) {
    static std::atomic<int> counter{0};
    folder_ = parent / ("quenbo-engine-bench-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter++));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    VdirCalendarStoreOptions options;
    options.root = folder_ / "calendars";
    options.timeZone = "America/New_York";
    options.reminderAccess = AuthorizationStatus::fullAccess;
    options.eventAccess = AuthorizationStatus::fullAccess;
    vdir_ = std::make_shared<VdirCalendarStore>(options);
    items_ = std::make_unique<EventKitStore>(vdir_, SourceConfig{}, newYork());
    items_->ensureLists();
    store_ = AppStore::init(folder_ / "pavisk.sqlite");
    engine_ = std::make_unique<Engine>(
        *store_, *items_, classifier_, nullptr, nullptr, nullptr, images_, nullptr, EngineOptions{},
        ConversationChannel::phone, SystemClock::shared(), newYork());
  }
  ~EngineSetup() {
    engine_.reset();
    store_.reset();
    items_.reset();
    vdir_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  EngineSetup(const EngineSetup&) = delete;
  EngineSetup& operator=(const EngineSetup&) = delete;

  Engine& engine() { return *engine_; }

 private:
  fs::path folder_;
  std::shared_ptr<VdirCalendarStore> vdir_;
  std::unique_ptr<EventKitStore> items_;
  std::unique_ptr<AppStore> store_;
  RuleClassifier classifier_{newYork()};
  RuleImageInterpreter images_{newYork()};
  std::unique_ptr<Engine> engine_;
};

fs::path dataParent(bool tmpfs) {
  return tmpfs ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// Runs `text(i)` through handle once per iteration and reports the median and
// the 95th percentile in milliseconds.
template <typename Text>
void measure(benchmark::State& state, Engine& engine, Text text) {
  std::vector<double> milliseconds;
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::string message = text(i);
    const auto start = std::chrono::steady_clock::now();
    EngineReply reply =
        engine.handle(message, "bench-" + std::to_string(i), std::nullopt, /*paged=*/true);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reply);
    if (reply.text.rfind("\u26A0\uFE0F", 0) == 0) {
      state.SkipWithError(reply.text.c_str());
      break;
    }
    milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    ++i;
  }
  if (milliseconds.empty())
    return;
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["p95_ms"] = milliseconds[milliseconds.size() * 95 / 100];
}

// A reminder with a time and a tag, classified by the rules and written to
// the calendar folder.
void BM_HandleCapture(benchmark::State& state) {
  EngineSetup setup(dataParent(state.range(0) == 1));
  measure(state, setup.engine(), [](std::int64_t i) {
    return "call the garage about the tyres tomorrow at 3pm #car " + std::to_string(i);
  });
}
BENCHMARK(BM_HandleCapture)
    ->ArgName("tmpfs")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

// "today" over a day with 20 open reminders and 5 events.
void BM_HandleToday(benchmark::State& state) {
  EngineSetup setup(dataParent(state.range(0) == 1));
  for (int i = 0; i < 20; ++i)
    setup.engine().handle("r pay bill " + std::to_string(i) + " today 11pm", std::nullopt,
                          std::nullopt, false);
  for (int i = 0; i < 5; ++i)
    setup.engine().handle("e meeting " + std::to_string(i) + " today 10pm", std::nullopt,
                          std::nullopt, false);
  measure(state, setup.engine(), [](std::int64_t) { return std::string("today"); });
}
BENCHMARK(BM_HandleToday)
    ->ArgName("tmpfs")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

}  // namespace
}  // namespace pavisk
