// Link detection on any bytes.
//
// Invariants: every reported URL parses and has a scheme; ranges lie inside
// the text and split no character; refused stretches come in order, before
// the link; without e-mails no "mailto:" link is reported; the capture's
// link parses and its range lies inside the text; and on short texts the
// bare-domain scan gives exactly what its regular expression gives.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/capture/link_detector.hpp"
#include "core/detect/link_detector.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/url.hpp"
#include "detect_fuzz_checks.hpp"

using namespace pavisk;
using pavisk::fuzz::require;

namespace {

const Regex& bareDomainExpression() {
  static const Regex re(
      R"((?<![\w@.])(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+([a-z]{2,})(?:/[^\s]*)?(?![\w@]))",
      Regex::kCaseInsensitive);
  return re;
}

std::optional<Utf16Range> expressionRange(std::string_view text) {
  static constexpr std::array<std::string_view, 23> kExtensions = {
      "txt",  "pdf", "md",   "swift", "js",   "ts",  "py",  "png", "jpg", "jpeg", "gif", "doc",
      "docx", "xls", "xlsx", "csv",   "json", "zip", "mov", "mp4", "mp3", "html", "sh"};
  for (const auto& m : bareDomainExpression().allMatches(text)) {
    const std::string last = text::lowercased(m.group(1));
    if (std::find(kExtensions.begin(), kExtensions.end(), last) != kExtensions.end())
      continue;
    return m.range(0);
  }
  return std::nullopt;
}

void checkSearch(const icu::UnicodeString& text, const LinkSearch& search, bool emails) {
  int32_t after = 0;
  for (const Utf16Range& r : search.refused) {
    fuzz::requireRangeIn(text, r, "refused range");
    require(r.location >= after, "refused stretches in order");
    after = r.end();
  }
  if (!search.link)
    return;
  fuzz::requireRangeIn(text, search.link->range, "link range");
  require(search.link->range.location >= after, "link after the refused stretches");
  const auto url = Url::parse(search.link->url);
  require(url.has_value(), "reported URL parses");
  require(!url->scheme().empty(), "reported URL has a scheme");
  require(emails || url->scheme() != "mailto", "e-mails passed over");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const icu::UnicodeString text = text::toUnicode(input);

  const auto first = detectFirstLink(input);
  const LinkSearch all = searchLinks(text);
  require(first == all.link, "detectFirstLink is the search's link");
  checkSearch(text, all, true);
  checkSearch(text, searchLinks(text, false), false);

  if (const auto found = LinkDetector::first(text)) {
    require(Url::parse(found->url.absoluteString()).has_value(), "capture URL parses");
    require(!found->url.scheme().empty() && found->url.scheme() != "mailto", "a web link");
    if (found->range)
      fuzz::requireRangeIn(text, *found->range, "capture range");
  }

  // The regular expression stays fast on short texts.
  if (size <= 300)
    require(LinkDetector::bareDomainRange(input) == expressionRange(input), "bare domains");
  return 0;
}
