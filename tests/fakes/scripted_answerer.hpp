#pragma once

// A question answerer that answers from a script and records every request.
//
// Each of the three requests (answer, chat, name) has a queue of its own,
// first in first out. A queued step is a fixed result, a failure (thrown as
// std::runtime_error with the given description), or, for `answer`, a
// function that gets the request and the engine: it can call the engine's
// look-ups as the model's tools would, block on a gate, or build the answer
// from what it found. A request with nothing queued fails with "nothing
// scripted for answer" (or chat, name).
//
// `available` starts true. Thread-safe; the steps run without the lock.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ask/ask_types.hpp"
#include "core/ask/question_answering.hpp"
#include "support/date.hpp"

namespace pavisk {
class Engine;
}

namespace pavisk::testing {

class ScriptedAnswerer final : public QuestionAnswering {
 public:
  struct AnswerRequest {
    std::string message;
    std::vector<AskTurn> history;
    std::optional<std::string> lookedUp;
    Date now;
  };
  struct ChatRequest {
    std::string message;
    std::vector<AskTurn> history;
    Date now;
    std::optional<std::string> context;
  };
  using AnswerStep = std::function<AskAnswer(const AnswerRequest&, Engine&)>;

  struct Failure {
    std::string description;
  };

  void setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
  }

  void queueAnswer(AskAnswer answer) {
    queueAnswer([answer](const AnswerRequest&, Engine&) { return answer; });
  }
  void queueAnswer(AnswerStep step) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::move(step));
  }
  void queueAnswerFailure(std::string description = "scripted failure") {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(Failure{std::move(description)});
  }
  void queueChat(std::string reply) {
    std::lock_guard lock(mutex_);
    chats_.emplace_back(std::move(reply));
  }
  void queueChatFailure(std::string description = "scripted failure") {
    std::lock_guard lock(mutex_);
    chats_.emplace_back(Failure{std::move(description)});
  }
  void queueName(ChatName name) {
    std::lock_guard lock(mutex_);
    names_.emplace_back(std::move(name));
  }
  void queueNameFailure(std::string description = "scripted failure") {
    std::lock_guard lock(mutex_);
    names_.emplace_back(Failure{std::move(description)});
  }

  // What was asked, in arrival order.
  std::vector<AnswerRequest> answerRequests() const {
    std::lock_guard lock(mutex_);
    return answerRequests_;
  }
  std::vector<ChatRequest> chatRequests() const {
    std::lock_guard lock(mutex_);
    return chatRequests_;
  }
  std::vector<std::vector<AskTurn>> nameRequests() const {
    std::lock_guard lock(mutex_);
    return nameRequests_;
  }
  int availabilityReads() const {
    std::lock_guard lock(mutex_);
    return availabilityReads_;
  }

  bool isAvailable() const override {
    std::lock_guard lock(mutex_);
    ++availabilityReads_;
    return available_;
  }

  AskAnswer answer(const std::string& message, const std::vector<AskTurn>& history,
                   const std::optional<std::string>& lookedUp, Date now, Engine& engine) override {
    AnswerRequest request{message, history, lookedUp, now};
    std::variant<AnswerStep, Failure> step = Failure{"nothing scripted for answer"};
    {
      std::lock_guard lock(mutex_);
      answerRequests_.push_back(request);
      if (!answers_.empty()) {
        step = std::move(answers_.front());
        answers_.pop_front();
      }
    }
    if (const auto* failure = std::get_if<Failure>(&step))
      throw std::runtime_error(failure->description);
    return std::get<AnswerStep>(step)(request, engine);
  }

  ChatName name(const std::vector<AskTurn>& turns) override {
    std::lock_guard lock(mutex_);
    nameRequests_.push_back(turns);
    return take(names_, "name");
  }

 protected:
  std::string chatReply(const std::string& message, const std::vector<AskTurn>& history,
                        Date now) override {
    return contextChatReply(message, history, now, std::nullopt);
  }

  std::string contextChatReply(const std::string& message, const std::vector<AskTurn>& history,
                               Date now, const std::optional<std::string>& context) override {
    std::lock_guard lock(mutex_);
    chatRequests_.push_back({message, history, now, context});
    return take(chats_, "chat");
  }

 private:
  template <typename T>
  static T take(std::deque<std::variant<T, Failure>>& queue, const std::string& request) {
    if (queue.empty())
      throw std::runtime_error("nothing scripted for " + request);
    auto step = std::move(queue.front());
    queue.pop_front();
    if (const auto* failure = std::get_if<Failure>(&step))
      throw std::runtime_error(failure->description);
    return std::get<T>(std::move(step));
  }

  mutable std::mutex mutex_;
  bool available_ = true;
  mutable int availabilityReads_ = 0;
  std::deque<std::variant<AnswerStep, Failure>> answers_;
  std::deque<std::variant<std::string, Failure>> chats_;
  std::deque<std::variant<ChatName, Failure>> names_;
  std::vector<AnswerRequest> answerRequests_;
  std::vector<ChatRequest> chatRequests_;
  std::vector<std::vector<AskTurn>> nameRequests_;
};

}  // namespace pavisk::testing
