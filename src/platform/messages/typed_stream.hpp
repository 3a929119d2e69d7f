#pragma once

// The attributed body that Messages stores with a message ("attributedBody"):
// a typed-stream archive of an attributed string holding the text as one run
// with the message-part attribute. Written here the way Messages writes it,
// so that readers find the text the same way in ours and in a copied
// database.

#include <cstdint>
#include <string_view>
#include <vector>

namespace pavisk::typed_stream {

std::vector<uint8_t> attributedBody(std::string_view utf8Text);

// A typed-stream integer: one byte for -128...127 (except the tag values
// 0x81...0x86), else 0x81 and two bytes, else 0x82 and four, little-endian.
void appendInteger(std::vector<uint8_t>& out, int64_t value);

}  // namespace pavisk::typed_stream
