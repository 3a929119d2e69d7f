#pragma once

// The picture scaler of the dashboard's source pictures: decoded in colour
// and upright with leptonica, libheif and libexif, scaled and written as
// JPEG at quality 82.

#include "ports/image_scaling.hpp"

namespace pavisk {

class JpegImageScaler final : public ImageScaling {
 public:
  static constexpr int kQuality = 82;

  std::optional<std::string> jpeg(const std::filesystem::path& file, int maxPixels) const override;
};

}  // namespace pavisk
