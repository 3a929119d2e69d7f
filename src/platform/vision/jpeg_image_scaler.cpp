#include "platform/vision/jpeg_image_scaler.hpp"

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

std::optional<std::string> JpegImageScaler::jpeg(const std::filesystem::path& file,
                                                 int maxPixels) const {
  try {
    return uprightJpeg(file, maxPixels, kQuality);
  } catch (const std::exception&) {
    // A missing or unreadable picture is simply not served.
    return std::nullopt;
  }
}

}  // namespace pavisk
