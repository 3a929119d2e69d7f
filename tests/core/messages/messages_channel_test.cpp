// The Messages channel end to end, with every real part: chat.db made and
// written by the stand-in quenbo-messages (as the phone), the watcher on
// inotify (its poll runs on a clock that does not move by itself), the
// pipeline, the phone engine over a calendar folder and an app database
// file, and the sender running the stand-in as the Messages app. todoman
// reads the calendar folder afterwards.

#include "support/messages_channel.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "support/core_log.hpp"
#include "fakes/fake_attachment_readers.hpp"
#include "fakes/fake_message_sending.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/messages/child_process.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/folder_engine.hpp"
#include "support/program_process.hpp"
#include "support/sync_ledger.hpp"
#include "support/temp_folder.hpp"
#include "support/reply_texts.hpp"

extern char** environ;

namespace pavisk {
namespace {

using testing::kSigned;

using testing::eventually;

const std::string kHandle = "me@example.com";
// Names the folder of a channel host (below) in its environment.
constexpr const char* kHostVariable = "PAVISK_CHANNEL_HOST";

class MessagesChannelTest : public ::testing::Test {
 protected:
  MessagesChannelTest() {
    phone.init(kHandle);
    AppStore::init(folder.appDatabase())->setSetting("capture_replies", "on");
  }
  ~MessagesChannelTest() override {
    intake.reset();
    engine_.reset();
  }

  testing::FolderEngine& engine() {
    if (!engine_)
      engine_ = std::make_unique<testing::FolderEngine>(folder, clock, testing::newYork());
    return *engine_;
  }
  AppStore& store() { return engine().store(); }

  // Starts the intake as the application does (pictures read by `pictures`).
  void start(ImageReading* pictures = nullptr) {
    intake = std::make_unique<testing::ChannelIntake>(
        folder, store(), engine().link(), messagesApp.program(), std::vector<std::string>{kHandle},
        clock, testing::newYork(), 2, pictures);
  }
  MessagePipeline& pipeline() { return intake->pipeline(); }

  // Every message of the self-chat, oldest first.
  std::vector<ChatMessage> chat() {
    ChatDB db(folder.chatDB());
    return db.messages(db.oneToOneChatIDs({kHandle}), 0, 1000);
  }
  // The program's replies in the self-chat.
  std::vector<ChatMessage> replies() {
    std::vector<ChatMessage> result;
    for (ChatMessage& message : chat()) {
      if (message.text && message.text->starts_with("📓"))
        result.push_back(std::move(message));
    }
    return result;
  }
  std::optional<std::string> result(const std::string& guid) {
    return store().database().read([&](Connection& c) {
      return c
          .fetchOne("SELECT result FROM processed_messages WHERE guid = ?", {guid},
                    [](const Row& r) { return r.text("result"); })
          .value_or(std::nullopt);
    });
  }
  bool isProcessed(const std::string& guid) { return store().isProcessed(guid); }
  // Messages the engine handled (every other record has no command).
  int64_t handledCount() {
    return store().database().read([](Connection& c) {
      return c
          .fetchOne("SELECT COUNT(*) FROM processed_messages WHERE command IS NOT NULL", {},
                    [](const Row& r) { return r.integerAt(0).value_or(0); })
          .value_or(0);
    });
  }
  // Every reply in chat.db came back and was recorded as the program's own.
  bool everyReplyCameBack() {
    for (const ChatMessage& reply : replies()) {
      if (result(reply.guid) != "own")
        return false;
    }
    return true;
  }
  std::vector<OutboxEntry> outbox() {
    return store().database().read([](Connection& c) {
      return c.fetchAll("SELECT * FROM outbox ORDER BY id", {}, AppStore::outboxEntry);
    });
  }

  // The todo manager's view of the calendar folder.
  nlohmann::json todos() {
    testing::CalendarPrograms programs(temp / "programs");
    if (!programs.missing().empty()) {
      ADD_FAILURE() << programs.missing();
      return nlohmann::json::array();
    }
    programs.configureTodos((folder.calendars() / "*" / "*").string(), "Todos");
    return programs.todos();
  }
  int todosTitled(const std::string& title) {
    int count = 0;
    for (const auto& todo : todos())
      count += todo.value("summary", "") == title ? 1 : 0;
    return count;
  }

  ScopedLogCapture quiet;  // failed sends are logged on purpose here
  testing::TempFolder temp;
  testing::DataFolder folder{temp / "data"};
  testing::Phone phone{QUENBO_MESSAGES_PROGRAM, folder};
  testing::MessagesApp messagesApp{temp / "messages-app", QUENBO_MESSAGES_PROGRAM};
  testing::ManualClock clock{SystemClock::shared().now()};
  std::unique_ptr<testing::FolderEngine> engine_;
  std::unique_ptr<testing::ChannelIntake> intake;
};

TEST_F(MessagesChannelTest, AMessageBecomesATodoAndASignedReplyWithoutALoop) {
  start();
  // Sent back to back, the second within the repeat window of the first
  // (by their dates: a busy machine may take longer to write them).
  const Date sent = SystemClock::shared().now();
  const std::string first = phone.sendAt(sent, "buy milk tomorrow");
  const std::string again = phone.sendAt(sent.adding(1), "buy milk tomorrow");
  ASSERT_TRUE(eventually([&] { return isProcessed(again) && replies().size() == 1; }));
  ASSERT_TRUE(eventually([&] { return everyReplyCameBack(); }));

  const auto itemID = store().capturedItemID(first);
  ASSERT_TRUE(itemID) << result(first).value_or("(no record)");
  const auto item = engine().items().item(*itemID);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->kind, ItemKind::todo);
  EXPECT_EQ(todosTitled(item->title), 1) << "todoman lists it once";
  EXPECT_EQ(result(again), "duplicate");

  const ChatMessage reply = replies().at(0);
  EXPECT_TRUE(reply.text->starts_with(kSigned)) << *reply.text;
  EXPECT_EQ(result(first), reply.text->substr(kSigned.size()));
  const std::int64_t row = store().undoEntries(ConversationChannel::phone, 1).at(0).first;
  EXPECT_EQ(store().sentInfo(reply.guid), (AppStore::SentInfo{"capture", *itemID, row}))
      << "the echo tells what the reply was about, and which change it confirms";
  const std::string shown = phone.show();
  EXPECT_NE(shown.find("Quenbo  " + reply.guid), std::string::npos) << shown;
  const std::string answer = reply.text->substr(kSigned.size());
  EXPECT_NE(shown.find("\n  " + answer.substr(0, answer.find('\n')) + "\n"), std::string::npos)
      << shown;

  EXPECT_EQ(handledCount(), 1) << "the reply was never handled as input";
  EXPECT_EQ(chat().size(), 3u);
}

TEST_F(MessagesChannelTest, APictureWhoseAttachmentsCannotBeReadIsReadAtALaterCheck) {
  testing::FakeImageReading pictures;
  start(&pictures);
  const std::string hello = phone.send("hello");
  ASSERT_TRUE(eventually([&] { return isProcessed(hello); }));
  intake.reset();

  // Texted while the program was not running; then Messages' attachment
  // table cannot be read for a while.
  const auto photo = temp.path() / "receipt.jpg";
  std::ofstream(photo) << "jpeg";
  const std::string picture = phone.run({"send", "--image", photo.string()});
  const std::string path = ChatDB(folder.chatDB()).message(picture)->imagePaths.at(0);
  pictures.answer(path, SeenImage{"TOTAL 12.50", {}, {}, {}});
  const auto sqlite = [&](const std::string& statement) {
    testing::runOrThrow("/usr/bin/sqlite3", {folder.chatDB().string(), statement});
  };
  sqlite("ALTER TABLE attachment RENAME TO attachment_away");
  start(&pictures);
  ASSERT_TRUE(eventually([&] { return intake->watcher().lastError().has_value(); }));
  EXPECT_FALSE(isProcessed(picture)) << "not taken for a message without its picture";

  sqlite("ALTER TABLE attachment_away RENAME TO attachment");
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return isProcessed(picture); }));
  EXPECT_EQ(pictures.calls(), std::vector<std::string>{path});
  const auto command = store().database().read([&](Connection& c) {
    return c.fetchOne("SELECT command FROM processed_messages WHERE guid = ?", {picture},
                      [](const Row& r) { return r.text("command"); });
  });
  EXPECT_EQ(command.value_or(std::nullopt), std::optional<std::string>("[image]"));
}

TEST_F(MessagesChannelTest, MessagesWhoseAttachmentsStayUnreadableGoOnWithoutThemAfterAMinute) {
  testing::FakeImageReading pictures;
  start(&pictures);
  const std::string hello = phone.send("hello");
  ASSERT_TRUE(eventually([&] { return isProcessed(hello) && outbox().empty(); }));
  const std::size_t repliesBefore = replies().size();
  const auto sqlite = [&](const std::string& statement) {
    testing::runOrThrow("/usr/bin/sqlite3", {folder.chatDB().string(), statement});
  };

  // A picture with a caption and a text, then the attachment table is
  // renamed before they are read (the phone's stand-in cannot write a
  // picture without it: the program is stopped meanwhile).
  intake.reset();
  const auto photo = temp.path() / "receipt.jpg";
  std::ofstream(photo) << "jpeg";
  const std::string picture =
      phone.run({"send", "--image", photo.string(), "receipt from the hardware store"});
  const std::string bread = phone.send("buy bread tomorrow at 10am");
  sqlite("ALTER TABLE message_attachment_join RENAME TO message_attachment_join_away");
  start(&pictures);
  ASSERT_TRUE(eventually([&] { return intake->watcher().attachmentsFailure().has_value(); }));
  const std::string failure = *intake->watcher().attachmentsFailure();
  EXPECT_NE(failure.find("message_attachment_join"), std::string::npos) << failure;

  // For a minute they wait for a check that can read the attachments.
  clock.advance(ChatDBWatcher::kAttachmentsHoldLimit - ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return intake->watcher().lastCheck() == clock.now(); }));
  EXPECT_FALSE(isProcessed(picture));
  EXPECT_FALSE(isProcessed(bread));

  // Then they go on without the picture: its caption is handled as a text,
  // with a reply that says the picture could not be read, and the text is
  // handled as always.
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return isProcessed(picture) && isProcessed(bread); }));
  ASSERT_TRUE(
      eventually([&] { return replies().size() == repliesBefore + 3 && everyReplyCameBack(); }));
  const std::vector<ChatMessage> sent = replies();
  const std::string notice =
      kSigned + "📎 Couldn't read that message's attachment (" + failure + "). Try sending it again.";
  EXPECT_EQ(*sent[repliesBefore].text, notice);
  EXPECT_NE(sent[repliesBefore + 1].text->find("hardware store"), std::string::npos)
      << *sent[repliesBefore + 1].text;
  EXPECT_NE(sent[repliesBefore + 2].text->find("Buy bread"), std::string::npos)
      << *sent[repliesBefore + 2].text;
  EXPECT_TRUE(pictures.calls().empty());
  const auto breadID = store().capturedItemID(bread);
  ASSERT_TRUE(breadID);
  const auto item = engine().items().item(*breadID);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->kind, ItemKind::reminder);
  EXPECT_TRUE(item->due && item->dueHasTime);

  // Once the table is back, the next poll finds the attachments readable,
  // and a picture is read with its file again.
  sqlite("ALTER TABLE message_attachment_join_away RENAME TO message_attachment_join");
  clock.advance(ChatDBWatcher::kDefaultPollInterval);
  ASSERT_TRUE(eventually([&] { return !intake->watcher().attachmentsFailure().has_value(); }));
  const Date pictureDate = ChatDB(folder.chatDB()).message(picture)->date;
  const std::string again = phone.sendAttachmentAt(pictureDate.adding(20), photo, false);
  ASSERT_TRUE(eventually([&] { return isProcessed(again); }));
  EXPECT_EQ(pictures.calls(),
            std::vector<std::string>{ChatDB(folder.chatDB()).message(again)->imagePaths.at(0)});
}

TEST_F(MessagesChannelTest, ADislikeOnAKindFixsReplyBringsTheEntryAsFirstSavedBack) {
  start();
  const std::string eggs = phone.send("buy eggs");
  ASSERT_TRUE(eventually([&] { return replies().size() == 1 && everyReplyCameBack(); }));
  phone.send("k");
  ASSERT_TRUE(eventually([&] { return replies().size() == 2 && everyReplyCameBack(); }));
  const ChatMessage fixReply = replies().at(1);
  EXPECT_NE(fixReply.text->find("Task: Buy eggs"), std::string::npos) << *fixReply.text;
  const auto task = store().sentInfo(fixReply.guid);
  ASSERT_TRUE(task && task->itemID);

  const std::string dislike = phone.run({"tapback", "dislike", fixReply.guid});
  ASSERT_TRUE(eventually([&] { return isProcessed(dislike) && replies().size() == 3; }));
  EXPECT_EQ(*replies().at(2).text,
            kSigned + "↩️ Restored Buy eggs as first saved. Send undo to bring the change back.");
  EXPECT_FALSE(engine().items().item(*task->itemID)) << "the task is gone";
  const auto open = engine().items().incompleteReminders(std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Buy eggs");
  EXPECT_EQ(open[0].kind, ItemKind::todo);
  EXPECT_EQ(todosTitled("Buy eggs"), 1) << "todoman lists it once";
}

TEST_F(MessagesChannelTest, ATapbackOnAReplyActsOnItsEntry) {
  start();
  const std::string guid = phone.send("call the plumber");
  ASSERT_TRUE(eventually([&] { return replies().size() == 1 && everyReplyCameBack(); }));
  const auto itemID = store().capturedItemID(guid);
  ASSERT_TRUE(itemID);

  const std::string emphasis = phone.run({"tapback", "emphasize", replies().at(0).guid});
  ASSERT_TRUE(eventually([&] { return isProcessed(emphasis) && replies().size() == 2; }));
  EXPECT_EQ(engine().items().item(*itemID)->priority, Priority::high)
      << result(emphasis).value_or("");

  const std::string like = phone.run({"tapback", "like", replies().at(0).guid});
  ASSERT_TRUE(eventually([&] { return isProcessed(like) && replies().size() == 3; }));
  EXPECT_TRUE(engine().items().item(*itemID)->completed) << result(like).value_or("");
  ASSERT_TRUE(eventually([&] { return everyReplyCameBack(); }));
  EXPECT_EQ(handledCount(), 3);
}

TEST_F(MessagesChannelTest, ABurstOfThirtyObeysTheRateLimiter) {
  start();
  std::vector<std::string> sent;
  for (int i = 1; i <= 30; ++i)
    sent.push_back(phone.send("idea number " + std::to_string(i)));
  ASSERT_TRUE(eventually([&] { return isProcessed(sent.back()) && replies().size() == 12; }));
  EXPECT_TRUE(pipeline().status().get().breakerTripped);
  EXPECT_EQ(pipeline().outboxStatus().get(),
            (ReplyOutbox::Status{18, "Paused replies: too many in a minute (possible loop).",
                                 clock.now().adding(300)}));

  clock.advance(299);
  pipeline().drainOutbox().get();
  EXPECT_EQ(replies().size(), 12u) << "the cooldown lasts 300 s";
  clock.advance(1);
  pipeline().drainOutbox().get();
  EXPECT_EQ(replies().size(), 24u);
  clock.advance(300);
  pipeline().drainOutbox().get();
  ASSERT_TRUE(eventually([&] { return replies().size() == 30 && everyReplyCameBack(); }));
  EXPECT_EQ(pipeline().outboxStatus().get(), (ReplyOutbox::Status{0, std::nullopt, std::nullopt}));
  EXPECT_EQ(handledCount(), 30);
  std::set<std::string> answered;
  for (const ChatMessage& reply : replies())
    answered.insert(*reply.text);
  EXPECT_EQ(answered.size(), 30u) << "each reply once";
}

TEST_F(MessagesChannelTest, TheOutboxRetriesAfterDelaysAndDropsRepliesTooLate) {
  start();
  messagesApp.failSends(true);
  const std::string guid = phone.send("water the plants");
  ASSERT_TRUE(eventually([&] { return outbox().size() == 1 && outbox()[0].attempts == 1; }));
  EXPECT_TRUE(isProcessed(guid));
  // The stand-in as the user's shell runs it: its whole path, off PATH.
  const std::string standIn = shellWord(messagesApp.program().string());
  const std::string offline = "Messages send failed: Messages is offline (1). Check that " +
                              standIn + " runs (" + standIn + " version).";
  EXPECT_EQ(pipeline().outboxStatus().get(), (ReplyOutbox::Status{1, offline, std::nullopt}));

  clock.advance(19);
  pipeline().drainOutbox().get();
  EXPECT_EQ(outbox().at(0).attempts, 1) << "the first retry waits 20 s";
  clock.advance(1);
  pipeline().drainOutbox().get();
  EXPECT_EQ(outbox().at(0).attempts, 2);
  messagesApp.failSends(false);
  clock.advance(59);
  pipeline().drainOutbox().get();
  EXPECT_TRUE(replies().empty()) << "the second retry waits 60 s";
  clock.advance(1);
  pipeline().drainOutbox().get();
  EXPECT_EQ(replies().size(), 1u);
  EXPECT_EQ(pipeline().outboxStatus().get(), (ReplyOutbox::Status{0, std::nullopt, std::nullopt}));

  messagesApp.failSends(true);
  phone.send("feed the cat");
  ASSERT_TRUE(eventually([&] { return outbox().size() == 1; }));
  clock.advance(901);
  pipeline().drainOutbox().get();
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(pipeline().outboxStatus().get().error,
            "1 reply couldn't be sent in time and were dropped.");
  messagesApp.failSends(false);
  pipeline().drainOutbox().get();
  ASSERT_TRUE(eventually([&] { return everyReplyCameBack(); }));
  EXPECT_EQ(replies().size(), 1u);
}

TEST_F(MessagesChannelTest, AReplyMessagesRefusesHoldsBackNoReplyAfterIt) {
  start();
  messagesApp.refuseTexts("the car");
  phone.send("todo: wash the car");
  ASSERT_TRUE(eventually([&] { return outbox().size() == 1 && outbox()[0].attempts == 1; }));
  phone.send("todo: buy milk");
  ASSERT_TRUE(eventually([&] { return replies().size() == 1; })) << "no drain timer needed";
  EXPECT_NE(replies()[0].text->find("milk"), std::string::npos) << *replies()[0].text;
  ASSERT_TRUE(eventually([&] { return outbox().size() == 1; }));
  EXPECT_NE(outbox()[0].body.find("the car"), std::string::npos);

  // The refused reply keeps its own retries.
  messagesApp.refuseTexts(std::nullopt);
  clock.advance(19);
  pipeline().drainOutbox().get();
  EXPECT_EQ(replies().size(), 1u);
  clock.advance(1);
  pipeline().drainOutbox().get();
  ASSERT_EQ(replies().size(), 2u);
  EXPECT_NE(replies()[1].text->find("the car"), std::string::npos) << *replies()[1].text;
  EXPECT_TRUE(outbox().empty());
}

// A process that runs the channel until it is killed: the child of the next
// test, which starts this test binary again with only this test selected.
TEST(MessagesChannelHost, DISABLED_RunsUntilKilled) {
  const char* root = std::getenv(kHostVariable);
  if (root == nullptr)
    GTEST_SKIP() << "runs only as the child of a test";
  const std::filesystem::path temp = root;
  const testing::DataFolder folder{temp / "data"};
  testing::FolderEngine engine(folder, SystemClock::shared(), testing::newYork());
  testing::ChannelIntake intake(folder, engine.store(), engine.link(),
                                temp / "messages-app" / "messages-app", {kHandle},
                                SystemClock::shared(), testing::newYork());
  std::ofstream(temp / "host-ready") << "1";
  while (true)
    ::pause();
}

TEST_F(MessagesChannelTest, AProcessKilledBeforeItsReplyWentOutSendsItOnceAfterRestart) {
  messagesApp.hangSends(true);
  const std::string variable = std::string(kHostVariable) + "=" + temp.path().string();
  std::vector<std::string> environment = {variable};
  for (char** e = environ; *e != nullptr; ++e)
    environment.emplace_back(*e);
  std::vector<char*> envp = testing::execStrings(environment);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=MessagesChannelHost.DISABLED_RunsUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  // The host's output goes to a file, shown when it fails to start.
  const std::string log = (temp / "host.log").string();
  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t host = 0;
  const int spawned = ::posix_spawn(&host, self.c_str(), &files, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&files);
  ASSERT_EQ(spawned, 0);
  const auto killHost = [&] {
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
  };
  if (!eventually([&] { return std::filesystem::exists(temp / "host-ready"); })) {
    killHost();
    std::ifstream in(log);
    FAIL() << "the channel host did not start:\n" << in.rdbuf();
  }

  const std::string guid = phone.send("buy milk tomorrow");
  // The host recorded the message and queued its reply, and now hangs in
  // the send: killed there.
  const bool hung = eventually([&] { return std::filesystem::exists(messagesApp.hangMarker()); });
  killHost();
  ASSERT_TRUE(hung) << "the reply never reached the Messages app";
  int hanging = 0;
  std::ifstream(messagesApp.hangMarker()) >> hanging;
  if (hanging > 0)
    ::kill(hanging, SIGKILL);
  messagesApp.hangSends(false);

  EXPECT_TRUE(isProcessed(guid));
  ASSERT_EQ(outbox().size(), 1u);
  EXPECT_TRUE(replies().empty());
  const auto itemID = store().capturedItemID(guid);
  ASSERT_TRUE(itemID);

  // The restart, a moment after the host queued the reply.
  clock.set(SystemClock::shared().now());
  start();
  ASSERT_TRUE(eventually([&] { return replies().size() == 1 && everyReplyCameBack(); }));
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(handledCount(), 1) << "the message was not handled again";
  EXPECT_EQ(todosTitled(engine().items().item(*itemID)->title), 1);
}

// The engine's commits for a message skip their own sync of the app
// database's log; the record of the message with its reply, right after,
// syncs it once for all of them, and only then does the reply go out: a
// power loss before that keeps no reply that could be sent twice.
TEST_F(MessagesChannelTest, TheReplyGoesOutOnlyOnceTheAppDatabaseIsSynced) {
  testing::SyncLedger ledger;  // before the engine opens the app database
  struct CloseEngineFirst {
    std::unique_ptr<testing::FolderEngine>& engine;
    ~CloseEngineFirst() { engine.reset(); }  // its connections use the ledger
  } closeEngineFirst{engine_};
  testing::FakeMessageSending sender;
  std::vector<int> unsyncedAtSend;
  std::vector<int> syncsAtSend;
  sender.onSend = [&] {
    unsyncedAtSend.push_back(ledger.unsyncedWrites(folder.appDatabase()));
    syncsAtSend.push_back(ledger.syncs(folder.appDatabase()));
  };
  MessagePipeline pipeline(store(), engine().link(), sender, nullptr, nullptr,
                           std::string(LoopGuard::kDefaultMarker), clock, testing::newYork());
  ChatMessage message;
  message.rowID = 1;
  message.guid = "G1";
  message.text = "buy milk tomorrow";
  message.isFromMe = true;
  message.date = clock.now();
  // A log that starts afresh syncs its header once with its first write.
  store().setSetting("capture_replies", "on");
  const int syncsBefore = ledger.syncs(folder.appDatabase());
  pipeline.process({message}).get();

  ASSERT_EQ(sender.sent().size(), 1u);
  EXPECT_EQ(unsyncedAtSend, std::vector<int>{0}) << "everything written was synced first";
  EXPECT_EQ(syncsAtSend, std::vector<int>{syncsBefore + 1});
  EXPECT_EQ(ledger.syncs(folder.appDatabase()) - syncsBefore, 2)
      << "one sync for the engine's commits and the record, one for the sent reply's removal";
  const auto itemID = store().capturedItemID("G1");
  ASSERT_TRUE(itemID);
  EXPECT_EQ(store().undoEntries(ConversationChannel::phone, 1).size(), 1u);
  EXPECT_TRUE(outbox().empty());
}

// What the application does about a change (its refresh) must not compete
// with the replies: the engine tells of its changes once the batch's replies
// went out, once for the batch.
TEST_F(MessagesChannelTest, TheEnginesChangeNoticeComesAfterTheReplies) {
  std::atomic<int> changes{0};
  engine().engine().queue().call(
      [&] { engine().engine().setHooks({}, {}, [&] { ++changes; }); });
  testing::FakeMessageSending sender;
  std::vector<int> changesAtSend;
  sender.onSend = [&] { changesAtSend.push_back(changes); };
  MessagePipeline pipeline(store(), engine().link(), sender, nullptr, nullptr,
                           std::string(LoopGuard::kDefaultMarker), clock, testing::newYork());
  const auto message = [&](int64_t rowID, const std::string& text) {
    ChatMessage m;
    m.rowID = rowID;
    m.guid = "G" + std::to_string(rowID);
    m.text = text;
    m.isFromMe = true;
    m.date = clock.now();
    return m;
  };
  pipeline.process({message(1, "buy milk tomorrow"), message(2, "call mom at 5pm")}).get();

  const auto sent = sender.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("milk"), std::string::npos) << sent[0];
  EXPECT_NE(sent[1].find("mom"), std::string::npos) << sent[1];
  EXPECT_EQ(changesAtSend, (std::vector<int>{0, 0}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(store().capturedItemID("G1") && store().capturedItemID("G2"));
}

TEST_F(MessagesChannelTest, TheLinkAnswersAlikeFromAnyThreadAndFromTheEnginesQueue) {
  PipelineEngine& link = engine().link();
  const EngineReply direct = link.handle("help", std::nullopt, std::nullopt, false);
  const EngineReply fromQueue =
      engine()
          .engine()
          .queue()
          .submit([&] { return link.handle("help", std::nullopt, std::nullopt, false); })
          .get();
  EXPECT_FALSE(direct.text.empty());
  EXPECT_EQ(direct, fromQueue);
}

}  // namespace
}  // namespace pavisk
