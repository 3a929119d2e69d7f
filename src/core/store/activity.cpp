/*
 * Maps the four activity outcomes to their texts and back, and picks the outcome for an activity.
 * One name table serves both directions, so the JSON functions write exactly the texts they
 * accept.
 */
#include "core/store/activity.hpp"

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr auto kOutcomes = nameTable<Activity::Outcome>({{Activity::Outcome::saved, "saved"},
                                                         {Activity::Outcome::handled, "handled"},
                                                         {Activity::Outcome::failed, "failed"},
                                                         {Activity::Outcome::ignored, "ignored"}});

}  // namespace

std::string_view rawValue(Activity::Outcome outcome) {
  return kOutcomes.name(outcome);
}

std::optional<Activity::Outcome> activityOutcomeFromRawValue(std::string_view raw) {
  return kOutcomes.value(raw);
}

void to_json(Json& j, Activity::Outcome outcome) {
  j = std::string(rawValue(outcome));
}

void from_json(const Json& j, Activity::Outcome& outcome) {
  // The type is tested before get, so a non-string raises JsonDecodeError just as an unknown name
  // does; outcome is assigned only after both tests pass.
  if (!j.is_string())
    throw JsonDecodeError("outcome: data corrupted: not a string");
  const auto text = j.get<std::string>();
  const auto parsed = activityOutcomeFromRawValue(text);
  if (!parsed)
    throw JsonDecodeError("outcome: data corrupted: unknown value \"" + text + "\"");
  outcome = *parsed;
}

// The order decides: captured wins over a command, and a command over the result text. With
// neither, a result "image: unreadable" gives failed and "done" gives ignored.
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
