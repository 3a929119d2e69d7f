/*
 * Picks the greeting, formats the date and limits the height, all from the arguments alone.
 */
#include "ui/presenters/header.hpp"

#include <algorithm>

#include "support/date_format.hpp"

namespace pavisk::ui {

std::string_view greeting(Date now, const Calendar& calendar) {
  const int hour = calendar.components(now).hour;
  if (hour >= 5 && hour <= 11)
    return "Good morning";
  if (hour >= 12 && hour <= 16)
    return "Good afternoon";
  return "Good evening";
}

std::string headerDate(Date now, const Calendar& calendar) {
  return formatDate(now, "EEEE, d MMMM", calendar, kLocaleEnUSPosix);
}

double popoverHeight(double head, double list, double foot, double screenSpace) {
  // The list counts as at least 60. The screen limit comes last and beats the minimum: 100 + 60 +
  // 60 + 8 = 228 rises to 380, but a 300-point screen gives 300.
  const double h = std::max(head + std::max(list, 60.0) + foot + 8, 380.0);
  return std::min({h, 580.0, screenSpace});
}

}  // namespace pavisk::ui
