#include "core/bookmarks/link_metadata_fetcher.hpp"

#include <variant>

#include "core/bookmarks/open_graph.hpp"
#include "support/charset.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

bool isWebScheme(const Url& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

// The host as it stands in an address: an IPv6 literal in brackets.
std::string hostInAddress(const std::string& host) {
  if (host.find(':') != std::string::npos)
    return "[" + host + "]";
  return host;
}

// What a reading of a page shows of its fitness: replacement characters,
// control characters other than tab and line breaks, and "<" characters.
struct Reading {
  std::size_t replacements = 0;
  std::size_t controls = 0;
  std::size_t openers = 0;
};

Reading readingOf(std::string_view utf8) {
  Reading reading;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '<') {
      ++reading.openers;
    } else if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') ||
               byte == 0x7F) {
      ++reading.controls;
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      ++reading.controls;  // U+0080 to U+009F
    } else if (utf8.substr(i, 3) == "\xEF\xBF\xBD") {
      ++reading.replacements;
    }
  }
  return reading;
}

// Whether the declared set's reading does worse than UTF-8's on a body that
// is clean UTF-8.
bool declaredSetFails(std::string_view body, std::string_view declared) {
  if (!text::isValidUtf8(body))
    return false;
  const Reading utf8 = readingOf(body);
  if (utf8.controls != 0)
    return false;
  const Reading reading = readingOf(declared);
  return reading.replacements > utf8.replacements || reading.controls != 0 ||
         reading.openers < utf8.openers;
}

}  // namespace

LinkMetadataFetcher::LinkMetadataFetcher(std::shared_ptr<PageFetcher> pages, double timeout)
    : pages_(std::move(pages)), timeout_(timeout) {}

std::optional<Url> LinkMetadataFetcher::defaultIcon(const Url& url) {
  if (url.scheme().empty() || url.host().empty())
    return std::nullopt;
  // The page's own server, port included; user information is left out, so
  // that no password travels into an address the views load and show.
  std::string server = hostInAddress(url.host());
  if (const auto port = url.port())
    server += ":" + std::to_string(*port);
  return Url::parse(url.scheme() + "://" + server + "/favicon.ico");
}

std::optional<std::string> LinkMetadataFetcher::site(const Url& url) {
  std::string host = displayHost(url.host());
  // Only a leading "www." label goes: "newww.example.com" keeps its name.
  if (host.size() > 4 && text::equalsIgnoringCase(std::string_view(host).substr(0, 4), "www."))
    host.erase(0, 4);
  if (host.empty())
    return std::nullopt;
  return host;
}

std::string LinkMetadataFetcher::requestAddress(const Url& url) {
  if (const auto ascii = asciiHost(url.host()); ascii && *ascii != url.host()) {
    if (const auto converted = url.replacingHost(*ascii))
      return converted->absoluteString();
  }
  return url.absoluteString();
}

std::string LinkMetadataFetcher::pageText(const PageResponse& response) {
  std::optional<std::string> decoded;
  if (response.contentType) {
    if (const auto name = charset::fromContentType(*response.contentType))
      decoded = charset::decode(response.body, *name);
  }
  if (decoded && declaredSetFails(response.body, *decoded))
    decoded.reset();
  if (!decoded)
    decoded = text::sanitizeUtf8(response.body);
  return text::nfc(*decoded);
}

LinkInfo LinkMetadataFetcher::fetch(const Url& url) {
  LinkInfo info;
  info.site = site(url);
  info.iconURL = defaultIcon(url);
  // Nothing but web pages is downloaded: a file, ftp or other link keeps
  // only what its address says.
  if (!isWebScheme(url) || url.host().empty() || !pages_)
    return info;

  const PageFetchResult result = pages_->fetch(
      PageRequest{requestAddress(url), std::string(kUserAgent), timeout_, kMaxPageBytes});
  const auto* response = std::get_if<PageResponse>(&result);
  if (response == nullptr || response->statusCode < 200 || response->statusCode > 299)
    return info;

  auto base = Url::parse(response->finalURL);
  if (!base || !base->isAbsolute())
    base = url;
  const OpenGraph::Page page = OpenGraph::parse(pageText(*response), *base);
  info.title = page.title;
  info.summary = page.summary;
  info.imageURL = page.imageURL;
  if (page.iconURL)
    info.iconURL = page.iconURL;
  if (page.siteName)
    info.site = page.siteName;
  return info;
}

}  // namespace pavisk
