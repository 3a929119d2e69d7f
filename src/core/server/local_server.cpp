/*
 * Turns HTTP requests into answers from the live hub, the API or the web folder. Both public
 * constructors wrap their API in one callback shape, so respond has a single way to call it
 * whether the answer comes at once or later. start binds a port and stores it in port_, which url
 * and contentSecurityPolicy read, so both are right only after start has succeeded. Each request
 * then passes through respond: paths under "/api/" must satisfy authorized first, while other
 * paths go to serveFile without a token.
 */
#include "core/server/local_server.hpp"

#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "core/server/http_server.hpp"
#include "support/cloexec_files.hpp"
#include "support/random.hpp"
#include "support/url.hpp"

namespace pavisk {

namespace {

// Served when the web folder or its index.html is missing (an installation
// without the dashboard's files). No inline style: the page's own policy
// allows none.
constexpr std::string_view kPlaceholderPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Pavisk</title>\n"
    "<body>The dashboard's web files are missing from this installation of Quenbo. Reinstall "
    "Quenbo, or build it again from its source folder.</body>";

// Each 3 bytes become 4 characters of 6 bits; a tail of 1 or 2 bytes becomes 2 or 3 characters,
// with no padding. The 24 bytes of makeToken make 8 full groups, hence 32 characters, while the
// single byte 0xFF gives "_w".
std::string base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (i + 1 < bytes.size())
      out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}


HttpResponse notFound() {
  return {404, "Not Found", {}, {}};
}

HttpResponse unauthorized() {
  return {
      401, "Unauthorized", {{"Content-Type", "application/json"}}, R"({"error":"Unauthorized"})"};
}

// A Host header this machine answers to under its loopback names: the name,
// a colon and a port of digits. Only the port is free; anything after it
// (say "localhost:80.evil.example") is another host.
bool loopbackHost(std::string_view host) {
  for (const std::string_view name :
       {std::string_view("127.0.0.1:"), std::string_view("localhost:")}) {
    if (!host.starts_with(name))
      continue;
    const std::string_view port = host.substr(name.size());
    // A name with a bare colon is refused like one with no port, and five digits suffice for the
    // highest port, 65535.
    if (port.empty() || port.size() > 5)
      return false;
    for (const char c : port) {
      if (c < '0' || c > '9')
        return false;
    }
    return true;
  }
  return false;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

HttpServer::Options serverOptions(const LocalServer::Options& options) {
  HttpServer::Options out;
  out.clientTimeout = options.clientTimeout;
  out.bodyLimit = options.bodyLimit;
  out.networkThreads = options.networkThreads;
  out.workerThreads = options.workerThreads;
  return out;
}

}  // namespace

// The callback reaches waits_ through this, although that member is built only later; this works
// because the callback is merely stored here and first runs on a request. Copies of the callback
// share one API instance through the shared pointer.
LocalServer::LocalServer(DashboardAPI api, std::optional<std::filesystem::path> webRoot,
                         std::string token, Options options)
    : LocalServer(AsyncApi([this, api = std::make_shared<const DashboardAPI>(std::move(api))](
                               std::string method, std::string path,
                               std::map<std::string, std::string> query, std::string body,
                               std::function<void(DashboardAPI::Response)> done) {
                    DashboardAPI::handle(api, waits_, std::move(method), std::move(path),
                                         std::move(query), std::move(body), std::move(done));
                  }),
                  std::move(webRoot), std::move(token), options) {}

LocalServer::LocalServer(ApiHandler api, std::optional<std::filesystem::path> webRoot,
                         std::string token, Options options)
    : LocalServer(AsyncApi([api = std::move(api)](
                               std::string method, std::string path,
                               std::map<std::string, std::string> query, std::string body,
                               std::function<void(DashboardAPI::Response)> done) {
                    done(api(method, path, query, body));
                  }),
                  std::move(webRoot), std::move(token), options) {}

LocalServer::LocalServer(AsyncApi api, std::optional<std::filesystem::path> webRoot,
                         std::string token, Options options)
    : token_(std::move(token)),
      api_(std::move(api)),
      webRoot_(std::move(webRoot)),
      options_(options) {}

LocalServer::~LocalServer() {
  // The server's request callback uses this object, so serving must end before the members begin
  // to be destroyed.
  stop();
}

std::string LocalServer::makeToken() {
  return base64Url(secureRandomBytes(24));
}

std::uint16_t LocalServer::start(std::uint16_t preferredPort) {
  std::lock_guard lock(mutex_);
  if (server_)
    return port_.load();
  // Port 0 asks the system for a free port. If 8080 is taken, the second pass listens on, say,
  // 49200, and port_ gets that number rather than 0. A server whose listen threw is destroyed at
  // the end of its pass, so server_ only receives one that listens.
  for (const std::uint16_t candidate : {preferredPort, std::uint16_t{0}}) {
    auto server = std::make_unique<HttpServer>(
        [this](const HttpRequest& request, Reply reply) { respond(request, std::move(reply)); },
        serverOptions(options_));
    try {
      port_ = server->listen("127.0.0.1", candidate);
    } catch (const std::system_error&) {
      continue;  // taken, or not ours to have: the next candidate
    }
    server_ = std::move(server);
    return port_.load();
  }
  throw LocalServerError();
}

void LocalServer::stop() {
  std::unique_ptr<HttpServer> server;
  {
    std::lock_guard lock(mutex_);
    // Taking the server out under the lock makes a second stop find nothing, and stopping it after
    // the lock is released leaves start and stop free to run while connections close.
    server = std::move(server_);
  }
  if (server)
    server->stop();
}

// With view "today", token T and tag x the fragment is "/today?t=T&tag=x". Browsers do not send
// the fragment to the server, so the token stays out of the page request itself. The view is
// inserted unencoded, so it must already fit in an address.
std::string LocalServer::url(std::string_view view, const std::optional<std::string>& tag) const {
  std::string route = "/";
  route += view;
  route += "?t=";
  route += token_;
  if (tag) {
    route += "&tag=";
    route += percentEncodeForQuery(*tag);
  }
  return "http://127.0.0.1:" + std::to_string(port_.load()) + "/#" + route;
}

bool LocalServer::authorized(const HttpRequest& request) const {
  const std::string* host = request.header("Host");
  if (!loopbackHost(host ? std::string_view(*host) : std::string_view()))
    return false;
  // A Bearer header settles the matter alone: with a wrong one, a correct "t" in the query is not
  // looked at. The 7 skips "Bearer " with its space.
  if (const std::string* authorization = request.header("Authorization");
      authorization && authorization->starts_with("Bearer "))
    return constantTimeEqual(std::string_view(*authorization).substr(7), token_);
  for (const auto& [name, value] : request.query) {
    if (name == "t")
      return constantTimeEqual(value, token_);
  }
  return constantTimeEqual("", token_);
}

void LocalServer::respond(const HttpRequest& request, Reply reply) const {
  HttpAnswer answer;
  // This path also starts with "/api/", so it has to be tested before the general API branch.
  if (request.path == "/api/live") {
    if (!authorized(request)) {
      answer.response = unauthorized();
      reply(std::move(answer));
      return;
    }
    LiveHub* hub = &hub_;
    answer.upgrade = [hub] { return LiveHandler(*hub).makeMessages(); };
    answer.frameLimit = kLiveFrameLimit;
    reply(std::move(answer));
    return;
  }
  if (request.path.starts_with("/api/")) {
    if (!authorized(request)) {
      answer.response = unauthorized();
      reply(std::move(answer));
      return;
    }
    std::map<std::string, std::string> query;
    for (const auto& [name, value] : request.query)
      query[name] = value;
    // The reply moves into the callback because the API may answer after respond has returned. For
    // the same reason the callback captures nothing of the request.
    api_(request.method, request.path, std::move(query), request.body,
         [reply = std::move(reply)](DashboardAPI::Response response) {
           HttpAnswer answer;
           answer.response.status = response.status;
           answer.response.reason = std::string(status(response.status));
           answer.response.headers = {{"Content-Type", std::move(response.contentType)},
                                      {"Cache-Control", std::move(response.cacheControl)},
                                      {"X-Content-Type-Options", "nosniff"}};
           answer.response.body = std::move(response.body);
           reply(std::move(answer));
         });
    return;
  }
  answer.response = serveFile(request.path);
  reply(std::move(answer));
}

// Both loopback names appear for the socket because loopbackHost accepts both, and a page opened
// under either must be able to reach it.
std::string LocalServer::contentSecurityPolicy() const {
  const std::string port = std::to_string(port_.load());
  return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' http: https:; "
         "connect-src 'self' ws://127.0.0.1:" +
         port + " ws://localhost:" + port +
         "; font-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'";
}

HttpResponse LocalServer::placeholderPage() const {
  return {200,
          "OK",
          {{"Content-Type", "text/html; charset=utf-8"},
           {"Content-Security-Policy", contentSecurityPolicy()}},
          std::string(kPlaceholderPage)};
}

HttpResponse LocalServer::serveFile(std::string_view path) const {
  if (!webRoot_)
    return placeholderPage();
  std::filesystem::path root = std::filesystem::absolute(*webRoot_).lexically_normal();
  std::string rootText = root.string();
  // lexically_normal keeps a trailing slash. Left in place, "/srv/web/" would give the prefix
  // "/srv/web//" in the check below, which no normalised file path matches.
  while (rootText.size() > 1 && rootText.ends_with('/'))
    rootText.pop_back();
  root = rootText;
  std::error_code ec;
  if (!std::filesystem::exists(root / "index.html", ec))
    return placeholderPage();

  std::string_view relative = path;
  if (path == "/") {
    relative = "index.html";
  } else {
    while (relative.starts_with('/'))
      relative.remove_prefix(1);
  }
  // Decoding comes before the path is normalised, so "%2e%2e/x" counts as "../x". Text that does
  // not decode is used as it stands.
  std::string decoded = strictPercentDecode(relative).value_or(std::string(relative));
  // A NUL would end the name where the file system reads it, naming another
  // file than the one checked below.
  if (decoded.find('\0') != std::string::npos)
    return notFound();
  const std::filesystem::path file = (root / decoded).lexically_normal();
  const std::string fileText = file.string();
  // For the root "/srv/web", "../x" normalises to "/srv/x" and is refused; the added slash also
  // keeps out a sibling such as "/srv/web-old/x".
  if (!fileText.starts_with(rootText + "/"))
    return notFound();
  if (!std::filesystem::is_regular_file(file, ec))
    return notFound();
  InputFile in(file);
  if (!in)
    return notFound();
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return notFound();

  std::string extension = file.extension().string();
  if (!extension.empty())
    extension.erase(0, 1);
  // 31536000 seconds are 365 days without asking again, so a file under assets/ must get a new
  // name when its content changes. Other files are checked with the server before reuse.
  const bool immutable = relative.starts_with("assets/");
  return {200,
          "OK",
          {{"Content-Type", std::string(contentType(extension))},
           {"Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache"},
           {"X-Content-Type-Options", "nosniff"},
           {"Content-Security-Policy", contentSecurityPolicy()}},
          std::move(body)};
}

std::string_view LocalServer::status(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 201:
      return "Created";
    case 422:
      return "Unprocessable Content";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

// An unknown or empty extension falls to a plain byte stream, and the nosniff header sent by
// serveFile keeps browsers from guessing a type.
std::string_view LocalServer::contentType(std::string_view extension) {
  const std::string ext = lowered(extension);
  if (ext == "html")
    return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs")
    return "text/javascript; charset=utf-8";
  if (ext == "css")
    return "text/css; charset=utf-8";
  if (ext == "json")
    return "application/json";
  if (ext == "svg")
    return "image/svg+xml";
  if (ext == "png")
    return "image/png";
  if (ext == "ico")
    return "image/x-icon";
  if (ext == "woff2")
    return "font/woff2";
  if (ext == "woff")
    return "font/woff";
  return "application/octet-stream";
}

// Differences are gathered with OR, so one unequal byte leaves a nonzero result however many equal
// ones follow: 'a' ^ 'b' is 3. Texts of unequal length return at once.
bool LocalServer::constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace pavisk
