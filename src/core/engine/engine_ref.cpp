#include "core/engine/engine_ref.hpp"

#include <charconv>
#include <optional>

#include "core/engine/keyed_json.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kBookmarkPrefix = "bookmark:";
constexpr std::string_view kNotePrefix = "note:";

// An optional "+" or "-", then one or more ASCII digits and nothing else,
// within the signed 64-bit range.
std::optional<std::int64_t> decimalNumber(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty())
    return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  // from_chars takes the minus sign itself, so the lowest value still fits.
  std::string signedDigits = negative ? "-" : "";
  signedDigits += digits;
  std::int64_t value = 0;
  const char* end = signedDigits.data() + signedDigits.size();
  const auto [ptr, ec] = std::from_chars(signedDigits.data(), end, value);
  if (ec != std::errc() || ptr != end)
    return std::nullopt;
  return value;
}

}  // namespace

std::string EngineRef::encode() const {
  switch (which) {
    case Case::item:
      return id;
    case Case::bookmark:
      return std::string(kBookmarkPrefix) + std::to_string(row);
    case Case::note:
      return std::string(kNotePrefix) + std::to_string(row);
  }
  return id;
}

EngineRef EngineRef::decode(std::string_view text) {
  if (text.starts_with(kBookmarkPrefix)) {
    if (auto n = decimalNumber(text.substr(kBookmarkPrefix.size())))
      return bookmark(*n);
  }
  if (text.starts_with(kNotePrefix)) {
    if (auto n = decimalNumber(text.substr(kNotePrefix.size())))
      return note(*n);
  }
  return item(std::string(text));
}

std::string_view caseName(EngineRef::Case which) {
  switch (which) {
    case EngineRef::Case::item:
      return "item";
    case EngineRef::Case::bookmark:
      return "bookmark";
    case EngineRef::Case::note:
      return "note";
  }
  return "item";
}

void to_json(Json& j, const EngineRef& ref) {
  if (ref.isItem())
    j = keyed_json::wrapSingle(caseName(ref.which), ref.id);
  else
    j = keyed_json::wrapSingle(caseName(ref.which), ref.row);
}

void from_json(const Json& j, EngineRef& ref) {
  const auto member = keyed_json::caseOf(j, {"item", "bookmark", "note"});
  if (member.name == "item")
    ref = EngineRef::item(json::requiredString(member.payload, "_0"));
  else if (member.name == "bookmark")
    ref = EngineRef::bookmark(json::requiredInt(member.payload, "_0"));
  else
    ref = EngineRef::note(json::requiredInt(member.payload, "_0"));
}

}  // namespace pavisk
