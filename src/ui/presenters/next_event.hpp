#pragma once

// The "Up next" card of the popover's header: the line under the title and
// the countdown pill.

#include <optional>
#include <string>

#include "model/pav_item.hpp"
#include "support/date.hpp"

namespace pavisk::ui {

// "now", "in 5 min", "in 1h", "in 2h 30m"; whole minutes rounded up; empty
// for an event without a start.
std::string countdown(const PavItem& event, Date now);

// The line under the title: the location, else the calendar's name. A
// location that is present but empty hides the line (absent result).
std::optional<std::string> nextEventDetail(const PavItem& event);

}  // namespace pavisk::ui
