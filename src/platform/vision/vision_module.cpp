// The entry points of quenbo-vision.so.

#include "platform/vision/vision_module.hpp"

#include <type_traits>

#include "platform/vision/jpeg_image_scaler.hpp"
#include "platform/vision/vision_image_reader.hpp"

// The new reader keeps the address of `clock`, so the clock must outlive it, while the stop token
// is copied.
extern "C" __attribute__((visibility("default"))) pavisk::ImageReading* pavisk_vision_reader_v2(
    double fileWait, pavisk::Clock* clock, const std::stop_token* stop) noexcept {
  if (clock == nullptr || stop == nullptr)
    return nullptr;
  // An exception must not leave a noexcept function, which would end the program, so a failed
  // construction becomes null.
  try {
    return new pavisk::VisionImageReader(fileWait, *clock, *stop);
  } catch (...) {
    return nullptr;
  }
}

extern "C" __attribute__((visibility("default"))) pavisk::ImageScaling*
pavisk_vision_scaler_v1() noexcept {
  try {
    return new pavisk::JpegImageScaler();
  } catch (...) {
    return nullptr;
  }
}

// Since noexcept is part of a function's type, a changed argument, result or noexcept stops the
// build here.
static_assert(std::is_same_v<decltype(&pavisk_vision_reader_v2), pavisk::VisionReaderEntry>);
static_assert(std::is_same_v<decltype(&pavisk_vision_scaler_v1), pavisk::VisionScalerEntry>);
