#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/date.hpp"

namespace pavisk {

// One numbered line of the last list a channel showed: the number and the
// entry it stands for (its reference text), with the entry's last-modified
// date when the list was shown and, for an occurrence of a repeating event,
// the start of the occurrence the line showed.
struct ListEntry {
  std::int64_t n = 0;
  std::string itemID;
  std::string kind;
  std::optional<Date> lastModified;
  std::optional<Date> occurrenceStart;

  bool operator==(const ListEntry&) const = default;
};

}  // namespace pavisk
