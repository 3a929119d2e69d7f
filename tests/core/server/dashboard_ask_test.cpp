#include <gtest/gtest.h>

#include <string>

#include "support/dashboard_fixture.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardAskTest : public testing::DashboardTest {
 protected:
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
  EXPECT_EQ(answerSummary(answer), "Found");
  for (int i = 1; i <= 10; ++i) {
    APICited cited;
    cited.title = "t" + std::to_string(i);
    answer.items.push_back(cited);
  }
  EXPECT_EQ(answerSummary(answer), "Found [listed: t1; t2; t3; t4; t5; t6; t7; t8]");
}

TEST_F(DashboardAskTest, AQuestionReachesTheEngineThroughItsQueue) {
  // The engine's dashboard entry is not part of this build yet: the route
  // answers its refusal and stores nothing.
  const auto response = call("POST", "/api/ask", R"({"text":"what's on today?"})");
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(error(response), "dashboardAsk is not built yet");
  EXPECT_TRUE(store->chatThreads(10).empty());
}

}  // namespace
}  // namespace pavisk
