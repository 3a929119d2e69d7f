// The real program taking back an edit and a link saved again, as a user
// sends them in the self-chat: the number of an edited entry names the entry
// that comes back, and an undo never takes away a link that was saved before
// the change it undoes. Link pages come from a local HTTP server.
//
// The program drops a text that repeats one sent a few seconds before, by the
// messages' own dates: a list or an undo asked for again is worded otherwise
// ("Todos", "LINKS"), so that a fast machine cannot make it a repeat.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/local_http_server.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// The program on a fresh data folder, answering `phone` in the self-chat.
class QuenboUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    phone.init("me@example.com");
    program = std::make_unique<QuenboProgram>(
        home.path(), home / "quenbo.log",
        std::vector<std::string>{"--headless", "--handle", "me@example.com"});
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(eventually([&] {
      return program->log().find("running; the listener is on") != std::string::npos;
    })) << program->log();
    ASSERT_EQ(ask("replies on"), "\U0001F4AC I'll confirm every capture.");
  }

  void TearDown() override {
    if (program) {
      EXPECT_EQ(program->terminate(), 0) << program->log();
    }
  }

  // Sends `text` and gives the program's reply to it.
  std::string ask(const std::string& text) {
    const std::optional<std::string> reply = replyTo(phone, text);
    EXPECT_TRUE(reply) << text << "\n" << phone.show() << program->log();
    return reply.value_or("");
  }

  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone{QUENBO_MESSAGES_PROGRAM, folder};
  std::unique_ptr<QuenboProgram> program;
};

TEST_F(QuenboUndoTest, AfterAnEditIsUndoneItsNumberNamesTheRestoredEntry) {
  EXPECT_EQ(ask("t buy milk").rfind("\u2610 Todo: Buy milk", 0), 0u);
  EXPECT_EQ(ask("t water plants").rfind("\u2610 Todo: Water plants", 0), 0u);
  EXPECT_EQ(ask("todos"), "Todos\n\n\u2610 1. Buy milk\n\u2610 2. Water plants");
  EXPECT_EQ(ask("edit 1 call the plumber").rfind("\u270F\uFE0F \u2610 Todo: Call the plumber", 0),
            0u);
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Buy milk.");
  EXPECT_EQ(ask("done 1").rfind("\u2705 Buy milk.", 0), 0u);
  EXPECT_EQ(ask("Todos"), "Todos\n\n\u2610 1. Water plants");
}

TEST_F(QuenboUndoTest, AnUndoNeverTakesAwayALinkSavedBefore) {
  LocalHttpServer pages;
  pages.page("/one", "<title>Page one</title>");
  pages.page("/two", "<title>Page two</title>");
  const std::string one = pages.url("/one");
  const std::string two = pages.url("/two");
  const std::string bothListed = "\U0001F516 Links\n\n\U0001F516 1. Page two\n" + kIndent +
                                 "127.0.0.1\n\U0001F516 2. Page one\n" + kIndent + "127.0.0.1";
  EXPECT_EQ(ask(one), "\U0001F516 Saved: Page one (127.0.0.1).");
  EXPECT_EQ(ask(two), "\U0001F516 Saved: Page two (127.0.0.1).");
  EXPECT_EQ(ask("links"), bothListed);

  // An edit to the link saved as number 1, then its undo.
  EXPECT_EQ(ask("edit 2 " + two), "\u270F\uFE0F \U0001F516 Saved: Page two (127.0.0.1).");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Page one.");
  EXPECT_EQ(ask("Links"), bothListed);

  // The link texted again (with a tag, so that it is no repeat), then undo.
  EXPECT_EQ(ask(two + " #later"), "\U0001F516 Saved: Page two (127.0.0.1) #later.");
  EXPECT_EQ(ask("Undo"), "\u21A9\uFE0F Page two is back as it was.");
  EXPECT_EQ(ask("LINKS"), bothListed);
}

}  // namespace
}  // namespace pavisk::testing
