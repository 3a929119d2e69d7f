#pragma once

// Decides what a picture is for. RuleImageInterpreter answers by fixed rules;
// a model-backed interpreter holds one and falls back to its answer.

#include <optional>
#include <string>

#include "core/capture/image_intent.hpp"
#include "support/date.hpp"
#include "ports/seen_image.hpp"

namespace pavisk {

class ImageInterpreting {
 public:
  virtual ~ImageInterpreting() = default;
  // `caption`: the text of the message that carried the picture, absent when
  // there is none; `now`: the moment of interpretation. Always answers;
  // never throws.
  virtual ImageIntent interpret(const SeenImage& image, const std::optional<std::string>& caption,
                                Date now) = 0;
};

}  // namespace pavisk
