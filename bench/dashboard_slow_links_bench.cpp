// GET /api/today through the real HTTP front while four links saved from the
// dashboard wait for pages that do not come: a local web site holds every
// page until the run ends, so the four POST /api/bookmarks stay in flight for
// all of it. The home page must not wait with them. Each iteration is one
// request on a new connection (libcurl, loopback); the counters give the
// median and the 99th percentile of its latency in milliseconds.
//
//   build/release/bench/dashboard_slow_links_bench
//
// (A Release build gives the real figures: cmake -S . -B build/release -G Ninja
// -DCMAKE_BUILD_TYPE=Release, then build the target dashboard_slow_links_bench.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "busy_item_store.hpp"
#include "core/bookmarks/link_metadata_fetcher.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/server/local_server.hpp"
#include "core/store/app_store.hpp"
#include "fakes/fake_item_store.hpp"
#include "platform/linkfetch/curl_page_fetcher.hpp"
#include "support/clock.hpp"
#include "support/http_client.hpp"
#include "support/idle_dashboard_hooks.hpp"
#include "support/local_http_server.hpp"

namespace pavisk {
namespace {

constexpr int kSlowLinks = 4;
constexpr int kItems = 200;

class SlowLinksSetup {
 public:
  SlowLinksSetup()
      : calendar_(Calendar::current()),
        store_(AppStore::inMemory(SystemClock::shared())),
        classifier_(calendar_),
        images_(calendar_),
        // The fetcher would give up after ten minutes: only the end of the
        // run lets the pages go.
        links_(std::make_shared<CurlPageFetcher>(), 600) {
    items_.calendar = calendar_;
    items_.clock = &SystemClock::shared();
    bench::fillBusyItemStore(items_, calendar_, SystemClock::shared().now(), kItems);
    engine_ = std::make_unique<Engine>(*store_, items_, classifier_, &links_, nullptr, nullptr,
                                       images_, nullptr, EngineOptions{}, ConversationChannel::app,
                                       SystemClock::shared(), calendar_);
    api_ = std::make_unique<DashboardAPI>(*store_, items_, *engine_, testing::idleDashboardHooks(),
                                          SystemClock::shared(), "/nonexistent/health.json",
                                          calendar_);
    server_ = std::make_unique<LocalServer>(*api_, std::nullopt, LocalServer::makeToken());
    port_ = server_->start(0);
    auth_ = "Authorization: Bearer " + server_->token();
    for (int i = 0; i < kSlowLinks; ++i) {
      const std::string path = "/slow/" + std::to_string(i);
      site_.heldPage(path, "<title>Slow " + std::to_string(i) + "</title>");
      const std::string body = R"({"url":")" + site_.url(path) + R"(","title":"","tags":[]})";
      saves_.push_back(std::async(std::launch::async, [this, body] {
        return testing::httpRequest(port_, {"POST", "/api/bookmarks", {auth_}, body}).status;
      }));
    }
    ready_ = site_.awaitRequests(kSlowLinks);
  }
  ~SlowLinksSetup() {
    site_.release();
    for (auto& save : saves_)
      save.wait();
    server_.reset();
  }

  // Whether every slow page had been asked for before the measuring began.
  bool ready() const { return ready_; }
  // True when every link is still waiting for its page.
  bool linksWaiting() const {
    return std::all_of(saves_.begin(), saves_.end(), [](const std::future<long>& save) {
      return save.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    });
  }
  testing::HttpResult today() const {
    return testing::httpRequest(port_, {"GET", "/api/today", {auth_}, ""});
  }

 private:
  Calendar calendar_;
  std::unique_ptr<AppStore> store_;
  testing::FakeItemStore items_;
  RuleClassifier classifier_;
  RuleImageInterpreter images_;
  LinkMetadataFetcher links_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<DashboardAPI> api_;
  testing::LocalHttpServer site_;
  std::unique_ptr<LocalServer> server_;
  std::uint16_t port_ = 0;
  std::string auth_;
  std::vector<std::future<long>> saves_;
  bool ready_ = false;
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

void BM_TodayWhileFourLinksWaitForTheirPages(benchmark::State& state) {
  SlowLinksSetup setup;
  if (!setup.ready()) {
    state.SkipWithError("the slow pages were never asked for");
    return;
  }
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const testing::HttpResult answer = setup.today();
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (answer.status != 200) {
      state.SkipWithError(("GET /api/today failed: " + answer.error).c_str());
      break;
    }
  }
  if (!setup.linksWaiting())
    state.SkipWithError("a link stopped waiting before the end");
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p99_ms"] = percentile(milliseconds, 0.99);
  state.counters["links_waiting"] = kSlowLinks;
}
BENCHMARK(BM_TodayWhileFourLinksWaitForTheirPages)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pavisk
