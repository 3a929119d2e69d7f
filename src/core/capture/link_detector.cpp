#include "core/capture/link_detector.hpp"

#include <unicode/utf16.h>

#include <array>

#include "core/detect/link_detector.hpp"
#include "core/support/text.hpp"

namespace pavisk {

namespace {

const Regex& bareDomain() {
  static const Regex re(
      R"((?<![\w@.])(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+([a-z]{2,})(?:/[^\s]*)?(?![\w@]))",
      Regex::kCaseInsensitive);
  return re;
}

// Last labels that end a file name rather than a domain.
bool isFileExtension(std::string_view label) {
  static constexpr std::array<std::string_view, 23> kExtensions = {
      "txt",  "pdf", "md",   "swift", "js",   "ts",  "py",  "png", "jpg", "jpeg", "gif", "doc",
      "docx", "xls", "xlsx", "csv",   "json", "zip", "mov", "mp4", "mp3", "html", "sh"};
  for (const auto ext : kExtensions) {
    if (ext == label)
      return true;
  }
  return false;
}

// An e-mail link. Schemes are case-insensitive, so "MAILTO:" counts too (the
// URL type keeps its scheme in lower case).
bool isMailto(const Url& url) {
  return url.scheme() == "mailto";
}

}  // namespace

std::optional<Url> LinkDetector::firstURL(std::string_view text) {
  if (const auto link = detectFirstLink(text)) {
    if (auto url = Url::parse(link->url); url && !isMailto(*url))
      return url;
  }
  const auto r = bareDomainRange(text);
  if (!r)
    return std::nullopt;
  return Url::parse("https://" + text::utf16Substring(text, r->location, r->length));
}

std::optional<Utf16Range> LinkDetector::range(std::string_view text) {
  const auto link = detectFirstLink(text);
  if (!link)
    return bareDomainRange(text);
  if (const auto url = Url::parse(link->url); url && isMailto(*url)) {
    return bareDomainRange(text);
  }
  // The range must lie within the text and not split a character.
  const icu::UnicodeString u = text::toUnicode(text);
  const Utf16Range r = link->range;
  if (r.location < 0 || r.length < 0 || r.location > u.length() ||
      r.length > u.length() - r.location) {
    return std::nullopt;
  }
  auto splitsPair = [&u](int32_t at) {
    return at > 0 && at < u.length() && U16_IS_LEAD(u.charAt(at - 1)) && U16_IS_TRAIL(u.charAt(at));
  };
  if (splitsPair(r.location) || splitsPair(r.end()))
    return std::nullopt;
  return r;
}

std::optional<Utf16Range> LinkDetector::bareDomainRange(std::string_view text) {
  // Every bare domain holds a dot. Without one the expression would only
  // spend its time on long runs of letters, digits and hyphens ("3-3-3-…"),
  // which it tries from every position.
  if (text.find('.') == std::string_view::npos)
    return std::nullopt;
  for (const auto& m : bareDomain().allMatches(text)) {
    if (isFileExtension(text::lowercased(m.group(1))))
      continue;
    return m.range(0);
  }
  return std::nullopt;
}

}  // namespace pavisk
