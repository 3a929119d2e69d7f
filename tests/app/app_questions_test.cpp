// Questions through the app channel (the composer, the popover, the
// dashboard) reach the app engine's own answerer on the language model.

#include <gtest/gtest.h>

#include "core/ask/apple_answerer.hpp"
#include "fakes/scripted_language_model.hpp"
#include "support/app_fixture.hpp"

namespace pavisk::testing {
namespace {

TEST_F(AppFixture, AQuestionInTheComposerIsAnsweredByTheLanguageModel) {
  auto languageModel = std::make_shared<ScriptedLanguageModel>();
  AppModel& model = make([&](AppEnvironment& env) { env.model = languageModel; });
  model.quickAdd("todo file taxes yesterday");
  ASSERT_EQ(model.overdue->size(), 1u);
  languageModel->script(
      "ModelAnswer",
      ScriptedAnswer::json(R"({"reply": "One thing is overdue.", "items": [1],
                                                 "needsClarification": false})")
          .afterToolCall("getItems", R"({"kind":"todos","status":"overdue","tag":""})"));

  // A question that routes to no look-up is left to the answerer, which
  // looks the todo up with its tool.
  model.quickAdd("@quenbo is it?");

  const auto asked = languageModel->requests("ModelAnswer");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].prompt, "New message: is it?");
  EXPECT_EQ(languageModel->sessions().at(asked[0].session).instructions,
            AppleAnswerer::instructions(clock.now(), false, newYork()));
  ASSERT_TRUE(model.lastReply.get());
  EXPECT_NE(model.lastReply.get()->find("One thing is overdue."), std::string::npos)
      << *model.lastReply.get();
  EXPECT_NE(model.lastReply.get()->find("File taxes"), std::string::npos) << *model.lastReply.get();
}

}  // namespace
}  // namespace pavisk::testing
