// Date and link detection run on every incoming message: both must stay in
// microseconds for ordinary messages.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/detect/date_detector.hpp"
#include "core/detect/link_detector.hpp"
#include "support/calendar.hpp"

namespace {

const std::vector<std::string>& datedMessages() {
  static const std::vector<std::string> messages = {
      "dinner with Sam friday at 7pm",
      "call mom tomorrow at 3pm",
      "dentist 3/14 at 9:30am",
      "team standup monday 9am-9:30am in the big room",
      "pay rent on the 1st",
      "book flights for Mar 14th, 2027 before prices go up",
      "r pick up the dry cleaning saturday 10am",
      "from 2 to 4pm: deep work, no meetings #focus",
  };
  return messages;
}

// No message here names a day or a time, so the date detector has to reject each of them; three
// hold a web or mail address for the link detector.
const std::vector<std::string>& plainMessages() {
  static const std::vector<std::string> messages = {
      "buy milk",
      "idea: a podcast about the history of maps",
      "read https://example.com/articles/how-to-write-well later",
      "fyi the wifi password is on the fridge",
      "t renew passport !! #admin",
      "remember that Ana likes the blue one, not the green one",
      "ask bob@example.com about the invoice",
      "www.example.org/recipes/lentil-soup looks good",
  };
  return messages;
}

const pavisk::Calendar& newYork() {
  static const pavisk::Calendar cal = *pavisk::Calendar::inZone("America/New_York");
  return cal;
}

// A fixed instant, 2 March 2027 10:06:40 in New York, so that "tomorrow" or "friday" means the
// same day in every run, whatever the machine's clock says.
const pavisk::Date kNow = pavisk::Date::fromSecondsSince1970(1804000000);

// One iteration goes through the whole list, so the time per iteration is that of eight messages,
// not one.
void runDates(benchmark::State& state, const std::vector<std::string>& messages) {
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& m : messages) {
      auto r = pavisk::detectFirstDate(m, kNow, newYork());
      found += r.has_value();
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
  // A total over all iterations, not an average: if all eight messages gave a date, 1,000
  // iterations would report 8,000. Divide by the iterations to see how many messages of the list
  // matched.
  state.counters["found"] = static_cast<double>(found);
}

void runLinks(benchmark::State& state, const std::vector<std::string>& messages) {
  for (auto _ : state) {
    for (const std::string& m : messages) {
      auto r = pavisk::detectFirstLink(m);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
}

void BM_DateDetectorDatedMessages(benchmark::State& state) {
  runDates(state, datedMessages());
}
void BM_DateDetectorPlainMessages(benchmark::State& state) {
  runDates(state, plainMessages());
}
// These messages hold no web or mail address, so this times the link detector when there is
// nothing to find.
void BM_LinkDetectorDatedMessages(benchmark::State& state) {
  runLinks(state, datedMessages());
}
void BM_LinkDetectorPlainMessages(benchmark::State& state) {
  runLinks(state, plainMessages());
}

void BM_DateDetectorLongText(benchmark::State& state) {
  std::string text;
  // The filler is 45 bytes long, so the loop stops after 2,223 copies, at 100,035 bytes.
  while (text.size() < 100000)
    text += "nothing to see in this line at all, move on. ";
  // The one date phrase stands at the very end, so the detector has to get past all the filler to
  // reach it.
  text += "tomorrow at 3pm";
  for (auto _ : state) {
    auto r = pavisk::detectFirstDate(text, kNow, newYork());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// 100 KB of tokens that each start a possible phrase and then fail (the
// first and the last of the first five: before the detector read bare
// hours), or that each stand for a day or a time and so give way to a
// written phrase the scan looks for to the end.
void BM_DateDetectorHostileText(benchmark::State& state) {
  // The benchmark's argument is the index into this array. The range registered below must cover
  // these eleven entries and no more, as nothing checks the index here.
  static const char* const units[] = {"3-",      "12:",    "1/1/",  "next the on ",    "at 3 ",
                                      "9-",      "at 13 ", "noon ", "in the morning ", "weekend ",
                                      "the sun "};
  std::string text;
  while (text.size() < 100000)
    text += units[state.range(0)];
  for (auto _ : state) {
    auto r = pavisk::detectFirstDate(text, kNow, newYork());
    benchmark::DoNotOptimize(r);
  }
  // Reported as bytes per second, since the text overshoots 100,000 by a different amount for each
  // unit: "3-" ends at exactly 100,000 bytes, "12:" at 100,002.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// 100 KB of link triggers: every ":" of "http://a…" once scanned to the end.
void BM_LinkDetectorHostileText(benchmark::State& state) {
  // Picked by the benchmark's argument, 0 to 3, under the same rule: a unit added here needs a
  // wider range at the registration.
  static const char* const units[] = {"http://a", "a@", "www.a.", "mailto:a@b.cc "};
  std::string text;
  while (text.size() < 100000)
    text += units[state.range(0)];
  for (auto _ : state) {
    auto r = pavisk::detectFirstLink(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_DateDetectorDatedMessages);
BENCHMARK(BM_DateDetectorPlainMessages);
BENCHMARK(BM_LinkDetectorDatedMessages);
BENCHMARK(BM_LinkDetectorPlainMessages);
BENCHMARK(BM_DateDetectorLongText);
// DenseRange includes both ends, so 0 to 10 makes eleven runs, one for each unit, each listed with
// its index.
BENCHMARK(BM_DateDetectorHostileText)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkDetectorHostileText)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
