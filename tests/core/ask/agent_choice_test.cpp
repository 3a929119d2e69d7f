/*
 * Checks which of two agents, `quenai` or `quenbo`, the engine picks for a typed message when the
 * user names neither. The tests set up the state the choice reads (an open delete confirmation, an
 * earlier answer and its age, saved notes, access to the calendars) and then ask `choose` for a
 * verdict at the fixture clock's present time. Since that state carries over within a test, the
 * order of steps matters: the same question can change agent after a note is saved or the clock
 * moves. The last test skips the engine and tries the word patterns directly.
 */
#include "core/ask/agent_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

class AgentChoiceTest : public LookupTest {
 protected:
  AskAgent choose(const std::string& text) { return engine->chooseAgent(text, clock.now()); }

  // An answer of `agent` now, through the dashboard.
  void answeredBy(AskAgent agent) {
    // The message differs by agent: `quenai` gets the bare mention, `quenbo` a mention with a
    // question.
    engine->dashboardAsk(agent == AskAgent::quenai ? "@quenai" : "@quenbo what's due today?", agent,
                         std::nullopt, {});
  }

  // Nothing answers the delete request, so the confirmation is still open when the test asks for
  // an agent.
  void pendingDelete() {
    putItem("r1", ItemKind::reminder, "Call the bank");
    engine->askDelete(std::nullopt, EngineRef::item("r1"));
  }
};

struct ChoiceCase {
  std::string text;
  AskAgent agent;
};

TEST_F(AgentChoiceTest, FirstQuestionsByTheFixedRules) {
  // The last case starts with blank lines and lines of spaces: the first line with text decides,
  // and what follows it does not change the result.
  const std::vector<ChoiceCase> cases = {
      {"what can you do?", AskAgent::quenai},
      {"thanks", AskAgent::quenai},
      {"please add milk to the list", AskAgent::quenbo},
      {"can you save this for later", AskAgent::quenbo},
      {"remind me to water the plants", AskAgent::quenbo},
      {"set up a call with Bren", AskAgent::quenbo},
      {"today", AskAgent::quenbo},
      {"did I save anything about flights", AskAgent::quenbo},
      {"any remainders left", AskAgent::quenbo},
      {"find torvandel", AskAgent::quenbo},
      {"what's on my calendar tomorrow", AskAgent::quenbo},
      {"how do I bake bread", AskAgent::quenai},
      {"write me a poem about rain", AskAgent::quenai},
      {"explain compound interest", AskAgent::quenai},
      {"what is the capital of peru", AskAgent::quenai},
      {"\n\n   \nwhat's on my calendar tomorrow\nand some more", AskAgent::quenbo},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose(c.text), c.agent) << c.text;
}

TEST_F(AgentChoiceTest, APendingConfirmationKeepsTheEntriesAgent) {
  pendingDelete();
  for (const std::string text : {"what can you do?", "thanks", "yes", "how do I bake bread"})
    EXPECT_EQ(choose(text), AskAgent::quenbo) << text;
}

TEST_F(AgentChoiceTest, FollowUpsStayWithARecentEntriesAnswer) {
  answeredBy(AskAgent::quenbo);
  // One second short of the 1800 at which an answer stops being recent, so this and the next test
  // fix both sides of the limit.
  clock.advance(1799);
  EXPECT_EQ(choose("and tomorrow?"), AskAgent::quenbo);
}

TEST_F(AgentChoiceTest, AnAnswerExactly1800SecondsOldIsNotRecent) {
  answeredBy(AskAgent::quenai);
  clock.advance(1800);
  // The earlier agent is still on record at this age; growing old does not erase it.
  ASSERT_TRUE(engine->lastAgent());
  // Judged like a first question: no route gives the assistant.
  EXPECT_EQ(choose("and that one?"), AskAgent::quenai);
}

TEST_F(AgentChoiceTest, TheVocabularyRuleDecidesRoutesWithoutAnEntriesWord) {
  for (const std::string text : {"what's overdue", "show me my week", "any links"})
    EXPECT_EQ(choose(text), AskAgent::quenbo) << text;
}

TEST_F(AgentChoiceTest, ASearchQuestionIsCheckedAgainstTheEntries) {
  const std::string question = "when is torvandel?";
  // With no matching entry the question counts as general; saving one note that holds the word is
  // enough to turn the same text over to `quenbo`.
  EXPECT_EQ(choose(question), AskAgent::quenai);
  putNote("torvandel trip: pack boots");
  EXPECT_EQ(choose(question), AskAgent::quenbo);
  // The check leaves the catalog as it found it.
  EXPECT_TRUE(engine->askFound().empty());
}

// While the calendars cannot be read, the check cannot tell: the entries
// agent answers, with the access error.
TEST_F(AgentChoiceTest, WithoutTheCalendarsASearchQuestionGoesToTheEntries) {
  items.eventAccess = false;
  for (const std::string text : {"when is the yoga class?", "is the plumber coming?"})
    EXPECT_EQ(choose(text), AskAgent::quenbo) << text;
  // Not a question about an entry by its opener.
  EXPECT_EQ(choose("tell me about torvandel"), AskAgent::quenai);
  // With access back the check can find that no such event exists, so the question returns to
  // `quenai`.
  items.eventAccess = true;
  EXPECT_EQ(choose("when is the yoga class?"), AskAgent::quenai);
}

TEST(AgentChoicePatternsTest, PatternsReadTheLoweredLine) {
  using namespace agent_choice;
  EXPECT_TRUE(searchPattern().search("remind me about the visa"));
  EXPECT_TRUE(searchPattern().search("is it in my notes"));
  // "remind me about" looks for something saved, while "remind me to" asks for a new entry and
  // must not count as a search.
  EXPECT_FALSE(searchPattern().search("remind me to call"));
  EXPECT_TRUE(generalTaskPattern().search("how do i fix my bike"));
  EXPECT_TRUE(ownWords().search("how do i fix my bike"));
  // The words match whole: "my" is found in "my bike" but not inside "myself", just as "any" is
  // not found in "anything" below.
  EXPECT_FALSE(ownWords().search("how do i fix myself a drink"));
  EXPECT_TRUE(entryQuestionOpener().search("any news"));
  EXPECT_FALSE(entryQuestionOpener().search("anything new"));
  EXPECT_TRUE(entriesVocabulary().search("plans for wednesday"));
  EXPECT_FALSE(entriesVocabulary().search("plant a tree"));
}

}  // namespace
}  // namespace pavisk::testing
