// The front over the real JSON API: requests from a real HTTP client reach
// the router on the server's own threads and come back with its statuses,
// texts and headers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/server/local_server.hpp"
#include "support/dashboard_fixture.hpp"
#include "support/http_client.hpp"

namespace pavisk {
namespace {

using testing::httpRequest;
using testing::HttpResult;

// Each test gets its own server, started by the constructor over the base fixture's real `api`.
// The server must exist before `auth` is built, because the token in that header comes from it. No
// web folder is given, since these tests only ask for API paths.
class LocalServerApiTest : public testing::DashboardTest {
 protected:
  LocalServerApiTest() {
    server = std::make_unique<LocalServer>(*api, std::nullopt, LocalServer::makeToken());
    // Port 0 makes the system pick a free port, so `send` has to use the number returned here.
    port = server->start(0);
    auth = "Authorization: Bearer " + server->token();
  }

  HttpResult send(const std::string& method, const std::string& target,
                  const std::string& body = "") {
    return httpRequest(port, {method, target, {auth}, body});
  }
  static std::string errorText(const HttpResult& result) {
    // A JSON object without an "error" key yields the marker text, so the comparison fails with a
    // readable message instead of an exception.
    return parseJson(result.body).value("error", std::string("(no error key)"));
  }

  std::unique_ptr<LocalServer> server;
  std::uint16_t port = 0;
  std::string auth;
};

TEST_F(LocalServerApiTest, AnswersWithTheRoutersStatusesTextsAndHeaders) {
  putItem("r1", ItemKind::reminder, "Call the bank");
  const HttpResult today = send("GET", "/api/today");
  EXPECT_EQ(today.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(today.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(today.header("Cache-Control"), "no-store");
  EXPECT_EQ(today.header("X-Content-Type-Options"), "nosniff");
  EXPECT_TRUE(parseJson(today.body).contains("greeting")) << today.body;

  const HttpResult created = send("POST", "/api/notes", R"({"text":"Buy milk"})");
  EXPECT_EQ(created.statusLine, "HTTP/1.1 201 Created");
  EXPECT_EQ(parseJson(created.body)["text"], "Buy milk");

  // The body is well-formed JSON, so it gets past parsing and is refused for its blank text: 422,
  // where the malformed bodies in the next test give 400.
  const HttpResult empty = send("POST", "/api/notes", R"({"text":"  "})");
  EXPECT_EQ(empty.statusLine, "HTTP/1.1 422 Unprocessable Content");
  EXPECT_EQ(errorText(empty), "The note is empty.");

  // A path that exists for other methods still gives 404, not 405.
  const HttpResult noRoute = send("PUT", "/api/items");
  EXPECT_EQ(noRoute.statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(errorText(noRoute), "Not found");
}

TEST_F(LocalServerApiTest, BadBodiesAndIdsAreAnsweredNeverACrash) {
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    std::string statusLine;
    std::string errorBeginning;
  };
  // The note ID 9223372036854775808 is one more than a signed 64-bit integer can hold. The bytes
  // FF FE are never valid UTF-8, and that row uses an ordinary literal because a raw one would
  // keep the escapes as text. The PATCH row has both a bad ID and a bad body, and its expected
  // text shows that the ID is checked first.
  const std::vector<Case> cases = {
      {"POST", "/api/notes", "{not json", "HTTP/1.1 400 Bad Request", "Bad request: "},
      {"POST", "/api/notes", R"({"text":12})", "HTTP/1.1 400 Bad Request", "Bad request: "},
      {"POST", "/api/notes", "{\"text\":\"\xFF\xFE\"}", "HTTP/1.1 400 Bad Request",
       "Bad request: "},
      {"POST", "/api/notes", "", "HTTP/1.1 400 Bad Request", "Bad request: "},
      {"DELETE", "/api/notes/9223372036854775808", "", "HTTP/1.1 400 Bad Request",
       "Invalid note ID."},
      {"PATCH", "/api/bookmarks/abc", "{", "HTTP/1.1 400 Bad Request", "Invalid link ID."},
      {"POST", "/api/undo/1e3", "", "HTTP/1.1 400 Bad Request", "Invalid undo ID."},
  };
  for (const auto& c : cases) {
    const HttpResult result = send(c.method, c.target, c.body);
    EXPECT_EQ(result.statusLine, c.statusLine) << c.target << " " << c.body;
    EXPECT_TRUE(errorText(result).starts_with(c.errorBeginning)) << result.body;
  }
}

}  // namespace
}  // namespace pavisk
