#pragma once

// The dashboard's JSON API of a running program, as the web page calls it:
// a POST to "/api/command" or "/api/ask" with the key the program wrote into
// server.json in its data folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

namespace pavisk::testing {

// The dashboard's answer to `body` posted to `target` ("/api/command",
// "/api/ask"), with the key the program wrote into server.json.
inline HttpResult dashboardPost(const std::filesystem::path& home, const std::string& target,
                                const Json& body) {
  const Json server = Json::parse(readText(home / "server.json"));
  HttpCall call;
  call.method = "POST";
  call.target = target;
  call.headers = {"Authorization: Bearer " + server.at("token").get<std::string>(),
                  "Content-Type: application/json"};
  call.body = body.dump();
  return httpRequest(server.at("port").get<std::uint16_t>(), call);
}

// The reply of the dashboard's command line to `text`; "HTTP <status>: …"
// when the call failed.
inline std::string dashboardCommandReply(const std::filesystem::path& home,
                                         const std::string& text) {
  const HttpResult answer = dashboardPost(home, "/api/command", Json{{"text", text}});
  if (answer.status != 200)
    return "HTTP " + std::to_string(answer.status) + ": " + answer.body + answer.error;
  const Json reply = Json::parse(answer.body);
  return reply.contains("reply") ? reply.at("reply").get<std::string>() : "";
}

}  // namespace pavisk::testing
