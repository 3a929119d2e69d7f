#pragma once

// PageFetcher on libcurl. Every fetch uses its own handle, so one instance
// serves any number of threads. Only http and https are allowed, for the
// first request and for every redirect; the body is read into memory up to
// the request's cap, and the transfer is aborted as soon as the server sends
// more. Content encodings the library supports (gzip, deflate, …) are
// accepted and undone before the cap counts.

#include "ports/page_fetcher.hpp"

namespace pavisk {

class CurlPageFetcher final : public PageFetcher {
 public:
  CurlPageFetcher();
  PageFetchResult fetch(const PageRequest& request) override;

  // Redirects followed before the download counts as failed.
  static constexpr long kMaxRedirects = 20;
};

}  // namespace pavisk
