#pragma once

// A reference to one saved entry: a reminder, todo, task or event by its item
// identifier, or a bookmark or note by its row number. It has two stored
// forms:
//
// - the reference text, one line: the item identifier unchanged, or
//   "bookmark:" / "note:" followed by the row number in decimal. It is what
//   list numbers, merge records and replies keep (list_context.item_id,
//   entry_merges.ref, EngineReply::itemID);
// - the keyed JSON form inside undo and merge records:
//   {"item":{"_0":"<identifier>"}}, {"bookmark":{"_0":12}}, {"note":{"_0":3}}.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace pavisk {

struct EngineRef {
  enum class Case { item, bookmark, note };

  // Build references through the three factories: `id` is set for an item
  // only, `row` for a bookmark or note only, so equality compares the case
  // and its one identifier.
  Case which = Case::item;
  std::string id;
  std::int64_t row = 0;

  static EngineRef item(std::string id) { return {Case::item, std::move(id), 0}; }
  static EngineRef bookmark(std::int64_t row) { return {Case::bookmark, {}, row}; }
  static EngineRef note(std::int64_t row) { return {Case::note, {}, row}; }

  bool isItem() const { return which == Case::item; }
  bool isBookmark() const { return which == Case::bookmark; }
  bool isNote() const { return which == Case::note; }

  // The reference text. An item identifier is returned as it is, even when
  // it happens to begin with "bookmark:" or "note:".
  std::string encode() const;
  // Reads a reference text; never fails: any text that is not "bookmark:" or
  // "note:" (exact case) followed by a decimal number (optional sign, ASCII
  // digits only, within 64 bits) is an item reference holding the whole text.
  static EngineRef decode(std::string_view text);

  bool operator==(const EngineRef&) const = default;
};

// "item", "bookmark" or "note": the case's name, the key of its JSON form.
std::string_view caseName(EngineRef::Case which);

// The keyed JSON form. Reading takes the one key among "item", "bookmark" and
// "note" (other keys are ignored) and throws JsonDecodeError: with the text
// "Invalid number of keys found, expected one." when none or several of them
// are present, and naming the key when "_0" is missing or of the wrong type.
void to_json(Json& j, const EngineRef& ref);
void from_json(const Json& j, EngineRef& ref);

}  // namespace pavisk
