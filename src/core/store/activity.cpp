#include "core/store/activity.hpp"

namespace pavisk {

std::string_view rawValue(Activity::Outcome outcome) {
  switch (outcome) {
    case Activity::Outcome::saved:
      return "saved";
    case Activity::Outcome::handled:
      return "handled";
    case Activity::Outcome::failed:
      return "failed";
    case Activity::Outcome::ignored:
      return "ignored";
  }
  return "ignored";
}

std::optional<Activity::Outcome> activityOutcomeFromRawValue(std::string_view raw) {
  for (auto outcome : kAllActivityOutcomes) {
    if (rawValue(outcome) == raw)
      return outcome;
  }
  return std::nullopt;
}

void to_json(Json& j, Activity::Outcome outcome) {
  j = std::string(rawValue(outcome));
}

void from_json(const Json& j, Activity::Outcome& outcome) {
  if (!j.is_string())
    throw JsonDecodeError("outcome: data corrupted: not a string");
  const auto text = j.get<std::string>();
  const auto parsed = activityOutcomeFromRawValue(text);
  if (!parsed)
    throw JsonDecodeError("outcome: data corrupted: unknown value \"" + text + "\"");
  outcome = *parsed;
}

Activity::Outcome classifyActivity(bool captured, const std::optional<std::string>& command,
                                   const std::optional<std::string>& result) {
  if (captured)
    return Activity::Outcome::saved;
  if (command)
    return Activity::Outcome::handled;
  if (result && (result->starts_with("voice message:") || result->starts_with("image:"))) {
    return Activity::Outcome::failed;
  }
  return Activity::Outcome::ignored;
}

}  // namespace pavisk
