#pragma once

#include <optional>
#include <string>

#include "support/date.hpp"

namespace pavisk {

// A resolved date phrase: the moment, an optional end of a range, whether a
// clock time was given, and the phrase in the user's own wording.
struct ResolvedDate {
  Date start;
  std::optional<Date> end;
  bool hasTime = false;
  std::string matchedText;
  bool operator==(const ResolvedDate&) const = default;
};

}  // namespace pavisk
