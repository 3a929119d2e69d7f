#pragma once

// Decoding a picture file (JPEG, PNG, HEIC, and the other formats leptonica
// reads) into the grey levels the text and barcode readers look at, upright
// as the camera meant it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pavisk {

// A picture as 8-bit grey levels, row after row, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
  // Its EXIF names the camera that took it (its make, model or exposure), as
  // a phone's or a camera's photo carries; a screenshot carries none.
  bool fromCamera = false;
};

// The file is not a picture that can be read. what() is the phrase the user
// reads.
class PictureDecodeError : public std::runtime_error {
 public:
  enum class Kind { unreadable, tooLarge };

  static PictureDecodeError unreadable() {
    return PictureDecodeError(Kind::unreadable, "the picture couldn't be decoded");
  }
  static PictureDecodeError tooLarge() {
    return PictureDecodeError(Kind::tooLarge, "the picture is too large to read");
  }
  Kind kind() const { return kind_; }

 private:
  PictureDecodeError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind_;
};

// Pictures of up to 50 million pixels (phones' largest photos are 48 MP).
inline constexpr std::size_t kMaxPicturePixels = 50'000'000;

// Decodes the file, judging it by its contents, not its name, and turns it
// upright (the EXIF orientation of a JPEG, the transformations of a HEIC).
// A picture whose header declares more than `maxPixels` is refused before
// anything is decoded. Throws PictureDecodeError.
Picture decodePicture(const std::filesystem::path& file, std::size_t maxPixels = kMaxPicturePixels);

// The picture in colour, upright as `decodePicture` turns it, scaled so that
// its longer side is at most `maxSide` pixels (a smaller picture keeps its
// size) and encoded as JPEG at `quality` (1-100). Throws PictureDecodeError.
std::string uprightJpeg(const std::filesystem::path& file, int maxSide, int quality,
                        std::size_t maxPixels = kMaxPicturePixels);

}  // namespace pavisk
