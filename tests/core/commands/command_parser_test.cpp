/*
 * Checks which typed texts are commands, what each command carries, and that everything else gives
 * nothing. The tables go through expectAll, which compares the parsed command with the expected
 * one and, when they differ, prints both by way of show and the fields overload for their type.
 * Further tests pin the case names, the raw words of views and alert modes, and the help text
 * together with the shortcuts it promises. Very long and invalid input comes before the help.
 */
#include "core/commands/command_parser.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace pavisk {
namespace {

using CommandParser::parse;
using std::nullopt;

// --- readable failure messages -------------------------------------------

std::string inQuotes(const std::optional<std::string>& s) {
  // The quotes tell an empty text, as in "links #", from a missing one.
  return s ? "\"" + *s + "\"" : "none";
}
std::string number(const std::optional<int64_t>& n) {
  return n ? std::to_string(*n) : "none";
}

std::string filterText(const ListFilter& f) {
  // Indexed by the position of the alternative in ListFilter, so both orders must match. A new
  // alternative needs its name at the same place, or the messages name the wrong filter or the
  // read goes past the array.
  static const char* const kNames[] = {"day", "tag", "today", "week", "todos", "tasks", "overdue"};
  std::string out = kNames[f.index()];
  if (const auto* day = std::get_if<list_filter::Day>(&f))
    out += " \"" + day->phrase + "\"";
  if (const auto* tag = std::get_if<list_filter::Tag>(&f))
    out += " \"" + tag->tag + "\"";
  return out;
}

// The overloads have to stay above show, whose lambda finds only those declared before it.
std::string fields(const command::List& c) {
  return filterText(c.filter);
}
std::string fields(const command::Links& c) {
  return inQuotes(c.tag);
}
std::string fields(const command::Find& c) {
  return inQuotes(c.text);
}
std::string fields(const command::Done& c) {
  return number(c.number);
}
std::string fields(const command::Snooze& c) {
  return number(c.number) + ", " + inQuotes(c.when);
}
std::string fields(const command::Move& c) {
  return std::to_string(c.number) + ", " + inQuotes(c.when);
}
std::string fields(const command::Edit& c) {
  return std::to_string(c.number) + ", " + inQuotes(c.text);
}
std::string fields(const command::Delete& c) {
  return std::to_string(c.number);
}
std::string fields(const command::Confirm& c) {
  return c.yes ? "yes" : "no";
}
std::string fields(const command::Reclassify& c) {
  return std::string(rawValue(c.kind));
}
std::string fields(const command::Dash& c) {
  return std::string(rawValue(c.view)) + ", " + inQuotes(c.tag);
}
std::string fields(const command::Digest& c) {
  return inQuotes(c.time);
}
std::string fields(const command::Quiet& c) {
  return inQuotes(c.range);
}
std::string fields(const command::Replies& c) {
  return c.on ? "on" : "off";
}
std::string fields(const command::Alerts& c) {
  return std::string(rawValue(c.mode));
}
// Takes the commands that have no overload of their own, since an exact non-template match is
// preferred. A new command with fields but no overload would end up here and print empty
// parentheses.
template <typename T>
std::string fields(const T&) {
  return "";
}

// Writes "snooze 2 1h" as snooze(2, "1h"), the case name followed by the fields.
std::string show(const std::optional<Command>& c) {
  if (!c)
    return "no command";
  return std::string(caseName(*c)) + "(" + std::visit([](const auto& v) { return fields(v); }, *c) +
         ")";
}

struct Case {
  std::string text;
  // Empty when the text must not be taken as a command.
  std::optional<Command> expected;
};

// A mismatch does not stop the loop, so one run reports all the rows that fail.
void expectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const auto got = parse(c.text);
    EXPECT_EQ(got, c.expected) << "text: \"" << c.text << "\"\n  got:      " << show(got)
                               << "\n  expected: " << show(c.expected);
  }
}

Command list(ListFilter f) {
  return command::List{std::move(f)};
}
Command reclassify(ItemKind kind) {
  return command::Reclassify{kind};
}

// --- the rules -----------------------------------------------------------

TEST(CommandParserTest, CaseAndSurroundingWhiteSpaceDoNotMatter) {
  expectAll({
      {"today", list(list_filter::Today{})},
      {"  Today \n", list(list_filter::Today{})},
      {"TODAY", list(list_filter::Today{})},
      {"\t\u00A0today\u2028", list(list_filter::Today{})},
      {"", nullopt},
      {"   ", nullopt},
      {" \n\t\r\n ", nullopt},
      // A known word with a word count its rules do not name is no command.
      {"today please", nullopt},
      {"undo it", nullopt},
      {"alerts", nullopt},
      {"help me", nullopt},
      // Only U+0020 separates words: a tab or line break keeps them one word.
      {"done\t3", nullopt},
      {"done\n3", nullopt},
  });
}

TEST(CommandParserTest, Lists) {
  expectAll({
      {"week", list(list_filter::Week{})},
      {"todos", list(list_filter::Todos{})},
      {"todo", list(list_filter::Todos{})},
      {"tasks", list(list_filter::Tasks{})},
      {"task", nullopt},
      {"overdue", list(list_filter::Overdue{})},
      {"cal", list(list_filter::Today{})},
      {"cal Fri", list(list_filter::Day{"fri"})},
      {"cal   TOMORROW", list(list_filter::Day{"tomorrow"})},
      {"cal next fri", nullopt},
      {"#groceries", list(list_filter::Tag{"groceries"})},
      {"#Work-Stuff_2", list(list_filter::Tag{"work-stuff_2"})},
      {"#\u00C9t\u00E9", list(list_filter::Tag{"\u00E9t\u00E9"})},
      {"#", nullopt},
      {"#groceries please", nullopt},
      {"##", list(list_filter::Tag{"#"})},
  });
}

// The search text is taken as typed, not put together again from words, so case and inner spaces
// survive: of the three spaces in "find   Milk" one separates and two remain. A tab after "find"
// separates nothing. Unlike a lone "#", "links #" is a command, with an empty tag.
TEST(CommandParserTest, LinksAndFind) {
  expectAll({
      {"links", command::Links{}},
      {"links #Work", command::Links{"work"}},
      {"links #", command::Links{""}},
      {"links work", nullopt},
      {"links #a #b", nullopt},
      {"find Dentist  Appointment", command::Find{"Dentist  Appointment"}},
      {"FIND milk", command::Find{"milk"}},
      // Further spaces after the first one belong to the typed text.
      {"find   Milk", command::Find{"  Milk"}},
      {"find", nullopt},
      {"find\tmilk", nullopt},
  });
}

// The whole word must be a decimal number with at most one sign. Zero and negative numbers come
// through as typed, so a result from here may be any 64-bit value, not only a position in a list.
// One past the largest value gives no command; it neither wraps round nor stops at the limit.
TEST(CommandParserTest, DoneTakesAnOptionalNumber) {
  expectAll({
      {"done", command::Done{}},
      {"done 3", command::Done{3}},
      {"Done  3", command::Done{3}},
      {"done +3", command::Done{3}},
      {"done -2", command::Done{-2}},
      {"done 0", command::Done{0}},
      {"done 007", command::Done{7}},
      {"done three", nullopt},
      {"done 3 now", nullopt},
      {"done 3.5", nullopt},
      {"done +", nullopt},
      {"done -", nullopt},
      {"done +-3", nullopt},
      {"done 3x", nullopt},
      {"done \uFF13", nullopt},  // a full-width digit is no number
      {"done 9223372036854775807", command::Done{std::numeric_limits<int64_t>::max()}},
      {"done -9223372036854775808", command::Done{std::numeric_limits<int64_t>::min()}},
      {"done 9223372036854775808", nullopt},
      {"done 99999999999999999999", nullopt},
  });
}

// The number of a snooze is optional and counts only with words after it, so "snooze 2" lacks its
// phrase; move and edit insist on the number. Phrases come out in lower case with single spaces,
// while the text of an edit is kept as typed after one separating space: "edit  3   Buy Milk"
// keeps two leading spaces. Delete takes exactly one number.
TEST(CommandParserTest, SnoozeMoveEditDelete) {
  expectAll({
      {"snooze 2h", command::Snooze{nullopt, "2h"}},
      {"snooze tomorrow 9AM", command::Snooze{nullopt, "tomorrow 9am"}},
      {"snooze 2 1h", command::Snooze{2, "1h"}},
      {"snooze  2   in  1 Hour", command::Snooze{2, "in 1 hour"}},
      {"snooze 2", nullopt},
      {"snooze", nullopt},
      // An out-of-range number is no number: the words are the phrase.
      {"snooze 99999999999999999999 1h", command::Snooze{nullopt, "99999999999999999999 1h"}},
      {"move 2 Fri 4pm", command::Move{2, "fri 4pm"}},
      {"move 2", nullopt},
      {"move x fri", nullopt},
      {"move fri", nullopt},
      {"edit 3 Buy Milk", command::Edit{3, "Buy Milk"}},
      {"EDIT 3 Buy  MILK", command::Edit{3, "Buy  MILK"}},
      {"edit  3   Buy Milk", command::Edit{3, "  Buy Milk"}},
      {"edit 3 a\tb\nc", command::Edit{3, "a\tb\nc"}},
      {"edit 3", nullopt},
      {"edit x Buy", nullopt},
      {"del 4", command::Delete{4}},
      {"delete 4", command::Delete{4}},
      {"DELETE +4", command::Delete{4}},
      {"delete", nullopt},
      {"delete four", nullopt},
      {"delete 4 5", nullopt},
  });
}

// An answer must stand alone, so "no thanks" and "yes please" remain ordinary text. The exception
// is "no" followed by a kind, which is a correction.
TEST(CommandParserTest, AnswersAndOneWordCommands) {
  expectAll({
      {"y", command::Confirm{true}},
      {"yes", command::Confirm{true}},
      {"YES", command::Confirm{true}},
      {"n", command::Confirm{false}},
      {"no", command::Confirm{false}},
      {"cancel", command::Confirm{false}},
      {"no thanks", nullopt},
      {"yes please", nullopt},
      {"undo", command::Undo{}},
      {"more", command::More{}},
      {"status", command::Status{}},
      {"help", command::Help{}},
      {"?", command::Help{}},
  });
}

// The typed word and the mode can differ: "alerts on" gives unalarmed, yet "unalarmed" cannot be
// typed. "digest" alone asks for one now, "digest off" carries no time, and "summary" works only
// by itself. A tag after "dash" selects the reminders view. Times and ranges are not checked here,
// so "quiet nonsense" passes its word on; they only have to be a single word.
TEST(CommandParserTest, Settings) {
  expectAll({
      {"replies on", command::Replies{true}},
      {"Replies OFF", command::Replies{false}},
      {"replies maybe", nullopt},
      {"replies", nullopt},
      {"dash", command::Dash{DashView::today, nullopt}},
      {"dash links", command::Dash{DashView::links, nullopt}},
      {"dash Cal", command::Dash{DashView::cal, nullopt}},
      {"dash reminders", command::Dash{DashView::reminders, nullopt}},
      {"dash today", command::Dash{DashView::today, nullopt}},
      {"dash #Work", command::Dash{DashView::reminders, "work"}},
      {"dash #", command::Dash{DashView::reminders, ""}},
      {"dash foo", nullopt},
      {"dash link", nullopt},
      {"alert all", command::Alerts{AlertMode::all}},
      {"alerts all", command::Alerts{AlertMode::all}},
      {"alerts on", command::Alerts{AlertMode::unalarmed}},
      {"Alerts Off", command::Alerts{AlertMode::off}},
      {"alerts soon", nullopt},
      {"alerts unalarmed", nullopt},
      {"digest", command::DigestNow{}},
      {"summary", command::DigestNow{}},
      {"digest off", command::Digest{nullopt}},
      {"digest 8am", command::Digest{"8am"}},
      {"Digest 8:30AM", command::Digest{"8:30am"}},
      {"summary 8am", nullopt},
      {"digest 8 am", nullopt},
      {"quiet 23-7", command::Quiet{"23-7"}},
      {"quiet off", command::Quiet{nullopt}},
      {"quiet nonsense", command::Quiet{"nonsense"}},
      {"quiet", nullopt},
      {"quiet 23 - 7", nullopt},
  });
}

TEST(CommandParserTest, KindLettersAndCorrections) {
  expectAll({
      {"r", reclassify(ItemKind::reminder)},
      {"t", reclassify(ItemKind::todo)},
      {"k", reclassify(ItemKind::task)},
      {"E", reclassify(ItemKind::event)},
      {"b", reclassify(ItemKind::bookmark)},
      {"x", nullopt},
      // "n" is an answer before it could be anything else.
      {"n", command::Confirm{false}},
      {"no, it's a task", reclassify(ItemKind::task)},
      {"no its an event", reclassify(ItemKind::event)},
      {"No. Note", reclassify(ItemKind::note)},
      {"no reminders", reclassify(ItemKind::reminder)},
      {"no todos", reclassify(ItemKind::todo)},
      {"no! bookmark", reclassify(ItemKind::bookmark)},
      {"no,   it's   a   todo", reclassify(ItemKind::todo)},
      {"no\ttodo", reclassify(ItemKind::todo)},
      {"NO, IT'S AN EVENT", reclassify(ItemKind::event)},
      // Phones type curly apostrophes.
      {"no it\u2019s an event", reclassify(ItemKind::event)},
      {"no, it\u2018s a note", reclassify(ItemKind::note)},
      {"no, todo!", nullopt},
      {"no, it's a todo please", nullopt},
      {"no it is a todo", nullopt},
      {"nope todo", nullopt},
      {"no,, todo", nullopt},
      {"no eventss", nullopt},
  });
}

// The engine reports each command by its case name; the names must follow the
// parsed cases.
TEST(CommandParserTest, EveryCaseReportsItsName) {
  // Each text yields a different alternative. "digest" and "digest 8am" start with the same word
  // but report different names, and "del" reports the full "delete".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"today", "list"},       {"links", "links"},        {"find x", "find"},
      {"done", "done"},        {"snooze 1h", "snooze"},   {"move 1 fri", "move"},
      {"edit 1 x", "edit"},    {"del 1", "delete"},       {"yes", "confirm"},
      {"t", "reclassify"},     {"dash", "dash"},          {"digest 8am", "digest"},
      {"quiet 23-7", "quiet"}, {"replies on", "replies"}, {"alerts on", "alerts"},
      {"undo", "undo"},        {"digest", "digestNow"},   {"more", "more"},
      {"status", "status"},    {"help", "help"},
  };
  for (const auto& [text, name] : cases) {
    const auto command = parse(text);
    // Stops at a text that gives no command, since the next line reads the result without a
    // further check.
    ASSERT_TRUE(command) << text;
    EXPECT_EQ(caseName(*command), name) << text;
  }
}

TEST(CommandParserTest, DashViewsAndAlertModesReadOnlyTheirExactWords) {
  // Every value must survive the way to its word and back.
  for (const auto view : {DashView::today, DashView::reminders, DashView::cal, DashView::links})
    EXPECT_EQ(dashViewFromRawValue(rawValue(view)), view);
  EXPECT_EQ(dashViewFromRawValue("Today"), nullopt);
  EXPECT_EQ(dashViewFromRawValue(""), nullopt);
  for (const auto mode : {AlertMode::unalarmed, AlertMode::all, AlertMode::off})
    EXPECT_EQ(alertModeFromRawValue(rawValue(mode)), mode);
  EXPECT_EQ(rawValue(AlertMode::unalarmed), "unalarmed");
  // "on" is only what the user types; the word of the mode itself is "unalarmed".
  EXPECT_EQ(alertModeFromRawValue("on"), nullopt);
}

// --- bad input -----------------------------------------------------------

TEST(CommandParserTest, AnyBytesGiveACommandOrNothing) {
  const std::string longText(100 * 1024, 'a');
  const std::string longWords = [] {
    std::string s;
    // Seven bytes a turn, so the loop ends after 14629 turns with 102403 bytes.
    while (s.size() < 100 * 1024)
      s += "snooze ";
    return s;
  }();
  // Bytes that are no valid text must not hide a command either: "done" with a zero byte attached
  // is another word. The length 7 is given so that the string does not end at that zero.
  expectAll({
      {longText, nullopt},
      {"find " + longText, command::Find{longText}},
      {"\xff", nullopt},
      {"\xc3", nullopt},
      {"done \xff", nullopt},
      {"\xff\xfe done", nullopt},
      // Invalid UTF-8 in a typed text is replaced, so every command is valid text.
      {"find a\xff", command::Find{"a\uFFFD"}},
      {"#\xff", list(list_filter::Tag{"\uFFFD"})},
      {"\U0001F600", nullopt},
      {"\U0001F600\U0001F44D\U0001F3FD \U0001F389", nullopt},
      {"#\U0001F600", list(list_filter::Tag{"\U0001F600"})},
      {std::string("done\0 3", 7), nullopt},
      {"no " + longText, nullopt},
  });
  // The second word is no number, so all the words after the first form the phrase. Only the name
  // is compared, which keeps some 100 KiB out of a failure message.
  const auto many = parse(longWords);
  ASSERT_TRUE(many);
  EXPECT_EQ(caseName(*many), "snooze");
}

// --- help ------------------------------------------------------------------

TEST(CommandParserTest, HelpTextIsTheNineteenLines) {
  // Neighbouring literals with no comma between them form one line, so a forgotten comma merges
  // two lines of the list and the comparison fails.
  const std::vector<std::string> lines = {
      "Text anything to save it; Quenbo AI picks the kind. To force one, start with r, t, k, e "
      "or b.",
      "",
      "\U0001F4AC Ask anything",
      "@quenbo do I have meetings today?",
      "@quenbo what's overdue? \u00B7 summarize my week",
      "@quenbo mark the internet bill done",
      "@quenbo move dentist to fri 4pm",
      "Questions with a ? work without @quenbo too.",
      "",
      "\U0001F916 Chat about anything else",
      "@quenai explain compound interest simply",
      "",
      "\u26A1\uFE0F Shortcuts",
      "today \u00B7 week \u00B7 todos \u00B7 tasks \u00B7 links \u00B7 done 2 \u00B7 snooze 2 "
      "1h \u00B7 undo",
      "e \u00B7 r \u00B7 t \u00B7 no, it's a todo: fix the kind of the last item",
      "",
      "\u2699\uFE0F Settings",
      "replies on \u00B7 replies off \u00B7 alerts on \u00B7 alerts all \u00B7 alerts off",
      "digest 8am \u00B7 quiet 23-7 \u00B7 dash \u00B7 status",
  };
  std::vector<std::string> got;
  std::stringstream in{std::string(CommandParser::helpText)};
  for (std::string line; std::getline(in, line);)
    got.push_back(line);
  EXPECT_EQ(got, lines);
  // Reading line by line gives the same lines with or without a final line break, so that needs
  // its own check.
  EXPECT_FALSE(CommandParser::helpText.ends_with('\n'));
}

// Every shortcut the help text names is a command.
TEST(CommandParserTest, HelpShortcutsParse) {
  // This list is written by hand and not read from the help text, so a shortcut added there has to
  // be added here as well. The lines that start with @ are left out.
  for (const char* text :
       {"today",       "week",        "todos",     "tasks",      "links",      "done 2",
        "snooze 2 1h", "undo",        "e",         "r",          "t",          "no, it's a todo",
        "replies on",  "replies off", "alerts on", "alerts all", "alerts off", "digest 8am",
        "quiet 23-7",  "dash",        "status"}) {
    EXPECT_TRUE(parse(text)) << text;
  }
}

}  // namespace
}  // namespace pavisk
