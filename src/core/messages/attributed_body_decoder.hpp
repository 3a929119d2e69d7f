#pragma once

// The plain text of a message's attributed body: the typed-stream archive that
// Messages stores in the "attributedBody" column, read when the row's text
// column is NULL or empty.
//
// There is no typed-stream unarchiver on this platform, so the text is found
// by scanning the archive's bytes: the string that follows the first "NSString"
// class name is stored as "+", a length (one byte, or 0x81 and two bytes, or
// 0x82 and four bytes, little-endian) and that many bytes of UTF-8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pavisk::AttributedBodyDecoder {

// The text carried by the blob, or absent. Never fails: a blob that holds no
// readable text gives none. Ill-formed UTF-8 becomes U+FFFD. The caller
// removes U+FFFC and trims.
std::optional<std::string> decode(std::span<const uint8_t> body);

// The byte scan alone (decode() is this scan on a platform without an
// unarchiver).
std::optional<std::string> scan(std::span<const uint8_t> body);

}  // namespace pavisk::AttributedBodyDecoder
