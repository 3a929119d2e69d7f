/*
 * Writes JSON values as compact text, parses text back, and reads typed fields out of objects.
 * Writing recurses through objects and arrays and takes over only strings and floats, where the
 * options matter; other values go to the library. The field readers share one lookup that treats
 * an absent key and a null alike. The required readers throw JsonDecodeError for either, and the
 * optional ones return nothing but still throw on a wrong type.
 */
#include "core/support/json.hpp"

#include <cmath>
#include <limits>

namespace pavisk {

namespace {

void writeString(std::string& out, const std::string& value, const JsonWriteOptions& options) {
  // nlohmann escapes quotes, backslashes and control characters and replaces
  // invalid UTF-8 with U+FFFD; "/" is added here.
  const std::string quoted =
      Json(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (!options.escapeSlashes) {
    out += quoted;
    return;
  }
  // Working on the finished quoted text is enough, because the library leaves "/" bare: "a/b"
  // becomes "a\/b". Running it before the dump would get the added backslash escaped again.
  for (const char c : quoted) {
    if (c == '/')
      out += '\\';
    out += c;
  }
}

void write(std::string& out, const Json& value, const JsonWriteOptions& options) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first)
          out += ',';
        first = false;
        writeString(out, it.key(), options);
        out += ':';
        write(out, it.value(), options);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first)
          out += ',';
        first = false;
        write(out, element, options);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      writeString(out, value.get_ref<const std::string&>(), options);
      return;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      // The bound lies below 2^53 (about 9.007e15), so each whole double under it is exact and
      // fits int64_t. With the option on, 3.0 is written as "3" and -0.0 as "0"; 2.5 and 1e16 take
      // the library's form. The finite test must come before the cast.
      if (options.integralDoublesAsIntegers && std::isfinite(d) && std::trunc(d) == d &&
          std::fabs(d) < 9.0e15) {
        out += std::to_string(static_cast<int64_t>(d));
        return;
      }
      out += value.dump();
      return;
    }
    default:
      out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      return;
  }
}

std::string keyName(std::string_view key) {
  return std::string(key);
}

[[noreturn]] void fail(std::string_view key, std::string_view why) {
  throw JsonDecodeError(std::string(key) + ": " + std::string(why));
}

// Returns null for a non-object, an absent key and a JSON null. The pointer refers into the
// object, so it holds only while that object lives and the member stays in place.
const Json* find(const Json& object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  auto it = object.find(keyName(key));
  if (it == object.end() || it->is_null())
    return nullptr;
  return &*it;
}

}  // namespace

std::string jsonText(const Json& value, JsonWriteOptions options) {
  std::string out;
  write(out, value, options);
  return out;
}

// The library's parse errors are rethrown as JsonDecodeError, so callers handle the same type as
// for a bad field.
Json parseJson(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw JsonDecodeError(std::string("data corrupted: not valid JSON (") + e.what() + ")");
  }
}

namespace json {

Json fromDate(Date date) {
  return date.secondsSinceReference();
}

// Whole and fractional numbers are both accepted; the key serves only to name the field in the
// error.
Date toDate(const Json& value, std::string_view key) {
  if (!value.is_number())
    fail(key, "type mismatch: expected a number of seconds");
  const double s = value.get<double>();
  if (!std::isfinite(s))
    fail(key, "data corrupted: not a finite number");
  return Date::fromSecondsSinceReference(s);
}

// An empty value leaves the object untouched: no null is written, and a member already under that
// key stays.
void putOptionalDate(Json& object, std::string_view key, const std::optional<Date>& value) {
  if (value)
    object[keyName(key)] = fromDate(*value);
}

void expectObject(const Json& value, std::string_view what) {
  if (!value.is_object())
    fail(what, "type mismatch: expected an object");
}

// The reference points into the object passed in, so it must not be kept longer than that object.
const Json& required(const Json& object, std::string_view key) {
  const Json* v = find(object, key);
  if (v == nullptr)
    fail(key, "key not found");
  return *v;
}

std::string requiredString(const Json& object, std::string_view key) {
  const Json& v = required(object, key);
  if (!v.is_string())
    fail(key, "type mismatch: expected a text");
  return v.get<std::string>();
}

bool requiredBool(const Json& object, std::string_view key) {
  const Json& v = required(object, key);
  if (!v.is_boolean())
    fail(key, "type mismatch: expected a Boolean");
  return v.get<bool>();
}

// Integers are accepted too and converted, which rounds those too large for a double to hold
// exactly.
double requiredDouble(const Json& object, std::string_view key) {
  const Json& v = required(object, key);
  if (!v.is_number())
    fail(key, "type mismatch: expected a number");
  return v.get<double>();
}

int64_t requiredInt(const Json& object, std::string_view key) {
  const Json& v = required(object, key);
  // Must come before the signed test, since the library's is_number_integer() is also true for
  // unsigned values, and one above the int64_t maximum would then skip the range check.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      fail(key, "data corrupted: number out of range");
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  if (v.is_number_integer())
    return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 is taken as 3, while 3.5 falls through to the failure. The bound stays below 2^63 (about
    // 9.22e18), so the cast cannot overflow; NaN and infinity fail the condition.
    if (std::trunc(d) == d && std::fabs(d) < 9.0e18)
      return static_cast<int64_t>(d);
  }
  fail(key, "type mismatch: expected an integer");
}

Date requiredDate(const Json& object, std::string_view key) {
  return toDate(required(object, key), key);
}

// The lookup comes first so that only an absent or null member gives an empty result; the required
// reader then does the type check and throws. The other optional readers work the same way.
std::optional<std::string> optionalString(const Json& object, std::string_view key) {
  if (find(object, key) == nullptr)
    return std::nullopt;
  return requiredString(object, key);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
  if (find(object, key) == nullptr)
    return std::nullopt;
  return requiredBool(object, key);
}

std::optional<double> optionalDouble(const Json& object, std::string_view key) {
  if (find(object, key) == nullptr)
    return std::nullopt;
  return requiredDouble(object, key);
}

std::optional<int64_t> optionalInt(const Json& object, std::string_view key) {
  if (find(object, key) == nullptr)
    return std::nullopt;
  return requiredInt(object, key);
}

std::optional<Date> optionalDate(const Json& object, std::string_view key) {
  if (find(object, key) == nullptr)
    return std::nullopt;
  return requiredDate(object, key);
}

}  // namespace json
}  // namespace pavisk
