// The dashboard's server out of descriptors, in a process of its own (the
// probe, tests/programs/http_server_probe.cpp): its descriptor limit is
// lowered (prlimit) to a few above what it holds, and a burst of
// connections runs into it. The connections it took are answered and served
// on; those it could not take are closed at once, not left waiting; the log
// says so once, and once more when it takes connections again, with how many
// it refused, not once per attempt; and once descriptors are free it answers
// again.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/socket_client.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// The descriptor numbers process `pid` has open.
std::set<int> openDescriptorsOf(pid_t pid) {
  std::set<int> open;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    open.insert(std::atoi(entry.path().filename().c_str()));
  return open;
}

// One connection to the probe: answered (and kept alive), or closed without
// an answer.
struct ProbeConnection {
  std::unique_ptr<SocketClient> client;
  std::string buffer;
};

// Asks for a page on `connection` and reads what comes back: whether it was
// answered (a refused connection is closed without a word).
bool answeredOn(ProbeConnection& connection, std::uint16_t port) {
  std::string answer;
  const bool answered =
      connection.client->send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\n\r\n") &&
      connection.client->readHttpAnswer(connection.buffer, answer);
  if (answered) {
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  }
  return answered;
}

// The test's UBSAN_OPTIONS with the check of dynamic types silenced, for the
// probe out of descriptors (see the probe): with the limit lowered, that
// check would report every object it misses in its cache as a wrong type.
// The same code is checked by the other tests of the server.
std::string probeSanitizerOptions(const std::filesystem::path& folder) {
  const auto suppressions = folder / "ubsan.supp";
  writeText(suppressions, "vptr:*\nvptr_check:*\n");
  const char* options = std::getenv("UBSAN_OPTIONS");
  const std::string given = options ? options : "";
  return given + (given.empty() ? "" : ":") + "suppressions=" + suppressions.string();
}

TEST(HttpServerDescriptors, OutOfDescriptorsItRefusesAtOnceLogsTwiceAndAnswersAgain) {
  TempFolder folder;
  ProgramProcess probe(HTTP_SERVER_PROBE_PROGRAM, folder.path(), folder / "probe.log",
                       {(folder / "port").string()},
                       {{"UBSAN_OPTIONS", probeSanitizerOptions(folder.path())}});
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "port"); })) << probe.log();
  const auto port = static_cast<std::uint16_t>(std::atoi(readText(folder / "port").c_str()));

  // Two numbers free above the highest it holds, and those free below it: a
  // new descriptor takes the lowest free number, and none at the limit or
  // above. The server's reserve, taken with its first connection, is one.
  const std::set<int> open = openDescriptorsOf(probe.pid());
  ASSERT_FALSE(open.empty());
  const int limit = *open.rbegin() + 3;
  const int free = limit - static_cast<int>(open.size());
  constexpr int kBurst = 24;
  ASSERT_LT(free, kBurst / 2) << "the probe holds descriptors far apart";
  rlimit before{};
  ASSERT_EQ(::prlimit(probe.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = static_cast<rlim_t>(limit);
  if (::prlimit(probe.pid(), RLIMIT_NOFILE, &lowered, nullptr) != 0)
    GTEST_SKIP() << "the probe's descriptor limit cannot be lowered here: " << std::strerror(errno);

  // The burst: every connection made first, then each one asked.
  std::vector<ProbeConnection> burst(kBurst);
  for (ProbeConnection& connection : burst) {
    connection.client = std::make_unique<SocketClient>(port);
    ASSERT_TRUE(connection.client->connected());
  }
  int refused = 0;
  ProbeConnection* kept = nullptr;
  for (ProbeConnection& connection : burst) {
    if (!answeredOn(connection, port))
      ++refused;
    else if (kept == nullptr)
      kept = &connection;
  }
  // It took at most as many as were free, give or take two: descriptors the
  // probe held only for a moment while its list was read (its runtime's own,
  // a pipe, say) were counted as held, and were free for the burst.
  EXPECT_GE(refused, kBurst - free - 2);
  ASSERT_NE(kept, nullptr) << "it took no connection at all";
  const std::string shortage =
      "<3>[server] cannot take dashboard connections: Too many open files\n";
  EXPECT_TRUE(eventually([&] { return probe.log().find(shortage) != std::string::npos; }))
      << probe.log();
  // What it took it serves on meanwhile.
  EXPECT_TRUE(answeredOn(*kept, port));

  // Descriptors free again: the connections it holds end. Until it has
  // closed them, a new connection may still be refused.
  burst.clear();
  ASSERT_TRUE(eventually([&] {
    ProbeConnection next;
    next.client = std::make_unique<SocketClient>(port);
    if (answeredOn(next, port))
      return true;
    ++refused;
    return false;
  })) << probe.log();

  const std::string again = "<5>[server] takes dashboard connections again; " +
                            std::to_string(refused) + " connections were refused meanwhile\n";
  EXPECT_TRUE(eventually([&] { return probe.log().find(again) != std::string::npos; }))
      << probe.log();
  EXPECT_EQ(occurrences(probe.log(), "[server]"), 2) << probe.log();

  ASSERT_EQ(::prlimit(probe.pid(), RLIMIT_NOFILE, &before, nullptr), 0);
  EXPECT_EQ(probe.stop(SIGTERM), 0) << probe.log();
}

}  // namespace
}  // namespace pavisk::testing
