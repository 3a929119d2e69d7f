/*
 * Checks which text a Bookmark shows for itself and how it travels to JSON and back. The display
 * methods fall back from one field to another, and the cases pin down when an empty value counts
 * as present. The JSON tests compare the exact text first and then read it back into an equal
 * value.
 */
#include "core/store/bookmark.hpp"

#include <gtest/gtest.h>

#include "support/json_checks.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::url;

Bookmark bookmarkAt(const char* link) {
  Bookmark b;
  b.id = 1;
  b.url = url(link);
  return b;
}

TEST(Bookmark, DisplayTitle) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"title", "Docs", "https://example.com/a", "Docs"},
      {"blank title counts as text", "  ", "https://example.com/a", "  "},
      {"empty title gives the host as written", "", "https://Example.COM/a", "Example.COM"},
      {"no title gives the host", std::nullopt, "https://example.com:8080/a", "example.com"},
      {"no host gives the whole link", "", "mailto:someone@example.com",
       "mailto:someone@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bookmark b = bookmarkAt(c.url);
    b.title = c.title;
    EXPECT_EQ(b.displayTitle(), c.expected);
  }
}

TEST(Bookmark, DisplaySummaryPrefersModelSummaryEvenWhenEmpty) {
  Bookmark b = bookmarkAt("https://a.example/");
  b.summary = "page";
  EXPECT_EQ(b.displaySummary(), "page");
  // An empty summary that is set still wins over "page"; only an absent one falls back.
  b.aiSummary = "";
  EXPECT_EQ(b.displaySummary(), "");
}

TEST(Bookmark, JsonFormKeepsKeyOrderAndLeavesOutAbsentValues) {
  Bookmark b = bookmarkAt("https://a.example/x");
  b.id = 3;
  b.title = "T";
  b.tags = {"a", "b"};
  b.createdAt = Date::fromSecondsSinceReference(100);
  b.iconURL = url("https://a.example/i.png");
  EXPECT_EQ(jsonText(b.toJson(), {.escapeSlashes = false}),
            R"({"id":3,"url":"https://a.example/x","title":"T","tags":["a","b"],)"
            R"("createdAt":100,"iconURL":"https://a.example/i.png"})");
  EXPECT_EQ(Bookmark::fromJson(b.toJson()), b);

  // Fills fields that the text above leaves out, so a value lost in either direction makes the
  // comparison fail.
  b.site = "S";
  b.summary = "Sum";
  b.imageURL = url("https://a.example/p.jpg");
  b.aiSummary = "AI";
  EXPECT_EQ(Bookmark::fromJson(b.toJson()), b);
}

TEST(Bookmark, JsonReadingNeedsTheFourKeysAndAcceptsNulls) {
  Json j = parseJson(
      R"({"id":1,"url":"https://a.example","tags":[],"createdAt":0,"title":null,"extra":5})");
  // A null title reads as absent, and the unknown key "extra" is ignored.
  Bookmark b = Bookmark::fromJson(j);
  EXPECT_EQ(b.url.absoluteString(), "https://a.example");
  EXPECT_EQ(b.title, std::nullopt);
  testing::expectEachKeyRequired(j, {"id", "url", "tags", "createdAt"},
                                 [](const Json& missing) { Bookmark::fromJson(missing); });
}

}  // namespace
}  // namespace pavisk
