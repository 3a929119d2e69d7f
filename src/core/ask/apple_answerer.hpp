#pragma once

// The answerer that runs on the on-device language model.
//
// It serves three kinds of request, each on a model session of its own that
// lives for one call and is then dropped, so the model never remembers an
// earlier exchange; whatever context it gets is spelled out in the prompt:
//   - entries questions (`answer`): a session that may call the look-up tools
//     and, when the message asks to save something, the add tool, and returns
//     a ModelAnswer. An answer whose reply claims a change (or a look into
//     the user's things) while the add tool saved nothing fails like any
//     unusable answer, so that the caller answers from the look-up instead;
//   - assistant messages (`chat`): a session without tools that returns plain
//     text, with the model's refusals turned into fixed replies;
//   - conversation names (`name`): a session without tools that returns a
//     ConversationName.
//
// Dates in the instructions are written in the calendar's time zone (the
// application passes the user's calendar).
//
// Tracing: with a trace sink, `answer` traces its tool calls, failures and
// answers, and `chat` its turns, retries and failures; the environment
// variable ASK_TRACE_OUTPUT (any value) adds the looked-up text and the tools'
// outputs. The application gives no sink. The sink may be called from any
// thread.
//
// Thread-safe: the answerer is immutable and every call has its own session.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/ask_types.hpp"
#include "core/ask/question_answering.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

class Engine;

// A failed model request, passed on as the model reported it: what() is the
// failure's description.
class LanguageModelError : public std::runtime_error {
 public:
  explicit LanguageModelError(GenerationFailure failure)
      : std::runtime_error(failure.description), failure_(std::move(failure)) {}
  const GenerationFailure& failure() const { return failure_; }

 private:
  GenerationFailure failure_;
};

class AppleAnswerer final : public QuestionAnswering {
 public:
  using Trace = std::function<void(std::string)>;

  AppleAnswerer(std::shared_ptr<LanguageModel> model, Calendar calendar, Trace trace = nullptr);

  bool isAvailable() const override;
  bool isInstalled() const override;
  AskAnswer answer(const std::string& message, const std::vector<AskTurn>& history,
                   const std::optional<std::string>& lookedUp, Date now, Engine& engine) override;
  ChatName name(const std::vector<AskTurn>& turns) override;

  // The instructions of the entries session: who the model is, the time,
  // the rules, which tool serves what, and the answer's fields.
  static std::string instructions(Date now, bool adding, const Calendar& calendar);
  // The instructions of the assistant session, with the context appended.
  static std::string chatInstructions(Date now, const std::optional<std::string>& context,
                                      const Calendar& calendar);
  // The instructions of the naming session.
  static const std::string& namingInstructions();

  // The prompt of an entries question.
  static std::string answerPrompt(const std::string& message, const std::vector<AskTurn>& history,
                                  const std::optional<std::string>& lookedUp);
  // The prompt of an assistant message: the message alone without history.
  static std::string chatPrompt(const std::string& message, const std::vector<AskTurn>& history);
  // The prompt of a naming request: the last 4 turns, each side cut to 300
  // characters.
  static std::string namingPrompt(const std::vector<AskTurn>& turns);

  // The record of an assistant reply: the model's plain text.
  static const RecordSchema& chatReplySchema();

  static constexpr std::string_view kCannotHelp =
      "I can't help with that one. Try asking another way.";
  static constexpr std::string_view kUnsupportedLanguage =
      "Quenbo AI can't respond in that language yet.";

 protected:
  std::string chatReply(const std::string& message, const std::vector<AskTurn>& history,
                        Date now) override;
  std::string contextChatReply(const std::string& message, const std::vector<AskTurn>& history,
                               Date now, const std::optional<std::string>& context) override;

 private:
  void trace(std::string text) const;
  // One assistant attempt; throws LanguageModelError or what the model threw.
  std::string respondChat(const std::string& message, const std::vector<AskTurn>& history,
                          const std::string& instructions) const;

  std::shared_ptr<LanguageModel> model_;
  Calendar calendar_;
  Trace trace_;
};

}  // namespace pavisk
