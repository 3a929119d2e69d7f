#pragma once

// Reads what a bookmark card shows from the head of a web page: the Open
// Graph and Twitter-card meta tags, the title element and the icon links. A
// small scanner of its own (TagScanner), not an HTML parser: it looks only
// at the text before the first "</head>" and runs in time linear in it.
//
// Pure, thread-safe and total: any text gives a page, possibly with every
// field absent.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/url.hpp"

namespace pavisk {

class OpenGraph {
 public:
  OpenGraph() = delete;

  struct Page {
    std::optional<std::string> title;
    std::optional<std::string> siteName;
    std::optional<std::string> summary;
    std::optional<Url> imageURL;  // absolute, http or https
    std::optional<Url> iconURL;   // absolute
    bool operator==(const Page&) const = default;
  };

  // Scans one page; relative addresses are resolved against `baseURL` (the
  // address the page was finally downloaded from).
  static Page parse(std::string_view page, const Url& baseURL);

  // Every match of `pattern` (ICU syntax, compiled case-insensitively) in the
  // text, as the matched texts, in order. A pattern that does not compile
  // gives none.
  static std::vector<std::string> matches(std::string_view pattern, std::string_view text);

  // The attributes of one tag's text: names lower-cased, values as written
  // (quotes removed, not decoded); a later attribute of a name replaces an
  // earlier one. Attributes without "=" are not read.
  static std::map<std::string, std::string> attributes(std::string_view tag);

  // Decodes the named references "&amp;", "&quot;", "&#39;", "&#x27;",
  // "&apos;", "&lt;", "&gt;", "&nbsp;" (to a plain space), then the numeric
  // references "&#NN;" and "&#xHH;". A numeric reference to a surrogate, to
  // a number beyond U+10FFFF or to a control character other than tab, line
  // feed and carriage return stays as written.
  static std::string decodeEntities(std::string_view text);

  // The icon relations, most preferred first.
  static constexpr std::string_view kIconRelations[] = {"apple-touch-icon", "icon",
                                                        "shortcut icon"};
};

}  // namespace pavisk
