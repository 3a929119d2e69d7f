#pragma once

// A PageFetcher that serves scripted results by address and records every
// request. It keeps the contract of the real one: only http and https are
// fetched, and a body beyond the request's cap is cut there and marked
// truncated. An address without a script fails as a transport error.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/url.hpp"
#include "ports/page_fetcher.hpp"

namespace pavisk::testing {

class FakePageFetcher final : public PageFetcher {
 public:
  // Serves `response` for `url`; its final address defaults to `url`.
  void serve(const std::string& url, PageResponse response) {
    if (response.finalURL.empty())
      response.finalURL = url;
    std::lock_guard lock(mutex_);
    results_[url] = std::move(response);
  }
  void page(const std::string& url, std::string body, long status = 200) {
    PageResponse response;
    response.statusCode = status;
    response.body = std::move(body);
    serve(url, std::move(response));
  }
  void fail(const std::string& url, PageFetchFailure failure) {
    std::lock_guard lock(mutex_);
    results_[url] = PageFetchError{failure, "scripted failure"};
  }

  PageFetchResult fetch(const PageRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto url = Url::parse(request.url);
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
      return PageFetchError{PageFetchFailure::refusedScheme, "only http and https are fetched"};
    const auto it = results_.find(request.url);
    if (it == results_.end())
      return PageFetchError{PageFetchFailure::transport, "no such page"};
    PageFetchResult result = it->second;
    if (auto* response = std::get_if<PageResponse>(&result);
        response != nullptr && response->body.size() > request.maxBytes) {
      response->body.resize(request.maxBytes);
      response->truncated = true;
    }
    return result;
  }

  std::vector<PageRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PageFetchResult> results_;
  std::vector<PageRequest> requests_;
};

}  // namespace pavisk::testing
