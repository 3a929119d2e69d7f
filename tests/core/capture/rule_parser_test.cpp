/*
 * Pins how a typed line becomes a CaptureGuess, first step by step and then as a whole. Marks such
 * as a kind letter, tags, priority and a link are taken out of the text, the wording helps to
 * choose the kind, and a date phrase is cut from what becomes the title. The full parse runs
 * against a fixed moment in New York, so phrases such as "tmrw" do not depend on the day of the
 * run. Nearly all tests are tables whose failures name the text of the row, and link positions are
 * checked in UTF-16 units.
 */
#include "core/capture/rule_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/link_detector.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::kWednesday10;

using testing::newYork;
using testing::nyTime;

using Tags = std::vector<std::string>;

TEST(RuleParserExtract, TakesOutKindTagsPriorityAndLink) {
  struct Case {
    const char* text;
    std::optional<ItemKind> kind;
    Tags tags;
    Priority priority;
    const char* url;  // nullptr: none
    const char* body;
  };
  // A priority mark must be a word of its own: "rent!" keeps its sign. Two signs mean medium and
  // three high, four are no mark, and after a first mark a second one stays in the body.
  const Case cases[] = {
      // A prefix letter needs words after it; upper case works the same.
      {"r", std::nullopt, {}, Priority::none, nullptr, "r"},
      {"  r  ", std::nullopt, {}, Priority::none, nullptr, "r"},
      {"r call mom", ItemKind::reminder, {}, Priority::none, nullptr, "call mom"},
      {"R\tcall mom", ItemKind::reminder, {}, Priority::none, nullptr, "call mom"},
      {"k write report", ItemKind::task, {}, Priority::none, nullptr, "write report"},
      {"B x", ItemKind::bookmark, {}, Priority::none, nullptr, "x"},
      {"n x", std::nullopt, {}, Priority::none, nullptr, "n x"},
      {"rx call", std::nullopt, {}, Priority::none, nullptr, "rx call"},
      // Kind words with a colon.
      {"to-do: buy milk", ItemKind::todo, {}, Priority::none, nullptr, "buy milk"},
      {"Idea: solar roof", ItemKind::note, {}, Priority::none, nullptr, "solar roof"},
      {"EVENT : party", ItemKind::event, {}, Priority::none, nullptr, "party"},
      {"reminder:call", ItemKind::reminder, {}, Priority::none, nullptr, "call"},
      // A plural kind word is cut but forces nothing.
      {"todos: buy milk", std::nullopt, {}, Priority::none, nullptr, "buy milk"},
      // After a prefix letter no kind word is looked for.
      {"t reminder: x", ItemKind::todo, {}, Priority::none, nullptr, "reminder: x"},
      {"reminder call", std::nullopt, {}, Priority::none, nullptr, "reminder call"},
      // Tags: lower case, first appearance first, no repeats, removed.
      {"buy milk #Shop #home #shop",
       std::nullopt,
       {"shop", "home"},
       Priority::none,
       nullptr,
       "buy milk"},
      {"#Caf\u00e9_2-b plan", std::nullopt, {"caf\u00e9_2-b"}, Priority::none, nullptr, "plan"},
      {"a#b c&#x #", std::nullopt, {}, Priority::none, nullptr, "a#b c&#x #"},
      // Priority marks.
      {"pay rent !!", std::nullopt, {}, Priority::medium, nullptr, "pay rent"},
      {"pay rent !h", std::nullopt, {}, Priority::high, nullptr, "pay rent"},
      {"!HIGH pay rent", std::nullopt, {}, Priority::high, nullptr, "pay rent"},
      {"pay rent !medium", std::nullopt, {}, Priority::medium, nullptr, "pay rent"},
      {"pay !l rent", std::nullopt, {}, Priority::low, nullptr, "pay rent"},
      {"pay rent!", std::nullopt, {}, Priority::none, nullptr, "pay rent!"},
      {"!!! pay rent !", std::nullopt, {}, Priority::high, nullptr, "pay rent !"},
      {"!!!! pay", std::nullopt, {}, Priority::none, nullptr, "!!!! pay"},
      // Links: the first one is taken out; an e-mail address is no link.
      {"check https://example.com/a?b=1 now",
       std::nullopt,
       {},
       Priority::none,
       "https://example.com/a?b=1",
       "check now"},
      {"see www.example.org", std::nullopt, {}, Priority::none, "http://www.example.org", "see"},
      {"see example.com/page soon",
       std::nullopt,
       {},
       Priority::none,
       "https://example.com/page",
       "see soon"},
      {"mail bob@example.com", std::nullopt, {}, Priority::none, nullptr, "mail bob@example.com"},
      {"open notes.txt", std::nullopt, {}, Priority::none, nullptr, "open notes.txt"},
      {"b https://x.io #Read !!",
       ItemKind::bookmark,
       {"read"},
       Priority::medium,
       "https://x.io",
       ""},
      // White space collapses, line breaks included.
      {"  buy\n\n milk \t now ", std::nullopt, {}, Priority::none, nullptr, "buy milk now"},
      {"", std::nullopt, {}, Priority::none, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto e = RuleParser::extract(c.text);
    EXPECT_EQ(e.forcedKind, c.kind);
    EXPECT_EQ(e.tags, c.tags);
    EXPECT_EQ(e.priority, c.priority);
    // A missing URL is written as "(none)" on both sides, because a null pointer must not be
    // turned into a string.
    EXPECT_EQ(e.url ? e.url->absoluteString() : "(none)", c.url ? c.url : "(none)");
    EXPECT_EQ(e.body, c.body);
  }
}

// Unlike extract, this leaves tags and inner line breaks alone and trims only the ends. A lone "t"
// has no words after it, so it is text and not a prefix.
TEST(RuleParserUnprefixed, TakesOnlyTheKindPrefixOff) {
  const std::pair<std::string, std::string> cases[] = {
      {"t buy milk #Home", "buy milk #Home"},
      {"  note:  Packing\n- socks #trip ", "Packing\n- socks #trip"},
      {"Todo: call\nSam", "call\nSam"},
      {"buy milk", "buy milk"},
      {"tea time", "tea time"},
      {"t", "t"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(RuleParser::unprefixed(text), expected) << text;
}

TEST(RuleParserCleanTitle, TrimsDateWordsPhrasesAndPunctuation) {
  struct Case {
    const char* text;
    // The date phrase to cut out. Nothing, an empty phrase and one that is not in the text leave
    // the words alone.
    std::optional<std::string> removing;
    const char* title;
  };
  // In the first row the phrase goes, the space left behind is trimmed and the first letter is
  // raised. The phrase is matched without regard to case, and the gap it leaves in mid-sentence
  // closes to one space. Only one trailing word is cut, so "plan the next" keeps "the", and a
  // title that is nothing but such a word stays. Raising the first letter can lengthen the text,
  // as the sharp s becomes "SS".
  const Case cases[] = {
      {"call mom tmrw at 3", "tmrw at 3", "Call mom"},
      {"Lunch TMRW with ann", "tmrw", "Lunch with ann"},
      {"call mom at", std::nullopt, "Call mom"},
      {"pay bills due", std::nullopt, "Pay bills"},
      {"report next", std::nullopt, "Report"},
      {"plan the next", std::nullopt, "Plan the"},
      {"at", std::nullopt, "At"},
      {"remind me to call mom", std::nullopt, "Call mom"},
      {"Reminder: call mom", std::nullopt, "Call mom"},
      {"todo buy milk", std::nullopt, "Buy milk"},
      {"I need to  file taxes", std::nullopt, "File taxes"},
      // A trailing word goes before a leading phrase: "remind me to" with no
      // space after it stays.
      {"remind me to at", std::nullopt, "Remind me to"},
      {" - buy milk; \u2013", std::nullopt, "Buy milk"},
      {"...", std::nullopt, ""},
      {"\u00dfig", std::nullopt, "SSig"},
      {"\u00e9clair", std::nullopt, "\u00c9clair"},
      {"call mom", "", "Call mom"},
      {"call mom", "(x", "Call mom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RuleParser::cleanTitle(c.text, c.removing), c.title);
  }
}

TEST(RuleParserWording, StatementsAndActions) {
  struct Case {
    const char* text;
    bool statement;
    bool action;
  };
  // An opening action word outweighs a later "is" or "was", so "Buy milk, the store is open" is an
  // action and no statement. Only whole words count: "rebuy" is not "buy", and the "is" inside
  // "this" and "island" makes no statement. A text may be neither of the two.
  const Case cases[] = {
      {"fyi: the office moved", true, false},
      {"Quote of the day: be kind", true, false},
      {"TIL : octopuses have three hearts", true, false},
      {"the sky is blue", true, false},
      {"Buy milk, the store is open", false, true},
      {"remind ann the form was sent", false, true},
      {"draft the memo", false, true},
      {"outline", false, true},
      {"rebuy milk", false, false},
      {"this island", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RuleParser::looksLikeStatement(c.text), c.statement);
    EXPECT_EQ(RuleParser::looksLikeAction(c.text), c.action);
  }
}

// One text and the guess it must give. Tags, priority, link and context have no field here, so a
// test that cares about them checks them separately.
struct ParseCase {
  const char* text;
  ItemKind kind;
  double confidence;
  CaptureGuess::Source source;
  const char* title;
  const char* when;  // nullptr: no date phrase
};

void expectParsed(const ParseCase& c) {
  SCOPED_TRACE(c.text);
  const CaptureGuess g = RuleParser::parse(c.text, kWednesday10, newYork());
  EXPECT_EQ(rawValue(g.kind), rawValue(c.kind));
  // Confidences are compared exactly, so parse has to return the very value in the table, not a
  // sum that comes close.
  EXPECT_EQ(g.confidence, c.confidence);
  EXPECT_EQ(g.source, c.source);
  EXPECT_EQ(g.title, c.title);
  EXPECT_EQ(g.whenPhrase.value_or("(none)"), c.when ? c.when : "(none)");
  // The rules fill in none of these three for any row, so they are checked here once and need no
  // column.
  EXPECT_EQ(g.alternative, std::nullopt);
  EXPECT_EQ(g.detail, std::nullopt);
  EXPECT_EQ(g.location, std::nullopt);
}

// In the tables below, the prefix source goes with confidence 1.0 and the rules with 0.7 to 0.9.
constexpr auto kRules = CaptureGuess::Source::rules;
constexpr auto kPrefix = CaptureGuess::Source::prefix;

TEST(RuleParserParse, ForcedKinds) {
  const ParseCase cases[] = {
      {"r", ItemKind::todo, 0.8, kRules, "R", nullptr},
      {"r call mom", ItemKind::reminder, 1.0, kPrefix, "Call mom", nullptr},
      {"R call mom tmrw", ItemKind::reminder, 1.0, kPrefix, "Call mom", "tmrw"},
      {"e dinner with sam", ItemKind::event, 1.0, kPrefix, "Dinner with sam", nullptr},
      {"to-do: buy milk", ItemKind::todo, 1.0, kPrefix, "Buy milk", nullptr},
      {"Idea: solar roof for the shed", ItemKind::note, 1.0, kPrefix, "Solar roof for the shed",
       nullptr},
      // The kind word after a prefix letter is still cut from the title.
      {"t todo: buy milk", ItemKind::todo, 1.0, kPrefix, "Buy milk", nullptr},
      {"k reminder: draft memo", ItemKind::task, 1.0, kPrefix, "Draft memo", nullptr},
      // A forced bookmark keeps its words.
      {"b https://example.com read later", ItemKind::bookmark, 1.0, kPrefix, "Read later", nullptr},
  };
  for (const auto& c : cases)
    expectParsed(c);
}

TEST(RuleParserParse, WithoutADate) {
  const ParseCase cases[] = {
      {"fyi: the office moved", ItemKind::note, 0.7, kRules, "Fyi: the office moved", nullptr},
      {"quote: be kind", ItemKind::note, 0.7, kRules, "Quote: be kind", nullptr},
      {"the sky is blue", ItemKind::note, 0.7, kRules, "The sky is blue", nullptr},
      {"buy milk, the store is open", ItemKind::todo, 0.8, kRules, "Buy milk, the store is open",
       nullptr},
      {"draft the memo", ItemKind::task, 0.8, kRules, "Draft the memo", nullptr},
      {"call the bank !", ItemKind::task, 0.8, kRules, "Call the bank", nullptr},
      {"call the bank", ItemKind::todo, 0.8, kRules, "Call the bank", nullptr},
      {"buy milk #Home #home", ItemKind::todo, 0.8, kRules, "Buy milk", nullptr},
      {"email bob@example.com the deck", ItemKind::todo, 0.8, kRules,
       "Email bob@example.com the deck", nullptr},
      {"", ItemKind::todo, 0.8, kRules, "", nullptr},
  };
  for (const auto& c : cases)
    expectParsed(c);
}

TEST(RuleParserParse, WithADate) {
  const ParseCase cases[] = {
      {"dinner with sam friday", ItemKind::event, 0.9, kRules, "Dinner with sam", "friday"},
      {"dinner with sam friday 7pm", ItemKind::event, 0.9, kRules, "Dinner with sam", "friday 7pm"},
      {"call mom tmrw at 3", ItemKind::reminder, 0.9, kRules, "Call mom", "tmrw at 3"},
      {"remind me to call mom in 20 min", ItemKind::reminder, 0.9, kRules, "Call mom", "in 20 min"},
      {"finish report friday", ItemKind::task, 0.9, kRules, "Finish report", "friday"},
      {"pay rent friday", ItemKind::todo, 0.9, kRules, "Pay rent", "friday"},
      {"yoga 3-5", ItemKind::event, 0.9, kRules, "Yoga", "3-5"},
      {"workshop friday 2pm to 4pm", ItemKind::event, 0.9, kRules, "Workshop", "friday 2pm to 4pm"},
  };
  for (const auto& c : cases)
    expectParsed(c);
}

// The phrase leaves the title where it stands, also when its letters come
// earlier inside another word; the guess keeps the text it was read in.
TEST(RuleParserParse, ThePhraseLeavesTheTitleWhereItStands) {
  // Cutting the first match instead would turn "frisbee with Al fri" into "sbee with Al fri", and
  // "cat 3" would lose its "at 3". In the last row the first "At 3" is the phrase, so the later
  // two stay in the title.
  const ParseCase cases[] = {
      {"frisbee with Al fri", ItemKind::todo, 0.9, kRules, "Frisbee with Al", "fri"},
      {"lemon tart mon", ItemKind::todo, 0.9, kRules, "Lemon tart", "mon"},
      {"print cat 3 photos at 3", ItemKind::reminder, 0.9, kRules, "Print cat 3 photos", "at 3"},
      {"At 3 sort the at 3 pile at 3", ItemKind::reminder, 0.9, kRules, "Sort the at 3 pile at 3",
       "At 3"},
  };
  for (const auto& c : cases)
    expectParsed(c);
  // ResolvedCapture::dateOf reads the phrase again inside this text, so the context must still
  // hold the phrase with the words around it. Without a phrase there is no context.
  EXPECT_EQ(RuleParser::parse("call mom tmrw at 3", kWednesday10, newYork()).whenContext,
            "call mom tmrw at 3");
  EXPECT_EQ(RuleParser::parse("r call mom #home", kWednesday10, newYork()).whenContext,
            std::nullopt);
}

TEST(RuleParserParse, Links) {
  // Words that only say to look later, such as "read later", leave the title empty here, though a
  // forced bookmark keeps them. A bare date does not stop a link from being a bookmark, but
  // "discuss" with a day and a time makes a reminder.
  const ParseCase cases[] = {
      {"https://example.com", ItemKind::bookmark, 0.9, kRules, "", nullptr},
      {"https://example.com read later", ItemKind::bookmark, 0.9, kRules, "", nullptr},
      {"Watch this later https://example.com/v", ItemKind::bookmark, 0.9, kRules, "", nullptr},
      {"article about bees example.org/bees", ItemKind::bookmark, 0.9, kRules, "Article about bees",
       nullptr},
      {"https://example.com read later tomorrow", ItemKind::bookmark, 0.9, kRules, "", "tomorrow"},
      {"discuss https://example.com/doc with ann friday 3pm", ItemKind::reminder, 0.9, kRules,
       "Discuss with ann", "friday 3pm"},
  };
  for (const auto& c : cases)
    expectParsed(c);
  // The shared check does not look at the URL, so this makes sure that a reminder keeps the link
  // cut from its title.
  const auto g = RuleParser::parse("discuss https://example.com/doc with ann friday 3pm",
                                   kWednesday10, newYork());
  ASSERT_TRUE(g.url.has_value());
  EXPECT_EQ(g.url->absoluteString(), "https://example.com/doc");
}

TEST(CaptureLinkDetector, DetectorFirstThenBareDomains) {
  struct Case {
    const char* text;
    const char* url;                  // nullptr: none
    std::optional<Utf16Range> range;  // of the link in the text
  };
  // An address that starts with www gets http, any other bare domain https. The range covers only
  // what was typed, so the added scheme is not counted in it. File names such as "report.PDF" are
  // no domains, whatever their case.
  const Case cases[] = {
      {"see https://example.com/x.", "https://example.com/x", Utf16Range{4, 21}},
      {"www.example.org", "http://www.example.org", Utf16Range{0, 15}},
      {"ann@example.com", nullptr, std::nullopt},
      {"MAILTO:ann@example.com", nullptr, std::nullopt},
      // The e-mail address is passed over; the later bare domain is taken.
      {"ann@example.com then example.net", "https://example.net", Utf16Range{21, 11}},
      {"notes.txt and report.PDF", nullptr, std::nullopt},
      {"notes.txt or sub.example.co.uk/a-b?c", "https://sub.example.co.uk/a-b?c",
       Utf16Range{13, 23}},
      {"\U0001F600 example.io", "https://example.io", Utf16Range{3, 10}},
      {"a.b", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = LinkDetector::firstURL(c.text);
    EXPECT_EQ(url ? url->absoluteString() : "(none)", c.url ? c.url : "(none)");
    EXPECT_EQ(LinkDetector::range(c.text), c.range);
  }
}

TEST(RuleParserTotality, AnyTextGivesAGuess) {
  // Repeats a kind letter, tag, mark, link, date phrase, emoji and combining accent past 100 KiB,
  // so that every step has many matches to go through.
  std::string longText;
  while (longText.size() < 100 * 1024) {
    longText += "r call #tag !! https://example.com/x tmrw at 3 \U0001F600 e\u0301 ";
  }
  // The bytes FF and FE never occur in UTF-8, and C3 lacks the byte that should follow it. The
  // explicit length 6 keeps what comes after the zero byte, where a plain C string would end.
  const std::string inputs[] = {
      "",  "   ", "\n\n",   "\xff\xfe #t\xc3 tmrw",    "!",
      "#", "r ",  longText, std::string("r\0call", 6),
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    // Only the absence of an exception is checked; the guess itself is thrown away.
    EXPECT_NO_THROW((void)RuleParser::parse(input, kWednesday10, newYork()));
  }
}

}  // namespace
}  // namespace pavisk
