#include "platform/vision/barcode_detector.hpp"

// Payloads as UTF-8 std::string (this ZXing release still defaults to
// std::wstring).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace pavisk {

std::vector<std::string> detectBarcodes(const Picture& picture) {
  std::vector<std::string> payloads;
  if (picture.width <= 0 || picture.height <= 0)
    return payloads;
  const ZXing::ImageView view(picture.pixels.data(), picture.width, picture.height,
                              ZXing::ImageFormat::Lum, picture.width);
  // Every symbology, turned and scaled as needed: a photo is not a scan.
  ZXing::DecodeHints hints;
  hints.setTryHarder(true).setTryRotate(true).setTryDownscale(true);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
    if (result.isValid())
      payloads.push_back(result.text());
  }
  return payloads;
}

}  // namespace pavisk
