#pragma once

// The language model of a system without an on-device model: always
// unavailable, so every model-backed feature takes its rule path. It makes no
// request and costs nothing; a session made anyway answers every request with
// an `unavailable` failure.

#include <memory>
#include <string>
#include <vector>

#include "ports/language_model.hpp"

namespace pavisk {

class UnavailableLanguageModel final : public LanguageModel {
 public:
  static constexpr const char* kReason = "no on-device model on this system";

  ModelAvailability availability() const override;
  std::unique_ptr<LanguageModelSession> session(std::string instructions,
                                                std::vector<ModelTool> tools) override;
};

}  // namespace pavisk
