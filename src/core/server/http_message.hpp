#pragma once

// One HTTP request and its answer as the dashboard front sees them: plain
// values without the HTTP library's types, so that only the server's own
// translation unit includes it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/server/live_hub.hpp"

namespace pavisk {

struct HttpRequest {
  std::string method;  // "GET", "POST", …
  // The request target up to its "?", as sent (percent-escapes kept).
  std::string path;
  // The query's items in order, percent-decoded where the escapes are valid
  // ("+" stays "+"); an item without "=" has the empty value.
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header with that name (compared without case);
  // null when there is none.
  const std::string* header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A handler's answer: a response, or the upgrade of the connection to a
// WebSocket. For an upgrade the server makes the handshake (refusing what is
// not a WebSocket GET) and then calls `open` once for the connection's frames.
struct HttpAnswer {
  HttpResponse response;
  std::function<LiveHandler::Messages()> upgrade;
  std::size_t frameLimit = 0;  // the largest frame the client may send
};

// Splits a request target into the path (up to "?", unchanged) and the query
// items (split at "&", empty pieces left out, name and value at the first "=";
// each decoded by itself when its escapes are valid, else kept as written).
void splitTarget(std::string_view target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query);

}  // namespace pavisk
