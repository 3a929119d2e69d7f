#pragma once

// The language-model answerer of questions about the saved entries. The
// engine holds one (or none) and asks it only while it reports itself
// available.
//
// Every request but isAvailable may throw: the model's own failure, or
// AskCancelled from the defaults below. The requests are called on the
// engine's queue; `answer` gets the engine so that the model's tools can run
// look-ups on it while the question is being answered.
//
// The two chat forms are plain members that call the overridable
// chatReply / contextChatReply, so a conformer overriding one of them does
// not hide the other.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ask/ask_types.hpp"
#include "support/date.hpp"

namespace pavisk {

class Engine;

// A request the answerer does not take: a conformer without an assistant
// or a namer fails with this at once, producing nothing.
class AskCancelled : public std::runtime_error {
 public:
  AskCancelled() : std::runtime_error("The request was cancelled.") {}
};

class QuestionAnswering {
 public:
  virtual ~QuestionAnswering() = default;

  // Whether the model can be used right now. Read afresh on every call;
  // nothing is cached.
  virtual bool isAvailable() const = 0;
  // Whether a model is installed at all. Without one, nothing the model would
  // do happens while the program runs, and the replies say so rather than
  // "not right now". Read afresh on every call.
  virtual bool isInstalled() const { return true; }

  // The answer to an entries question. `history` holds the earlier
  // exchanges, oldest first; `lookedUp` what the engine already looked up
  // for this message (absent when nothing was). Throws the model's error.
  virtual AskAnswer answer(const std::string& message, const std::vector<AskTurn>& history,
                           const std::optional<std::string>& lookedUp, Date now,
                           Engine& engine) = 0;

  // The general assistant's reply. Throws the model's error; by default
  // AskCancelled.
  std::string chat(const std::string& message, const std::vector<AskTurn>& history, Date now) {
    return chatReply(message, history, now);
  }
  // As above, with background about the product to answer from (absent
  // for an ordinary message). By default the context is dropped and the
  // form without it answers.
  std::string chat(const std::string& message, const std::vector<AskTurn>& history, Date now,
                   const std::optional<std::string>& context) {
    return contextChatReply(message, history, now, context);
  }

  // The title (and summary) of a dashboard conversation from its turns,
  // oldest first. Throws the model's error; by default AskCancelled.
  virtual ChatName name(const std::vector<AskTurn>& turns) {
    (void)turns;
    throw AskCancelled();
  }

 protected:
  // chat without a context.
  virtual std::string chatReply(const std::string& message, const std::vector<AskTurn>& history,
                                Date now) {
    (void)message;
    (void)history;
    (void)now;
    throw AskCancelled();
  }
  // chat with a context.
  virtual std::string contextChatReply(const std::string& message,
                                       const std::vector<AskTurn>& history, Date now,
                                       const std::optional<std::string>& context) {
    (void)context;
    return chatReply(message, history, now);
  }
};

}  // namespace pavisk
