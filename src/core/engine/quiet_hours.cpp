/*
 * Reads, tests and writes a daily span of quiet hours, which may run past midnight.
 */
#include "core/engine/quiet_hours.hpp"

#include <cstdint>
#include <vector>

#include "support/decimal.hpp"

namespace pavisk {

std::optional<QuietHours> QuietHours::parse(std::string_view text) {
  // A piece has no "-" left, so the only sign a number can carry is "+".
  const std::vector<int64_t> numbers = wholeDecimalPieces(text, '-', /*trimSpacesAndTabs=*/true);
  if (numbers.size() != 2)
    return std::nullopt;
  const int64_t start = numbers[0];
  const int64_t end = numbers[1];
  // The hours are compared before 24 is folded to 0, so "0-24" passes as 0 and 24 while "0-0" is
  // refused.
  if (start < 0 || start > 23 || end < 0 || end > 24 || start == end)
    return std::nullopt;
  return QuietHours{static_cast<int>(start), end == 24 ? 0 : static_cast<int>(end)};
}

bool QuietHours::contains(Date date, const Calendar& calendar) const {
  const int h = calendar.components(date).hour;
  if (startHour < endHour)
    return startHour <= h && h < endHour;
  // Here the span wraps midnight: 23-7 takes hour 23 and hours 0 to 6. With equal hours the two
  // tests together cover the whole day.
  return h >= startHour || h < endHour;
}

std::string QuietHours::description() const {
  if (isAllDay())
    return "0-24";
  return std::to_string(startHour) + "-" + std::to_string(endHour);
}

}  // namespace pavisk
