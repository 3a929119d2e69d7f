#include "support/regex.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

const Regex& tagPattern() {
  static const Regex pattern("(?<![\\w&])#([\\p{L}\\p{N}_-]+)");
  return pattern;
}

std::vector<std::string> tags(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& m : tagPattern().allMatches(text))
    out.push_back(m.group(1));
  return out;
}

TEST(RegexTest, TagPattern) {
  EXPECT_EQ(tags("Buy oat milk\n\n#Home #home #x-1"),
            (std::vector<std::string>{"Home", "home", "x-1"}));
  EXPECT_TRUE(tags("learn C# and Tom&#39;s notes").empty());
  EXPECT_EQ(tags("#café #日本"), (std::vector<std::string>{"café", "日本"}));
}

TEST(RegexTest, GroupsAndUtf16Ranges) {
  static const Regex pattern("(\\d+)(x)?\\s*(h|m)");
  const auto m = pattern.firstMatch("\U0001F44D in 12 h");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(), "12 h");
  EXPECT_EQ(m->group(1), "12");
  EXPECT_FALSE(m->matched(2));
  EXPECT_EQ(m->group(2), "");
  EXPECT_FALSE(m->range(2));
  EXPECT_EQ(m->range(0), (Utf16Range{6, 4}));  // the emoji is two UTF-16 units
  EXPECT_EQ(m->groupCount(), 3);
  EXPECT_FALSE(pattern.firstMatch("nothing here"));
}

TEST(RegexTest, SearchFromAnOffsetOnAUnicodeString) {
  static const Regex pattern("a");
  const icu::UnicodeString subject(u"abca");
  const auto m = pattern.firstMatchUnicode(subject, 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->range()->location, 3);
}

TEST(RegexTest, ReplaceWithTemplates) {
  static const Regex pattern("\\b(\\d+)(?:\\s*(am|pm))?\\b", Regex::kCaseInsensitive);
  EXPECT_EQ(pattern.replaceAll("at 3 and 4 PM", "<$1|$2>"), "at <3|> and <4|PM>");
  EXPECT_EQ(pattern.replaceFirst("at 3 and 4 PM", "<$1>"), "at <3> and 4 PM");
  static const Regex tmrw("\\b(tmrw|tmr)\\b", Regex::kCaseInsensitive);
  EXPECT_EQ(tmrw.replaceAll("TMRW or tmr, not tmrwx", "tomorrow"),
            "tomorrow or tomorrow, not tmrwx");
  static const Regex empty("x*");
  EXPECT_EQ(empty.replaceAll("abc", "-"), "-a-b-c-");
  EXPECT_EQ(tmrw.replaceAll("no match", "$1"), "no match");
  EXPECT_EQ(pattern.replaceAll("5", "\\$$1"), "$5");
}

TEST(RegexTest, EmptyMatchesStepOverWholeCodePoints) {
  // An empty match between the two halves of a surrogate pair would split
  // the emoji into two U+FFFD.
  static const Regex empty("x*");
  EXPECT_EQ(empty.replaceAll("\U0001F600a", "-"), "-\U0001F600-a-");
  EXPECT_EQ(empty.replaceAll("", "-"), "-");
  // An empty match right after a non-empty one counts.
  static const Regex as("a*");
  EXPECT_EQ(as.replaceAll("baa\U0001F44Dc", "-"), "-b--\U0001F44D-c-");
}

TEST(RegexTest, InlineFlagsAndFlags) {
  EXPECT_TRUE(Regex("(?i)^hello$").search("HeLLo"));
  EXPECT_FALSE(Regex("^hello$").search("HeLLo"));
  EXPECT_TRUE(Regex("^b$", Regex::kMultiline).search("a\nb\nc"));
  EXPECT_TRUE(Regex("ab").matchesEntirely("ab"));
  EXPECT_FALSE(Regex("ab").matchesEntirely("abc"));
}

TEST(RegexTest, InvalidPatternIsAProgrammingError) {
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

TEST(RegexTest, RunawayPatternCountsAsNoMatchAndIsLogged) {
  ScopedLogCapture capture;
  Regex pattern("^(a+)+$");
  pattern.setTimeLimit(1);
  const std::string subject = std::string(40, 'a') + "b";
  EXPECT_FALSE(pattern.search(subject));
  EXPECT_FALSE(pattern.firstMatch(subject));
  EXPECT_TRUE(pattern.allMatches(subject).empty());
  EXPECT_EQ(pattern.replaceAll(subject, "x"), subject);
  EXPECT_EQ(pattern.replaceFirst(subject, "x"), subject);
  EXPECT_FALSE(pattern.matchesEntirely(subject));
  // One log entry per stopped operation.
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& line : lines)
    EXPECT_NE(line.find("U_REGEX_TIME_OUT"), std::string::npos) << line;
}

TEST(RegexTest, OnePatternServesManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (tags("a #b c").size() == 1)
          ++found;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(found.load(), 800);
}

// Needles only spare the search: a pattern with them finds what it finds
// without them, also where the case of a letter folds to another one.
TEST(RegexTest, NeedlesSpareSearchesWithoutChangingResults) {
  const Regex plain(R"(\b(sat|kit|were)\b)", Regex::kCaseInsensitive);
  const Regex needled(R"(\b(sat|kit|were)\b)", Regex::kCaseInsensitive, {"SAT", "kit", "were"});
  for (const std::string text : {"", "sat", "SAT down", "\u017fat", "\u212aIT", "they WERE", "wire",
                                 "satin", "a kite", "Stra\u00dfe \ufb06", "x\u0301sat"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(needled.search(text), plain.search(text));
    EXPECT_EQ(needled.allMatches(text).size(), plain.allMatches(text).size());
    EXPECT_EQ(needled.replaceAll(text, "<$1>"), plain.replaceAll(text, "<$1>"));
    EXPECT_EQ(needled.replaceFirst(text, "-"), plain.replaceFirst(text, "-"));
  }
  // Case-sensitive needles compare as written.
  const Regex exact("is", Regex::kNone, {"is"});
  EXPECT_FALSE(exact.search("IS"));
  EXPECT_TRUE(exact.search("this"));
}

// Matchers go back to the pattern after use and serve the next caller, also
// one that matches while another match of the same pattern is in hand.
TEST(RegexTest, MatchersAreReusedAcrossSubjects) {
  static const Regex pattern("(\\d+)");
  const auto first = pattern.firstMatch("a 12 b");
  const auto second = pattern.firstMatch("345");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->group(1), "12");
  EXPECT_EQ(second->group(1), "345");
  const icu::UnicodeString subject(u"9 and 10");
  EXPECT_EQ(text::toUtf8(pattern.replaceFirstUnicode(subject, "<$1>")), "<9> and 10");
  EXPECT_EQ(pattern.allMatchesUnicode(subject).size(), 2u);
  EXPECT_FALSE(pattern.search("none"));
}

TEST(RegexTest, EscapeMakesALiteral) {
  const Regex literal(regexEscape("a.b*(c)"));
  EXPECT_TRUE(literal.search("xa.b*(c)y"));
  EXPECT_FALSE(literal.search("aXbbc"));
}

}  // namespace
}  // namespace pavisk
