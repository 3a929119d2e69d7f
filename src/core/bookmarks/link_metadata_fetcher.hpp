#pragma once

// The metadata road for one link: the site name from the host and the
// default icon first, then the page itself, downloaded with a desktop-browser
// identity (only http and https, redirects followed, at most 600000 bytes,
// under the time limit) and scanned with OpenGraph. A failed download or a
// status outside 200-299 leaves the page's fields absent. There is no
// further title source on this platform, so a page without a title leaves
// the title absent.
//
// Holds no mutable state: fetch may run on several threads at once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/bookmarks/link_metadata_fetching.hpp"
#include "ports/page_fetcher.hpp"

namespace pavisk {

class LinkMetadataFetcher final : public LinkMetadataFetching {
 public:
  static constexpr double kDefaultTimeout = 10;
  static constexpr std::size_t kMaxPageBytes = 600000;
  static constexpr std::string_view kUserAgent =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/18.0 Safari/605.1.15";

  // `timeout`: seconds for the whole download.
  explicit LinkMetadataFetcher(std::shared_ptr<PageFetcher> pages,
                               double timeout = kDefaultTimeout);

  double timeout() const { return timeout_; }

  LinkInfo fetch(const Url& url) override;

  // "<scheme>://<host>[:<port>]/favicon.ico" of the link (user information,
  // path and query left out); absent without a scheme or a host.
  static std::optional<Url> defaultIcon(const Url& url);
  // The link's host as a person reads it (displayHost: "xn--" labels in
  // Unicode), without a leading "www." label; absent without a host.
  static std::optional<std::string> site(const Url& url);
  // The address the page is asked for: the link with a host beyond ASCII in
  // its IDNA form, which name resolution and the HTTP library take.
  static std::string requestAddress(const Url& url);
  // The body as text: in the character set the Content-Type header names
  // when a converter knows it, else UTF-8 with invalid sequences as U+FFFD;
  // then NFC. A declared set that plainly does not fit the body gives way to
  // UTF-8: when the body is clean UTF-8 (valid, without control characters
  // but tab and line breaks) and reading it in the declared set replaces
  // some of it, makes control characters of it or loses "<" characters (an
  // ASCII page declared UTF-16, UTF-32, UTF-7 or EBCDIC).
  static std::string pageText(const PageResponse& response);

 private:
  std::shared_ptr<PageFetcher> pages_;
  double timeout_;
};

}  // namespace pavisk
