/*
 * Converts entry references to and from stored text and keyed JSON. Decoding text tries the two
 * numbered forms and falls back to an item, so it accepts anything, whereas reading JSON needs an
 * explicit case and throws on a bad shape. The text prefixes and the JSON case names are separate
 * constants.
 */
#include "core/engine/engine_ref.hpp"

#include <optional>

#include "core/engine/keyed_json.hpp"
#include "support/decimal.hpp"
#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kBookmarkPrefix = "bookmark:";
constexpr std::string_view kNotePrefix = "note:";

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
    // The whole remainder must be a number: "bookmark:12" is row 12, but "bookmark:12a" falls
    // through and becomes an item holding the full text.
    if (auto n = wholeDecimal(text.substr(kBookmarkPrefix.size())))
      return bookmark(*n);
  }
  if (text.starts_with(kNotePrefix)) {
    if (auto n = wholeDecimal(text.substr(kNotePrefix.size())))
      return note(*n);
  }
  return item(std::string(text));
}

namespace {

constexpr auto kCases = nameTable<EngineRef::Case>({{EngineRef::Case::item, "item"},
                                                    {EngineRef::Case::bookmark, "bookmark"},
                                                    {EngineRef::Case::note, "note"}});

}  // namespace

std::string_view caseName(EngineRef::Case which) {
  return kCases.name(which);
}

void to_json(Json& j, const EngineRef& ref) {
  // The payload type follows the case, a string for an item and a number otherwise, and
  // from_json() reads it back accordingly.
  if (ref.isItem())
    j = keyed_json::wrapSingle(caseName(ref.which), ref.id);
  else
    j = keyed_json::wrapSingle(caseName(ref.which), ref.row);
}

void from_json(const Json& j, EngineRef& ref) {
  const auto member = keyed_json::caseOf(j, {"item", "bookmark", "note"});
  // The accepted names above match the table, so the item fallback only serves to unwrap the
  // optional.
  switch (kCases.value(member.name).value_or(EngineRef::Case::item)) {
    case EngineRef::Case::item:
      ref = EngineRef::item(json::requiredString(member.payload, "_0"));
      break;
    case EngineRef::Case::bookmark:
      ref = EngineRef::bookmark(json::requiredInt(member.payload, "_0"));
      break;
    case EngineRef::Case::note:
      ref = EngineRef::note(json::requiredInt(member.payload, "_0"));
      break;
  }
}

}  // namespace pavisk
