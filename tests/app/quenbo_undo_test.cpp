// The real program taking back an edit, a kind fix and a link saved again, as
// a user sends them in the self-chat and reacts to the replies: the number of
// an edited entry names the entry that comes back, neither an undo, a kind
// fix nor a dislike takes away a link that was saved before the message it
// acts on, and a dislike takes back the change of the reply it is on. Link
// pages come from a local HTTP server.
//
// The program drops a text that repeats one sent a few seconds before, by the
// messages' own dates: a list or an undo asked for again is worded otherwise
// ("Todos", "LINKS"), so that a fast machine cannot make it a repeat.

#include <gtest/gtest.h>

#include <algorithm>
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

  // The GUID of the program's newest reply whose text (after the signature)
  // is `text`.
  std::string replyGUID(const std::string& text) {
    ChatDB chat(folder.chatDB());
    const std::vector<ChatMessage> messages =
        chat.messages(chat.oneToOneChatIDs({"me@example.com"}), 0, 1000);
    const auto found = std::find_if(messages.rbegin(), messages.rend(),
                                    [&](const ChatMessage& m) { return m.text == kSigned + text; });
    EXPECT_NE(found, messages.rend()) << text << "\n" << phone.show();
    return found == messages.rend() ? std::string() : found->guid;
  }

  // Dislikes the program's reply `text` and gives the program's answer.
  std::string dislike(const std::string& text) {
    const std::optional<std::string> answer = replyToTapback(phone, "dislike", replyGUID(text));
    EXPECT_TRUE(answer) << text << "\n" << phone.show() << program->log();
    return answer.value_or("");
  }

  // Serves a page titled `title` at `path` and gives its address.
  std::string page(const std::string& path, const std::string& title) {
    pages.page(path, "<title>" + title + "</title>");
    return pages.url(path);
  }

  // The answer to "links" when it lists the pages titled `titles`, in order.
  static std::string linksListing(const std::vector<std::string>& titles) {
    std::string text = "\U0001F516 Links\n";
    for (std::size_t i = 0; i < titles.size(); ++i)
      text +=
          "\n\U0001F516 " + std::to_string(i + 1) + ". " + titles[i] + "\n" + kIndent + "127.0.0.1";
    return text;
  }

  TempFolder home;
  const DataFolder folder{home.path()};
  LocalHttpServer pages;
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
  const std::string one = page("/one", "Page one");
  const std::string two = page("/two", "Page two");
  const std::string bothListed = linksListing({"Page two", "Page one"});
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

// A kind fix right after a link saved already was texted again makes the
// new entry and takes back only what that message changed in the link, which
// stays saved; undo takes the fix back.
TEST_F(QuenboUndoTest, AKindFixAfterALinkTextedAgainKeepsTheLink) {
  const std::string one = page("/one", "Page one");
  const std::string listed = linksListing({"Page one"});
  EXPECT_EQ(ask(one + " #first"), "\U0001F516 Saved: Page one (127.0.0.1) #first.");
  EXPECT_EQ(ask(one), "\U0001F516 Saved: Page one (127.0.0.1) #first.");
  EXPECT_EQ(ask("t").rfind("\u2610 Todo: " + one, 0), 0u);
  EXPECT_EQ(ask("links"), listed);
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Page one.");
  EXPECT_EQ(ask("todos"), "Todos\nNothing here.");
  EXPECT_EQ(ask("Links"), listed);
}

// A dislike on the reply of an edit, a plain reply, changes nothing; one on
// the first reply of the link the edit saved again leaves the link and the
// edit alone. Undo takes the edit back and keeps the link.
TEST_F(QuenboUndoTest, ADislikeNeitherTakesBackAnEditNorTheLinkItSavedAgain) {
  const std::string one = page("/one", "Page one");
  const std::string three = page("/three", "Page three");
  const std::string threeSaved = "\U0001F516 Saved: Page three (127.0.0.1) #work.";
  const std::string bothListed = linksListing({"Page three", "Page one"});
  EXPECT_EQ(ask(one + " #home"), "\U0001F516 Saved: Page one (127.0.0.1) #home.");
  EXPECT_EQ(ask(three + " #work"), threeSaved);
  EXPECT_EQ(ask("links"), bothListed);
  const std::string edited = "\u270F\uFE0F \U0001F516 Saved: Page three (127.0.0.1) #later #work.";
  EXPECT_EQ(ask("edit 2 " + three + " #later"), edited);
  const std::string afterEdit = linksListing({"Page three"});

  // No answer to the dislike on the edit's reply: the next reply is the list's.
  const std::size_t replies = signedReplies(phone).size();
  phone.run({"tapback", "dislike", replyGUID(edited)});
  EXPECT_EQ(ask("Links"), afterEdit);
  EXPECT_EQ(signedReplies(phone).size(), replies + 1);

  EXPECT_EQ(dislike(threeSaved), "\U0001F44E That one was already changed, so I left it alone.");
  EXPECT_EQ(ask("LINKS"), afterEdit);
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Page one.");
  EXPECT_EQ(ask("#later"), "#later\nNothing here.");
  EXPECT_EQ(ask("#work").rfind("#work\n\n\U0001F516 1. Page three", 0), 0u);
  EXPECT_EQ(ask("#home").rfind("#home\n\n\U0001F516 1. Page one", 0), 0u);
}

// A link texted again and that second save undone: a dislike on the reply of
// either save leaves the link as first saved.
TEST_F(QuenboUndoTest, ADislikeOnALinkTextedAgainLeavesItAlsoOnceTheSecondSaveIsUndone) {
  const std::string five = page("/five", "Page five");
  const std::string firstSaved = "\U0001F516 Saved: Page five (127.0.0.1).";
  const std::string savedAgain = "\U0001F516 Saved: Page five (127.0.0.1) #x.";
  const std::string listed = linksListing({"Page five"});
  EXPECT_EQ(ask(five), firstSaved);
  EXPECT_EQ(ask(five + " #x"), savedAgain);
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Page five is back as it was.");
  const std::string leftAlone = "\U0001F44E That one was already changed, so I left it alone.";
  EXPECT_EQ(dislike(savedAgain), leftAlone);
  EXPECT_EQ(ask("links"), listed);
  EXPECT_EQ(dislike(firstSaved), leftAlone);
  EXPECT_EQ(ask("Links"), listed);
}

// An edit of a link into its own address with a new tag, then undo: the link
// is back as it was before the edit, without the tag.
TEST_F(QuenboUndoTest, UndoingAnEditOfALinkIntoItsOwnAddressBringsItBackAsItWas) {
  const std::string one = page("/one", "Page one");
  const std::string listed = linksListing({"Page one"});
  EXPECT_EQ(ask(one + " #first"), "\U0001F516 Saved: Page one (127.0.0.1) #first.");
  EXPECT_EQ(ask("links"), listed);
  EXPECT_EQ(ask("edit 1 " + one + " #newtag"),
            "\u270F\uFE0F \U0001F516 Saved: Page one (127.0.0.1) #first #newtag.");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Page one.");
  EXPECT_EQ(ask("Links"), listed);
  EXPECT_EQ(ask("#newtag"), "#newtag\nNothing here.");
  EXPECT_EQ(ask("#first").rfind("#first\n\n\U0001F516 1. Page one", 0), 0u);
}

// A kind fix taken back by a dislike on its reply, then a dislike on the
// capture's own reply: each dislike takes back the change of the reply it is
// on, and neither entry is left.
TEST_F(QuenboUndoTest, EachDislikeTakesBackTheChangeOfItsOwnReply) {
  const std::string reminder = ask("call the plumber tomorrow at 10am");
  EXPECT_EQ(reminder.rfind("\u23F0 Reminder: Call the plumber", 0), 0u) << reminder;
  const std::string todo = ask("t");
  EXPECT_EQ(todo.rfind("\u2610 Todo: Call the plumber", 0), 0u) << todo;
  EXPECT_EQ(dislike(todo),
            "\u21A9\uFE0F Restored Call the plumber as first saved. Send undo to bring the change "
            "back.");
  EXPECT_EQ(dislike(reminder),
            "\u21A9\uFE0F Removed Call the plumber. Send undo to bring it back.");
  EXPECT_EQ(ask("find plumber"), "Nothing matches \"plumber\".");
}

// An entry deleted and brought back by undo is in the calendar files as its
// capture left it: a dislike on the capture's reply takes it back. One
// ticked off since (a like on its reply) is left alone.
TEST_F(QuenboUndoTest, ADislikeTakesBackAnEntryBroughtBackAsItWasNotOneChangedSince) {
  const std::string milk = ask("t buy milk");
  const std::string plants = ask("t water plants");
  EXPECT_EQ(ask("todos"), "Todos\n\n\u2610 1. Buy milk\n\u2610 2. Water plants");
  EXPECT_EQ(ask("delete 1"), "\U0001F5D1 Delete Buy milk? (yes / no)");
  EXPECT_EQ(ask("yes").rfind("\U0001F5D1 Deleted Buy milk", 0), 0u);
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Restored Buy milk.");
  EXPECT_EQ(dislike(milk), "\u21A9\uFE0F Removed Buy milk. Send undo to bring it back.");

  const std::optional<std::string> ticked = replyToTapback(phone, "like", replyGUID(plants));
  ASSERT_TRUE(ticked) << phone.show() << program->log();
  EXPECT_EQ(ticked->rfind("\u2705 Water plants", 0), 0u) << *ticked;
  EXPECT_EQ(dislike(plants), "\U0001F44E That one was already changed, so I left it alone.");
  EXPECT_EQ(ask("Todos"), "Todos\nNothing here.");
}

// A link texted again: a dislike on the second reply writes the link back
// as it was, and undo saves it again.
TEST_F(QuenboUndoTest, ADislikeOnALinkTextedAgainTakesBackThatSave) {
  const std::string six = page("/six", "Page six");
  EXPECT_EQ(ask(six), "\U0001F516 Saved: Page six (127.0.0.1).");
  const std::string again = "\U0001F516 Saved: Page six (127.0.0.1) #x.";
  EXPECT_EQ(ask(six + " #x"), again);
  EXPECT_EQ(dislike(again),
            "\u21A9\uFE0F Page six is back as it was. Send undo to bring the change back.");
  EXPECT_EQ(ask("#x"), "#x\nNothing here.");
  EXPECT_EQ(ask("undo"), "\u21A9\uFE0F Page six is back as it was.");
  EXPECT_EQ(ask("#X").rfind("#x\n\n\U0001F516 1. Page six", 0), 0u);
}

}  // namespace
}  // namespace pavisk::testing
