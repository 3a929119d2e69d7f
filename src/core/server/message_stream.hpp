#pragma once

// The outgoing text frames of one WebSocket connection: a queue without a
// bound that producers fill from any thread and the connection drains.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace pavisk {

class MessageStream {
 public:
  // Queues a frame; false (and the frame dropped) once the stream has finished.
  bool yield(std::string text);
  // Ends the stream: frames queued before stay to be taken, later ones are dropped.
  void finish();

  // What take() hands the reader: the frames queued so far, in order, and
  // whether the stream has finished.
  struct Taken {
    std::deque<std::string> frames;
    bool finished = false;
  };
  Taken take();

  // The reader's wake-up: called whenever a frame is queued or the stream
  // finishes, and at once when frames or the end already wait. It runs while
  // the stream's lock is held, so it must only hand the work on (post it) and
  // never call back into the stream; once onReady(nullptr) returns, the old
  // wake-up is never called again.
  void onReady(std::function<void()> wake);

 private:
  std::mutex mutex_;
  std::deque<std::string> frames_;
  bool finished_ = false;
  std::function<void()> wake_;
};

}  // namespace pavisk
