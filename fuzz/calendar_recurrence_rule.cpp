// The recurrence rule reader and walk on any text: "<DTSTART> <RRULE>". A
// walk gives times in order, inside the span, not before the start, no more
// than COUNT and none after UNTIL; and a walk that starts inside the span
// gives the same as one from the series' start, cut to the span.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/calendar/recurrence_rule.hpp"

using namespace pavisk;
using namespace pavisk::calendar_detail;

namespace {

struct Walked {
  WalkEnd end;
  std::vector<WallSeconds> times;
};

Walked walk(const RecurrenceRule& rule, const ics::WallTime& start,
            std::optional<WallSeconds> until, WallSeconds from, WallSeconds to) {
  WalkLimits limits;
  limits.maxSteps = 300000;
  limits.maxOccurrences = 3000;
  Walked out;
  out.end = walkOccurrences(rule, start, until, from, to, limits, [&](WallSeconds w) {
    out.times.push_back(w);
    return true;
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t space = text.find(' ');
  if (space == std::string::npos) {
    return 0;
  }
  std::optional<ics::WallTime> start = ics::parseWallTime(text.substr(0, space));
  std::optional<RecurrenceRule> rule = parseRecurrenceRule(text.substr(space + 1), nullptr);
  if (!start || !rule || start->year < 1900 || start->year > 2100) {
    return 0;
  }
  canEverOccur(*rule, *start);
  const WallSeconds s = wallSecondsOf(*start);
  std::optional<WallSeconds> until;
  if (rule->until) {
    until = wallSecondsOf(*rule->until);
  }
  // Two years from the start, and the second of them only.
  const WallSeconds to = s + 2 * 366 * 86400LL;
  const WallSeconds middle = s + 366 * 86400LL;
  Walked all = walk(*rule, *start, until, s, to);
  for (size_t i = 0; i < all.times.size(); ++i) {
    WallSeconds w = all.times[i];
    fuzz::require(w >= s && w <= to, "occurrences lie in the span, from the start");
    fuzz::require(i == 0 || w > all.times[i - 1], "occurrences come in order, once each");
    fuzz::require(!until || w <= *until, "no occurrence after UNTIL");
  }
  fuzz::require(!rule->count || static_cast<int64_t>(all.times.size()) <= *rule->count,
                "no more occurrences than COUNT");
  if (all.end != WalkEnd::complete) {
    return 0;
  }
  Walked late = walk(*rule, *start, until, middle, to);
  if (late.end != WalkEnd::complete) {
    return 0;
  }
  std::vector<WallSeconds> expected;
  for (WallSeconds w : all.times) {
    if (w >= middle) {
      expected.push_back(w);
    }
  }
  fuzz::require(late.times == expected, "a walk from inside the span gives what the whole gives");
  return 0;
}
