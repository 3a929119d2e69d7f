/*
 * Fetches one page per call: it checks the scheme, follows redirects within http and https, and
 * collects the body up to the request's cap. writeBody() stops the transfer at the cap, and
 * fetch() then treats that abort as a success marked truncated. Other libcurl errors become a
 * PageFetchError, while an HTTP error status is still a response.
 */
#include "platform/linkfetch/curl_page_fetcher.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/http/curl_handles.hpp"
#include "support/url.hpp"

namespace pavisk {

namespace {

struct Body {
  std::string bytes;
  std::size_t cap = 0;
  bool truncated = false;
};

// Keeps at most `cap` bytes. Returning less than it was given makes the
// library abort the transfer with CURLE_WRITE_ERROR, so nothing beyond the
// cap is downloaded.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  // Cannot wrap, as the bytes held never exceed the cap. With a cap of 10 and 8 held, a block of 5
  // adds 2 and stops; a block of 2 fits exactly and is not a truncation.
  const std::size_t room = body->cap - body->bytes.size();
  if (n > room) {
    body->bytes.append(data, room);
    body->truncated = true;
    return 0;
  }
  body->bytes.append(data, n);
  return n;
}

// A URL that does not parse counts as not being a web one.
bool isWebScheme(std::string_view url) {
  const auto parsed = Url::parse(url);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

PageFetchError failure(PageFetchFailure kind, std::string message) {
  return PageFetchError{kind, std::move(message)};
}

}  // namespace

CurlPageFetcher::CurlPageFetcher() = default;

CurlPageFetcher::CurlPageFetcher(std::vector<std::string> resolve) : resolve_(std::move(resolve)) {}

PageFetchResult CurlPageFetcher::fetch(const PageRequest& request) {
  if (!isWebScheme(request.url))
    return failure(PageFetchFailure::refusedScheme, "only http and https are fetched");
  initialiseCurlOnce();

  CurlEasyHandle curl = newCurlTransfer();
  if (!curl)
    return failure(PageFetchFailure::transport, "could not create a transfer");
  CURL* h = curl.get();

  Body body;
  body.cap = request.maxBytes;
  char errorText[CURL_ERROR_SIZE] = {};
  // At least one millisecond: zero would mean no limit at all.
  const double ms = std::isfinite(request.timeoutSeconds) ? request.timeoutSeconds * 1000.0 : 0.0;
  const long timeoutMs = static_cast<long>(std::clamp(ms, 1.0, 86400000.0));

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The check at the start sees only the first URL; this one holds for each redirect.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  CurlStringList resolve;
  for (const std::string& entry : resolve_) {
    // Appending returns the head of the list, so after the first entry `grown` is what `resolve`
    // already owns. On failure the entries so far are freed by `resolve`.
    curl_slist* grown = curl_slist_append(resolve.get(), entry.c_str());
    if (grown == nullptr)
      return failure(PageFetchFailure::transport, "could not list the names to resolve");
    if (!resolve)
      resolve.reset(grown);  // the first entry starts the list; later ones keep its head
  }
  if (resolve)
    curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());

  const CURLcode code = curl_easy_perform(h);
  // Both conditions are needed: the flag shows that the write error came from the cap.
  const bool cutAtCap = code == CURLE_WRITE_ERROR && body.truncated;
  if (code != CURLE_OK && !cutAtCap) {
    const std::string message = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT:
        return failure(PageFetchFailure::timedOut, message);
      case CURLE_UNSUPPORTED_PROTOCOL:
        // A redirect to another scheme ends here, while too many redirects fall under transport.
        return failure(PageFetchFailure::refusedScheme, message);
      default:
        return failure(PageFetchFailure::transport, message);
    }
  }

  PageResponse response;
  long status = 0;
  // After redirects this is the status of the last response.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.statusCode = status;
  // libcurl owns this string and the content type and frees them with the handle, so the response
  // takes copies.
  char* finalURL = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalURL) == CURLE_OK && finalURL != nullptr)
    response.finalURL = finalURL;
  else
    response.finalURL = request.url;
  char* contentType = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
      contentType != nullptr) {
    response.contentType = contentType;
  }
  response.body = std::move(body.bytes);
  response.truncated = body.truncated;
  return response;
}

}  // namespace pavisk
