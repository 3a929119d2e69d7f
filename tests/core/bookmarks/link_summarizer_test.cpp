#include "core/bookmarks/link_summarizer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/text.hpp"
#include "fakes/scripted_language_model.hpp"
#include "platform/model/unavailable_language_model.hpp"

namespace pavisk {
namespace {

using testing::ScriptedAnswer;
using testing::ScriptedLanguageModel;

ScriptedAnswer summaryAnswer(std::string_view summary, std::vector<std::string> tags) {
  Json record = Json::object();
  record["summary"] = summary;
  record["tags"] = tags;
  return ScriptedAnswer::jsonValue(record);
}

using Tags = std::vector<std::string>;

TEST(LinkSummarizerTest, InstructionsAndRecord) {
  EXPECT_EQ(
      FoundationLinkSummarizer::instructions(),
      R"txt(You write a one-line summary and topic tags for a link someone saved to read later.
Use only what the title and description say. Never invent details.)txt");
  EXPECT_EQ(
      ModelLinkSummary::schema(),
      (RecordSchema{
          "ModelLinkSummary",
          std::nullopt,
          {SchemaProperty::text(
               "summary",
               "One plain sentence of at most 18 words saying what the page is about, in your own "
               "words, using only facts from the title and description. Name what it is (a recipe, "
               "a library, a book, an article) when that's clear. No marketing words, no 'This "
               "page', no URL."),
           SchemaProperty::listOf(
               "tags",
               "One to three broad topics someone would file this under, as lowercase single "
               "words: for example ai, programming, design, cooking, travel, finance, health, "
               "books, music. Not words copied from the title.",
               SchemaProperty::text("", std::nullopt), 3)}}));
  EXPECT_EQ(FoundationLinkSummarizer::genericTags().size(), 31u);
}

TEST(LinkSummarizerTest, Prompt) {
  const auto prompt = [](std::optional<std::string> title, std::optional<std::string> site,
                         std::optional<std::string> description) {
    return FoundationLinkSummarizer::prompt(title, site, description);
  };
  EXPECT_EQ(prompt(" Lemon cake \n", std::nullopt, std::nullopt), "Title: Lemon cake");
  EXPECT_EQ(prompt("Lemon cake", " Bakes ", "  "), "Title: Lemon cake\nSite:  Bakes ");
  EXPECT_EQ(prompt(std::nullopt, "", "A cake."), "Title: \nSite: \nDescription: A cake.");
  EXPECT_EQ(prompt(std::string(250, 't'), std::nullopt, std::string(700, 'd')),
            "Title: " + std::string(200, 't') + "\nDescription: " + std::string(600, 'd'));
  EXPECT_EQ(prompt(" ", "example.com", "\n"), std::nullopt);
  EXPECT_EQ(prompt(std::nullopt, "example.com", std::nullopt), std::nullopt);
}

TEST(LinkSummarizerTest, SummarizeAsksAtTemperaturePointTwoAndMapsTagsOntoKnownOnes) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  const FoundationLinkSummarizer summarizer(model);
  model->script("ModelLinkSummary",
                summaryAnswer("A recipe for lemon cake. It takes an hour.", {"recipe", "Baking"}));
  EXPECT_EQ(
      summarizer.summarize("Lemon cake", "bakes.example", "Zesty and quick.", {"recipes", "box"}),
      (LinkSummary{"A recipe for lemon cake.", {"recipes", "baking"}}));
  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].instructions, FoundationLinkSummarizer::instructions());
  EXPECT_TRUE(sessions[0].tools.empty());
  const auto request = model->requests()[0];
  EXPECT_EQ(request.prompt,
            "Title: Lemon cake\nSite: bakes.example\nDescription: Zesty and quick.");
  EXPECT_EQ(request.schema, ModelLinkSummary::schema());
  EXPECT_EQ(request.options, GenerationOptions::withTemperature(0.2));
  EXPECT_EQ(request.options.sampling, GenerationOptions::Sampling::automatic);
  EXPECT_FALSE(request.options.maximumResponseTokens);
}

TEST(LinkSummarizerTest, FromTheTitleAloneTagsAreDropped) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  const FoundationLinkSummarizer summarizer(model);
  model->script("ModelLinkSummary", summaryAnswer("A recipe for lemon cake.", {"cooking"}));
  EXPECT_EQ(summarizer.summarize("Lemon cake", std::nullopt, std::nullopt, {}),
            (LinkSummary{"A recipe for lemon cake.", {}}));
  model->script("ModelLinkSummary", summaryAnswer("Lemon cake", {"cooking"}));
  EXPECT_EQ(summarizer.summarize("Lemon cake", std::nullopt, std::nullopt, {}), std::nullopt);
  // With a description, a dropped summary still brings its tags.
  model->script("ModelLinkSummary", summaryAnswer("Lemon cake", {"cooking"}));
  EXPECT_EQ(summarizer.summarize("Lemon cake", std::nullopt, "Zesty.", {}),
            (LinkSummary{std::nullopt, {"cooking"}}));
}

TEST(LinkSummarizerTest, NoRequestWithoutTheModelOrWithoutWordsAndNothingOnFailure) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  const FoundationLinkSummarizer summarizer(model);
  EXPECT_EQ(summarizer.summarize(" ", "example.com", std::nullopt, {}), std::nullopt);
  EXPECT_TRUE(model->requests().empty());

  for (auto answer : {ScriptedAnswer::json(R"({"summary": "A recipe for lemon cake."})"),
                      ScriptedAnswer::json(R"({"summary": "A recipe for lemon cake.",
                                               "tags": ["a1", "b1", "c1", "d1"]})"),
                      ScriptedAnswer::json(R"({"summary": 5, "tags": []})"),
                      ScriptedAnswer::json("A recipe for lemon cake."), ScriptedAnswer::failure(),
                      ScriptedAnswer::thrown()}) {
    model->script("ModelLinkSummary", answer);
    EXPECT_EQ(summarizer.summarize("Lemon cake", std::nullopt, "Zesty.", {}), std::nullopt);
  }

  model->setAvailability(ModelAvailability::unavailable("off"));
  const auto before = model->requests().size();
  EXPECT_EQ(summarizer.summarize("Lemon cake", std::nullopt, "Zesty.", {}), std::nullopt);
  EXPECT_EQ(model->requests().size(), before);
  EXPECT_EQ(FoundationLinkSummarizer(std::make_shared<UnavailableLanguageModel>())
                .summarize("Lemon cake", std::nullopt, "Zesty.", {}),
            std::nullopt);
}

TEST(LinkSummarizerTest, CleanKeepsOneTidySentence) {
  const std::string sentence170 = "A " + std::string(167, 'x') + ".";
  ASSERT_EQ(sentence170.size(), 170u);
  struct Case {
    std::string summary;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"A recipe for lemon cake. It takes an hour.", "A recipe for lemon cake."},
      {" \u201C'A recipe for lemon cake!'\u201D\n", "A recipe for lemon cake!"},
      {"A recipe for\nlemon\tcake", "A recipe for lemon cake"},
      {sentence170, "A " + std::string(155, 'x') + "\u2026"},
      {"A " + std::string(154, 'x') + "   " + std::string(20, 'y'),
       "A " + std::string(154, 'x') + "\u2026"},
      {"This page explains budgets.", std::nullopt},
      {"I think it is a recipe.", std::nullopt},
      {"Lemon cake", std::nullopt},
      {"A guide to baking...", std::nullopt},
      {"A guide to baking\u2026", std::nullopt},
      {"LEMON CAKE RECIPE BOOK.", std::nullopt},  // the title again
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto cleaned = FoundationLinkSummarizer::clean(c.summary, {}, "Lemon cake recipe book");
    EXPECT_EQ(cleaned ? cleaned->summary : std::nullopt, c.expected) << c.summary;
  }
  EXPECT_EQ(text::graphemeCount(*FoundationLinkSummarizer::clean(sentence170, {}, "t")->summary),
            158u);
}

TEST(LinkSummarizerTest, CleanAcceptsUpToThreeSingleWordTopics) {
  const auto tags = [](const Tags& given) {
    const auto cleaned = FoundationLinkSummarizer::clean("A recipe for lemon cake.", given, "t");
    return cleaned ? cleaned->tags : Tags{"(none)"};
  };
  EXPECT_EQ(tags({"#AI", "ai", "Cooking"}), (Tags{"ai", "cooking"}));
  EXPECT_EQ(tags({"x", "video", "tools", "machine learning", std::string(21, 'w'), "e-bikes."}),
            (Tags{"e-bikes"}));
  EXPECT_EQ(tags({"one", "two", "three", "four", "five"}), (Tags{"one", "two", "three"}));
  EXPECT_EQ(tags({"ai\n", "caf\u00E9", "\u6599\u7406", "c++"}),
            (Tags{"caf\u00E9", "\u6599\u7406"}));
  // A dropped summary with accepted tags still gives them.
  EXPECT_EQ(FoundationLinkSummarizer::clean("This page is about cake.", {"baking"}, "t"),
            (LinkSummary{std::nullopt, {"baking"}}));
  EXPECT_EQ(FoundationLinkSummarizer::clean("This page is about cake.", {"page"}, "t"),
            std::nullopt);
}

TEST(LinkSummarizerTest, MatchKnownPrefersTheUsersTags) {
  EXPECT_EQ(FoundationLinkSummarizer::matchKnown({"recipe", "boxes"}, {"recipes", "box"}),
            (Tags{"recipes", "box"}));
  EXPECT_EQ(FoundationLinkSummarizer::matchKnown({"recipe", "recipes"}, {"recipes"}),
            (Tags{"recipes"}));
  EXPECT_EQ(FoundationLinkSummarizer::matchKnown({"travel", "travel"}, {}), (Tags{"travel"}));
  EXPECT_EQ(FoundationLinkSummarizer::matchKnown({"dishes", "bus"}, {"dish", "buses", "Bus"}),
            (Tags{"dish", "buses"}));
}

}  // namespace
}  // namespace pavisk
