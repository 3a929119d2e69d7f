/*
 * Forwards the pipeline's requests to the engine and turns exceptions into values, so a failed
 * call can't break off a batch. Requests that handle content or take pages go through one helper,
 * which also defers database syncs; the two notice calls go straight to the engine's queue.
 * Failures come back as reply text where the user awaits an answer, and are logged elsewhere.
 */
#include "core/messages/pipeline_engine.hpp"

#include <exception>
#include <optional>

#include "support/core_log.hpp"

namespace pavisk {

template <class F>
auto EngineLink::onEngine(F work) {
  // Capturing `work` by reference relies on call() blocking until the entry has run.
  return engine_.queue().call([this, &work] {
    // Declared outside the `if` so that it lasts until `work` has returned or thrown; with a null
    // database it stays empty.
    std::optional<Database::DeferredSyncs> deferred;
    if (database_ != nullptr)
      deferred.emplace(*database_);
    return work();
  });
}

namespace {

EngineReply failureReply(const std::exception_ptr& error) {
  EngineReply reply;
  reply.text = "⚠️ " + describeError(error);
  return reply;
}

}  // namespace

EngineReply EngineLink::handle(const std::string& text,
                               const std::optional<std::string>& sourceGUID,
                               const std::optional<std::string>& replyToItemID, bool paged) {
  try {
    return onEngine([&] { return engine_.handle(text, sourceGUID, replyToItemID, paged); });
  } catch (...) {
    return failureReply(std::current_exception());
  }
}

Engine::TakenPages EngineLink::takePages(std::size_t count) {
  try {
    return onEngine([&] { return engine_.takePages(count); });
  } catch (...) {
    CoreLog::record("take reply pages", CoreLog::pipeline(), std::current_exception());
    // With no pages in the result, pagesOf() still sends the first page it already holds.
    return {};
  }
}

EngineReply EngineLink::tapback(TapbackAction action, const std::string& target,
                                std::optional<std::int64_t> change) {
  try {
    return onEngine([&] { return engine_.tapback(action, target, change); });
  } catch (...) {
    return failureReply(std::current_exception());
  }
}

EngineReply EngineLink::captureImages(const std::vector<SeenImage>& images,
                                      const std::optional<std::string>& caption,
                                      const std::optional<std::string>& sourceGUID) {
  try {
    return onEngine([&] { return engine_.captureImages(images, caption, sourceGUID); });
  } catch (...) {
    return failureReply(std::current_exception());
  }
}

void EngineLink::holdNotices() {
  try {
    engine_.queue().call([this] { engine_.holdNotices(); });
  } catch (...) {
    CoreLog::record("hold engine notices", CoreLog::pipeline(), std::current_exception());
  }
}

void EngineLink::releaseNotices() {
  try {
    engine_.queue().call([this] { engine_.releaseNotices(); });
  } catch (...) {
    // The pipeline releases notices from a destructor, where an escaping exception would end the
    // process.
    CoreLog::record("give engine notices", CoreLog::pipeline(), std::current_exception());
  }
}

}  // namespace pavisk
