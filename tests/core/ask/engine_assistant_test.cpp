/*
 * Runs Engine::converse against a scripted chat model and checks which text comes back and what
 * the model was sent. The fixture gives the engine a pointer to its own model; a test queues
 * replies in the order the engine will ask for them, converses, then reads the recorded requests.
 * The engine remembers turns between calls, so the order of messages and the clock advances
 * between them decide which history goes along.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "fakes/scripted_answerer.hpp"
#include "support/engine_fixture.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kCannotGenerate;

using Topic = CommandParser::AboutQuenbo;

const std::string kCouldNotAnswer = "I couldn't answer that just now. Try again in a moment.";
// Given to a message that leans on an earlier turn when no turn is recent enough; the model is not
// asked.
const std::string kNeedsContext =
    "What are you referring to? Share the detail or text you'd like help with.";
// Stands in for a model reply that claims a deed or a private detail.
const std::string kNotReliable =
    "I don't have enough information to answer that reliably. Tell me more about what you need "
    "help with.";
const std::string kHello = "Hi! 👋 Ask me about your day, like: @quenbo what's on today?";

class AssistantTest : public testing::EngineTest {
 protected:
  // The constructor body runs after the members are built, so the engine gets the address of a
  // finished model.
  AssistantTest() { engine->setAnswerer(&model); }
  std::string converse(const std::string& message, std::optional<Topic> topic = std::nullopt) {
    return engine->converse(message, topic).text;
  }
  // Queues the model's replies; an absent one fails.
  void script(const std::vector<std::optional<std::string>>& replies) {
    for (const auto& reply : replies) {
      if (reply)
        model.queueChat(*reply);
      else
        model.queueChatFailure();
    }
  }
  testing::ScriptedAnswerer model;
};

TEST_F(AssistantTest, WithoutAModelTopicsGetTheirHelpAndOthersTheFixedText) {
  // The answerer stays set but reports itself unavailable, which gives a different fixed text from
  // having no answerer at all.
  model.setAvailable(false);
  EXPECT_EQ(converse("thanks", Topic::thanks), "Anytime! 🙌");
  EXPECT_EQ(converse("hi", Topic::hello), kHello);
  EXPECT_EQ(converse("how do alerts work", Topic::alerts),
            "🔔 I text you when things are due, and a digest each morning.\n"
            "alerts on · alerts all · alerts off\n"
            "digest 8am · digest off · quiet 23-7");
  EXPECT_EQ(converse("write a poem"), kCannotGenerate);
  // Without an answerer no model is installed, and the reply says so.
  engine->setAnswerer(nullptr);
  EXPECT_EQ(converse("write a poem"), testing::kNoModelInstalled);
  EXPECT_TRUE(model.chatRequests().empty());
}

TEST_F(AssistantTest, TheProductHelpIsLaidOutLineByLine) {
  const std::string capabilities = Engine::productHelp(Topic::capabilities);
  // Twenty line breaks make 21 lines, as the text does not end with a break.
  EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), '\n'), 20);
  EXPECT_TRUE(capabilities.starts_with("I'm Quenbo AI. I keep your reminders"));
  EXPECT_TRUE(capabilities.ends_with("\n\nText help for every shortcut."));
  const std::string& facts = Engine::productFacts();
  EXPECT_TRUE(facts.starts_with(capabilities + "\n\n📥 Just text me what to save"));
  EXPECT_TRUE(facts.ends_with("\n\n" + Engine::productHelp(Topic::chat)));
  // The reply to thanks is left out of the facts, though other topics' help is in them.
  EXPECT_EQ(facts.find("Anytime"), std::string::npos);
}

TEST_F(AssistantTest, AProductQuestionAsksTheModelWithTheFactsAndFallsBackOnItsHelp) {
  // The third reply does arrive, but it is passed over for the topic's help just as the failure
  // is.
  script({"Happy to help!", std::nullopt, "Let me know if you need anything else!"});
  EXPECT_EQ(converse("thanks", Topic::thanks), "Happy to help!");
  ASSERT_EQ(model.chatRequests().size(), 1u);
  EXPECT_EQ(model.chatRequests()[0].context, Engine::productFacts());
  EXPECT_EQ(converse("thanks", Topic::thanks), "Anytime! 🙌");
  EXPECT_EQ(converse("thanks", Topic::thanks), "Anytime! 🙌");

  // Without a topic there is no help to fall back on, so a failure gives the fixed apology. Bold
  // marks are stripped from a reply that is used.
  script({std::nullopt, "**Sure**, here it is."});
  EXPECT_EQ(converse("write a poem"), kCouldNotAnswer);
  EXPECT_EQ(converse("write a poem"), "Sure, here it is.");
  EXPECT_EQ(model.chatRequests().back().context, std::nullopt);
}

TEST_F(AssistantTest, FollowUpsSeeTheRecentTurnsWithinHalfAnHour) {
  script({"A poem about rain.", "A short poem.", "A shorter poem."});
  converse("write a poem about rain");
  clock.advance(600);
  EXPECT_EQ(converse("make it shorter"), "A short poem.");
  EXPECT_EQ(model.chatRequests()[1].history,
            (std::vector<AskTurn>{{"write a poem about rain", "A poem about rain."}}));

  // The last turn is now 1860 seconds old, 31 minutes, so nothing is left for "it" to point to.
  clock.advance(1860);
  EXPECT_EQ(converse("make it shorter"), kNeedsContext);
  // Still two requests: the third queued reply was not used up and goes to the haiku below.
  EXPECT_EQ(model.chatRequests().size(), 2u);

  // A new subject starts afresh even within the window.
  script({"One.", "Two."});
  converse("write a haiku");
  converse("write a limerick");
  EXPECT_TRUE(model.chatRequests().back().history.empty());
}

TEST_F(AssistantTest, TheMemoryKeepsSixTurnsAndSendsThree) {
  for (int i = 0; i < 8; ++i)
    model.queueChat("reply " + std::to_string(i));
  converse(std::string(400, 'q'));
  EXPECT_TRUE(model.chatRequests()[0].history.empty());
  // The opening words make each message a follow-up, so earlier turns are sent with it.
  for (int i = 1; i < 8; ++i)
    converse("and then " + std::to_string(i));
  // When "and then 7" is asked, the turns before it end with 4, 5 and 6; the question being asked
  // is not part of its own history.
  const std::vector<AskTurn> last = model.chatRequests().back().history;
  EXPECT_EQ(last,
            (std::vector<AskTurn>{
                {"and then 4", "reply 4"}, {"and then 5", "reply 5"}, {"and then 6", "reply 6"}}));
  // The first turn was kept cut to 300 characters.
  EXPECT_EQ(model.chatRequests()[1].history.at(0).question, std::string(300, 'q'));
}

TEST_F(AssistantTest, ClaimsOfActionsOrPrivateDetailsAreWithheldAndForgetTheConversation) {
  for (const std::string claim : {"I've saved that for you.", "I\u2019ve deleted it",
                                  "Your password is hunter2.", "I just checked your calendar."}) {
    SCOPED_TRACE(claim);
    // Each round uses up its three replies, so none spills over into the next claim.
    script({"First answer.", claim, "Fresh."});
    converse("tell me a joke");
    EXPECT_EQ(converse("and another one"), kNotReliable);
    converse("and then");
    // The joke is gone as well as the withheld claim: the whole conversation is dropped, not just
    // the last turn.
    EXPECT_TRUE(model.chatRequests().back().history.empty());
  }
}

TEST_F(AssistantTest, AModelTurnEndsTheEntriesConversation) {
  engine->clarifyUntil = clock.now().adding(600);
  model.setAvailable(false);
  converse("how does this work", Topic::capabilities);
  EXPECT_TRUE(engine->clarifyUntil) << "without a model nothing changes";
  model.setAvailable(true);
  // Even a model call that fails ends the clarifying window; being asked is enough.
  script({std::nullopt});
  converse("how does this work", Topic::capabilities);
  EXPECT_FALSE(engine->clarifyUntil);
}

}  // namespace
}  // namespace pavisk
