#include "core/bookmarks/tag_scanner.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/bookmarks/open_graph.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

// The scanner must give exactly what the ICU patterns give. Random texts
// are put together from the pieces that matter to the patterns: tag names
// in both cases (and the Kelvin sign, which folds to "k"), brackets,
// quotes, "=", white space of several kinds, word characters, a combining
// mark and format characters (which ICU's \b passes over).
std::string randomText(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "<",       ">",        "<meta",    "<META",   "<link",  "<lin\u212A",  "<title",
      "<TiTlE",  "</title>", "</TITLE>", "</head>", "</HEAD", " ",           "  ",
      "\n",      "\t",       "\u00A0",   "\u2028",  "\u000B", "=",           "\"",
      "'",       "a",        "Zb",       "-",       ":",      "_",           "1",
      "é",       "\u0301",   "\u200B",   "\u200D",  "/",      "\u017F",      "x=y",
      "a=\"b\"", "c='d'",    "\xFF",     "<>",      "&#",     "\u0915\u093F"};
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string out;
  for (std::size_t n = length(random); n > 0; --n)
    out += pieces[pick(random)];
  return out;
}

std::vector<std::string> copies(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

// Invalid bytes are U+FFFD for ICU; the scanner works on the sanitized page.
std::string sane(const std::string& text) {
  return text::sanitizeUtf8(text);
}

TEST(TagScanner, FindsTheTagsThePatternFinds) {
  std::mt19937 random(20250304);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = sane(randomText(random));
    EXPECT_EQ(copies(TagScanner::tags(text, "meta")), OpenGraph::matches(R"(<meta\b[^>]*>)", text))
        << text;
    EXPECT_EQ(copies(TagScanner::tags(text, "link")), OpenGraph::matches(R"(<link\b[^>]*>)", text))
        << text;
  }
}

TEST(TagScanner, FindsTheTitleElementThePatternFinds) {
  // Compiling this pattern case-insensitively is slow: once for all texts.
  static const Regex title(R"(<title[^>]*>[\s\S]*?</title>)", Regex::kCaseInsensitive);
  std::mt19937 random(7);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = sane(randomText(random));
    const auto first = title.firstMatch(text);
    const auto found = TagScanner::firstTitleElement(text);
    if (!first) {
      EXPECT_FALSE(found) << text;
    } else {
      EXPECT_EQ(found.value_or("(none)"), first->group()) << text;
    }
  }
}

TEST(TagScanner, RemovesTheMarkupThePatternRemoves) {
  static const Regex markup("<[^>]+>");
  std::mt19937 random(11);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = sane(randomText(random));
    EXPECT_EQ(TagScanner::removingMarkup(text), markup.replaceAll(text, "")) << text;
  }
}

TEST(TagScanner, FindsTheEndOfTheHeadThePatternFinds) {
  static const Regex endOfHead("</head>", Regex::kCaseInsensitive);
  std::mt19937 random(13);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = sane(randomText(random));
    const auto match = endOfHead.firstMatch(text);
    const auto found = TagScanner::find(text, "</head>");
    ASSERT_EQ(found.has_value(), match.has_value()) << text;
    if (found) {
      EXPECT_EQ(text.substr(0, *found), text::utf16Substring(text, 0, match->range()->location));
    }
  }
}

TEST(TagScanner, ReadsTheAttributesThePatternReads) {
  static const Regex attribute(R"re(([\w:-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re");
  std::mt19937 random(17);
  for (int i = 0; i < 6000; ++i) {
    const std::string text = sane(randomText(random));
    std::vector<TagScanner::Attribute> expected;
    std::vector<std::string> owned;
    owned.reserve(64);
    for (const auto& m : attribute.allMatches(text)) {
      const int group = m.matched(2) ? 2 : m.matched(3) ? 3 : 4;
      owned.push_back(m.group(1));
      owned.push_back(m.group(group));
    }
    const auto found = TagScanner::attributes(text);
    ASSERT_EQ(found.size() * 2, owned.size()) << text;
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].name, owned[2 * k]) << text;
      EXPECT_EQ(found[k].value, owned[2 * k + 1]) << text;
    }
  }
}

TEST(TagScanner, ReadsTagsInTheirPlainForms) {
  const std::string page =
      "<META name=a><metadata x=1><meta\n property='og:title'/><link rel=icon><linked>";
  EXPECT_EQ(copies(TagScanner::tags(page, "meta")),
            (std::vector<std::string>{"<META name=a>", "<meta\n property='og:title'/>"}));
  EXPECT_EQ(copies(TagScanner::tags(page, "link")), (std::vector<std::string>{"<link rel=icon>"}));
  EXPECT_EQ(TagScanner::firstTitleElement("<b><TITLE lang=en>A <i>B</i></Title>"),
            "<TITLE lang=en>A <i>B</i></Title>");
  EXPECT_EQ(TagScanner::removingMarkup("<title>A <b>B</b> 1<2 <> x</title>"), "A B 1 x");
}

}  // namespace
}  // namespace pavisk
