#pragma once

// Which items each recent change of the store touched, for the store's
// changesSince(): the change that brought the count to N is recorded as the
// identifiers it touched, or as unknown. Only the last few changes are kept.
// Callers serialise access (the store's lock).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace pavisk::calendar_detail {

class ItemChangeLog {
 public:
  // Keeps the last `counts` changes; a union of more than `mostItems`
  // identifiers is answered as unknown.
  explicit ItemChangeLog(size_t counts = 64, size_t mostItems = 1024)
      : counts_(counts), mostItems_(mostItems) {}

  // The change that brought the count to `count`: the identifiers it
  // touched, or absent when that is unknown. Counts come one by one; a gap
  // forgets what was recorded before it.
  void record(uint64_t count, std::optional<std::set<std::string>> items);
  // Every identifier touched by the changes after `since` up to `now`;
  // absent when one of them is unknown or no longer kept.
  std::optional<std::set<std::string>> touchedSince(uint64_t since, uint64_t now) const;

 private:
  size_t counts_;
  size_t mostItems_;
  // Oldest first, counts one by one.
  std::deque<std::pair<uint64_t, std::optional<std::set<std::string>>>> changes_;
};

}  // namespace pavisk::calendar_detail
