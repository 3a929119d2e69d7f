/*
 * Checks how AppStore keeps chat threads, using an in-memory store and a manual clock that each
 * test gets afresh. An exchange goes in through appendChatExchange as one question message and one
 * answer message, and is read back through chatThread, chatThreads and chatMessages. The
 * expectations compare what a thread reports about itself, such as its count, first question and
 * last agent, with the messages behind it. Times are passed in with each exchange, so the order of
 * the list depends on the ticks a test chooses.
 */
#include <gtest/gtest.h>

#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::tick;
// The view leaves out the terminating zero of a literal, so bytes("{}") holds exactly two bytes.
Blob bytes(std::string_view text) {
  return Blob(text.begin(), text.end());
}

class ChatThreadStoreTest : public ::testing::Test {
 protected:
  // Keeps the order chatThreads returns, which lets a test check sorting by comparing IDs. The
  // default limit is far above the number of threads made here, so only an explicit limit shortens
  // the list.
  std::vector<std::string> listedIDs(int limit = 200) {
    std::vector<std::string> ids;
    for (const auto& t : store->chatThreads(limit))
      ids.push_back(t.id);
    return ids;
  }

  // Must stay above the store: members are built in declaration order, and the store is created
  // from this clock.
  testing::ManualClock clock{tick(0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
};

TEST_F(ChatThreadStoreTest, AThreadListsWhatItsMessagesTell) {
  store->appendChatExchange("t1", "What is due?", "entries", bytes(R"({"agent":"entries"})"),
                            tick(1));
  store->appendChatExchange("t1", "And tomorrow?", "auto", bytes(R"({"agent":"general","x":1})"),
                            tick(2));
  const auto thread = store->chatThread("t1");
  ASSERT_TRUE(thread.has_value());
  // Two exchanges give four messages, as question and answer count separately. The creation time
  // stays at the first exchange while the update time follows the second. The last agent is
  // "general", read from the newest answer's JSON, not "auto", which was passed along with the
  // question.
  EXPECT_EQ(*thread, (AppStore::AIChatThread{.id = "t1",
                                             .title = std::nullopt,
                                             .summary = std::nullopt,
                                             .createdAt = tick(1),
                                             .updatedAt = tick(2),
                                             .firstMessage = "What is due?",
                                             .messageCount = 4,
                                             .lastAgent = "general"}));
  EXPECT_EQ(store->chatThreads(10), std::vector<AppStore::AIChatThread>{*thread});

  const auto messages = store->chatMessages("t1");
  ASSERT_EQ(messages.size(), 4u);
  // The store assigns the ID, so the expected value borrows it from the row itself and the
  // comparison covers the remaining fields.
  EXPECT_EQ(messages[0], (AppStore::AIChatMessage{.id = messages[0].id,
                                                  .role = "user",
                                                  .text = "What is due?",
                                                  .agent = "entries",
                                                  .answer = std::nullopt,
                                                  .createdAt = tick(1)}));
  // The answer row carries only the raw bytes: the question text and the agent argument belong to
  // the user row.
  EXPECT_EQ(messages[1], (AppStore::AIChatMessage{.id = messages[1].id,
                                                  .role = "assistant",
                                                  .text = std::nullopt,
                                                  .agent = std::nullopt,
                                                  .answer = bytes(R"({"agent":"entries"})"),
                                                  .createdAt = tick(1)}));
  // Both rows of an exchange have the same time, so rising IDs are what tells the question from
  // the answer in order.
  EXPECT_LT(messages[0].id, messages[1].id);
  EXPECT_EQ(messages[3].role, "assistant");
  EXPECT_TRUE(store->chatMessages("missing").empty());
  EXPECT_FALSE(store->chatThread("missing").has_value());
}

TEST_F(ChatThreadStoreTest, AnotherExchangeMovesTheThreadFirstAndKeepsItsName) {
  store->appendChatExchange("old", "q", "a", bytes("{}"), tick(1));
  store->appendChatExchange("new", "q", "a", bytes("{}"), tick(2));
  store->setChatName("old", "Title", "Summary");
  // Naming is not activity: "old" was named last but stays behind "new", because its last exchange
  // is at tick(1) and the other's at tick(2).
  EXPECT_EQ(listedIDs(), (std::vector<std::string>{"new", "old"}));

  store->appendChatExchange("old", "q2", "a", bytes("{}"), tick(3));
  EXPECT_EQ(listedIDs(), (std::vector<std::string>{"old", "new"}));
  // The limit applies after sorting, so a limit of 1 gives the most recently used thread.
  EXPECT_EQ(listedIDs(1), (std::vector<std::string>{"old"}));
  const auto old = *store->chatThread("old");
  EXPECT_EQ(old.createdAt, tick(1));
  EXPECT_EQ(old.updatedAt, tick(3));
  EXPECT_EQ(old.title, "Title");
  EXPECT_EQ(old.summary, "Summary");
  EXPECT_EQ(old.firstMessage, "q");
}

TEST_F(ChatThreadStoreTest, NamingReplacesGivenValuesOnly) {
  store->appendChatExchange("t", "q", "a", bytes("{}"), tick(1));
  store->setChatName("t", "First", "About");
  // An absent value means "leave as it is", so the summary from the first call survives.
  store->setChatName("t", "Second", std::nullopt);
  EXPECT_EQ(store->chatThread("t")->title, "Second");
  EXPECT_EQ(store->chatThread("t")->summary, "About");
  // Naming an unknown thread is quietly ignored, and the next check shows that it does not create
  // one either.
  EXPECT_NO_THROW(store->setChatName("missing", "x", "y"));
  EXPECT_FALSE(store->chatThread("missing").has_value());
}

TEST_F(ChatThreadStoreTest, DeletingReportsWhetherAThreadWent) {
  store->appendChatExchange("t", "q", "a", bytes("{}"), tick(1));
  store->appendChatExchange("keep", "q", "a", bytes("{}"), tick(1));
  EXPECT_FALSE(store->deleteChatThread("missing"));
  EXPECT_TRUE(store->deleteChatThread("t"));
  // The messages go with their thread, and deleting it a second time reports false just as for an
  // ID that never existed.
  EXPECT_TRUE(store->chatMessages("t").empty());
  EXPECT_FALSE(store->deleteChatThread("t"));
  EXPECT_EQ(listedIDs(), (std::vector<std::string>{"keep"}));
  EXPECT_EQ(store->chatMessages("keep").size(), 2u);
}

// The last agent comes from the newest answer only, and an answer that is not
// JSON (or not valid text) reads as no agent instead of failing the listing.
TEST_F(ChatThreadStoreTest, LastAgentOfTheNewestAnswer) {
  struct Case {
    const char* name;
    Blob answer;
    std::optional<std::string> agent;
  };
  // The malformed row lacks only its closing brace, so an agent found by searching the text
  // instead of parsing it would wrongly give "entries". The nested row guards against a search at
  // any depth in the same way.
  const Case cases[] = {
      {"agent key", bytes(R"({"agent":"entries","text":"hi"})"), "entries"},
      {"no agent key", bytes(R"({"text":"hi"})"), std::nullopt},
      {"null agent", bytes(R"({"agent":null})"), std::nullopt},
      {"nested agent is not top-level", bytes(R"({"x":{"agent":"deep"}})"), std::nullopt},
      {"malformed JSON", bytes(R"({"agent":"entries")"), std::nullopt},
      {"plain text", bytes("not json"), std::nullopt},
      {"empty answer", Blob{}, std::nullopt},
      {"invalid UTF-8", Blob{0xff, 0xfe, 0x7b}, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "t" + std::to_string(n++);
    // The older answer names a valid agent, so falling back to it when the newest has none would
    // show up as "older". Both exchanges share one tick (the first case uses "t0" and tick(1)
    // twice), so time alone cannot decide which is newest.
    store->appendChatExchange(id, "q", "a", bytes(R"({"agent":"older"})"), tick(n));
    store->appendChatExchange(id, "q", "a", c.answer, tick(n));
    // The threads of earlier cases stay in the store, so this listing also passes over their
    // unreadable answers.
    ASSERT_NO_THROW(store->chatThreads(200));
    EXPECT_EQ(store->chatThread(id)->lastAgent, c.agent);
    EXPECT_EQ(store->chatThread(id)->messageCount, 4);
    // An answer that yields no agent is still handed back byte for byte.
    EXPECT_EQ(store->chatMessages(id).back().answer, std::optional<Blob>(c.answer));
  }
  EXPECT_EQ(store->chatThreads(200).size(), std::size(cases));
}

// An empty question and an empty answer are stored as empty values, not as
// missing ones.
TEST_F(ChatThreadStoreTest, EmptyQuestionAndAnswerReadBackEmpty) {
  store->appendChatExchange("t", "", "", Blob{}, tick(1));
  const auto messages = store->chatMessages("t");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, std::optional<std::string>(""));
  EXPECT_EQ(messages[0].agent, std::optional<std::string>(""));
  EXPECT_EQ(messages[1].answer, std::optional<Blob>(Blob{}));
  EXPECT_EQ(store->chatThread("t")->firstMessage, std::optional<std::string>(""));
}

TEST_F(ChatThreadStoreTest, AThreadWithoutAnswersListsNoAgent) {
  // An appended exchange brings its own messages, so a thread without any has to be inserted
  // directly.
  store->database().write([](Connection& c) {
    c.execute(
        "INSERT INTO chat_threads (id, created_at, updated_at) VALUES "
        "('bare', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
  });
  const auto thread = store->chatThread("bare");
  ASSERT_TRUE(thread.has_value());
  EXPECT_EQ(thread->lastAgent, std::nullopt);
  EXPECT_EQ(thread->firstMessage, std::nullopt);
  EXPECT_EQ(thread->messageCount, 0);
}

}  // namespace
}  // namespace pavisk
