// Tidying model replies: a reply of ordinary length with a sign-off, and
// replies that repeat a closing phrase many times (where a backtracking
// search of the sign-off pattern would take exponential time). The time
// should grow with the length of the reply, not faster.

#include <benchmark/benchmark.h>

#include <string>

#include "core/engine/engine.hpp"

namespace {

const std::string kReply =
    "**You have 3 things today** [1, 2, 3]\n\n- Dentist at 3:00 PM\n- Pay rent\n- Call mom\n\n\n\n"
    "Hope this helps! Let me know if you need anything else.";

void BM_CleanAnswer(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(pavisk::Engine::cleanAnswer(kReply));
}
BENCHMARK(BM_CleanAnswer);

// "let me know " repeated, then a line the sign-off cannot cover.
void BM_SignOffOfRepeatedPhrases(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "let me know ";
  text += "\nthanks";
  for (auto _ : state)
    benchmark::DoNotOptimize(pavisk::Engine::removingSignOff(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SignOffOfRepeatedPhrases)->RangeMultiplier(4)->Range(14, 14 * 1024)->Complexity();

}  // namespace
