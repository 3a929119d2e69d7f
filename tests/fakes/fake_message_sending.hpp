#pragma once

// A sender that records what it was asked to send and fails when told to.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/message_sending.hpp"

namespace pavisk::testing {

class FakeMessageSending final : public MessageSending {
 public:
  void send(const std::string& text) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      attempts_.push_back(text);
      hook = onSend;
      if (!failures_.empty()) {
        const std::string error = failures_.front();
        failures_.pop_front();
        throw MessageSendError::execute(error);
      }
      if (failAlways_)
        throw MessageSendError::execute(*failAlways_);
      sent_.push_back(text);
    }
    if (hook)
      hook();
  }

  // The next `count` sends fail with `message`.
  void failNext(const std::string& message, int count = 1) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i)
      failures_.push_back(message);
  }
  // Every send fails with `message` (none: they succeed again).
  void failAlways(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    failAlways_ = std::move(message);
  }

  // Texts handed over successfully.
  std::vector<std::string> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // Every text it was asked to send, failed or not.
  std::vector<std::string> attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

  // Runs after each successful send (outside the lock), e.g. to call back
  // into the code under test.
  std::function<void()> onSend;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
  std::vector<std::string> attempts_;
  std::deque<std::string> failures_;
  std::optional<std::string> failAlways_;
};

}  // namespace pavisk::testing
