#pragma once

// The hours of the day in which no alerts are sent, as the user types them
// ("23-7") and as the settings keep them. This is the one place that reads and
// writes that text: every writer (the "quiet" command, the alert settings,
// the dashboard, the settings pane) goes through `description`.

#include <optional>
#include <string>
#include <string_view>

#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

struct QuietHours {
  int startHour = 0;  // the first quiet hour, 0-23
  int endHour = 0;    // the first hour no longer quiet, 0-23; 0 is midnight

  // Reads "23-7", " 9 - 17 ", "22-24" (end 24 is kept as 0), "0-24" (all day).
  // Pieces between hyphens that are no whole number are left out; exactly two
  // numbers must remain, the start 0-23, the end 0-24, and they must differ.
  // Absent for anything else; never throws.
  static std::optional<QuietHours> parse(std::string_view text);

  // Every hour is quiet (start and end are the same hour, as "0-24" reads).
  bool isAllDay() const { return startHour == endHour; }

  // Whether the hour of `date` in `calendar` is quiet. The end hour itself is
  // not, except when every hour is quiet.
  bool contains(Date date, const Calendar& calendar) const;

  // "23-7", "22-0"; "0-24" when every hour is quiet, so that the text reads
  // back as the same span (the start and end alone would give "0-0", which is
  // no range).
  std::string description() const;

  bool operator==(const QuietHours&) const = default;
};

}  // namespace pavisk
