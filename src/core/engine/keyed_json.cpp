/*
 * Builds and reads JSON objects in which one case key says what kind of value they hold: wrap and
 * wrapSingle write that shape, caseOf finds the case and checks its payload, and requiredStrings
 * reads a list of texts from an object.
 */
#include "core/engine/keyed_json.hpp"

#include <optional>
#include <string>

namespace pavisk::keyed_json {

Member caseOf(const Json& value, std::initializer_list<std::string_view> caseNames) {
  json::expectObject(value, "value");
  std::optional<std::string_view> found;
  const Json* payload = nullptr;
  for (const std::string_view name : caseNames) {
    auto it = value.find(std::string(name));
    if (it == value.end())
      continue;
    // The search goes on after a match so that a second case key is caught: with the cases a and
    // b, {"a":{},"b":{}} throws here.
    if (found)
      throw JsonDecodeError(std::string(kInvalidNumberOfKeys));
    found = name;
    payload = &*it;
  }
  if (!found)
    throw JsonDecodeError(std::string(kInvalidNumberOfKeys));
  json::expectObject(*payload, *found);
  // The payload refers into `value` and is not copied, so `value` must outlive the returned
  // Member.
  return {*found, *payload};
}

std::vector<std::string> requiredStrings(const Json& object, std::string_view key) {
  const Json& value = json::required(object, key);
  if (!value.is_array())
    throw JsonDecodeError(std::string(key) + ": type mismatch: expected an array of texts");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string())
      throw JsonDecodeError(std::string(key) + ": type mismatch: expected an array of texts");
    out.push_back(element.get<std::string>());
  }
  return out;
}

Json wrap(std::string_view caseName, Json payload) {
  Json out = Json::object();
  out[std::string(caseName)] = std::move(payload);
  return out;
}

Json wrapSingle(std::string_view caseName, Json value) {
  Json inner = Json::object();
  inner["_0"] = std::move(value);
  return wrap(caseName, std::move(inner));
}

}  // namespace pavisk::keyed_json
