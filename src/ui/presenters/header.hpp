#pragma once

// The popover header's texts and the popover's height rule.

#include <string>
#include <string_view>

#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk::ui {

// "Good morning" (5-11), "Good afternoon" (12-16), "Good evening" otherwise,
// by the hour of `now` in `calendar`.
std::string_view greeting(Date now, const Calendar& calendar);
// "Thursday, 10 December", always in English.
std::string headerDate(Date now, const Calendar& calendar);

// The popover's height for the measured header, list and composer heights and
// the room on the screen: at least 380 and at most 580 points, but never more
// than the screen allows.
double popoverHeight(double head, double list, double foot, double screenSpace);
inline constexpr double kPopoverWidth = 330;

}  // namespace pavisk::ui
