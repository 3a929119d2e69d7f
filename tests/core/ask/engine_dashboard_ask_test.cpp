#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ask/agent_choice.hpp"
#include "fakes/scripted_answerer.hpp"
#include "support/eventually.hpp"
#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

class DashboardAskTest : public LookupTest {
 protected:
  ChatAnswer dash(const std::string& text, AskAgent agent = AskAgent::automatic,
                  std::optional<std::string> thread = std::nullopt,
                  const std::vector<ChatTurn>& earlier = {}) {
    return engine->dashboardAsk(text, agent, thread, earlier);
  }

  static std::vector<ChatTurn> exchanges(int count) {
    std::vector<ChatTurn> turns;
    for (int i = 1; i <= count; ++i) {
      turns.push_back({"q" + std::to_string(i), "a" + std::to_string(i),
                       i % 2 == 0 ? AskAgent::quenai : AskAgent::quenbo});
    }
    return turns;
  }
};

// ---- threads ----

TEST_F(DashboardAskTest, AThreadSwitchReseedsFromTheLastSixExchanges) {
  std::vector<ChatTurn> earlier = exchanges(8);
  earlier[7].question = std::string(400, 'q');
  earlier[7].answer = std::string(700, 'a');
  earlier[6].agent = AskAgent::automatic;
  dash("@quenai", AskAgent::quenai, "thread-1", earlier);

  EXPECT_EQ(engine->askThread(), "thread-1");
  // Exchanges 3 to 8: the assistant's go to the assistant's memory, the
  // entries agent's and auto's to the entries memory, each side cut.
  EXPECT_EQ(engine->askHistoryTurns(),
            (std::vector<AskTurn>{{"q3", "a3"}, {"q5", "a5"}, {"q7", "a7"}}));
  EXPECT_EQ(engine->chatHistoryTurns(),
            (std::vector<AskTurn>{
                {"q4", "a4"}, {"q6", "a6"}, {std::string(300, 'q'), std::string(600, 'a')}}));
}

TEST_F(DashboardAskTest, AThreadWithoutExchangesLeavesTheMemoriesEmpty) {
  dash("@quenai", AskAgent::quenai, "thread-1", exchanges(3));
  dash("@quenai", AskAgent::quenai, "thread-2", {});
  EXPECT_TRUE(engine->askHistoryTurns().empty());
  EXPECT_TRUE(engine->chatHistoryTurns().empty());
  // The empty assistant message itself answered, so the agent is set again.
  ASSERT_TRUE(engine->lastAgent());
  EXPECT_EQ(engine->lastAgent()->first, AskAgent::quenai);
}

TEST_F(DashboardAskTest, TheSameThreadOrNoThreadNeverResets) {
  putItem("r1", ItemKind::reminder, "Call the bank");
  engine->askDelete(std::nullopt, EngineRef::item("r1"));
  ASSERT_TRUE(engine->pendingConfirmation());

  // A first question for the thread switches to it, which drops the pending
  // confirmation; pending again, the same thread and no thread keep it.
  dash("@quenai", AskAgent::quenai, "thread-1", exchanges(2));
  EXPECT_FALSE(engine->pendingConfirmation());
  engine->askDelete(std::nullopt, EngineRef::item("r1"));
  dash("@quenai", AskAgent::quenai, "thread-1", exchanges(4));
  dash("@quenai", AskAgent::quenai, std::nullopt, exchanges(6));
  EXPECT_TRUE(engine->pendingConfirmation());
  EXPECT_EQ(engine->askThread(), "thread-1");
  EXPECT_EQ(engine->askHistoryTurns(), (std::vector<AskTurn>{{"q1", "a1"}}));
}

// ---- roads ----

TEST_F(DashboardAskTest, HandlesDecideBeforeTheRequestedAgent) {
  const ChatAnswer assistant = dash("@quenai write a poem", AskAgent::quenbo);
  EXPECT_EQ(assistant.agent, AskAgent::quenai);
  EXPECT_FALSE(assistant.note);
  EXPECT_EQ(assistant.text, engine->chat("write a poem").text);
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0], UsageEvent("Ask Used", {{"agent", "quenai"}, {"via", "phone"}}));

  usage.clear();
  const ChatAnswer entries = dash("@quenbo what's due today?", AskAgent::quenai);
  EXPECT_EQ(entries.agent, AskAgent::quenbo);
  EXPECT_FALSE(entries.note);
  // The message handling reports the entries question itself.
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0], UsageEvent("Ask Used", {{"agent", "quenbo"}, {"via", "phone"}}));
  ASSERT_TRUE(engine->lastAgent());
  EXPECT_EQ(*engine->lastAgent(), std::pair(AskAgent::quenbo, clock.now()));
}

TEST_F(DashboardAskTest, AConfirmationTakesTheTextWithoutTheEntriesHandle) {
  putItem("r1", ItemKind::reminder, "Call the bank");
  engine->askDelete(std::nullopt, EngineRef::item("r1"));
  const ChatAnswer answer = dash("yes", AskAgent::quenbo);
  EXPECT_EQ(answer.agent, AskAgent::quenbo);
  EXPECT_FALSE(engine->pendingConfirmation());
  EXPECT_FALSE(items.item("r1"));
}

TEST_F(DashboardAskTest, AnAnswerWithRowsCarriesTheLeadAndTheSources) {
  ScriptedAnswerer model;
  engine->setAnswerer(&model);
  putOpen("t1", ItemKind::todo, "File taxes", nyTime(2026, 3, 8));
  putOpen("t2", ItemKind::todo, "Buy stamps", nyTime(2026, 3, 7));
  model.queueAnswer(AskAnswer{"Two todos are overdue.", {1, 2}, false});
  const ChatAnswer answer = dash("@quenbo any overdue todos?", AskAgent::automatic);
  EXPECT_EQ(answer.agent, AskAgent::quenbo);
  ASSERT_EQ(answer.rows.size(), 2u);
  // The text is the lead above the rows, not the whole reply.
  EXPECT_FALSE(answer.text.empty());
  EXPECT_EQ(answer.text.find("File taxes"), std::string::npos) << answer.text;
  EXPECT_FALSE(answer.lookups.empty());
}

// ---- one question at a time ----

TEST_F(DashboardAskTest, TwoQuestionsAtOnceKeepTheirOwnCatalogs) {
  putOpen("t1", ItemKind::todo, "File taxes", nyTime(2026, 3, 8));
  putLink("https://example.com/swift", std::string("Swift guide"));
  ScriptedAnswerer model;
  engine->setAnswerer(&model);

  std::mutex mutex;
  std::condition_variable changed;
  bool firstHeld = false;
  bool release = false;
  std::vector<std::string> secondSawAtStart;
  std::vector<std::string> firstSawAtEnd;
  std::vector<bool> onQueue;  // whether each answer ran as an entry of the engine's queue
  // The catalog number of the entry titled `title`, 0 when it is not there.
  const auto numberOf = [](const Engine& e, const std::string& title) {
    const auto& found = e.askFound();
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i].title == title)
        return static_cast<int>(i) + 1;
    }
    return 0;
  };
  // The first question looks its todos up and then waits; the second looks
  // links up. Were they interleaved, the second would find the first's
  // entries in its catalog, and the first would cite the second's.
  model.queueAnswer([&](const ScriptedAnswerer::AnswerRequest&, Engine& e) {
    onQueue.push_back(e.queue().isCurrent());
    e.toolItems("todos", "open", std::nullopt, std::nullopt);
    {
      std::unique_lock lock(mutex);
      firstHeld = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    for (const auto& f : e.askFound())
      firstSawAtEnd.push_back(f.title);
    return AskAnswer{"Here you go.", {numberOf(e, "File taxes")}, false};
  });
  model.queueAnswer([&](const ScriptedAnswerer::AnswerRequest&, Engine& e) {
    onQueue.push_back(e.queue().isCurrent());
    for (const auto& f : e.askFound())
      secondSawAtStart.push_back(f.title);
    e.toolLinks(std::string("swift"), std::nullopt);
    return AskAnswer{"Here you go.", {numberOf(e, "Swift guide")}, false};
  });

  ChatAnswer first;
  ChatAnswer second;
  std::thread one([&] {
    first = engine->dashboardAsk("what should I do?", AskAgent::quenbo, std::nullopt, {});
  });
  bool held = false;
  {
    // Bounded, so that a first question that never reaches the answerer
    // fails the test instead of hanging it.
    std::unique_lock lock(mutex);
    held = changed.wait_for(lock, kPatience, [&] { return firstHeld; });
  }
  if (!held) {
    one.join();
    FAIL() << "the first question never reached the answerer";
  }
  std::thread two([&] {
    second = engine->dashboardAsk("anything good to read?", AskAgent::quenbo, std::nullopt, {});
  });
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  one.join();
  two.join();

  ASSERT_EQ(first.rows.size(), 1u);
  EXPECT_EQ(first.rows[0].found.title, "File taxes");
  ASSERT_EQ(second.rows.size(), 1u);
  EXPECT_EQ(second.rows[0].found.title, "Swift guide");
  EXPECT_EQ(std::count(secondSawAtStart.begin(), secondSawAtStart.end(), "File taxes"), 0);
  EXPECT_EQ(std::count(firstSawAtEnd.begin(), firstSawAtEnd.end(), "Swift guide"), 0);
  EXPECT_EQ(onQueue, (std::vector<bool>{true, true}));
  EXPECT_EQ(model.answerRequests().size(), 2u);
}

// ---- JSON forms ----

TEST(AskJsonTest, AgentsAndLookupsAsTheDashboardWritesThem) {
  for (const auto& [agent, raw] :
       std::vector<std::pair<AskAgent, std::string>>{{AskAgent::automatic, "auto"},
                                                     {AskAgent::quenbo, "quenbo"},
                                                     {AskAgent::quenai, "quenai"}}) {
    EXPECT_EQ(Json(agent), Json(raw));
    EXPECT_EQ(Json(raw).get<AskAgent>(), agent);
  }
  EXPECT_THROW(Json("Quenai").get<AskAgent>(), JsonDecodeError);
  EXPECT_THROW(Json(3).get<AskAgent>(), JsonDecodeError);

  EXPECT_EQ(Json(AskLookup{"Schedule", std::nullopt}).dump(), R"({"label":"Schedule"})");
  EXPECT_EQ(Json(AskLookup{"Links", 0}).dump(), R"({"label":"Links","count":0})");
  EXPECT_EQ(parseJson(R"({"label":"Notes","count":null})").get<AskLookup>(),
            (AskLookup{"Notes", std::nullopt}));
  EXPECT_EQ(parseJson(R"({"label":"Notes","count":4})").get<AskLookup>(), (AskLookup{"Notes", 4}));
  EXPECT_THROW(parseJson(R"({"count":4})").get<AskLookup>(), JsonDecodeError);
}

}  // namespace
}  // namespace pavisk::testing
