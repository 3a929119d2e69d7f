/*
 * Builds a bookmark card's title, site name, summary, image and icon from raw page text. The meta
 * tags are gathered once into a map, from which the text fields and the image take the first key
 * present in a fixed order of preference. The icon comes from a separate pass over the link tags.
 * Entities in meta contents are decoded while the map is filled, so its readers must not decode
 * them again; icon addresses and the title element are decoded where they are read.
 */
#include "core/bookmarks/open_graph.hpp"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "core/bookmarks/tag_scanner.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

using Meta = std::map<std::string, std::string>;

// Applied row by row to the whole text, so the order counts: "&amp;" comes first, and the
// references it uncovers are decoded by later rows. "&amp;lt;" becomes "&lt;" and then "<".
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNamedReferences = {{
    {"&amp;", "&"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&#x27;", "'"},
    {"&apos;", "'"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&nbsp;", " "},
}};

// A character a numeric reference may stand for: a Unicode scalar value that
// is not a control character (tab, line feed and carriage return excepted).
bool decodable(uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return false;
  if (c == '\t' || c == '\n' || c == '\r')
    return true;
  return !(c < 0x20 || (c >= 0x7F && c <= 0x9F));
}

// The numeric references, as the matches of "&#(x?)([0-9a-fA-F]+);" (only a
// lower-case "x" marks hexadecimal) in one pass from left to right.
std::string decodeNumeric(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&' || i + 1 >= text.size() || text[i + 1] != '#') {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t d = i + 2;
    const bool hex = d < text.size() && text[d] == 'x';
    if (hex)
      ++d;
    // The scan takes hexadecimal digits even without the "x", so "&#3A;" is matched as a whole,
    // then refused at the "A" because 10 is no decimal digit, and copied unchanged.
    std::size_t e = d;
    while (e < text.size() && text::hexDigitValue(text[e]) >= 0)
      ++e;
    // Only the "&" is copied here and the scan resumes at the next byte, so a reference starting
    // inside the failed one is still found: "&#&#65;" gives "&#A".
    if (e == d || e >= text.size() || text[e] != ';') {
      out.push_back(text[i++]);
      continue;
    }
    const uint32_t radix = hex ? 16 : 10;
    uint32_t value = 0;
    bool ok = true;
    // A digit is added only while the value so far is at most 0x10FFFF, so the result is at most
    // 0x10FFFF * 16 + 15, which fits 32 bits. The last digit can still pass 0x10FFFF; decodable
    // refuses that.
    for (std::size_t k = d; k < e && ok; ++k) {
      const auto digit = static_cast<uint32_t>(text::hexDigitValue(text[k]));
      if (digit >= radix)
        ok = false;
      else if (value > 0x10FFFF)
        ok = false;  // too large; stop before the number can overflow
      else
        value = value * radix + digit;
    }
    if (ok && decodable(value)) {
      out.append(text::fromCodePoint(static_cast<UChar32>(value)));
    } else {
      out.append(text.substr(i, e + 1 - i));
    }
    i = e + 1;
  }
  return out;
}

// Every run of white space becomes one space; spaces and tabs are trimmed;
// nothing left is absent.
std::optional<std::string> clean(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  std::string out = text::trimSpacesAndTabs(text::collapsingWhitespace(*text));
  if (out.empty())
    return std::nullopt;
  return out;
}

// Lower case; names are nearly always ASCII, which needs no ICU.
std::string lowercasedName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return text::lowercased(name);
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> lookup(const Meta& meta, std::string_view key) {
  const auto it = meta.find(std::string(key));
  if (it == meta.end())
    return std::nullopt;
  return it->second;
}

// The first of the keys present in the map, even when its value cleans to
// nothing.
std::optional<std::string> firstPresent(const Meta& meta,
                                        std::initializer_list<std::string_view> keys) {
  for (const auto key : keys) {
    if (auto value = lookup(meta, key))
      return value;
  }
  return std::nullopt;
}

// Keys are lower-cased and the first tag with non-empty content wins. An empty tag is passed over
// and does not block a later one of the same name.
Meta readMeta(std::string_view head) {
  Meta meta;
  for (const auto tag : TagScanner::tags(head, "meta")) {
    const auto attributes = OpenGraph::attributes(tag);
    auto key = attributes.find("property");
    if (key == attributes.end())
      key = attributes.find("name");
    if (key == attributes.end())
      continue;
    const auto content = attributes.find("content");
    if (content == attributes.end() || content->second.empty())
      continue;
    std::string name = lowercasedName(key->second);
    if (meta.contains(name))
      continue;
    meta.emplace(std::move(name), OpenGraph::decodeEntities(content->second));
  }
  return meta;
}

// An address from a page, resolved against the base. An empty reference is
// no address.
std::optional<Url> resolve(const Url& base, std::string_view reference) {
  if (reference.empty())
    return std::nullopt;
  return base.resolving(reference);
}

// Whether a lower-cased rel value names the relation, as a whole or as one of its space-separated
// words. The whole value is compared first because "shortcut icon" contains a space and can never
// equal a single word.
bool relationMatches(const std::string& rel, std::string_view relation) {
  if (rel == relation)
    return true;
  std::size_t from = 0;
  while (from <= rel.size()) {
    const std::size_t space = rel.find(' ', from);
    const std::size_t end = space == std::string::npos ? rel.size() : space;
    if (std::string_view(rel).substr(from, end - from) == relation)
      return true;
    if (space == std::string::npos)
      break;
    from = space + 1;
  }
  return false;
}

std::optional<Url> readIcon(std::string_view head, const Url& base) {
  struct LinkTag {
    std::optional<std::string> rel;  // lower-cased
    std::optional<std::string> href;
  };
  // The link tags are collected before choosing, since preference goes by relation and not by
  // place in the page: a usable "apple-touch-icon" near the end beats an "icon" at the top.
  std::vector<LinkTag> links;
  for (const auto tag : TagScanner::tags(head, "link")) {
    auto attributes = OpenGraph::attributes(tag);
    LinkTag link;
    if (const auto rel = attributes.find("rel"); rel != attributes.end())
      link.rel = lowercasedName(rel->second);
    if (const auto href = attributes.find("href"); href != attributes.end())
      link.href = std::move(href->second);
    links.push_back(std::move(link));
  }
  for (const auto relation : OpenGraph::kIconRelations) {
    for (const auto& link : links) {
      if (!link.rel || !relationMatches(*link.rel, relation))
        continue;
      // Only the first tag of a relation counts; without a usable address
      // the next relation is tried.
      if (link.href) {
        if (auto url = resolve(base, OpenGraph::decodeEntities(*link.href)))
          return url;
      }
      break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> readTitleElement(std::string_view head) {
  const auto element = TagScanner::firstTitleElement(head);
  if (!element)
    return std::nullopt;
  // Markup is removed before decoding, so a title written as "&lt;b&gt; explained" keeps its "<b>"
  // as text. The element's own title tags go with the markup.
  return text::trimWhitespaceAndNewlines(
      OpenGraph::decodeEntities(TagScanner::removingMarkup(*element)));
}

// The first key present decides alone: an "og:image" that is not http or https leaves the image
// absent even if "twitter:image" would do.
std::optional<Url> readImage(const Meta& meta, const Url& base) {
  const auto value = firstPresent(meta, {"og:image", "og:image:url", "twitter:image"});
  if (!value)
    return std::nullopt;
  auto url = resolve(base, *value);
  if (!url || (url->scheme() != "http" && url->scheme() != "https"))
    return std::nullopt;
  return url;
}

}  // namespace

OpenGraph::Page OpenGraph::parse(std::string_view page, const Url& baseURL) {
  // Invalid bytes read as U+FFFD, as everywhere else.
  std::string sanitized;
  if (!text::isValidUtf8(page)) {
    // `page` becomes a view into `sanitized`, which is declared outside this block so that the
    // bytes outlive the scan.
    sanitized = text::sanitizeUtf8(page);
    page = sanitized;
  }
  std::string_view head = page;
  if (const auto end = TagScanner::find(page, "</head>"))
    head = page.substr(0, *end);

  const Meta meta = readMeta(head);
  Page result;
  result.iconURL = readIcon(head, baseURL);
  result.imageURL = readImage(meta, baseURL);
  auto title = firstPresent(meta, {"og:title", "twitter:title"});
  // A meta title that is only white space is still present, so the title element is not read and
  // the title ends up absent.
  if (!title)
    title = readTitleElement(head);
  result.title = clean(title);
  result.siteName = clean(lookup(meta, "og:site_name"));
  result.summary =
      clean(firstPresent(meta, {"og:description", "twitter:description", "description"}));
  return result;
}

std::vector<std::string> OpenGraph::matches(std::string_view pattern, std::string_view text) {
  std::vector<std::string> out;
  try {
    const Regex re(pattern, Regex::kCaseInsensitive);
    for (const auto& m : re.allMatches(text))
      out.push_back(m.group());
  } catch (const std::invalid_argument&) {
    return {};
  }
  return out;
}

std::map<std::string, std::string> OpenGraph::attributes(std::string_view tag) {
  std::map<std::string, std::string> out;
  for (const auto& attribute : TagScanner::attributes(tag))
    out.insert_or_assign(lowercasedName(attribute.name), std::string(attribute.value));
  return out;
}

std::string OpenGraph::decodeEntities(std::string_view text) {
  std::string out(text);
  if (out.find('&') == std::string::npos)
    return out;
  // Named references go first and numeric ones last, so "&amp;#65;" ends as "A", while "&#38;lt;"
  // stops at "&lt;".
  for (const auto& [reference, replacement] : kNamedReferences)
    out = text::replacingAll(out, reference, replacement);
  return decodeNumeric(out);
}

}  // namespace pavisk
