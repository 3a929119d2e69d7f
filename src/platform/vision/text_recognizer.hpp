#pragma once

// Text recognition with tesseract's English model.

#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/vision_image_reader.hpp"

namespace pavisk {

// The lines of text tesseract finds, in its reading order, each with its box
// in the reader's coordinates. Regions it marks as pictures (no characters)
// give nothing. Throws std::runtime_error when the engine cannot start or
// fails.
std::vector<VisionImageReader::TextPiece> recognizeText(const Picture& picture);

}  // namespace pavisk
