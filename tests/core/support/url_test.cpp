/*
 * Feeds texts to Url::parse and percentDecode and checks the parts that come out, the texts that
 * are refused, and how a relative reference is joined to a base. Parsing returns an optional-like
 * result, so the tests check it or dereference it before reading parts.
 */
#include "core/support/url.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(UrlTest, PartsAreKeptAsWritten) {
  const auto url = Url::parse("HTTPS://WWW.Example.com:8443/a/B%20c/?q=1&x=a%20b+c&flag&e=#Frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(),
            "HTTPS://WWW.Example.com:8443/a/B%20c/?q=1&x=a%20b+c&flag&e=#Frag");
  // Of the parts read here, only the scheme is lowercased; the host keeps its capitals and the
  // path its escapes.
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "WWW.Example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/B%20c/");
  EXPECT_EQ(url->query(), "q=1&x=a%20b+c&flag&e=");
  EXPECT_EQ(url->fragment(), "Frag");
  // Values are decoded for %20 but "+" stays a plus. "flag" has no "=" and so no value, while "e="
  // has an empty one.
  EXPECT_EQ(url->queryItems(), (std::vector<UrlQueryItem>{
                                   {"q", "1"}, {"x", "a b+c"}, {"flag", std::nullopt}, {"e", ""}}));
  EXPECT_EQ(url->queryValue("x"), "a b+c");
  EXPECT_EQ(url->queryValue("nope"), std::nullopt);
}

TEST(UrlTest, PathsOfSmallUrls) {
  EXPECT_EQ(Url::parse("https://a.com")->path(), "");
  EXPECT_EQ(Url::parse("https://a.com/")->path(), "/");
  EXPECT_EQ(Url::parse("mailto:bob@example.com")->path(), "bob@example.com");
  EXPECT_EQ(Url::parse("mailto:bob@example.com")->host(), "");
  EXPECT_EQ(Url::parse("http://[::1]:80/x")->host(), "::1");
  EXPECT_NE(*Url::parse("https://a.com/"), *Url::parse("https://a.com"));
}

TEST(UrlTest, InvalidTextsAreRejected) {
  for (const char* text :
       {"", "http://a b.com", "https://exa mple.com/", "ht tp://x", "http://a.com/\x01"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::parse(text));
  }
}

TEST(UrlTest, ResolvesRelativeReferences) {
  const auto base = Url::parse("https://example.com/a/b/page.html?x=1");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->resolving("img/p.png")->absoluteString(), "https://example.com/a/b/img/p.png");
  EXPECT_EQ(base->resolving("/icon.ico")->absoluteString(), "https://example.com/icon.ico");
  EXPECT_EQ(base->resolving("//cdn.example.net/x.png")->absoluteString(),
            "https://cdn.example.net/x.png");
  // The last segment, page.html, is dropped first, leaving /a/b/; ".." then removes b.
  EXPECT_EQ(base->resolving("../up.png")->absoluteString(), "https://example.com/a/up.png");
  EXPECT_EQ(base->resolving("http://other.org/")->absoluteString(), "http://other.org/");
  // A text without a scheme parses, but cannot serve as a base.
  EXPECT_FALSE(Url::parse("relative/path")->resolving("x"));
}

TEST(UrlTest, PercentDecoding) {
  // "%zz" and the cut-off "%4" are not two hex digits, so they stay as written.
  EXPECT_EQ(percentDecode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  EXPECT_EQ(percentDecode("%E2%9C%85"), "\u2705");
}

}  // namespace
}  // namespace pavisk
