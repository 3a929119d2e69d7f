// One question through Engine::handle on the look-up path, over 5,000 saved
// entries: 3,000 reminders, todos, tasks and events in the item store, 1,000
// links and 1,000 notes in the app database. No language model: the route's
// look-up answers, and the answer is shaped, rendered and remembered. The
// goal is at most 50 ms a question.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/url.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/manual_clock.hpp"

namespace pavisk {
namespace {

const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

const char* const kWords[] = {"dentist",  "invoice", "groceries", "torvandel", "passport",
                              "birthday", "meeting", "report",    "garden",    "flight",
                              "plumber",  "library", "taxes",     "concert",   "insurance"};

std::string words(int i) {
  return std::string(kWords[i % 15]) + " " + kWords[(i / 15) % 15] + " " + std::to_string(i);
}

class AskSetup {
 public:
  AskSetup() {
    items_.calendar = newYork();
    items_.clock = &clock_;
    const Date now = clock_.now();
    for (int i = 0; i < 3000; ++i) {
      PavItem item;
      item.id = "item-" + std::to_string(i);
      item.externalID = "ext-" + item.id;
      item.title = words(i);
      const int kind = i % 4;
      item.kind = kind == 0   ? ItemKind::reminder
                  : kind == 1 ? ItemKind::todo
                  : kind == 2 ? ItemKind::task
                              : ItemKind::event;
      // Spread over two months back and forth around now.
      const Date when = now.adding((i % 120 - 60) * 86400.0 / 2);
      if (item.kind == ItemKind::event) {
        item.listName = "Calendar";
        item.start = when;
        item.end = when.adding(3600);
      } else {
        item.listName = "Reminders";
        item.due = when;
        item.dueHasTime = i % 3 == 0;
        item.completed = i % 5 == 0;
        if (item.completed)
          item.completedAt = now.adding(-(i % 30) * 86400.0);
      }
      item.lastModified = now;
      items_.put(item);
    }
    for (int i = 0; i < 1000; ++i) {
      store_->saveBookmark(*Url::parse("https://example.com/page/" + std::to_string(i)),
                           words(i + 7), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           {kWords[i % 15]}, std::nullopt, now.adding(-i * 60.0));
      store_->addNote("Note about " + words(i + 3) + "\nwith a second line", std::nullopt,
                      std::nullopt, now.adding(-i * 60.0));
    }
    engine_ = std::make_unique<Engine>(*store_, items_, classifier_, nullptr, nullptr, nullptr,
                                       images_, nullptr, EngineOptions{}, ConversationChannel::app,
                                       clock_, newYork());
  }

  Engine& engine() { return *engine_; }

 private:
  testing::ManualClock clock_{*newYork().date(2026, 3, 10, 9, 0)};
  std::unique_ptr<AppStore> store_ = AppStore::inMemory(clock_);
  testing::FakeItemStore items_;
  RuleClassifier classifier_{newYork()};
  RuleImageInterpreter images_{newYork()};
  std::unique_ptr<Engine> engine_;
};

void askQuestion(benchmark::State& state, const std::string& question) {
  AskSetup setup;
  Engine& engine = setup.engine();
  std::size_t lines = 0;
  for (auto _ : state) {
    EngineReply reply = engine.queue().call(
        [&] { return engine.handle(question, std::nullopt, std::nullopt, false); });
    lines = static_cast<std::size_t>(std::count(reply.text.begin(), reply.text.end(), '\n'));
    benchmark::DoNotOptimize(reply);
  }
  // The reply's line count, so that an answer that found nothing shows.
  state.counters["reply_lines"] = static_cast<double>(lines);
  state.SetLabel(question);
}

void BM_AskSchedule(benchmark::State& state) {
  askQuestion(state, "@quenbo what's on this week?");
}
BENCHMARK(BM_AskSchedule)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AskOverdue(benchmark::State& state) {
  askQuestion(state, "@quenbo what's overdue?");
}
BENCHMARK(BM_AskOverdue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AskSearch(benchmark::State& state) {
  askQuestion(state, "@quenbo anything about torvandel passport?");
}
BENCHMARK(BM_AskSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A when-question that names saved entries: the titles are read and matched
// to the name, then the entries so named are listed.
void BM_AskWhenNamed(benchmark::State& state) {
  askQuestion(state, "@quenbo when is the torvandel passport?");
}
BENCHMARK(BM_AskWhenNamed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AskLinks(benchmark::State& state) {
  askQuestion(state, "@quenbo links about garden");
}
BENCHMARK(BM_AskLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pavisk
