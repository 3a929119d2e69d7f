#pragma once

// LinkMetadataFetching with scripted answers by address; an address without
// one gets an empty LinkInfo. Records every address asked for.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/bookmarks/link_metadata_fetching.hpp"

namespace pavisk::testing {

class FakeLinkMetadataFetching final : public LinkMetadataFetching {
 public:
  void answer(const std::string& url, LinkInfo info) {
    std::lock_guard lock(mutex_);
    answers_[url] = std::move(info);
  }

  LinkInfo fetch(const Url& url) override {
    std::lock_guard lock(mutex_);
    fetched_.push_back(url.absoluteString());
    const auto it = answers_.find(url.absoluteString());
    return it == answers_.end() ? LinkInfo{} : it->second;
  }

  std::vector<std::string> fetched() const {
    std::lock_guard lock(mutex_);
    return fetched_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, LinkInfo> answers_;
  std::vector<std::string> fetched_;
};

}  // namespace pavisk::testing
