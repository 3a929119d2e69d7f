#pragma once

// Link detection in free text: the first link of a message and where it
// stands. Recognised: links with a scheme ("https://…", "ftp://…",
// "mailto:…"), links that start with "www." (reported with "http://" in
// front) and e-mail addresses (reported as "mailto:" links). Bare domains
// without "www." are not links here. Trailing punctuation and an unbalanced
// closing bracket are left out of a link.
//
// Every reported URL parses (Url::parse): characters a URL may not hold are
// percent-encoded. A stretch written like a link that no encoding makes into
// a URL of the same meaning (a port that is not a number, a broken host in
// brackets) is no link, and neither is anything inside it: the detection
// never reports a shorter or otherwise different link in its place.

#include <unicode/unistr.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/regex.hpp"

namespace pavisk {

struct DetectedLink {
  // UTF-16 code units of the given text.
  Utf16Range range;
  // The link with its scheme, e.g. "https://example.com/a", "http://www.x.org",
  // "mailto:ann@example.com".
  std::string url;
  bool operator==(const DetectedLink&) const = default;
};

struct LinkSearch {
  // The first link; absent when there is none.
  std::optional<DetectedLink> link;
  // The stretches before it (in the whole text, without a link) that are
  // written like a link but cannot be one, in order.
  std::vector<Utf16Range> refused;
};

// The first link of `text`; absent when there is none. Total: never throws,
// for any bytes.
std::optional<DetectedLink> detectFirstLink(std::string_view text);
// The same on text already in UTF-16, with the refused stretches. Without
// `emails`, e-mail addresses and "mailto:" links are passed over.
LinkSearch searchLinks(const icu::UnicodeString& text, bool emails = true);

// The URL of a link written with its scheme and "//" ("https://example.com/a
// b"), encoded as the detection encodes the links it finds; absent when it
// does not parse.
std::optional<std::string> linkURL(std::string_view written);

// The URL of `written` when all of it is one link with its scheme as the
// detection finds links in a message ("https://de.wikipedia.org/wiki/Straße"
// gives ".../Stra%C3%9Fe"), encoded as linkURL encodes it; absent when the
// detection finds no such link, or one that leaves part of the text out
// (a blank, trailing punctuation) or that it writes otherwise (a "www." link
// without its scheme, an e-mail address). Total: never throws.
std::optional<std::string> wholeLinkURL(std::string_view written);

}  // namespace pavisk
