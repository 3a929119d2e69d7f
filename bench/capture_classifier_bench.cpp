// The classifier runs on every incoming message. Without a language model it
// must cost no more than the rule parser alone (within 10%): the rules path
// adds only the model's availability check.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_parser.hpp"
#include "support/calendar.hpp"
#include "platform/model/unavailable_language_model.hpp"

namespace {

using pavisk::Calendar;
using pavisk::Date;

const std::vector<std::string>& messages() {
  static const std::vector<std::string> messages = {
      "call mom tmrw at 3",
      "dentist appt friday 4pm",
      "buy oat milk and eggs",
      "r pay rent in 2 days",
      "idea: a tiny app that waters the plants",
      "team sync mon 3-5 #work",
      "https://example.com/articles/how-to-sleep-better read later",
      "draft the quarterly plan #work !h",
      "dinner with sam this weekend",
      "the wifi password is on the fridge",
      "pick up dry cleaning in 20 min please",
      "check out example.org/recipes/soup",
  };
  return messages;
}

const Calendar& calendar() {
  static const Calendar c = *Calendar::inZone("America/New_York");
  return c;
}

const Date kNow = *calendar().date(2025, 3, 12, 10, 0);

// Builds the shared patterns and detectors before the first timing, so that
// whichever benchmark runs first is not charged for them.
void warmUp() {
  for (const auto& text : messages())
    benchmark::DoNotOptimize(pavisk::RuleParser::parse(text, kNow, calendar()));
}

void BM_RuleParserParse(benchmark::State& state) {
  warmUp();
  const auto& texts = messages();
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        pavisk::RuleParser::parse(texts[i++ % texts.size()], kNow, calendar()));
}
BENCHMARK(BM_RuleParserParse)->Unit(benchmark::kMicrosecond);

void BM_ClassifyWithoutModel(benchmark::State& state) {
  warmUp();
  const pavisk::FoundationModelClassifier classifier(
      std::make_shared<pavisk::UnavailableLanguageModel>(), calendar(), "en_US");
  const std::vector<pavisk::Correction> corrections = {
      {"coffee with bren at 5", pavisk::ItemKind::reminder, pavisk::ItemKind::event}};
  const auto& texts = messages();
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(classifier.classify(texts[i++ % texts.size()], kNow, corrections));
}
BENCHMARK(BM_ClassifyWithoutModel)->Unit(benchmark::kMicrosecond);

}  // namespace
