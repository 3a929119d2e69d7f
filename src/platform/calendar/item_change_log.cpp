/*
 * Keeps a short run of consecutive changes and answers a query by joining the sets recorded after
 * a given count, or with absence when the run cannot vouch for every one.
 */
#include "platform/calendar/item_change_log.hpp"

namespace pavisk::calendar_detail {

void ItemChangeLog::record(uint64_t count, std::optional<std::set<std::string>> items) {
  if (!changes_.empty() && changes_.back().first + 1 != count) {
    changes_.clear();
  }
  // A set this large would fail the union check in touchedSince() anyway, so only "unknown" is
  // stored.
  if (items && items->size() > mostItems_) {
    items.reset();
  }
  changes_.emplace_back(count, std::move(items));
  while (changes_.size() > counts_) {
    changes_.pop_front();
  }
}

std::optional<std::set<std::string>> ItemChangeLog::touchedSince(uint64_t since,
                                                                 uint64_t now) const {
  if (since > now) {
    return std::nullopt;
  }
  std::set<std::string> touched;
  if (since == now) {
    return touched;
  }
  if (changes_.empty() || changes_.front().first > since + 1 || changes_.back().first != now) {
    return std::nullopt;
  }
  // With counts 5, 6, 7 kept and `since` 5, the start index is 5 + 1 - 5 = 1, so 6 and 7 are
  // joined.
  for (auto it = changes_.begin() + static_cast<std::ptrdiff_t>(since + 1 - changes_.front().first);
       it != changes_.end(); ++it) {
    if (!it->second) {
      return std::nullopt;
    }
    touched.insert(it->second->begin(), it->second->end());
    if (touched.size() > mostItems_) {
      return std::nullopt;
    }
  }
  return touched;
}

}  // namespace pavisk::calendar_detail
