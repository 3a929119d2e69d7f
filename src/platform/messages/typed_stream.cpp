#include "platform/messages/typed_stream.hpp"

#include <initializer_list>
#include <string>

namespace pavisk::typed_stream {

namespace {

void appendBytes(std::vector<uint8_t>& out, std::initializer_list<int> bytes) {
  for (int byte : bytes)
    out.push_back(static_cast<uint8_t>(byte));
}

void appendText(std::vector<uint8_t>& out, std::string_view text) {
  // Byte by byte: GCC 12 at -O3 reports a false -Warray-bounds for a ranged
  // insert from a string_view into a byte vector.
  out.reserve(out.size() + text.size());
  for (char c : text)
    out.push_back(static_cast<uint8_t>(c));
}

// A class name introduced for the first time: its length, name and version.
void appendClass(std::vector<uint8_t>& out, std::string_view name, int version) {
  appendInteger(out, static_cast<int64_t>(name.size()));
  appendText(out, name);
  appendInteger(out, version);
}

int64_t utf16Length(std::string_view utf8) {
  int64_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) == 0x80)
      continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

void appendInteger(std::vector<uint8_t>& out, int64_t value) {
  if (value >= -128 && value <= 127 && !(value >= -127 && value <= -122)) {
    out.push_back(static_cast<uint8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  } else {
    out.push_back(0x82);
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
  }
}

std::vector<uint8_t> attributedBody(std::string_view utf8Text) {
  std::vector<uint8_t> out;
  // Header: version 4, the signature, the system version 1000.
  appendBytes(out, {0x04, 0x0B});
  appendText(out, "streamtyped");
  appendBytes(out, {0x81, 0xE8, 0x03});
  // The root object: an attributed string (its class chain up to NSObject).
  appendBytes(out, {0x84, 0x01, 0x40, 0x84, 0x84, 0x84});
  appendClass(out, "NSAttributedString", 0);
  appendBytes(out, {0x84, 0x84});
  appendClass(out, "NSObject", 0);
  appendBytes(out, {0x85, 0x92});
  // Its string: NSString (superclass NSObject, by reference), type "+", the
  // UTF-8 bytes with their length.
  appendBytes(out, {0x84, 0x84, 0x84});
  appendClass(out, "NSString", 1);
  appendBytes(out, {0x94, 0x84, 0x01, 0x2B});
  appendInteger(out, static_cast<int64_t>(utf8Text.size()));
  appendText(out, utf8Text);
  appendBytes(out, {0x86});
  // One attribute run over the whole text: location 1, length in UTF-16
  // units, with the message-part attribute 0.
  appendBytes(out, {0x84, 0x02, 0x69, 0x49});
  appendInteger(out, 1);
  appendInteger(out, utf16Length(utf8Text));
  appendBytes(out, {0x92, 0x84, 0x84, 0x84});
  appendClass(out, "NSDictionary", 0);
  appendBytes(out, {0x94, 0x84, 0x01, 0x69, 0x01, 0x92, 0x84, 0x96, 0x96});
  appendInteger(out, 29);
  appendText(out, "__kIMMessagePartAttributeName");
  appendBytes(out, {0x86, 0x92, 0x84, 0x84, 0x84});
  appendClass(out, "NSNumber", 0);
  appendBytes(out, {0x84, 0x84});
  appendClass(out, "NSValue", 0);
  appendBytes(out, {0x94, 0x84, 0x01, 0x2A, 0x84, 0x99, 0x99, 0x00, 0x86, 0x86, 0x86});
  return out;
}

}  // namespace pavisk::typed_stream
