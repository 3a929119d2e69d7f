#pragma once

// JSON helpers over nlohmann-json. Objects keep their keys in insertion order;
// optional values are left out when absent and read as absent when missing or
// null; unknown keys are ignored by readers.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/date.hpp"

namespace pavisk {

using Json = nlohmann::ordered_json;

// A JSON text or value that does not have the expected form. what() says which
// key and why ("kind: data corrupted: unknown value \"x\"").
class JsonDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonWriteOptions {
  // Write "/" as "\/" (the platform encoder's habit).
  bool escapeSlashes = true;
  // Write doubles with an integral value without ".0" (7.0e8 as 700000000).
  bool integralDoublesAsIntegers = true;
};

// Compact text of the value.
std::string jsonText(const Json& value, JsonWriteOptions options = {});
// Parses a JSON text; throws JsonDecodeError when it is not valid JSON.
Json parseJson(std::string_view text);

namespace json {

// Instants as seconds since 2001-01-01 00:00:00 UTC.
Json fromDate(Date date);
Date toDate(const Json& value, std::string_view key);

// Writers that leave the key out when the value is absent.
template <typename T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value)
    object[std::string(key)] = *value;
}
void putOptionalDate(Json& object, std::string_view key, const std::optional<Date>& value);

// Readers of required keys: throw JsonDecodeError when the key is missing,
// null or of the wrong type.
const Json& required(const Json& object, std::string_view key);
std::string requiredString(const Json& object, std::string_view key);
bool requiredBool(const Json& object, std::string_view key);
double requiredDouble(const Json& object, std::string_view key);
int64_t requiredInt(const Json& object, std::string_view key);
Date requiredDate(const Json& object, std::string_view key);

// Readers of optional keys: absent when missing or null; a present value of
// the wrong type throws JsonDecodeError.
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<int64_t> optionalInt(const Json& object, std::string_view key);
std::optional<Date> optionalDate(const Json& object, std::string_view key);

// Throws JsonDecodeError unless the value is an object.
void expectObject(const Json& value, std::string_view what);

}  // namespace json
}  // namespace pavisk
