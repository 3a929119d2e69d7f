// GET /api/today through DashboardAPI::handle over a store of 1,000 items
// (the load-test host's mix), without the HTTP front: the work of one answer.
// "EveryMinute" moves the clock a minute per request; "SameInstant" asks
// again at one instant, as many pages open at once do. Each reports the
// answer's size. The plain ones make every answer afresh (the fake store
// reports a change at every reading); the "Kept" ones tell the kept page that
// the store is unchanged, as a store that is only read does, so that it is
// reused while the clock allows. BM_Items is GET /api/items over 5,000
// items: every open item and the week's events, with tags and picture keys.

#include <benchmark/benchmark.h>

#include <memory>

#include "busy_item_store.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/store/app_store.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/idle_dashboard_hooks.hpp"

namespace pavisk {
namespace {

const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

// 2026-03-10 09:00 in New York, a Tuesday morning.
Date morning() {
  return Date::fromSecondsSince1970(1773147600);
}

class TodaySetup {
 public:
  TodaySetup(int count, bool kept)
      : clock_(morning()),
        store_(AppStore::inMemory(clock_)),
        classifier_(newYork()),
        images_(newYork()) {
    items_.calendar = newYork();
    items_.clock = &clock_;
    bench::fillBusyItemStore(items_, newYork(), clock_.now(), count);
    if (kept)
      items_.fixedChangeCount = 1;
    engine_ = std::make_unique<Engine>(*store_, items_, classifier_, nullptr, nullptr, nullptr,
                                       images_, nullptr, EngineOptions{}, ConversationChannel::app,
                                       clock_, newYork());
    api_ = std::make_unique<DashboardAPI>(*store_, items_, *engine_, testing::idleDashboardHooks(),
                                          clock_, "/nonexistent/health.json", newYork());
  }

  DashboardAPI::Response today() const { return api_->handle("GET", "/api/today", {}, ""); }
  DashboardAPI::Response items() const { return api_->handle("GET", "/api/items", {}, ""); }
  testing::ManualClock& clock() { return clock_; }

 private:
  testing::ManualClock clock_;
  std::unique_ptr<AppStore> store_;
  testing::FakeItemStore items_;
  RuleClassifier classifier_;
  RuleImageInterpreter images_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<DashboardAPI> api_;
};

// GET /api/today over and over; with `everyMinute` the clock moves a minute
// before each request (ten hours of the same day), else it stands still.
void today(benchmark::State& state, bool kept, bool everyMinute) {
  TodaySetup setup(static_cast<int>(state.range(0)), kept);
  std::size_t bytes = 0;
  int minute = 0;
  for (auto _ : state) {
    if (everyMinute)
      setup.clock().set(morning().adding(60.0 * (minute++ % 600)));
    const auto response = setup.today();
    if (response.status != 200)
      state.SkipWithError("the answer is not 200");
    bytes = response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_TodayEveryMinute(benchmark::State& state) {
  today(state, false, true);
}
BENCHMARK(BM_TodayEveryMinute)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TodayKeptEveryMinute(benchmark::State& state) {
  today(state, true, true);
}
BENCHMARK(BM_TodayKeptEveryMinute)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TodaySameInstant(benchmark::State& state) {
  today(state, false, false);
}
BENCHMARK(BM_TodaySameInstant)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TodayKeptSameInstant(benchmark::State& state) {
  today(state, true, false);
}
BENCHMARK(BM_TodayKeptSameInstant)->Arg(1000)->Unit(benchmark::kMicrosecond)->ThreadRange(1, 2);

// GET /api/items: every open item and the week's events, with their tags and
// picture keys.
void BM_Items(benchmark::State& state) {
  TodaySetup setup(static_cast<int>(state.range(0)), false);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto response = setup.items();
    if (response.status != 200)
      state.SkipWithError("the answer is not 200");
    bytes = response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Items)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pavisk
