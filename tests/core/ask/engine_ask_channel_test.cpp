// A question through the Messages channel end to end: written into chat.db
// by the stand-in quenbo-messages, read by the watcher, answered by the phone
// engine over a calendar folder without a language model, and sent back into
// chat.db whole.

#include <gtest/gtest.h>

#include "support/core_log.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/folder_engine.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kSigned;

using testing::eventually;

const std::string kHandle = "me@example.com";

class AskChannelTest : public ::testing::Test {
 protected:
  AskChannelTest() {
    phone.init(kHandle);
    AppStore::init(folder.appDatabase())->setSetting("capture_replies", "on");
    engine = std::make_unique<testing::FolderEngine>(folder, clock, testing::newYork());
    intake = std::make_unique<testing::ChannelIntake>(
        folder, engine->store(), engine->link(), phone.program(), std::vector<std::string>{kHandle},
        clock, testing::newYork());
  }
  ~AskChannelTest() override {
    intake.reset();
    engine.reset();
  }

  // The program's replies in the self-chat, oldest first.
  std::vector<std::string> replies() {
    ChatDB db(folder.chatDB());
    std::vector<std::string> result;
    for (const ChatMessage& message : db.messages(db.oneToOneChatIDs({kHandle}), 0, 1000)) {
      if (message.text && message.text->starts_with("📓"))
        result.push_back(*message.text);
    }
    return result;
  }

  ScopedLogCapture quiet;
  testing::TempFolder temp;
  testing::DataFolder folder{temp / "data"};
  testing::Phone phone{QUENBO_MESSAGES_PROGRAM, folder};
  testing::ManualClock clock{SystemClock::shared().now()};
  std::unique_ptr<testing::FolderEngine> engine;
  std::unique_ptr<testing::ChannelIntake> intake;
};

TEST_F(AskChannelTest, AQuestionInChatDBGetsItsWholeAnswerBackInChatDB) {
  phone.send("t pay rent today");
  ASSERT_TRUE(eventually([&] { return replies().size() == 1; }));

  phone.send("@quenbo what's due today");
  ASSERT_TRUE(eventually([&] { return replies().size() == 2; }));
  // Today as the reply names it, e.g. "Sat Dec 12 (today)".
  const std::string today = engine->engine().dayText(clock.now(), clock.now());
  EXPECT_EQ(replies().at(1), kSigned + today + ":\n\n☐ 1. Pay rent\n\u2003\u2003\u2002Today");
}

}  // namespace
}  // namespace pavisk
