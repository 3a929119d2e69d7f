// The application over time, on the manual clock: the pause of the reply
// rate limiter ends with the replies it held back, and a quiet minute writes
// nothing to the app database but the alert position. Real chat.db, real
// sender, real app database.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/message_pipeline.hpp"
#include "core/store/app_store.hpp"
#include "support/app_fixture.hpp"
#include "support/core_log.hpp"
#include "support/date.hpp"
#include "support/text.hpp"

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

// A read-only connection of its own to the app database file, which sees
// what the program's connection committed.
class AppDatabaseReader {
 public:
  explicit AppDatabaseReader(const std::filesystem::path& database) {
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~AppDatabaseReader() { sqlite3_close(db_); }
  AppDatabaseReader(const AppDatabaseReader&) = delete;
  AppDatabaseReader& operator=(const AppDatabaseReader&) = delete;

  // Every row of every table, as text, table by table (rows sorted), but
  // the settings row "alert_cursor". Virtual tables are read through the
  // tables that hold their content.
  std::vector<std::string> rowsBesideTheAlertPosition() {
    std::vector<std::string> tables;
    for (const auto& row : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT "
                                "LIKE 'CREATE VIRTUAL%' ORDER BY name"))
      tables.push_back(row.at(0));
    std::vector<std::string> out;
    for (const std::string& table : tables) {
      std::vector<std::string> lines;
      for (const auto& row : rows("SELECT * FROM \"" + table + "\"")) {
        if (table == "settings" && row.at(0) == "alert_cursor")
          continue;
        lines.push_back(table + ": " + text::joined(row, " | "));
      }
      std::sort(lines.begin(), lines.end());
      out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
  }
  std::optional<std::string> setting(const std::string& key) {
    for (const auto& row : rows("SELECT key, value FROM settings"))
      if (row.at(0) == key)
        return row.at(1);
    return std::nullopt;
  }

 private:
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const auto* value = sqlite3_column_text(statement, column);
        row.push_back(value == nullptr ? std::string("NULL")
                                       : std::string(reinterpret_cast<const char*>(value),
                                                     static_cast<std::size_t>(
                                                         sqlite3_column_bytes(statement, column))));
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return out;
  }

  sqlite3* db_ = nullptr;
};

// A quiet minute writes nothing to the app database but the alert position:
// the alert service stores "alert_cursor" at every tick, so that a later
// start goes on from the last tick before the stop (what fell due before it
// is passed over). Every other row stays as it was.
TEST_F(AppQuietTimeTest, AQuietMinuteWritesNothingButTheAlertPosition) {
  prepare(false);
  AppModel& model = make();
  model.start();
  ASSERT_TRUE(model.listenerRunning);
  // What the start posted runs first.
  loop.runPending();
  model.drainOutbox();
  loop.runPending();

  AppDatabaseReader database(folder.appDatabase());
  const std::vector<std::string> before = database.rowsBesideTheAlertPosition();
  ASSERT_FALSE(before.empty());
  for (int pass = 0; pass < 3; ++pass) {
    clock.advance(20);
    model.alertPass();
    loop.runPending();
    EXPECT_EQ(database.setting("alert_cursor"), shortestDecimal(clock.now().secondsSince1970()));
  }
  model.healthPass();
  loop.runPending();
  clock.advance(240);
  model.refreshPass();
  loop.runPending();
  EXPECT_EQ(database.rowsBesideTheAlertPosition(), before);
  EXPECT_EQ(database.setting("alert_cursor"), shortestDecimal(clock.now().secondsSince1970()));
}

}  // namespace
}  // namespace pavisk::testing
