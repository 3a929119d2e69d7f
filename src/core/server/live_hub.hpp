#pragma once

// Live change notices: open dashboard pages keep a WebSocket to "/api/live"
// and are told in one short JSON text frame which kind of data changed, so
// that they fetch it again. The notices carry no data of their own.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/server/message_stream.hpp"
#include "support/serial_queue.hpp"

namespace pavisk {

// What a change notice is about.
enum class LiveScope { items, notes, health };

inline constexpr LiveScope kAllLiveScopes[] = {LiveScope::items, LiveScope::notes,
                                               LiveScope::health};

// "items", "notes", "health".
std::string_view rawValue(LiveScope scope);
// The scope whose raw value is exactly `raw`; none for any other text.
std::optional<LiveScope> liveScope(std::string_view raw);

// The connected pages and the fan-out of notices to them. An actor: its
// entries run one at a time on its own queue, so a page's hello frame comes
// before every changed frame it gets, and a broadcast reaches exactly the
// pages subscribed before it.
class LiveHub {
 public:
  // The first frame of every connection.
  static constexpr std::string_view kHelloText = R"({"type":"hello"})";
  // The changed frame of a broadcast with the scope, or of everything without one.
  static std::string changedText(std::optional<LiveScope> scope);

  struct Subscription {
    std::string id;
    std::shared_ptr<MessageStream> stream;
  };

  LiveHub();
  LiveHub(const LiveHub&) = delete;
  LiveHub& operator=(const LiveHub&) = delete;

  // A new client: a fresh identifier and its outgoing stream, which already
  // holds the hello frame.
  Subscription subscribe();
  // Forgets the client and finishes its stream; nothing for an unknown id.
  void remove(const std::string& id);
  // The number of connected clients.
  int count();
  // Queues the changed frame for the scope (or for everything) to every client.
  void broadcast(std::optional<LiveScope> scope);

 private:
  std::map<std::string, std::shared_ptr<MessageStream>> clients_;  // on queue_ only
  SerialQueue queue_{"live-hub"};
};

// The WebSocket side of one "/api/live" connection over a hub.
class LiveHandler {
 public:
  explicit LiveHandler(LiveHub& hub) : hub_(&hub) {}

  struct Messages {
    // What the connection sends, hello first.
    std::shared_ptr<MessageStream> outgoing;
    // To be called once when the client's side has ended (closed, broken or
    // refused a frame): the client leaves the hub and `outgoing` finishes.
    std::function<void()> incomingEnded;
  };
  // Subscribes a new client. Whatever the client sends is read and ignored.
  Messages makeMessages() const;

 private:
  LiveHub* hub_;
};

}  // namespace pavisk
