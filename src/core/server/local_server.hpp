#pragma once

// The dashboard's front door: one HTTP/1.1 server per run of the program,
// bound to the IPv4 loopback address. It serves the web application's static
// files, hands every request under "/api/" to the JSON API, upgrades
// "/api/live" to the WebSocket of live change notices, and refuses API and
// WebSocket requests that do not carry the per-run token or that name
// another host (so that a page of another site whose name was made to point
// at this machine cannot reach the API).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/server/dashboard_api.hpp"
#include "core/server/http_message.hpp"
#include "core/server/live_hub.hpp"
#include "support/worker_pool.hpp"

namespace pavisk {

class HttpServer;

// Neither the preferred port nor a port of the system's choosing could be
// listened on.
class LocalServerError : public std::runtime_error {
 public:
  LocalServerError() : std::runtime_error("Could not connect to the server.") {}
};

// How the front serves its clients.
struct LocalServerOptions {
  // How long a client may take to send one request or take one answer.
  std::chrono::milliseconds clientTimeout{std::chrono::seconds(15)};
  // The largest request body accepted (larger: 413).
  std::size_t bodyLimit = 1024 * 1024;
  int networkThreads = 2;
  int workerThreads = 4;
};

// How the front answers API requests: the worker threads of the HTTP server
// only ever do quick work. Requests that change something through the app
// engine, or ask it a question, are handed to the engine's queue, where they
// wait their turn holding no thread, and are answered from there; work that
// waits on something slower (a new link's page, the application) runs on a
// small pool of its own (DashboardAPI::handle with the front's pool). So a
// link whose page takes seconds, or a queue of engine calls behind it, never
// keeps the home page or a static file from being served.
class LocalServer {
 public:
  // The API as the front calls it: method, path (beginning "/api/"), the
  // query's items (the last value of a repeated name) and the body. Called
  // on a worker of the server, which it holds until it returns.
  using ApiHandler = std::function<DashboardAPI::Response(
      const std::string& method, const std::string& path,
      const std::map<std::string, std::string>& query, const std::string& body)>;
  // Takes the answer to one request, once, on any thread.
  using Reply = std::function<void(HttpAnswer)>;

  // Threads of the pool for API work that waits.
  static constexpr std::size_t kWaitingThreads = 8;

  using Options = LocalServerOptions;

  // The largest WebSocket frame a page may send to "/api/live".
  static constexpr std::size_t kLiveFrameLimit = 16384;

  // The dashboard's API, answered as the class comment tells.
  LocalServer(DashboardAPI api, std::optional<std::filesystem::path> webRoot, std::string token,
              Options options = {});
  // Any other handler, answered on the server's workers.
  LocalServer(ApiHandler api, std::optional<std::filesystem::path> webRoot, std::string token,
              Options options = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // A fresh token: 24 bytes from the kernel's secure random source in
  // URL-safe Base64 without padding (32 characters of A-Z, a-z, 0-9, "-",
  // "_"). Throws std::system_error when the kernel gives no random bytes.
  static std::string makeToken();

  // Listens on 127.0.0.1 at the preferred port, or at a port the system
  // picks when that one cannot be had, and returns the port. While running
  // it returns the same port at once. Throws LocalServerError when neither
  // can be listened on.
  std::uint16_t start(std::uint16_t preferredPort);
  // Stops serving and closes every connection; `port` keeps its value.
  void stop();

  // The address that opens a dashboard view ("today", "notes/<id>") with
  // the token, and the tag when given; the route rides in the fragment.
  std::string url(std::string_view view, const std::optional<std::string>& tag) const;

  // The Host and token rules.
  bool authorized(const HttpRequest& request) const;
  // Routes one request: the live WebSocket, the API or a static file. The
  // answer goes to `reply`: at once, or later from another thread for API
  // work that waits.
  void respond(const HttpRequest& request, Reply reply) const;
  // One static file of the web folder (or the placeholder page without one).
  HttpResponse serveFile(std::string_view path) const;
  // The Content-Security-Policy of every static answer: scripts, styles and
  // connections from the page's own origin only (its live socket named with
  // ws: on this port, which 'self' does not cover in every browser), pictures
  // also from the web for link previews; no inline script or style, no
  // framing.
  std::string contentSecurityPolicy() const;

  // The reason phrase of a status code the API may answer.
  static std::string_view status(int code);
  // The media type of a file extension (without its dot; any case).
  static std::string_view contentType(std::string_view extension);
  // Compares the texts' bytes without stopping at the first difference.
  static bool constantTimeEqual(std::string_view a, std::string_view b);

  const std::string& token() const { return token_; }
  LiveHub& hub() { return hub_; }
  // 0 until started, then the port listened on.
  std::uint16_t port() const { return port_.load(); }

 private:
  HttpResponse placeholderPage() const;
  // The API with its answer handed on: method, path, query, body, reply.
  using AsyncApi = std::function<void(std::string, std::string, std::map<std::string, std::string>,
                                      std::string, std::function<void(DashboardAPI::Response)>)>;
  LocalServer(AsyncApi api, std::optional<std::filesystem::path> webRoot, std::string token,
              Options options);

  std::string token_;
  mutable LiveHub hub_;  // an actor: safe to reach from const members
  AsyncApi api_;
  std::optional<std::filesystem::path> webRoot_;
  Options options_;
  std::atomic<std::uint16_t> port_{0};
  std::mutex mutex_;  // guards server_ across start and stop
  std::unique_ptr<HttpServer> server_;
  // Last: it goes first, once the server has stopped, and finishes the work
  // it holds while everything above is still there.
  mutable WorkerPool waits_{"dashboard wait", kWaitingThreads};
};

}  // namespace pavisk
