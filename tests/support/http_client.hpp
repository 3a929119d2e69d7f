#pragma once

// A real HTTP client for tests of the dashboard server: libcurl, with the
// request target sent exactly as written (no dot-segment clean-up), so that
// tests can send what a hostile client would. Every test program links
// libcurl (pavisk_test_support).

#include <curl/curl.h>
#include <strings.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pavisk::testing {

struct HttpResult {
  long status = 0;
  std::string statusLine;  // "HTTP/1.1 201 Created"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  // libcurl's failure, empty on success

  // The value of the first header with that name (without regard to case);
  // empty when there is none.
  std::string header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (strcasecmp(key.c_str(), name.c_str()) == 0)
        return value;
    }
    return {};
  }
  bool hasHeader(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (strcasecmp(key.c_str(), name.c_str()) == 0)
        return true;
    }
    return false;
  }
};

struct HttpCall {
  std::string method = "GET";
  std::string target = "/";  // path and query, sent as written
  // Extra header lines ("Host: evil.example"); "Name:" removes a header
  // libcurl would send itself.
  std::vector<std::string> headers;
  std::string body;
};

// Sends one request to 127.0.0.1:`port`.
inline HttpResult httpRequest(std::uint16_t port, const HttpCall& call) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.error = "curl_easy_init failed";
    return result;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + call.target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  if (call.method == "HEAD")
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!call.body.empty() || call.method == "POST" || call.method == "PATCH") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
  }
  curl_slist* list = nullptr;
  list = curl_slist_append(list, "Expect:");
  for (const auto& line : call.headers)
    list = curl_slist_append(list, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        auto* r = static_cast<HttpResult*>(out);
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
          line.pop_back();
        if (line.starts_with("HTTP/")) {
          r->statusLine = line;
          r->headers.clear();
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
          r->headers.emplace_back(line.substr(0, colon), value);
        }
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK)
    result.error = curl_easy_strerror(code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace pavisk::testing
