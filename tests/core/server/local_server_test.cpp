/*
 * Checks the local server's HTTP front over real loopback connections, with a recording stub in
 * place of the JSON API. The fixture writes a small web folder and starts a server on a free port.
 * Tests then compare the answer a client receives with the calls the stub recorded, which also
 * shows that refused requests stopped before the API. The stub is called from the server's threads
 * while the test thread reads it, so its state sits behind a mutex. The token, host rules and port
 * belong to one server object, so a test starts the server before it builds its requests.
 */
#include "core/server/local_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/socket_client.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::HttpCall;
using testing::httpRequest;
using testing::HttpResult;
using testing::SocketClient;
using testing::TempFolder;

// Compared with the served page byte for byte, so a change to the server's wording has to be made
// here as well.
constexpr std::string_view kPlaceholder =
    "<!doctype html><meta charset=\"utf-8\"><title>Pavisk</title>\n<body>The dashboard's web "
    "files are missing from this installation of Quenbo. Reinstall Quenbo, or build it again "
    "from its source folder.</body>";

// The directives of a Content-Security-Policy header, by name.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  // For example, "img-src 'self' http:; base-uri 'none'" becomes img-src with the words 'self' and
  // http:, and base-uri with the word 'none'. The quotes stay part of the words.
  std::map<std::string, std::vector<std::string>> out;
  std::size_t start = 0;
  while (start < policy.size()) {
    std::size_t end = policy.find(';', start);
    // The last directive needs no closing semicolon; it runs to the end of the text.
    if (end == std::string::npos)
      end = policy.size();
    std::vector<std::string> words;
    std::size_t at = start;
    while (at < end) {
      while (at < end && policy[at] == ' ')
        ++at;
      std::size_t stop = at;
      while (stop < end && policy[stop] != ' ')
        ++stop;
      if (stop > at)
        words.push_back(policy.substr(at, stop - at));
      at = stop;
    }
    // Nothing but spaces between two semicolons, or after the last one, gives no words and is
    // skipped.
    if (!words.empty()) {
      const std::string name = words.front();
      // Browsers keep the first of two directives with the same name, while the assignment below
      // would keep the last. A repeat therefore fails the test rather than letting it check the
      // wrong words.
      EXPECT_FALSE(out.contains(name)) << "repeated directive " << name;
      words.erase(words.begin());
      out[name] = words;
    }
    // After the last directive this is one past the size, which ends the outer loop.
    start = end + 1;
  }
  return out;
}

// Stands in for the JSON API: records what the front hands over and answers
// what the test sets.
class RecordingApi {
 public:
  struct Call {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
  };

  // The returned function holds a pointer to this object, so the recorder must outlive each server
  // that uses it.
  LocalServer::ApiHandler handler() {
    return [this](const std::string& method, const std::string& path,
                  const std::map<std::string, std::string>& query, const std::string& body) {
      // One lock covers both the recording and the copy of the answer, so a call never sees an
      // answer that is half replaced.
      std::lock_guard lock(mutex_);
      calls_.push_back({method, path, query, body});
      return answer_;
    };
  }
  void answer(DashboardAPI::Response response) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(response);
  }
  // Returns a copy, so the test can inspect the calls without the lock while the server may still
  // be adding more.
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
  DashboardAPI::Response answer_{200, R"({"ok":true})"};
};

// Holds the web folder, the recording API and the server under test. `server_` is empty until
// `start` is called, so `token()` must not be used before that. A test that needs its own handler
// fills `server_` itself.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(web() / "assets");
    // This folder differs from the one above only in case, which takes a case-sensitive file
    // system. The two scripts have different contents, so a test can tell which one was served.
    std::filesystem::create_directories(web() / "Assets");
    testing::writeText(web() / "index.html", "<html>dashboard</html>");
    testing::writeText(web() / "assets" / "app.js", "console.log(1)");
    testing::writeText(web() / "Assets" / "app.js", "console.log(2)");
    testing::writeText(web() / "logo.PNG", "png bytes");
    testing::writeText(web() / "robots.txt", "User-agent: *");
    // Lies beside the web folder, one step up from its root, as the target for requests that try
    // to climb out.
    testing::writeText(folder_ / "secret.txt", "not for the web");
  }

  std::filesystem::path web() const { return folder_ / "web"; }

  // Starts a server over the recording API on a port of the system's choosing.
  std::uint16_t start(std::optional<std::filesystem::path> webRoot,
                      LocalServer::Options options = {}) {
    // A second call in the same test replaces the earlier server and makes a new token, so
    // authorization headers must be built after the latest start.
    server_ = std::make_unique<LocalServer>(api_.handler(), std::move(webRoot),
                                            LocalServer::makeToken(), options);
    return server_->start(0);
  }
  std::uint16_t start() { return start(web()); }

  const std::string& token() const { return server_->token(); }
  std::string host(std::uint16_t port) const { return "Host: 127.0.0.1:" + std::to_string(port); }

  TempFolder folder_;
  RecordingApi api_;
  // Declared last so that it is destroyed first, while the API its handler points to and the
  // folder it serves still exist.
  std::unique_ptr<LocalServer> server_;
};

// --- The pieces without a network ---------------------------------------

TEST(LocalServerToken, IsThirtyTwoUrlSafeCharactersAndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = LocalServer::makeToken();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token;
    seen.insert(token);
  }
  // A set drops duplicates, so any repeated token would leave fewer than 50.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(LocalServerTables, StatusReasonPhrases) {
  // The last two rows have codes without a phrase in the server's table. They fall back to
  // "Error", even 204, which is a success code.
  const std::vector<std::pair<int, std::string_view>> cases = {{200, "OK"},
                                                               {201, "Created"},
                                                               {400, "Bad Request"},
                                                               {401, "Unauthorized"},
                                                               {404, "Not Found"},
                                                               {422, "Unprocessable Content"},
                                                               {500, "Internal Server Error"},
                                                               {418, "Error"},
                                                               {204, "Error"}};
  for (const auto& [code, reason] : cases)
    EXPECT_EQ(LocalServer::status(code), reason) << code;
}

TEST(LocalServerTables, ContentTypesByExtensionInAnyCase) {
  // Extensions are passed without their dot. Unknown ones, and the empty one of a file without an
  // extension, get the general binary type; "htm" counts as unknown although "html" is listed.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"html", "text/html; charset=utf-8"},
      {"HTML", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"PNG", "image/png"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"htm", "application/octet-stream"},
      {"jpg", "application/octet-stream"},
      {"txt", "application/octet-stream"},
      {"", "application/octet-stream"}};
  for (const auto& [extension, type] : cases)
    EXPECT_EQ(LocalServer::contentType(extension), type) << extension;
}

TEST(LocalServerTables, ConstantTimeEqual) {
  EXPECT_TRUE(LocalServer::constantTimeEqual("", ""));
  EXPECT_TRUE(LocalServer::constantTimeEqual("abc", "abc"));
  EXPECT_FALSE(LocalServer::constantTimeEqual("abc", "abd"));
  // One text is the beginning of the other, so a comparison that ended with the shorter one would
  // wrongly call them equal.
  EXPECT_FALSE(LocalServer::constantTimeEqual("abc", "ab"));
  EXPECT_FALSE(LocalServer::constantTimeEqual("", "a"));
  EXPECT_FALSE(LocalServer::constantTimeEqual("Abc", "abc"));
}

TEST(LocalServerUrl, PutsTheRouteTokenAndEncodedTagInTheFragment) {
  RecordingApi api;
  // This server is never started, which is why the addresses below carry port 0.
  LocalServer server(api.handler(), std::nullopt, "TOKEN");
  EXPECT_EQ(server.url("today", std::nullopt), "http://127.0.0.1:0/#/today?t=TOKEN");
  // The slash of the route stays as it is, while the space in the tag becomes %20 and not a plus
  // sign.
  EXPECT_EQ(server.url("notes/12", std::string("to do")),
            "http://127.0.0.1:0/#/notes/12?t=TOKEN&tag=to%20do");
  // The accented letter is two bytes in UTF-8, C3 and A9, and each byte is escaped separately.
  EXPECT_EQ(server.url("tasks", std::string("caf\xC3\xA9")),
            "http://127.0.0.1:0/#/tasks?t=TOKEN&tag=caf%C3%A9");
}

// --- Host and token -------------------------------------------------------

TEST_F(LocalServerTest, HostAndTokenMatrix) {
  const std::uint16_t port = start();
  const std::string p = std::to_string(port);
  const std::string t = token();
  struct Case {
    std::string name;
    std::string target;
    std::vector<std::string> headers;
    long status;
  };
  const std::vector<Case> cases = {
      {"bearer, numeric host", "/api/today", {"Authorization: Bearer " + t}, 200},
      {"query item, localhost", "/api/today?t=" + t, {"Host: localhost:" + p}, 200},
      {"query item, any port", "/api/today?t=" + t, {"Host: localhost:47821"}, 200},
      {"no token", "/api/today", {}, 401},
      {"wrong bearer", "/api/today", {"Authorization: Bearer nope"}, 401},
      {"wrong query item", "/api/today?t=nope", {}, 401},
      {"empty query item", "/api/today?t=", {}, 401},
      {"wrong bearer beats right item", "/api/today?t=" + t, {"Authorization: Bearer nope"}, 401},
      {"lower-case scheme falls through", "/api/today?t=" + t, {"Authorization: bearer nope"}, 200},
      {"lower-case scheme alone", "/api/today", {"Authorization: bearer " + t}, 401},
      {"other scheme falls through", "/api/today?t=" + t, {"Authorization: Basic eDp5"}, 200},
      {"first t item decides", "/api/today?t=" + t + "&t=nope", {}, 200},
      {"first t item decides, wrong first", "/api/today?t=nope&t=" + t, {}, 401},
      {"LOCALHOST in capitals", "/api/today?t=" + t, {"Host: LOCALHOST:47821"}, 401},
      {"foreign host", "/api/today?t=" + t, {"Host: evil.example"}, 401},
      {"foreign host with the port", "/api/today?t=" + t, {"Host: evil.example:" + p}, 401},
      {"IPv6 literal", "/api/today?t=" + t, {"Host: [::1]:" + p}, 401},
      {"no port", "/api/today?t=" + t, {"Host: 127.0.0.1"}, 401},
      {"no Host header", "/api/today?t=" + t, {"Host:"}, 401},
      {"a name that only begins like ours",
       "/api/today?t=" + t,
       {"Host: localhost:80.evil.example"},
       401},
      {"the live socket wants the token too", "/api/live", {}, 401},
  };
  for (const auto& c : cases) {
    const HttpResult result = httpRequest(port, {"GET", c.target, c.headers, ""});
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    // The front writes this refusal itself: its type has no charset and there is no Cache-Control,
    // unlike the answers passed on from the API.
    if (c.status == 401) {
      EXPECT_EQ(result.statusLine, "HTTP/1.1 401 Unauthorized") << c.name;
      EXPECT_EQ(result.body, R"({"error":"Unauthorized"})") << c.name;
      EXPECT_EQ(result.header("Content-Type"), "application/json") << c.name;
      EXPECT_FALSE(result.hasHeader("Cache-Control")) << c.name;
    }
  }
  // Only the accepted requests reached the API.
  int accepted = 0;
  // Six of the 21 rows expect 200 and each row sends one request, so the recorder must hold
  // exactly six calls.
  for (const auto& c : cases)
    accepted += c.status == 200 ? 1 : 0;
  EXPECT_EQ(static_cast<int>(api_.calls().size()), accepted);
}

// --- The API's requests and answers ---------------------------------------

TEST_F(LocalServerTest, HandsTheApiItsRequestAndWritesItsAnswerAsItIs) {
  const std::uint16_t port = start();
  api_.answer({201, R"({"id":"x"})"});
  const HttpResult created = httpRequest(
      port,
      {"POST", "/api//items/?t=" + token() + "&tag=a%20b&tag=c&flag", {}, R"({"title":"x"})"});
  EXPECT_EQ(created.statusLine, "HTTP/1.1 201 Created");
  EXPECT_EQ(created.body, R"({"id":"x"})");
  EXPECT_EQ(created.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(created.header("Cache-Control"), "no-store");
  EXPECT_EQ(created.header("X-Content-Type-Options"), "nosniff");

  const auto calls = api_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "POST");
  // The doubled and trailing slashes arrive untouched; the front leaves any tidying of the path to
  // the API.
  EXPECT_EQ(calls[0].path, "/api//items/");
  // Values arrive decoded, and the last of a repeated name wins: "a%20b" is replaced by "c". That
  // is the reverse of the token check, where the first `t` decides. A name without a value maps to
  // empty text, and the token itself is handed on too.
  const std::map<std::string, std::string> query = {{"t", token()}, {"tag", "c"}, {"flag", ""}};
  EXPECT_EQ(calls[0].query, query);
  EXPECT_EQ(calls[0].body, R"({"title":"x"})");

  struct Case {
    DashboardAPI::Response response;
    std::string statusLine;
  };
  // The rows cover an empty body, a code without a phrase of its own, and an answer that sets its
  // own type and caching. The last one shows that these headers come from the response and are not
  // fixed in the front.
  const std::vector<Case> cases = {
      {{422, R"({"error":"Please enter a title."})"}, "HTTP/1.1 422 Unprocessable Content"},
      {{500, ""}, "HTTP/1.1 500 Internal Server Error"},
      {{404, R"({"error":"Not found"})"}, "HTTP/1.1 404 Not Found"},
      {{418, "{}"}, "HTTP/1.1 418 Error"},
      {{200, "day,steps\n", "text/csv; charset=utf-8", "no-cache"}, "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) {
    api_.answer(c.response);
    const HttpResult result =
        httpRequest(port, {"PATCH", "/api/anything", {"Authorization: Bearer " + token()}, "{}"});
    EXPECT_EQ(result.statusLine, c.statusLine);
    EXPECT_EQ(result.body, c.response.body);
    // Rows that give no type or caching are compared with the defaults of
    // `DashboardAPI::Response`.
    EXPECT_EQ(result.header("Content-Type"), c.response.contentType);
    EXPECT_EQ(result.header("Cache-Control"), c.response.cacheControl);
    EXPECT_EQ(result.header("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(LocalServerTest, OnlyPathsUnderApiSlashGoToTheApi) {
  const std::uint16_t port = start();
  const std::string auth = "Authorization: Bearer " + token();
  // The prefix is "/api/" with its slash. Without it a path is looked up as a static file, and
  // neither of these two exists, so even a valid token gets 404.
  EXPECT_EQ(httpRequest(port, {"GET", "/api", {auth}, ""}).status, 404);
  EXPECT_EQ(httpRequest(port, {"GET", "/apiary", {auth}, ""}).status, 404);
  EXPECT_TRUE(api_.calls().empty());
  // Not the live socket: an API path like any other.
  EXPECT_EQ(httpRequest(port, {"GET", "/api/lives", {auth}, ""}).status, 200);
  ASSERT_EQ(api_.calls().size(), 1u);
  EXPECT_EQ(api_.calls()[0].path, "/api/lives");
}

TEST_F(LocalServerTest, ABodyOverTheLimitIsRefusedBeforeTheApi) {
  LocalServer::Options options;
  options.bodyLimit = 1024;
  const std::uint16_t port = start(web(), options);
  // The limit is inclusive: with 1024 set, a body of 1024 bytes passes and one of 1025 is refused.
  const HttpResult small = httpRequest(
      port, {"POST", "/api/notes", {"Authorization: Bearer " + token()}, std::string(1024, 'a')});
  EXPECT_EQ(small.status, 200);
  const HttpResult large = httpRequest(
      port, {"POST", "/api/notes", {"Authorization: Bearer " + token()}, std::string(1025, 'a')});
  EXPECT_EQ(large.statusLine, "HTTP/1.1 413 Payload Too Large");
  EXPECT_EQ(large.body, R"({"error":"Request body too large"})");
  // The one recorded call is the small body; the large one was answered by the front alone.
  EXPECT_EQ(api_.calls().size(), 1u);
}

TEST_F(LocalServerTest, MalformedRequestsAreAnsweredWithBadRequest) {
  const std::uint16_t port = start();
  // A request line that is not HTTP, a header without a colon, and a length that is not a number.
  // They are written to a plain socket so that the bytes reach the server exactly as given.
  for (const std::string& raw :
       {std::string("NOT HTTP AT ALL\r\n\r\n"), std::string("GET / HTTP/1.1\r\nHost 1\r\n\r\n"),
        std::string("POST /api/x HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Length: x\r\n\r\n")}) {
    SocketClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(raw);
    bool closed = false;
    const std::string answer = client.readToEnd(&closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << answer;
    // The connection has to close, because after a request that cannot be parsed there is no
    // reliable place where the next one would begin.
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(api_.calls().empty());
}

// --- Slow clients and slow answers ----------------------------------------

// A client that stops half-way holds nobody up: others are served while it
// waits, under a limit no busy machine reaches while they are; and it is
// closed without an answer once its own limit passes (a short one: it must
// pass, the client never sends the rest).
TEST_F(LocalServerTest, AClientThatStopsHalfWayIsClosedAfterTheTimeoutWhileOthersAreServed) {
  // The text ends inside the Host header, without the blank line that completes the headers, so
  // the server has to go on waiting for more.
  const std::string halfARequest = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:";
  {
    LocalServer::Options patient;
    patient.clientTimeout = testing::kPatience;
    const std::uint16_t port = start(web(), patient);
    SocketClient slow(port);
    ASSERT_TRUE(slow.connected());
    slow.send(halfARequest);
    EXPECT_EQ(httpRequest(port, {"GET", "/", {}, ""}).body, "<html>dashboard</html>");
    // Ends the first server while the slow client is still connected, so stopping must not wait
    // for the rest of its request.
    server_.reset();
  }
  LocalServer::Options options;
  options.clientTimeout = std::chrono::milliseconds(300);
  const std::uint16_t port = start(web(), options);
  SocketClient slow(port);
  ASSERT_TRUE(slow.connected());
  slow.send(halfARequest);
  bool closed = false;
  const std::string answer = slow.readToEnd(&closed);
  EXPECT_TRUE(closed) << "the half-sent request was still open";
  // An empty answer tells this case from a malformed request, which gets a 400 before the
  // connection closes.
  EXPECT_EQ(answer, "");
}

TEST_F(LocalServerTest, ASlowApiAnswerDoesNotHoldUpOtherClients) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  bool entered = false;
  // This handler blocks on one path only and answers with the path as the body, so each client can
  // check that it got its own answer. It uses the local variables by reference, so the slow
  // request must be over before the test returns.
  server_ = std::make_unique<LocalServer>(
      [&](const std::string&, const std::string& path, const std::map<std::string, std::string>&,
          const std::string&) {
        if (path == "/api/slow") {
          std::unique_lock lock(mutex);
          entered = true;
          cv.notify_all();
          // Waiting gives up the mutex, which lets the test thread see `entered` and later set
          // `release`.
          cv.wait(lock, [&] { return release; });
        }
        return DashboardAPI::Response{200, path};
      },
      web(), LocalServer::makeToken());
  const std::uint16_t port = server_->start(0);
  const std::string auth = "Authorization: Bearer " + token();
  std::thread slow([&] {
    EXPECT_EQ(httpRequest(port, {"GET", "/api/slow", {auth}, ""}).body, "/api/slow");
  });
  {
    std::unique_lock lock(mutex);
    // Without this wait the fast requests could be served before the slow one reached the handler,
    // and the test would prove nothing.
    cv.wait(lock, [&] { return entered; });
  }
  // `release` is still false here, so these two answers can only come while the slow call is
  // blocked.
  EXPECT_EQ(httpRequest(port, {"GET", "/api/fast", {auth}, ""}).body, "/api/fast");
  EXPECT_EQ(httpRequest(port, {"GET", "/index.html", {}, ""}).status, 200);
  {
    // The flag changes under the mutex so that the change cannot fall between the handler's check
    // and its sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  // Joined before the mutex, the condition variable and the flags go out of scope, since the
  // handler still uses them until it returns.
  slow.join();
}

// --- Static files ---------------------------------------------------------

TEST_F(LocalServerTest, StaticFilesWithTheirTypesAndCaching) {
  const std::uint16_t port = start();
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    std::string type;
    std::string cache;
  };
  const std::string html = "text/html; charset=utf-8";
  const std::string js = "text/javascript; charset=utf-8";
  const std::string immutable = "public, max-age=31536000, immutable";
  // The long caching follows the path as it was sent, not the file it leads to. "/%61ssets/app.js"
  // finds the same script as "/assets/app.js" but gets "no-cache", and "/assets/%2e%2e/index.html"
  // keeps the long caching although it resolves to the index page. The match is case-sensitive, a
  // query changes nothing, and POST is answered like GET.
  const std::vector<Case> cases = {
      {"GET", "/", "<html>dashboard</html>", html, "no-cache"},
      {"GET", "/index.html", "<html>dashboard</html>", html, "no-cache"},
      {"GET", "//index.html", "<html>dashboard</html>", html, "no-cache"},
      {"GET", "/assets/app.js", "console.log(1)", js, immutable},
      {"GET", "/Assets/app.js", "console.log(2)", js, "no-cache"},
      {"GET", "/assets/app.js?v=3", "console.log(1)", js, immutable},
      {"GET", "/%61ssets/app.js", "console.log(1)", js, "no-cache"},
      {"GET", "/logo.PNG", "png bytes", "image/png", "no-cache"},
      {"GET", "/robots.txt", "User-agent: *", "application/octet-stream", "no-cache"},
      {"POST", "/index.html", "<html>dashboard</html>", html, "no-cache"},
      {"GET", "/assets/%2e%2e/index.html", "<html>dashboard</html>", html, immutable},
  };
  for (const auto& c : cases) {
    const HttpResult result = httpRequest(port, {c.method, c.target, {}, ""});
    EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK") << c.target;
    EXPECT_EQ(result.body, c.body) << c.target;
    EXPECT_EQ(result.header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(result.header("Cache-Control"), c.cache) << c.target;
    EXPECT_EQ(result.header("X-Content-Type-Options"), "nosniff") << c.target;
    EXPECT_EQ(result.header("Content-Security-Policy"), server_->contentSecurityPolicy())
        << c.target;
  }
  EXPECT_TRUE(api_.calls().empty());
}

// The page runs only its own scripts and styles, talks only to this server
// (its live socket named with ws: on the port it listens on, which 'self'
// does not cover in every browser), shows link previews' pictures from the
// web, and cannot be framed. API answers need no policy of their own.
TEST_F(LocalServerTest, StaticAnswersCarryAPolicyThatAllowsOnlyThePagesOwnOrigin) {
  const std::uint16_t port = start();
  const std::string policy = httpRequest(port, {"GET", "/", {}, ""}).header("Content-Security-Policy");
  const auto found = directives(policy);
  const std::string self = "'self'";
  using Words = std::vector<std::string>;
  // Any kind of resource without a directive of its own falls back to this one and is blocked.
  EXPECT_EQ(found.at("default-src"), Words{"'none'"}) << policy;
  EXPECT_EQ(found.at("script-src"), Words{self}) << policy;
  EXPECT_EQ(found.at("style-src"), Words{self}) << policy;
  const std::string p = std::to_string(port);
  // The words are compared in order, so the server must write them in this order, with the port it
  // is really listening on.
  EXPECT_EQ(found.at("connect-src"),
            (Words{self, "ws://127.0.0.1:" + p, "ws://localhost:" + p}))
      << policy;
  EXPECT_EQ(found.at("img-src"), (Words{self, "http:", "https:"})) << policy;
  // Neither this directive nor base-uri falls back to default-src, so the policy has to name both.
  EXPECT_EQ(found.at("frame-ancestors"), Words{"'none'"}) << policy;
  EXPECT_EQ(found.at("base-uri"), Words{"'none'"}) << policy;
  // Searches the whole text and not single words, so a star inside a host pattern would fail too.
  for (const char* loose : {"'unsafe-inline'", "'unsafe-eval'", "data:", "*", "blob:"})
    EXPECT_EQ(policy.find(loose), std::string::npos) << loose << " in " << policy;

  const HttpResult script = httpRequest(port, {"GET", "/assets/app.js", {}, ""});
  EXPECT_EQ(script.header("Content-Security-Policy"), policy);
  EXPECT_FALSE(httpRequest(port, {"GET", "/api/today", {"Authorization: Bearer " + token()}, ""})
                   .hasHeader("Content-Security-Policy"));
  EXPECT_FALSE(httpRequest(port, {"GET", "/missing.js", {}, ""}).hasHeader("Content-Security-Policy"));
}

TEST_F(LocalServerTest, NothingOutsideTheWebFolderAndNoFolderOrMissingFileIsServed) {
  const std::uint16_t port = start();
  // Escaped dots and slashes turn into a climbing path only after decoding, so the check has to
  // look at the decoded path. A decoded zero byte would end a C string early and make
  // "/index.html%00.png" name the index page. The remaining rows include folders, a missing file
  // and "%zz", which is not a valid escape.
  const std::vector<std::string> targets = {
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/assets/%2e%2e/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/../secret.txt",
      "/%2fetc%2fpasswd",
      "/index.html%00.png",
      "/%00",
      "/assets/",
      "/assets",
      "/missing.js",
      "/%zz",
  };
  for (const auto& target : targets) {
    const HttpResult result = httpRequest(port, {"GET", target, {}, ""});
    EXPECT_EQ(result.statusLine, "HTTP/1.1 404 Not Found") << target;
    EXPECT_EQ(result.body, "") << target;
    EXPECT_FALSE(result.hasHeader("Content-Type")) << target;
  }
}

TEST_F(LocalServerTest, WithoutAWebApplicationEveryStaticPathIsThePlaceholder) {
  TempFolder empty;
  // No web folder at all and a folder without an index page must behave alike.
  for (const auto& root : {std::optional<std::filesystem::path>(),
                           std::optional<std::filesystem::path>(empty.path())}) {
    const std::uint16_t port = start(root);
    // With a web folder the last two paths give 404; here no file is looked up, so they get the
    // page like any other static path.
    for (const std::string_view target : {"/", "/assets/app.js", "/%2e%2e/secret.txt", "/api"}) {
      const HttpResult result = httpRequest(port, {"GET", std::string(target), {}, ""});
      EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK") << target;
      EXPECT_EQ(result.body, kPlaceholder) << target;
      EXPECT_EQ(result.header("Content-Type"), "text/html; charset=utf-8") << target;
      EXPECT_FALSE(result.hasHeader("Cache-Control")) << target;
      EXPECT_EQ(result.header("Content-Security-Policy"), server_->contentSecurityPolicy())
          << target;
    }
    // The placeholder takes over static paths only; the API still asks for the token.
    EXPECT_EQ(httpRequest(port, {"GET", "/api/today", {}, ""}).status, 401);
  }
}

TEST_F(LocalServerTest, HeadAnswersTheHeadersWithoutTheBody) {
  const std::uint16_t port = start();
  const HttpResult head = httpRequest(port, {"HEAD", "/index.html", {}, ""});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  // The length of the body that a GET would return: 6 for the opening tag, 9 for the word and 7
  // for the closing tag.
  EXPECT_EQ(head.header("Content-Length"), "22");
  // The connection stays usable.
  EXPECT_EQ(httpRequest(port, {"GET", "/index.html", {}, ""}).body, "<html>dashboard</html>");
}

// --- Starting and stopping ------------------------------------------------

// The one test that touches the dashboard's usual port.
TEST_F(LocalServerTest, ABusyPreferredPortLeadsToAPortOfTheSystemsChoosing) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47821);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // As the server does, so that connections of an earlier program on this
  // port that are still closing (TIME_WAIT) do not keep this socket from
  // holding it while the server is let in. Should another program hold the
  // port already, it is busy all the same.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // On Linux, two sockets that both set SO_REUSEADDR can bind the same port as long as neither
  // listens, so it is the listening that makes the port busy. A failed bind is not an error here,
  // because the port is then already taken.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    ::listen(fd, 1);

  server_ = std::make_unique<LocalServer>(api_.handler(), web(), LocalServer::makeToken());
  const std::uint16_t port = server_->start(47821);
  EXPECT_NE(port, 47821);
  EXPECT_NE(port, 0);
  EXPECT_EQ(server_->port(), port);
  // The preferred port is given again, but a running server keeps the port it has and returns it.
  EXPECT_EQ(server_->start(47821), port) << "a second start changes nothing";
  EXPECT_EQ(httpRequest(port, {"GET", "/", {}, ""}).status, 200);
  EXPECT_EQ(server_->url("today", std::nullopt),
            "http://127.0.0.1:" + std::to_string(port) + "/#/today?t=" + token());
  ::close(fd);

  server_->stop();
  EXPECT_EQ(server_->port(), port) << "the port keeps its last value";
  // A non-empty error means that the request got no answer at all, so the listening socket is
  // really gone.
  EXPECT_NE(httpRequest(port, {"GET", "/", {}, ""}).error, "");
}

TEST_F(LocalServerTest, AStoppedServerStartsAgain) {
  const std::uint16_t first = start();
  server_->stop();
  // After a stop, `start` has to open a new listening socket, where a second call on a running
  // server only returns the current port. The new port is not compared with the first, since the
  // system may choose either the same one or another.
  const std::uint16_t second = server_->start(0);
  EXPECT_NE(second, 0);
  EXPECT_EQ(httpRequest(second, {"GET", "/", {}, ""}).status, 200);
  (void)first;
}

}  // namespace
}  // namespace pavisk
