/*
 * Availability and failed responses both carry kReason, so a caller that skips the availability
 * check still gets the same explanation from respond().
 */
#include "platform/model/unavailable_language_model.hpp"

namespace pavisk {

namespace {

class UnavailableSession final : public LanguageModelSession {
 public:
  ModelResponse respond(std::string_view, const RecordSchema&, const GenerationOptions&,
                        std::stop_token) override {
    return ModelResponse::failed(
        {GenerationFailure::Kind::unavailable, UnavailableLanguageModel::kReason});
  }
  void prewarm() override {}
};

}  // namespace

ModelAvailability UnavailableLanguageModel::availability() const {
  return ModelAvailability::notInstalled(kReason);
}

// Instructions and tools are dropped; the session holds no state, so each call can give the caller
// a new object to own.
std::unique_ptr<LanguageModelSession> UnavailableLanguageModel::session(std::string,
                                                                        std::vector<ModelTool>) {
  return std::make_unique<UnavailableSession>();
}

}  // namespace pavisk
