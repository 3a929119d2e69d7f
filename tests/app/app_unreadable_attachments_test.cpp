// The application while the attachments of new messages cannot be read from
// chat.db (its attachment table renamed while the program runs): the
// chat.db check and the status report say so while it lasts, the messages
// go on without their attachments after a minute on the clock, and all is
// as before once the table is back. Real chat.db, real sender, real app
// database; the clock moves by hand.

#include <gtest/gtest.h>

#include <fstream>

#include "core/messages/chat_db.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "core/store/app_store.hpp"
#include "support/app_fixture.hpp"
#include "support/core_log.hpp"

namespace pavisk::testing {
namespace {

class AppUnreadableAttachmentsTest : public AppFixture {
 protected:
  // Runs the main loop's posted work until `condition` holds.
  template <class F>
  bool whileLooping(F condition) {
    return eventually([&] {
      loop.runPending();
      return condition();
    });
  }
  void sqlite(const std::string& statement) {
    runOrThrow("/usr/bin/sqlite3", {folder.chatDB().string(), statement});
  }
  static bool chatDBPasses(AppModel& model) {
    const auto found = model.health->find(Check::chatDB);
    return found != model.health->end() && found->second;
  }
  static std::string line(const std::string& text, const std::string& start) {
    const auto at = text.find("\n" + start);
    if (at == std::string::npos)
      return "(no line " + start + ")";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  }
};

TEST_F(AppUnreadableAttachmentsTest, TheChecksAndTheStatusShowItWhileItLasts) {
  // A message handled before; after it a picture with a caption, whose
  // attachment table is renamed before the listener reads it (the phone's
  // stand-in cannot write a picture without it).
  initChatAfterAHandledMessage();
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  const auto photo = temp.path() / "receipt.png";
  std::ofstream(photo) << "png";
  phone.run({"send", "--image", photo.string(), "receipt for the paint"});
  sqlite("ALTER TABLE message_attachment_join RENAME TO message_attachment_join_away");

  ScopedLogCapture logs;
  AppModel& model = make();
  model.startListener();
  ASSERT_TRUE(model.listenerRunning);
  ASSERT_TRUE(whileLooping([&] { return !chatDBPasses(model); }));
  const std::string note = model.healthNote->at(Check::chatDB);
  EXPECT_EQ(note.rfind("Attachments can't be read (", 0), 0u) << note;
  EXPECT_NE(note.find("message_attachment_join"), std::string::npos) << note;
  EXPECT_TRUE(note.ends_with(
      "). Messages that have them are answered without them after a minute."))
      << note;
  const std::string status = model.statusText();
  EXPECT_EQ(line(status, "❌ Read messages"), "❌ Read messages (chat.db): " + note) << status;
  EXPECT_EQ(line(status, "Listener:"), "Listener: running; attachments can't be read") << status;

  // A minute later the picture's caption is answered, with a word about the
  // picture (the chat read as the program reads it: the stand-in's own
  // "show" needs the attachment table).
  const auto chat = [&] {
    ChatDB db(folder.chatDB());
    std::string texts;
    for (const ChatMessage& message : db.messages(db.oneToOneChatIDs({"me@example.com"}), 0, 100))
      texts += message.text.value_or("") + "\n";
    return texts;
  };
  clock.advance(ChatDBWatcher::kAttachmentsHoldLimit);
  ASSERT_TRUE(eventually([&] {
    const std::string texts = chat();
    return texts.find("Couldn't read that message's attachment") != std::string::npos &&
           texts.find("the paint") != std::string::npos;
  })) << chat();
  EXPECT_FALSE(chatDBPasses(model)) << "it still lasts";

  // The table is back: the next poll finds it, and the check passes again.
  sqlite("ALTER TABLE message_attachment_join_away RENAME TO message_attachment_join");
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(whileLooping([&] { return chatDBPasses(model); }));
  EXPECT_EQ(model.healthNote->count(Check::chatDB), 0u);
  EXPECT_EQ(line(model.statusText(), "Listener:"), "Listener: running");
}

}  // namespace
}  // namespace pavisk::testing
