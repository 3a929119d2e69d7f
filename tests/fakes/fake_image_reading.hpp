#pragma once

// An image reader that answers from a table of files: each file's SeenImage,
// or the error to throw for it. A file it was not told about never arrived.

#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "ports/image_reading.hpp"

namespace pavisk::testing {

class FakeImageReading final : public ImageReading {
 public:
  SeenImage read(const std::filesystem::path& imageFile) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(imageFile.string());
    const auto found = answers_.find(imageFile.string());
    if (found == answers_.end())
      throw ImageReadError::fileMissing(imageFile.filename().string());
    if (const auto* error = std::get_if<ImageReadError>(&found->second))
      throw *error;
    return std::get<SeenImage>(found->second);
  }

  void answer(const std::string& path, SeenImage image) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(path, std::move(image));
  }
  void fail(const std::string& path, ImageReadError error) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(path, std::move(error));
  }
  // The files it was asked to read, in order.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::variant<SeenImage, ImageReadError>> answers_;
  std::vector<std::string> calls_;
};

}  // namespace pavisk::testing
