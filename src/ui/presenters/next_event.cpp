/*
 * Formats the time left until an event as a short text and picks the line shown beneath its title.
 */
#include "ui/presenters/next_event.hpp"

#include <cmath>

namespace pavisk::ui {

std::string countdown(const PavItem& event, Date now) {
  if (!event.start)
    return "";
  const double seconds = event.start->secondsSince(now);
  // Any part of a minute ahead counts as a whole minute.
  const long long minutes = static_cast<long long>(std::ceil(seconds / 60.0));
  if (minutes <= 0)
    return "now";
  if (minutes <= 59)
    return "in " + std::to_string(minutes) + " min";
  // Rounding came first, so 3541 seconds is 60 minutes and reads "in 1h", while 3601 seconds is 61
  // and reads "in 1h 1m".
  const long long hours = minutes / 60;
  const long long rest = minutes % 60;
  if (rest == 0)
    return "in " + std::to_string(hours) + "h";
  return "in " + std::to_string(hours) + "h " + std::to_string(rest) + "m";
}

std::optional<std::string> nextEventDetail(const PavItem& event) {
  const std::string& text = event.location ? *event.location : event.listName;
  if (text.empty())
    return std::nullopt;
  return text;
}

}  // namespace pavisk::ui
