/*
 * Sends one request to the language model and turns its reply into a record that fits the schema,
 * then offers helpers that clean and compare text. Failures of the request end as an absent
 * result, so callers see no difference between a null session, an unsuccessful response and an
 * exception. The replace and search that ignore case share one pattern builder, which escapes the
 * literal first.
 */
#include "core/capture/model_output.hpp"

#include <unicode/uchar.h>

#include <exception>

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk::model_output {

namespace {

// A literal pattern, ignoring case; absent when it cannot be built.
std::optional<Regex> literalIgnoringCase(std::string_view literal) {
  try {
    return Regex(regexEscape(literal), Regex::kCaseInsensitive);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// "$" and "\" are special in a replacement template.
std::string escapedTemplate(std::string_view replacement) {
  std::string out;
  for (const char c : replacement) {
    // "$5" leaves as "\$5"; left bare, the regex engine would read it as a reference to group 5.
    if (c == '$' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

bool isAvailable(const LanguageModel* model) {
  try {
    // The null test comes first, so availability() is not called through a null pointer.
    return model != nullptr && model->availability().available;
  } catch (...) {
    return false;
  }
}

std::optional<Json> ask(LanguageModel& model, std::string instructions, std::string_view prompt,
                        const RecordSchema& schema, const GenerationOptions& options,
                        std::stop_token stop) {
  try {
    auto session = model.session(std::move(instructions), {});
    if (!session)
      return std::nullopt;
    const ModelResponse response = session->respond(prompt, schema, options, std::move(stop));
    if (!response.succeeded())
      return std::nullopt;
    return checkedRecord(response.content(), schema);
  } catch (...) {
    return std::nullopt;
  }
}

std::string text(const Json& record, std::string_view key) {
  const auto it = record.find(std::string(key));
  return it == record.end() ? std::string() : textValue(*it);
}

std::string textValue(const Json& value) {
  if (!value.is_string())
    return {};
  std::string out;
  for (const UChar32 c : text::codePoints(value.get_ref<const std::string&>())) {
    // Tabs and line feeds are control characters too, so the white space test spares them; without
    // it, the lines of an answer would run together.
    if (u_charType(c) == U_CONTROL_CHAR && !text::isWhitespaceOrNewline(c))
      continue;
    out += text::fromCodePoint(c);
  }
  return out;
}

std::vector<std::string> tokens(std::string_view input) {
  return text::runs(text::lowercased(input), text::isAlphanumeric);
}

std::size_t spaceSeparatedCount(std::string_view input) {
  std::size_t count = 0;
  bool inPiece = false;
  for (const char c : input) {
    if (c == ' ') {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++count;
    }
  }
  return count;
}

bool isAllNumbers(std::string_view input) {
  for (const UChar32 c : text::codePoints(input)) {
    // The mask covers decimal digits, letter numbers and other numbers, so "½" and "Ⅳ" pass while
    // "1.5" fails at the point. Empty input runs no test and returns true.
    if ((U_GET_GC_MASK(c) & U_GC_N_MASK) == 0)
      return false;
  }
  return true;
}

bool isWhitespaceOrQuote(UChar32 c) {
  return text::isWhitespaceOrNewline(c) || c == U'"' || c == U'\u201C' || c == U'\u201D' ||
         c == U'\'';
}

std::string replacingIgnoringCase(std::string_view input, std::string_view literal,
                                  std::string_view replacement) {
  if (literal.empty())
    return std::string(input);
  const auto pattern = literalIgnoringCase(literal);
  if (!pattern)
    return std::string(input);
  return pattern->replaceAll(input, escapedTemplate(replacement));
}

bool hasPrefixIgnoringCase(std::string_view input, std::string_view prefix) {
  // Counting grapheme clusters keeps a letter and its combining marks together at the cut. An
  // empty prefix has count 0 and matches any input.
  const std::size_t count = text::graphemeCount(prefix);
  if (text::graphemeCount(input) < count)
    return false;
  return text::equalsIgnoringCase(text::graphemePrefix(input, count), prefix);
}

std::optional<std::string> firstStretchIgnoringCase(std::string_view input,
                                                    std::string_view literal) {
  if (literal.empty())
    return std::nullopt;
  const auto pattern = literalIgnoringCase(literal);
  if (!pattern)
    return std::nullopt;
  if (const auto m = pattern->firstMatch(input))
    return m->group(0);
  return std::nullopt;
}

}  // namespace pavisk::model_output
