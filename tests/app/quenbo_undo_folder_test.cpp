// The real program on a data folder that an earlier release made and used
// (tests/app/data/undo-folder, made by make-undo-folder beside it): its undo
// log, the replies that name its entries and its calendar files as that
// release left them. The program takes the folder over; a dislike on one of
// the earlier replies acts on what that reply's message did as far as the
// old rows tell it and otherwise leaves the entry alone, and undo goes
// through the old rows in their order, with their texts.
//
// The program drops a text that repeats one sent a few seconds before: each
// undo is written in letters of another case.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"
#include "support/text.hpp"

namespace pavisk::testing {
namespace {

// A database file made from its SQL text.
void databaseFromText(const std::filesystem::path& file, const std::string& sql) {
  std::filesystem::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(status, SQLITE_OK) << message;
}

// The folder was made on 15 December 2026 with the plumber due the next
// morning at 10:00 UTC, as its files write it: seconds since 2001 in the undo
// rows, a UTC stamp in the calendar files, a date in the index. Moved to
// 10:00 UTC the day after tomorrow, whenever the test runs, the plumber is
// never overdue: an overdue reminder brought back would be announced as
// missed before the answer the test waits for.
std::string withPlumberDueAhead(std::string contents) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::time_t due = now - now % 86400 + 2 * 86400 + 10 * 3600;
  std::tm utc{};
  gmtime_r(&due, &utc);
  char stamp[32];
  char indexed[40];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::strftime(indexed, sizeof indexed, "%Y-%m-%d %H:%M:%S.000", &utc);
  constexpr std::time_t kSecondsTo2001 = 978307200;
  contents = text::replacingAll(contents, "819108000", std::to_string(due - kSecondsTo2001));
  contents = text::replacingAll(contents, "20261216T100000Z", stamp);
  return text::replacingAll(contents, "2026-12-16 10:00:00.000", indexed);
}

// The program started on a copy of one of the folders of tests/app/data,
// made by an earlier release, with the computer's zone `zone` (the test's
// own when empty); `rewrite` changes each database and calendar file's text
// as it is copied.
class EarlierFolderTest : public ::testing::Test {
 protected:
  void takeOver(const std::string& name, const std::function<std::string(std::string)>& rewrite,
                const std::string& zone) {
    const std::filesystem::path made = std::filesystem::path(QUENBO_TEST_DATA) / name;
    databaseFromText(folder.appDatabase(), rewrite(readText(made / "pavisk.sql")));
    databaseFromText(folder.chatDB(), readText(made / "chat.sql"));
    for (const char* tree : {"calendars", "calendars.removed"}) {
      if (!std::filesystem::exists(made / tree))
        continue;
      std::filesystem::copy(made / tree, home / tree, std::filesystem::copy_options::recursive);
      for (const auto& file : std::filesystem::recursive_directory_iterator(home / tree)) {
        if (file.is_regular_file())
          writeText(file.path(), rewrite(readText(file.path())));
      }
    }
    // A copy of a removed item names the calendar folder it was removed from.
    if (std::filesystem::exists(home / "calendars.removed")) {
      for (const auto& kept : std::filesystem::directory_iterator(home / "calendars.removed")) {
        if (kept.path().extension() != ".json")
          continue;
        std::string text = readText(kept.path());
        text.replace(text.find("@DATA@"), 6, home.path().string());
        writeText(kept.path(), text);
      }
    }
    std::vector<std::string> environment;
    if (!zone.empty())
      environment.push_back("TZ=" + zone);
    program = std::make_unique<QuenboProgram>(home.path(), home / "quenbo.log",
                                              std::vector<std::string>{"--headless"}, environment);
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(eventually([&] {
      return program->log().find("running; the listener is on") != std::string::npos;
    })) << program->log();
  }

  void TearDown() override {
    if (program) {
      EXPECT_EQ(program->terminate(), 0) << program->log();
    }
  }

  std::string ask(const std::string& text) {
    const std::optional<std::string> reply = replyTo(phone, text);
    EXPECT_TRUE(reply) << text << "\n" << phone.show() << program->log();
    return reply.value_or("");
  }

  // Reacts with `kind` to the earlier reply with `guid` and gives the
  // program's answer.
  std::string react(const std::string& kind, const std::string& guid) {
    const std::optional<std::string> answer = replyToTapback(phone, kind, guid);
    EXPECT_TRUE(answer) << kind << " " << guid << "\n" << phone.show() << program->log();
    return answer.value_or("");
  }
  std::string dislike(const std::string& guid) { return react("dislike", guid); }

  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone{QUENBO_MESSAGES_PROGRAM, folder};
  std::unique_ptr<QuenboProgram> program;
};

class QuenboUndoFolderTest : public EarlierFolderTest {
 protected:
  void SetUp() override { takeOver("undo-folder", withPlumberDueAhead, ""); }
};

// The earlier replies, by the GUIDs the folder's chat keeps.
constexpr const char* kPlumberReminderSaved = "7DDA6E30-E1EA-4688-9D49-44F0765EEE5F";
constexpr const char* kPlumberFixedToTodo = "263726B5-9377-4310-8E27-45CA68E47F36";

TEST_F(QuenboUndoFolderTest, DislikesAndUndoGoThroughTheEarlierRows) {
  // The kind fix "t" of "call the plumber tomorrow at 10am": its row tells
  // what it replaced, and nothing changed either entry since.
  EXPECT_EQ(dislike(kPlumberFixedToTodo),
            "\u21A9\uFE0F Restored Call the plumber as first saved. Send undo to bring the change "
            "back.");
  // The reminder's own reply: a row of that release does not tell how its
  // message left the reminder, which the dislike just brought back.
  EXPECT_EQ(dislike(kPlumberReminderSaved),
            "\U0001F44E That one was already changed, so I left it alone.");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Call the plumber.");
  EXPECT_EQ(ask("Undo"), "\u21A9\uFE0F Restored Water plants.");
  EXPECT_EQ(ask("UNDO"), "\u21A9\uFE0F Restored Buy milk.");
  // The reminder the first undo took away again has nothing left to undo;
  // the link saved again comes back as it was, then goes.
  EXPECT_EQ(ask("uNDO"), "\u21A9\uFE0F 127.0.0.1 is back as it was.");
  EXPECT_EQ(ask("UnDo"), "\u21A9\uFE0F Removed 127.0.0.1.");
  EXPECT_EQ(ask("unDO"), "\u21A9\uFE0F Removed Water plants.");
  EXPECT_EQ(ask("UNdo"), "\u21A9\uFE0F Removed Buy milk.");
  EXPECT_EQ(ask("undO"), "Nothing to undo.");
  const std::string todos = ask("todos");
  EXPECT_EQ(todos.rfind("Todos\n\n\u2610 1. Call the plumber\n", 0), 0u) << todos;
  EXPECT_EQ(todos.find("2."), std::string::npos) << todos;
  EXPECT_EQ(ask("links"), "No links saved yet.");
}

// A data folder of the release whose changes kept the whole entry as each
// left it (tests/app/data/change-folder, made by make-change-folder beside
// it in Auckland's zone): "t call the landlord", "about the boiler pressure"
// answered inline to its reply, an emphasis on that reply, "t pay rent
// 3/14/2031" and "e conference 3/13/2031". Read in Los Angeles' zone, where
// the todo's day and the event's days fall at other instants, the rows
// still say which change is as its message left the entry.
class QuenboChangeFolderTest : public EarlierFolderTest {
 protected:
  void SetUp() override {
    takeOver(
        "change-folder", [](std::string text) { return text; }, "America/Los_Angeles");
  }
};

constexpr const char* kLandlordSaved = "086C087B-6D6C-4363-901F-C2404A0CB882";
constexpr const char* kBoilerMerged = "C4627367-4F2F-47F5-A496-FCDD50C4F6EC";
constexpr const char* kRentSaved = "454BC0B1-0DB7-48BD-A48A-988082922662";
constexpr const char* kConferenceSaved = "39B6FA4C-CDDA-4363-9FE1-ED9591B2D646";

TEST_F(QuenboChangeFolderTest, DislikesReadTheEarlierRowsPastAnEmphasisAndAnotherZone) {
  EXPECT_EQ(dislike(kBoilerMerged),
            "\u21A9\uFE0F Took that out of \u201CCall the landlord\u201D and saved it as its own "
            "note.");
  EXPECT_EQ(dislike(kLandlordSaved),
            "\u21A9\uFE0F Removed Call the landlord. Send undo to bring it back.");
  EXPECT_EQ(dislike(kRentSaved), "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.");
  EXPECT_EQ(dislike(kConferenceSaved),
            "\u21A9\uFE0F Removed Conference. Send undo to bring it back.");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Conference.");
  EXPECT_EQ(ask("Undo"), "\u21A9\uFE0F Restored Pay rent.");
  EXPECT_EQ(ask("UNDO"), "\u21A9\uFE0F Restored Call the landlord.");
  EXPECT_EQ(react("emphasize", kLandlordSaved),
            "\u203C\uFE0F Call the landlord is already high priority.");
  const std::string todos = ask("todos");
  EXPECT_NE(todos.find("Mar 14"), std::string::npos) << todos;
}

}  // namespace
}  // namespace pavisk::testing
