#pragma once

// The keyed JSON shape of a value with cases (references, snapshots, undo
// records): an object with one member named after the case, whose value is an
// object holding the payload under "_0" or under one key per label:
// {"bookmark":{"_0":42}}, {"replace":{"old":...,"new":...}}.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace pavisk::keyed_json {

// What a reader reports when the number of case keys is not one.
inline constexpr std::string_view kInvalidNumberOfKeys =
    "Invalid number of keys found, expected one.";

struct Member {
  std::string_view name;  // one of the case names given to caseOf
  const Json& payload;    // the member's value; an object
};

// The one member of `value` whose key is among `caseNames` (exact, with
// case); other keys are ignored. Throws JsonDecodeError when `value` is not an
// object, when none or several case keys are present (kInvalidNumberOfKeys),
// or when the member's value is not an object.
Member caseOf(const Json& value, std::initializer_list<std::string_view> caseNames);

// The array of texts under a required key. Throws JsonDecodeError when the
// key is missing or null, or the value is not an array of texts.
std::vector<std::string> requiredStrings(const Json& object, std::string_view key);

// {"<caseName>": payload}
Json wrap(std::string_view caseName, Json payload);
// {"<caseName>": {"_0": value}}
Json wrapSingle(std::string_view caseName, Json value);

}  // namespace pavisk::keyed_json
