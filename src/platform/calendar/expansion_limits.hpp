#pragma once

// What expanding repeating events may cost in one query of the calendar
// store. Files in the folder are anyone's: a rule can ask for an occurrence
// every second, or for one that never comes. A series cut short by these
// limits is given as far as it got, and the cut is logged once.

#include <cstdint>

namespace pavisk {

struct EventExpansionLimits {
  // Occurrences one series may give in one query.
  int64_t occurrencesPerSeries = 5000;
  // Events (single ones and occurrences) one query may give.
  int64_t occurrencesPerQuery = 20000;
  // Candidate periods, days, hours and minutes one series' walk may examine.
  int64_t stepsPerSeries = 1000000;
  // Time one series, and one query, may spend on walking rules (measured on
  // the store's expansion clock).
  double secondsPerSeries = 0.01;
  double secondsPerQuery = 0.025;
};

}  // namespace pavisk
