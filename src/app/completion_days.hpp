#pragma once

// The days on which something was ticked off, from today back to the first
// day without a completion: what a streak of consecutive days is counted from.

#include <functional>
#include <vector>

#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

// The completion dates in [since, until), in any order.
using CompletionDatesIn = std::function<std::vector<Date>(Date since, Date until)>;

// The starts of the days with a completion, newest first: today when
// something was completed today, then every day back from yesterday until the
// first day with none. The store is read in windows that reach further back
// (a week, then two, four, ...) until a window shows the gap or holds nothing,
// so a long run is seen whole and a short one costs one read.
std::vector<Date> completionDaysBackToGap(const CompletionDatesIn& datesIn, Date now,
                                          const Calendar& calendar);

}  // namespace pavisk
