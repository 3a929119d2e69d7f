/*
 * Derives the card's texts from the day's counts. The share from progress() picks the headline and
 * decides whether a change animates, while the detail line uses the counts themselves. Both texts
 * test for a total of zero first, so a day without items isn't read as nothing done.
 */
#include "ui/presenters/day_summary.hpp"

namespace pavisk::ui {

double DaySummary::progress() const {
  const long long all = total();
  return all == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(all);
}

std::string summaryHeadline(const DaySummary& summary) {
  if (summary.total() == 0)
    return "A clear day";
  const double r = summary.progress();
  // Equal counts divide to exactly 1.0 and zero done to exactly 0.0, so no tolerance is needed. 1
  // of 2 gives 0.5, which already reads "Almost there".
  if (r == 1.0)
    return "Day cleared!";
  if (r == 0.0)
    return "Tick off the first one";
  if (r < 0.5)
    return "Nice start, keep going";
  return "Almost there";
}

SummaryDetail summaryDetail(const DaySummary& summary) {
  if (summary.total() == 0)
    return {"Nothing due today", std::nullopt};
  SummaryDetail detail;
  detail.counts =
      std::to_string(summary.done) + " of " + std::to_string(summary.total()) + " done";
  if (summary.late >= 1)
    detail.late = std::to_string(summary.late) + " late";
  return detail;
}

std::optional<std::string> streakTooltip(const DaySummary& summary) {
  if (summary.streak < 1)
    return std::nullopt;
  return std::to_string(summary.streak) + "-day streak: something checked off every day";
}

bool summaryChangeMoves(const DaySummary& before, const DaySummary& after) {
  return before.progress() != after.progress();
}

}  // namespace pavisk::ui
