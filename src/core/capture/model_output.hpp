#pragma once

// Asking the language model for one record, and the small text tools the
// model-backed operations share to clean its answers and test them against
// the user's own words.
//
// The model's answer is untrusted text: it is read only through these
// helpers, which never throw and keep control characters out.

#include <unicode/umachine.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json.hpp"
#include "core/support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk::model_output {

// Opens a session with the instructions (no tools), asks for one record of
// `schema` and drops the session. Absent on every failure alike: a failed
// response, a reply that does not conform to the schema (checked again here),
// a cancelled request or an exception. The caller has read the model's
// availability first.
std::optional<Json> ask(LanguageModel& model, std::string instructions, std::string_view prompt,
                        const RecordSchema& schema, const GenerationOptions& options,
                        std::stop_token stop = {});

// A text property of a checked record, without control characters other
// than white space and line breaks; empty when the property is not text.
std::string text(const Json& record, std::string_view key);
// The same for one value (an element of a list of texts).
std::string textValue(const Json& value);

// The lower-cased text split at every character that is not a letter, mark
// or number, without empty pieces: "Paid Rs 50, labor-charge" gives paid,
// rs, 50, labor, charge.
std::vector<std::string> tokens(std::string_view text);

// The number of pieces between spaces (U+0020), empty pieces not counted.
std::size_t spaceSeparatedCount(std::string_view text);

// Whether every character is a number (general category N).
bool isAllNumbers(std::string_view text);

// The text without the characters `trimmed` accepts at either end.
std::string trimming(std::string_view text, const std::function<bool(UChar32)>& trimmed);
// A predicate for a fixed set of characters, given as UTF-8.
std::function<bool(UChar32)> anyOf(std::string_view characters);

// Every occurrence of `literal`, found ignoring case, replaced by
// `replacement` (taken literally). An empty literal changes nothing.
std::string replacingIgnoringCase(std::string_view text, std::string_view literal,
                                  std::string_view replacement);
// Whether `text` begins with `prefix`, ignoring case, comparing as many
// characters (grapheme clusters) as the prefix has.
bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix);
// The first stretch of `text` that equals `literal` ignoring case, in the
// text's own letters; absent when there is none or the literal is empty.
std::optional<std::string> firstStretchIgnoringCase(std::string_view text,
                                                    std::string_view literal);

}  // namespace pavisk::model_output
