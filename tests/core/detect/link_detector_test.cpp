/*
 * Checks how links are found in plain text, where they start and end, and which URL is reported
 * for them. Most tests are tables: a text goes through detectFirstLink, and the range and the URL
 * that come back are compared with what the row expects. searchLinks is called directly where the
 * refused ranges matter or e-mail addresses are to be skipped, and it takes text already converted
 * by text::toUnicode. wholeLinkURL is checked against detectFirstLink, so that both report the
 * same URL for a text that is nothing but a link. The tests share no state and can run in any
 * order.
 */
#include "core/detect/link_detector.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/text.hpp"
#include "support/url.hpp"

namespace pavisk {
namespace {

struct LinkCase {
  std::string text;
  const char* written;  // the link as it stands in the text
  const char* url;
};

// Runs detection on each row and checks range and URL separately, so a right URL with a wrong
// range still fails. A failed ASSERT leaves this helper at once, which skips the remaining rows of
// that table.
void expectLinks(const std::vector<LinkCase>& cases) {
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<DetectedLink> link = detectFirstLink(c.text);
    ASSERT_TRUE(link.has_value());
    // The range counts UTF-16 units, not bytes, so the text is cut with utf16Substring.
    // std::string::substr would cut in the wrong place after a non-ASCII character.
    EXPECT_EQ(text::utf16Substring(c.text, link->range.location, link->range.length), c.written);
    EXPECT_EQ(link->url, c.url);
    // A reported URL has to be usable as it stands: it must parse and have a scheme, also when the
    // text had none.
    std::optional<Url> parsed = Url::parse(link->url);
    ASSERT_TRUE(parsed.has_value()) << link->url;
    EXPECT_FALSE(parsed->scheme().empty());
  }
}

TEST(LinkDetectorTest, LinksWithASchemeOrWww) {
  expectLinks({
      {"see https://example.com/a?b=1#top now", "https://example.com/a?b=1#top",
       "https://example.com/a?b=1#top"},
      {"http://x.org", "http://x.org", "http://x.org"},
      {"HTTPS://Example.COM/Path", "HTTPS://Example.COM/Path", "HTTPS://Example.COM/Path"},
      {"get it from ftp://files.example.com/pub/a.tar.gz", "ftp://files.example.com/pub/a.tar.gz",
       "ftp://files.example.com/pub/a.tar.gz"},
      {"www.example.com", "www.example.com", "http://www.example.com"},
      {"read WWW.Example.com/news?id=3 later", "WWW.Example.com/news?id=3",
       "http://WWW.Example.com/news?id=3"},
      {"www.example.com:8080/x", "www.example.com:8080/x", "http://www.example.com:8080/x"},
      {"www.example.com's blog", "www.example.com", "http://www.example.com"},
      {"https://example.com/a,b;c", "https://example.com/a,b;c", "https://example.com/a,b;c"},
  });
}

TEST(LinkDetectorTest, TrailingPunctuationAndUnbalancedBracketsStayOutside) {
  expectLinks({
      {"go to https://example.com.", "https://example.com", "https://example.com"},
      {"really? https://example.com/x?!", "https://example.com/x", "https://example.com/x"},
      {"(see https://example.com/a)", "https://example.com/a", "https://example.com/a"},
      {"(https://en.wikipedia.org/wiki/Foo_(bar))", "https://en.wikipedia.org/wiki/Foo_(bar)",
       "https://en.wikipedia.org/wiki/Foo_(bar)"},
      {"[www.example.com/a]", "www.example.com/a", "http://www.example.com/a"},
      {"\"https://example.com/q\",", "https://example.com/q", "https://example.com/q"},
      {"'https://example.com/it'", "https://example.com/it", "https://example.com/it"},
      {"see www.example.com, then", "www.example.com", "http://www.example.com"},
      {"https://example.com/a...", "https://example.com/a", "https://example.com/a"},
  });
}

TEST(LinkDetectorTest, EmailAddressesAreMailtoLinks) {
  expectLinks({
      {"mail ann.lee+x@example.co.uk!", "ann.lee+x@example.co.uk",
       "mailto:ann.lee+x@example.co.uk"},
      {"mailto:bob@example.com", "mailto:bob@example.com", "mailto:bob@example.com"},
      {"Contact:bob@example.com.", "bob@example.com", "mailto:bob@example.com"},
  });
}

// Position in the text decides, not the kind of link: an address ahead of an https link wins. An
// address inside a longer link's query is part of that link.
TEST(LinkDetectorTest, TheFirstLinkWins) {
  expectLinks({
      {"first www.a.com then https://b.com", "www.a.com", "http://www.a.com"},
      {"ann@x.com or https://b.com", "ann@x.com", "mailto:ann@x.com"},
      {"https://b.com/?to=ann@x.com", "https://b.com/?to=ann@x.com", "https://b.com/?to=ann@x.com"},
  });
}

TEST(LinkDetectorTest, RangesCountUtf16UnitsAndUrlsAreEncoded) {
  const std::string text = "🎉🎉 https://example.com/café🎉 done";
  std::optional<DetectedLink> link = detectFirstLink(text);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->range.location, 5);
  EXPECT_EQ(link->range.length, 24);
  EXPECT_EQ(link->url, "https://example.com/caf%C3%A9");
  EXPECT_TRUE(Url::parse(link->url).has_value());

  // An escape that is already there is kept rather than encoded twice, so "%20" stays "%20". The
  // "|" ends the link.
  link = detectFirstLink("see https://example.com/a%20b|c");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->url, "https://example.com/a%20b");
  // A percent sign that starts no escape is itself encoded, so "100%" becomes "100%25".
  link = detectFirstLink("https://example.com/100%");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->url, "https://example.com/100%25");
}

// Characters that would end or split the part of a URL they stand in are
// encoded, so that the whole link is reported and parses.
TEST(LinkDetectorTest, BracketsHashesAndAtSignsAreEncodedWhereTheyWouldCutTheLink) {
  // What is encoded depends on the part of the URL. The first "#" opens the fragment and only the
  // second becomes "%23"; the last "@" before the host separates the user name and only the
  // earlier one becomes "%40". Brackets stay around the host "[::1]" but are encoded in path,
  // query and fragment. An "@" in a query or fragment splits nothing and is left alone.
  expectLinks({
      {"read https://example.com/search?filter[tag]=x later",
       "https://example.com/search?filter[tag]=x", "https://example.com/search?filter%5Btag%5D=x"},
      {"https://example.com/a[1]/b", "https://example.com/a[1]/b",
       "https://example.com/a%5B1%5D/b"},
      {"https://example.com/a#one#two", "https://example.com/a#one#two",
       "https://example.com/a#one%23two"},
      {"https://example.com/a#x[1]?y", "https://example.com/a#x[1]?y",
       "https://example.com/a#x%5B1%5D?y"},
      {"https://ann@evil.example@example.com/a", "https://ann@evil.example@example.com/a",
       "https://ann%40evil.example@example.com/a"},
      {"www.example.com/a[b]", "www.example.com/a[b]", "http://www.example.com/a%5Bb%5D"},
      {"http://[::1]:8080/a[0]", "http://[::1]:8080/a[0]", "http://[::1]:8080/a%5B0%5D"},
      {"https://b.com/?to=ann@x.com&cc=bo@y.com#@", "https://b.com/?to=ann@x.com&cc=bo@y.com#@",
       "https://b.com/?to=ann@x.com&cc=bo@y.com#@"},
      {"ftp://files.example.com:21/a b", "ftp://files.example.com:21/a",
       "ftp://files.example.com:21/a"},
  });
}

// A link no encoding can make parse with its meaning (a port that is not a
// number, a broken host in brackets) is no link, and nothing inside it is
// one; the search goes on after it.
TEST(LinkDetectorTest, LinksThatCannotParseAreRefusedWhole) {
  for (const std::string& t : std::vector<std::string>{
           "see http://example.com:x/a",
           "http://example.com:80x",
           "http://[zz]/a",
           "http://exa[mple.com/",
           "www.example.com:port/x",
       }) {
    SCOPED_TRACE(t);
    const LinkSearch search = searchLinks(text::toUnicode(t));
    // The streamed message is evaluated only when the check fails, that is when there is a link,
    // so the dereference never meets an empty optional.
    EXPECT_FALSE(search.link) << search.link->url;
    EXPECT_EQ(search.refused.size(), 1u);
    EXPECT_FALSE(detectFirstLink(t));
  }
  const std::string text = "see http://example.com:x/www.example.org then https://b.com/ok";
  const LinkSearch search = searchLinks(text::toUnicode(text));
  ASSERT_TRUE(search.link);
  EXPECT_EQ(search.link->url, "https://b.com/ok");
  EXPECT_EQ(search.refused, (std::vector<Utf16Range>{{4, 36}}));
}

TEST(LinkDetectorTest, EmailsCanBePassedOver) {
  const auto withEmails = searchLinks(text::toUnicode("ann@x.com or mailto:bo@y.com, www.z.org"));
  ASSERT_TRUE(withEmails.link);
  EXPECT_EQ(withEmails.link->url, "mailto:ann@x.com");
  // With false as second argument both the bare address and the "mailto:" link are skipped, and
  // the search goes on to the www link behind them.
  const auto without =
      searchLinks(text::toUnicode("ann@x.com or mailto:bo@y.com, www.z.org"), false);
  ASSERT_TRUE(without.link);
  EXPECT_EQ(without.link->url, "http://www.z.org");
  EXPECT_FALSE(searchLinks(text::toUnicode("ann@x.com"), false).link);
  // Also an e-mail link written with slashes.
  const auto slashes = searchLinks(text::toUnicode("MAILTO://ann@x.com www.z.org"), false);
  ASSERT_TRUE(slashes.link);
  EXPECT_EQ(slashes.link->url, "http://www.z.org");
}

TEST(LinkDetectorTest, NotLinks) {
  for (const std::string& t : std::vector<std::string>{
           "",
           "   ",
           "example.com",
           "notes.txt",
           "www.example",
           "www..com",
           "awww.example.com",
           "ann@localhost",
           "ann@x.c",
           "@x.com",
           "Note: buy milk",
           "at 10:30",
           "https://",
           "https://.",
           "1http://x.com",
           "a@b@c",
       }) {
    SCOPED_TRACE(t);
    std::optional<DetectedLink> link = detectFirstLink(t);
    EXPECT_FALSE(link.has_value()) << link->url;
  }
}

TEST(LinkDetectorTest, WholeLinkIsTheDetectedLinkOnlyWhenItIsAllOfTheText) {
  // An empty url means the text is not, as a whole, a link that keeps its typed form.
  struct WholeLinkCase {
    std::string text;
    std::optional<std::string> url;
  };
  const std::vector<WholeLinkCase> cases = {
      {"https://de.wikipedia.org/wiki/Stra\u00DFe", "https://de.wikipedia.org/wiki/Stra%C3%9Fe"},
      {"https://\u4F8B\u3048.jp/", "https://%E4%BE%8B%E3%81%88.jp/"},
      {"https://example.org/\u30D1\u30B9", "https://example.org/%E3%83%91%E3%82%B9"},
      {"HTTPS://Example.com/a?b=1#c", "HTTPS://Example.com/a?b=1#c"},
      {"https://example.com/caf%C3%A9", "https://example.com/caf%C3%A9"},
      // Only part of the text is the link.
      {"https://exa mple.com", std::nullopt},
      {"https://example.com/a.", std::nullopt},
      {"see https://example.com", std::nullopt},
      {"https://exa<mple.com", std::nullopt},
      // Links the detection writes otherwise than they are typed.
      {"www.example.com", std::nullopt},
      {"ann@example.com", std::nullopt},
      {"example.com", std::nullopt},
      {"", std::nullopt},
      {"https://example.com:x/a", std::nullopt},
      {"\xff", std::nullopt},
  };
  for (const WholeLinkCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeLinkURL(c.text), c.url);
    // The chat's detection gives the same link in a message of the text alone.
    if (c.url) {
      const std::optional<DetectedLink> detected = detectFirstLink(c.text);
      ASSERT_TRUE(detected);
      EXPECT_EQ(detected->url, *c.url);
    }
  }
}

// Long runs and invalid UTF-8 have to come back with a valid result. Whether a link is found in
// them is mostly left open; if one is, its range must be non-empty and within the text, and its
// URL must parse.
TEST(LinkDetectorTest, OddInputEndsWithoutACrash) {
  std::vector<std::string> texts = {
      std::string(100000, '@'),      std::string(100000, ':'), std::string(100000, 'w'),
      std::string(100000, '\xff'),   std::string(100000, '.'), std::string(100000, '('),
      "\xff\xfe https://x.com \xc0",
  };
  std::string wwws;
  std::string mails;
  std::string schemes;
  // Each repetition offers a new place where a link could begin, so these texts hold 10000
  // candidate starts each.
  for (int i = 0; i < 10000; ++i) {
    wwws += "www.";
    mails += "a.b@";
    schemes += "a:/";
  }
  texts.push_back(wwws);
  texts.push_back(mails);
  texts.push_back(schemes);
  texts.push_back("https://" + std::string(100000, 'a') + ")");
  for (const std::string& t : texts) {
    std::optional<DetectedLink> link = detectFirstLink(t);
    if (link) {
      EXPECT_LE(link->range.end(), text::utf16Length(t));
      EXPECT_GT(link->range.length, 0);
      EXPECT_TRUE(Url::parse(link->url)) << link->url;
    }
  }
  std::optional<DetectedLink> link = detectFirstLink("\xff\xfe https://x.com \xc0");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->url, "https://x.com");
  // Each of the two invalid bytes in front counts as one unit, so with the space the link starts
  // at 3.
  EXPECT_EQ(link->range.location, 3);
}

}  // namespace
}  // namespace pavisk
