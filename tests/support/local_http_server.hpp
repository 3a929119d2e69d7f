#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the tests that fetch pages or post
// to a service, on plain POSIX sockets: one thread accepts, one thread per
// connection answers from a table of scripted replies by path, then closes
// the connection. It records every request (with the body its
// Content-Length announces) and, per path, how much of the body it could
// send before the client went away. A reply can be held back until the test
// releases it: a page as slow as the test wants, without waiting for time.
// A server made to come up later holds its address from the start and
// refuses connections until then, as a page whose server is down.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/eventually.hpp"

namespace pavisk::testing {

class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Read the request, then send nothing until the client or the server
    // gives up.
    bool neverAnswer = false;
    // Read the request, then wait for release() before answering.
    bool held = false;
    // Read the request, then close the connection without a word, as a
    // server that is not there for the moment.
    bool hangUp = false;
  };

  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
  };

  // What became of one reply's body.
  struct Delivery {
    std::size_t bodyBytesSent = 0;
    bool clientWentAway = false;  // a send failed before the body was out
  };

  // What the constructor leaves the server: answering, or with its address
  // taken and not yet up (a connection is refused until comeUp()).
  enum class Start { up, later };

  explicit LocalHttpServer(Start start = Start::up) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
      throw std::runtime_error("socket failed");
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(listener_);
      throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
      ::close(listener_);
      throw std::runtime_error("pipe failed");
    }
    if (start == Start::up)
      comeUp();
  }

  // Starts answering at the address taken (once).
  void comeUp() {
    if (acceptor_.joinable())
      return;
    if (::listen(listener_, 16) != 0)
      throw std::runtime_error("listen failed");
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LocalHttpServer() {
    release();
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe_[1], &byte, 1);
    if (acceptor_.joinable())
      acceptor_.join();
    std::vector<std::thread> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers.swap(handlers_);
    }
    for (auto& t : handlers)
      t.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
  }
  void page(const std::string& path, std::string body, int status = 200,
            std::string contentType = "text/html; charset=utf-8") {
    Reply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    reply.headers = {{"Content-Type", std::move(contentType)}};
    reply.body = std::move(body);
    route(path, std::move(reply));
  }
  // A page answered only once release() is called.
  void heldPage(const std::string& path, std::string body) {
    page(path, std::move(body));
    std::lock_guard lock(mutex_);
    routes_[path].held = true;
  }
  // A page whose requests are read and left without an answer: the
  // connection is closed at once.
  void hangUp(const std::string& path) {
    Reply reply;
    reply.hangUp = true;
    route(path, std::move(reply));
  }
  void redirect(const std::string& path, const std::string& location, int status = 302) {
    Reply reply;
    reply.status = status;
    reply.reason = "Moved";
    reply.headers = {{"Location", location}};
    route(path, std::move(reply));
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : requests())
      out.push_back(r.target);
    return out;
  }

  // Lets every held reply go, those already waiting and those to come.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  // Waits (up to `limit`) until `count` requests have arrived in all; false
  // when they have not by then.
  bool awaitRequests(std::size_t count, std::chrono::seconds limit = kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  }

  // Waits (up to `limit`) until the reply for `path` is finished.
  std::optional<Delivery> delivery(const std::string& path,
                                   std::chrono::seconds limit = kPatience) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return deliveries_.contains(path); });
    const auto it = deliveries_.find(path);
    if (it == deliveries_.end())
      return std::nullopt;
    return it->second;
  }

 private:
  void acceptLoop() {
    while (true) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0)
        continue;
      if (fds[1].revents != 0)
        return;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      // A small send buffer, so that a client that stops reading is noticed
      // long before a large body is out.
      const int sendBuffer = 32 * 1024;
      ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
      std::lock_guard lock(mutex_);
      handlers_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  }

  // Waits for the client's socket to be readable; false when the server
  // stops first.
  bool waitReadable(int client) {
    pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return fds[1].revents == 0;
  }

  // Appends what the client sends next; false when it closed the connection
  // or the server stops first.
  bool receive(int client, std::string& into) {
    if (!waitReadable(client))
      return false;
    char buffer[4096];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0)
      return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  void serve(int client) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      if (!receive(client, head))
        return;
    }
    const std::size_t headEnd = head.find("\r\n\r\n");
    std::string body = headEnd == std::string::npos ? std::string() : head.substr(headEnd + 4);
    Request request = parse(head.substr(0, headEnd));
    if (const auto length = request.headers.find("content-length");
        length != request.headers.end()) {
      const std::size_t wanted = std::stoul(length->second);
      while (body.size() < wanted) {
        if (!receive(client, body))
          return;
      }
      body.resize(wanted);
    }
    request.body = std::move(body);
    Reply reply;
    {
      std::unique_lock lock(mutex_);
      requests_.push_back(request);
      const auto it = routes_.find(request.target);
      if (it != routes_.end()) {
        reply = it->second;
      } else {
        reply.status = 404;
        reply.reason = "Not Found";
        reply.body = "no such page";
      }
      changed_.notify_all();
      if (reply.held)
        changed_.wait(lock, [&] { return released_; });
    }
    if (reply.hangUp) {
      finish(request.target, {0, false});
      return;
    }
    if (reply.neverAnswer) {
      // Until the client closes the connection or the server stops.
      std::string ignored;
      while (receive(client, ignored))
        ignored.clear();
      finish(request.target, {0, true});
      return;
    }
    std::string header = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers)
      header += name + ": " + value + "\r\n";
    if (reply.status != 204 && reply.status != 304)
      header += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    header += "Connection: close\r\n\r\n";
    Delivery delivery;
    if (!sendAll(client, header, nullptr)) {
      delivery.clientWentAway = true;
    } else {
      delivery.clientWentAway = !sendAll(client, reply.body, &delivery.bodyBytesSent);
    }
    finish(request.target, delivery);
  }

  static bool sendAll(int client, const std::string& data, std::size_t* sent) {
    std::size_t at = 0;
    while (at < data.size()) {
      const std::size_t chunk = std::min<std::size_t>(data.size() - at, 16 * 1024);
      const ssize_t n = ::send(client, data.data() + at, chunk, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      at += static_cast<std::size_t>(n);
      if (sent != nullptr)
        *sent = at;
    }
    return true;
  }

  void finish(const std::string& path, Delivery delivery) {
    {
      std::lock_guard lock(mutex_);
      deliveries_[path] = delivery;
    }
    changed_.notify_all();
  }

  static Request parse(const std::string& head) {
    Request request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const std::size_t a = first.find(' ');
    const std::size_t b = first.find(' ', a + 1);
    if (a != std::string::npos && b != std::string::npos) {
      request.method = first.substr(0, a);
      request.target = first.substr(a + 1, b - a - 1);
    }
    while (lineEnd != std::string::npos) {
      const std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd - start);
      const std::size_t colon = line.find(':');
      if (line.empty() || colon == std::string::npos)
        continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ')
        ++v;
      request.headers[name] = line.substr(v);
    }
    return request;
  }

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a request arrived, a reply finished, release()
  bool released_ = false;
  std::map<std::string, Reply> routes_;
  std::vector<Request> requests_;
  std::map<std::string, Delivery> deliveries_;
  std::vector<std::thread> handlers_;
};

}  // namespace pavisk::testing
