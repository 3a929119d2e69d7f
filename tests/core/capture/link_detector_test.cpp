#include "core/capture/link_detector.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

struct Case {
  std::string text;
  const char* url;                  // nullptr: none
  std::optional<Utf16Range> range;  // of the link in the text
};

void expectLinks(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const auto url = LinkDetector::firstURL(c.text);
    EXPECT_EQ(url ? url->absoluteString() : "(none)", c.url ? c.url : "(none)");
    EXPECT_EQ(LinkDetector::range(c.text), c.range);
  }
}

// A link is found whole, encoded so that it parses, or not at all: never a
// shorter or otherwise different link in its place.
TEST(CaptureLinkDetector, LinksAreFoundWholeOrNotAtAll) {
  expectLinks({
      {"read https://example.com/search?filter[tag]=x later",
       "https://example.com/search?filter%5Btag%5D=x", Utf16Range{5, 40}},
      {"see http://example.com:x/a", nullptr, std::nullopt},
      {"see http://example.com:x/docs.example.org/a", nullptr, std::nullopt},
      {"www.example.com:x/a", nullptr, std::nullopt},
      {"see http://example.com:x/a or example.org", "https://example.org", Utf16Range{30, 11}},
      {"https://a@b@example.com/x", "https://a%40b@example.com/x", Utf16Range{0, 25}},
      {"https://example.com/a#b#c", "https://example.com/a#b%23c", Utf16Range{0, 25}},
      // A later link after an e-mail address keeps its own scheme.
      {"ann@x.com then http://b.com/page", "http://b.com/page", Utf16Range{15, 17}},
      {"mailto:ann@x.com then www.b.org", "http://www.b.org", Utf16Range{22, 9}},
      // Bare domains have their paths encoded too.
      {"check example.org/recipes/caf\u00e9", "https://example.org/recipes/caf%C3%A9",
       Utf16Range{6, 24}},
      {"example.org/search?tag[]=1", "https://example.org/search?tag%5B%5D=1", Utf16Range{0, 26}},
  });
}

// The bare-domain search runs in time linear in the text: long runs of
// labels, hyphens and dots that the expression it replaces went over again
// and again are read once, and the link at their end is found.
TEST(CaptureLinkDetector, LongRunsEndInTheirLink) {
  std::string hyphens;
  for (int i = 0; i < 50000; ++i)
    hyphens += "a-";
  expectLinks({
      {hyphens + "a.com", ("https://" + hyphens + "a.com").c_str(),
       Utf16Range{0, static_cast<int32_t>(hyphens.size()) + 5}},
      {hyphens + ".com", nullptr, std::nullopt},
      {hyphens + ".com see example.net", "https://example.net",
       Utf16Range{static_cast<int32_t>(hyphens.size()) + 9, 11}},
  });
  std::string labels;
  for (int i = 0; i < 30000; ++i)
    labels += "a.";
  expectLinks({
      {labels + "com", ("https://" + labels + "com").c_str(),
       Utf16Range{0, static_cast<int32_t>(labels.size()) + 3}},
  });
  std::string starts;
  for (int i = 0; i < 20000; ++i)
    starts += "a-b.c";
  EXPECT_TRUE(LinkDetector::bareDomainRange(starts + " x.io"));
}

// --- the bare-domain search gives what its expression gave -------------------

const Regex& bareDomainExpression() {
  static const Regex re(
      R"((?<![\w@.])(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+([a-z]{2,})(?:/[^\s]*)?(?![\w@]))",
      Regex::kCaseInsensitive);
  return re;
}

bool isFileExtension(const std::string& label) {
  static constexpr std::array<std::string_view, 23> kExtensions = {
      "txt",  "pdf", "md",   "swift", "js",   "ts",  "py",  "png", "jpg", "jpeg", "gif", "doc",
      "docx", "xls", "xlsx", "csv",   "json", "zip", "mov", "mp4", "mp3", "html", "sh"};
  return std::find(kExtensions.begin(), kExtensions.end(), label) != kExtensions.end();
}

std::optional<Utf16Range> expressionRange(const std::string& text) {
  for (const auto& m : bareDomainExpression().allMatches(text)) {
    if (isFileExtension(text::lowercased(m.group(1))))
      continue;
    return m.range(0);
  }
  return std::nullopt;
}

TEST(CaptureLinkDetector, BareDomainsAreThoseOfTheExpression) {
  const std::vector<std::string> pieces = {
      "a",      "b",          "ex",         "example", "com",    "co",     "uk",     "io",
      ".",      ".",          "-",          "-",       "/",      "@",      "_",      " ",
      " ",      "txt",        "PDF",        "Js",      "1",      "9",      "www",    ":",
      "#",      "?x=1",       "\u017f",     "\u212a",  "\u00e9", "\u0301", "\u00a0", "\u2028",
      "\u200d", "\U0001F600", "\U0001D7CE", "&",       "(",      ")",      "'",      "\"",
      "ab-",    "-cd",        "x.y",        "sh",
  };
  std::mt19937_64 random(4242);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  int found = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % 16);
    for (int k = 0; k < n; ++k)
      text += pieces[pick(random)];
    SCOPED_TRACE(text);
    const auto expected = expressionRange(text);
    ASSERT_EQ(LinkDetector::bareDomainRange(text), expected);
    found += expected.has_value();
  }
  EXPECT_GT(found, 250);
  for (const std::string text :
       {"notes.txt or sub.example.co.uk/a-b?c", "a.b", "x.com@y", "a.example.com_", "a.bc-d.com_",
        "a.b1.com", "1.2.3.4", "see example.com.", "foo.bar.baz.qux/p q"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(LinkDetector::bareDomainRange(text), expressionRange(text));
  }
}

}  // namespace
}  // namespace pavisk
