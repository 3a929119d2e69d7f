#pragma once

// Handing one request body to a web service: a POST with a content type and
// a time limit, no redirects followed. CurlHttpPoster (platform/http)
// implements it.
//
// A failed delivery is a result, never an exception: either the transport
// failed (`error` says how) or the service answered with its status code;
// judging that code is the caller's business.

#include <string>

namespace pavisk {

struct HttpPost {
  std::string url;  // absolute, scheme http or https
  std::string contentType;
  std::string body;
  // The limit on the whole exchange.
  double timeoutSeconds = 10;
  bool operator==(const HttpPost&) const = default;
};

struct HttpPostResult {
  // 0 when no answer came.
  long statusCode = 0;
  // Empty when an answer came; otherwise what went wrong (for logs).
  std::string error;
  // A 2xx answer: the service took the body.
  bool accepted() const { return error.empty() && statusCode >= 200 && statusCode < 300; }
  bool operator==(const HttpPostResult&) const = default;
};

class HttpPosting {
 public:
  virtual ~HttpPosting() = default;
  // Blocks until the exchange ends. Safe to call from several threads at once.
  virtual HttpPostResult post(const HttpPost& request) = 0;
};

}  // namespace pavisk
