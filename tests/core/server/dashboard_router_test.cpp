/*
 * Runs requests through the dashboard API's routing, from splitting the path to writing the error
 * body. A path is cut into decoded pieces, matched with the method to a route, its numeric
 * identifier checked and then its body read; the tests pin which of these steps answers first. A
 * request no route takes gets 404, an identifier or body that does not read gets 400, and a
 * failure inside a route gets 422. The last test sends requests from several threads to the one
 * API the fixture holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/dashboard_fixture.hpp"

namespace pavisk {
namespace {

using testing::DashboardTest;

// Empty pieces are dropped, so "/api//items/" gives two pieces and "/" gives none. The cut comes
// before the decoding: "a%2Fb" stays one piece holding a slash, where decoding first would make
// two and reach another route. A plus sign stays a plus, since this is a path and not a form.
TEST(DashboardSegmentsTest, SplitsAtSlashesAndDecodesEachPieceOnItsOwn) {
  struct Case {
    std::string path;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {"/api//items/", {"api", "items"}},
      {"/api/chats/a%20b", {"api", "chats", "a b"}},
      {"/api/chats/a+b", {"api", "chats", "a+b"}},
      {"/api/source-image/g1%231", {"api", "source-image", "g1#1"}},
      {"/api/chats/a%2Fb", {"api", "chats", "a/b"}},
      // A malformed escape or bytes that are not UTF-8 leave the piece as it came.
      {"/api/chats/%zz", {"api", "chats", "%zz"}},
      {"/api/chats/%4", {"api", "chats", "%4"}},
      {"/api/chats/%FF", {"api", "chats", "%FF"}},
      {"/", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DashboardAPI::segments(c.path), c.segments) << c.path;
}

// A known path with a method it does not take is answered 404 like an unknown path, not 405.
// Methods match by case, so "get" finds nothing, and a piece too many, as in "/api/today/extra",
// is not ignored.
TEST_F(DashboardTest, PathsMethodsAndCountsNoRouteHasAreNotFound) {
  struct Case {
    const char* method;
    const char* path;
  };
  const Case cases[] = {
      {"GET", "/api/"},
      {"GET", "/apx/today"},
      {"GET", "/api/today/extra"},
      {"PUT", "/api/items"},
      {"DELETE", "/api/items"},
      {"GET", "/api/nothing"},
      {"get", "/api/today"},
      {"GET", "/api/health/other"},
      {"POST", "/api/health/shortcut"},
      {"GET", "/api/items/a/b"},
      {"GET", "/api/health/shortcut/send"},
  };
  for (const Case& c : cases) {
    const auto response = call(c.method, c.path);
    EXPECT_EQ(response.status, 404) << c.method << " " << c.path;
    EXPECT_EQ(error(response), "Not found") << c.method << " " << c.path;
  }
}

TEST_F(DashboardTest, ExtraSlashesStillReachTheRoute) {
  EXPECT_EQ(get("/api//today/").status, 200);
}

// Each request carries a body that cannot be parsed. Were it read first, the answer would begin
// with "Bad request: ", so the exact identifier message proves the order.
TEST_F(DashboardTest, NumericPathIDsAreCheckedBeforeTheBody) {
  struct Case {
    const char* method;
    std::string path;
    const char* message;
  };
  // 9223372036854775808 is one more than a signed 64-bit number holds, and "%201" decodes to a
  // space and a 1, which must not be trimmed into a valid number.
  const Case cases[] = {
      {"PATCH", "/api/bookmarks/abc", "Invalid link ID."},
      {"DELETE", "/api/bookmarks/1.5", "Invalid link ID."},
      {"PATCH", "/api/notes/9223372036854775808", "Invalid note ID."},
      {"DELETE", "/api/notes/%201", "Invalid note ID."},
      {"POST", "/api/undo/abc", "Invalid undo ID."},
      {"POST", "/api/undo/--1", "Invalid undo ID."},
  };
  for (const Case& c : cases) {
    const auto response = call(c.method, c.path, "{not json");
    EXPECT_EQ(response.status, 400) << c.path;
    EXPECT_EQ(error(response), c.message) << c.path;
  }
}

// No item "x" is made here, yet the requests for it get 400 and not the 422 of a missing item: the
// body is read before the item is looked up, on DELETE too.
TEST_F(DashboardTest, BodiesThatDoNotReadAreBadRequests) {
  // Malformed JSON, not an object, wrong types, a required key missing or
  // null, numbers beyond 64 bits, invalid UTF-8, an empty body.
  struct Case {
    const char* method;
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"POST", "/api/items", ""},
      {"POST", "/api/items", "{"},
      {"POST", "/api/items", "[]"},
      {"POST", "/api/items", "\"text\""},
      {"POST", "/api/items",
       R"({"kind":"todo","title":"x","dueHasTime":false,"allDay":false,"highPriority":false})"},
      {"POST", "/api/items",
       R"({"kind":"todo","title":"x","tags":[],"dueHasTime":false,"allDay":null,"highPriority":false})"},
      {"POST", "/api/items",
       R"({"kind":"todo","title":"x","tags":[1],"dueHasTime":false,"allDay":false,"highPriority":false})"},
      {"POST", "/api/items",
       R"({"kind":"todo","title":"x","tags":[],"due":"2026-03-10","dueHasTime":false,"allDay":false,"highPriority":false})"},
      {"POST", "/api/items",
       R"({"kind":"todo","title":"x","tags":[],"due":1741600000,"dueHasTime":false,"allDay":false,"highPriority":false})"},
      {"PATCH", "/api/settings", R"({"leadMinutes":"5"})"},
      {"PATCH", "/api/settings", R"({"leadMinutes":99999999999999999999})"},
      {"PATCH", "/api/settings", R"({"leadMinutes":9223372036854775808})"},
      {"PATCH", "/api/settings", R"({"leadMinutes":1.5})"},
      {"PATCH", "/api/settings", ""},
      {"POST", "/api/command", "{\"text\":\"\xff\xfe\"}"},
      {"POST", "/api/command", "{\"te\xc3\"}"},
      {"POST", "/api/command", R"({"text":null})"},
      {"POST", "/api/notes", R"({"title":"no text"})"},
      {"POST", "/api/bookmarks", R"({"url":"https://example.com","title":""})"},
      {"POST", "/api/ask", R"({"text":"hi","agent":"somebody"})"},
      {"DELETE", "/api/items/x", "not json"},
      {"PATCH", "/api/items/x", R"({"edit":5})"},
      {"PATCH", "/api/items/x", R"({"completed":"yes"})"},
  };
  for (const Case& c : cases) {
    const auto response = call(c.method, c.path, c.body);
    EXPECT_EQ(response.status, 400) << c.path << " " << c.body;
    // Only the start of the message is fixed: rfind from position 0 matches nowhere but at the
    // beginning, and what follows the prefix may vary.
    EXPECT_EQ(error(response).rfind("Bad request: ", 0), 0u) << error(response);
  }
}

// The body reads well here, so the refusal comes from the route itself, and its text arrives
// without the "Bad request: " prefix.
TEST_F(DashboardTest, AFailureOfARouteIsTheUnprocessableAnswerWithItsOwnText) {
  const auto response = call("PATCH", "/api/items/missing", R"({"completed":true})");
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(error(response), "That item no longer exists.");
}

TEST_F(DashboardTest, ErrorsAreWrittenAsTheEnvelope) {
  EXPECT_EQ(get("/api/nowhere").body, R"({"error":"Not found"})");
}

// Four threads add ten notes each while also reading the home page, so the store must end with 40:
// a lost write shows in the final list, a failed request in `created`.
TEST_F(DashboardTest, RequestsOnSeveralThreadsAtOnceEachGetTheirAnswer) {
  std::vector<std::thread> threads;
  std::atomic<int> created{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string text = "note " + std::to_string(t) + "-" + std::to_string(i);
        if (call("POST", "/api/notes", R"({"text":")" + text + R"("})").status == 201)
          ++created;
        EXPECT_EQ(get("/api/today").status, 200);
      }
    });
  // The counts below are final only once every thread has ended.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(created, 40);
  EXPECT_EQ(body(get("/api/notes")).size(), 40u);
}

}  // namespace
}  // namespace pavisk
