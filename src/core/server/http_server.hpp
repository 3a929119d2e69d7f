#pragma once

// The HTTP/1.1 and WebSocket server under the dashboard front: it accepts
// connections on one address, reads each request whole, hands it to the
// handler and writes the answer, or upgrades the connection to a WebSocket
// when the handler says so. Connections are served by a few network threads
// that never wait; handlers run on a pool of worker threads of their own, so
// a slow handler holds up only its own connection. A handler may also answer
// later, from any thread: work that waits elsewhere then holds no worker.
// Out of descriptors, it closes new connections at once (it keeps one
// descriptor in reserve to take them with) and serves those it holds; the
// log says so when that begins, and when it ends with how many it refused.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/server/http_message.hpp"

namespace pavisk {

class HttpServer {
 public:
  // Takes the answer to one request; call it once, from any thread. A reply
  // dropped without being called answers 500, so no client is left waiting.
  using Reply = std::function<void(HttpAnswer)>;
  // Runs on a worker for each request and answers through the reply, before
  // it returns or later. Throwing answers 500.
  using Handler = std::function<void(const HttpRequest&, Reply)>;

  struct Options {
    // How long a client may take to send one whole request (from its first
    // byte, or from the end of the previous answer on a kept-alive
    // connection) and to take one answer; past it the connection is closed.
    std::chrono::milliseconds clientTimeout{std::chrono::seconds(15)};
    // The largest request body; a larger one is answered 413 and the
    // connection closed.
    std::size_t bodyLimit = 1024 * 1024;
    int networkThreads = 2;
    int workerThreads = 4;
  };

  HttpServer(Handler handler, Options options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the IPv4 address ("127.0.0.1") and port (0: any free port), starts
  // serving and returns the port it listens on. Throws std::system_error
  // when the address cannot be bound or does not read as an IPv4 address.
  std::uint16_t listen(const std::string& address, std::uint16_t port);

  // Stops accepting, closes every connection (WebSocket clients included,
  // whose incomingEnded is called) and joins the threads. Handlers already
  // running finish first.
  void stop();

  // What the connections share (defined with them).
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace pavisk
