#pragma once

// A language model that answers from a script and records everything it is
// asked: every session's instructions and tools, and every request's prompt,
// schema and options.
//
// Answers are scripted per record (by the schema's name, first in first out)
// or by a responder function that sees the request. An answer is JSON text,
// a failure, a thrown error, or any of these after tool calls. A JSON answer
// is checked against the request's schema with the same checker a real model
// must use, so a value outside an enumeration, a missing field, a wrong type
// or malformed JSON comes back as a failure.
//
// An answer held by a Gate stays in flight until the test opens the gate (or
// the request is cancelled): two requests can be held at once, and
// waitForInFlight tells the test when they are.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"
#include "support/eventually.hpp"

namespace pavisk::testing {

class Gate {
 public:
  void open();
  // Blocks until the gate is open (true) or a stop is requested (false).
  bool wait(std::stop_token stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool open_ = false;
};

struct ScriptedAnswer {
  enum class Kind { json, failure, thrown };

  Kind kind = Kind::failure;
  // The JSON text, the failure's description or the thrown error's what().
  std::string text;
  // The kind of a failure.
  GenerationFailure::Kind failureKind = GenerationFailure::Kind::other;
  // Tool calls made before the answer: tool name and arguments as JSON text.
  std::vector<std::pair<std::string, std::string>> toolCalls;
  std::shared_ptr<Gate> gate;

  static ScriptedAnswer json(std::string text);
  static ScriptedAnswer jsonValue(const Json& value);
  // The record {"kind": "<kind>"}, a classifier's answer.
  static ScriptedAnswer kindRecord(std::string_view kind);
  static ScriptedAnswer failure(std::string description = "scripted failure");
  static ScriptedAnswer failure(GenerationFailure::Kind kind, std::string description);
  static ScriptedAnswer thrown(std::string what = "scripted error");

  ScriptedAnswer afterToolCall(std::string tool, std::string argumentsJson) &&;
  ScriptedAnswer heldBy(std::shared_ptr<Gate> gate) &&;
};

struct RecordedRequest {
  std::size_t session = 0;  // index into sessions()
  std::string prompt;
  RecordSchema schema;
  GenerationOptions options;
  bool cancelled = false;                 // a stop was requested before it answered
  std::optional<ModelResponse> response;  // absent while in flight or when it threw
};

struct RecordedTool {
  std::string name;
  std::string description;
  RecordSchema arguments;
  bool operator==(const RecordedTool&) const = default;
};

struct RecordedSession {
  std::string instructions;
  std::vector<RecordedTool> tools;
  int prewarms = 0;
};

class ScriptedLanguageModel final : public LanguageModel {
 public:
  using Responder = std::function<ScriptedAnswer(const RecordedSession&, const RecordedRequest&)>;

  ScriptedLanguageModel();

  void setAvailability(ModelAvailability availability);
  // Queues an answer for the next request for the record named `schemaName`.
  void script(const std::string& schemaName, ScriptedAnswer answer);
  // Answers requests that have no queued answer. Without one they fail.
  void setResponder(Responder responder);

  std::vector<RecordedSession> sessions() const;
  std::vector<RecordedRequest> requests() const;  // in arrival order
  // The requests for the record named `schemaName`, in arrival order.
  std::vector<RecordedRequest> requests(const std::string& schemaName) const;
  int availabilityReads() const;
  std::size_t inFlight() const;
  std::size_t mostInFlight() const;
  // Blocks until `count` requests are in flight at once; false after
  // `timeout` (a test failure, not a way of waiting for time).
  bool waitForInFlight(std::size_t count, std::chrono::milliseconds timeout = kPatience) const;

  ModelAvailability availability() const override;
  std::unique_ptr<LanguageModelSession> session(std::string instructions,
                                                std::vector<ModelTool> tools) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace pavisk::testing
