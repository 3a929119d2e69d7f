#pragma once

// Link detection in free text: the first link of a message and where it
// stands. Recognised: links with a scheme ("https://…", "ftp://…",
// "mailto:…"), links that start with "www." (reported with "http://" in
// front) and e-mail addresses (reported as "mailto:" links). Bare domains
// without "www." are not links here. Trailing punctuation and an unbalanced
// closing bracket are left out of a link.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/regex.hpp"

namespace pavisk {

struct DetectedLink {
  // UTF-16 code units of the given text.
  Utf16Range range;
  // The link with its scheme, e.g. "https://example.com/a", "http://www.x.org",
  // "mailto:ann@example.com".
  std::string url;
  bool operator==(const DetectedLink&) const = default;
};

// The first link of `text`; absent when there is none. Total: never throws,
// for any bytes.
std::optional<DetectedLink> detectFirstLink(std::string_view text);

}  // namespace pavisk
