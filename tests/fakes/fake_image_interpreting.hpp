#pragma once

// An image interpreter with scripted answers: each picture gets the next
// queued intent, or "nothing" when none is queued. Records the caption and
// the time of every call.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/image_interpreting.hpp"

namespace pavisk::testing {

class FakeImageInterpreting final : public ImageInterpreting {
 public:
  struct Call {
    SeenImage image;
    std::optional<std::string> caption;
    Date now;
    bool operator==(const Call&) const = default;
  };

  void queue(ImageIntent intent) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(intent));
  }

  ImageIntent interpret(const SeenImage& image, const std::optional<std::string>& caption,
                        Date now) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({image, caption, now});
    if (queued_.empty())
      return ImageIntent::nothing();
    ImageIntent intent = std::move(queued_.front());
    queued_.pop_front();
    return intent;
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<ImageIntent> queued_;
  std::vector<Call> calls_;
};

}  // namespace pavisk::testing
