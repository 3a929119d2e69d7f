/*
 * Turns processed messages into the groups, chips and strings that the Activity page draws. A
 * row's date goes through the day titles, which compare calendar days against the `now` passed in,
 * while its text goes through the cleaning of input and result before the two lines are put
 * together. Nothing changes between calls: clock, calendar and locale come in as arguments, so the
 * rows can be worked out again at any time.
 */
#include "ui/presenters/activity_page.hpp"

#include <unicode/utf16.h>

#include <array>
#include <cctype>

#include "support/date_format.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk::ui {

const OutcomeStyle& outcomeStyle(Activity::Outcome outcome) {
  // Indexed by the outcome's numeric value, so the entries must stay in the order of the enum's
  // values, and a new outcome needs an entry here. Being static, the table outlives the returned
  // reference.
  static constexpr std::array<OutcomeStyle, 4> kStyles = {{
      {"checkmark", "green", "saved"},
      {"arrowshape.turn.up.left.fill", "blue", "answered"},
      {"exclamationmark", "orange", "failed"},
      {"minus", "gray", "skipped"},
  }};
  return kStyles[static_cast<std::size_t>(outcome)];
}

std::vector<OutcomeChip> outcomeChips(const std::vector<Activity>& activity) {
  std::vector<OutcomeChip> chips;
  for (Activity::Outcome outcome : kAllActivityOutcomes) {
    int count = 0;
    for (const Activity& a : activity)
      count += a.outcome == outcome ? 1 : 0;
    if (count > 0)
      chips.push_back(
          {outcome, count, std::to_string(count) + " " + std::string(outcomeStyle(outcome).word)});
  }
  return chips;
}

std::string dayTitle(Date at, Date now, const Calendar& calendar, std::string_view locale) {
  const Date day = calendar.startOfDay(at);
  const Date today = calendar.startOfDay(now);
  if (day == today)
    return "Today";
  // The step back is made in calendar days and not as 24 hours, since a day with a clock change is
  // shorter or longer.
  if (auto yesterday = calendar.addingDays(today, -1);
      yesterday && calendar.startOfDay(*yesterday) == day)
    return "Yesterday";
  return formatLocal(at, kWeekdayDaySkeleton, calendar, locale);
}

std::vector<DayGroup> dayGroups(const std::vector<Activity>& activity, Date now,
                                const Calendar& calendar, std::string_view locale) {
  std::vector<DayGroup> groups;
  for (const Activity& row : activity) {
    std::string title = dayTitle(row.at, now, calendar, locale);
    // Only the last group is compared, so rows dated today, yesterday, today give three groups,
    // not two.
    if (!groups.empty() && groups.back().title == title) {
      groups.back().rows.push_back(row);
      continue;
    }
    groups.push_back({"day-" + std::to_string(row.id), std::move(title), {row}});
  }
  return groups;
}

std::optional<std::string> activityInput(const Activity& activity) {
  if (!activity.input || activity.input->empty())
    return std::nullopt;
  constexpr std::string_view kImage = "[image]";
  // Only the leading marker is replaced and the rest is kept: "[image] lunch" becomes "Photo
  // lunch".
  if (activity.input->starts_with(kImage))
    return "Photo" + activity.input->substr(kImage.size());
  return activity.input;
}

std::string ignoredLabel(const std::optional<std::string>& result) {
  if (!result)
    return "";
  if (*result == "tapback ignored")
    return "Tapback";
  if (*result == "sticker ignored")
    return "Sticker";
  if (*result == "attachment only")
    return "Attachment with nothing to read";
  return *result;
}

namespace {
std::string firstLine(std::string_view line) {
  const icu::UnicodeString u = text::toUnicode(line);
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (text::isLineBreak(c))
      return text::toUtf8(u, 0, i);
    // Steps 2 units over a character outside the basic plane, such as an emoji, and 1 over others,
    // so `i` stays on a character boundary.
    i += U16_LENGTH(c);
  }
  return std::string(line);
}

std::string removingAll(std::string s, std::string_view piece) {
  // `piece` must not be empty: it would be found at the same place forever.
  for (auto at = s.find(piece); at != std::string::npos; at = s.find(piece, at))
    s.erase(at, piece.size());
  return s;
}
}  // namespace

std::string activitySummary(const Activity& activity) {
  if (activity.outcome == Activity::Outcome::ignored)
    return ignoredLabel(activity.result);
  static const Regex kCorrectionHint(R"( Reply [a-z] if it's an? \w+\.)");
  std::string answer = removingAll(activity.result.value_or(""), "\U0001F4D3 Quenbo:");
  answer = kCorrectionHint.replaceAll(answer, "");
  // Trimming comes before the cut, because a line break left at the front would make the first
  // line empty.
  return firstLine(text::trimWhitespaceAndNewlines(answer));
}

ActivityLines activityLines(const Activity& activity) {
  ActivityLines lines;
  const auto input = activityInput(activity);
  if (input) {
    lines.first = *input;
  } else {
    lines.first = std::string(outcomeStyle(activity.outcome).word);
    if (!lines.first.empty())
      lines.first[0] = static_cast<char>(std::toupper(lines.first[0]));
  }
  std::string summary = activitySummary(activity);
  // A summary equal to the input is dropped so that the row doesn't say the same thing twice.
  if (!summary.empty() && (!input || summary != *input))
    lines.second = std::move(summary);
  return lines;
}

std::string activityTime(Date at, const Calendar& calendar, std::string_view locale) {
  return formatLocal(at, kShortTimeSkeleton, calendar, locale);
}

}  // namespace pavisk::ui
