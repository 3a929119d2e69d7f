// Stands in for the application around its dashboard server, for a test that
// runs the server out of descriptors: the real HttpServer on 127.0.0.1, as
// the application starts it, answering every request 200 "ok" without
// opening anything, its log (CoreLog's default sink) on standard error.
//
//   http_server_probe PORT-FILE
//
// writes the port it listens on into PORT-FILE (whole or not at all), then
// serves until SIGTERM or SIGINT and exits 0.
//
// The test lowers its descriptor limit (prlimit) until it has none left.
// Built with UndefinedBehaviorSanitizer, that needs care: its check of
// dynamic types, when it misses its cache, tests the memory it reads through
// a pipe of its own, which it cannot make then, and reports a wrong type;
// and it reads its options, with the suppressions that would silence that,
// only at its first report, which needs descriptors as well. So the probe
// first makes one such report itself, which the suppressions the test gives
// it (UBSAN_OPTIONS) silence: from then on they are read.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/server/http_server.hpp"

namespace {

#ifdef HTTP_SERVER_PROBE_SANITIZED
// Two unrelated classes of the same layout: an object of one read as the
// other is the wrong dynamic type that the check reports.
struct SanitizerWakeShown {
  virtual ~SanitizerWakeShown() = default;
  int value = 0;
};
struct SanitizerWakeHeld {
  virtual ~SanitizerWakeHeld() = default;
  int value = 0;
};

void readSanitizerOptionsNow() {
  SanitizerWakeHeld held;
  volatile int read = reinterpret_cast<SanitizerWakeShown*>(&held)->value;
  (void)read;
}
#else
void readSanitizerOptionsNow() {}
#endif

// Writes `text` into `file` through a temporary file renamed into place.
bool writeProbePort(const std::string& file, const std::string& text) {
  const std::string temporary = file + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written && ::rename(temporary.c_str(), file.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: http_server_probe PORT-FILE\n");
    return 2;
  }
  readSanitizerOptionsNow();

  // Blocked before any thread starts, so that sigwait below takes them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  pavisk::HttpServer server(
      [](const pavisk::HttpRequest&, pavisk::HttpServer::Reply reply) {
        pavisk::HttpAnswer answer{pavisk::HttpResponse{200, "OK", {}, "ok"}, {}, 0};
        reply(std::move(answer));
      },
      pavisk::HttpServer::Options{});
  const std::uint16_t port = server.listen("127.0.0.1", 0);
  if (!writeProbePort(argv[1], std::to_string(port) + "\n"))
    return 1;

  int signal = 0;
  sigwait(&stops, &signal);
  server.stop();
  return 0;
}
