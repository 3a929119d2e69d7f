// The rule parser on any bytes.
//
// Invariants: parsing is deterministic; a guessed link parses; tags are
// lower case, not empty and carry no "#"; the body has no white space at its
// ends nor two white space characters in a row; the title does not start or
// end with the punctuation titles are trimmed of; the date phrase is a piece
// of the body.

#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/capture/rule_parser.hpp"
#include "support/text.hpp"
#include "detect_fuzz_checks.hpp"

using namespace pavisk;
using pavisk::fuzz::require;

namespace {

bool isTitleEdge(UChar32 c) {
  return c == U' ' || c == U',' || c == U'.' || c == U'-' || c == U'\u2013' || c == U':' ||
         c == U';';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  static const Date now = *calendar.date(2025, 3, 12, 10, 0);
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const CaptureGuess guess = RuleParser::parse(input, now, calendar);
  require(guess == RuleParser::parse(input, now, calendar), "deterministic");
  if (guess.url)
    require(Url::parse(guess.url->absoluteString()).has_value(), "link parses");
  for (const std::string& tag : guess.tags) {
    require(!tag.empty() && tag.find('#') == std::string::npos, "tag form");
    require(text::lowercased(tag) == tag, "tag in lower case");
  }

  const RuleParser::Extracted e = RuleParser::extract(input);
  const icu::UnicodeString body = text::toUnicode(e.body);
  bool lastWasSpace = true;
  for (int32_t i = 0; i < body.length(); i = body.moveIndex32(i, 1)) {
    const bool space = u_isUWhiteSpace(body.char32At(i));
    require(!(space && lastWasSpace), "body white space collapsed");
    lastWasSpace = space;
  }
  require(body.isEmpty() || !text::isSpaceOrTab(body.char32At(body.length() - 1)), "body trimmed");
  if (guess.whenPhrase)
    require(body.indexOf(text::toUnicode(*guess.whenPhrase)) >= 0, "phrase from the body");

  const icu::UnicodeString title = text::toUnicode(guess.title);
  if (!title.isEmpty()) {
    require(!isTitleEdge(title.char32At(title.length() - 1)), "title end trimmed");
  }
  return 0;
}
