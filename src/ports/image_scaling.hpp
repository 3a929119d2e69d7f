#pragma once

// Making a picture small enough for a browser: the dashboard serves the
// pictures entries were captured from through this interface; the vision
// service implements it.

#include <filesystem>
#include <optional>
#include <string>

namespace pavisk {

class ImageScaling {
 public:
  virtual ~ImageScaling() = default;
  // The picture in the file, turned upright as its orientation says, scaled
  // so that its longer side is at most `maxPixels` (a smaller picture keeps
  // its size) and encoded as JPEG. Absent when the file is missing or is no
  // picture that can be read. Never throws.
  virtual std::optional<std::string> jpeg(const std::filesystem::path& file,
                                          int maxPixels) const = 0;
};

}  // namespace pavisk
