/*
 * Converts undo actions to their stored JSON text and back. Writing wraps the payload under its
 * case name, checks that every number is finite and then makes the text; reading parses the text,
 * finds the case key and rebuilds the matching struct, throwing when a needed key is missing.
 * Optional members are written only when set and read as their defaults when absent, so rows
 * without them stay readable. The case names used for writing and for reading must agree, or a
 * stored row can no longer be read.
 */
#include "core/commands/undo_record.hpp"

#include <cmath>

#include "core/engine/keyed_json.hpp"

namespace pavisk {

namespace {

// Joins several lambdas into one callable whose overloads std::visit chooses from by the type
// held. A variant case without a matching lambda does not compile, so a new case has to be handled
// at each visit.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets the lambda types be deduced from the braced list, as they have no names to write out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Writing null in place of a NaN or infinite date would store a row that no
// reader accepts: refuse it, as the platform's encoder does.
void requireFiniteNumbers(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array:
      // Iterating an object yields its member values, so the recursion reaches a date at any
      // depth, such as one inside the item of a snapshot inside a replace record.
      for (const Json& element : value)
        requireFiniteNumbers(element);
      return;
    case Json::value_t::number_float:
      if (!std::isfinite(value.get<double>()))
        throw UndoEncodeError("The undo record holds a date that is not a finite number.");
      return;
    default:
      return;
  }
}

PavItem requiredItem(const Json& object, std::string_view key) {
  return json::required(object, key).get<PavItem>();
}

// The list numbers under an optional key: none when it is missing or null.
std::vector<std::int64_t> optionalListNumbers(const Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  if (found == object.end() || found->is_null())
    return {};
  if (!found->is_array())
    throw JsonDecodeError(std::string(key) + ": type mismatch: expected an array of numbers");
  std::vector<std::int64_t> numbers;
  for (const Json& element : *found) {
    // Only whole JSON numbers pass: 2 is taken, while 2.0 is read as a float and refused.
    if (!element.is_number_integer())
      throw JsonDecodeError(std::string(key) + ": type mismatch: expected an array of numbers");
    numbers.push_back(element.get<std::int64_t>());
  }
  return numbers;
}

// A flag under an optional key: false when it is missing or null.
bool optionalFlag(const Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  if (found == object.end() || found->is_null())
    return false;
  if (!found->is_boolean())
    throw JsonDecodeError(std::string(key) + ": type mismatch: expected a Boolean");
  return found->get<bool>();
}

}  // namespace

// The JSON library finds this function and from_json by name and signature when a snapshot is
// converted, as in the delete and replace cases below, so both must keep their form.
void to_json(Json& j, const EngineSnapshot& snapshot) {
  switch (snapshot.which) {
    case EngineSnapshot::Case::item:
      j = keyed_json::wrapSingle("item", Json(snapshot.item));
      return;
    case EngineSnapshot::Case::bookmark:
      // Bookmark and note write the same row field, so the case name alone tells on reading which
      // of the two the number belongs to.
      j = keyed_json::wrapSingle("bookmark", snapshot.row);
      return;
    case EngineSnapshot::Case::note:
      j = keyed_json::wrapSingle("note", snapshot.row);
      return;
  }
}

void from_json(const Json& j, EngineSnapshot& snapshot) {
  // The last branch takes "note" without testing for it, so a name added to this list needs a
  // branch of its own before that one.
  const auto member = keyed_json::caseOf(j, {"item", "bookmark", "note"});
  if (member.name == "item")
    snapshot = EngineSnapshot::ofItem(requiredItem(member.payload, "_0"));
  else if (member.name == "bookmark")
    snapshot = EngineSnapshot::bookmark(json::requiredInt(member.payload, "_0"));
  else
    snapshot = EngineSnapshot::note(json::requiredInt(member.payload, "_0"));
}

// The views point at string literals, so they stay valid after the action is gone.
std::string_view caseName(const UndoAction& action) {
  return std::visit(
      Overloaded{
          [](const undo::Create&) { return std::string_view("create"); },
          [](const undo::Update&) { return std::string_view("update"); },
          [](const undo::DashboardUpdate&) { return std::string_view("dashboardUpdate"); },
          [](const undo::UpdateBookmark&) { return std::string_view("updateBookmark"); },
          [](const undo::Delete&) { return std::string_view("delete"); },
          [](const undo::Replace&) { return std::string_view("replace"); },
          [](const undo::Unmerge&) { return std::string_view("unmerge"); },
      },
      action);
}

Json undoActionJson(const UndoAction& action) {
  const std::string_view name = caseName(action);
  return std::visit(
      Overloaded{
          [&](const undo::Create& c) {
            Json payload = Json::object();
            payload["_0"] = c.ref;
            // Written only when true; the reader takes a missing flag as false, so the value
            // survives the round trip.
            if (c.savedAgain)
              payload["savedAgain"] = true;
            return keyed_json::wrap(name, std::move(payload));
          },
          [&](const undo::Update& u) { return keyed_json::wrapSingle(name, Json(u.item)); },
          [&](const undo::DashboardUpdate& d) {
            Json payload = Json::object();
            payload["before"] = d.before;
            payload["after"] = d.after;
            // Written even when empty, because the reader requires this key, unlike "lines" in a
            // replace record.
            payload["tags"] = d.tags;
            return keyed_json::wrap(name, std::move(payload));
          },
          [&](const undo::UpdateBookmark& b) {
            return keyed_json::wrapSingle(name, b.bookmark.toJson());
          },
          [&](const undo::Delete& d) { return keyed_json::wrapSingle(name, Json(d.snapshot)); },
          [&](const undo::Replace& r) {
            Json payload = Json::object();
            payload["old"] = r.old;
            payload["new"] = r.newRef;
            if (r.savedBefore)
              payload["savedBefore"] = r.savedBefore->toJson();
            // An empty list is left out and comes back empty, so the record read equals the one
            // written.
            if (!r.lines.empty())
              payload["lines"] = r.lines;
            if (r.oldBookmark)
              payload["oldBookmark"] = r.oldBookmark->toJson();
            return keyed_json::wrap(name, std::move(payload));
          },
          [&](const undo::Unmerge& u) { return keyed_json::wrapSingle(name, Json(u.record)); },
      },
      action);
}

std::string encodeUndoAction(const UndoAction& action) {
  const Json value = undoActionJson(action);
  // Has to run before the text is made, where a non-finite number would already have turned into
  // null. Checking the finished JSON covers the dates of every case without naming their fields.
  requireFiniteNumbers(value);
  return jsonText(value);
}

UndoAction undoActionFromJson(const Json& value) {
  // These names must match caseName. The final return takes "unmerge" without a test, so a new
  // case needs its own branch above it.
  const auto member = keyed_json::caseOf(value, {"create", "update", "dashboardUpdate",
                                                 "updateBookmark", "delete", "replace", "unmerge"});
  const Json& p = member.payload;
  if (member.name == "create")
    return undo::Create{json::required(p, "_0").get<EngineRef>(), optionalFlag(p, "savedAgain")};
  if (member.name == "update")
    return undo::Update{requiredItem(p, "_0")};
  if (member.name == "dashboardUpdate") {
    undo::DashboardUpdate d;
    d.before = requiredItem(p, "before");
    d.after = requiredItem(p, "after");
    d.tags = keyed_json::requiredStrings(p, "tags");
    return d;
  }
  if (member.name == "updateBookmark")
    return undo::UpdateBookmark{Bookmark::fromJson(json::required(p, "_0"))};
  if (member.name == "delete")
    return undo::Delete{json::required(p, "_0").get<EngineSnapshot>()};
  if (member.name == "replace") {
    undo::Replace r;
    r.old = json::required(p, "old").get<EngineSnapshot>();
    r.newRef = json::required(p, "new").get<EngineRef>();
    // A null counts the same as a missing key here and for "oldBookmark", while "old" and "new"
    // must be present.
    if (const auto saved = p.find("savedBefore"); saved != p.end() && !saved->is_null())
      r.savedBefore = Bookmark::fromJson(*saved);
    r.lines = optionalListNumbers(p, "lines");
    if (const auto kept = p.find("oldBookmark"); kept != p.end() && !kept->is_null())
      r.oldBookmark = Bookmark::fromJson(*kept);
    return r;
  }
  return undo::Unmerge{json::required(p, "_0").get<EngineUnmerge>()};
}

// Errors from parsing and from the record's shape both reach the caller, unlike in
// isUnrecordedMarker, which turns them into false.
UndoAction decodeUndoAction(std::string_view jsonText) {
  return undoActionFromJson(parseJson(jsonText));
}

std::string unrecordedMarkerJSON() {
  return jsonText(keyed_json::wrap(kUnrecordedAction, Json::object()));
}

bool isUnrecordedMarker(std::string_view jsonText) {
  try {
    const Json value = parseJson(jsonText);
    // The marker must be the sole key. {"unrecorded":{},"create":{...}} is therefore no marker,
    // and undoActionFromJson, which ignores keys that name no case, would read it as a create.
    // What the key holds is not looked at.
    return value.is_object() && value.size() == 1 && value.contains(std::string(kUnrecordedAction));
  } catch (const std::exception&) {
    // Text that does not parse is simply not the marker, so a caller can test any row without
    // handling errors.
    return false;
  }
}

}  // namespace pavisk
