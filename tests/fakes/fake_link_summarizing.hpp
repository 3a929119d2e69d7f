/*
 * Hands a copy of one stored answer to each caller of summarize and logs the arguments it came
 * with. One mutex guards both the answer and the log, so a test may script or inspect while
 * another thread summarizes.
 */
#pragma once

// LinkSummarizing with one scripted answer for every link (none by default).
// Records what it was asked.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bookmarks/link_summarizer.hpp"

namespace pavisk::testing {

class FakeLinkSummarizing final : public LinkSummarizing {
 public:
  struct Request {
    std::optional<std::string> title;
    std::optional<std::string> site;
    std::optional<std::string> description;
    std::vector<std::string> knownTags;
    // Compares all four fields, so the order of knownTags counts too.
    bool operator==(const Request&) const = default;
  };

  void answer(std::optional<LinkSummary> summary) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(summary);
  }

  // The stop token is ignored: a call whose stop was already requested is still recorded and
  // answered.
  std::optional<LinkSummary> summarize(const std::optional<std::string>& title,
                                       const std::optional<std::string>& site,
                                       const std::optional<std::string>& description,
                                       const std::vector<std::string>& knownTags,
                                       std::stop_token = {}) const override {
    std::lock_guard lock(mutex_);
    requests_.push_back(Request{title, site, description, knownTags});
    return answer_;
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<LinkSummary> answer_;
  // Mutable because summarize is const yet has to append here.
  mutable std::vector<Request> requests_;
};

}  // namespace pavisk::testing
