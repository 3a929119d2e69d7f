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

}  // namespace

LinkMetadataFetcher::LinkMetadataFetcher(std::shared_ptr<PageFetcher> pages, double timeout)
    : pages_(std::move(pages)), timeout_(timeout) {}

std::optional<Url> LinkMetadataFetcher::defaultIcon(const Url& url) {
  if (url.scheme().empty() || url.host().empty())
    return std::nullopt;
  return Url::parse(url.scheme() + "://" + hostInAddress(url.host()) + "/favicon.ico");
}

std::optional<std::string> LinkMetadataFetcher::site(const Url& url) {
  std::string host = url.host();
  // Only a leading "www." label goes: "newww.example.com" keeps its name.
  if (host.size() > 4 && text::equalsIgnoringCase(std::string_view(host).substr(0, 4), "www."))
    host.erase(0, 4);
  if (host.empty())
    return std::nullopt;
  return host;
}

std::string LinkMetadataFetcher::pageText(const PageResponse& response) {
  std::optional<std::string> decoded;
  if (response.contentType) {
    if (const auto name = charset::fromContentType(*response.contentType))
      decoded = charset::decode(response.body, *name);
  }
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
      PageRequest{url.absoluteString(), std::string(kUserAgent), timeout_, kMaxPageBytes});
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
