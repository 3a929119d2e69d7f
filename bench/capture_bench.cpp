// Date finding and rule parsing run on every incoming message: both should
// stay in microseconds per message.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/capture/date_resolver.hpp"
#include "core/capture/link_detector.hpp"
#include "core/capture/rule_parser.hpp"
#include "support/calendar.hpp"

namespace {

using pavisk::Calendar;
using pavisk::Date;

const std::vector<std::string>& messagesWithDates() {
  static const std::vector<std::string> messages = {
      "call mom tmrw at 3",
      "dentist appt friday 4pm",
      "r pay rent in 2 days",
      "pick up dry cleaning in 20 min please",
      "team sync mon 3-5 #work",
      "dinner with sam this weekend",
      "submit expense report by the end of the week !!",
      "flight to denver march 14 at 9am",
      "take out the trash tonight",
      "renew passport 3/14",
  };
  return messages;
}

// Several of these hold digits, links or # and ! marks, so the text is not trivially free of
// things to look at even though it names no date.
const std::vector<std::string>& messagesWithoutDates() {
  static const std::vector<std::string> messages = {
      "buy oat milk and eggs",
      "idea: a tiny app that waters the plants",
      "https://example.com/articles/how-to-sleep-better read later",
      "fyi: the garage code is 4821",
      "draft the quarterly plan #work !h",
      "look into cheaper car insurance",
      "the wifi password is on the fridge",
      "k refactor the onboarding flow",
      "check out example.org/recipes/soup",
      "remember to water the plants",
  };
  return messages;
}

// The calendar is a local static because kNow below is initialised from it at program start: the
// first call builds it, whatever the order of the other globals. The zone must be found, since the
// result is dereferenced without a check.
const Calendar& calendar() {
  static const Calendar c = *Calendar::inZone("America/New_York");
  return c;
}

// A fixed moment, a Wednesday morning, so that phrases such as "tmrw" or "friday" mean the same on
// every run and times stay comparable.
const Date kNow = *calendar().date(2025, 3, 12, 10, 0);

void BM_FindWithDates(benchmark::State& state) {
  const auto& messages = messagesWithDates();
  // The index runs on across iterations and wraps by the remainder, so the eleventh iteration
  // takes the first message again. The reported time is therefore a mean over the ten messages,
  // not the cost of any single one.
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pavisk::DateResolver::find(messages[i++ % messages.size()], kNow, calendar()));
  }
}
BENCHMARK(BM_FindWithDates)->Unit(benchmark::kMicrosecond);

void BM_FindWithoutDates(benchmark::State& state) {
  const auto& messages = messagesWithoutDates();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pavisk::DateResolver::find(messages[i++ % messages.size()], kNow, calendar()));
  }
}
BENCHMARK(BM_FindWithoutDates)->Unit(benchmark::kMicrosecond);

// Uses the same messages and moment as BM_FindWithDates, so the two times can be set side by side.
void BM_ParseWithDates(benchmark::State& state) {
  const auto& messages = messagesWithDates();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pavisk::RuleParser::parse(messages[i++ % messages.size()], kNow, calendar()));
  }
}
BENCHMARK(BM_ParseWithDates)->Unit(benchmark::kMicrosecond);

void BM_ParseWithoutDates(benchmark::State& state) {
  const auto& messages = messagesWithoutDates();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pavisk::RuleParser::parse(messages[i++ % messages.size()], kNow, calendar()));
  }
}
BENCHMARK(BM_ParseWithoutDates)->Unit(benchmark::kMicrosecond);

// 100 KB texts that give the expansions and the detector the most to do: a
// bound on what one hostile message can cost.
std::string repeated(std::string_view unit) {
  std::string text;
  // The unit must not be empty, or this would never end. Whole units are added until 102,400 bytes
  // are reached, so the text may run slightly over: "12:" stops at 102,402.
  while (text.size() < 100 * 1024)
    text += unit;
  return text;
}

// The benchmarks pick a text by its position here, so the DenseRange bounds below must follow when
// one is added or removed.
const std::vector<std::string>& hostileTexts() {
  static const std::vector<std::string> texts = {
      repeated("3-"),  repeated("at 3 "), repeated("tmrw "),
      repeated("12:"), repeated("in 2 "), repeated("sat at 3 tmrw 3-5 in 2h #x \U0001F600 "),
  };
  return texts;
}

void BM_FindHostile(benchmark::State& state) {
  // The texts are built on first use, before the timed loop, and held by reference, so neither
  // building nor copying 100 KB is measured.
  const std::string& text = hostileTexts()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state)
    benchmark::DoNotOptimize(pavisk::DateResolver::find(text, kNow, calendar()));
  // Gives a rate in bytes per second beside the time, which evens out the small differences in
  // length between the texts.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Both bounds are included: 0 to 5 covers the six texts.
BENCHMARK(BM_FindHostile)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_ParseHostile(benchmark::State& state) {
  const std::string& text = hostileTexts()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state)
    benchmark::DoNotOptimize(pavisk::RuleParser::parse(text, kNow, calendar()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHostile)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// 100 KB runs that a search for bare domains could go over again from every
// position (hyphens, labels, label starts), each ending in a domain.
void BM_BareDomainHostile(benchmark::State& state) {
  // The argument is the index into this array, so 0 to 4 in the registration below has to match
  // its five units.
  static const char* const units[] = {"a-", "a.", "a-b.c ", "-a", "a@b.c"};
  // The space keeps x.com apart from the run, so for "a-" the text ends in "a-a- x.com" and is
  // 102,406 bytes long.
  std::string text = repeated(units[state.range(0)]) + " x.com";
  for (auto _ : state)
    benchmark::DoNotOptimize(pavisk::LinkDetector::bareDomainRange(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareDomainHostile)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
