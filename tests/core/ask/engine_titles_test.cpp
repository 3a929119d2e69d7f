/*
 * Checks how a conversation gets its name and summary. Static text functions pick the question's
 * first line, cut a fallback title from it, and clean or refuse what the model proposes; chatName
 * then combines them, asking the answerer when it can and falling back on the first question
 * otherwise. The scripted answerer queues replies or failures and records the requests it
 * receives.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "fakes/scripted_answerer.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;

TEST(ConversationTitleTest, QuestionLineIsTheFirstLineWithText) {
  struct Case {
    std::string text;
    std::string line;
  };
  // The Unicode line and paragraph separators end a line just as a newline does, and lines holding
  // only white space are passed over.
  const std::vector<Case> cases = {
      {"\n\n   \nHello there", "Hello there"},
      {"  first  \nsecond", "first"},
      {"\r\n\u2028\t\u2029one\r\ntwo", "one"},
      {"", ""},
      {" \t \n ", ""},
      // The cut comes before the trim: leading spaces count towards 240.
      {std::string(10, ' ') + std::string(300, 'a'), std::string(230, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(Engine::questionLine(c.text), c.line);
  }
}

TEST(ConversationTitleTest, FallbackTitleTakesSixWordsOfTheFirstLine) {
  struct Case {
    std::string text;
    std::string title;
  };
  // Punctuation is trimmed at the outer ends only, so the closing quote inside the last case
  // stays. A single long word is cut to 48 characters, and a first letter whose capital is two
  // letters grows the title by one.
  const std::vector<Case> cases = {
      {"what's on my calendar tomorrow afternoon please?",
       "What's on my calendar tomorrow afternoon"},
      {"  ...?!  ", "New chat"},
      {"", "New chat"},
      {"\n\nhi!\nsecond line", "Hi"},
      {std::string(60, 'x'), "X" + std::string(47, 'x')},
      {"ßtraße ist lang", "SStraße ist lang"},
      {"«quoted» words", "Quoted» words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Engine::fallbackTitle(c.text), c.title);
  }
}

TEST(ConversationTitleTest, ModelTitlesAreCleanedOrRefused) {
  struct Case {
    std::string raw;
    std::optional<std::string> title;
  };
  // A leading label goes in any case, and so do surrounding quotes, bold marks and a final full
  // stop. Capitals throughout are softened to title case, but "plan B" and a title without letters
  // are left as they are. Limits are seven words and 60 characters, and spaces between words are
  // kept.
  const std::vector<Case> cases = {
      {"Title: \u201CWEEKEND PLANS\u201D", "Weekend Plans"},
      {"**Grocery list**.", "Grocery list"},
      {"one two three four five six seven eight nine", "one two three four five six seven"},
      {"Trip  to   Rome", "Trip  to   Rome"},
      {"First line\nSecond line", "First line"},
      {"\"\"", std::nullopt},
      {"", std::nullopt},
      {"Made by Apple for you", std::nullopt},
      {"TITLE:plan B", "plan B"},
      {std::string(70, 'a'), std::string(60, 'a')},
      {"2024 — 42", "2024 — 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(Engine::cleanTitle(c.raw), c.title);
  }
}

TEST(ConversationTitleTest, SummariesAreOnePlainLineOfAtMost180Characters) {
  const std::string exact(180, 'a');
  EXPECT_EQ(Engine::cleanSummary(exact), exact);

  std::string words;
  while (words.size() < 200)
    words += "word ";
  words.resize(200);
  const std::optional<std::string> cut = Engine::cleanSummary(words);
  ASSERT_TRUE(cut);
  // 177 characters end inside a word: it is dropped with its space.
  std::string expected = words.substr(0, 177);
  // The first 177 characters are 35 words with their spaces (175) plus "wo". Cutting at the last
  // space leaves 174, and the ellipsis makes 175, within the limit.
  expected = expected.substr(0, expected.find_last_of(' ')) + "\u2026";
  EXPECT_EQ(*cut, expected);

  // Unlike titles, summaries have inner runs of spaces and newlines collapsed to one space.
  EXPECT_EQ(Engine::cleanSummary("  \u201CPlans\n\n for   the week\u201D "), "Plans for the week");
  EXPECT_EQ(Engine::cleanSummary(" \n \"\" "), std::nullopt);
}

class ChatNameTest : public EngineTest {
 protected:
  ChatNameTest() { engine->setAnswerer(&naming); }
  testing::ScriptedAnswerer naming;
  // The first question has eight words, so the fallback title of six stops before "lake".
  const std::vector<AskTurn> turns = {{"plan my weekend trip to the lake please", "Sure."},
                                      {"and the packing list", "Here it is."}};
};

TEST_F(ChatNameTest, TheModelsNameIsCleanedAndFallsBackOnTheFirstQuestion) {
  naming.queueName(ChatName{"Title: LAKE TRIP", std::string("  A weekend   at the lake. ")});
  EXPECT_EQ(engine->chatName(turns),
            (ChatName{"Lake Trip", std::string("A weekend at the lake.")}));

  // A title naming the model's maker falls back; an empty summary is none.
  naming.queueName(ChatName{"Built by Apple", std::string(" \"\" ")});
  EXPECT_EQ(engine->chatName(turns), (ChatName{"Plan my weekend trip to the", std::nullopt}));

  naming.queueNameFailure();
  EXPECT_EQ(engine->chatName(turns), (ChatName{"Plan my weekend trip to the", std::nullopt}));
  // All three calls reached the model with the full turns, the refused title and the failure
  // included, so falling back happens after asking and without a second try.
  EXPECT_EQ(naming.nameRequests(), std::vector<std::vector<AskTurn>>(3, turns));
}

TEST_F(ChatNameTest, TheModelIsNotAskedWhenUnavailableOrWithoutTurns) {
  // The answerer is still available here: it is the lack of turns that keeps it from being asked.
  EXPECT_EQ(engine->chatName({}), (ChatName{"New chat", std::nullopt}));
  naming.setAvailable(false);
  EXPECT_EQ(engine->chatName(turns), (ChatName{"Plan my weekend trip to the", std::nullopt}));
  // A null answerer is allowed and gives the same result as an unavailable one.
  engine->setAnswerer(nullptr);
  EXPECT_EQ(engine->chatName(turns), (ChatName{"Plan my weekend trip to the", std::nullopt}));
  EXPECT_TRUE(naming.nameRequests().empty());
}

}  // namespace
}  // namespace pavisk
