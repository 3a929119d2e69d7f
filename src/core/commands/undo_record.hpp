#pragma once

// The undo log's records: one reversible change of a saved entry, and what a
// deletion keeps to bring the entry back. A row of undo_log holds the record
// as JSON text (before_json) beside its case name (action).
//
// The JSON form is a stored format read by later runs:
//   {"create":{"_0":{"bookmark":{"_0":42}}}}
//   {"replace":{"old":{"item":{"_0":{...item...}}},"new":{"item":{"_0":"item-3"}}}}
//   {"create":{"_0":{"bookmark":{"_0":42}},"savedAgain":true}}
//   {"replace":{"old":{"bookmark":{"_0":4}},"new":{"bookmark":{"_0":2}},
//               "savedBefore":{...bookmark...},"lines":[2],"oldBookmark":{...bookmark...}}}
// one member named after the case, whose object holds the payload under "_0"
// or under its labels; items, bookmarks and unmerge records as objects keyed
// by field name without absent optionals; dates as seconds since 2001-01-01
// UTC (whole numbers without ".0"); links as their text; every "/" written as
// "\/"; no white space.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/engine/engine_ref.hpp"
#include "core/engine/engine_unmerge.hpp"
#include "model/pav_item.hpp"
#include "core/store/bookmark.hpp"
#include "support/json.hpp"

namespace pavisk {

// What a deletion keeps: the whole item (an item is gone once deleted), or
// the row number of a bookmark or note (those are only marked deleted).
struct EngineSnapshot {
  enum class Case { item, bookmark, note };

  // Build snapshots through the three factories: `item` is set for the item
  // case only, `row` for a bookmark or note only.
  Case which = Case::item;
  PavItem item;
  std::int64_t row = 0;

  static EngineSnapshot ofItem(PavItem item) { return {Case::item, std::move(item), 0}; }
  static EngineSnapshot bookmark(std::int64_t row) { return {Case::bookmark, {}, row}; }
  static EngineSnapshot note(std::int64_t row) { return {Case::note, {}, row}; }

  bool operator==(const EngineSnapshot&) const = default;
};

// {"item":{"_0":{...}}}, {"bookmark":{"_0":42}}, {"note":{"_0":7}}. Reading
// throws JsonDecodeError as EngineRef's does.
void to_json(Json& j, const EngineSnapshot& snapshot);
void from_json(const Json& j, EngineSnapshot& snapshot);

namespace undo {
// An entry that a change created; undoing deletes it. "savedAgain" marks the
// row of a link that a later message saved again, as earlier releases wrote
// it into the row (this one keeps what each change saved beside its row,
// AppStore's undo_changes): that link is no longer this capture's alone, so
// a dislike that does not say which reply it is on leaves it (undo still
// takes the row as any create row).
struct Create {
  EngineRef ref;
  bool savedAgain = false;
  bool operator==(const Create&) const = default;
};
// The item before a tick, a new date or a new title.
struct Update {
  PavItem item;
  bool operator==(const Update&) const = default;
};
// The item before and after an edit, with its tags before it.
struct DashboardUpdate {
  PavItem before;
  PavItem after;
  std::vector<std::string> tags;
  bool operator==(const DashboardUpdate&) const = default;
};
// The bookmark before an edit.
struct UpdateBookmark {
  Bookmark bookmark;
  bool operator==(const UpdateBookmark&) const = default;
};
// What is needed to bring a deleted entry back.
struct Delete {
  EngineSnapshot snapshot;
  bool operator==(const Delete&) const = default;
};
// An entry that an edit by message deleted ("old") and the entry saved in
// its place ("new"). When the new text was a link saved already, the save
// made no new entry: "savedBefore" holds that bookmark as it was, which
// taking the edit back writes back rather than deleting it, and "lines" the
// numbers of the channel's list that the edit moved from the old entry over
// to it (the others that name it named it before). When the old entry is a
// bookmark, "oldBookmark" holds it as it was before the change (a bookmark's
// snapshot is only its row number): bringing it back writes it back so, also
// where the change merged into that very row or left the link saved.
struct Replace {
  EngineSnapshot old;
  EngineRef newRef;
  std::optional<Bookmark> savedBefore = std::nullopt;
  std::vector<std::int64_t> lines = {};
  std::optional<Bookmark> oldBookmark = std::nullopt;
  bool operator==(const Replace&) const = default;
};
// An entry before a follow-up message was merged into it.
struct Unmerge {
  EngineUnmerge record;
  bool operator==(const Unmerge&) const = default;
};
}  // namespace undo

using UndoAction = std::variant<undo::Create, undo::Update, undo::DashboardUpdate,
                                undo::UpdateBookmark, undo::Delete, undo::Replace, undo::Unmerge>;

// The case name, the row's action text: "create", "update",
// "dashboardUpdate", "updateBookmark", "delete", "replace" or "unmerge".
std::string_view caseName(const UndoAction& action);

// The JSON writer refused the record: a date that is not a finite number.
class UndoEncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Json undoActionJson(const UndoAction& action);
// The text for undo_log.before_json. Throws UndoEncodeError.
std::string encodeUndoAction(const UndoAction& action);

// Reads a record strictly: the case comes from the one top-level key that
// names a case (other keys are ignored); every key the payload needs must be
// present, not null and of its JSON type. Throws JsonDecodeError, whose what()
// is "Invalid number of keys found, expected one." when an object has none or
// several case keys.
UndoAction undoActionFromJson(const Json& value);
UndoAction decodeUndoAction(std::string_view jsonText);

// The row that stands in the log for a change whose own record could not be
// written: the channel's undo stops at it once ("can't be undone") instead of
// reaching past it to an older change. Its JSON, {"unrecorded":{}}, names no
// case of UndoAction, so the readers that look for records pass it over.
inline constexpr std::string_view kUnrecordedAction = "unrecorded";
std::string unrecordedMarkerJSON();
// Whether a row's JSON text is that marker.
bool isUnrecordedMarker(std::string_view jsonText);

}  // namespace pavisk
