// A dashboard connection that the server drops ends for its client, also
// while a program the application started is running: the Messages helper
// that a reply starts must not hold the connection open. Real dashboard
// server (its idle time lowered), real chat.db, real sender and its helper.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "app/dashboard_server.hpp"
#include "core/server/local_server.hpp"
#include "support/app_fixture.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/socket_client.hpp"

namespace pavisk::testing {
namespace {

class AppDashboardHelperTest : public AppFixture {};

TEST_F(AppDashboardHelperTest, AKeptAliveConnectionTheServerDropsEndsForItsClientWhileAHelperRuns) {
  initChatAfterAHandledMessage();
  AppEnvironment env = environment();
  // The time a kept-alive connection may stay idle, lowered from 15 s.
  LocalServerOptions options;
  options.clientTimeout = std::chrono::seconds(1);
  env.makeDashboard = [options](DashboardParts parts) {
    return makeLocalDashboard(std::move(parts), options);
  };
  model = AppModel::make(std::move(env), loop);
  model->start();
  ASSERT_TRUE(model->serverRunning);
  const Json server = Json::parse(readText(folder.root / "server.json"));
  const auto port = server.at("port").get<std::uint16_t>();
  const std::string head = " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nAuthorization: Bearer " + server.at("token").get<std::string>() +
                           "\r\n\r\n";

  // Two requests on one connection: the tags, then the settings, which ask
  // the application for its calendars and so wait for the main loop, which
  // this thread does not run yet. The connection stays open meanwhile.
  SocketClient client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.send("GET /api/tags" + head + "GET /api/settings" + head));
  std::string buffer;
  std::string tags;
  ASSERT_TRUE(client.readHttpAnswer(buffer, tags));
  EXPECT_TRUE(tags.starts_with("HTTP/1.1 200 ")) << tags;

  // A reply starts the sender's helper, which keeps running.
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  const int replies = occurrences(phone.show(), "📓");
  phone.send("note: the helper starts now");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == replies + 1; }))
      << phone.show();

  std::string settings;
  auto answered = std::async(std::launch::async,
                             [&] { return client.readHttpAnswer(buffer, settings); });
  ASSERT_TRUE(eventually([&] {
    loop.runPending();
    return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  ASSERT_TRUE(answered.get());
  EXPECT_TRUE(settings.starts_with("HTTP/1.1 200 ")) << settings;

  // Idle past its time, the connection is closed by the server, and so for
  // its client.
  bool closed = false;
  EXPECT_EQ(client.readToEnd(&closed), "");
  EXPECT_TRUE(closed) << "the connection the server dropped was still open for its client";
}

}  // namespace
}  // namespace pavisk::testing
