#pragma once

// Putting a text into the self-chat. The message pipeline holds its sender
// through this interface; MessageSender (platform/messages) implements it by
// running the Messages stand-in, and tests use a fake.

#include <stdexcept>
#include <string>

namespace pavisk {

// A failed send; what() is the text the user sees.
class MessageSendError : public std::runtime_error {
 public:
  enum class Kind { compile, execute };

  // The sender could not be made ready: "Messages sender not ready: " and
  // the message.
  static MessageSendError compile(const std::string& message) {
    return MessageSendError(Kind::compile, message, "Messages sender not ready: " + message);
  }
  // Handing the text over failed: "Messages send failed: ", the message and
  // the command that shows whether the Messages stand-in runs; `command` is
  // how the user's shell runs the stand-in (its whole path where PATH does
  // not find it).
  static MessageSendError execute(const std::string& message,
                                  const std::string& command = "quenbo-messages") {
    return MessageSendError(Kind::execute, message,
                            "Messages send failed: " + message + ". Check that " + command +
                                " runs (" + command + " version).");
  }

  Kind kind() const { return kind_; }
  // The message inside the description.
  const std::string& message() const { return message_; }

 private:
  MessageSendError(Kind kind, std::string message, const std::string& description)
      : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

class MessageSending {
 public:
  virtual ~MessageSending() = default;
  // Sends the text as it is. Blocks until it was handed over; throws
  // MessageSendError (or another exception) when it was not.
  virtual void send(const std::string& text) = 0;
};

}  // namespace pavisk
