// The real program answering a dislike on a reply after things that are not
// the user's messages changed the entry: an emphasis (high priority), a
// start in another time zone, a page title fetched at a later start. None of
// them is a change of what the message saved: the dislike takes that back.
//
// The program drops a text that repeats one sent a few seconds before: a
// command asked for again is worded otherwise ("undo", "Undo").

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/local_http_server.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

constexpr const char* kDislikeLeftAlone =
    "\U0001F44E That one was already changed, so I left it alone.";

// The program on a fresh data folder, answering `phone` in the self-chat;
// it can be stopped and started again in another time zone.
class QuenboDislikeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    phone.init("me@example.com");
    start("Asia/Kathmandu");
    ASSERT_EQ(ask("replies on"), "\U0001F4AC I'll confirm every capture.");
  }

  void TearDown() override { stop(); }

  // Starts the program with the computer's zone `zone`.
  void start(const std::string& zone) {
    ++runs;
    program = std::make_unique<QuenboProgram>(
        home.path(), home / ("quenbo-" + std::to_string(runs) + ".log"),
        std::vector<std::string>{"--headless", "--handle", "me@example.com"},
        std::vector<std::string>{"TZ=" + zone});
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(eventually([&] {
      return program->log().find("running; the listener is on") != std::string::npos;
    })) << program->log();
  }
  void stop() {
    if (program) {
      EXPECT_EQ(program->terminate(), 0) << program->log();
      program.reset();
    }
  }

  // Sends `text` and gives the program's reply to it.
  std::string ask(const std::string& text) {
    return answer(text, [&] { phone.send(text); });
  }
  // Does `act` on the phone and gives the program's answer.
  std::string answer(const std::string& what, const std::function<void()>& act) {
    const std::optional<std::string> reply = nextReply(phone, act);
    EXPECT_TRUE(reply) << what << "\n" << phone.show() << program->log();
    return reply.value_or("");
  }

  // The GUID of the program's newest reply.
  std::string newestReplyGUID() {
    ChatDB chat(folder.chatDB());
    const std::vector<ChatMessage> messages =
        chat.messages(chat.oneToOneChatIDs({"me@example.com"}), 0, 1000);
    const auto found = std::find_if(messages.rbegin(), messages.rend(), [&](const ChatMessage& m) {
      return m.text && m.text->rfind(kSigned, 0) == 0;
    });
    EXPECT_NE(found, messages.rend()) << phone.show();
    return found == messages.rend() ? std::string() : found->guid;
  }
  // Sends `text` and gives the GUID of the program's reply, whose text is
  // `reply` (the whole reply, or its beginning when `prefix`).
  std::string saved(const std::string& text, const std::string& reply, bool prefix = false) {
    const std::string got = ask(text);
    EXPECT_EQ(prefix ? got.substr(0, reply.size()) : got, reply) << got;
    return newestReplyGUID();
  }

  // Reacts with `kind` to the program's reply `guid` and gives its answer.
  std::string react(const std::string& kind, const std::string& guid) {
    return answer(kind + " on " + guid, [&] { phone.run({"tapback", kind, guid}); });
  }
  // Answers the program's reply `guid` inline with `text` and gives the
  // GUID of the answer, whose text is `reply`.
  std::string replyInline(const std::string& guid, const std::string& text,
                          const std::string& reply) {
    EXPECT_EQ(answer(text, [&] { phone.run({"reply", guid, text}); }), reply);
    return newestReplyGUID();
  }

  // A bookmark's title as the app database holds it ("" without one).
  std::string bookmarkTitle(const std::string& url) {
    sqlite3* db = nullptr;
    std::string title;
    if (sqlite3_open_v2(folder.appDatabase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT title FROM bookmarks WHERE url = ?", -1, &statement,
                             nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, url.c_str(), static_cast<int>(url.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
          title = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return title;
  }

  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone{QUENBO_MESSAGES_PROGRAM, folder};
  std::unique_ptr<QuenboProgram> program;
  int runs = 0;
};

// A capture, a merge into it by an inline reply and an emphasis on the
// capture's reply: a dislike on the merge's reply takes the merged text out
// and leaves the priority; one on the capture's reply then removes it, and
// undo brings it back, still high.
TEST_F(QuenboDislikeTest, AMergeAndItsCaptureAreTakenBackAfterAnEmphasis) {
  const std::string landlord = saved("t call the landlord", "\u2610 Todo: Call the landlord", true);
  const std::string merged = replyInline(
      landlord, "about the boiler pressure",
      "\u2795 Added to \u201CCall the landlord\u201D: about the boiler pressure. Reply undo to "
      "take it back out.");
  ASSERT_EQ(react("emphasize", landlord), "\u203C\uFE0F Call the landlord is now high priority.");

  EXPECT_EQ(react("dislike", merged),
            "\u21A9\uFE0F Took that out of \u201CCall the landlord\u201D and saved it as its own "
            "note.");
  EXPECT_EQ(react("emphasize", landlord),
            "\u203C\uFE0F Call the landlord is already high priority.");
  EXPECT_EQ(react("dislike", landlord),
            "\u21A9\uFE0F Removed Call the landlord. Send undo to bring it back.");
  EXPECT_EQ(ask("todos"), "Todos\nNothing here.");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Call the landlord.");
  EXPECT_EQ(ask("Todos").rfind("Todos\n\n\u2610 1. Call the landlord", 0), 0u);
  EXPECT_EQ(react("emphasize", landlord),
            "\u203C\uFE0F Call the landlord is already high priority.");
  // The merged text is a note of its own, no longer the todo's.
  const std::string found = ask("find boiler");
  EXPECT_NE(found.find("about the boiler pressure"), std::string::npos) << found;
  EXPECT_EQ(found.find("Call the landlord"), std::string::npos) << found;
}

// A todo due on a day and an all-day event, saved in Auckland's zone: after
// a start in Los Angeles' zone (the same days at other instants), a dislike
// on each reply takes it back, and undo brings each back on its day.
TEST_F(QuenboDislikeTest, ADatedTodoAndAnAllDayEventAreTakenBackAfterAStartInAnotherZone) {
  stop();
  start("Pacific/Auckland");
  const std::string rent =
      saved("t pay rent 3/14/2036", "\u2610 Todo: Pay rent, Fri, Mar 14", true);
  const std::string conference =
      saved("e conference 3/13/2036", "\U0001F4C5 Event: Conference, Thu, Mar 13", true);
  stop();
  start("America/Los_Angeles");

  EXPECT_EQ(react("dislike", rent), "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.");
  EXPECT_EQ(react("dislike", conference),
            "\u21A9\uFE0F Removed Conference. Send undo to bring it back.");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Conference.");
  EXPECT_EQ(ask("Undo"), "\u21A9\uFE0F Restored Pay rent.");
  const std::string todos = ask("todos");
  EXPECT_NE(todos.find("Pay rent"), std::string::npos) << todos;
  EXPECT_NE(todos.find("Mar 14"), std::string::npos) << todos;
  // The event is back in the calendar files on its day.
  std::string conferenceFile;
  for (const auto& file : std::filesystem::recursive_directory_iterator(folder.calendars())) {
    if (file.path().extension() == ".ics" &&
        readText(file.path()).find("SUMMARY:Conference") != std::string::npos)
      conferenceFile = readText(file.path());
  }
  EXPECT_NE(conferenceFile.find("DTSTART;VALUE=DATE:20360313"), std::string::npos)
      << conferenceFile;
}

// A link texted while its page's server is down is saved without a title;
// at the next start, with the server up, the title is fetched. A dislike on
// the link's reply takes the link back; one texted again is left alone.
TEST_F(QuenboDislikeTest, ALinkWhosePageTitleCameAtALaterStartIsTakenBack) {
  LocalHttpServer pages(LocalHttpServer::Start::later);
  pages.page("/manual", "<title>Boiler manual</title>");
  pages.page("/guide", "<title>Boiler guide</title>");
  const std::string manual = pages.url("/manual");
  const std::string guide = pages.url("/guide");
  const std::string manualSaved = saved(manual, "\U0001F516 Saved: 127.0.0.1 (127.0.0.1).");
  const std::string guideSaved = saved(guide, "\U0001F516 Saved: 127.0.0.1 (127.0.0.1).");
  saved(guide + " #heating", "\U0001F516 Saved: 127.0.0.1 (127.0.0.1) #heating.");
  stop();
  pages.comeUp();
  start("Asia/Kathmandu");
  ASSERT_TRUE(eventually([&] {
    return bookmarkTitle(manual) == "Boiler manual" && bookmarkTitle(guide) == "Boiler guide";
  })) << program->log();

  EXPECT_EQ(react("dislike", manualSaved),
            "\u21A9\uFE0F Removed Boiler manual. Send undo to bring it back.");
  EXPECT_EQ(react("dislike", guideSaved), kDislikeLeftAlone);
  const std::string links = ask("links");
  EXPECT_EQ(links.find("Boiler manual"), std::string::npos) << links;
  EXPECT_NE(links.find("Boiler guide"), std::string::npos) << links;
}

}  // namespace
}  // namespace pavisk::testing
