/*
 * Checks that a charset name is taken out of a Content-Type header and that bytes in a named
 * charset become UTF-8, with an empty result when there is no name or the name is unknown.
 */
#include "support/charset.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(Charset, ParameterOfAContentType) {
  struct Case {
    const char* header;
    std::optional<std::string> charset;
  };
  // Quotes and surrounding spaces are dropped and the parameter name matches in either case, while
  // an empty value counts as no charset.
  const Case cases[] = {
      {"text/html; charset=ISO-8859-1", "ISO-8859-1"},
      {"text/html;charset=\"utf-8\"", "utf-8"},
      {"text/html; q=1 ; CharSet = koi8-r ", "koi8-r"},
      {"text/html", std::nullopt},
      {"text/html; charset=", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(charset::fromContentType(c.header), c.charset) << c.header;
}

TEST(Charset, DecodesKnownSetsOnly) {
  EXPECT_EQ(charset::decode("\xE9t\xE9", "iso-8859-1"), "\u00E9t\u00E9");
  EXPECT_EQ(charset::decode("\x80", "US-ASCII"), "\u20AC");  // read as windows-1252
  // Two bytes form one character here.
  EXPECT_EQ(charset::decode("\x82\xA0", "Shift_JIS"), "\u3042");
  // A malformed byte becomes U+FFFD and the rest is kept; decoding does not fail.
  EXPECT_EQ(charset::decode("a\xFF", "UTF-8"), "a\uFFFD");
  EXPECT_EQ(charset::decode("x", "no-such-set"), std::nullopt);
  EXPECT_EQ(charset::decode("x", ""), std::nullopt);
}

}  // namespace
}  // namespace pavisk
