#pragma once

// Text in a named character set, converted to UTF-8 with ICU's converters.

#include <optional>
#include <string>
#include <string_view>

namespace pavisk::charset {

// `bytes` read in the character set `name` (an IANA or WHATWG label such as
// "ISO-8859-1", "windows-1251" or "Shift_JIS"), as UTF-8. The labels that
// browsers read as windows-1252 ("iso-8859-1", "latin1", "us-ascii", …) are
// read as windows-1252 too. UTF-8 labels give the bytes with invalid
// sequences replaced by U+FFFD. Absent when no converter knows the name.
std::optional<std::string> decode(std::string_view bytes, std::string_view name);

// The "charset" parameter of a Content-Type header value
// ("text/html; charset=ISO-8859-1"), without quotes; absent when none.
std::optional<std::string> fromContentType(std::string_view contentType);

}  // namespace pavisk::charset
