#pragma once

// Compact JSON text written straight into a string, with the escapes and
// numbers of jsonText (json.hpp), for answers too large to build as a value
// first.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace pavisk {

// The pieces jsonText is made of, for writers that produce the same text
// without building a value first.
// The text as a quoted JSON string: quotes, backslashes and control
// characters escaped, invalid UTF-8 replaced with U+FFFD, "/" as the options
// say; other characters as they are.
void appendJsonString(std::string& out, std::string_view text,
                      const JsonWriteOptions& options = {});
// A double as jsonText writes one (integral values as the options say).
void appendJsonNumber(std::string& out, double value, const JsonWriteOptions& options = {});
// A signed integer in decimal.
void appendJsonInteger(std::string& out, std::int64_t value);

// Writes compact JSON text straight into a string, with jsonText's escapes
// and numbers: a value is written after its key in an object, or as the
// next element of an array; the writer places the commas. The caller keeps
// the nesting balanced.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, JsonWriteOptions options = {})
      : out_(&out), options_(options) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void string(std::string_view text);
  void boolean(bool value);
  void integer(std::int64_t value);
  void number(double value);

 private:
  void separate();

  std::string* out_;
  JsonWriteOptions options_;
  // A value or a whole object or array was just written, so the next key or
  // element needs a comma first.
  bool afterValue_ = false;
};

}  // namespace pavisk
