/*
 * Finds the text in the blob by its bytes, without parsing the archive around it. decode() hands
 * over to scan(), which looks for the class name, the "+" near it and the length, then cuts out
 * that many bytes. Each step checks the size first and gives absent if the blob ends too early.
 */
#include "core/messages/attributed_body_decoder.hpp"

#include <string_view>

#include "support/text.hpp"

namespace pavisk::AttributedBodyDecoder {

namespace {

// The offset of the first occurrence of `needle`, compared byte by byte from
// offset 0.
std::optional<std::size_t> firstIndex(std::string_view needle, std::span<const uint8_t> bytes) {
  if (bytes.size() < needle.size())
    return std::nullopt;
  for (std::size_t start = 0; start + needle.size() <= bytes.size(); ++start) {
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i)
      same = bytes[start + i] == static_cast<uint8_t>(needle[i]);
    if (same)
      return start;
  }
  return std::nullopt;
}

// The first byte is the lowest: 2C 01 gives 0x012C, which is 300. The caller checks that the bytes
// exist.
uint64_t littleEndian(std::span<const uint8_t> bytes, std::size_t at, std::size_t count) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
  return value;
}

}  // namespace

std::optional<std::string> scan(std::span<const uint8_t> body) {
  const auto found = firstIndex("NSString", body);
  if (!found)
    return std::nullopt;
  const std::size_t size = body.size();
  const std::size_t s = *found + 8;
  if (s >= size)
    return std::nullopt;
  // The "+" that starts the string must be among the nine bytes s ... s + 8.
  std::optional<std::size_t> plus;
  for (std::size_t p = s; p <= s + 8 && p < size; ++p) {
    if (body[p] == 0x2B) {
      plus = p;
      break;
    }
  }
  if (!plus)
    return std::nullopt;
  const std::size_t p = *plus;
  if (p + 1 >= size)
    return std::nullopt;
  uint64_t length = 0;
  std::size_t start = 0;
  switch (body[p + 1]) {
    case 0x82:
      if (p + 5 >= size)
        return std::nullopt;
      length = littleEndian(body, p + 2, 4);
      start = p + 6;
      break;
    case 0x81:
      if (p + 3 >= size)
        return std::nullopt;
      length = littleEndian(body, p + 2, 2);
      start = p + 4;
      break;
    default:
      length = body[p + 1];
      start = p + 2;
      break;
  }
  // A length of 0 gives absent, not empty text. The sum cannot wrap, as `length` is below 2^32
  // here; a length that runs past the end is refused rather than cut short.
  if (length == 0 || start + length > size)
    return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(body.data() + start),
                               static_cast<std::size_t>(length));
  return text::sanitizeUtf8(bytes);
}

std::optional<std::string> decode(std::span<const uint8_t> body) {
  return scan(body);
}

}  // namespace pavisk::AttributedBodyDecoder
