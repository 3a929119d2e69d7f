#pragma once

// What the program learns about a link it saves as a bookmark: the engine's
// swappable collaborator. LinkMetadataFetcher is the implementation; tests
// use FakeLinkMetadataFetching (tests/fakes).

#include "core/store/bookmark.hpp"
#include "support/url.hpp"

namespace pavisk {

class LinkMetadataFetching {
 public:
  virtual ~LinkMetadataFetching() = default;
  // Blocks for the download (callers run it off their interactive thread).
  // Never fails: what cannot be learnt stays absent.
  virtual LinkInfo fetch(const Url& url) = 0;
};

}  // namespace pavisk
