/*
 * Follows a question through the ask route into a stored conversation and out again through the
 * chat routes. An exchange is saved as a user message and an assistant message, with the answer
 * kept as JSON bytes. Some tests ask through the route, while others write to the store directly
 * to set up a history that asking would not easily produce, such as a blank question or a damaged
 * answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/dashboard_fixture.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardAskTest : public testing::DashboardTest {
 protected:
  // Saves an exchange without asking anything. The answer goes through the same JSON text as the
  // API and is then copied byte by byte into a Blob, so it can be read back like a real one.
  void storeExchange(const std::string& thread, const std::string& question,
                     const APIChatAnswer& answer) {
    const std::string bytes = apiText(toJson(answer));
    store->appendChatExchange(thread, question, "auto", Blob(bytes.begin(), bytes.end()),
                              nyTime(2026, 3, 9));
  }
};

TEST_F(DashboardAskTest, MissingThreadsAreNotFound) {
  for (const char* method : {"GET", "DELETE"}) {
    const auto response = call(method, "/api/chats/never");
    EXPECT_EQ(response.status, 404) << method;
    EXPECT_EQ(error(response), "Conversation not found.") << method;
  }
}

TEST_F(DashboardAskTest, DeletingAThreadAnswersDeletedOnce) {
  storeExchange("a b", "hello", APIChatAnswer{});
  // The blank in the thread ID arrives as %20, so the route has to decode the path before it looks
  // the thread up.
  const auto deleted = call("DELETE", "/api/chats/a%20b");
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"reply":"Deleted."})");
  EXPECT_EQ(call("DELETE", "/api/chats/a%20b").status, 404);
}

TEST_F(DashboardAskTest, StoredAnswersRoundTripWithoutThreadFields) {
  APIChatAnswer answer;
  answer.agent = AskAgent::quenai;
  answer.text = "Here";
  APICited cited;
  cited.n = 1;
  cited.kind = "link";
  cited.title = "A link";
  cited.detail = "saved \u00b7 today";
  cited.noteID = 7;
  answer.items.push_back(cited);
  answer.sources.push_back({"links", 3});
  answer.sources.push_back({"notes", std::nullopt});
  // Empty tags and a "more" of 0 are written out, while an optional without a value is dropped, as
  // the second source without a count shows. The thread fields are not set here, so they do not
  // appear either.
  const std::string text = apiText(toJson(answer));
  EXPECT_EQ(text, R"({"agent":"quenai","text":"Here","items":[{"n":1,"kind":"link",)"
                  R"("title":"A link","detail":"saved · today","tags":[],"noteID":7}],"more":0,)"
                  R"("sources":[{"label":"links","count":3},{"label":"notes"}]})");
  APIChatAnswer read;
  fromJson(parseJson(text), read);
  EXPECT_EQ(read, answer);
}

TEST_F(DashboardAskTest, TheHistoryTextListsAtMostEightTitles) {
  APIChatAnswer answer;
  answer.text = "Found";
  // Without items there is no bracket at all, not an empty list.
  EXPECT_EQ(answerSummary(answer), "Found");
  for (int i = 1; i <= 10; ++i) {
    APICited cited;
    cited.title = "t" + std::to_string(i);
    answer.items.push_back(cited);
  }
  // Of the ten titles, t9 and t10 are dropped, and nothing in the text says that more were found.
  EXPECT_EQ(answerSummary(answer), "Found [listed: t1; t2; t3; t4; t5; t6; t7; t8]");
}

TEST_F(DashboardAskTest, ANewThreadIsNamedWithItsFirstExchange) {
  putItem("r1", ItemKind::reminder, "Dentist");
  // A missing thread and an empty one both mean a new conversation.
  for (const std::string request :
       {R"({"text":"what's open?"})", R"({"text":"what's open?","thread":""})"}) {
    const auto response = call("POST", "/api/ask", request);
    ASSERT_EQ(response.status, 200) << response.body;
    const Json answer = body(response);
    const std::string thread = answer["thread"].get<std::string>();
    // 36 characters is the length of a UUID with its hyphens, and the next check makes sure that
    // its hex letters are not in lower case.
    EXPECT_EQ(thread.size(), 36u);
    EXPECT_EQ(thread.find_first_of("abcdef"), std::string::npos) << thread;
    EXPECT_EQ(answer["threadTitle"], Engine::fallbackTitle("what's open?"));
    EXPECT_FALSE(answer.contains("threadSummary"));
    EXPECT_TRUE(answer["agent"].is_string());
  }
  // Two threads for two requests: asking the same question again does not join the earlier
  // conversation.
  EXPECT_EQ(store->chatThreads(10).size(), 2u);
}

TEST_F(DashboardAskTest, CitedItemsCarryTheirCurrentRecord) {
  putItem("r1", ItemKind::reminder, "Dentist");
  const auto response = call("POST", "/api/ask", R"({"text":"find dentist"})");
  ASSERT_EQ(response.status, 200) << response.body;
  const Json cited = body(response)["items"];
  ASSERT_EQ(cited.size(), 1u) << response.body;
  EXPECT_EQ(cited[0]["n"], 1);
  EXPECT_EQ(cited[0]["kind"], "reminder");
  EXPECT_EQ(cited[0]["title"], "Dentist");
  // The full item travels inside the citation, so the page can show it without a second request.
  EXPECT_EQ(cited[0]["item"]["id"], "r1");
  EXPECT_FALSE(cited[0].contains("bookmark"));
}

TEST_F(DashboardAskTest, AThreadKeepsItsExchangesAndShowsThem) {
  for (const char* question : {"hello there", "what's open?", "thanks"}) {
    const auto response =
        call("POST", "/api/ask",
             std::string(R"({"text":")") + question + R"(","agent":"auto","thread":"mine"})");
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(body(response)["thread"], "mine");
    // The title stays that of the first question, also in the answers to the second and third.
    EXPECT_EQ(body(response)["threadTitle"], Engine::fallbackTitle("hello there"));
  }
  const Json threads = body(get("/api/chats"));
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["id"], "mine");
  // Three exchanges of two messages each make 6, with questions at even positions and answers at
  // odd ones.
  EXPECT_EQ(threads[0]["messageCount"], 6);
  EXPECT_TRUE(threads[0]["lastAgent"].is_string());

  const Json detail = body(get("/api/chats/mine"));
  EXPECT_EQ(detail["title"], Engine::fallbackTitle("hello there"));
  ASSERT_EQ(detail["messages"].size(), 6u);
  const Json& question = detail["messages"][0];
  EXPECT_EQ(question["role"], "user");
  EXPECT_EQ(question["text"], "hello there");
  EXPECT_EQ(question["agent"], "auto");
  EXPECT_FALSE(question.contains("answer"));
  const Json& answer = detail["messages"][1];
  EXPECT_EQ(answer["role"], "assistant");
  // The two roles use different fields: a question has "text", an answer has "answer". The thread
  // fields sent with a live reply are not part of the stored copy.
  EXPECT_FALSE(answer.contains("text"));
  EXPECT_FALSE(answer["answer"].contains("thread"));
  EXPECT_FALSE(answer["answer"].contains("threadTitle"));
}

TEST_F(DashboardAskTest, AThreadWithoutTitleOrQuestionIsANewChat) {
  // Three blanks give no usable title, so the list and the detail view both have to fall back to
  // the same words.
  storeExchange("blank", "   ", APIChatAnswer{});
  EXPECT_EQ(body(get("/api/chats"))[0]["title"], "New chat");
  EXPECT_EQ(body(get("/api/chats/blank"))["title"], "New chat");
}

TEST_F(DashboardAskTest, AnUnreadableStoredAnswerIsLeftOut) {
  // A single opening brace is not valid JSON. The message must stay in the thread, so the count is
  // still 2, and one damaged answer does not make the whole conversation unreadable.
  store->appendChatExchange("t", "q", "auto", Blob{'{'}, nyTime(2026, 3, 9));
  const Json detail = body(get("/api/chats/t"));
  ASSERT_EQ(detail["messages"].size(), 2u);
  EXPECT_FALSE(detail["messages"][1].contains("answer"));
}

}  // namespace
}  // namespace pavisk
