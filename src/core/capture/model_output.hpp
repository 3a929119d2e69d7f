#pragma once

// Asking the language model for one record, and the small text tools the
// model-backed operations share to clean its answers and test them against
// the user's own words.
//
// Every model-backed operation goes the same way: `isAvailable` first (no
// request at all otherwise), then one request on a session of its own
// (`ask`, or `askFor` a record type), then its own clean-up and checks of the
// answer, where a failure of any step means the operation's fallback.
//
// The model's answer is untrusted text: it is read only through these
// helpers, which never throw and keep control characters out.

#include <unicode/umachine.h>

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk::model_output {

// Whether the model can be asked now. No model, or one whose availability
// cannot even be read, counts as unavailable. Never throws.
bool isAvailable(const LanguageModel* model);

// Opens a session with the instructions (no tools), asks for one record of
// `schema` and drops the session. Absent on every failure alike: a failed
// response, a reply that does not conform to the schema (checked again here),
// a cancelled request or an exception. The caller has read the model's
// availability first.
std::optional<Json> ask(LanguageModel& model, std::string instructions, std::string_view prompt,
                        const RecordSchema& schema, const GenerationOptions& options,
                        std::stop_token stop = {});

// The same for a record type with `static const RecordSchema& schema()` and
// `static fromRecord(const Json&)` (giving the record, or an optional one
// that is absent for an answer it cannot read): the answer read into the
// record, absent on every failure alike.
template <typename Record>
std::optional<Record> askFor(LanguageModel& model, std::string instructions,
                             std::string_view prompt, const GenerationOptions& options,
                             std::stop_token stop = {}) {
  const auto record =
      ask(model, std::move(instructions), prompt, Record::schema(), options, std::move(stop));
  if (!record)
    return std::nullopt;
  try {
    return Record::fromRecord(*record);
  } catch (...) {
    return std::nullopt;
  }
}

// What `use` makes of a model's answer, or absent when it throws: an answer
// that trips the clean-up is dropped like any other unusable answer.
template <typename Use>
auto guarded(Use&& use) -> decltype(use()) {
  try {
    return use();
  } catch (...) {
    return std::nullopt;
  }
}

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

// White space, line breaks and the quotes a model wraps an answer in:
// straight double quote, curly double quotes and apostrophe.
bool isWhitespaceOrQuote(UChar32 c);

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
