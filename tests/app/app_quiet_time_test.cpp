// The application over time, on the manual clock: the pause of the reply
// rate limiter ends with the replies it held back, and a quiet minute writes
// nothing to the app database. Real chat.db, real sender, real app database.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "core/messages/message_pipeline.hpp"
#include "core/store/app_store.hpp"
#include "support/app_fixture.hpp"
#include "support/core_log.hpp"

namespace pavisk::testing {
namespace {

class AppQuietTimeTest : public AppFixture {
 protected:
  // The handle saved, and with it the self-chat, before the model is made.
  void prepare(bool repliesOnCapture) {
    initChat("me@example.com");
    auto store = AppStore::init(folder.appDatabase(), clock);
    store->setSetting("allowlist_handle", "me@example.com");
    if (repliesOnCapture)
      store->setSetting("capture_replies", "on");
  }
  // Runs the main loop's posted work until `condition` holds.
  template <class F>
  bool whileLooping(F condition) {
    return eventually([&] {
      loop.runPending();
      return condition();
    });
  }
};

// The 13th and 14th replies within a minute wait; the pause is shown in
// the status report until it ends, and its end sends them (no loop of the
// model runs here: the pause's own end drains the outbox).
TEST_F(AppQuietTimeTest, TheReplyPauseIsShownAndItsEndSendsWhatWaited) {
  prepare(true);
  ScopedLogCapture logs(LogLevel::warning);
  AppModel& model = make();
  model.startListener();
  ASSERT_TRUE(model.listenerRunning);
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  for (int i = 1; i <= 14; ++i)
    phone.send("note: idea number " + std::to_string(i));
  ASSERT_TRUE(eventually([&] {
    return occurrences(phone.show(), "📓") == 12 && model.store().outboxCount() == 2;
  })) << phone.show();

  model.drainOutbox();
  ASSERT_TRUE(whileLooping([&] { return model.repliesPausedUntil.get().has_value(); }));
  EXPECT_EQ(*model.repliesPausedUntil.get(), start().adding(300));
  EXPECT_EQ(model.outboxQueued.get(), 2);
  EXPECT_EQ(model.replyPauseText(), "Replies paused until 3:05 PM: 12 replies within a minute");
  EXPECT_NE(model.statusText().find("Replies paused until 3:05 PM: 12 replies within a minute (a "
                                    "guard against reply loops); what waits goes out then."),
            std::string::npos)
      << model.statusText();
  int said = 0;
  for (const std::string& line : logs.lines())
    said += line.find("replies paused until ") != std::string::npos;
  EXPECT_EQ(said, 1);

  clock.set(start().adding(300));
  ASSERT_TRUE(whileLooping([&] { return occurrences(phone.show(), "📓") == 14; })) << phone.show();
  ASSERT_TRUE(whileLooping([&] { return model.outboxQueued.get() == 0; }));
  EXPECT_EQ(model.replyPauseText(), std::nullopt);
  EXPECT_EQ(model.statusText().find("Replies paused"), std::string::npos);
  int resumed = 0;
  for (const std::string& line : logs.lines())
    resumed += line.find("replies resumed: the pause until ") != std::string::npos;
  EXPECT_EQ(resumed, 1);
}

// What the files of the app database look like: size and change time of
// the database and its log.
std::string appDatabaseFiles(const std::filesystem::path& database) {
  std::string seen;
  for (const std::string suffix : {"", "-wal"}) {
    struct stat info {};
    const std::string path = database.string() + suffix;
    if (::stat(path.c_str(), &info) != 0) {
      seen += "none;";
      continue;
    }
    seen += std::to_string(info.st_size) + "," + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + ";";
  }
  return seen;
}

// SQLite's count of the commits other connections made to the file, as a
// connection of its own sees it.
class CommitCounter {
 public:
  explicit CommitCounter(const std::filesystem::path& database) {
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~CommitCounter() { sqlite3_close(db_); }
  CommitCounter(const CommitCounter&) = delete;
  CommitCounter& operator=(const CommitCounter&) = delete;
  std::int64_t dataVersion() {
    sqlite3_stmt* statement = nullptr;
    std::int64_t version = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(AppQuietTimeTest, AQuietMinuteWritesNothing) {
  prepare(false);
  AppModel& model = make();
  model.start();
  ASSERT_TRUE(model.listenerRunning);
  // What the start posted runs first.
  loop.runPending();
  model.drainOutbox();
  loop.runPending();

  CommitCounter commits(folder.appDatabase());
  const std::int64_t before = commits.dataVersion();
  const std::string files = appDatabaseFiles(folder.appDatabase());
  for (int pass = 0; pass < 3; ++pass) {
    clock.advance(20);
    model.alertPass();
    loop.runPending();
  }
  model.healthPass();
  loop.runPending();
  clock.advance(240);
  model.refreshPass();
  loop.runPending();
  EXPECT_EQ(commits.dataVersion(), before);
  EXPECT_EQ(appDatabaseFiles(folder.appDatabase()), files);
}

}  // namespace
}  // namespace pavisk::testing
