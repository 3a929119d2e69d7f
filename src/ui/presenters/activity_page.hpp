#pragma once

// The Activity settings page: the latest processed messages grouped by day,
// the outcome chips, and the two lines and time of each row. Plain rules, no Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/activity.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk::ui {

// How many messages the page reads.
inline constexpr int kActivityLimit = 8;

struct OutcomeStyle {
  std::string_view symbol;
  std::string_view colour;  // a system colour name
  std::string_view word;    // "saved", "answered", ...
};
const OutcomeStyle& outcomeStyle(Activity::Outcome outcome);

// "5 saved": one chip per outcome that occurs, in the fixed outcome order.
struct OutcomeChip {
  Activity::Outcome outcome;
  int count = 0;
  std::string text;
  bool operator==(const OutcomeChip&) const = default;
};
std::vector<OutcomeChip> outcomeChips(const std::vector<Activity>& activity);

// Consecutive rows of one day. Two runs of the same day (when dates alternate)
// stay separate groups with the same title, so each group is identified by its
// first row rather than by its title.
struct DayGroup {
  std::string key;    // "day-" and the first row's id
  std::string title;  // "Today", "Yesterday", "Monday, Dec 7" (in en_US)
  std::vector<Activity> rows;
  bool operator==(const DayGroup&) const = default;
};
std::string dayTitle(Date at, Date now, const Calendar& calendar, std::string_view locale);
std::vector<DayGroup> dayGroups(const std::vector<Activity>& activity, Date now,
                                const Calendar& calendar, std::string_view locale);

// What the user sent as the row shows it: "[image]" becomes "Photo".
std::optional<std::string> activityInput(const Activity& activity);
// The program's answer cut to its first line, without signature and hint.
std::string activitySummary(const Activity& activity);
// The words shown for a skipped message.
std::string ignoredLabel(const std::optional<std::string>& result);

// The two lines of a row: the input (or the capitalised outcome word) and
// the summary when it adds something.
struct ActivityLines {
  std::string first;
  std::optional<std::string> second;
  bool operator==(const ActivityLines&) const = default;
};
ActivityLines activityLines(const Activity& activity);

// "9:05 AM" in en_US, "09:05" in de_DE: the row's time of day as the locale
// arranges hour and minute.
std::string activityTime(Date at, const Calendar& calendar, std::string_view locale);

}  // namespace pavisk::ui
