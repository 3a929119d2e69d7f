#pragma once

// PageFetcher on libcurl. Every fetch uses its own handle, so one instance
// serves any number of threads. Only http and https are allowed, for the
// first request and for every redirect; the body is read into memory up to
// the request's cap, and the transfer is aborted as soon as the server sends
// more. Content encodings the library supports (gzip, deflate, …) are
// accepted and undone before the cap counts.

#include <string>
#include <vector>

#include "ports/page_fetcher.hpp"

namespace pavisk {

class CurlPageFetcher final : public PageFetcher {
 public:
  CurlPageFetcher();
  // Names answered without asking the resolver, each "host:port:address"
  // (the library's own form): tests reach a local server under any name.
  explicit CurlPageFetcher(std::vector<std::string> resolve);
  PageFetchResult fetch(const PageRequest& request) override;

  // Redirects followed before the download counts as failed.
  static constexpr long kMaxRedirects = 20;

 private:
  std::vector<std::string> resolve_;
};

}  // namespace pavisk
