#include "support/serial_queue.hpp"

#include "support/core_log.hpp"
#include "support/thread_name.hpp"

namespace pavisk {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
  thread_ = std::thread([this] {
    nameThisThread(name_);
    run();
  });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
  bool idle = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    work_.push_back(std::move(work));
    idle = !busy_;
  }
  // While an entry runs, the queue's thread looks again when it ends.
  if (idle)
    wake_.notify_one();
}

std::optional<SerialQueue::Turn> SerialQueue::tryTurn() {
  std::lock_guard lock(mutex_);
  if (busy_ || stopping_ || !work_.empty())
    return std::nullopt;
  busy_ = true;
  runner_ = std::this_thread::get_id();
  return Turn(*this);
}

void SerialQueue::endTurn() {
  bool waiting = false;
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
    runner_ = std::thread::id();
    waiting = stopping_ || !work_.empty();
  }
  if (waiting)
    wake_.notify_one();
}

void SerialQueue::run() {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !busy_ && (stopping_ || !work_.empty()); });
      if (work_.empty())
        return;  // stopping, and everything posted before has run
      next = std::move(work_.front());
      work_.pop_front();
      busy_ = true;
      runner_ = std::this_thread::get_id();
    }
    // Work posted with post() has nobody to hand an exception to: log it and
    // keep the queue going (submit() routes exceptions into the future).
    try {
      next();
    } catch (...) {
      CoreLog::record(name_, CoreLog::pipeline(), std::current_exception());
    }
    std::lock_guard lock(mutex_);
    busy_ = false;
    runner_ = std::thread::id();
  }
}

}  // namespace pavisk
