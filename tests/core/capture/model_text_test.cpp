// The clean-up of the classifier's text answer: the model's title and
// description enter the guess only after they are stripped and found in the
// message's own words.

#include <gtest/gtest.h>

#include <string>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_parser.hpp"
#include "support/text.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::kWednesday10;

using testing::newYork;
using testing::nyTime;

// Each test feeds a message and invented model answers through applyText and checks the title and
// detail that come out. The apply helper first runs the rule parser on the message, at a fixed
// Wednesday moment in New York, so a refused title shows up as the parser's own title. It also
// checks on each call that the rest of the guess is unchanged. The last test calls strip and words
// directly, without a message.
struct Applied {
  std::string title;
  std::optional<std::string> detail;
  bool operator==(const Applied&) const = default;
};

// Lets gtest print both values when a comparison fails; it finds this operator by the argument's
// type.
std::ostream& operator<<(std::ostream& os, const Applied& a) {
  return os << "title '" << a.title << "', detail " << (a.detail ? "'" + *a.detail + "'" : "none");
}

// applyText on the rules' guess for the message, optionally of another kind.
Applied apply(std::string_view message, std::string_view title, std::string_view detail,
              std::optional<ItemKind> kind = std::nullopt) {
  CaptureGuess guess = RuleParser::parse(message, kWednesday10, newYork());
  // The kind is forced after parsing, so the title and date phrase are still those of the parser's
  // own reading; applyText alone sees the new kind.
  if (kind)
    guess.kind = *kind;
  // Copied after the kind is forced, so that the override does not count as a change made by
  // applyText.
  const CaptureGuess before = guess;
  FoundationModelClassifier::applyText(title, detail, guess, message, kWednesday10, newYork());
  // Nothing but title and detail ever changes.
  CaptureGuess rest = guess;
  // Putting the two fields back lets one comparison cover the rest of the guess.
  rest.title = before.title;
  rest.detail = before.detail;
  EXPECT_EQ(rest, before);
  return {guess.title, guess.detail};
}

TEST(ApplyTextTest, TitleTests) {
  // Five characters of "Plan " and 85 letters make exactly 90, the longest title accepted; one
  // more letter brings back the parser's title.
  const std::string ninety = "Plan " + std::string(85, 'a');
  struct Case {
    const char* name;
    const char* message;
    std::string title;
    std::string expected;
  };
  // "do it" has no word of three letters, so there is nothing to look for in the message and the
  // title is accepted, whereas "Walk the dog" has such words, shares none and is refused.
  const std::vector<Case> cases = {
      {"90 characters sharing a word", "plan the garden party", ninety, ninety},
      {"91 characters", "plan the garden party", ninety + "a", "Plan the garden party"},
      {"no shared word", "buy milk", "Walk the dog", "Buy milk"},
      {"only short words", "buy milk", "do it", "Do it"},
      {"empty", "buy milk", "  \"\" ", "Buy milk"},
      {"dangling by", "call the landlord", "Call the landlord by", "Call the landlord"},
      {"dangling next", "call the landlord", "call the landlord next", "Call the landlord"},
      {"tag and date phrase", "draft the roadmap tomorrow #work",
       "Draft the roadmap Tomorrow #work", "Draft the roadmap"},
      {"quotes and punctuation", "buy milk", "\u201CBuy milk.\u201D", "Buy milk"},
      {"a day and a time apart", "7pm pilates thursday", "7pm Pilates Thursday", "Pilates"},
      {"a day and a time apart, elsewhere in the model's words",
       "thursday pick up the kids at 3:30", "Pick up the kids Thursday at 3:30",
       "Pick up the kids"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply(c.message, c.title, "").title, c.expected) << c.name;
}

TEST(ApplyTextTest, ALongTitleIsSplitAndItsTailBecomesTheDescription) {
  const char* message = "pick up the dry cleaning from the shop on main street";
  const char* title = "Pick up the dry cleaning from the shop on Main Street";
  // The kind is forced to task so that the split does not depend on the parser's choice. The tail
  // is expected with the message's "main street", not the model's "Main Street".
  EXPECT_EQ(apply(message, title, "", ItemKind::task),
            (Applied{"Pick up the dry cleaning", "From the shop on main street"}));
  // A description the tail already holds gives way to the tail; one that
  // holds the tail stays; any other follows it.
  EXPECT_EQ(apply(message, title, "the shop", ItemKind::task).detail,
            "From the shop on main street");
  EXPECT_EQ(apply(message + std::string(" for mom"), title, "From the shop on Main Street for mom",
                  ItemKind::task)
                .detail,
            "From the shop on main street for mom");
  // Notes and bookmarks keep a long title whole.
  EXPECT_EQ(apply(message, title, "", ItemKind::note), (Applied{title, std::nullopt}));
  // Five words are not long.
  EXPECT_EQ(
      apply("pick up cleaning from shop", "Pick up cleaning from shop", "", ItemKind::task).title,
      "Pick up cleaning from shop");
}

TEST(ApplyTextTest, DescriptionTests) {
  struct Case {
    const char* name;
    const char* message;
    const char* title;
    const char* detail;
    std::optional<std::string> expected;
  };
  // The share counts words of three characters or more. "the report dana extra notes" has 3 of 5
  // in the message, exactly 60%, and stays; "report dana with extra notes" has 2 of 5 and goes.
  // The message cannot replace it there, as it adds just "the" and "dana" to the title.
  const std::vector<Case> cases = {
      {"starts with the title", "buy groceries from tovamart tomorrow", "Buy groceries",
       "Buy groceries from Tovamart", "From tovamart"},
      {"only the title again", "buy milk", "Buy milk", "Buy milk.", std::nullopt},
      {"dangling word", "call the landlord about the lease renewal", "Call the landlord",
       "About the lease renewal next", "About the lease renewal"},
      {"date phrase taken out", "call the landlord about the lease tomorrow at 5pm",
       "Call the landlord", "About the lease, tomorrow at 5pm.", "About the lease"},
      {"a day and a time apart taken out", "7pm call the landlord about the lease thursday",
       "Call the landlord", "About the lease, 7pm Thursday.", "About the lease"},
      {"exactly 60% from the message", "email the report to dana", "Email report",
       "the report dana extra notes", "The report dana extra notes"},
      {"under 60% from the message", "email the report to dana", "Email report",
       "report dana with extra notes", std::nullopt},
      {"a note keeps its lower-case start", "idea: maps of old towns", "Maps idea",
       "old towns maps", "old towns maps"},
      {"a first word with digits stays", "call room 204 about noise", "Call room",
       "204b about noise", "204b about noise"},
      {"shorter than three characters", "buy milk", "Buy milk", "ok", std::nullopt},
  };
  for (const auto& c : cases) {
    // Left empty, the kind stays the parser's; the "idea" row is forced to a note because notes
    // keep a lower-case start.
    std::optional<ItemKind> kind;
    if (std::string_view(c.message).starts_with("idea"))
      kind = ItemKind::note;
    EXPECT_EQ(apply(c.message, c.title, c.detail, kind).detail, c.expected) << c.name;
  }
}

TEST(ApplyTextTest, DescriptionsUpToSixHundredCharacters) {
  std::string d601;
  // The repeated piece is 23 characters long, so the loop stops at exactly 598 after 26 rounds.
  // The cuts at 600 and 601 then fall inside "epsilon", after "ep" and "eps". A cut ending in a
  // space would be trimmed and no longer test the limit.
  while (text::graphemeCount(d601) < 598)
    d601 += "alpha beta gamma delta ";
  d601 = text::graphemePrefix(d601 + "epsilon", 601);
  const std::string d600 = text::graphemePrefix(d601, 600);
  // The message holds the whole text, so the descriptions pass the shared-word check and length
  // alone decides.
  const std::string message = "plan trip " + d601;
  ASSERT_EQ(text::graphemeCount(d600), 600u);

  EXPECT_EQ(apply(message, "Plan trip", d600).detail, text::uppercasingFirst(d600));
  // Refused, and the message body is too long to stand in for it.
  EXPECT_EQ(apply(message, "Plan trip", d601).detail, std::nullopt);
}

// Words of two letters do not count as new: "about the trip to spain" gives about, the, trip and
// spain, which is four, while "about the trip" gives three. The cruise description is refused
// first, with 2 of its 5 words in the message.
TEST(ApplyTextTest, TheMessageStandsInForAnUnusableDescription) {
  // Four new words beyond the title: the cleaned body, capitalised.
  EXPECT_EQ(apply("call mom about the trip to spain", "Call mom",
                  "About the cruise vacation "
                  "itinerary")
                .detail,
            "About the trip to spain");
  // Three are not enough.
  EXPECT_EQ(apply("call mom about the trip", "Call mom", "").detail, std::nullopt);
  // The date phrase and the space before punctuation go.
  EXPECT_EQ(apply("call mom tomorrow at 5pm , about the trip to spain", "Call mom", "").detail,
            "About the trip to spain");
  // Bookmarks never get one; a bookmark without a title keeps it empty.
  EXPECT_EQ(apply("https://example.com/a", "Read this article about gardening", ""),
            (Applied{"", std::nullopt}));
  // About, growing, tomatoes and balconies would be enough new words for another kind, so the
  // missing detail comes from the bookmark kind.
  EXPECT_EQ(apply("https://example.com/a read later about growing tomatoes on balconies",
                  "Read later", "", ItemKind::bookmark)
                .detail,
            std::nullopt);
}

TEST(ApplyTextTest, StripTakesOutTheDatePhraseTagsSpacesAndEdges) {
  CaptureGuess guess;
  // Capitalised here and lower-case in the text below, so the phrase must be matched without
  // regard to case.
  guess.whenPhrase = "Tomorrow";
  EXPECT_EQ(FoundationModelClassifier::strip(" \n\u201CCall  Mom tomorrow #family.\u201D ", guess),
            "Call Mom");
  // A "#1" goes like any tag, while the "&" inside a word stays and the gap closes to one space.
  EXPECT_EQ(FoundationModelClassifier::strip("Q&A #1 prep", guess), "Q&A prep");
  // Text made of nothing but edge characters ends up empty, not as a leftover mark.
  EXPECT_EQ(FoundationModelClassifier::strip("-- \u2013 '", guess), "");
  // "Ab" and "vu" are dropped as too short, the hyphen splits a word, and accented letters and
  // digits stay part of one.
  EXPECT_EQ(FoundationModelClassifier::words("Ab, ABC d\u00E9j\u00E0-vu 2024 x1y"),
            (std::set<std::string>{"abc", "d\u00E9j\u00E0", "2024", "x1y"}));
}

}  // namespace
}  // namespace pavisk
