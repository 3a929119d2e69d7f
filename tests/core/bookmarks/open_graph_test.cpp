#include "core/bookmarks/open_graph.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pavisk {
namespace {

const Url kBase = *Url::parse("https://example.com/articles/one?x=1");

OpenGraph::Page scan(const std::string& page) {
  return OpenGraph::parse(page, kBase);
}

std::optional<Url> url(const char* text) {
  return Url::parse(text);
}

TEST(OpenGraphDecode, NamedAndNumericReferences) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&quot;q&quot; &#39;a&#39; &#x27;b&#x27; &apos;c&apos;", "\"q\" 'a' 'b' 'c'"},
      {"&lt;b&gt;", "<b>"},
      {"a&nbsp;b", "a b"},  // a plain space, not U+00A0
      {"&#65;&#x41;&#x1F600;&#233;", "AA\U0001F600\u00E9"},
      {"&#0065;", "A"},
      // The named pass runs first, so an escaped ampersand decodes twice.
      {"&amp;#39;", "'"},
      {"&amp;lt;", "<"},
      // Only a lower-case x marks hexadecimal; decimal digits only in decimal.
      {"&#X41;", "&#X41;"},
      {"&#1a;", "&#1a;"},
      {"&#x;", "&#x;"},
      {"&#;", "&#;"},
      {"&#65", "&#65"},
      // No surrogates, nothing beyond U+10FFFF, no control characters.
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&#0;", "&#0;"},
      {"a&#x0;b&#7;c&#x1B;d&#127;e&#x85;", "a&#x0;b&#7;c&#x1B;d&#127;e&#x85;"},
      {"1&#9;2&#10;3&#13;4", "1\t2\n3\r4"},
      {"&AMP; &Amp;", "&AMP; &Amp;"},
      {"&&#65;&#&#66;;", "&A&#B;"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OpenGraph::decodeEntities(c.in), c.out) << c.in;
}

TEST(OpenGraphAttributes, ReadsQuotedAndBareValues) {
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(OpenGraph::attributes("<meta property=\"og:title\" content='It&#39;s' data-x=a/b>"),
            (Map{{"property", "og:title"}, {"content", "It&#39;s"}, {"data-x", "a/b"}}));
  // Names lower-cased; the last of a name wins; bare attributes are not read.
  EXPECT_EQ(OpenGraph::attributes("<meta NAME = \"A\" content=1 async content=\"2\">"),
            (Map{{"name", "A"}, {"content", "2"}}));
  EXPECT_EQ(OpenGraph::attributes("<meta content=\"\">"), (Map{{"content", ""}}));
  // An unclosed quote stays with the value.
  EXPECT_EQ(OpenGraph::attributes("<meta content=\"abc def>"), (Map{{"content", "\"abc"}}));
  EXPECT_EQ(OpenGraph::attributes("<meta>"), Map{});
}

TEST(OpenGraphParse, ReadsTheCardFields) {
  const auto page = scan(
      "<html><head>"
      "<meta property=\"og:title\" content=\"  The   Title\n\">"
      "<meta property=\"og:title\" content=\"Second\">"
      "<meta property=\"og:site_name\" content=\"Example &amp; Co\">"
      "<meta property=\"og:description\" content=\"About\tit\">"
      "<meta property=\"og:image\" content=\"/img/a.png\">"
      "<link rel=\"stylesheet\" href=\"/s.css\">"
      "<link rel=\"icon\" href=\"/favicon.png\">"
      "<title>Ignored</title></head><body></body></html>");
  EXPECT_EQ(page.title, "The Title");
  EXPECT_EQ(page.siteName, "Example & Co");
  EXPECT_EQ(page.summary, "About it");
  EXPECT_EQ(page.imageURL, url("https://example.com/img/a.png"));
  EXPECT_EQ(page.iconURL, url("https://example.com/favicon.png"));
}

TEST(OpenGraphParse, TitleComesFromOgThenTwitterThenTheTitleElement) {
  struct Case {
    const char* head;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"<meta name=twitter:title content=Tw><title>T</title>", "Tw"},
      {"<title>A <b>B</b></title>", "A B"},
      {"<title>\n  Spread\n  over   lines \n</title>", "Spread over lines"},
      {"<TITLE>&lt;Tag&gt; &amp; more</TITLE>", "<Tag> & more"},
      // The key is lower-cased; the content keeps its case.
      {"<meta name=\"OG:Title\" content=\"Mixed Case\">", "Mixed Case"},
      // A present og:title that cleans to nothing hides the rest.
      {"<meta property=og:title content=\"&nbsp;\"><title>T</title>", std::nullopt},
      // An empty content is skipped, so the next source counts.
      {"<meta property=og:title content=\"\"><title>T</title>", "T"},
      {"<title></title>", std::nullopt},
      {"<p>No title at all</p>", std::nullopt},
      {"<title>Unclosed", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan(c.head).title, c.title) << c.head;
}

TEST(OpenGraphParse, OnlyTheHeadIsRead) {
  EXPECT_EQ(scan("<head><title>In</title></HEAD><meta property=og:title content=Out>").title, "In");
  EXPECT_EQ(scan("<head></head><title>Body title</title>").title, std::nullopt);
  // Without "</head>" the whole page counts.
  EXPECT_EQ(scan("<body><meta property=og:title content=Late>").title, "Late");
}

TEST(OpenGraphParse, SummaryFallsBackThroughTwitterAndDescription) {
  EXPECT_EQ(
      scan("<meta name=description content=D><meta name=twitter:description content=T>").summary,
      "T");
  EXPECT_EQ(scan("<meta name=description content=\"Plain  one\">").summary, "Plain one");
  EXPECT_EQ(scan("<meta name=keywords content=k>").summary, std::nullopt);
  // Tags without a key or a content are skipped.
  EXPECT_EQ(
      scan("<meta content=X><meta name=description><meta name=description content=Y>").summary,
      "Y");
}

TEST(OpenGraphParse, ImageIsResolvedAndMustBeWeb) {
  struct Case {
    const char* head;
    std::optional<Url> image;
  };
  const Case cases[] = {
      {"<meta property=og:image content=\"/img/a.png\">", url("https://example.com/img/a.png")},
      {"<meta property=og:image content=\"b.png\">", url("https://example.com/articles/b.png")},
      {"<meta property=og:image content=\"//cdn.example.net/c.png\">",
       url("https://cdn.example.net/c.png")},
      {"<meta property=og:image:url content=\"http://x.org/d.png\">", url("http://x.org/d.png")},
      {"<meta name=twitter:image content=\"https://t.co/e.png\">", url("https://t.co/e.png")},
      // The first key present decides, even when it is unusable.
      {"<meta property=og:image content=\"data:image/png;base64,AAA\">"
       "<meta name=twitter:image content=\"https://t.co/e.png\">",
       std::nullopt},
      {"<meta property=og:image content=\"ftp://x.org/f.png\">", std::nullopt},
      {"<meta property=og:image content=\"javascript:alert(1)\">", std::nullopt},
      {"<meta property=og:image content=\" /spaced.png\">", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan(c.head).imageURL, c.image) << c.head;
}

TEST(OpenGraphParse, IconFollowsThePreferredRelation) {
  struct Case {
    const char* head;
    std::optional<Url> icon;
  };
  const Case cases[] = {
      {"<link rel=icon href=/i.png><link rel=apple-touch-icon href=/touch.png>",
       url("https://example.com/touch.png")},
      {"<link rel=\"Shortcut Icon\" href=\"/s.ico\">", url("https://example.com/s.ico")},
      {"<link rel=\"icon shortcut\" href=\"/w.ico\">", url("https://example.com/w.ico")},
      {"<link rel=\"iconic\" href=\"/no.ico\">", std::nullopt},
      // The first tag of a relation counts; without an address the next
      // relation is tried, not a later tag of the same one.
      {"<link rel=apple-touch-icon><link rel=apple-touch-icon href=/t2.png>"
       "<link rel=icon href=/i.png>",
       url("https://example.com/i.png")},
      {"<link rel=icon href=\"\"><link rel=\"shortcut icon\" href=/s.ico>",
       url("https://example.com/s.ico")},
      {"<link rel=icon href=\"/a&amp;b.png\">", url("https://example.com/a&b.png")},
      {"<link rel=icon href=\"data:image/png;base64,AA\">", url("data:image/png;base64,AA")},
      {"<link href=/x.png>", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan(c.head).iconURL, c.icon) << c.head;
}

TEST(OpenGraphParse, EmptyAndForeignTextsGiveNothing) {
  const OpenGraph::Page none;
  EXPECT_EQ(scan(""), none);
  EXPECT_EQ(scan("{\"json\": true}"), none);
  EXPECT_EQ(scan(std::string("\xFF\xFE<\x00>", 5)), none);
}

// Hostile pages: each is scanned to its end and gives partial metadata or
// none.
TEST(OpenGraphParse, HostilePagesGivePartialMetadataOrNone) {
  std::string repeatedMeta;
  while (repeatedMeta.size() < 600000)
    repeatedMeta += "<meta";
  std::string repeatedTitle;
  while (repeatedTitle.size() < 600000)
    repeatedTitle += "<title";
  std::string nestedEntities = "<title>";
  while (nestedEntities.size() < 600000)
    nestedEntities += "&amp;amp;&#&#x&#38;";
  nestedEntities += "</title>";
  const std::string hugeValue =
      "<meta property=og:title content=\"" + std::string(600000, 'v') + "\">";
  const std::string hugeName = "<meta " + std::string(600000, 'n') + ">";
  const std::string unclosedQuotes = [] {
    std::string s = "<meta ";
    while (s.size() < 600000)
      s += "a=\"b c='d ";
    return s + ">";
  }();
  std::string markupInTitle = "<title>";
  markupInTitle += std::string(600000, '<');
  markupInTitle += "</title>";
  std::string manyTags;
  while (manyTags.size() < 600000)
    manyTags += "<meta name=description content=x><link rel=icon href=/i>";

  // Each ends (the time each takes is measured in bench/link_metadata_bench).
  for (const std::string& page : {repeatedTitle, hugeName, unclosedQuotes, markupInTitle})
    EXPECT_EQ(scan(page), OpenGraph::Page{}) << page.substr(0, 40);
  // Each reference is decoded once, in the order of the passes.
  const auto nested = scan(nestedEntities);
  ASSERT_TRUE(nested.title);
  EXPECT_TRUE(nested.title->starts_with("&amp;&#&#x&&amp;&#&#x&")) << nested.title->substr(0, 40);
  EXPECT_EQ(scan(hugeValue).title, std::string(600000, 'v'));
  EXPECT_EQ(scan(manyTags).summary, "x");
  EXPECT_EQ(scan(manyTags).iconURL, url("https://example.com/i"));
  EXPECT_EQ(scan(repeatedMeta), OpenGraph::Page{});
}

}  // namespace
}  // namespace pavisk
