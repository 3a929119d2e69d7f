#pragma once

// HttpPosting on libcurl: each post uses its own handle, so one instance
// serves any number of threads. Only http and https are used; the answer's
// body is read and dropped.

#include "ports/http_posting.hpp"

namespace pavisk {

class CurlHttpPoster final : public HttpPosting {
 public:
  HttpPostResult post(const HttpPost& request) override;
};

}  // namespace pavisk
