#pragma once

// Reading one picture: its text, labels and barcodes (a SeenImage). The
// message pipeline holds its reader through this interface; the vision
// service implements it and tests use a fake.

#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "ports/seen_image.hpp"

namespace pavisk {

// The reader's own failure; what() is the phrase the pipeline puts into its
// reply ("... (image file never arrived (IMG_1.heic)). Try sending it again.").
class ImageReadError : public std::runtime_error {
 public:
  enum class Kind { fileMissing };

  // The image file was not there in time; `name` is its last path component.
  static ImageReadError fileMissing(const std::string& name) {
    return ImageReadError(Kind::fileMissing, "image file never arrived (" + name + ")");
  }

  Kind kind() const { return kind_; }

 private:
  ImageReadError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind_;
};

class ImageReading {
 public:
  virtual ~ImageReading() = default;
  // What the picture shows. Blocks while the file arrives and is read; throws
  // ImageReadError or the text recognition's own error. A picture with
  // nothing readable gives a SeenImage whose fields are all empty. A stop
  // requested on `stop` ends the wait for the file at once, as its deadline
  // would.
  virtual SeenImage read(const std::filesystem::path& imageFile, std::stop_token stop = {}) = 0;
};

}  // namespace pavisk
