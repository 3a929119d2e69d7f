/*
 * Passes frames from producers to a reader: yield and finish record the change before calling
 * wake_, so the woken reader finds it in take.
 */
#include "core/server/message_stream.hpp"

#include <utility>

namespace pavisk {

bool MessageStream::yield(std::string text) {
  std::lock_guard lock(mutex_);
  if (finished_)
    return false;
  frames_.push_back(std::move(text));
  if (wake_)
    wake_();
  return true;
}

void MessageStream::finish() {
  std::lock_guard lock(mutex_);
  if (finished_)
    return;
  finished_ = true;
  if (wake_)
    wake_();
}

MessageStream::Taken MessageStream::take() {
  std::lock_guard lock(mutex_);
  Taken taken;
  taken.frames.swap(frames_);
  taken.finished = finished_;
  return taken;
}

void MessageStream::onReady(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  // Frames queued before the wake-up was set signalled nobody, so it is called here.
  if (wake_ && (finished_ || !frames_.empty()))
    wake_();
}

}  // namespace pavisk
