#pragma once

// The first web link in a message and where it stands. Links the link
// detection finds come first (an e-mail address is passed over); a bare
// domain such as "example.com/page" is the fallback, read as an "https://"
// link unless its last label is a file extension ("notes.txt").
//
// Pure, thread-safe and total.

#include <optional>
#include <string_view>

#include "core/support/regex.hpp"
#include "core/support/url.hpp"

namespace pavisk {

class LinkDetector {
 public:
  LinkDetector() = delete;

  static std::optional<Url> firstURL(std::string_view text);
  // Where the link of `firstURL` stands, in UTF-16 units of the text
  // (invalid UTF-8 bytes count as one U+FFFD each).
  static std::optional<Utf16Range> range(std::string_view text);
  // The first bare domain whose last label is not a file extension.
  static std::optional<Utf16Range> bareDomainRange(std::string_view text);
};

}  // namespace pavisk
