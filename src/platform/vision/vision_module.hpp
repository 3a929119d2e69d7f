#pragma once

// The picture reader and the dashboard's picture scaler as a module of their
// own (quenbo-vision.so). The program loads it the first time a picture
// needs it, so a program that sees no pictures never maps tesseract,
// leptonica, libheif and ZXing.

#include <stop_token>

#include "support/clock.hpp"
#include "ports/image_reading.hpp"
#include "ports/image_scaling.hpp"

namespace pavisk {

inline constexpr const char* kVisionModuleFile = "quenbo-vision.so";

// The names of the entry points. Their version changes with their arguments
// and with the interface of what they make, so a module left over from
// another build is not found rather than misused.
inline constexpr const char* kVisionReaderEntry = "pavisk_vision_reader_v2";
inline constexpr const char* kVisionScalerEntry = "pavisk_vision_scaler_v1";

// A new VisionImageReader (see its constructor; `clock` and `stop` are read,
// not kept), which the caller owns and deletes; null when it could not be
// made. Never throws.
using VisionReaderEntry = ImageReading* (*)(double fileWait, Clock* clock,
                                            const std::stop_token* stop) noexcept;
// A new JpegImageScaler, which the caller owns and deletes; null when it
// could not be made. Never throws.
using VisionScalerEntry = ImageScaling* (*)() noexcept;

}  // namespace pavisk
