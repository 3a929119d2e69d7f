/*
 * Checks how Url takes a text apart and resolves references against a base, and how the free
 * functions beside it decode and encode percent escapes. Where a part may be missing, std::nullopt
 * and an empty string mean different things, and several cases keep the two apart. The tests share
 * no state.
 */
#include "support/url.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(UrlTest, PartsAreKeptAsWritten) {
  const auto url = Url::parse("HTTPS://WWW.Example.com:8443/a/B%20c/?q=1&x=a%20b+c&flag&e=#Frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(),
            "HTTPS://WWW.Example.com:8443/a/B%20c/?q=1&x=a%20b+c&flag&e=#Frag");
  // The scheme comes back in lower case, while the host keeps its capitals and absoluteString()
  // the whole text.
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "WWW.Example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/B%20c/");
  EXPECT_EQ(url->query(), "q=1&x=a%20b+c&flag&e=");
  EXPECT_EQ(url->fragment(), "Frag");
  // Items come back decoded, unlike query(): %20 turns into a space while + stays a plus. flag has
  // no equals sign and so no value; e= has an empty one.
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
  // The brackets are dropped from the host, and the colons inside them do not start a port.
  EXPECT_EQ(Url::parse("http://[::1]:80/x")->host(), "::1");
  EXPECT_EQ(Url::parse("http://[::1]:80/x")->port(), 80);
  EXPECT_EQ(Url::parse("http://[2001:db8::1]/p?q")->path(), "/p");
  EXPECT_NE(*Url::parse("https://a.com/"), *Url::parse("https://a.com"));
}

TEST(UrlTest, UserInformationIsKeptAsWritten) {
  EXPECT_EQ(Url::parse("https://bob:pw@a.com/x")->userInfo(), "bob:pw");
  EXPECT_EQ(Url::parse("https://bob:pw@a.com/x")->host(), "a.com");
  EXPECT_EQ(Url::parse("https://bob@a.com")->userInfo(), "bob");
  // An @ with nothing before it gives empty user information; one after the slash belongs to the
  // path and gives none.
  EXPECT_EQ(Url::parse("https://@a.com")->userInfo(), "");
  EXPECT_EQ(Url::parse("https://a.com/@x")->userInfo(), std::nullopt);
  EXPECT_EQ(Url::parse("mailto:bob@example.com")->userInfo(), std::nullopt);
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
  // The base's last segment, page.html, and its query are dropped before the reference is joined;
  // ../ takes b away as well and leaves /a/.
  EXPECT_EQ(base->resolving("img/p.png")->absoluteString(), "https://example.com/a/b/img/p.png");
  EXPECT_EQ(base->resolving("/icon.ico")->absoluteString(), "https://example.com/icon.ico");
  EXPECT_EQ(base->resolving("//cdn.example.net/x.png")->absoluteString(),
            "https://cdn.example.net/x.png");
  EXPECT_EQ(base->resolving("../up.png")->absoluteString(), "https://example.com/a/up.png");
  EXPECT_EQ(base->resolving("http://other.org/")->absoluteString(), "http://other.org/");
  // A text without a scheme parses, yet it cannot serve as a base.
  EXPECT_FALSE(Url::parse("relative/path")->resolving("x"));
}

TEST(UrlTest, PercentDecoding) {
  EXPECT_EQ(percentDecode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  EXPECT_EQ(percentDecode("%E2%9C%85"), "\u2705");
  // Escaped bytes that are not UTF-8 are replaced, never handed on.
  EXPECT_EQ(percentDecode("a%FFb%E2%9C"), "a\uFFFDb\uFFFD");
  // %C3 opens a two-byte character, but %28 is no continuation byte: the first is replaced and the
  // parenthesis survives.
  EXPECT_EQ(Url::parse("https://a.com/?x=%C3%28")->queryValue("x"), "\uFFFD(");
}

TEST(UrlTest, StrictPercentDecodingRefusesWhatDoesNotDecode) {
  // One bad escape or byte sequence refuses the whole text, where percentDecode keeps or replaces
  // the bad part. %00 is a valid escape and gives one NUL byte.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a%20b+c", "a b+c"},
      {"%2e%2E/x", "../x"},
      {"%E2%9C%85", "\u2705"},
      {"%00", std::string(1, '\0')},
      {"", ""},
      {"%", std::nullopt},
      {"a%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%FF", std::nullopt},
      {"%E2%9C", std::nullopt},
  };
  for (const auto& [text, decoded] : cases)
    EXPECT_EQ(strictPercentDecode(text), decoded) << text;
}

TEST(UrlTest, PercentEncodingForAQueryKeepsWhatAQueryMayHold) {
  EXPECT_EQ(percentEncodeForQuery("to do"), "to%20do");
  EXPECT_EQ(percentEncodeForQuery("a-b_c.d~e!$&'()*+,;=:@/?"), "a-b_c.d~e!$&'()*+,;=:@/?");
  // The accented letter is two bytes and gives two escapes. The percent sign is encoded too, so a
  // text already escaped is escaped again: %20 would become %2520.
  EXPECT_EQ(percentEncodeForQuery("caf\xC3\xA9#%\"<>"), "caf%C3%A9%23%25%22%3C%3E");
}

TEST(UrlTest, AFileAddressEncodesWhatAPathMayNotHold) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/me/.local/share/Pavisk/Messages", "file:///home/me/.local/share/Pavisk/Messages"},
      {"/tmp/my folder/#1?", "file:///tmp/my%20folder/%231%3F"},
      {"/tmp/caf\xC3\xA9/100%", "file:///tmp/caf%C3%A9/100%25"},
  };
  for (const auto& [path, address] : cases) {
    EXPECT_EQ(fileURL(path), address) << path;
    // The address reads back as the path.
    const auto parsed = Url::parse(address);
    ASSERT_TRUE(parsed) << address;
    EXPECT_EQ(parsed->scheme(), "file");
    EXPECT_EQ(percentDecode(parsed->path()), path);
  }
}

TEST(UrlTest, PortsAreNumbersUpTo65535) {
  struct Case {
    const char* text;
    std::optional<int> port;
  };
  // Leading zeros do not count towards the limit, so 0000080 is 80. A number above 65535 or an
  // empty port leaves the port unset, yet the address still parses.
  const Case cases[] = {
      {"http://a.com:65535/", 65535},    {"http://a.com:0000080/", 80}, {"http://a.com:65536/", {}},
      {"http://a.com:99999999999/", {}}, {"http://a.com:/", {}},        {"http://a.com/", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->host(), "a.com");
  }
}

TEST(UrlTest, QueryItemsSplitAtTheFirstEqualsSign) {
  // The query is cut at & first, into a=b=c, an empty piece, =v and d. The empty piece gives no
  // item, while =v gives one with an empty name.
  const auto url = Url::parse("https://a.com/?a=b=c&&=v&d");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->queryItems(),
            (std::vector<UrlQueryItem>{{"a", "b=c"}, {"", "v"}, {"d", std::nullopt}}));
}

}  // namespace
}  // namespace pavisk
