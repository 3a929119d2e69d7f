/*
 * Writes and reads JSON on top of nlohmann's ordered_json. Text is produced either by a recursive
 * walk over a built value or piece by piece through JsonWriter; both end in the same appendJson
 * functions, so strings and numbers come out alike. Reading starts from a parsed value: the keyed
 * readers share one lookup that treats a missing key and a null alike, then check the type and
 * throw JsonDecodeError with the key in front of the reason.
 */
#include "support/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/json_writer.hpp"

namespace pavisk {

namespace {

// Whether the bytes are well-formed UTF-8: the byte sequences of the
// Unicode standard's table of well-formed sequences (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool wellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Tests the bound before reading the byte. The calls below are joined so that the first failure
  // ends them, and a sequence cut off at the end of the text is refused without reading past it.
  const auto follows = [&](const unsigned char* at, unsigned char low, unsigned char high) {
    return at < end && *at >= low && *at <= high;
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!follows(p + 1, 0x80, 0xBF))
        return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would be
      // a surrogate, as in ED A0 80 for U+D800.
      const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char high = c == 0xED ? 0x9F : 0xBF;
      if (!follows(p + 1, low, high) || !follows(p + 2, 0x80, 0xBF))
        return false;
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass the
      // last code point, as in F4 90 80 80 for U+110000.
      const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
      if (!follows(p + 1, low, high) || !follows(p + 2, 0x80, 0xBF) || !follows(p + 3, 0x80, 0xBF))
        return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text, const JsonWriteOptions& options) {
  if (!wellFormedUtf8(text)) {
    // nlohmann's replacement of invalid sequences with U+FFFD, then "/".
    const std::string quoted =
        Json(std::string(text))
            .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // dump leaves "/" bare, so each one found in its output comes from the text and can take a
    // backslash here.
    for (const char c : quoted) {
      if (c == '/' && options.escapeSlashes)
        out += '\\';
      out += c;
    }
    return;
  }
  // Well-formed text is copied byte for byte but for the escapes nlohmann
  // writes without ensure_ascii: the short forms, and \u00xx (lower-case
  // hexadecimal) for the other control characters.
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Start of the run not yet copied. For a"b the quote at 1 makes the loop append "a", then the
  // escape, and plain becomes 2; the append after the loop writes "b".
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of a multi-byte character would be negative
    // and pass for control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    const bool escaped = c < 0x20 || c == '"' || c == '\\' || (c == '/' && options.escapeSlashes);
    if (!escaped)
      continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        break;
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void appendJsonNumber(std::string& out, double value, const JsonWriteOptions& options) {
  // The limit lies below 2^53, about 9.007e15, where doubles still hold every integer exactly, and
  // the cast cannot overflow. Negative zero comes out as 0. NaN and the infinities fall through to
  // nlohmann, which writes them as null.
  if (options.integralDoublesAsIntegers && std::isfinite(value) && std::trunc(value) == value &&
      std::fabs(value) < 9.0e15) {
    appendJsonInteger(out, static_cast<int64_t>(value));
    return;
  }
  out += Json(value).dump();
}

void appendJsonInteger(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits
  // and its error code needs no check.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

namespace {

// Calls itself for each nested value, so the stack it uses grows with the depth of the nesting.
void write(std::string& out, const Json& value, const JsonWriteOptions& options) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first)
          out += ',';
        first = false;
        appendJsonString(out, it.key(), options);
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
      appendJsonString(out, value.get_ref<const std::string&>(), options);
      return;
    case Json::value_t::number_float:
      appendJsonNumber(out, value.get<double>(), options);
      return;
    default:
      // Integers, booleans and null have nothing the options could change. Unsigned numbers above
      // the int64_t range also keep their full value this way.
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

// The pointer refers into `object` and holds only while that lives unchanged. Something other than
// an object gives null too, so a required key then reports "key not found" rather than a wrong
// type.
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

// Called before each key, value or opening bracket. Writing {"a":1,"b":2}, the value 1 sets the
// flag, so key "b" puts the comma; the key then clears it, so 2 follows the colon directly.
void JsonWriter::separate() {
  if (afterValue_)
    *out_ += ',';
}

void JsonWriter::beginObject() {
  separate();
  *out_ += '{';
  afterValue_ = false;
}

void JsonWriter::endObject() {
  *out_ += '}';
  // The closed object is itself a finished value of whatever encloses it, so a single flag serves
  // any depth and no stack of open brackets is kept.
  afterValue_ = true;
}

void JsonWriter::beginArray() {
  separate();
  *out_ += '[';
  afterValue_ = false;
}

void JsonWriter::endArray() {
  *out_ += ']';
  afterValue_ = true;
}

void JsonWriter::key(std::string_view name) {
  separate();
  appendJsonString(*out_, name, options_);
  *out_ += ':';
  afterValue_ = false;
}

void JsonWriter::string(std::string_view text) {
  separate();
  appendJsonString(*out_, text, options_);
  afterValue_ = true;
}

void JsonWriter::boolean(bool value) {
  separate();
  *out_ += value ? "true" : "false";
  afterValue_ = true;
}

void JsonWriter::integer(std::int64_t value) {
  separate();
  appendJsonInteger(*out_, value);
  afterValue_ = true;
}

void JsonWriter::number(double value) {
  separate();
  appendJsonNumber(*out_, value, options_);
  afterValue_ = true;
}

Json parseJson(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Only nlohmann's exceptions are turned into JsonDecodeError; others, such as std::bad_alloc,
    // pass through unchanged.
    throw JsonDecodeError(std::string("data corrupted: not valid JSON (") + e.what() + ")");
  }
}

namespace json {

Json fromDate(Date date) {
  return date.secondsSinceReference();
}

Date toDate(const Json& value, std::string_view key) {
  if (!value.is_number())
    fail(key, "type mismatch: expected a number of seconds");
  const double s = value.get<double>();
  if (!std::isfinite(s))
    fail(key, "data corrupted: not a finite number");
  return Date::fromSecondsSinceReference(s);
}

void putOptionalDate(Json& object, std::string_view key, const std::optional<Date>& value) {
  if (value)
    object[keyName(key)] = fromDate(*value);
}

void expectObject(const Json& value, std::string_view what) {
  if (!value.is_object())
    fail(what, "type mismatch: expected an object");
}

// Returns a reference into `object`, so the result must not outlive it; do not pass a temporary
// and keep the reference.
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

double requiredDouble(const Json& object, std::string_view key) {
  const Json& v = required(object, key);
  // Integers count as numbers too; those beyond 2^53 may be rounded when read as a double.
  if (!v.is_number())
    fail(key, "type mismatch: expected a number");
  return v.get<double>();
}

int64_t requiredInt(const Json& object, std::string_view key) {
  const Json& v = required(object, key);
  // Has to come before the integer test, which is true for unsigned values as well: a number above
  // the int64_t maximum would then be converted without a range check.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      fail(key, "data corrupted: number out of range");
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  if (v.is_number_integer())
    return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Accepts 5.0 or 1e3 but not 2.5. The limit stays below 2^63, about 9.22e18, so the cast is
    // defined; NaN fails the first comparison and infinity the second.
    if (std::trunc(d) == d && std::fabs(d) < 9.0e18)
      return static_cast<int64_t>(d);
  }
  fail(key, "type mismatch: expected an integer");
}

Date requiredDate(const Json& object, std::string_view key) {
  return toDate(required(object, key), key);
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
  // Settles absence first, so the required reader called next can fail only on the type. The other
  // optional readers follow the same pattern.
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
