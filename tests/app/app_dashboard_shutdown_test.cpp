// The application ends while the dashboard is still answering: a new link
// whose page is being fetched when the program quits is saved through an
// engine that is still there, and nothing the server still runs reaches an
// engine that has gone. Real dashboard server, real app database; the page
// fetcher is a stand-in that answers only once the server has stopped
// listening, that is in the middle of the model's teardown.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>

#include "core/store/app_store.hpp"
#include "support/app_fixture.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

namespace pavisk::testing {
namespace {

// Whether something listens on 127.0.0.1:`port`.
bool listening(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return true;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Serves one page, once the dashboard on `port` no longer listens.
class PageAfterServerStops final : public PageFetcher {
 public:
  PageFetchResult fetch(const PageRequest& request) override {
    entered = true;
    EXPECT_TRUE(eventually([&] { return port != 0 && !listening(port.load()); }));
    PageResponse response;
    response.statusCode = 200;
    response.finalURL = request.url;
    response.contentType = "text/html; charset=utf-8";
    response.body = "<html><head><title>Slow page</title></head></html>";
    return response;
  }

  std::atomic<std::uint16_t> port{0};
  std::atomic<bool> entered{false};
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class AppDashboardShutdownTest : public AppFixture {};

TEST_F(AppDashboardShutdownTest, ALinkSavedWhileTheProgramQuitsReachesAnEngineThatIsStillThere) {
  auto pages = std::make_shared<PageAfterServerStops>();
  AppEnvironment env = environment();
  env.pages = pages;
  env.makeDashboard = [](DashboardParts parts) { return makeLocalDashboard(std::move(parts)); };
  model = AppModel::make(std::move(env), loop);
  model->start();
  ASSERT_TRUE(model->serverRunning);
  const Json server = Json::parse(readFile(folder.root / "server.json"));
  const auto port = server.at("port").get<std::uint16_t>();
  const std::string token = server.at("token").get<std::string>();
  pages->port = port;

  HttpCall save;
  save.method = "POST";
  save.target = "/api/bookmarks";
  save.headers = {"Authorization: Bearer " + token, "Content-Type: application/json"};
  save.body = R"({"url":"https://slow.example/page","title":"","tags":[]})";
  auto saving = std::async(std::launch::async, [&] { return httpRequest(port, save); });
  ASSERT_TRUE(eventually([&] {
    return pages->entered.load() ||
           saving.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  ASSERT_TRUE(pages->entered) << saving.get().body;

  // The program quits while the page is on its way.
  model->shutdown();
  model.reset();
  saving.wait();

  const auto store = AppStore::init(folder.appDatabase(), clock);
  const auto saved = store->bookmarks(std::nullopt, std::nullopt, 10);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.front().url.absoluteString(), "https://slow.example/page");
  EXPECT_EQ(saved.front().title, "Slow page");
}

}  // namespace
}  // namespace pavisk::testing
