// The programs quenbo starts begin as programs started from a shell: no
// signal blocked or ignored, and no descriptor of quenbo's but their
// standard input, output and error. The real program runs headless with a
// display named, from a folder of its own where the child probe stands in
// for the Messages helper (quenbo-messages, which runs the real one in its
// place) and, on PATH, for the browser opener (xdg-open, which starts a
// "browser" that writes to its standard output and error until it is
// ended). "dash" opens the dashboard while a dashboard connection is open;
// once quenbo has stopped, the browser holds neither the connection nor the
// dashboard's port, and writes on (none of its streams is a pipe whose
// reader went with quenbo), quenbo starts again on that same port, and the
// browser ends when it is killed.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/child_probe.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/socket_client.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// A port of 127.0.0.1 that nothing listens on now.
std::uint16_t unusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Whether a connection to 127.0.0.1:`port` is refused (nothing listens).
bool refusedAt(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool refused =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

// The descriptors above 2 of process `pid` that are not closed on exec,
// with what each one is: those seen so in two looks one after the other
// (a descriptor that a library holds for an instant is not there twice).
std::vector<std::string> descriptorsLeftOpenOnExec(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto look = [&] {
    std::map<int, std::string> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      const int fd = std::atoi(entry.path().filename().c_str());
      if (fd <= 2)
        continue;
      const std::string info =
          readText("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
      const std::size_t at = info.find("flags:");
      if (at == std::string::npos)
        continue;
      const unsigned long flags = std::strtoul(info.c_str() + at + 6, nullptr, 8);
      if ((flags & 02000000) == 0)
        open[fd] = std::filesystem::read_symlink(entry.path(), error).string();
    }
    return open;
  };
  const std::map<int, std::string> first = look();
  const std::map<int, std::string> second = look();
  std::vector<std::string> both;
  for (const auto& [fd, target] : first) {
    const auto again = second.find(fd);
    if (again != second.end() && again->second == target)
      both.push_back(std::to_string(fd) + " -> " + target);
  }
  return both;
}

// Whether process `pid` has ended (gone, or a zombie not yet reaped).
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0)
    return true;
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// Kills what the test's xdg-open started, however the test ends.
struct BrowsersKilled {
  std::filesystem::path records;
  ~BrowsersKilled() {
    for (const ChildRecord& record : childRecords(records)) {
      if (record.role == "browser")
        ::kill(static_cast<pid_t>(record.pid), SIGKILL);
    }
  }
};

TEST(QuenboStartedPrograms, BeginWithTheDefaultSignalsAndOnlyTheirOwnDescriptorsAndKeepNoPort) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");

  // quenbo in a folder of its own (not in the data folder, whose files the
  // program makes private: the link shares the build's file), the probe
  // beside it as quenbo-messages and on PATH as xdg-open.
  TempFolder programs;
  const auto bin = programs / "bin";
  const auto records = programs / "records";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(records);
  std::error_code linked;
  std::filesystem::create_hard_link(QUENBO_PROGRAM, bin / "quenbo", linked);
  if (linked)
    GTEST_SKIP() << "no hard link to the program here: " << linked.message();
  std::filesystem::create_symlink(CHILD_PROBE_PROGRAM, bin / "quenbo-messages");
  std::filesystem::create_symlink(CHILD_PROBE_PROGRAM, bin / "xdg-open");
  const BrowsersKilled cleanup{records};

  const std::uint16_t port = unusedLoopbackPort();
  const std::map<std::string, std::optional<std::string>> environment{
      {"DISPLAY", ":0"},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"PATH", bin.string() + ":/usr/bin:/bin"},
      {"QUENBO_DASHBOARD_PORT", std::to_string(port)},
      {"CHILD_PROBE_RECORDS", records.string()},
      {"CHILD_PROBE_SENDER", QUENBO_MESSAGES_PROGRAM}};
  const auto log = home / "quenbo.log";
  auto program = std::make_unique<ProgramProcess>(
      bin / "quenbo", home.path(), log,
      std::vector<std::string>{"--headless", "--handle", "me@example.com"}, environment);
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is on") != std::string::npos;
  })) << program->log();
  phone.send("replies on");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; }))
      << phone.show() << program->log();
  const Json server = Json::parse(readText(home / "server.json"));
  ASSERT_EQ(server.at("port").get<std::uint16_t>(), port);

  // A dashboard connection, kept alive, open while "dash" starts the browser.
  SocketClient kept(port);
  ASSERT_TRUE(kept.connected());
  ASSERT_TRUE(kept.send("GET /api/tags HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAuthorization: Bearer " + server.at("token").get<std::string>() +
                        "\r\n\r\n"));
  std::string buffer;
  std::string tags;
  ASSERT_TRUE(kept.readHttpAnswer(buffer, tags));
  EXPECT_TRUE(tags.starts_with("HTTP/1.1 200 ")) << tags;
  phone.send("dash");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 2; }))
      << phone.show() << program->log();
  EXPECT_NE(phone.show().find("💻 Dashboard opened on this computer."), std::string::npos)
      << phone.show();
  std::optional<ChildRecord> browser;
  ASSERT_TRUE(eventually([&] {
    for (const ChildRecord& record : childRecords(records)) {
      if (record.role == "browser")
        browser = record;
    }
    return browser.has_value();
  }));

  // Every program quenbo started: the helper's check and the helper itself,
  // the opener, and the browser the opener started.
  std::multiset<std::string> roles;
  for (const ChildRecord& record : childRecords(records)) {
    roles.insert(record.role);
    EXPECT_EQ(record.blocked, kNoSignals) << record.line;
    EXPECT_EQ(record.ignored, kNoSignals) << record.line;
    EXPECT_EQ(record.fds, (std::vector<int>{0, 1, 2})) << record.line;
  }
  EXPECT_GE(roles.count("quenbo-messages"), 2u);
  EXPECT_EQ(roles.count("xdg-open"), 1u);
  EXPECT_EQ(roles.count("browser"), 1u);
  // And what quenbo itself holds is closed on exec: its listening socket,
  // the kept connection, its database, its watches.
  EXPECT_EQ(descriptorsLeftOpenOnExec(program->pid()), std::vector<std::string>{});

  EXPECT_EQ(program->stop(SIGTERM), 0) << program->log();
  // Its connection ends for the client, and nothing listens on its port,
  // while the browser runs on.
  bool closed = false;
  kept.readToEnd(&closed);
  EXPECT_TRUE(closed) << "the dashboard connection was still open after quenbo stopped";
  EXPECT_TRUE(refusedAt(port));
  // And it writes on: two more rounds of its writes, the second begun after
  // quenbo had gone.
  const pid_t browserPid = static_cast<pid_t>(browser->pid);
  const auto rounds = [&] {
    return std::atol(readText(records / ("rounds-" + std::to_string(browserPid))).c_str());
  };
  const long roundsAtStop = rounds();
  EXPECT_TRUE(eventually([&] { return rounds() >= roundsAtStop + 2 || ended(browserPid); }));
  EXPECT_FALSE(ended(browserPid)) << "the browser ended after " << rounds() << " rounds";

  // The next start has the same port.
  program = std::make_unique<ProgramProcess>(bin / "quenbo", home.path(), log,
                                             std::vector<std::string>{"--headless"}, environment);
  ASSERT_TRUE(eventually([&] {
    return occurrences(program->log(), "running; the listener is on") == 2;
  })) << program->log();
  EXPECT_EQ(Json::parse(readText(home / "server.json")).at("port").get<std::uint16_t>(), port)
      << program->log();
  EXPECT_EQ(program->stop(SIGTERM), 0) << program->log();

  // The browser ends when it is killed.
  ASSERT_EQ(::kill(browserPid, SIGTERM), 0);
  EXPECT_TRUE(eventually([&] { return ended(browserPid); }));
}

}  // namespace
}  // namespace pavisk::testing
