#include "core/ask/question_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"

namespace pavisk {
namespace {

TEST(QuestionWordsTest, FollowUps) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"What's on today?", false},  // three words, no pronoun
      {"tasks?", true},
      {"", true},
      {"?", true},
      {"3", true},
      {"anything else", false},
      {"and tomorrow?", true},
      {"what about it", true},
      {"is it done", true},  // the pronoun comes before the word count
      {"work tasks", true},
      {"groceries", true},
      {"what's due", false},  // opens with a question word
      {"Okay, what else is there to do", true},
      {"show those again please", true},
      {"the ones from yesterday", true},
      {"only overdue", true},
      {"justice league tickets", false},
      {"andrew's birthday plans today", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Engine::isFollowUp(text), expected) << text;
}

TEST(QuestionWordsTest, HoldsEachWordOnce) {
  const auto& words = CommandParser::questionWords();
  EXPECT_EQ(words.size(), 33u);
  EXPECT_TRUE(words.contains("am"));
  EXPECT_TRUE(words.contains("when's"));
  EXPECT_FALSE(words.contains("why"));
}

}  // namespace
}  // namespace pavisk
