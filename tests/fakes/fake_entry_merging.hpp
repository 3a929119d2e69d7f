#pragma once

// EntryMerging with one scripted answer (none by default: the caller then
// appends). Records every candidate it was offered.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/follow_up.hpp"

namespace pavisk::testing {

class FakeEntryMerging final : public EntryMerging {
 public:
  void answer(std::optional<MergedEntry> merged) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(merged);
  }

  std::optional<MergedEntry> merge(std::string_view text, const FollowUpCandidate& candidate, Date,
                                   std::stop_token = {}) const override {
    std::lock_guard lock(mutex_);
    offered_.push_back({std::string(text), candidate});
    return answer_;
  }

  std::vector<std::pair<std::string, FollowUpCandidate>> offered() const {
    std::lock_guard lock(mutex_);
    return offered_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<MergedEntry> answer_;
  mutable std::vector<std::pair<std::string, FollowUpCandidate>> offered_;
};

}  // namespace pavisk::testing
