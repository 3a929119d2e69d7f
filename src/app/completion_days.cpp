#include "app/completion_days.hpp"

#include <cstdint>
#include <optional>
#include <set>

namespace pavisk {

std::vector<Date> completionDaysBackToGap(const CompletionDatesIn& datesIn, Date now,
                                          const Calendar& calendar) {
  const Date today = calendar.startOfDay(now);
  const auto tomorrow = calendar.addingDays(today, 1);
  if (!tomorrow)
    return {};
  std::set<Date> days;
  // The run is looked for from yesterday back; today joins it when it has a
  // completion of its own.
  std::vector<Date> run;
  Date end = *tomorrow;
  std::int64_t span = 8;  // today and the seven days before it
  std::optional<Date> looking = calendar.addingDays(today, -1);
  while (looking) {
    const auto start = calendar.addingDays(end, -span);
    if (!start)
      break;
    const std::vector<Date> found = datesIn(*start, end);
    for (Date date : found)
      days.insert(calendar.startOfDay(date));
    while (looking && *looking >= *start && days.count(*looking) != 0) {
      run.push_back(*looking);
      looking = calendar.addingDays(*looking, -1);
    }
    // The run stopped inside what was read (the gap), or nothing older is left.
    if (!looking || *looking >= *start || found.empty())
      break;
    end = *start;
    span *= 2;
  }
  std::vector<Date> result;
  if (days.count(today) != 0)
    result.push_back(today);
  result.insert(result.end(), run.begin(), run.end());
  return result;
}

}  // namespace pavisk
