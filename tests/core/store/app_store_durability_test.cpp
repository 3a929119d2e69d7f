#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

// A writer process killed in the middle of its work: every row whose
// transaction had returned is on disk, and the file is sound.
TEST(AppStoreDurability, RowsWhoseTransactionReturnedSurviveAKill) {
  testing::TempFolder folder;
  const auto path = folder / "pavisk.sqlite";
  AppStore::init(path);  // the schema exists before the writer starts

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    try {
      auto store = AppStore::init(path);
      const std::string title = std::string("title with a nul \0 inside", 25);
      for (std::int64_t id = 1;; ++id) {
        store->recordProcessed(id, "G" + std::to_string(id), Date::fromSecondsSince1970(1.7e9),
                               title, "saved", "R" + std::to_string(id), true);
        // Reported only after the transaction returned.
        if (::write(pipeEnds[1], &id, sizeof id) != sizeof id)
          break;
      }
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(pipeEnds[1]);

  std::vector<std::int64_t> committed;
  std::int64_t id = 0;
  while (committed.size() < 300 && ::read(pipeEnds[0], &id, sizeof id) == sizeof id) {
    committed.push_back(id);
  }
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  // Ids the child reported before it died are still in the pipe.
  while (::read(pipeEnds[0], &id, sizeof id) == sizeof id)
    committed.push_back(id);
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped early";
  ASSERT_GE(committed.size(), 300u);

  auto store = AppStore::init(path);
  const auto verdict = store->database().write([](Connection& c) {
    std::string result;
    c.forEach("PRAGMA integrity_check", {}, [&](const Row& r) { result += *r.textAt(0); });
    return result;
  });
  EXPECT_EQ(verdict, "ok");
  const auto stored = store->database().read([](Connection& c) {
    return c.fetchAll(
        "SELECT rowid, command FROM processed_messages ORDER BY rowid", {},
        [](const Row& r) { return std::make_pair(*r.integer("rowid"), *r.text("command")); });
  });
  ASSERT_GE(stored.size(), committed.size());
  for (std::size_t i = 0; i < committed.size(); ++i) {
    ASSERT_EQ(stored[i].first, committed[i]);
    ASSERT_EQ(stored[i].second.size(), 25u);
  }
  EXPECT_EQ(store->lastProcessedRowID(), stored.back().first);
}

}  // namespace
}  // namespace pavisk
