#pragma once

// Barcode and QR code detection with ZXing.

#include <string>
#include <vector>

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// The payload of every barcode found, as UTF-8 text, in the order ZXing
// reports them (codes whose bytes carry no text give an empty payload).
// Throws what ZXing throws.
std::vector<std::string> detectBarcodes(const Picture& picture);

}  // namespace pavisk
