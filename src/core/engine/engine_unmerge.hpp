#pragma once

// What is needed to take one follow-up merge back out of an entry: the entry,
// its state before the merge and the merged text. Kept as the payload of an
// "unmerge" undo record.

#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine_ref.hpp"
#include "model/pav_item.hpp"
#include "support/json.hpp"

namespace pavisk {

struct EngineUnmerge {
  EngineRef ref;                          // the entry that was merged into
  std::optional<PavItem> item;            // the item before the merge; absent for notes
  std::vector<std::string> tags;          // the item's index tags before; empty for notes
  std::optional<std::string> noteText;    // the note's text before; absent for items
  std::optional<std::string> noteTitle;   // the note's stored title before, if any
  std::string text;                       // the follow-up text that was merged
  std::optional<std::string> sourceGUID;  // the message that carried it

  bool operator==(const EngineUnmerge&) const = default;
};

// Keys "ref", "item", "tags", "noteText", "noteTitle", "text", "sourceGUID";
// absent optionals are left out. Reading requires "ref", "tags" and "text";
// the others may be missing or null. Throws JsonDecodeError.
void to_json(Json& j, const EngineUnmerge& unmerge);
void from_json(const Json& j, EngineUnmerge& unmerge);

}  // namespace pavisk
