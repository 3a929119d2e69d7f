#pragma once

// The first web link in a message and where it stands. Links the link
// detection finds come first (e-mail addresses are passed over); a bare
// domain such as "example.com/page" is the fallback, read as an "https://"
// link unless its last label is a file extension ("notes.txt"). A bare domain
// inside a stretch the detection refused as a link (as "example.com" in
// "http://example.com:x/a") is none: the link is missed rather than changed.
//
// Pure, thread-safe and total.

#include <unicode/unistr.h>

#include <optional>
#include <string_view>

#include "support/regex.hpp"
#include "support/url.hpp"

namespace pavisk {

class LinkDetector {
 public:
  LinkDetector() = delete;

  struct Found {
    Url url;
    // In UTF-16 units of the text; absent when it would split a character.
    std::optional<Utf16Range> range;
  };
  static std::optional<Found> first(const icu::UnicodeString& text);

  static std::optional<Url> firstURL(std::string_view text);
  // Where the link of `firstURL` stands, in UTF-16 units of the text
  // (invalid UTF-8 bytes count as one U+FFFD each).
  static std::optional<Utf16Range> range(std::string_view text);
  // The first bare domain whose last label is not a file extension: the
  // first match of
  //   (?<![\w@.])(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+([a-z]{2,})(?:/[^\s]*)?(?![\w@])
  // (case-insensitive, ICU's classes) whose group 1 is not one, found by a
  // scan in linear time.
  static std::optional<Utf16Range> bareDomainRange(std::string_view text);
};

}  // namespace pavisk
