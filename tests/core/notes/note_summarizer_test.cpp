/*
 * Pins down how a saved note becomes a one-line preview: the fixed instructions and record schema,
 * the prompt built from title and text, the request sent to the model, and the cleaning of its
 * answer. ScriptedLanguageModel plays back prepared answers and records sessions and requests, so
 * the tests can check what was sent and also that nothing was sent. A note that gets no preview
 * yields std::nullopt, not an exception.
 */
#include "core/notes/note_summarizer.hpp"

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

// Wraps the text in an object under the one key the schema names, so a test about length or
// cleaning need not spell out JSON.
ScriptedAnswer summaryAnswer(std::string_view summary) {
  Json record = Json::object();
  record["summary"] = summary;
  return ScriptedAnswer::jsonValue(record);
}

// Repeats a 52-character sentence and cuts it to length. The trim can take off one more: 400 is 7
// x 52 + 36, and the 36th character is a space, so note(400) has 399. Lengths 179, 180 and 200 end
// inside a word and stay exact, which the test at the limit of 180 relies on.
std::string note(std::size_t length) {
  std::string out;
  while (out.size() < length)
    out += "Dentist on Friday at 3pm, bring the insurance card. ";
  return text::trimWhitespaceAndNewlines(out.substr(0, length));
}

TEST(NoteSummarizerTest, InstructionsAndRecord) {
  EXPECT_EQ(
      NoteSummarizer::instructions(),
      R"txt(You write the preview line for a personal note someone saved. The note may use Markdown.
Use only what the note says. Never invent details. Write in the note's language.)txt");
  EXPECT_EQ(ModelNoteSummary::schema(),
            (RecordSchema{"ModelNoteSummary",
                          std::nullopt,
                          {SchemaProperty::text(
                              "summary",
                              "One or two short plain sentences, at most 30 words in all, giving "
                              "the main point of the note and any key dates, names, amounts or "
                              "to-dos it mentions. Plain text: no Markdown, no bullet points, no "
                              "quotes, no 'This note'.")}}));
}

TEST(NoteSummarizerTest, Prompt) {
  const std::string text = note(200);
  EXPECT_EQ(NoteSummarizer::prompt(std::nullopt, text), "Note:\n" + text);
  // An empty title counts as none, while blanks around a real title are passed on untrimmed.
  EXPECT_EQ(NoteSummarizer::prompt("", text), "Note:\n" + text);
  EXPECT_EQ(NoteSummarizer::prompt(" Dentist ", text), "Title:  Dentist \nNote:\n" + text);
  // The title is cut to 120 characters and the text, further down, to 2500, which keeps the prompt
  // of a very long note bounded.
  EXPECT_EQ(NoteSummarizer::prompt(std::string(200, 't'), text),
            "Title: " + std::string(120, 't') + "\nNote:\n" + text);
  const std::string long3000 = std::string(3000, 'n');
  EXPECT_EQ(NoteSummarizer::prompt(std::nullopt, long3000), "Note:\n" + std::string(2500, 'n'));
}

TEST(NoteSummarizerTest, SummarizesNotesOfAtLeast180CharactersAtTemperaturePointTwo) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  const NoteSummarizer summarizer(model);
  model->setResponder([](const auto&, const auto&) {
    return summaryAnswer("**Summary:** Dentist on *Friday* at 3pm");
  });
  // The raw string has 184 characters, 3 before and 2 after the 179. Getting nothing back shows
  // that the length is measured after trimming.
  EXPECT_EQ(summarizer.summarize(std::nullopt, "  \n" + note(179) + "\n "), std::nullopt);
  EXPECT_TRUE(model->requests().empty());
  EXPECT_EQ(summarizer.summarize("Dentist", "\n" + note(180)), "Dentist on Friday at 3pm");

  // Two calls but one session: the short note is turned down before a session is opened.
  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].instructions, NoteSummarizer::instructions());
  const auto request = model->requests()[0];
  EXPECT_EQ(request.prompt, "Title: Dentist\nNote:\n" + note(180));
  EXPECT_EQ(request.schema, ModelNoteSummary::schema());
  EXPECT_EQ(request.options, GenerationOptions::withTemperature(0.2));
}

TEST(NoteSummarizerTest, NothingWithoutTheModelOrOnFailure) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  const NoteSummarizer summarizer(model);
  // The first five answers cannot be read as the record or do not arrive. The last is well formed,
  // but its 10 characters are below the minimum of 12 that the cleaning test shows.
  for (auto answer : {ScriptedAnswer::json(R"({"text": "Dentist on Friday at 3pm"})"),
                      ScriptedAnswer::json(R"({"summary": ["Dentist on Friday at 3pm"]})"),
                      ScriptedAnswer::json("{"), ScriptedAnswer::failure(),
                      ScriptedAnswer::thrown(), summaryAnswer("Groceries.")}) {
    model->script("ModelNoteSummary", answer);
    EXPECT_EQ(summarizer.summarize(std::nullopt, note(400)), std::nullopt);
  }
  model->setAvailability(ModelAvailability::unavailable("off"));
  // The loop above may have left requests behind, so the count is compared with its value here and
  // not with zero.
  const auto before = model->requests().size();
  EXPECT_EQ(summarizer.summarize(std::nullopt, note(400)), std::nullopt);
  EXPECT_EQ(model->requests().size(), before);
  EXPECT_EQ(NoteSummarizer(std::make_shared<UnavailableLanguageModel>())
                .summarize(std::nullopt, note(400)),
            std::nullopt);
}

TEST(NoteSummarizerTest, CleanMakesOnePlainLine) {
  std::string words300;
  while (text::graphemeCount(words300) < 300)
    words300 += "word ";
  struct Case {
    std::string raw;
    std::optional<std::string> expected;
  };
  // Line breaks and runs of blanks become single spaces, and the label goes whatever its case. The
  // shortest line kept has 12 characters.
  const std::vector<Case> cases = {
      {"**Summary:** Dentist on *Friday* at 3pm", "Dentist on Friday at 3pm"},
      {"\u201CDentist on Friday at 3pm\u201D", "Dentist on Friday at 3pm"},
      {"> Dentist on\nFriday\n\n  at `3pm`", "Dentist on Friday at 3pm"},
      {"SUMMARY:\tDentist on Friday", "Dentist on Friday"},
      {"Groceries.", std::nullopt},
      {"Groceries..", std::nullopt},  // 11 characters
      {"Groceries...", "Groceries..."},
      {"##", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NoteSummarizer::clean(c.raw), c.expected) << c.raw;

  // words300 holds 60 words of 5 characters, counting the space. Character 219 is the last letter
  // of the 44th word, and the last space before it is number 215. Cutting there and trimming
  // leaves 214 characters, or 215 with the ellipsis, within the limit of 220.
  const auto cut = NoteSummarizer::clean(words300);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->ends_with("word\u2026"));
  EXPECT_LE(text::graphemeCount(*cut), 220u);
  EXPECT_EQ(*cut, text::trimSpacesAndTabs(words300.substr(0, 215)) + "\u2026");
  // Without a space in the first 219 characters the cut is at 219.
  EXPECT_EQ(NoteSummarizer::clean(std::string(300, 'z')), std::string(219, 'z') + "\u2026");
}

}  // namespace
}  // namespace pavisk
