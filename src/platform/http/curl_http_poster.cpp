/*
 * Sends one blocking POST per call on a fresh libcurl handle. A transfer that fails gives status 0
 * and a text; one that completes gives the server's status, 4xx and 5xx included, and no text.
 */
#include "platform/http/curl_http_poster.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/http/curl_handles.hpp"

namespace pavisk {

namespace {

// The answer's body is not used.
std::size_t dropBody(char*, std::size_t size, std::size_t count, void*) {
  // Counts everything as taken; a smaller number would abort the transfer.
  return size * count;
}

}  // namespace

HttpPostResult CurlHttpPoster::post(const HttpPost& request) {
  initialiseCurlOnce();
  CurlEasyHandle curl = newCurlTransfer();
  if (!curl)
    return {0, "could not create a transfer"};
  CURL* h = curl.get();

  // The whole body goes at once: no "Expect: 100-continue" wait first.
  const std::string contentType = "Content-Type: " + request.contentType;
  CurlStringList headers(curl_slist_append(nullptr, contentType.c_str()));
  // A name with no value removes that header. If the append fails, `headers` still owns the first
  // entry.
  curl_slist* withExpect = headers ? curl_slist_append(headers.get(), "Expect:") : nullptr;
  if (!withExpect)
    return {0, "could not make the request's headers"};
  char errorText[CURL_ERROR_SIZE] = {};
  // At least one millisecond: zero would mean no limit at all.
  const double ms = std::isfinite(request.timeoutSeconds) ? request.timeoutSeconds * 1000.0 : 0.0;
  // 2.5 s gives 2500 ms and 0.0004 s gives 1 ms; an infinite or NaN timeout also ends at 1 ms.
  const long timeoutMs = static_cast<long>(std::clamp(ms, 1.0, 86400000.0));

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so the body must outlive the transfer. The explicit size lets
  // it contain zero bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &dropBody);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK)
    return {0, errorText[0] != '\0' ? errorText : curl_easy_strerror(code)};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return {status, {}};
}

}  // namespace pavisk
