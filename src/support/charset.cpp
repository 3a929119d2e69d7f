/*
 * Reduces a charset label to trimmed lowercase, handles UTF-8 and the windows-1252 aliases itself
 * and leaves other names to ICU, passing through UTF-16 on the way to UTF-8. The header parser
 * returns the label with its case kept, since decoding normalizes it anyway. No state outlives a
 * call.
 */
#include "support/charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <climits>
#include <memory>

#include "support/text.hpp"

namespace pavisk::charset {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Changes only A-Z, so the result depends on no locale and bytes above 0x7F stay as they are.
std::string asciiLowercased(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> decode(std::string_view bytes, std::string_view name) {
  const std::string label = asciiLowercased(trimmed(name));
  if (label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8")
    return text::sanitizeUtf8(bytes);
  static constexpr std::array<std::string_view, 10> kWindows1252 = {
      "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1",
      "l1",         "us-ascii",  "ascii",      "cp819",  "windows-1252"};
  std::string converterName = label;
  for (const auto alias : kWindows1252) {
    if (label == alias)
      converterName = "windows-1252";
  }
  // ICU takes the length as an int32_t, so a larger size must stop here, before the cast below.
  if (converterName.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName.c_str(), &status));
  if (U_FAILURE(status) || !converter)
    return std::nullopt;
  status = U_ZERO_ERROR;
  // ICU's default callback turns malformed bytes into U+FFFD, so they don't make the status a
  // failure.
  const icu::UnicodeString decoded(bytes.data(), static_cast<int32_t>(bytes.size()),
                                   converter.get(), status);
  if (U_FAILURE(status))
    return std::nullopt;
  return text::toUtf8(decoded);
}

std::optional<std::string> fromContentType(std::string_view contentType) {
  std::size_t from = contentType.find(';');
  while (from != std::string_view::npos) {
    const std::size_t next = contentType.find(';', from + 1);
    // For the last parameter `next` is npos; the count is then still huge and substr cuts it at
    // the end.
    std::string_view parameter = trimmed(contentType.substr(from + 1, next - from - 1));
    const std::size_t eq = parameter.find('=');
    if (eq != std::string_view::npos &&
        asciiLowercased(trimmed(parameter.substr(0, eq))) == "charset") {
      std::string_view value = trimmed(parameter.substr(eq + 1));
      // The size check keeps a lone quote from counting as both ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // The first charset parameter decides: an empty one, or "", ends the search even if another
      // follows.
      if (value.empty())
        return std::nullopt;
      return std::string(value);
    }
    from = next;
  }
  return std::nullopt;
}

}  // namespace pavisk::charset
