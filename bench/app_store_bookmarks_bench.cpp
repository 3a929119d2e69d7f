// Bookmark listings over a realistic collection: 5,000 saved links, each with
// two of forty tags, as the list views, the find command and the dashboard
// read them.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/store/app_store.hpp"

namespace {

using namespace pavisk;

// Besides the number of links saved, this is the limit BM_BookmarksAll asks for and the count
// behind its items per second, so all three change together.
constexpr int kBookmarks = 5000;

// The store is filled once, on the first call, outside the callers' timed loops, and then shared.
// The benchmarks must only read from it, or the times would depend on which of them ran earlier.
AppStore& storeWithBookmarks() {
  static std::unique_ptr<AppStore> store = [] {
    auto s = AppStore::inMemory();
    const Date start = Date::fromSecondsSince1970(1'700'000'000);
    // Link 3 gets tag3 and tag21 (3 * 7 = 21); at multiples of 20 both names agree, as 20 * 7 % 40
    // is 20 again. Every tenth title mentions rust, 500 in all, and each link is saved a minute
    // after the one before.
    for (int i = 0; i < kBookmarks; ++i) {
      const std::string n = std::to_string(i);
      s->saveBookmark(*Url::parse("https://site" + std::to_string(i % 300) + ".example/page/" + n),
                      "Article number " + n + (i % 10 == 0 ? " about rust" : ""),
                      "Site " + std::to_string(i % 300), "A description of page " + n, std::nullopt,
                      std::nullopt,
                      {"tag" + std::to_string(i % 40), "tag" + std::to_string((i * 7) % 40)},
                      "guid-" + n, start.adding(i * 60.0));
    }
    return s;
  }();
  return *store;
}

void BM_BookmarksNewest50(benchmark::State& state) {
  AppStore& store = storeWithBookmarks();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.bookmarks(std::nullopt, std::nullopt, 50));
}
BENCHMARK(BM_BookmarksNewest50);

void BM_BookmarksAll(benchmark::State& state) {
  AppStore& store = storeWithBookmarks();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.bookmarks(std::nullopt, std::nullopt, kBookmarks));
  }
  state.SetItemsProcessed(state.iterations() * kBookmarks);
}
BENCHMARK(BM_BookmarksAll)->Unit(benchmark::kMillisecond);

// The tag is asked for in capitals though it was saved as "tag7". It was given to 250 links, those
// where i % 40 is 7 or 1 (1 * 7 = 7), which is more than the limit of 200.
void BM_BookmarksByTag(benchmark::State& state) {
  AppStore& store = storeWithBookmarks();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.bookmarks("TAG7", std::nullopt, 200));
}
BENCHMARK(BM_BookmarksByTag);

void BM_BookmarksByQuery(benchmark::State& state) {
  AppStore& store = storeWithBookmarks();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.bookmarks(std::nullopt, "rust", 50));
}
BENCHMARK(BM_BookmarksByQuery);

void BM_BookmarkTags(benchmark::State& state) {
  AppStore& store = storeWithBookmarks();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.bookmarkTags(30));
}
BENCHMARK(BM_BookmarkTags);

}  // namespace
