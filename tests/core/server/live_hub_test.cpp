/*
 * Checks the hub that tells open dashboard pages what has changed, first by itself and then
 * through a running server. Subscribing gives a client an id and a stream that starts with a hello
 * frame; a broadcast adds one frame to each stream subscribed at that moment, and removing the
 * client finishes its stream. The socket tests follow the same path over real WebSocket
 * connections, where the end of a connection has to reach the hub as a removal. That happens on
 * the server's side and a little later, so those tests wait for the hub's count.
 */
#include "core/server/live_hub.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/server/local_server.hpp"
#include "support/eventually.hpp"
#include "support/socket_client.hpp"

namespace pavisk {
namespace {

using testing::WebSocketClient;

// The frame texts are spelled out here and not taken from the hub, so a change to the hub's
// wording or key order fails these tests.
constexpr std::string_view kHello = R"({"type":"hello"})";
constexpr std::string_view kItems = R"({"type":"changed","scope":"items"})";
constexpr std::string_view kNotes = R"({"type":"changed","scope":"notes"})";
constexpr std::string_view kHealth = R"({"type":"changed","scope":"health"})";
constexpr std::string_view kEverything = R"({"type":"changed"})";

// Takes what the stream holds and copies it into a vector that can be compared with a literal
// list. The finished flag is lost here; a test that needs it calls take() itself.
std::vector<std::string> frames(MessageStream& stream) {
  auto taken = stream.take();
  return {taken.frames.begin(), taken.frames.end()};
}

// Waits for the hub to reach a count: the connection's end reaches the hub
// after the socket has closed, so the test waits for that event; the
// deadline only bounds a failing test.
bool countBecomes(LiveHub& hub, int expected) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
  // Waits for the exact number, so a count that passes `expected` by and stays there also ends in
  // a timeout and false.
  while (hub.count() != expected) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(LiveScopeTest, RawValuesAndExactMatching) {
  EXPECT_EQ(rawValue(LiveScope::items), "items");
  EXPECT_EQ(rawValue(LiveScope::notes), "notes");
  EXPECT_EQ(rawValue(LiveScope::health), "health");
  EXPECT_EQ(liveScope("notes"), LiveScope::notes);
  // Matching is by exact text: a capital letter, a trailing space or an empty text gives no scope.
  EXPECT_EQ(liveScope("Items"), std::nullopt);
  EXPECT_EQ(liveScope("items "), std::nullopt);
  EXPECT_EQ(liveScope(""), std::nullopt);
}

TEST(LiveHubTest, TheFiveFrameTexts) {
  EXPECT_EQ(LiveHub::kHelloText, kHello);
  EXPECT_EQ(LiveHub::changedText(LiveScope::items), kItems);
  EXPECT_EQ(LiveHub::changedText(LiveScope::notes), kNotes);
  EXPECT_EQ(LiveHub::changedText(LiveScope::health), kHealth);
  // No scope means that anything may have changed, and the frame then leaves the key out.
  EXPECT_EQ(LiveHub::changedText(std::nullopt), kEverything);
}

TEST(LiveHubTest, HelloFirstThenBroadcastsInOrderToEveryClient) {
  LiveHub hub;
  hub.broadcast(LiveScope::items);  // nobody connected: nothing happens
  EXPECT_EQ(hub.count(), 0);
  const auto a = hub.subscribe();
  hub.broadcast(LiveScope::health);
  // Subscribed after the health broadcast, so this client gets its hello and the last frame only.
  // Earlier broadcasts are not replayed.
  const auto b = hub.subscribe();
  hub.broadcast(std::nullopt);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(hub.count(), 2);
  EXPECT_EQ(frames(*a.stream), (std::vector<std::string>{std::string(kHello), std::string(kHealth),
                                                         std::string(kEverything)}));
  EXPECT_EQ(frames(*b.stream),
            (std::vector<std::string>{std::string(kHello), std::string(kEverything)}));
}

TEST(LiveHubTest, RemovingAClientFinishesItsStream) {
  LiveHub hub;
  const auto a = hub.subscribe();
  const auto b = hub.subscribe();
  hub.remove(a.id);
  hub.remove(a.id);  // a second time changes nothing
  hub.remove("unknown");
  EXPECT_EQ(hub.count(), 1);
  // Comes after the removal, so only b receives it.
  hub.broadcast(LiveScope::notes);
  // The hello queued before the removal is still handed out, together with the finished flag.
  auto taken = a.stream->take();
  EXPECT_TRUE(taken.finished);
  EXPECT_EQ(std::vector<std::string>(taken.frames.begin(), taken.frames.end()),
            std::vector<std::string>{std::string(kHello)});
  EXPECT_FALSE(a.stream->yield("late")) << "a finished stream drops frames";
  EXPECT_EQ(frames(*b.stream),
            (std::vector<std::string>{std::string(kHello), std::string(kNotes)}));
}

// Four threads broadcast 50 times each: 200 frames and the hello make 201. The texts are all
// alike, so this shows that none is lost or doubled and that hello stays in front.
TEST(LiveHubTest, ManyBroadcastersKeepEachClientsOrderWhole) {
  LiveHub hub;
  const auto client = hub.subscribe();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&hub] {
      for (int j = 0; j < 50; ++j)
        hub.broadcast(LiveScope::items);
    });
  // All threads must be done before the stream is taken, or frames still to come would be missing
  // from the count.
  for (auto& thread : threads)
    thread.join();
  const auto received = frames(*client.stream);
  ASSERT_EQ(received.size(), 201u);
  EXPECT_EQ(received.front(), kHello);
}

// --- Over a real WebSocket -------------------------------------------------

class LiveSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The page handler answers 404 to everything; these tests only use the live address, which the
    // server handles itself.
    server_ = std::make_unique<LocalServer>(
        [](const std::string&, const std::string&, const std::map<std::string, std::string>&,
           const std::string&) {
          return DashboardAPI::Response{404, R"({"error":"Not found"})"};
        },
        std::nullopt, LocalServer::makeToken());
    // Port 0 lets the system choose a free port. The number returned is needed for connecting and
    // for the host name sent along.
    port_ = server_->start(0);
  }

  // Returns the client whether or not the upgrade succeeded, so callers check open() before they
  // read frames.
  std::unique_ptr<WebSocketClient> connect() {
    auto client = std::make_unique<WebSocketClient>(port_, "/api/live?t=" + server_->token(),
                                                    "127.0.0.1:" + std::to_string(port_));
    return client;
  }

  // Gives the payload of a text frame (opcode 1). An ended connection or another kind of frame
  // becomes a marker text, so a failed comparison says what arrived instead.
  std::string nextText(WebSocketClient& client) {
    const auto frame = client.readFrame();
    if (!frame)
      return "<connection ended>";
    if (frame->opcode != 1)
      return "<opcode " + std::to_string(frame->opcode) + ">";
    return frame->payload;
  }

  std::unique_ptr<LocalServer> server_;
  std::uint16_t port_ = 0;
};

TEST_F(LiveSocketTest, HelloFirstThenEveryBroadcastInOrder) {
  auto first = connect();
  ASSERT_TRUE(first->open()) << first->response();
  EXPECT_EQ(nextText(*first), kHello);
  auto second = connect();
  ASSERT_TRUE(second->open());
  EXPECT_EQ(nextText(*second), kHello);
  // Both must be subscribed before the first broadcast, since a later client would miss it.
  ASSERT_TRUE(countBecomes(server_->hub(), 2));

  server_->hub().broadcast(LiveScope::items);
  server_->hub().broadcast(std::nullopt);
  server_->hub().broadcast(LiveScope::health);
  for (auto* client : {first.get(), second.get()}) {
    EXPECT_EQ(nextText(*client), kItems);
    EXPECT_EQ(nextText(*client), kEverything);
    EXPECT_EQ(nextText(*client), kHealth);
  }
}

TEST_F(LiveSocketTest, WhatAPageSendsGetsNoAnswerAndTheSocketStaysOpen) {
  auto client = connect();
  ASSERT_TRUE(client->open());
  EXPECT_EQ(nextText(*client), kHello);
  client->sendText(R"({"type":"hello"})");
  // The length is given because the bytes start with a zero, where a plain C string would already
  // end.
  client->sendBinary(std::string("\x00\x01\x02", 3));
  client->sendText(std::string(LocalServer::kLiveFrameLimit, 'x'));  // the largest frame taken
  server_->hub().broadcast(LiveScope::notes);
  EXPECT_EQ(nextText(*client), kNotes) << "the notice is the next frame: nothing answered";
  EXPECT_EQ(server_->hub().count(), 1);
}

TEST_F(LiveSocketTest, AFrameOverTheLimitEndsTheConnectionAndItsSubscription) {
  auto client = connect();
  ASSERT_TRUE(client->open());
  EXPECT_EQ(nextText(*client), kHello);
  // One byte more than the largest frame accepted in the test above.
  client->sendText(std::string(LocalServer::kLiveFrameLimit + 1, 'x'));
  const auto frame = client->readFrame();
  ASSERT_TRUE(frame.has_value());
  // Opcode 8 is the close frame.
  EXPECT_EQ(frame->opcode, 8) << "closed by the server";
  EXPECT_TRUE(countBecomes(server_->hub(), 0));
}

TEST_F(LiveSocketTest, AClosedPageLeavesTheHub) {
  auto staying = connect();
  auto leaving = connect();
  ASSERT_TRUE(staying->open());
  ASSERT_TRUE(leaving->open());
  EXPECT_EQ(nextText(*staying), kHello);
  EXPECT_EQ(nextText(*leaving), kHello);
  ASSERT_TRUE(countBecomes(server_->hub(), 2));
  leaving->sendClose();
  const auto reply = leaving->readFrame();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->opcode, 8);
  leaving.reset();  // as a browser does once the close handshake is done
  EXPECT_TRUE(countBecomes(server_->hub(), 1));
  // The page that stayed is still served after the other has left.
  server_->hub().broadcast(LiveScope::items);
  EXPECT_EQ(nextText(*staying), kItems);
}

TEST_F(LiveSocketTest, ABrokenConnectionLeavesTheHub) {
  auto client = connect();
  ASSERT_TRUE(client->open());
  EXPECT_EQ(nextText(*client), kHello);
  ASSERT_TRUE(countBecomes(server_->hub(), 1));
  client.reset();  // the socket closes without a close frame
  EXPECT_TRUE(countBecomes(server_->hub(), 0));
}

// Three requests are turned away: one without the token, one with the token but a foreign host
// name, and one with both right that is a plain GET without the upgrade headers. None of them may
// leave a subscription behind.
TEST_F(LiveSocketTest, TheUpgradeWantsTheTokenAndAWebSocketGet) {
  WebSocketClient noToken(port_, "/api/live", "127.0.0.1:" + std::to_string(port_));
  EXPECT_TRUE(noToken.response().starts_with("HTTP/1.1 401 Unauthorized\r\n"))
      << noToken.response();
  WebSocketClient foreign(port_, "/api/live?t=" + server_->token(), "evil.example");
  EXPECT_TRUE(foreign.response().starts_with("HTTP/1.1 401 Unauthorized\r\n"));

  testing::SocketClient plain(port_);
  plain.send("GET /api/live?t=" + server_->token() +
             " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
  std::string answer;
  plain.readUntil(answer, "\r\n\r\n");
  // Any status in the 400s will do here.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 4")) << answer;
  EXPECT_FALSE(answer.starts_with("HTTP/1.1 101"));
  EXPECT_EQ(server_->hub().count(), 0);
}

TEST_F(LiveSocketTest, StoppingTheServerEndsEverySubscription) {
  auto client = connect();
  ASSERT_TRUE(client->open());
  EXPECT_EQ(nextText(*client), kHello);
  ASSERT_TRUE(countBecomes(server_->hub(), 1));
  server_->stop();
  // Read at once and not through countBecomes: the subscriptions must be gone by the time stop()
  // returns.
  EXPECT_EQ(server_->hub().count(), 0);
}

}  // namespace
}  // namespace pavisk
