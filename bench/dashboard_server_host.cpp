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

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/server/local_server.hpp"
#include "core/store/app_store.hpp"
#include "core/support/clock.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/fake_link_metadata_fetching.hpp"
#include "fakes/fake_link_summarizing.hpp"
#include "support/idle_dashboard_hooks.hpp"

namespace {

using namespace pavisk;

// A mix like a busy user's: reminders overdue, due today (some at a time),
// due later and undated, and events spread over the days around today.
void fill(testing::FakeItemStore& items, const Calendar& calendar, Date now, int count) {
  const Date today = calendar.startOfDay(now);
  for (int i = 0; i < count; ++i) {
    PavItem item;
    item.id = "item-" + std::to_string(i);
    item.externalID = "ext-" + item.id;
    item.title = "Entry number " + std::to_string(i) + " #work";
    item.notes = "Some notes for entry " + std::to_string(i) + " #work #home";
    item.lastModified = now;
    const int dayOffset = (i % 15) - 5;
    const Date day = calendar.addingDays(today, dayOffset).value_or(today);
    switch (i % 4) {
      case 0:
      case 1:
        item.kind = ItemKind::reminder;
        item.listName = "Reminders";
        if (i % 8 != 1) {
          item.due = day.adding(3600.0 * (8 + i % 10));
          item.dueHasTime = i % 3 != 0;
        }
        break;
      case 2:
        item.kind = ItemKind::todo;
        item.listName = "Todos";
        break;
      default:
        item.kind = ItemKind::event;
        item.listName = "Calendar";
        item.start = day.adding(3600.0 * (7 + i % 12));
        item.end = item.start->adding(3600.0);
        break;
    }
    items.put(item);
  }
}

}  // namespace

int main(int argc, char** argv) {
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
  fill(items, calendar, clock.now(), count);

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
