#pragma once

// The card at the top of the Today overview: a ring of what was ticked off
// today, a headline that follows the progress, the counts and the streak.

#include <optional>
#include <string>

namespace pavisk::ui {

struct DaySummary {
  long long late = 0;    // overdue items
  long long due = 0;     // open items due today that are not overdue
  long long done = 0;    // reminders completed since the start of today
  long long streak = 0;  // consecutive days with something completed

  long long total() const { return late + due + done; }
  // done / total, 0 when there is nothing at all.
  double progress() const;
  bool allDone() const { return total() > 0 && done == total(); }
  bool operator==(const DaySummary&) const = default;
};

// "A clear day", "Day cleared!", "Tick off the first one", ...
std::string summaryHeadline(const DaySummary& summary);

// The detail line in its styled parts: "3 of 5 done" (or "Nothing due
// today"), then " · " and "2 late" only when something is late.
struct SummaryDetail {
  std::string counts;
  std::optional<std::string> late;
  bool operator==(const SummaryDetail&) const = default;
};
SummaryDetail summaryDetail(const DaySummary& summary);

// The streak chip's tooltip; absent when the chip is not shown (streak below 1).
std::optional<std::string> streakTooltip(const DaySummary& summary);

// Whether the card's change from `before` to `after` moves with the card's
// spring (the arc grows or shrinks, the headline blends, the number rolls):
// what changes along with the progress does; any other change (a first item
// due on a clear day, more done of more due at the same share) shows at once.
bool summaryChangeMoves(const DaySummary& before, const DaySummary& after);

}  // namespace pavisk::ui
