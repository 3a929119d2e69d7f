// The dashboard server over a store of many items, for load tests with an
// HTTP load generator (scripts/bench-server): starts the server on a free
// loopback port, prints "<port> <token>" on one line and serves until its
// standard input closes.
//
//   dashboard_server_host [items] [network threads] [worker threads]

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "busy_item_store.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/server/local_server.hpp"
#include "core/store/app_store.hpp"
#include "support/clock.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/fake_link_metadata_fetching.hpp"
#include "fakes/fake_link_summarizing.hpp"
#include "support/idle_dashboard_hooks.hpp"

int main(int argc, char** argv) {
  using namespace pavisk;
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  LocalServer::Options options;
  if (argc > 2)
    options.networkThreads = std::atoi(argv[2]);
  if (argc > 3)
    options.workerThreads = std::atoi(argv[3]);

  Clock& clock = SystemClock::shared();
  const Calendar calendar = Calendar::current();
  auto store = AppStore::inMemory(clock);
  testing::FakeItemStore items;
  items.calendar = calendar;
  items.clock = &clock;
  bench::fillBusyItemStore(items, calendar, clock.now(), count);
  // The load test only reads; a store that is only read is unchanged, and
  // says so, so that the home page's text is kept between requests. Set
  // QUENBO_BENCH_FRESH to have every page made afresh instead.
  if (std::getenv("QUENBO_BENCH_FRESH") == nullptr)
    items.fixedChangeCount = 1;

  RuleClassifier classifier(calendar);
  testing::FakeLinkMetadataFetching links;
  testing::FakeLinkSummarizing summarizer;
  RuleImageInterpreter images(calendar);
  Engine engine(*store, items, classifier, &links, &summarizer, nullptr, images, nullptr, {},
                ConversationChannel::app, clock, calendar);

  const DashboardAPI::Hooks hooks = testing::idleDashboardHooks();
  DashboardAPI api(*store, items, engine, hooks, clock, "/nonexistent/health.json", calendar);

  LocalServer server(api, std::nullopt, LocalServer::makeToken(), options);
  const std::uint16_t port = server.start(0);
  std::cout << port << ' ' << server.token() << std::endl;
  // Serves until the caller closes our standard input.
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.stop();
  return 0;
}
