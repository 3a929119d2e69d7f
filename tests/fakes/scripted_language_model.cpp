/*
 * Plays a language model from queued answers and records what it is asked. The sessions share one
 * State with their model, so the queues, counters and records last as long as either side needs
 * them. A request takes its answer under the lock, is entered as in flight, then waits on its
 * gate, runs its tools and builds its response with the lock released, and is marked as landed
 * under the lock again. Both ends wake whoever waits on the in-flight count. An answer or
 * responder must be in place before the request that is to use it.
 */
#include "fakes/scripted_language_model.hpp"

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace pavisk::testing {

// Opening is permanent: nothing closes a gate again, so later waits return at once and one gate
// can release several requests.
void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

bool Gate::wait(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // A stop request ends this wait as well, which needs condition_variable_any: the plain
  // condition_variable has no wait that takes a stop token. The predicate covers a gate opened
  // before the wait began.
  changed_.wait(lock, stop, [&] { return open_; });
  // True when the gate is open even if a stop was requested too, so callers check the token
  // themselves.
  return open_;
}

namespace {

ScriptedAnswer answer(ScriptedAnswer::Kind kind, std::string text) {
  ScriptedAnswer a;
  a.kind = kind;
  a.text = std::move(text);
  return a;
}

}  // namespace

ScriptedAnswer ScriptedAnswer::json(std::string text) {
  return answer(Kind::json, std::move(text));
}

ScriptedAnswer ScriptedAnswer::kindRecord(std::string_view kind) {
  return json(R"({"kind": ")" + std::string(kind) + R"("})");
}

ScriptedAnswer ScriptedAnswer::jsonValue(const Json& value) {
  return json(value.dump());
}

ScriptedAnswer ScriptedAnswer::failure(std::string description) {
  return answer(Kind::failure, std::move(description));
}

ScriptedAnswer ScriptedAnswer::failure(GenerationFailure::Kind kind, std::string description) {
  ScriptedAnswer a = answer(Kind::failure, std::move(description));
  a.failureKind = kind;
  return a;
}

ScriptedAnswer ScriptedAnswer::thrown(std::string what) {
  return answer(Kind::thrown, std::move(what));
}

// Callable on a temporary only, so it chains onto the factories, as in
// json(...).afterToolCall(...).heldBy(gate). Repeated calls append, and the tools run in that
// order.
ScriptedAnswer ScriptedAnswer::afterToolCall(std::string tool, std::string argumentsJson) && {
  toolCalls.emplace_back(std::move(tool), std::move(argumentsJson));
  return std::move(*this);
}

ScriptedAnswer ScriptedAnswer::heldBy(std::shared_ptr<Gate> g) && {
  gate = std::move(g);
  return std::move(*this);
}

// One mutex guards every field, and changed signals changes of inFlight. The sessions and requests
// lists only grow, so an index into them stays valid for the life of the State.
struct ScriptedLanguageModel::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  ModelAvailability availability = ModelAvailability::ready();
  mutable int availabilityReads = 0;
  std::map<std::string, std::deque<ScriptedAnswer>> queued;
  Responder responder;
  std::vector<RecordedSession> sessions;
  std::vector<RecordedRequest> requests;
  std::size_t inFlight = 0;
  std::size_t mostInFlight = 0;
};

namespace {

using State = ScriptedLanguageModel::State;

class ScriptedSession final : public LanguageModelSession {
 public:
  ScriptedSession(std::shared_ptr<State> state, std::size_t index, std::vector<ModelTool> tools)
      : state_(std::move(state)), index_(index), tools_(std::move(tools)) {}

  ModelResponse respond(std::string_view prompt, const RecordSchema& schema,
                        const GenerationOptions& options, std::stop_token stop) override {
    RecordedRequest request{index_, std::string(prompt), schema, options, false, std::nullopt};
    std::optional<ScriptedAnswer> queued;
    ScriptedLanguageModel::Responder responder;
    RecordedSession session;
    {
      std::lock_guard lock(state_->mutex);
      // A name that was never scripted gets an empty queue here, which leads on to the responder
      // like a queue that has run out.
      auto& queue = state_->queued[schema.name];
      if (!queue.empty()) {
        queued = std::move(queue.front());
        queue.pop_front();
      }
      responder = state_->responder;
      // A copy, because the responder reads it without the lock while another thread may be adding
      // sessions and moving the elements.
      session = state_->sessions[index_];
    }
    // The responder runs without the lock: it may look at the model.
    ScriptedAnswer answer = queued ? std::move(*queued)
                            : responder
                                ? responder(session, request)
                                : ScriptedAnswer::failure("nothing scripted for " + schema.name);
    std::size_t slot = 0;
    {
      std::lock_guard lock(state_->mutex);
      // Taken under the same lock as the push, so no two requests share a slot. An index is kept
      // and not a reference, since later pushes can reallocate the list.
      slot = state_->requests.size();
      state_->requests.push_back(std::move(request));
      ++state_->inFlight;
      // Updated together with the count, so no peak is missed: three overlapping requests leave 3
      // here even after all have landed.
      state_->mostInFlight = std::max(state_->mostInFlight, state_->inFlight);
    }
    state_->changed.notify_all();

    // Landing happens in a destructor so that a thrown answer also lowers inFlight. In that case
    // the response is still empty, and the record shows none.
    struct Landing {
      State& state;
      std::size_t slot;
      std::stop_token stop;
      std::optional<ModelResponse> response;
      ~Landing() {
        {
          std::lock_guard lock(state.mutex);
          // Read at landing, so a stop that arrives during the tool calls counts too, whatever the
          // response is.
          state.requests[slot].cancelled = stop.stop_requested();
          state.requests[slot].response = std::move(response);
          --state.inFlight;
        }
        state.changed.notify_all();
      }
    } landing{*state_, slot, stop, std::nullopt};

    landing.response = answerWith(answer, schema, stop);
    // The caller's copy is made before the destructor of landing runs, so moving the response into
    // the record there does not empty it.
    return *landing.response;
  }

  void prewarm() override {
    std::lock_guard lock(state_->mutex);
    ++state_->sessions[index_].prewarms;
  }

 private:
  ModelResponse answerWith(const ScriptedAnswer& answer, const RecordSchema& schema,
                           const std::stop_token& stop) {
    const auto cancelled = [] {
      return ModelResponse::failed({GenerationFailure::Kind::cancelled, "cancelled"});
    };
    if (answer.gate && !answer.gate->wait(stop))
      return cancelled();
    // Catches a stop on an answer without a gate, and one that came together with the opening of
    // the gate. No tool has run yet.
    if (stop.stop_requested())
      return cancelled();

    std::vector<ToolCall> calls;
    // The first call that names an unknown tool or has unfit arguments ends the request; the
    // failure carries the calls completed before it.
    for (const auto& [name, argumentsText] : answer.toolCalls) {
      const ModelTool* tool = nullptr;
      for (const auto& t : tools_) {
        if (t.name == name)
          tool = &t;
      }
      if (!tool)
        return ModelResponse::failed(
            {GenerationFailure::Kind::other, "the session has no tool named " + name},
            std::move(calls));
      Json arguments;
      try {
        // Checked against the tool's own schema before the call, so the tool's function sees only
        // arguments of the declared shape.
        arguments = checkedRecord(std::string_view(argumentsText), tool->arguments);
      } catch (const SchemaMismatch& e) {
        return ModelResponse::failed({GenerationFailure::Kind::decodingFailure, e.what()},
                                     std::move(calls));
      }
      std::string output = tool->call(arguments);
      calls.push_back({name, std::move(arguments), std::move(output)});
    }

    switch (answer.kind) {
      case ScriptedAnswer::Kind::json:
        try {
          return ModelResponse::success(checkedRecord(std::string_view(answer.text), schema),
                                        std::move(calls));
        } catch (const SchemaMismatch& e) {
          return ModelResponse::failed({GenerationFailure::Kind::decodingFailure, e.what()},
                                       std::move(calls));
        }
      case ScriptedAnswer::Kind::failure:
        return ModelResponse::failed({answer.failureKind, answer.text}, std::move(calls));
      case ScriptedAnswer::Kind::thrown:
        // Leaves respond as an exception, so the tool calls already made are not reported in any
        // response.
        throw std::runtime_error(answer.text);
    }
    return cancelled();
  }

  std::shared_ptr<State> state_;
  std::size_t index_;
  std::vector<ModelTool> tools_;
};

}  // namespace

ScriptedLanguageModel::ScriptedLanguageModel() : state_(std::make_shared<State>()) {}

void ScriptedLanguageModel::setAvailability(ModelAvailability availability) {
  std::lock_guard lock(state_->mutex);
  state_->availability = std::move(availability);
}

// Queues belong to the model and not to a session: whichever session asks first for this record
// takes the front answer.
void ScriptedLanguageModel::script(const std::string& schemaName, ScriptedAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->queued[schemaName].push_back(std::move(answer));
}

void ScriptedLanguageModel::setResponder(Responder responder) {
  std::lock_guard lock(state_->mutex);
  // Replaces the earlier responder. A request already under way keeps the copy it took.
  state_->responder = std::move(responder);
}

std::vector<RecordedSession> ScriptedLanguageModel::sessions() const {
  std::lock_guard lock(state_->mutex);
  return state_->sessions;
}

std::vector<RecordedRequest> ScriptedLanguageModel::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<RecordedRequest> ScriptedLanguageModel::requests(const std::string& schemaName) const {
  std::vector<RecordedRequest> out;
  // The other overload returns a copy that lives through the loop, so moving elements out of it
  // leaves the model's records whole.
  for (auto& r : requests()) {
    if (r.schema.name == schemaName)
      out.push_back(std::move(r));
  }
  return out;
}

int ScriptedLanguageModel::availabilityReads() const {
  std::lock_guard lock(state_->mutex);
  return state_->availabilityReads;
}

std::size_t ScriptedLanguageModel::inFlight() const {
  std::lock_guard lock(state_->mutex);
  return state_->inFlight;
}

std::size_t ScriptedLanguageModel::mostInFlight() const {
  std::lock_guard lock(state_->mutex);
  return state_->mostInFlight;
}

// True once at least `count` requests are in flight, at once if they already are. Landed requests
// no longer count, so the ones to be seen together need a gate to hold them.
bool ScriptedLanguageModel::waitForInFlight(std::size_t count,
                                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->inFlight >= count; });
}

ModelAvailability ScriptedLanguageModel::availability() const {
  std::lock_guard lock(state_->mutex);
  ++state_->availabilityReads;
  return state_->availability;
}

std::unique_ptr<LanguageModelSession> ScriptedLanguageModel::session(std::string instructions,
                                                                     std::vector<ModelTool> tools) {
  std::size_t index = 0;
  {
    std::lock_guard lock(state_->mutex);
    RecordedSession recorded;
    recorded.instructions = std::move(instructions);
    // Copies what can be compared later, without the tool's function; it must come before the
    // tools are moved into the session.
    for (const auto& t : tools)
      recorded.tools.push_back({t.name, t.description, t.arguments});
    // The index and the push share one lock, so sessions made on several threads each find their
    // own record.
    index = state_->sessions.size();
    state_->sessions.push_back(std::move(recorded));
  }
  return std::make_unique<ScriptedSession>(state_, index, std::move(tools));
}

}  // namespace pavisk::testing
