// The one translation unit that includes the HTTP library: everything else
// of the dashboard server sees only http_server.hpp and http_message.hpp.

#include "core/server/http_server.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/core_log.hpp"

namespace pavisk {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const Logger& serverLog() {
  static const Logger logger(std::string(kBundleIdentifier), "server");
  return logger;
}

class LiveSession;

// A new client's messages on their way from the worker that subscribed it to
// its connection: should they never arrive (the server stopped in between),
// the client still leaves the hub.
struct PendingMessages {
  LiveHandler::Messages messages;
  ~PendingMessages() {
    if (messages.incomingEnded)
      messages.incomingEnded();
  }
  LiveHandler::Messages take() { return std::exchange(messages, {}); }
};

}  // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(Handler handler, Options options)
      : handler(std::move(handler)),
        options(options),
        pool(static_cast<std::size_t>(std::max(1, options.workerThreads))) {}

  Handler handler;
  Options options;
  asio::thread_pool pool;

  std::mutex mutex;  // guards the two below
  std::map<LiveSession*, std::weak_ptr<LiveSession>> liveSessions;
  bool stopped = false;

  std::vector<std::thread> threads;
  // Last, so that it goes first: destroying it destroys the connections,
  // which still reach the members above.
  asio::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> acceptRetry;

  // What the accept loop alone touches (it runs one step at a time). A
  // descriptor kept in reserve, given up for a moment when the process has
  // no other, to take a waiting connection with and close it; whether the
  // loop cannot take connections now (logged once as that begins and once
  // as it ends), how many it refused meanwhile, and its wait before trying
  // again where it could not even keep its reserve.
  int spareDescriptor = -1;
  bool cannotAccept = false;
  std::size_t refusedConnections = 0;
  std::chrono::milliseconds acceptRetryWait{0};

  void accept();
  // Takes the next waiting connection with the reserve and closes it; the
  // reserve is taken back. False (errno set) when none could be taken so.
  bool refuseWithSpare();
  void beginAcceptShortage(int error);
  void endAcceptShortage();
  void stopAll();
};

namespace {

// Runs `work` on the worker pool and hands its result to `done` on the
// connection's executor.
template <typename Executor, typename Work, typename Done>
void offload(asio::thread_pool& pool, Executor executor, Work work, Done done) {
  asio::post(pool, [executor, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    asio::post(executor, [done = std::move(done), result = std::move(result)]() mutable {
      done(std::move(result));
    });
  });
}

// One WebSocket connection: sends what its outgoing stream yields, reads and
// drops what the client sends, and tells the handler once when the client's
// side has ended.
class LiveSession : public std::enable_shared_from_this<LiveSession> {
 public:
  LiveSession(beast::tcp_stream&& stream, HttpServer::State& state)
      : ws_(std::move(stream)), state_(&state) {}

  ~LiveSession() { detach(); }

  void run(http::request<http::string_body> request, HttpAnswer answer) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = state_->options.clientTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    // The handshake's own timer replaces the HTTP one.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(timeouts);
    ws_.read_message_max(answer.frameLimit);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.erase(http::field::server); }));
    request_ = std::move(request);
    ws_.async_accept(request_, [self = shared_from_this(),
                                open = std::move(answer.upgrade)](beast::error_code ec) mutable {
      if (ec)
        return;  // the refusal has been answered; the connection ends here
      self->subscribe(std::move(open));
    });
  }

  // Lets go of the handler's side: no more wake-ups, and the handler is told
  // the client is gone if it has not been told yet. Called when the server
  // stops (with its threads joined) and when the connection object goes.
  void detach() {
    if (outgoing_)
      outgoing_->onReady(nullptr);
    if (incomingEnded_ && !ended_) {
      ended_ = true;
      incomingEnded_();
    }
    std::lock_guard lock(state_->mutex);
    state_->liveSessions.erase(this);
  }

 private:
  void subscribe(std::function<LiveHandler::Messages()> open) {
    auto executor = ws_.get_executor();
    // Subscribing waits for the hub, so it runs on a worker.
    offload(
        state_->pool, executor,
        [open = std::move(open)] {
          auto pending = std::make_shared<PendingMessages>();
          pending->messages = open();
          return pending;
        },
        [self = shared_from_this()](std::shared_ptr<PendingMessages> pending) {
          self->start(pending->take());
        });
  }

  void start(LiveHandler::Messages messages) {
    outgoing_ = std::move(messages.outgoing);
    incomingEnded_ = std::move(messages.incomingEnded);
    bool stopping = false;
    {
      std::lock_guard lock(state_->mutex);
      stopping = state_->stopped;
      if (!stopping)
        state_->liveSessions.emplace(this, weak_from_this());
    }
    if (stopping) {
      ended_ = true;
      incomingEnded_();
      return;
    }
    std::weak_ptr<LiveSession> weak = weak_from_this();
    outgoing_->onReady([weak, executor = ws_.get_executor()] {
      asio::post(executor, [weak] {
        if (auto self = weak.lock())
          self->drain();
      });
    });
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->buffer_.consume(self->buffer_.size());
      if (ec) {
        self->endIncoming();
        return;
      }
      self->read();  // frames from the page are not answered
    });
  }

  void endIncoming() {
    if (ended_ || !incomingEnded_)
      return;
    ended_ = true;
    // Leaving the hub waits for it: a worker does it.
    asio::post(state_->pool, incomingEnded_);
  }

  void drain() {
    MessageStream::Taken taken = outgoing_->take();
    for (auto& frame : taken.frames)
      pending_.push_back(std::move(frame));
    if (taken.finished)
      closing_ = true;
    writeNext();
  }

  void writeNext() {
    if (writing_)
      return;
    if (pending_.empty()) {
      if (closing_ && !closed_ && ws_.is_open()) {
        closed_ = true;
        writing_ = true;
        ws_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](beast::error_code) { self->writing_ = false; });
      }
      return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(pending_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (ec) {
                        // The connection is gone; its read ends too.
                        self->pending_.clear();
                        return;
                      }
                      self->pending_.pop_front();
                      self->writeNext();
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  HttpServer::State* state_;
  http::request<http::string_body> request_;
  beast::flat_buffer buffer_;
  std::shared_ptr<MessageStream> outgoing_;
  std::function<void()> incomingEnded_;
  std::deque<std::string> pending_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool ended_ = false;
};

HttpAnswer failedAnswer() {
  HttpAnswer failed;
  failed.response.status = 500;
  failed.response.reason = "Internal Server Error";
  return failed;
}

class HttpSession;

// The connection's side of one request's answer, shared by the copies of its
// reply: the first answer given goes to the connection's executor, later
// ones are dropped, and a reply dropped without an answer answers 500. It
// keeps the server's state alive, so that an answer given after the server
// stopped still has an executor to go to (where it is dropped unread).
class PendingAnswer {
 public:
  using Executor = beast::tcp_stream::executor_type;

  PendingAnswer(std::shared_ptr<HttpServer::State> state, std::shared_ptr<HttpSession> session,
                Executor executor)
      : state_(std::move(state)), session_(std::move(session)), executor_(std::move(executor)) {}
  ~PendingAnswer() {
    if (!given_.load())
      CoreLog::record("answer dashboard request", serverLog(), "no answer was given");
    give(failedAnswer());
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  void give(HttpAnswer answer);

 private:
  // Declared in this order so that the connection goes before the state
  // whose executor it was made on.
  std::shared_ptr<HttpServer::State> state_;
  std::shared_ptr<HttpSession> session_;
  Executor executor_;
  std::atomic<bool> given_{false};
};

// One HTTP connection: reads a request whole, has a worker answer it, writes
// the answer, and goes on while the client keeps the connection alive.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, HttpServer::State& state)
      : stream_(std::move(socket)), state_(&state) {}

  void read() {
    parser_.emplace();
    parser_->body_limit(state_->options.bodyLimit);
    stream_.expires_after(state_->options.clientTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

 private:
  void onRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream) {
      close();
      return;
    }
    if (ec == http::error::body_limit) {
      refuse(413, "Payload Too Large", R"({"error":"Request body too large"})");
      return;
    }
    if (ec == http::error::header_limit) {
      refuse(431, "Request Header Fields Too Large", "");
      return;
    }
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::partial_message) {
      refuse(400, "Bad Request", "");
      return;
    }
    if (ec) {
      // A timeout, a reset or a client gone mid-request: nothing to answer.
      close();
      return;
    }
    request_ = parser_->release();
    parser_.reset();

    HttpRequest request;
    request.method = std::string(request_.method_string());
    splitTarget(std::string_view(request_.target().data(), request_.target().size()), request.path,
                request.query);
    for (const auto& field : request_)
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = request_.body();

    HttpServer::State* state = state_;
    auto pending = std::make_shared<PendingAnswer>(state_->shared_from_this(), shared_from_this(),
                                                   stream_.get_executor());
    asio::post(state_->pool, [state, request = std::move(request), pending] {
      try {
        state->handler(request, [pending](HttpAnswer answer) { pending->give(std::move(answer)); });
        return;
      } catch (const std::exception& error) {
        CoreLog::record("answer dashboard request", serverLog(), error);
      } catch (...) {
        CoreLog::record("answer dashboard request", serverLog(), std::current_exception());
      }
      pending->give(failedAnswer());
    });
  }

 public:
  // Writes the handler's answer; on the connection's executor.
  void answer(HttpAnswer answer) {
    if (answer.upgrade) {
      std::make_shared<LiveSession>(std::move(stream_), *state_)
          ->run(std::move(request_), std::move(answer));
      return;
    }
    const bool head = request_.method() == http::verb::head;
    write(std::move(answer.response), request_.keep_alive(), head);
  }

 private:
  // Answers a request that could not be read whole, then closes.
  void refuse(int status, const char* reason, std::string body) {
    HttpResponse response;
    response.status = status;
    response.reason = reason;
    if (!body.empty())
      response.headers.emplace_back("Content-Type", "application/json");
    response.body = std::move(body);
    refusing_ = true;
    write(std::move(response), false, false);
  }

  // After a refusal the client may still be sending what was refused:
  // closing with unread bytes would reset the connection and could lose the
  // answer on its way, so the rest is read and dropped until the client
  // closes or the timeout passes.
  void drainAndClose() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(state_->options.clientTimeout);
    discard();
  }

  void discard() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                self->stream_.close();
                                return;
                              }
                              self->discard();
                            });
  }

  void write(HttpResponse answer, bool keepAlive, bool head) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(answer.status));
    response->reason(answer.reason);
    for (auto& [name, value] : answer.headers)
      response->insert(name, value);
    response->keep_alive(keepAlive);
    const std::size_t length = answer.body.size();
    if (!head)
      response->body() = std::move(answer.body);
    response->content_length(length);
    stream_.expires_after(state_->options.clientTimeout);
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
          if (!ec && self->refusing_) {
            self->drainAndClose();
            return;
          }
          if (ec || !keepAlive) {
            self->close();
            return;
          }
          self->read();
        });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  HttpServer::State* state_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  bool refusing_ = false;
  std::array<char, 4096> scratch_{};
};

void PendingAnswer::give(HttpAnswer answer) {
  if (given_.exchange(true))
    return;
  asio::post(executor_, [session = session_, answer = std::move(answer)]() mutable {
    session->answer(std::move(answer));
  });
}

}  // namespace

// Connections are taken with accept4, closed on exec from the start: Asio's
// own accept leaves them open across exec, and a program the application
// starts meanwhile (a browser, the Messages helper) would hold every
// connection open then, so that closing one here never ends it for its
// client.
//
// Out of descriptors (the process's or the system's), a waiting connection
// cannot be taken and the listening socket stays ready: the loop would spin
// on it, and the client wait. So the loop keeps one descriptor in reserve and
// takes a connection only while it holds it: out of descriptors, it gives the
// reserve up to take the waiting connection and close it at once, so that
// its client learns at once, and takes the reserve back; the connections
// already open are served on. Where it cannot even get its reserve back
// (another thread took the number meanwhile) it tries again after a while,
// longer each time. The log says so once, and once more, with how many
// connections were refused, when it takes one again.
void HttpServer::State::accept() {
  acceptor->async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open())
      return;
    while (!ec) {
      if (spareDescriptor < 0)
        spareDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (spareDescriptor < 0) {
        ec = beast::error_code(errno, asio::error::get_system_category());
        break;
      }
      const int fd =
          ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        const int shortage = errno;
        if (refuseWithSpare()) {
          beginAcceptShortage(shortage);
          ++refusedConnections;
          continue;
        }
        // Nothing waiting after all (it breaks below), or the reserve's
        // number was taken meanwhile (it is got back above).
        if (errno == EMFILE || errno == ENFILE)
          continue;
      }
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
          break;  // all taken: wait for the next
        // A client gone before it was taken, or a signal: the next one.
        if (errno == ECONNABORTED || errno == EPROTO || errno == EINTR)
          continue;
        ec = beast::error_code(errno, asio::error::get_system_category());
        break;
      }
      endAcceptShortage();
      tcp::socket socket(asio::make_strand(ioc));
      beast::error_code assigned;
      const tcp::endpoint local = acceptor->local_endpoint(assigned);
      if (!assigned)
        socket.assign(local.protocol(), fd, assigned);
      if (assigned) {
        ::close(fd);
        CoreLog::record("accept dashboard connection", serverLog(), assigned.message());
        continue;
      }
      std::make_shared<HttpSession>(std::move(socket), *this)->read();
    }
    if (ec) {
      // No reserve, or out of memory: try again after a while rather than
      // spin.
      beginAcceptShortage(ec.value());
      acceptRetryWait = std::clamp(acceptRetryWait * 2, std::chrono::milliseconds(50),
                                   std::chrono::milliseconds(1000));
      acceptRetry->expires_after(acceptRetryWait);
      acceptRetry->async_wait([this](beast::error_code waitError) {
        if (!waitError)
          accept();
      });
      return;
    }
    accept();
  });
}

bool HttpServer::State::refuseWithSpare() {
  ::close(spareDescriptor);
  const int fd =
      ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  const int error = errno;
  if (fd >= 0)
    ::close(fd);
  // Should this fail (another thread took the number meanwhile), the loop
  // gets it back before it takes the next connection.
  spareDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  errno = error;
  return fd >= 0;
}

void HttpServer::State::beginAcceptShortage(int error) {
  if (cannotAccept)
    return;
  cannotAccept = true;
  refusedConnections = 0;
  serverLog().error("cannot take dashboard connections: " + std::string(std::strerror(error)));
}

void HttpServer::State::endAcceptShortage() {
  acceptRetryWait = std::chrono::milliseconds(0);
  if (!cannotAccept)
    return;
  cannotAccept = false;
  const std::string refused = refusedConnections == 0   ? std::string("none was")
                              : refusedConnections == 1 ? std::string("1 connection was")
                                                        : std::to_string(refusedConnections) +
                                                              " connections were";
  serverLog().notice("takes dashboard connections again; " + refused + " refused meanwhile");
  refusedConnections = 0;
}

void HttpServer::State::stopAll() {
  {
    std::lock_guard lock(mutex);
    if (stopped)
      return;
    stopped = true;
  }
  ioc.stop();
  for (auto& thread : threads)
    thread.join();
  threads.clear();
  if (acceptor) {
    beast::error_code ignored;
    acceptor->close(ignored);
  }
  if (spareDescriptor >= 0) {
    ::close(spareDescriptor);
    spareDescriptor = -1;
  }
  // Handlers already running finish; what they post back goes nowhere.
  pool.join();
  std::vector<std::shared_ptr<LiveSession>> live;
  {
    std::lock_guard lock(mutex);
    for (auto& [raw, weak] : liveSessions) {
      if (auto session = weak.lock())
        live.push_back(std::move(session));
    }
  }
  for (auto& session : live)
    session->detach();
}

HttpServer::HttpServer(Handler handler, Options options)
    : state_(std::make_shared<State>(std::move(handler), options)) {}

HttpServer::~HttpServer() {
  stop();
}

std::uint16_t HttpServer::listen(const std::string& address, std::uint16_t port) {
  State& state = *state_;
  beast::error_code ec;
  const auto ip = asio::ip::make_address_v4(address, ec);
  if (ec)
    throw std::system_error(ec, "dashboard address");
  const tcp::endpoint endpoint(ip, port);
  // The listening socket is made here, closed on exec from the start (Asio
  // would make it without), and handed to Asio: a program started while the
  // server runs must not keep the port after the application has gone.
  tcp::acceptor acceptor(state.ioc);
  const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          IPPROTO_TCP);
  if (fd < 0) {
    ec = beast::error_code(errno, asio::error::get_system_category());
  } else {
    acceptor.assign(endpoint.protocol(), fd, ec);
    if (ec)
      ::close(fd);
  }
  if (!ec)
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec)
    acceptor.bind(endpoint, ec);
  if (!ec)
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::system_error(ec, "listen on " + address + ":" + std::to_string(port));
  const std::uint16_t bound = acceptor.local_endpoint().port();
  state.acceptor.emplace(std::move(acceptor));
  state.acceptRetry.emplace(state.ioc);
  state.accept();
  const int threads = std::max(1, state.options.networkThreads);
  for (int i = 0; i < threads; ++i)
    state.threads.emplace_back([&state] { state.ioc.run(); });
  return bound;
}

void HttpServer::stop() {
  if (state_)
    state_->stopAll();
}

}  // namespace pavisk
