/*
 * Turns a note into a short display text and converts it to and from JSON. The display text is the
 * stored summary or, without one, the note's text run through an ordered table of regex
 * replacements. The two JSON functions mirror each other's keys, so a key changed in one must
 * change in the other.
 */
#include "core/store/inbox_note.hpp"

#include <array>

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

std::string InboxNote::preview() const {
  if (summary)
    return *summary;
  return plainText(text);
}

std::string InboxNote::plainText(std::string_view text) {
  struct Pass {
    const char* pattern;
    const char* replacement;
  };
  // In order: code fences, heading marks, quote marks, bullets/numbers/check
  // boxes, horizontal rules, links (keeping their text), bold/strike/inline
  // code, single-asterisk emphasis, runs of line breaks.
  static constexpr std::array<Pass, 9> kPasses = {{
      {R"((?m)^\s*(```|~~~).*$)", ""},
      {R"((?m)^\s{0,3}#{1,6}\s+)", ""},
      {R"((?m)^\s{0,3}>\s?)", ""},
      {R"((?m)^\s*([-*+]|\d+[.)])\s+(\[[ xX]\]\s+)?)", ""},
      {R"((?m)^\s{0,3}([-*_])(\s*\1){2,}\s*$)", ""},
      {R"(\[([^\]]+)\]\([^)]+\))", "$1"},
      {R"((\*\*|__|~~|`)(.+?)\1)", "$2"},
      {R"((?<![\w*])\*(?!\s)(.+?)(?<!\s)\*)", "$1"},
      {R"(\n{2,})", "\n"},
  }};
  // Compiled once, on the first call. Indexes are written out by hand, so a new pass needs both
  // array sizes and this list extended.
  static const std::array<Regex, 9> kCompiled = [] {
    return std::array<Regex, 9>{
        Regex(kPasses[0].pattern), Regex(kPasses[1].pattern), Regex(kPasses[2].pattern),
        Regex(kPasses[3].pattern), Regex(kPasses[4].pattern), Regex(kPasses[5].pattern),
        Regex(kPasses[6].pattern), Regex(kPasses[7].pattern), Regex(kPasses[8].pattern)};
  }();
  std::string result(text);
  // Each pass works on the previous one's output: "a\n---\nb" loses its rule, leaving "a\n\nb",
  // which the last pass makes "a\nb".
  for (std::size_t i = 0; i < kPasses.size(); ++i) {
    result = kCompiled[i].replaceAll(result, kPasses[i].replacement);
  }
  return text::trimWhitespaceAndNewlines(result);
}

Json InboxNote::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["text"] = text;
  j["createdAt"] = json::fromDate(createdAt);
  json::putOptional(j, "title", title);
  json::putOptional(j, "summary", summary);
  return j;
}

// A missing required key throws before any note is returned.
InboxNote InboxNote::fromJson(const Json& j) {
  json::expectObject(j, "InboxNote");
  InboxNote note;
  note.id = json::requiredInt(j, "id");
  note.text = json::requiredString(j, "text");
  note.createdAt = json::requiredDate(j, "createdAt");
  note.title = json::optionalString(j, "title");
  note.summary = json::optionalString(j, "summary");
  return note;
}

}  // namespace pavisk
