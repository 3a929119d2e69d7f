/*
 * Checks Unicode-aware text helpers against literal expectations: cutting by grapheme, trimming,
 * splitting, replacing, case mapping, folding, searching, classifying characters, repairing
 * invalid bytes and addressing by UTF-16 offset. Most helpers take and return UTF-8; the variants
 * for UTF-16 text are reached through toUnicode and compared after toUtf8. Character predicates
 * such as isLetter are tested directly and also handed to runs and trimming, so a change to one
 * shows up in several tests. The tests share no state and can run in any order.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

#include "support/regex.hpp"

namespace pavisk::text {
namespace {

// Clusters are counted, not bytes or code points: the family is five code points yet counts as
// one, and four regional indicators pair up into two flags.
TEST(TextTest, GraphemesCountUserPerceivedCharacters) {
  struct Case {
    const char* text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\U0001F44D\U0001F3FD\u00E9", 2},                  // thumbs up + skin tone, é
      {"e\u0301", 1},                                     // e + combining acute
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family ZWJ sequence
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},    // two flags
      {"a\r\nb", 3},                                      // CR LF is one character
      {"\r\r\n\n", 3},                                    // ASCII: only CR LF pairs up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(graphemeCount(c.text), c.count);
  }
}

TEST(TextTest, GraphemePrefixSuffixAndDropNeverSplitACluster) {
  // Five clusters made of seven code points; a cut by code point could part the thumb from its
  // skin tone or the e from its accent.
  const std::string s = "\U0001F44D\U0001F3FDe\u0301xyz";
  EXPECT_EQ(graphemePrefix(s, 1), "\U0001F44D\U0001F3FD");
  EXPECT_EQ(graphemePrefix(s, 2), "\U0001F44D\U0001F3FDe\u0301");
  // A count past the five clusters is no error: the prefix is the whole string, and dropping that
  // many leaves an empty one.
  EXPECT_EQ(graphemePrefix(s, 99), s);
  EXPECT_EQ(graphemeDropPrefix(s, 2), "xyz");
  EXPECT_EQ(graphemeDropPrefix(s, 99), "");
  EXPECT_EQ(graphemeSuffix(s, 4), "e\u0301xyz");
  EXPECT_EQ(graphemes("ae\u0301"), (std::vector<std::string>{"a", "e\u0301"}));
  // CR LF stays together as one cluster, while the CR that follows it stands alone.
  EXPECT_EQ(graphemes("a\r\n\rb"), (std::vector<std::string>{"a", "\r\n", "\r", "b"}));
}

TEST(TextTest, TrimSets) {
  // White space and line breaks: every Unicode White_Space character.
  EXPECT_EQ(trimWhitespaceAndNewlines(" \t\n\r\u00A0\u2028\u0085\u3000 hi there \n\u2003"),
            "hi there");
  // Spaces and tabs: Zs and TAB only; line breaks stay.
  EXPECT_EQ(trimSpacesAndTabs("\t \u00A0\u2003\nhi\n \t"), "\nhi\n");
  // U+2028 is a line separator (category Zl, not Zs), so this trim leaves it in place.
  EXPECT_EQ(trimSpacesAndTabs("\u2028x\u2028"), "\u2028x\u2028");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \n\t "), "");
  // Zero width space is not white space.
  EXPECT_EQ(trimWhitespaceAndNewlines("\u200Bx"), "\u200Bx");
  // The same on UTF-16 text.
  EXPECT_EQ(toUtf8(trimWhitespaceAndNewlinesUnicode(toUnicode(" \u2028\U0001F600 x \n"))),
            "\U0001F600 x");
  // The trim stops at the first line feed on either side, so only the tab, the no-break space and
  // the last space go.
  EXPECT_EQ(toUtf8(trimSpacesAndTabsUnicode(toUnicode("\t\u00A0\nhi\n "))), "\nhi\n");
  // Any set of characters.
  const auto quotes = anyOf("\"\u201C\u201D ");
  // Both straight quotes after hi go because they touch the trimmed end; the one before hi is
  // enclosed by other text and stays.
  EXPECT_EQ(trimming(" \u201C\"say \"hi\"\"\u201D", quotes), "say \"hi");
  EXPECT_EQ(trimming("\"\"", quotes), "");
  EXPECT_EQ(trimming("\u2014x\u2014", isPunctuation), "x");
}

TEST(TextTest, SplitOnWhitespaceDropsEmptyPieces) {
  EXPECT_EQ(splitOnWhitespace("  buy  milk\n\u00A0now "),
            (std::vector<std::string>{"buy", "milk", "now"}));
  // White space alone gives no pieces at all, rather than one empty piece.
  EXPECT_TRUE(splitOnWhitespace(" \n\t").empty());
}

TEST(TextTest, CollapsingWhitespaceAndLineBreaks) {
  // Every white-space run becomes one space (no-break space and line and
  // paragraph separators included); nothing is trimmed.
  EXPECT_EQ(collapsingWhitespace(" a \t\n b\u00A0\u2028c\u0085d  "), " a b c d ");
  EXPECT_EQ(collapsingWhitespace(""), "");
  // Texts with nothing to collapse come back as they are.
  EXPECT_EQ(collapsingWhitespace("a b \U0001F600 c"), "a b \U0001F600 c");
  // The space and U+3000 form one run and become one space; a lone tab is a run too and is
  // replaced, not dropped.
  EXPECT_EQ(collapsingWhitespace("a \u3000b\t"), "a b ");
  for (const UChar32 c : {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029})
    EXPECT_TRUE(isLineBreak(c)) << c;
  // Tab and the spaces are white space without being line breaks; U+2027 sits just below U+2028
  // and guards the edge of that range.
  for (const UChar32 c : {0x09, 0x20, 0xA0, 0x2027, 0x6E})
    EXPECT_FALSE(isLineBreak(c)) << c;
  EXPECT_TRUE(hasLineBreak("one\u2029two"));
  EXPECT_FALSE(hasLineBreak("one\ttwo"));
}

TEST(TextTest, RunsAndJoining) {
  using Pieces = std::vector<std::string>;
  // Each piece is a longest stretch of characters that satisfy the predicate; whatever lies
  // between, here spaces, comma, hyphen and ellipsis, is dropped.
  EXPECT_EQ(runs("Paid Rs 50, labor-charge\u2026caf\u00E9s", isAlphanumeric),
            (Pieces{"Paid", "Rs", "50", "labor", "charge", "caf\u00E9s"}));
  EXPECT_EQ(runs("e\u0301t\u00E9 \u0661\u0662", isAlphanumeric),
            (Pieces{"e\u0301t\u00E9", "\u0661\u0662"}));  // marks and other digits
  EXPECT_EQ(runs("a1b", isLetter), (Pieces{"a", "b"}));
  EXPECT_TRUE(runs("", isLetter).empty());
  // Unlike splitting, joining keeps empty pieces, so two separators end up side by side.
  EXPECT_EQ(joined({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(joined({}, ", "), "");
}

TEST(TextTest, ReplacingAllAndCurlyQuotes) {
  struct Replacement {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  };
  // Matches are taken from left to right without overlap: in aaaa, aa is found at 0 and 2, which
  // gives bb.
  for (const Replacement& c : std::vector<Replacement>{
           {"a &amp; b &amp; c", "&amp;", "&", "a & b & c"},
           {"aaaa", "aa", "b", "bb"},
           {"x", "x", "xx", "xx"},  // the inserted text is not searched again
           {"abc", "d", "e", "abc"},
           {"abc", "", "-", "abc"},  // nothing to find: unchanged, never endless
           {"", "a", "b", ""},
           {"caf\u00E9 caf\u00E9", "\u00E9", "e", "cafe cafe"}})
    EXPECT_EQ(replacingAll(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
  EXPECT_EQ(curlyQuoted("Pay rent"), "\u201CPay rent\u201D");
  EXPECT_EQ(curlyQuoted(""), "\u201C\u201D");
}

TEST(TextTest, FullUnicodeCaseMappingInTheRootLocale) {
  EXPECT_EQ(lowercased("ÉCOLE İstanbul ΣΑΣ"), "école i̇stanbul σας");
  EXPECT_EQ(uppercased("straße"), "STRASSE");
  EXPECT_EQ(uppercasingFirst("ébc Déf"), "Ébc Déf");
  EXPECT_EQ(uppercasingFirst("ǆx"), "Ǆx");
  EXPECT_EQ(uppercasingFirst(""), "");
  EXPECT_EQ(uppercasingFirst("\U0001F44Dok"), "\U0001F44Dok");
  // The first grapheme with its marks.
  EXPECT_EQ(uppercasingFirst("e\u0301cole e\u0301"), "E\u0301cole e\u0301");
}

TEST(TextTest, NormalisationAndFolding) {
  EXPECT_EQ(nfc("e\u0301"), "\u00E9");
  // Folding turns ß into ss, which makes these equal; accents still count, as the next line shows,
  // unless a diacritic-insensitive helper is used.
  EXPECT_TRUE(equalsIgnoringCase("STRASSE", "straße"));
  EXPECT_FALSE(equalsIgnoringCase("cafe", "café"));
  EXPECT_EQ(foldedForSearch("Décaféiné"), "decafeine");
  EXPECT_TRUE(containsIgnoringCaseAndDiacritics("décaféiné", "Cafe"));
  EXPECT_TRUE(containsIgnoringCase("Buy MILK", "milk"));
  // Full case folding, with and without letters beyond ASCII.
  EXPECT_EQ(toUtf8(caseFoldedUnicode(toUnicode("Buy MILK 3PM"))), "buy milk 3pm");
  // Long s, the Kelvin sign and the ff ligature fold to plain letters. ß and the ligature grow to
  // two letters, so offsets in folded text need not fit the original.
  EXPECT_EQ(toUtf8(caseFoldedUnicode(toUnicode("Stra\u00dfe \u017fat \u212aELVIN \ufb00"))),
            "strasse sat kelvin ff");
  EXPECT_EQ(caseFolded("\u0130X"), "i\u0307x");
}

TEST(TextTest, LiteralSearchNeverTreatsTheNeedleAsAPattern) {
  EXPECT_TRUE(containsIgnoringCase("cost (est.) $5.*", "(EST.) $5.*"));
  // As patterns, a.c and [abc] would both match abc; false proves that the dot and brackets are
  // compared literally.
  EXPECT_FALSE(containsIgnoringCase("abc", "a.c"));
  EXPECT_FALSE(containsIgnoringCase("abc", "[abc]"));
}

TEST(TextTest, CharacterClasses) {
  EXPECT_TRUE(isLetter(U'a'));
  EXPECT_TRUE(isLetter(U'é'));
  EXPECT_TRUE(isLetter(U'中'));
  EXPECT_FALSE(isLetter(U'1'));
  EXPECT_TRUE(isNumber(U'7'));
  // Numbers go beyond decimal digits: a fraction counts, and so does the Arabic-Indic three below.
  EXPECT_TRUE(isNumber(U'½'));
  EXPECT_TRUE(isNumber(U'٣'));
  EXPECT_FALSE(isNumber(U'x'));
  EXPECT_TRUE(isPunctuation(U'!'));
  EXPECT_TRUE(isPunctuation(U'«'));
  EXPECT_TRUE(isPunctuation(U'-'));
  EXPECT_FALSE(isPunctuation(U'$'));       // a symbol, not punctuation
  EXPECT_TRUE(isAlphanumeric(U'\u0301'));  // a mark
  EXPECT_TRUE(isAlphanumeric(U'\u00BD'));
  EXPECT_FALSE(isAlphanumeric(U'_'));
  for (const auto& [c, value] : std::vector<std::pair<char, int>>{
           {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}})
    EXPECT_EQ(hexDigitValue(c), value) << c;
  // Most of these are direct neighbours of the valid ranges: / and : around the digits, @ and G
  // around A to F, ` and g around a to f.
  for (const char c : {'g', 'G', 'x', '/', ':', '@', '`', '\0'})
    EXPECT_EQ(hexDigitValue(c), -1) << c;
  for (const UChar32 c : {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029})
    EXPECT_TRUE(isLineBreak(c)) << c;
  for (const UChar32 c : {0x09, 0x20, 0xA0, 0x0E, 0x2027})
    EXPECT_FALSE(isLineBreak(c)) << c;
  // Controls, format characters, line and paragraph separators, unassigned.
  for (const UChar32 c : {0x00, 0x1F, 0x7F, 0x85, 0x9F, 0xAD, 0x200B, 0x200D, 0x2028, 0x2029,
                          0xFEFF, 0xE0001, 0x0378, 0xFFFF, 0x10FFFF})
    EXPECT_TRUE(isNonPrinting(c)) << c;
  // Combining marks, private-use characters (U+E000) and the replacement character count as
  // printing.
  for (const UChar32 c : {0x20, 0x41, 0xA0, 0x0301, 0x3000, 0xE000, 0xFFFD, 0x1F44D})
    EXPECT_FALSE(isNonPrinting(c)) << c;
  // The word characters of ICU's regular expressions, character by character.
  const Regex word("^\\w$");
  // The expected value comes from the regular expression itself, so the predicate must give the
  // same answer as \w for each listed character.
  for (const UChar32 c : {U'a', U'Z', U'0', U'_', U'-', U' ', U'#', U'@', U'é', U'中', U'\u0301',
                          U'\u0663', U'\u203F', U'\u200C', U'\u200D', U'\u00BD', U'\u2028',
                          U'\U0001F600', U'\u00AD', U'$'})
    EXPECT_EQ(isRegexWordCharacter(c), word.search(fromCodePoint(c))) << c;
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacters) {
  // The literal is split before end because a hex escape takes in every hex digit that follows,
  // and e is one.
  const std::string bad = std::string("ok\xff\xfe") + "\xc3" + "end";
  EXPECT_FALSE(isValidUtf8(bad));
  EXPECT_EQ(sanitizeUtf8(bad), "ok\uFFFD\uFFFD\uFFFDend");
  // Each bad byte counts as one character: 2 for ok, 3 replacements and 3 for end.
  EXPECT_EQ(graphemeCount(bad), 8u);
  EXPECT_EQ(lowercased(bad), "ok\uFFFD\uFFFD\uFFFDend");
  EXPECT_EQ(trimWhitespaceAndNewlines(std::string(" \xff ")), "\uFFFD");
  EXPECT_TRUE(isValidUtf8("h\u00E9llo \U0001F44D"));
  // The explicit length keeps the NUL inside the string; without it the literal would end after a.
  EXPECT_EQ(sanitizeUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextTest, Utf16Positions) {
  const std::string s = "\U0001F44D at 3";
  // The emoji takes two UTF-16 units (a surrogate pair) and the rest five, so at starts at offset
  // 3.
  EXPECT_EQ(utf16Length(s), 7);
  EXPECT_EQ(utf16Substring(s, 3, 2), "at");
  EXPECT_EQ(utf16Substring(s, 0, 2), "\U0001F44D");
  // A length that runs past the end is cut to what is left; below, a negative start with a large
  // length yields the whole string.
  EXPECT_EQ(utf16Substring(s, 5, 100), " 3");
  EXPECT_EQ(utf16Substring(s, -4, 100), s);
}

}  // namespace
}  // namespace pavisk::text
