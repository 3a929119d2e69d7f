// Every incoming text goes through the question tests and the command grammar
// before anything else: both should stay in microseconds per message.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/ask/question_grammar.hpp"
#include "core/commands/command_parser.hpp"

namespace {

// What people type: commands, and texts that are none (captures, questions).
const std::vector<std::string>& commands() {
  // Built on the first call and then kept. The benchmarks take the reference before their loop, so
  // making the strings is not timed.
  static const std::vector<std::string> texts = {
      "today",        "done 2",          "snooze 2 1h", "move 3 Fri 4pm", "edit 1 Buy oat milk",
      "undo",         "no, it's a task", "links #work", "quiet 23-7",     "alerts all",
      "find dentist", "#groceries",
  };
  return texts;
}

const std::vector<std::string>& captures() {
  // Some of these come close to commands: "no idea what to cook tonight, maybe soup" opens with
  // the same word as "no, it's a task".
  static const std::vector<std::string> texts = {
      "call mom tmrw at 3",
      "dentist appt friday 4pm",
      "buy oat milk and eggs #shop",
      "https://example.com/articles/how-to-sleep-better read later",
      "idea: a tiny app that waters the plants",
      "no idea what to cook tonight, maybe soup",
      "What's due today?",
      "@quenbo what's overdue",
      "team sync mon 3-5 #work",
      "draft the quarterly plan #work !h",
  };
  return texts;
}

void BM_ParseCommands(benchmark::State& state) {
  const auto& texts = commands();
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps, so the twelve texts take turns and iteration 12 is back at "today": the
    // reported time is an average over the mix. DoNotOptimize keeps the unused result from being
    // optimised away.
    benchmark::DoNotOptimize(pavisk::CommandParser::parse(texts[i++ % texts.size()]));
  }
}
BENCHMARK(BM_ParseCommands)->Unit(benchmark::kMicrosecond);

void BM_ParseNonCommands(benchmark::State& state) {
  const auto& texts = captures();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pavisk::CommandParser::parse(texts[i++ % texts.size()]));
  }
}
BENCHMARK(BM_ParseNonCommands)->Unit(benchmark::kMicrosecond);

// The engine's order for one text: assistant handle, question, then command.
void BM_RouteOneText(benchmark::State& state) {
  const auto& texts = captures();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& text = texts[i++ % texts.size()];
    // All three calls run whatever the earlier ones return, so the figure is their sum, not the
    // cost of stopping at the first match.
    benchmark::DoNotOptimize(pavisk::CommandParser::chatMessage(text));
    benchmark::DoNotOptimize(pavisk::CommandParser::question(text));
    benchmark::DoNotOptimize(pavisk::CommandParser::parse(text));
  }
}
BENCHMARK(BM_RouteOneText)->Unit(benchmark::kMicrosecond);

void BM_ParseLongText(benchmark::State& state) {
  // 102,405 bytes, "find " and one unbroken word, built before the loop so that only parsing is
  // timed.
  const std::string text = "find " + std::string(100 * 1024, 'a');
  for (auto _ : state) {
    benchmark::DoNotOptimize(pavisk::CommandParser::parse(text));
  }
}
BENCHMARK(BM_ParseLongText)->Unit(benchmark::kMicrosecond);

}  // namespace
