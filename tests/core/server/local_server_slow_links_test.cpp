// A link saved from the dashboard waits for its page, and nothing else does:
// the server over the real API, an engine with the real page fetcher, and a
// local web site whose pages answer only when the test lets them.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/bookmarks/link_metadata_fetcher.hpp"
#include "core/server/local_server.hpp"
#include "platform/linkfetch/curl_page_fetcher.hpp"
#include "support/dashboard_fixture.hpp"
#include "support/http_client.hpp"
#include "support/idle_dashboard_hooks.hpp"
#include "support/local_http_server.hpp"

namespace pavisk {
namespace {

using testing::httpRequest;
using testing::HttpResult;

// Where the front runs each route's work: nothing that waits on the engine
// or the application is left on a worker of the server.
TEST(DashboardPlace, EveryRouteThatWaitsLeavesTheWorkers) {
  using Place = DashboardAPI::Place;
  struct Case {
    const char* method;
    const char* path;
    Place place;
  };
  const Case cases[] = {
      {"GET", "/api/today", Place::here},
      {"GET", "/api/items", Place::here},
      {"GET", "/api/bookmarks", Place::here},
      {"GET", "/api/health", Place::here},
      {"GET", "/api/chats/a", Place::here},
      {"DELETE", "/api/chats/a", Place::here},
      {"GET", "/api/settings", Place::waits},
      {"PATCH", "/api/settings", Place::waits},
      {"POST", "/api/bookmarks", Place::waits},
      {"POST", "/api//bookmarks/", Place::waits},
      {"GET", "/api/health/shortcut", Place::waits},
      {"POST", "/api/health/shortcut/send", Place::waits},
      {"POST", "/api/items", Place::engine},
      {"PATCH", "/api/items/r1", Place::engine},
      {"DELETE", "/api/items/r1", Place::engine},
      {"PATCH", "/api/bookmarks/7", Place::engine},
      {"DELETE", "/api/bookmarks/7", Place::engine},
      {"POST", "/api/notes", Place::engine},
      {"PATCH", "/api/notes/7", Place::engine},
      {"DELETE", "/api/notes/7", Place::engine},
      {"POST", "/api/undo/3", Place::engine},
      {"POST", "/api/command", Place::engine},
      {"POST", "/api/ask", Place::engine},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DashboardAPI::place(c.method, c.path), c.place) << c.method << " " << c.path;
}

class LocalServerSlowLinksTest : public testing::DashboardTest {
 protected:
  LocalServerSlowLinksTest() {
    // The fetcher's own limit is far beyond any wait here: only the test
    // ends a fetch, by releasing the pages.
    fetcher = std::make_unique<LinkMetadataFetcher>(std::make_shared<CurlPageFetcher>(), 600);
    linkEngine = std::make_unique<Engine>(*store, items, classifier, fetcher.get(), &summarizer,
                                          &answerer, images, nullptr, EngineOptions{},
                                          ConversationChannel::app, clock, testing::newYork());
    linkApi =
        std::make_unique<DashboardAPI>(*store, items, *linkEngine, testing::idleDashboardHooks(),
                                       clock, folder / "health.json", testing::newYork());
    server = std::make_unique<LocalServer>(*linkApi, std::nullopt, LocalServer::makeToken());
    port = server->start(0);
  }
  ~LocalServerSlowLinksTest() override {
    // Saves still waiting for a page end before the server goes.
    site.release();
    for (auto& save : saves)
      save.wait();
    server.reset();
  }

  HttpResult send(const std::string& method, const std::string& target,
                  const std::string& body = "") {
    return httpRequest(port, {method, target, {"Authorization: Bearer " + server->token()}, body});
  }
  // Saves the link in the background; the answer comes once its page has.
  void startSave(const std::string& path) {
    const std::string body = R"({"url":")" + site.url(path) + R"(","title":"","tags":[]})";
    saves.push_back(std::async(std::launch::async,
                               [this, body] { return send("POST", "/api/bookmarks", body); }));
  }

  testing::LocalHttpServer site;
  std::unique_ptr<LinkMetadataFetcher> fetcher;
  std::unique_ptr<Engine> linkEngine;
  std::unique_ptr<DashboardAPI> linkApi;
  std::unique_ptr<LocalServer> server;
  std::uint16_t port = 0;
  std::vector<std::future<HttpResult>> saves;
};

TEST_F(LocalServerSlowLinksTest, TodayCommandsAndEditsAnswerWhileLinksWaitForTheirPages) {
  // More saves than the server has workers.
  const int count = LocalServer::Options{}.workerThreads;
  for (int i = 1; i <= count; ++i) {
    const std::string path = "/slow/" + std::to_string(i);
    site.heldPage(path, "<title>Slow page " + std::to_string(i) + "</title>");
    startSave(path);
  }
  // Every page has been asked for: the saves wait side by side, not one
  // after the other in the engine.
  ASSERT_TRUE(site.awaitRequests(static_cast<std::size_t>(count)));

  const HttpResult today = send("GET", "/api/today");
  EXPECT_EQ(today.status, 200) << today.error;
  const HttpResult command = send("POST", "/api/command", R"({"text":"todos"})");
  EXPECT_EQ(command.status, 200) << command.error;
  const HttpResult note = send("POST", "/api/notes", R"({"text":"Written meanwhile"})");
  EXPECT_EQ(note.status, 201) << note.error;

  site.release();
  std::vector<std::string> titles;
  for (auto& save : saves) {
    const HttpResult saved = save.get();
    EXPECT_EQ(saved.status, 201) << saved.body << saved.error;
    titles.push_back(parseJson(saved.body).value("title", std::string()));
  }
  saves.clear();
  std::sort(titles.begin(), titles.end());
  std::vector<std::string> expected;
  for (int i = 1; i <= count; ++i)
    expected.push_back("Slow page " + std::to_string(i));
  EXPECT_EQ(titles, expected);
}

TEST_F(LocalServerSlowLinksTest, TheSameLinkSavedTwiceWhileItsPageLoadsIsSavedOnce) {
  site.heldPage("/twice", "<title>Twice</title>");
  startSave("/twice");
  startSave("/twice");
  ASSERT_TRUE(site.awaitRequests(2));
  site.release();
  std::vector<long> statuses;
  std::string refusal;
  for (auto& save : saves) {
    const HttpResult saved = save.get();
    statuses.push_back(saved.status);
    if (saved.status == 422)
      refusal = parseJson(saved.body).value("error", std::string());
  }
  saves.clear();
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<long>{201, 422}));
  EXPECT_EQ(refusal, "That link is already saved. Edit its existing card instead.");
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 10).size(), 1u);
}

}  // namespace
}  // namespace pavisk
