#pragma once

// The on-device language model: the system's small local model, asked for
// small structured records (a kind, a clean title, a merged entry, a summary).
//
// A caller reads `availability` first; anything but available means no
// request and the caller's own fallback. Otherwise it opens a session with
// instructions (and tools, for callers that let the model look things up),
// makes its request and drops the session: no session outlives the operation
// that made it.
//
// A request names the record it wants by its schema (record_schema.hpp); the
// schema is always sent with the prompt. The reply is either the complete
// record, checked against the schema (every property present, of its type,
// an enumeration's value among its choices), or a failure. Callers of the
// capture subsystem treat every failure alike; the kinds are there for
// callers that word a reply by them.
//
// Threads: the model and its sessions may be used from any thread; a caller
// may have several requests in flight at once on different sessions. A
// request blocks its thread until the model has answered, failed, or the
// caller's stop was requested.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.hpp"
#include "support/record_schema.hpp"

namespace pavisk {

// Whether the model can be asked. An unavailable model carries a short
// reason that reads well after "unavailable (" (e.g. "no on-device model on
// this system"), and whether one is installed at all: a model that is there
// may become available later (while it loads, say); none that is not.
struct ModelAvailability {
  bool available = false;
  std::string reason;  // empty when available
  bool installed = true;

  static ModelAvailability ready() { return {true, {}, true}; }
  static ModelAvailability unavailable(std::string reason) {
    return {false, std::move(reason), true};
  }
  static ModelAvailability notInstalled(std::string reason) {
    return {false, std::move(reason), false};
  }

  bool operator==(const ModelAvailability&) const = default;
};

// How the model picks its words. The capture subsystem uses two forms only:
// greedy with no temperature, and a temperature of 0.2 with the default
// sampling. No token limit is set by those callers.
struct GenerationOptions {
  enum class Sampling { automatic, greedy };

  Sampling sampling = Sampling::automatic;
  std::optional<double> temperature;
  std::optional<int> maximumResponseTokens;

  static GenerationOptions greedy() { return {Sampling::greedy, std::nullopt, std::nullopt}; }
  static GenerationOptions withTemperature(double temperature) {
    return {Sampling::automatic, temperature, std::nullopt};
  }

  bool operator==(const GenerationOptions&) const = default;
};

// Why a request failed.
struct GenerationFailure {
  enum class Kind {
    unavailable,                  // the model cannot be asked
    cancelled,                    // the caller's stop was requested
    decodingFailure,              // the reply did not conform to the schema
    exceededContextWindowSize,    // instructions, prompt and schema too long
    guardrailViolation,           // the model's safety rules refused the text
    refusal,                      // the model declined to answer
    unsupportedLanguageOrLocale,  // a language the model does not handle
    other,
  };

  Kind kind = Kind::other;
  std::string description;

  bool operator==(const GenerationFailure&) const = default;
};

// A tool the model may call, any number of times, while it composes the
// answer to one request. The arguments are a record (checked against
// `arguments` before `call` runs); the result is text handed back to the
// model. `call` runs on the requesting thread, during the request.
struct ModelTool {
  std::string name;
  std::string description;
  RecordSchema arguments;
  std::function<std::string(const Json& arguments)> call;
};

// One tool call the model made during a request, with the tool's output.
struct ToolCall {
  std::string tool;
  Json arguments;
  std::string output;

  bool operator==(const ToolCall&) const = default;
};

// The answer to one request: the checked record (exactly the schema's
// properties, in schema order) or a failure, and the tool calls made on the
// way, in order.
class ModelResponse {
 public:
  static ModelResponse success(Json content, std::vector<ToolCall> toolCalls = {}) {
    ModelResponse r;
    r.content_ = std::move(content);
    r.toolCalls_ = std::move(toolCalls);
    return r;
  }
  static ModelResponse failed(GenerationFailure failure, std::vector<ToolCall> toolCalls = {}) {
    ModelResponse r;
    r.failure_ = std::move(failure);
    r.toolCalls_ = std::move(toolCalls);
    return r;
  }

  bool succeeded() const { return content_.has_value(); }
  // The record; throws std::logic_error on a failed response.
  const Json& content() const {
    if (!content_)
      throw std::logic_error("a failed model response has no content");
    return *content_;
  }
  // Present exactly when the request failed.
  const std::optional<GenerationFailure>& failure() const { return failure_; }
  const std::vector<ToolCall>& toolCalls() const { return toolCalls_; }

  bool operator==(const ModelResponse&) const = default;

 private:
  ModelResponse() = default;
  std::optional<Json> content_;
  std::optional<GenerationFailure> failure_;
  std::vector<ToolCall> toolCalls_;
};

class LanguageModelSession {
 public:
  virtual ~LanguageModelSession() = default;

  // Asks for one record of `schema` for the prompt, with the schema included
  // in what the model reads. Blocks until the answer; a stop requested while
  // it runs ends it with a `cancelled` failure. Failures come back as a
  // failed response; callers still treat an escaping exception as a failure.
  virtual ModelResponse respond(std::string_view prompt, const RecordSchema& schema,
                                const GenerationOptions& options, std::stop_token stop = {}) = 0;

  // A hint that requests will follow soon (no prompt prefix); no result.
  virtual void prewarm() = 0;
};

class LanguageModel {
 public:
  virtual ~LanguageModel() = default;

  // Read afresh on every call; nothing is cached by callers either.
  virtual ModelAvailability availability() const = 0;

  // A new session with its instructions and tools (none for most callers).
  virtual std::unique_ptr<LanguageModelSession> session(std::string instructions,
                                                        std::vector<ModelTool> tools = {}) = 0;
};

}  // namespace pavisk
