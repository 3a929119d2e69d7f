/*
 * Downloads pages from a local HTTP server with the curl fetcher, first on its own and then
 * beneath LinkMetadataFetcher, which turns a page into title, site, summary, image and icon. A
 * fetch gives either a PageResponse, whatever its HTTP status, or a PageFetchError with the kind
 * of failure; small helpers build the request and take that result apart. Pages and redirects are
 * registered on the server before the fetch that needs them, and its record of requests is read
 * afterwards. A typed suite at the end holds the real fetcher and the fake one to the same checks.
 */
#include "platform/linkfetch/curl_page_fetcher.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/bookmarks/link_metadata_fetcher.hpp"
#include "fakes/fake_page_fetcher.hpp"
#include "support/local_http_server.hpp"

namespace pavisk {
namespace {

using testing::LocalHttpServer;

// Uses the user agent and byte cap that LinkMetadataFetcher declares, so the direct tests ask as
// the metadata fetcher's own constants would have it. A test that needs another cap changes
// maxBytes on the returned value.
PageRequest request(const std::string& url, double timeout = testing::kPatienceSeconds) {
  return PageRequest{url, std::string(LinkMetadataFetcher::kUserAgent), timeout,
                     LinkMetadataFetcher::kMaxPageBytes};
}

// The reference points into the argument, so with a temporary result it is good only until the end
// of that statement. Tests that read several fields keep the result in a variable first.
const PageResponse& response(const PageFetchResult& result) {
  // Static because it is returned by reference; after a failed download the caller reads this
  // blank response instead of a null pointer.
  static const PageResponse none;
  const auto* r = std::get_if<PageResponse>(&result);
  // The streamed message is evaluated only when the check fails, which is when the result holds an
  // error; std::get would throw on a result that holds a response.
  EXPECT_NE(r, nullptr) << "the download failed: " << std::get<PageFetchError>(result).message;
  return r != nullptr ? *r : none;
}

// Gives nullopt when the fetch got a response, so comparing with an expected failure also fails if
// the download unexpectedly succeeded.
std::optional<PageFetchFailure> failure(const PageFetchResult& result) {
  if (const auto* e = std::get_if<PageFetchError>(&result))
    return e->failure;
  return std::nullopt;
}

// Holds two competing titles, an HTML entity, uneven white space and relative addresses, so one
// page exercises each of these steps in ReadsAFullPage.
const std::string kPage =
    "<html><head><title>Plain</title>"
    "<meta property=\"og:title\" content=\"Harbour &amp; Sons\">"
    "<meta property=\"og:site_name\" content=\"Harbour\">"
    "<meta name=\"description\" content=\"Boats  and\n sails\">"
    "<meta property=\"og:image\" content=\"/img/a.png\">"
    "<link rel=\"icon\" href=\"/icon.png\">"
    "</head><body>x</body></html>";

// GoogleTest builds a new fixture for each test, so the recorded requests, which the tests compare
// exactly, hold nothing from an earlier one.
class CurlPageFetcherTest : public ::testing::Test {
 protected:
  LocalHttpServer server;
  CurlPageFetcher curl;
};

TEST_F(CurlPageFetcherTest, DownloadsAPageWithTheRequestsIdentity) {
  server.page("/page", kPage);
  const auto result = curl.fetch(request(server.url("/page")));
  const auto& r = response(result);
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(r.body, kPage);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.finalURL, server.url("/page"));
  EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // Spelled out instead of taken from kUserAgent, so that a change to the constant shows up here.
  EXPECT_EQ(requests[0].headers.at("user-agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/18.0 Safari/605.1.15");
}

TEST_F(CurlPageFetcherTest, ReportsEveryStatusAsAResponse) {
  server.page("/missing", "<title>Not here</title>", 404);
  server.page("/empty", "", 204);
  EXPECT_EQ(response(curl.fetch(request(server.url("/missing")))).statusCode, 404);
  const auto empty = curl.fetch(request(server.url("/empty")));
  EXPECT_EQ(response(empty).statusCode, 204);
  EXPECT_EQ(response(empty).body, "");
}

TEST_F(CurlPageFetcherTest, FollowsARedirectChainToTheFinalAddress) {
  server.redirect("/a", "/b", 301);
  server.redirect("/b", server.url("/c"), 302);
  // The chain mixes forms of target: an absolute path, a full address and here a bare "d", which
  // resolves against /c to /d.
  server.redirect("/c", "d", 307);
  server.page("/d", kPage);
  const auto result = curl.fetch(request(server.url("/a")));
  EXPECT_EQ(response(result).statusCode, 200);
  EXPECT_EQ(response(result).finalURL, server.url("/d"));
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
}

TEST_F(CurlPageFetcherTest, RefusesEverySchemeButHttpAndHttps) {
  // On the first request: nothing is fetched at all.
  const std::string port = std::to_string(server.port());
  // The addresses with a host point at the port the local server listens on, so a refusal cannot
  // be mistaken for a failed connection. Text that is no address at all counts as a refused scheme
  // too, not as a transport failure.
  const std::vector<std::string> urls = {"file:///etc/passwd",
                                         "ftp://127.0.0.1:" + port + "/",
                                         "dict://127.0.0.1:" + port + "/d",
                                         "gopher://127.0.0.1:" + port,
                                         "smb://127.0.0.1:" + port + "/share",
                                         "not a url"};
  for (const auto& url : urls) {
    EXPECT_EQ(failure(curl.fetch(request(url))), PageFetchFailure::refusedScheme) << url;
  }
  EXPECT_TRUE(server.requests().empty());
  // On a redirect.
  server.redirect("/to-file", "file:///etc/passwd");
  server.redirect("/to-ftp", "ftp://127.0.0.1:" + port + "/x");
  EXPECT_EQ(failure(curl.fetch(request(server.url("/to-file")))), PageFetchFailure::refusedScheme);
  EXPECT_EQ(failure(curl.fetch(request(server.url("/to-ftp")))), PageFetchFailure::refusedScheme);
  // Each redirect was asked for once and its target never reached the server.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/to-file", "/to-ftp"}));
}

TEST_F(CurlPageFetcherTest, StopsTheDownloadAtTheCap) {
  const std::string big(5 * 1000 * 1000, 'a');
  server.page("/big", big);
  const auto result = curl.fetch(request(server.url("/big")));
  EXPECT_EQ(response(result).statusCode, 200);
  // The cap is 600,000 bytes, and what arrived before it is kept from the first byte on, not
  // thrown away.
  EXPECT_EQ(response(result).body, big.substr(0, 600000));
  EXPECT_TRUE(response(result).truncated);
  // The connection was closed long before the whole body was out.
  const auto delivery = server.delivery("/big");
  ASSERT_TRUE(delivery);
  EXPECT_TRUE(delivery->clientWentAway);
  // The bound is half the body, 2,500,000 bytes, and not the cap: socket buffers can take in data
  // the client never reads, so the server may send well over 600,000.
  EXPECT_LT(delivery->bodyBytesSent, big.size() / 2);
}

TEST_F(CurlPageFetcherTest, ABodyOfExactlyTheCapIsWhole) {
  const std::string body(1000, 'b');
  server.page("/exact", body);
  auto r = request(server.url("/exact"));
  // The boundary case: 1000 bytes under a cap of 1000 fill it without passing it, so reaching the
  // cap alone must not set truncated.
  r.maxBytes = 1000;
  const auto result = curl.fetch(r);
  EXPECT_EQ(response(result).body, body);
  EXPECT_FALSE(response(result).truncated);
}

TEST_F(CurlPageFetcherTest, GivesUpOnAServerThatNeverAnswers) {
  LocalHttpServer::Reply silent;
  silent.neverAnswer = true;
  server.route("/silent", silent);
  // The server never answers: only the request's own limit can end it.
  EXPECT_EQ(failure(curl.fetch(request(server.url("/silent"), 0.3))), PageFetchFailure::timedOut);
}

TEST_F(CurlPageFetcherTest, ANonexistentServerIsATransportFailure) {
  // A port nobody listens on: bind one, then close it.
  std::string url;
  {
    LocalHttpServer gone;
    url = gone.url("/");
  }
  EXPECT_EQ(failure(curl.fetch(request(url))), PageFetchFailure::transport);
}

// The whole metadata road over the real download.
class LinkFetchRoadTest : public ::testing::Test {
 protected:
  // Makes a new fetcher for each call, so two fetches in one test share only the server. The path
  // must give an address that Url::parse accepts, since the result is dereferenced at once.
  LinkInfo fetch(const std::string& path, double timeout = testing::kPatienceSeconds) {
    LinkMetadataFetcher fetcher(std::make_shared<CurlPageFetcher>(), timeout);
    return fetcher.fetch(*Url::parse(server.url(path)));
  }
  std::string address(const std::string& path) const { return server.url(path); }

  LocalHttpServer server;
};

TEST_F(LinkFetchRoadTest, ReadsAFullPage) {
  server.page("/page", kPage);
  const LinkInfo info = fetch("/page");
  // The og:title wins over the plain title element, and &amp; is decoded.
  EXPECT_EQ(info.title, "Harbour & Sons");
  EXPECT_EQ(info.site, "Harbour");
  // The two spaces, and the line break with its space, each shrink to a single space.
  EXPECT_EQ(info.summary, "Boats and sails");
  EXPECT_EQ(info.imageURL, Url::parse(address("/img/a.png")));
  EXPECT_EQ(info.iconURL, Url::parse(address("/icon.png")));
}

TEST_F(LinkFetchRoadTest, ResolvesRelativeAddressesAgainstTheFinalAddress) {
  server.redirect("/old/start", "/new/place/");
  server.page("/new/place/", "<meta property=og:image content=\"img/b.png\"><title>T</title>");
  const LinkInfo info = fetch("/old/start");
  EXPECT_EQ(info.title, "T");
  // Taken against /new/place/, img/b.png gives /new/place/img/b.png; against the link's own
  // /old/start it would have given /old/img/b.png.
  EXPECT_EQ(info.imageURL, Url::parse(address("/new/place/img/b.png")));
  // No icon on the page: the default one of the link itself, on its port.
  EXPECT_EQ(info.iconURL, Url::parse(address("/favicon.ico")));
}

TEST_F(LinkFetchRoadTest, ScansA204ButNotA404) {
  server.page("/missing", kPage, 404);
  server.page("/empty", "", 204);
  // What remains when a page yields nothing: the link's host as the site and /favicon.ico on the
  // same port as the icon.
  const LinkInfo bare{std::nullopt, "127.0.0.1", std::nullopt, std::nullopt,
                      Url::parse(address("/favicon.ico"))};
  // This 404 carries the full kPage, so the bare result shows that its body was not used.
  EXPECT_EQ(fetch("/missing"), bare);
  EXPECT_EQ(fetch("/empty"), bare);
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/missing", "/empty"}));
}

TEST_F(LinkFetchRoadTest, ARedirectToAFileGivesNoMetadata) {
  server.redirect("/sneaky", "file:///etc/passwd");
  const LinkInfo info = fetch("/sneaky");
  EXPECT_EQ(info.title, std::nullopt);
  EXPECT_EQ(info.summary, std::nullopt);
  // The site comes from the link that was asked for, so it is present even though the download
  // failed.
  EXPECT_EQ(info.site, "127.0.0.1");
}

TEST_F(LinkFetchRoadTest, AHugePageIsReadUpToTheCap) {
  std::string page = "<head><title>Big</title></head>";
  page += std::string(5 * 1000 * 1000, 'x');
  server.page("/big", page);
  // The title stands in the first few bytes, well before the cut at the cap, so a truncated page
  // still gives its metadata.
  EXPECT_EQ(fetch("/big").title, "Big");
  ASSERT_TRUE(server.delivery("/big"));
  EXPECT_TRUE(server.delivery("/big")->clientWentAway);
}

TEST_F(LinkFetchRoadTest, ASilentServerLeavesTheFieldsAbsentWithinTheLimit) {
  LocalHttpServer::Reply silent;
  silent.neverAnswer = true;
  server.route("/silent", silent);
  const LinkInfo info = fetch("/silent", 0.3);
  EXPECT_EQ(info.title, std::nullopt);
  EXPECT_EQ(info.site, "127.0.0.1");
}

TEST_F(LinkFetchRoadTest, ReadsTheCharacterSetTheServerDeclares) {
  // The bytes E9 and E8 are é and è in ISO-8859-1, but standing alone they are not valid UTF-8.
  // With UTF-8 declared, or no set at all, each becomes U+FFFD, and the valid pair C3 A9 after
  // such a byte still reads as é.
  server.page("/latin", "<title>Caf\xE9 cr\xE8me</title>", 200, "text/html; charset=ISO-8859-1");
  server.page("/broken", "<title>Caf\xE9 cr\xE8me</title>", 200, "text/html");
  server.page("/broken-utf8", "<title>Caf\xE9 \xC3\xA9</title>", 200, "text/html; charset=utf-8");
  EXPECT_EQ(fetch("/latin").title, "Caf\u00E9 cr\u00E8me");
  EXPECT_EQ(fetch("/broken").title, "Caf\uFFFD cr\uFFFDme");
  EXPECT_EQ(fetch("/broken-utf8").title, "Caf\uFFFD \u00E9");
}

TEST_F(LinkFetchRoadTest, AHostBeyondAsciiIsAskedForInItsIdnaForm) {
  server.page("/buch", "<title>B\u00FCcher</title>");
  const std::string port = std::to_string(server.port());
  // The name leads to the local server, as its ASCII form would on the network.
  LinkMetadataFetcher fetcher(std::make_shared<CurlPageFetcher>(std::vector<std::string>{
                                  "xn--bcher-kva.example:" + port + ":127.0.0.1"}),
                              testing::kPatienceSeconds);
  // As the link detector writes it: the host percent-encoded.
  const LinkInfo info = fetcher.fetch(*Url::parse("http://b%C3%BCcher.example:" + port + "/buch"));
  EXPECT_EQ(info.title, "B\u00FCcher");
  EXPECT_EQ(info.site, "b\u00FCcher.example");
  ASSERT_EQ(server.requests().size(), 1u);
  // One host in three spellings: percent-encoded in the link, Unicode in the site shown to the
  // user, and ASCII in the header sent to the server.
  EXPECT_EQ(server.requests()[0].headers.at("host"), "xn--bcher-kva.example:" + port);
}

TEST_F(LinkFetchRoadTest, ADeclaredSetTheBodyIsNotInGivesWayToUtf8) {
  const std::string ascii = "<html><head><title>Plain ~ page</title></head></html>";
  // Odd and even lengths: UTF-16 reads an even one whole, as nonsense.
  for (const std::string& body : {ascii, ascii + "\n"}) {
    // IBM037 and cp500 are EBCDIC sets, in which the byte for an ASCII < means something else.
    // Decoding by them raises no error yet leaves no title tag to find, so a check for decoding
    // errors alone would not be enough.
    for (const char* set : {"UTF-16", "utf-16le", "UTF-32", "UTF-7", "IBM037", "cp500"}) {
      server.page("/declared", body, 200, std::string("text/html; charset=") + set);
      EXPECT_EQ(fetch("/declared").title, "Plain ~ page") << set << " " << body.size();
    }
  }
  // Pages truly in the set they declare are still read in it.
  for (const std::u16string title : {u"Caf\u00E9", u"Cafe"}) {
    std::string utf16le;
    for (const char16_t c : u"<title>" + title + u"</title>") {
      // Low byte first, as UTF-16LE has it, and with no byte order mark: é, U+00E9, becomes E9 00.
      utf16le += static_cast<char>(c & 0xFF);
      utf16le += static_cast<char>(c >> 8);
    }
    server.page("/utf16", utf16le, 200, "text/html; charset=UTF-16LE");
    // "Cafe" is the harder of the two. Its page is ASCII letters alternating with zero bytes,
    // which is also valid UTF-8, so validity as UTF-8 is no reason to drop the declared set.
    EXPECT_EQ(fetch("/utf16").title, title == u"Cafe" ? "Cafe" : "Caf\u00E9");
  }
}

// The fake fetcher keeps the real one's contract.
struct RealHost {
  LocalHttpServer server;
  CurlPageFetcher fetcher;
  std::string serve(const std::string& path, const std::string& body, int status) {
    server.page(path, body, status);
    return server.url(path);
  }
};

// Registers pages under the whole address, where RealHost registers a path and lets the server
// supply host and port. Callers must therefore fetch the address that serve() returns.
struct FakeHost {
  testing::FakePageFetcher fetcher;
  std::string serve(const std::string& path, const std::string& body, int status) {
    const std::string url = "http://fake.test" + path;
    fetcher.page(url, body, status);
    return url;
  }
};

// A host needs a fetcher member and a serve() that returns the address to fetch; the tests use
// nothing else of it. They reach it through this->, because a plain name is not looked up in a
// base class that depends on the template parameter.
template <typename Host>
class PageFetcherContractTest : public ::testing::Test {
 protected:
  Host host;
};

using Hosts = ::testing::Types<RealHost, FakeHost>;
TYPED_TEST_SUITE(PageFetcherContractTest, Hosts);

TYPED_TEST(PageFetcherContractTest, AnswersWithStatusBodyAndFinalAddress) {
  const std::string url = this->host.serve("/p", "<title>x</title>", 200);
  const auto result = this->host.fetcher.fetch(request(url));
  EXPECT_EQ(response(result).statusCode, 200);
  EXPECT_EQ(response(result).body, "<title>x</title>");
  EXPECT_EQ(response(result).finalURL, url);
  EXPECT_FALSE(response(result).truncated);
  const std::string missing = this->host.serve("/m", "gone", 404);
  EXPECT_EQ(response(this->host.fetcher.fetch(request(missing))).statusCode, 404);
}

TYPED_TEST(PageFetcherContractTest, CutsTheBodyAtTheCap) {
  // 100,000 bytes more than the cap, so both fetchers have to cut.
  const std::string url = this->host.serve("/big", std::string(700000, 'z'), 200);
  const auto result = this->host.fetcher.fetch(request(url));
  EXPECT_EQ(response(result).body.size(), 600000u);
  EXPECT_TRUE(response(result).truncated);
}

// Nothing is served first: the fake too must refuse by scheme, not merely report an address it
// does not know.
TYPED_TEST(PageFetcherContractTest, RefusesOtherSchemes) {
  for (const char* url : {"file:///etc/hosts", "ftp://example.com/", "mailto:a@b.c"})
    EXPECT_EQ(failure(this->host.fetcher.fetch(request(url))), PageFetchFailure::refusedScheme);
}

}  // namespace
}  // namespace pavisk
