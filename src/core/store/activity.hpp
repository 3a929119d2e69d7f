#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/date.hpp"
#include "support/json.hpp"

namespace pavisk {

// One line of the activity log: a message the Messages pipeline handled and
// what became of it.
struct Activity {
  enum class Outcome { saved, handled, failed, ignored };

  std::int64_t id = 0;  // the Messages row id
  Date at;              // when the message was received (when read, if unknown)
  std::optional<std::string> input;
  std::optional<std::string> result;
  Outcome outcome = Outcome::ignored;

  bool operator==(const Activity&) const = default;
};

inline constexpr std::array<Activity::Outcome, 4> kAllActivityOutcomes = {
    Activity::Outcome::saved, Activity::Outcome::handled, Activity::Outcome::failed,
    Activity::Outcome::ignored};

// "saved", "handled", "failed", "ignored".
std::string_view rawValue(Activity::Outcome outcome);
std::optional<Activity::Outcome> activityOutcomeFromRawValue(std::string_view raw);

// JSON: the outcome's word; reading accepts exactly the four words.
void to_json(Json& j, Activity::Outcome outcome);
void from_json(const Json& j, Activity::Outcome& outcome);

// How a processed message reads in the activity log, from its command, result
// and captured flag: saved when captured, handled when it had a command,
// failed when its result reports an unreadable voice message or image,
// ignored otherwise.
Activity::Outcome classifyActivity(bool captured, const std::optional<std::string>& command,
                                   const std::optional<std::string>& result);

// A message that was captured as a new entry.
struct RecentCapture {
  std::int64_t id = 0;  // the Messages row id
  Date at;
  std::string summary;

  bool operator==(const RecentCapture&) const = default;
};

}  // namespace pavisk
