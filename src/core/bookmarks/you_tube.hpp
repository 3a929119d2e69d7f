#pragma once

// Links to the video site: the 11-character video identifier of a video link
// and the address of the video's standard thumbnail, which the bookmark card
// shows instead of the page's own image.
//
// Recognised: the short-link host ("/<id>"), and on the main host, the
// privacy-enhanced embed host and their subdomains "/watch?v=<id>" and
// "/shorts/<id>", "/embed/<id>", "/live/<id>", "/v/<id>". Only the host is
// compared without regard to case.
//
// Pure, thread-safe and total.

#include <optional>
#include <string>
#include <string_view>

#include "support/url.hpp"

namespace pavisk {

class YouTube {
 public:
  YouTube() = delete;

  static constexpr std::string_view kMainHost = "youtube.com";
  static constexpr std::string_view kShortLinkHost = "youtu.be";
  static constexpr std::string_view kEmbedHost = "youtube-nocookie.com";
  static constexpr std::string_view kThumbnailHost = "i.ytimg.com";

  static std::optional<std::string> videoID(const Url& url);
  // "https://<thumbnail host>/vi/<id>/hqdefault.jpg" for a video link.
  static std::optional<Url> thumbnail(const Url& url);
};

}  // namespace pavisk
