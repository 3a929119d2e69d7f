// Scanning a downloaded page for the bookmark card runs on up to 600 KB of
// text for every saved link: it must stay in milliseconds and grow linearly
// with the page, hostile pages included.

#include <benchmark/benchmark.h>

#include <string>

#include "core/bookmarks/open_graph.hpp"

namespace {

using pavisk::OpenGraph;
using pavisk::Url;

// Feeds synthetic pages to OpenGraph::parse and measures time and throughput. Each benchmark
// builds its page from the size in its Arg and hands it to scan, which runs the timed loop with
// one shared base URL. Throughput that stays level between the sizes means the time grows in
// proportion to the page; a falling one means it grows faster.
const Url& base() {
  static const Url url = *Url::parse("https://news.example.com/2025/03/story");
  return url;
}

// A head as large as the cap: the card tags, then many scripts, styles and
// meta tags such as a large news page carries.
std::string realisticPage(std::size_t size) {
  std::string page =
      "<!doctype html><html lang=en><head><meta charset=utf-8>"
      "<title>Harbour reopens after the storm &amp; repairs | News</title>"
      "<meta property=\"og:title\" content=\"Harbour reopens after the storm\">"
      "<meta property=\"og:description\" content=\"Boats return to the &quot;old&quot; quay.\">"
      "<meta property=\"og:image\" content=\"/img/harbour.jpg\">"
      "<meta property=\"og:site_name\" content=\"News\">"
      "<link rel=\"apple-touch-icon\" href=\"/touch.png\">";
  std::size_t i = 0;
  // The size is a lower bound: whole rounds of three tags are added until it is reached, and the
  // closing tags come on top.
  while (page.size() < size) {
    // The numeric references cycle through A to Z: i = 0 gives 65, i = 25 gives 90, i = 26 gives
    // 65 again.
    page += "<meta name=\"tracking-" + std::to_string(i) + "\" content=\"value &#" +
            std::to_string(65 + i % 26) + "; more\">";
    page += "<script>var a" + std::to_string(i) + " = '<b>' + x > 1 && y < 2;</script>";
    page += "<link rel=preload href=\"/s/" + std::to_string(i) + ".css\">";
    ++i;
  }
  return page + "</head><body></body></html>";
}

// Adds whole pieces, so the result may run slightly over: a 7-byte piece and 150000 give 21429
// copies, 150003 bytes. The piece must not be empty, or the loop never ends.
std::string repeated(std::string_view piece, std::size_t size) {
  std::string out;
  while (out.size() < size)
    out += piece;
  return out;
}

void scan(benchmark::State& state, const std::string& page) {
  for (auto _ : state)
    benchmark::DoNotOptimize(OpenGraph::parse(page, base()));
  // Counts the real page length, not the Arg, which matters where a page is longer than its Arg,
  // as in BM_HugeAttribute.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

void BM_RealisticPage(benchmark::State& state) {
  scan(state, realisticPage(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RealisticPage)->Arg(150000)->Arg(300000)->Arg(600000)->Unit(benchmark::kMillisecond);

// No > ever comes, so a parser that searched to the end from each of the 30000 openings in 150000
// bytes would take quadratic time.
void BM_UnclosedMetaTags(benchmark::State& state) {
  scan(state, repeated("<meta", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_UnclosedMetaTags)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);

void BM_UnclosedTitle(benchmark::State& state) {
  scan(state, "<title>" + repeated("<<a ", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_UnclosedTitle)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);

// Two long runs in one page, a value full of entities and a single attribute name, make it about
// twice the Arg.
void BM_HugeAttribute(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  scan(state, "<meta property=og:title content=\"" + repeated("&amp;x ", size) + "\">" + "<meta " +
                  std::string(size, 'n') + ">");
}
BENCHMARK(BM_HugeAttribute)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);

void BM_NestedEntities(benchmark::State& state) {
  scan(state, "<title>" +
                  repeated("&amp;amp;&#&#x&#38;", static_cast<std::size_t>(state.range(0))) +
                  "</title>");
}
BENCHMARK(BM_NestedEntities)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);

// A quote opened in one piece finds its match only in a later piece, so values swallow the text
// between.
void BM_UnclosedQuotes(benchmark::State& state) {
  scan(state, "<meta " + repeated("a=\"b c='d ", static_cast<std::size_t>(state.range(0))) + ">");
}
BENCHMARK(BM_UnclosedQuotes)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);

// Here the cost lies in the number of complete tags: 56 bytes a pair, so 2679 pairs for 150000.
void BM_ManyTags(benchmark::State& state) {
  scan(state, repeated("<meta name=description content=x><link rel=icon href=/i>",
                       static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ManyTags)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);

}  // namespace
