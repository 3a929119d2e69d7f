#include "core/bookmarks/link_metadata_fetcher.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_page_fetcher.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::FakePageFetcher;
using testing::url;

TEST(LinkMetadataFetcherSite, TakesTheHostWithoutALeadingWww) {
  struct Case {
    const char* link;
    std::optional<std::string> site;
  };
  const Case cases[] = {
      {"https://www.example.com/a", "example.com"},
      {"https://WWW.Example.com", "Example.com"},
      {"https://newww.example.com", "newww.example.com"},
      {"https://shop.www.example.com", "shop.www.example.com"},
      {"https://wwwexample.com", "wwwexample.com"},
      {"https://example.com:8443/x", "example.com"},
      // Hosts beyond ASCII as a person reads them, whichever way written.
      {"https://xn--caf-dma.example/", "caf\u00E9.example"},
      {"https://www.XN--CAF-DMA.example/", "caf\u00E9.example"},
      {"http://b%C3%BCcher.example/", "b\u00FCcher.example"},
      {"http://shop.xn--bcher-kva.Example", "shop.b\u00FCcher.Example"},
      {"file:///etc/passwd", std::nullopt},
      {"mailto:ann@example.com", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkMetadataFetcher::site(url(c.link)), c.site) << c.link;
}

TEST(LinkMetadataFetcherIcon, FaviconOnTheSchemeHostAndPort) {
  struct Case {
    const char* link;
    std::optional<Url> icon;
  };
  const Case cases[] = {
      {"https://www.example.com/a/b?q=1#f", Url::parse("https://www.example.com/favicon.ico")},
      // The page's server answers on its port, and so does its icon.
      {"http://example.com:8080/x", Url::parse("http://example.com:8080/favicon.ico")},
      {"http://127.0.0.1:48950/", Url::parse("http://127.0.0.1:48950/favicon.ico")},
      {"http://[::1]:8080/x", Url::parse("http://[::1]:8080/favicon.ico")},
      {"https://example.com:443/", Url::parse("https://example.com:443/favicon.ico")},
      // No port written, or an empty one: the scheme's own.
      {"http://example.com:/x", Url::parse("http://example.com/favicon.ico")},
      // User information never goes into the icon's address.
      {"https://ann:secret@example.com:8443/x", Url::parse("https://example.com:8443/favicon.ico")},
      {"https://ann@example.com/x", Url::parse("https://example.com/favicon.ico")},
      {"file:///etc/passwd", std::nullopt},
      {"mailto:ann@example.com", std::nullopt},
      {"/relative/path", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkMetadataFetcher::defaultIcon(url(c.link)), c.icon) << c.link;
}

TEST(LinkMetadataFetcherAddress, AHostBeyondAsciiIsAskedForInItsIdnaForm) {
  struct Case {
    const char* link;
    const char* address;
  };
  const Case cases[] = {
      {"http://b%C3%BCcher.example:8080/a?q=%C3%BC#f",
       "http://xn--bcher-kva.example:8080/a?q=%C3%BC#f"},
      {"https://user@B%C3%9Ccher.example/", "https://user@xn--bcher-kva.example/"},
      {"https://stra%C3%9Fe.example/", "https://xn--strae-oqa.example/"},  // not "strasse"
      {"https://example.com/a", "https://example.com/a"},
      {"https://Example.COM/a", "https://Example.COM/a"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      // Not a valid name (a joiner where none may stand): left for the
      // download to fail on.
      {"https://a%E2%80%8Db.example/", "https://a%E2%80%8Db.example/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkMetadataFetcher::requestAddress(url(c.link)), c.address) << c.link;
}

class LinkMetadataFetcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakePageFetcher> pages = std::make_shared<FakePageFetcher>();
  LinkMetadataFetcher fetcher{pages};
};

TEST_F(LinkMetadataFetcherTest, AsksForThePageWithTheBrowserIdentityLimitAndCap) {
  LinkMetadataFetcher quick(pages, 2.5);
  quick.fetch(url("https://example.com/a"));
  ASSERT_EQ(pages->requests().size(), 1u);
  const PageRequest r = pages->requests()[0];
  EXPECT_EQ(r.url, "https://example.com/a");
  EXPECT_EQ(r.userAgent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/18.0 Safari/605.1.15");
  EXPECT_EQ(r.timeoutSeconds, 2.5);
  EXPECT_EQ(r.maxBytes, 600000u);
  EXPECT_EQ(LinkMetadataFetcher(pages).timeout(), 10);
}

TEST_F(LinkMetadataFetcherTest, PageFieldsReplaceTheDefaults) {
  PageResponse response;
  response.statusCode = 200;
  response.finalURL = "https://m.example.com/final/page";
  response.body =
      "<meta property=og:title content=Title><meta property=og:site_name content=Site>"
      "<meta property=og:image content=pic.png><link rel=icon href=/i.png>";
  pages->serve("https://www.example.com/start", response);
  const LinkInfo info = fetcher.fetch(url("https://www.example.com/start"));
  EXPECT_EQ(info, (LinkInfo{"Title", "Site", std::nullopt,
                            Url::parse("https://m.example.com/final/pic.png"),
                            Url::parse("https://m.example.com/i.png")}));
}

TEST_F(LinkMetadataFetcherTest, APageWithoutFieldsKeepsTheHostAndDefaultIcon) {
  pages->page("https://www.example.com/", "<p>plain</p>");
  EXPECT_EQ(fetcher.fetch(url("https://www.example.com/")),
            (LinkInfo{std::nullopt, "example.com", std::nullopt, std::nullopt,
                      Url::parse("https://www.example.com/favicon.ico")}));
}

TEST_F(LinkMetadataFetcherTest, OnlySuccessfulStatusesAreScanned) {
  const std::string page = "<title>Seen</title>";
  for (const long status : {199L, 200L, 204L, 299L, 300L, 404L, 500L}) {
    const std::string link = "https://example.com/" + std::to_string(status);
    pages->page(link, page, status);
    const bool scanned = status >= 200 && status <= 299;
    EXPECT_EQ(fetcher.fetch(url(link)).title,
              scanned ? std::optional<std::string>("Seen") : std::nullopt)
        << status;
  }
}

TEST_F(LinkMetadataFetcherTest, FailedDownloadsLeaveThePageFieldsAbsent) {
  pages->fail("https://example.com/t", PageFetchFailure::timedOut);
  pages->fail("https://example.com/x", PageFetchFailure::transport);
  for (const char* link : {"https://example.com/t", "https://example.com/x"}) {
    EXPECT_EQ(fetcher.fetch(url(link)),
              (LinkInfo{std::nullopt, "example.com", std::nullopt, std::nullopt,
                        Url::parse("https://example.com/favicon.ico")}));
  }
}

TEST_F(LinkMetadataFetcherTest, OnlyWebLinksAreDownloaded) {
  EXPECT_EQ(fetcher.fetch(url("file:///etc/passwd")), LinkInfo{});
  EXPECT_EQ(fetcher.fetch(url("ftp://files.example.com/a")).site, "files.example.com");
  fetcher.fetch(url("gopher://example.com/"));
  fetcher.fetch(url("mailto:ann@example.com"));
  EXPECT_TRUE(pages->requests().empty());
}

TEST_F(LinkMetadataFetcherTest, ReadsTheBodyUpToTheCap) {
  // A title that ends beyond the cap is not seen.
  std::string page = "<head><meta name=description content=early>";
  page += std::string(600000, ' ');
  page += "<title>Late</title></head>";
  pages->page("https://example.com/big", page);
  const LinkInfo info = fetcher.fetch(url("https://example.com/big"));
  EXPECT_EQ(info.summary, "early");
  EXPECT_EQ(info.title, std::nullopt);
}

TEST(LinkMetadataFetcherPageText, DecodesInTheDeclaredCharacterSetThenNfc) {
  struct Case {
    std::optional<std::string> contentType;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"text/html; charset=ISO-8859-1", "Caf\xE9", "Caf\u00E9"},
      {"text/html;charset=\"latin1\"", "\x93q\x94", "\u201Cq\u201D"},  // read as windows-1252
      {"text/html; charset=windows-1251", "\xCF\xF0\xE8", "\u041F\u0440\u0438"},
      {"text/html; charset=utf-8", "Caf\xE9", "Caf\uFFFD"},
      {"text/html", "Caf\xE9", "Caf\uFFFD"},
      {std::nullopt, "Cafe\xCC\x81", "Caf\u00E9"},  // NFC
      {"text/html; charset=no-such-set", "Caf\xC3\xA9", "Caf\u00E9"},
      // UTF-8 read in the single-byte set it declares stays so.
      {"text/html; charset=windows-1252", "<b>Caf\xC3\xA9</b>", "<b>Caf\u00C3\u00A9</b>"},
      // A set the body is plainly not in gives way to UTF-8.
      {"text/html; charset=UTF-16", "<b>Plain</b>", "<b>Plain</b>"},
      {"text/html; charset=UTF-32", "<b>Plain</b>", "<b>Plain</b>"},
      {"text/html; charset=UTF-7", "<b>a~b</b>", "<b>a~b</b>"},
      {"text/html; charset=IBM037", "<b>Caf\xC3\xA9</b>", "<b>Caf\u00E9</b>"},
      // Unless UTF-8 reads the body no better: control characters.
      {"text/html; charset=UTF-16LE", std::string("<\0b\0>\0", 6), "<b>"},
  };
  for (const auto& c : cases) {
    PageResponse response;
    response.contentType = c.contentType;
    response.body = c.body;
    EXPECT_EQ(LinkMetadataFetcher::pageText(response), c.text) << c.contentType.value_or("-");
  }
}

}  // namespace
}  // namespace pavisk
