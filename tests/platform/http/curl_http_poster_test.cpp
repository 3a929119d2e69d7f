/*
 * Posts to a local HTTP server with the curl poster and checks both ends: the result the caller
 * gets and the request the server recorded. A 503 comes back as a status that is not accepted,
 * while a post that never gets an HTTP answer comes back with status 0 and an error text.
 */
#include "platform/http/curl_http_poster.hpp"

#include <gtest/gtest.h>

#include "support/local_http_server.hpp"

namespace pavisk {
namespace {

using testing::kPatienceSeconds;
using testing::LocalHttpServer;

TEST(CurlHttpPoster, PostsTheBodyWithItsTypeAndGivesTheStatus) {
  LocalHttpServer server;
  server.page("/taken", "{}", 200, "application/json");
  server.page("/refused", "busy", 503, "text/plain");
  CurlHttpPoster poster;
  // Larger than the size at which a client would first ask to continue.
  const std::string body = "{\"records\":[\"" + std::string(100000, 'x') + "\"]}";
  const HttpPostResult taken =
      poster.post({server.url("/taken"), "application/json", body, kPatienceSeconds});
  EXPECT_EQ(taken, (HttpPostResult{200, ""}));
  EXPECT_TRUE(taken.accepted());
  const HttpPostResult refused =
      poster.post({server.url("/refused"), "application/json", "{}", kPatienceSeconds});
  EXPECT_EQ(refused.statusCode, 503);
  EXPECT_FALSE(refused.accepted());

  // Read after both posts, in order of arrival: index 0 is the large body, index 1 the "{}".
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/taken");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].body, body);
  // A client that sends Expect holds its body back until the server answers or a wait runs out.
  EXPECT_EQ(requests[0].headers.count("expect"), 0u);
  EXPECT_EQ(requests[1].body, "{}");
}

TEST(CurlHttpPoster, NoServiceOrAnotherSchemeIsAFailedResultNotAnException) {
  int closedPort = 0;
  {
    LocalHttpServer gone;
    closedPort = gone.port();
  }
  CurlHttpPoster poster;
  // The second entry is wrapped in std::string because a braced list needs one element type; a
  // bare literal beside a std::string would not compile.
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(closedPort) + "/batch", std::string("file:///etc/hostname")}) {
    SCOPED_TRACE(url);
    const HttpPostResult result = poster.post({url, "application/json", "{}", kPatienceSeconds});
    EXPECT_EQ(result.statusCode, 0);
    EXPECT_FALSE(result.error.empty());
    EXPECT_FALSE(result.accepted());
  }
}

}  // namespace
}  // namespace pavisk
