#pragma once

// The few tag searches the page scan needs, written out by hand so that each
// runs in time linear in the page. Each function gives exactly what the ICU
// pattern named in its comment gives (case-insensitive where it says so,
// with ICU's \b, \w and \s), which the tests check against the patterns
// themselves; a backtracking engine needs quadratic time for these patterns
// on pages such as 600 KB of "<meta" without a ">".
//
// Offsets are bytes of the UTF-8 text. The text should be valid UTF-8; an
// invalid byte is read as one U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

class TagScanner {
 public:
  TagScanner() = delete;

  // Every match of "<NAME\b[^>]*>" (case-insensitive), in order; `name` is a
  // lower-case ASCII word such as "meta" or "link".
  static std::vector<std::string_view> tags(std::string_view text, std::string_view name);

  // The first match of "<title[^>]*>[\s\S]*?</title>" (case-insensitive).
  static std::optional<std::string_view> firstTitleElement(std::string_view text);

  // The text with every match of "<[^>]+>" removed.
  static std::string removingMarkup(std::string_view text);

  // Where the first match of a lower-case ASCII literal (compiled
  // case-insensitively) starts, searching from `from`.
  static std::optional<std::size_t> find(std::string_view text, std::string_view literal,
                                         std::size_t from = 0);

  // One match of the attribute pattern
  // "([\w:-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))" (case-sensitive):
  // the name (group 1, as written) and the value (group 2, 3 or 4).
  struct Attribute {
    std::string_view name;
    std::string_view value;
    bool operator==(const Attribute&) const = default;
  };
  // Every match of the attribute pattern in a tag's text, in order.
  static std::vector<Attribute> attributes(std::string_view tag);
};

}  // namespace pavisk
