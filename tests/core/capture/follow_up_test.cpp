/*
 * Checks how a new message is folded into a stored entry, first through a scripted language model
 * and then directly on the text rules that judge its answer. The model tests build a reply, run
 * merge, and read back the sessions and requests the fake recorded, so both the question asked and
 * the result are pinned. The rule tests call accept with a proposed title and detail and expect
 * either a cleaned entry or nullopt. The helpers behind those rules (tokens, numbers, stems) and
 * the plain append are tested last. Most cases share one bike entry and one message, whose only
 * number is 50.
 */
#include "core/capture/follow_up.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/scripted_language_model.hpp"
#include "platform/model/unavailable_language_model.hpp"

namespace pavisk {
namespace {

using testing::ScriptedAnswer;
using testing::ScriptedLanguageModel;

// Full copy of the expected instructions, compared character for character, so a wording change in
// the product has to be repeated here. The txt delimiter lets the text hold quotes and parentheses
// unescaped.
const std::string kInstructions =
    R"txt(You keep one entry in a person's notes up to date. You get its title, its details and a new message to add.
Write the entry's updated title and details.
- Keep the title unless the new message clearly changes what the entry is about.
- Keep every fact from the old details and from the new message: amounts, names, numbers, dates. Never invent anything.
- One short line per fact, each starting with "- ", old facts first and the new ones after. Keep the person's own words and language.

Examples:
Title: Bike repair
Details: - Chain tightening
- Chain cleaning
New message: Paid Rs 50 for labor charge.
→ title "Bike repair", detail "- Chain tightening
- Chain cleaning
- Paid Rs 50 for labor charge"

Title: Dinner plan
Details: - Friday, 7pm
New message: it's actually Bren's birthday party
→ title "Bren's birthday dinner", detail "- Friday, 7pm
- It's Bren's birthday party")txt";

const FollowUpCandidate kBike{"item-1", ItemKind::task, "Bike repair",
                              "- Chain tightening\n- Chain cleaning"};
const char* kBikeMessage = "Paid Rs 50 for labor charge.";

// Builds a well-formed reply with both fields present; malformed replies are written as raw JSON
// in the failure test instead.
ScriptedAnswer mergeAnswer(std::string_view title, std::string_view detail) {
  Json record = Json::object();
  record["title"] = title;
  record["detail"] = detail;
  return ScriptedAnswer::jsonValue(record);
}

TEST(FollowUpTest, InstructionsAndRecord) {
  EXPECT_EQ(ModelMerge::instructions(), kInstructions);
  EXPECT_EQ(ModelMerge::schema(),
            (RecordSchema{"ModelMerge",
                          std::nullopt,
                          {SchemaProperty::text("title",
                                                "The entry's title: unchanged unless the new "
                                                "message clearly changes what the entry is about. "
                                                "2 to 4 words."),
                           SchemaProperty::text(
                               "detail",
                               "The entry's details after adding the new message: one short line "
                               "per fact, each starting with '- ', old facts first, the new ones "
                               "after. Every fact, amount, name and number kept. Never invent "
                               "anything.")}}));
}

// Empty details and absent details give different prompts: an empty string keeps the "Details: "
// label with its trailing space, while nullopt replaces the whole line with "No details yet."
TEST(FollowUpTest, PromptNamesTheDetailsOrTheirAbsence) {
  EXPECT_EQ(FoundationModelFollowUp::prompt("Paid Rs 50.", kBike),
            "Title: Bike repair\nDetails: - Chain tightening\n- Chain cleaning\n"
            "New message: Paid Rs 50.");
  EXPECT_EQ(
      FoundationModelFollowUp::prompt("it's a party", {"note:3", ItemKind::note, "Dinner", ""}),
      "Title: Dinner\nDetails: \nNew message: it's a party");
  EXPECT_EQ(FoundationModelFollowUp::prompt("it's a party",
                                            {"note:3", ItemKind::note, "Dinner", std::nullopt}),
            "Title: Dinner\nNo details yet.\nNew message: it's a party");
}

TEST(FollowUpTest, MergeAsksGreedilyAndAcceptsAGroundedAnswer) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  model->script("ModelMerge",
                mergeAnswer("Bike repair",
                            "- Chain tightening\n- Chain cleaning\n- Paid Rs 50 for labor charge"));
  const FoundationModelFollowUp merger(model);
  EXPECT_EQ(merger.merge(kBikeMessage, kBike, Date()),
            (MergedEntry{"Bike repair",
                         "- Chain tightening\n- Chain cleaning\n- Paid Rs 50 for labor charge"}));
  // A usable answer must cost exactly one session and one request, with no tools offered. The
  // recorded request is compared with prompt(), schema() and greedy options, which ties merge to
  // the pieces tested above.
  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].instructions, kInstructions);
  EXPECT_TRUE(sessions[0].tools.empty());
  const auto requests = model->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].prompt, FoundationModelFollowUp::prompt(kBikeMessage, kBike));
  EXPECT_EQ(requests[0].schema, ModelMerge::schema());
  EXPECT_EQ(requests[0].options, GenerationOptions::greedy());
}

TEST(FollowUpTest, EveryFailureAndTheModelOffGiveAbsent) {
  auto model = std::make_shared<ScriptedLanguageModel>();
  const FoundationModelFollowUp merger(model);
  // In order: a missing detail, a detail of the wrong type, text that isn't JSON, a reported
  // failure and a thrown one. The last shows that merge must turn an exception into nullopt and
  // not let it reach the caller.
  for (auto answer : {ScriptedAnswer::json(R"({"title": "Bike repair"})"),
                      ScriptedAnswer::json(R"({"title": "Bike repair", "detail": ["- a"]})"),
                      ScriptedAnswer::json("- Chain tightening"), ScriptedAnswer::failure(),
                      ScriptedAnswer::thrown()}) {
    model->script("ModelMerge", answer);
    EXPECT_EQ(merger.merge(kBikeMessage, kBike, Date()), std::nullopt);
  }

  model->setAvailability(ModelAvailability::unavailable("off"));
  // The loop above has already left requests in the fake, so the count is compared with a
  // snapshot, not with zero. An unavailable model must not be asked at all.
  const auto before = model->requests().size();
  EXPECT_EQ(merger.merge(kBikeMessage, kBike, Date()), std::nullopt);
  EXPECT_EQ(model->requests().size(), before);
  EXPECT_EQ(FoundationModelFollowUp(std::make_shared<UnavailableLanguageModel>())
                .merge(kBikeMessage, kBike, Date()),
            std::nullopt);
}

// One row of the accept table: nullopt in expected means the whole answer is refused, and name
// labels the row when it fails.
struct AcceptCase {
  const char* name;
  std::string title;
  std::string detail;
  std::optional<MergedEntry> expected;
};

TEST(FollowUpMergeTest, AcceptsOnlyAnswersGroundedInTheEntryAndTheMessage) {
  const std::string kept = "- Chain tightening\n- Chain cleaning\n- Paid Rs 50 for labor charge";
  // Detail and title are treated differently. A detail that loses a source number or fact refuses
  // the answer: 500 doesn't stand in for 50, and "Rs 50" alone loses the words about labor. An
  // added "12 May" is tolerated. Placeholder lines are removed, and the answer fails if nothing
  // else remains. A poor title only falls back to the old one, as with the nine-word title, which
  // at 46 characters is refused for its word count. "A to Z 2" yields no stems to compare, so it
  // stands.
  const std::vector<AcceptCase> cases = {
      {"all kept", "Bike repair", kept, MergedEntry{"Bike repair", kept}},
      {"number changed", "Bike repair",
       "- Chain tightening\n- Chain cleaning\n- Paid Rs 500 for labor charge", std::nullopt},
      {"number kept and one added", "Bike repair", kept + " on 12 May",
       MergedEntry{"Bike repair", kept + " on 12 May"}},
      {"an old fact dropped", "Bike repair", "- Chain cleaning\n- Paid Rs 50 for labor charge",
       std::nullopt},
      {"the message dropped", "Bike repair", "- Chain tightening\n- Chain cleaning\n- Rs 50",
       std::nullopt},
      {"only placeholders", "Bike repair", "- None\n(n/a)\nNothing.\nNo details yet.",
       std::nullopt},
      {"a placeholder line among real ones", "Bike repair",
       "- Chain tightening\n- None\n- Chain cleaning\r\n- Paid Rs 50 for labor charge",
       MergedEntry{"Bike repair", kept}},
      {"line separators and padding", "Bike repair",
       "\n\n- Chain tightening\u2028- Chain cleaning\u2029- Paid Rs 50 for labor charge\n \n",
       MergedEntry{"Bike repair", kept}},
      {"quoted lower-case title", "\"bike repair.\"", kept, MergedEntry{"Bike repair", kept}},
      {"empty title", " \u201C\u201D ", kept, MergedEntry{"Bike repair", kept}},
      {"nine-word title", "Bike repair with chain work and the labor paid", kept,
       MergedEntry{"Bike repair", kept}},
      {"unrelated title", "Garden shed", kept, MergedEntry{"Bike repair", kept}},
      {"line break inside the title", "Bike\nrepair", kept, MergedEntry{"Bike repair", kept}},
      {"title without stems", "A to Z 2", kept, MergedEntry{"A to Z 2", kept}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FollowUpMerge::accept(c.title, c.detail, kBike, kBikeMessage), c.expected) << c.name;

  // "Bike " is 5 characters, so 56 more make 61, one over the title limit; cutting to 60 gets the
  // title accepted. The shared word "Bike" is enough to relate it to the entry despite the filler.
  const std::string sixtyOne = "Bike " + std::string(56, 'r');
  EXPECT_EQ(FollowUpMerge::accept(sixtyOne, kept, kBike, kBikeMessage)->title, "Bike repair");
  EXPECT_EQ(FollowUpMerge::accept(sixtyOne.substr(0, 60), kept, kBike, kBikeMessage)->title,
            sixtyOne.substr(0, 60));
}

TEST(FollowUpMergeTest, ARenamedDinnerAndANumberInTheTitle) {
  const FollowUpCandidate dinner{"event-9", ItemKind::event, "Dinner plan", "- Friday, 7pm"};
  const std::string message = "it's actually Bren's birthday party";
  EXPECT_EQ(FollowUpMerge::accept("Bren's birthday dinner",
                                  "- Friday, 7pm\n- It's Bren's birthday party", dinner, message),
            (MergedEntry{"Bren's birthday dinner", "- Friday, 7pm\n- It's Bren's birthday party"}));

  // The only number, 204, sits in the old title. An answer without it is refused, yet having it in
  // the new title is enough, so the detail needn't repeat it.
  const FollowUpCandidate room{"note:4", ItemKind::note, "Room 204", std::nullopt};
  EXPECT_EQ(FollowUpMerge::accept("Room", "- Key at the desk", room, "key at the desk"),
            std::nullopt);
  EXPECT_EQ(FollowUpMerge::accept("Room 204", "- Key at the desk", room, "key at the desk"),
            (MergedEntry{"Room 204", "- Key at the desk"}));
}

TEST(FollowUpMergeTest, TheLengthBoundIsOneHundredSixtyBeyondTheSources) {
  const FollowUpCandidate entry{"x", ItemKind::note, "Trip", "- a"};  // 3 characters
  const std::string message = "bb";                                   // 2 characters
  // The limit is 160 + 3 + 2 = 165. The opening "- a\n- bb " takes 9 characters and keeps both
  // sources, leaving 156 for filler, so one more "c" fails on length alone.
  const std::string longest = "- a\n- bb " + std::string(160 + 5 - 9, 'c');
  ASSERT_EQ(longest.size(), 165u);
  EXPECT_TRUE(FollowUpMerge::accept("Trip", longest, entry, message));
  EXPECT_FALSE(FollowUpMerge::accept("Trip", longest + "c", entry, message));
}

TEST(FollowUpMergeTest, WordsNumbersAndStems) {
  EXPECT_EQ(FollowUpMerge::tokens("Paid Rs 50, labor-charge"),
            (std::vector<std::string>{"paid", "rs", "50", "labor", "charge"}));
  // Only tokens made entirely of digits count, so "7pm" is left out, while digits of other scripts
  // are included.
  EXPECT_EQ(FollowUpMerge::numbers("Room 204 at 7pm in 2024, \u0665\u0660"),
            (std::set<std::string>{"204", "2024", "\u0665\u0660"}));
  // Stems are the first four characters of longer words: "labor" gives "labo". "Rs" and "for" are
  // too short, and 2024 is left to numbers(). The accented word shows that the cut counts
  // characters, not UTF-8 bytes.
  EXPECT_EQ(FollowUpMerge::stems("Paid Rs 50 for labor charge 2024 caf\u00E9s"),
            (std::set<std::string>{"paid", "labo", "char", "caf\u00E9"}));
}

TEST(FollowUpMergeTest, AppendedAddsOneLineBulletedLikeTheRest) {
  struct Case {
    std::optional<std::string> old;
    const char* expected;
  };
  // The new text is trimmed, and blank old details count as none. It gets "- " when the old lines
  // are all bulleted, even with other marks or indentation, but stays plain after "a\n- b", where
  // one line has no bullet. The old lines keep their own marks; only the trailing newline goes.
  const std::vector<Case> cases = {
      {std::nullopt, "c"},           {"  \n", "c"},
      {"- a\n- b", "- a\n- b\n- c"}, {"\u2022 a\n  * b\n", "\u2022 a\n  * b\n- c"},
      {"a\n- b", "a\n- b\nc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FollowUpMerge::appended("  c \n", c.old), c.expected) << c.old.value_or("(none)");
}

}  // namespace
}  // namespace pavisk
