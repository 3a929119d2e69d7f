/*
 * Tests the text rules by which CommandParser tells apart chat, questions, changes and requests to
 * add. Each parser is a static function that takes the text as typed and returns either what it
 * read or nullopt, apart from wantsToAdd, which answers yes or no. The tests are tables of texts
 * and expected results, with refused texts beside accepted ones to mark where a rule ends. The
 * last test feeds long, malformed and unusual texts to seven of the functions. No state is shared,
 * so the order of calls does not matter.
 */
#include "core/ask/question_grammar.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pavisk {
namespace {

using std::nullopt;

// The two kinds of empty result differ: nullopt means the text is not of this form at all, while
// an empty string means it is, with nothing after the handle or prefix. "@quenai" gives "", "hello
// quenai" gives nullopt.
struct GrammarCase {
  std::string text;
  std::optional<std::string> expected;
};

using Test = std::optional<std::string> (*)(std::string_view);

// Takes a plain function pointer, which fits because the parsers passed in are static members with
// the same signature. The text goes into the failure message, since the line number is the same
// for each case.
void expectAll(Test test, const std::vector<GrammarCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(test(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

// A greeting, the handle in either case and the punctuation after it come off together: "hi,
// @QUENAI!! What's up" leaves "What's up". Some misspellings count as the handle too. A question
// mark is kept, so "@quenai ...?" leaves "?", and line breaks go only before the rest, not inside
// it.
TEST(QuestionGrammarTest, ChatMessageTakesOffTheAssistantHandle) {
  expectAll(CommandParser::chatMessage,
            {
                {"@quenai", ""},
                {"  @quenai  \n", ""},
                {"Hey quenai, write a poem", "write a poem"},
                {"quenai: hi", "hi"},
                {"@quen ai Explain Compound Interest", "Explain Compound Interest"},
                {"queni ai \u2014 tell me a joke", "tell me a joke"},
                {"hi, @QUENAI!! What's up", "What's up"},
                {"yo,quenai x", "x"},
                {"ok  quenai- x", "x"},
                {"@quenai\n\nline one\nline two", "line one\nline two"},
                {"@quenai ...?", "?"},
                // The handle ends at a word boundary; only the named greetings may precede it.
                {"@quenaix hello", nullopt},
                {"hello quenai", nullopt},
                {"hey there quenai", nullopt},
                {"tell quenai", nullopt},
                {"@quenbo hi", nullopt},
                {"", nullopt},
                {"   ", nullopt},
            });
}

// Lower-casing can change a character's length; the rest is still cut where
// the handle ends in the text as typed.
TEST(QuestionGrammarTest, RestIsCutInTheTextAsTyped) {
  // U+212A KELVIN SIGN lower-cases to "k" (three bytes to one).
  EXPECT_EQ(CommandParser::chatMessage("o\u212A quenai Hi There"), "Hi There");
  // U+0130 lower-cases to two characters; after the handle it is kept as typed.
  EXPECT_EQ(CommandParser::chatMessage("@QUENAI \u0130stanbul trip"), "\u0130stanbul trip");
}

// Works like chatMessage for the other handle. Each of the two tests refuses the other's handle,
// so a message is not claimed by both, and "@quenbot" shows that the handle has to end where the
// word does.
TEST(QuestionGrammarTest, QuenboMessageTakesOffTheProductHandle) {
  expectAll(CommandParser::quenboMessage, {
                                              {"@quenbo", ""},
                                              {"@qeunbo what's on", "what's on"},
                                              {"qunbo: list todos", "list todos"},
                                              {"Hey Quebo, Anything Due?", "Anything Due?"},
                                              {"@quenbot hi", nullopt},
                                              {"@quenai hi", nullopt},
                                              {"say @quenbo", nullopt},
                                          });
}

TEST(QuestionGrammarTest, Questions) {
  expectAll(CommandParser::question,
            {
                // The product handle, "/ask", "ask:" and "?" lead a question, even an empty one.
                {"@quenbo", ""},
                {"@Quenbo Do I have meetings today?", "Do I have meetings today?"},
                {"@qeunbo what's on", "what's on"},
                {"/ask", ""},
                {"/ASK What's due", "What's due"},
                {"ask: Anything today", "Anything today"},
                {"ask:", ""},
                {"?", ""},
                {"? tasks", "tasks"},
                {"?? really", "? really"},
                // A question word first and a question mark last.
                {"What\u2019s due?", "What\u2019s due?"},
                {"  Do I have meetings?  ", "Do I have meetings?"},
                {"Remind me to call mom?", "Remind me to call mom?"},
                {"is it done?", "is it done?"},
                {"am I free at 3?", "am I free at 3?"},
                {"\U0001F642 what?", "\U0001F642 what?"},
                {"What is due today", nullopt},
                {"milk?", nullopt},
                {"3 tasks?", nullopt},
                {"can't wait?", nullopt},
                {"Remind me to call mom", nullopt},
                {"what? no", nullopt},
                // A summary or overview opener, with or without a question mark.
                {"what's due today", "what's due today"},
                {"whats up", "whats up"},
                {"what\u2019s on today", "what\u2019s on today"},
                {"Summarize my week", "Summarize my week"},
                {"summarise", "summarise"},
                {"recap", "recap"},
                {"recapitulate the plan", nullopt},
                {"Show me links", "Show me links"},
                {"tell me a joke", "tell me a joke"},
                {"list my todos", "list my todos"},
                {"list all my todos", "list all my todos"},
                {"list all todos", nullopt},
                {"what's planned", "what's planned"},
                {"what's new", nullopt},
                // Not questions.
                {"buy milk", nullopt},
                {"@quenai what's due?", nullopt},
                {"", nullopt},
                {" \n ", nullopt},
            });
}

TEST(QuestionGrammarTest, AboutQuenbo) {
  using About = CommandParser::AboutQuenbo;
  const std::vector<std::pair<std::string, std::optional<About>>> cases = {
      {"Hi there!", About::hello},
      {"good morning quenbo", About::hello},
      {"ok thanks", About::thanks},
      {"Thank you so much!", About::thanks},
      {"How do I add a reminder?", About::saving},
      {"how do alerts work", About::alerts},
      {"How do I mark something done", About::changing},
      {"how can I chat with quenai", About::chat},
      {"how do I find my notes", About::asking},
      {"how does this work?", About::capabilities},
      {"help", About::capabilities},
      {"Can you help me out?", About::capabilities},
      {"what can you do", About::capabilities},
      {"What\u2019s quenbo?", About::capabilities},
      // Only the first non-blank line counts.
      {"\n  \nthanks\nhow do alerts work", About::thanks},
      {"buy milk\nhelp", std::nullopt},
      {"how do I get to the station", std::nullopt},
      {"hello world", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(CommandParser::aboutQuenbo(text), expected) << text;
}

TEST(QuestionGrammarTest, Changes) {
  using Action = CommandParser::Change::Action;
  using Change = CommandParser::Change;
  // The target loses its article, politeness and number marks, so "#3" and "no. 3" both give "3".
  // The third field keeps the time as typed, without "for" or "to", and is nullopt when none is
  // given, as in "snooze the laundry". "mark 3 as not done" has to be read as reopen although it
  // contains "done". A bare "undo" is complete, but a bare "delete" names no target and is
  // refused.
  const std::vector<std::pair<std::string, std::optional<Change>>> cases = {
      {"mark the internet bill as done please", Change{Action::done, "internet bill", nullopt}},
      {"mark 3 as not done", Change{Action::reopen, "3", nullopt}},
      {"reopen the dentist", Change{Action::reopen, "dentist", nullopt}},
      {"undo", Change{Action::undo, "", nullopt}},
      {"Undo the last change.", Change{Action::undo, "", nullopt}},
      {"snooze dentist 30 min", Change{Action::snooze, "dentist", "30 min"}},
      {"snooze 2 for 1 hour", Change{Action::snooze, "2", "1 hour"}},
      {"snooze the laundry", Change{Action::snooze, "laundry", nullopt}},
      {"move dentist to friday 4pm", Change{Action::move, "dentist", "friday 4pm"}},
      {"delete #3", Change{Action::remove, "3", nullopt}},
      {"delete no. 3", Change{Action::remove, "3", nullopt}},
      {"Please delete number 4", Change{Action::remove, "4", nullopt}},
      {"I\u2019ve finished the report", Change{Action::done, "report", nullopt}},
      {"i have done my taxes", Change{Action::done, "taxes", nullopt}},
      {"the report is done!", Change{Action::done, "report", nullopt}},
      {"tick off groceries", Change{Action::done, "groceries", nullopt}},
      // A leading article comes off only as a word of its own.
      {"delete apples", Change{Action::remove, "apples", nullopt}},
      {"done with another draft", Change{Action::done, "another draft", nullopt}},
      {"delete notebook order", Change{Action::remove, "notebook order", nullopt}},
      {"buy milk", nullopt},
      {"delete", nullopt},
      {"", nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(CommandParser::change(text), expected) << text;
  // The raw value is "delete", not the enumerator's name, so the two cannot be swapped for each
  // other.
  EXPECT_EQ(CommandParser::rawValue(Action::remove), "delete");
  EXPECT_EQ(CommandParser::rawValue(Action::reopen), "reopen");
}

TEST(QuestionGrammarTest, AddRequests) {
  using Add = CommandParser::AddRequest;
  // The kind comes from a prefix, a verb or a list named at the end, and the words that gave it
  // are cut from the text. The first kind wins: "add a reminder to pay rent as a task" is a
  // reminder. With no kind named it stays nullopt, as for a bare link after "save". A request with
  // nothing left to save, such as "add ...", is refused.
  const std::vector<std::pair<std::string, std::optional<Add>>> cases = {
      {"todo: milk", Add{ItemKind::todo, "milk"}},
      {"Task : file the report", Add{ItemKind::task, "file the report"}},
      {"link: example", nullopt},
      {"to-do: milk", nullopt},
      {"meeting: standup", nullopt},
      {"remind me to call mom", Add{ItemKind::reminder, "call mom"}},
      {"schedule a call with the plumber tomorrow at 3",
       Add{ItemKind::event, "the plumber tomorrow at 3"}},
      {"please add milk to my todo list thanks", Add{ItemKind::todo, "milk"}},
      {"add dentist friday 3pm to my calendar.", Add{ItemKind::event, "dentist friday 3pm"}},
      {"create a note saying hello", Add{ItemKind::note, "hello"}},
      {"Add a Task: Call Bob", Add{ItemKind::task, "Call Bob"}},
      {"add a reminder to pay rent as a task", Add{ItemKind::reminder, "pay rent"}},
      {"save https://example.com", Add{nullopt, "https://example.com"}},
      {"add to my calendar", Add{nullopt, "my calendar"}},
      {"add", nullopt},
      {"add ...", nullopt},
      {"buy milk", nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(CommandParser::addRequest(text), expected) << text;
}

TEST(QuestionGrammarTest, WantsToAdd) {
  for (const char* text : {"add milk", "Please save this", "remind me to go", "set up a call",
                           "schedule lunch", "could you jot this", "make a list", "remember keys"})
    EXPECT_TRUE(CommandParser::wantsToAdd(text)) << text;
  // "address" and "settle" begin with the letters of "add" and "set" but are other words, so
  // matching has to respect word ends. "make" alone is not enough either: "make a list" passes
  // above, "make things" does not.
  for (const char* text : {"what's due", "address book", "settle up", "make things", "newton"})
    EXPECT_FALSE(CommandParser::wantsToAdd(text)) << text;
}

TEST(QuestionGrammarTest, QuestionWords) {
  const auto& words = CommandParser::questionWords();
  // The size pins the whole set, so adding or removing a word means updating this number.
  EXPECT_EQ(words.size(), 33u);
  for (const char* w : {"do", "am", "what's", "whats", "how's", "anything", "summarise", "remind"})
    EXPECT_TRUE(words.contains(w)) << w;
  EXPECT_FALSE(words.contains("what\u2019s"));
  EXPECT_FALSE(words.contains("why"));
}

TEST(QuestionGrammarTest, AnyBytesGiveTextOrNothing) {
  const std::string longText(100 * 1024, 'a');
  // The length 9 is needed for the text with a NUL inside: built from the literal alone, the
  // string would end after the seven characters of "@quenbo".
  const std::vector<std::string> texts = {
      "",
      " ",
      longText,
      longText + "?",
      "what " + longText + "?",
      "@quenai " + longText,
      "\xff",
      "@quenai \xff\xfe",
      "what\xff?",
      "\U0001F600\U0001F600",
      std::string("@quenbo\0x", 9),
      "done 99999999999999999999",
  };
  // Results are thrown away on purpose: the loop fails only if a call crashes or throws.
  for (const auto& t : texts) {
    (void)CommandParser::chatMessage(t);
    (void)CommandParser::quenboMessage(t);
    (void)CommandParser::question(t);
    (void)CommandParser::aboutQuenbo(t);
    (void)CommandParser::change(t);
    (void)CommandParser::addRequest(t);
    (void)CommandParser::wantsToAdd(t);
  }
  // Beyond not failing, a text of 100 KiB has to come back whole, with just the handle removed.
  EXPECT_EQ(CommandParser::chatMessage("@quenai " + longText), longText);
  EXPECT_EQ(CommandParser::question("what " + longText + "?"), "what " + longText + "?");
  // A byte that is not valid UTF-8 comes back as U+FFFD, the replacement character, so the result
  // is not always a plain cut of the input.
  EXPECT_EQ(CommandParser::chatMessage("@quenai a\xff"), "a\uFFFD");
  EXPECT_EQ(CommandParser::question("\U0001F600\U0001F600"), nullopt);
  EXPECT_EQ(CommandParser::question("done 99999999999999999999"), nullopt);
}

}  // namespace
}  // namespace pavisk
