// The support toolkit on message-sized texts: the work every incoming message
// pays for before any rule runs.

#include <benchmark/benchmark.h>

#include "support/regex.hpp"
#include "support/text.hpp"

namespace {

// One text mixes a skin-toned emoji (two code points, one grapheme), accented letters, two
// hashtags and a URL.
const std::string kMessage =
    "Pick up the dry cleaning tmrw at 3 \U0001F44D\U0001F3FD and call Zoë about the caf\u00E9 "
    "booking #errands #home https://example.com/booking?id=42";

void BM_GraphemeCount(benchmark::State& state) {
  // Without DoNotOptimize the compiler could drop the unused result.
  for (auto _ : state)
    benchmark::DoNotOptimize(pavisk::text::graphemeCount(kMessage));
}
BENCHMARK(BM_GraphemeCount);

void BM_TagPatternAllMatches(benchmark::State& state) {
  // Static and outside the loop, so compiling the pattern isn't timed. The lookbehind skips "a#b"
  // and "&#39;"; here "errands" and "home" match.
  static const pavisk::Regex tags("(?<![\\w&])#([\\p{L}\\p{N}_-]+)");
  for (auto _ : state)
    benchmark::DoNotOptimize(tags.allMatches(kMessage));
}
BENCHMARK(BM_TagPatternAllMatches);

void BM_LowercaseAndTrim(benchmark::State& state) {
  for (auto _ : state) {
    // The message has no outer white space, so trimming removes nothing.
    benchmark::DoNotOptimize(
        pavisk::text::trimWhitespaceAndNewlines(pavisk::text::lowercased(kMessage)));
  }
}
BENCHMARK(BM_LowercaseAndTrim);

}  // namespace
