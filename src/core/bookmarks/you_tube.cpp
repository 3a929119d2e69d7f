/*
 * Finds the identifier in a link by its host first and its path second, then accepts it through
 * one shared shape check; the thumbnail address is built from an identifier that passed.
 */
#include "core/bookmarks/you_tube.hpp"

#include <array>
#include <vector>

#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr std::array<std::string_view, 4> kIdentifierPaths = {"shorts", "embed", "live", "v"};

// The path's components between slashes, empty ones left out, each
// percent-decoded.
std::vector<std::string> pathComponents(const std::string& path) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    // Splitting comes before decoding, so a "%2F" stays inside its component instead of making
    // two.
    if (end > from)
      out.push_back(percentDecode(std::string_view(path).substr(from, end - from)));
    if (slash == std::string::npos)
      break;
    from = slash + 1;
  }
  return out;
}

bool isHostOrSubdomain(const std::string& host, std::string_view domain) {
  if (host == domain)
    return true;
  // The byte before the domain must be a dot, so "m.youtube.com" passes and "notyoutube.com" does
  // not. The size test keeps that index in range and asks for at least one character before the
  // dot.
  return host.size() > domain.size() + 1 && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// Just ASCII letters, digits, "-" and "_" pass, so thumbnail can put the result into an address
// without escaping.
bool isIdentifier(const std::string& candidate) {
  if (candidate.size() != 11)
    return false;
  for (const char c : candidate) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> YouTube::videoID(const Url& url) {
  const std::string host = text::lowercased(url.host());
  if (host.empty())
    return std::nullopt;
  const auto components = pathComponents(url.path());
  std::optional<std::string> candidate;
  if (host == kShortLinkHost) {
    if (!components.empty())
      candidate = components[0];
  } else if (isHostOrSubdomain(host, kMainHost) || isHostOrSubdomain(host, kEmbedHost)) {
    if (components.empty())
      return std::nullopt;
    // A first component "watch" settles the choice: the identifier is then taken from the query
    // alone.
    if (components[0] == "watch") {
      candidate = url.queryValue("v");
    } else if (components.size() >= 2) {
      for (const auto word : kIdentifierPaths) {
        if (components[0] == word)
          candidate = components[1];
      }
    }
  }
  if (!candidate || !isIdentifier(*candidate))
    return std::nullopt;
  return candidate;
}

std::optional<Url> YouTube::thumbnail(const Url& url) {
  const auto id = videoID(url);
  if (!id)
    return std::nullopt;
  return Url::parse("https://" + std::string(kThumbnailHost) + "/vi/" + *id + "/hqdefault.jpg");
}

}  // namespace pavisk
