#pragma once

// Downloading one web page: a GET request with a browser identity, a time
// limit and a cap on the body, following redirects. Only http and https are
// fetched, on the first request and on every redirect. CurlPageFetcher
// (platform/linkfetch) implements it.
//
// A failed download is a result (PageFetchError), never an exception. A
// response with any status code is a response; judging the status is the
// caller's business.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace pavisk {

struct PageRequest {
  std::string url;        // absolute, scheme http or https
  std::string userAgent;  // sent as the "User-Agent" header
  // The limit on the whole download, redirects included.
  double timeoutSeconds = 10;
  // The download stops once the body holds this many bytes.
  std::size_t maxBytes = 600000;
  bool operator==(const PageRequest&) const = default;
};

struct PageResponse {
  long statusCode = 0;
  // The address of the last response (after redirects).
  std::string finalURL;
  // The "Content-Type" header of the last response, as sent.
  std::optional<std::string> contentType;
  // At most maxBytes of the body (content encodings already undone).
  std::string body;
  // Set when the server had more than maxBytes to send and the download was
  // stopped there.
  bool truncated = false;
  bool operator==(const PageResponse&) const = default;
};

enum class PageFetchFailure {
  refusedScheme,  // the address or a redirect used a scheme other than http(s)
  timedOut,
  transport,  // anything else: name resolution, connection, TLS, protocol
};

struct PageFetchError {
  PageFetchFailure failure = PageFetchFailure::transport;
  std::string message;  // for logs; may quote the address
  bool operator==(const PageFetchError&) const = default;
};

using PageFetchResult = std::variant<PageResponse, PageFetchError>;

class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // Blocks until the download ends. Safe to call from several threads at
  // once. Never throws.
  virtual PageFetchResult fetch(const PageRequest& request) = 0;
};

}  // namespace pavisk
