#pragma once

// The dashboard's wire records and the one JSON encoder and decoder rules
// they share: keys are the field names in field order, optional fields
// without a value are left out (null is never written), dates are ISO 8601
// date-times in whole seconds written in UTC with "Z". On input a required
// key that is missing, null or of the wrong type fails the whole body with
// JsonDecodeError; unknown keys are ignored.

#include <optional>
#include <string>

#include "core/support/json.hpp"

namespace pavisk {

// One reminder list or calendar on offer, with whether it is watched.
struct APISource {
  std::string id;
  std::string title;
  bool isReminders = false;
  bool watched = false;
  std::optional<std::string> color;  // "#rrggbb"

  bool operator==(const APISource&) const = default;
};

Json toJson(const APISource& source);

}  // namespace pavisk
